#pragma once

#include <functional>
#include <memory>

// The base of the geo kit's map projections. The family shares one instance for the whole
// process: the first request, on whichever class, makes it.
class GeoLocationProjection
{
public:
    virtual ~GeoLocationProjection() = default;

    // The family's instance; made as a plain projection when this is the first request.
    static GeoLocationProjection &sharedInstance();
    // Called once after the shared instance is made; subclasses fill their tables here.
    virtual void awake() {}

protected:
    // The family's instance; made by `make` (and sent awake) when this is the first request.
    static GeoLocationProjection &sharedInstanceMadeBy(const std::function<std::unique_ptr<GeoLocationProjection>()> &make);
};
