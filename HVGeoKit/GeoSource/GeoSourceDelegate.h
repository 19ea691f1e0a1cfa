#pragma once

#include <cstdint>

class AbstractGeoSource;

// Told by a tile source that had to prepare itself (discover its servers, validate with its
// service) when its readiness changed; the source manager adopts it.
class GeoSourceDelegate
{
public:
    virtual ~GeoSourceDelegate() = default;
    virtual void geoSource(AbstractGeoSource *source, std::uint64_t state) = 0;
};
