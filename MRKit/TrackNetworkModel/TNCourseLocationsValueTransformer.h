#pragma once

#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/Location/Location.h"

#include <QList>

// Keeps the locations of a path's or a route's course (a QList<platform::Location>) as one
// binary value: a format byte, the count, then per location latitude, longitude, altitude,
// horizontal and vertical accuracy and the time since the reference date (or none). Data that
// does not read whole reads back as nil, never as a shortened course.
class TNCourseLocationsValueTransformer : public platform::ValueTransformer
{
public:
    static QString transformerName() { return QStringLiteral("TNCourseLocationsTransformer"); }
    static void ensureRegistered();

    static QByteArray dataWithLocations(const QList<platform::Location> &locations);
    static std::optional<QList<platform::Location>> locationsWithData(const QByteArray &data);

    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
