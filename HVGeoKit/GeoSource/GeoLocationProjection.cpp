/*
 * Makes the family's projection on the first request and wakes it inside the same once-guarded
 * call; later requests get that object and their factories are not run.
 */
#include "GeoLocationProjection.h"

#include <mutex>

GeoLocationProjection &GeoLocationProjection::sharedInstance()
{
    return sharedInstanceMadeBy([] { return std::make_unique<GeoLocationProjection>(); });
}

GeoLocationProjection &
GeoLocationProjection::sharedInstanceMadeBy(const std::function<std::unique_ptr<GeoLocationProjection>()> &make)
{
    static std::once_flag once;
    static GeoLocationProjection *shared = nullptr;
    std::call_once(once, [&] {
        shared = make().release();
        shared->awake();
    });
    return *shared;
}
