/*
 * Carries one pointer event's position, modifier flags and model object, with a mutex around
 * position and object.
 */
#include "MapViewTouch.h"

#include "Event+HVKitAdditions.h"
#include "HVDebug.h"

std::shared_ptr<MapViewTouch> MapViewTouch::mapViewTouchWithLocation(const GeoPoint &location, const QInputEvent *event)
{
    HVEnsure(HVIsValidGeoPoint(location));
    auto touch = std::make_shared<MapViewTouch>();
    touch->setLocation(location);
    touch->setModifierFlags(event ? HVKitAdditions::modifierFlags(event) : 0);
    return touch;
}

GeoPoint MapViewTouch::location() const
{
    // The copy is made under the lock, so a reader cannot get the longitude of one position with
    // the latitude of another.
    std::lock_guard lock(_mutex);
    return _location;
}

void MapViewTouch::setLocation(const GeoPoint &location)
{
    std::lock_guard lock(_mutex);
    _location = location;
}

std::shared_ptr<MRPositionable> MapViewTouch::modelObject() const
{
    std::lock_guard lock(_mutex);
    return _modelObject;
}

void MapViewTouch::setModelObject(const std::shared_ptr<MRPositionable> &modelObject)
{
    std::lock_guard lock(_mutex);
    _modelObject = modelObject;
}

bool MapViewTouch::isShiftKeyDown() const
{
    // The flags are read without the mutex, which covers just the position and the model object.
    return (_modifierFlags & HVKitAdditions::HVEventModifierFlagShift) != 0;
}
