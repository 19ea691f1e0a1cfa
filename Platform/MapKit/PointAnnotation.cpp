/*
 * Stores an annotation's coordinate and texts and announces a change of the coordinate.
 */
#include "Platform/MapKit/PointAnnotation.h"

namespace platform {

PointAnnotation::PointAnnotation(LocationCoordinate2D coordinate, QString title, QString subtitle)
    : _coordinate(coordinate)
    , _title(std::move(title))
    , _subtitle(std::move(subtitle))
{
}

void PointAnnotation::setCoordinate(LocationCoordinate2D coordinate)
{
    // An equal coordinate sends no notice; a new one is stored first, so whoever is notified reads
    // the new value.
    if (_coordinate == coordinate)
        return;
    _coordinate = coordinate;
    coordinateDidChange();
}

} // namespace platform
