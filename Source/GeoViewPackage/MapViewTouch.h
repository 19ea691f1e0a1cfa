#pragma once

#include "GeoUtils.h"

#include <QtGlobal>

#include <memory>
#include <mutex>

class MRPositionable;
class QInputEvent;

// What a panel driving the map view receives for each pointer event: the geo position, the
// event's modifier flags (0 without event) and a model-object slot the map view leaves empty.
// Position and object may be read from any thread.
class MapViewTouch
{
public:
    MapViewTouch() = default;
    virtual ~MapViewTouch() = default;

    // Reports a location that is not a valid geo point, then makes the touch anyway.
    static std::shared_ptr<MapViewTouch> mapViewTouchWithLocation(const GeoPoint &location, const QInputEvent *event);

    GeoPoint location() const;
    void setLocation(const GeoPoint &location);
    quint64 modifierFlags() const { return _modifierFlags; }
    void setModifierFlags(quint64 flags) { _modifierFlags = flags; }
    std::shared_ptr<MRPositionable> modelObject() const;
    void setModelObject(const std::shared_ptr<MRPositionable> &modelObject);
    bool isShiftKeyDown() const;

private:
    mutable std::mutex _mutex;
    GeoPoint _location = HVZeroGeoPoint;
    quint64 _modifierFlags = 0;
    std::shared_ptr<MRPositionable> _modelObject;
};
