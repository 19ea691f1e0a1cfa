#pragma once

#include "Platform/MapKit/Annotation.h"

#include <optional>

namespace platform {

// The annotation of the user's own position, which a map view adds while it shows the user
// location. Without a known location its coordinate is not valid and the view hides its mark.
class UserLocation : public Annotation
{
public:
    LocationCoordinate2D coordinate() const override;
    QString title() const override;

    const std::optional<Location> &location() const { return _location; }
    void setLocation(const std::optional<Location> &location);
    bool isUpdating() const { return _updating; }
    void setUpdating(bool updating) { _updating = updating; }

private:
    std::optional<Location> _location;
    bool _updating = false;
};

} // namespace platform
