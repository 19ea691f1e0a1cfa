#pragma once

#include "GeoLocationIndexCoordinate.h"
#include "GeoLocationRegion.h"

#include "Platform/Foundation/Object.h"

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <functional>

class GeoLocationPixelProjection;

// The object a tile key names as the server of its tile: every tile source derives from it. Keys
// compare and hash it by identity and read only its description and the projection of its tiles.
class GeoTreeReferenceSource : public platform::Object
{
public:
    // The projection that turns the source's tile indexes into regions: the shared pixel
    // projection unless a source has its own; null when a source has none.
    virtual const GeoLocationPixelProjection *projection() const;
};

// The key of one map tile of one tile source. Rows count from the north edge, as in tile-server
// URLs. The key does not own its source: sources are process-wide shared objects that outlive
// every key made for them.
struct GeoTreeReference
{
    GeoLocationIndexCoordinate indexCoordinate;
    // The overlay's layer index; GeoTreeReferenceNoLayer for keys of no particular layer.
    std::uint64_t layer = 0;
    GeoTreeReferenceSource *type_uu = nullptr;

    // The same tile entry: all five fields equal, the source being the same object.
    friend constexpr bool operator==(const GeoTreeReference &, const GeoTreeReference &) = default;
};

// NSNotFound - 2: the highest layer, and the layer of keys that belong to no particular layer
// (prefetching, the application's tile pipeline).
inline constexpr std::uint64_t GeoTreeReferenceNoLayer = 9223372036854775807ull - 2;

inline constexpr GeoTreeReference GeoTreeReferenceZero{};

// The key with those fields; a layer above GeoTreeReferenceNoLayer is reported and kept.
GeoTreeReference GeoTreeReferenceMake(GeoLocationIndexCoordinate index, std::uint64_t layer,
                                      GeoTreeReferenceSource *source);
// "zoom/column/row/layer/<source description>", the numbers cut to signed 32 bits. It names a
// tile within one run only (the source's description holds its address).
QString GeoTreeReferenceGetDescription(const GeoTreeReference &reference);
// The djb2 hash of the description. Tables of keys hash all five fields instead (qHash below):
// equal descriptions do not make equal keys.
std::uint64_t GeoTreeReferenceGetHash(const GeoTreeReference &reference);
// The region the tile covers; the zero region when the key has no source or the source no
// projection.
GeoLocationRegion GeoTreeReferenceGetCoordinateRegion(const GeoTreeReference &reference);
// The tile's north-west corner (not its centre); the zero coordinate when the key has no source
// or the source no projection.
CLLocationCoordinate2D GeoTreeReferenceGetCenterCoordinate(const GeoTreeReference &reference);

// For QHash and QSet: mixes all five fields.
inline size_t qHash(const GeoTreeReference &reference, size_t seed = 0) noexcept
{
    return qHashMulti(seed, reference.indexCoordinate.x, reference.indexCoordinate.y, reference.indexCoordinate.z,
                      reference.layer, reference.type_uu);
}

template<>
struct std::hash<GeoTreeReference>
{
    size_t operator()(const GeoTreeReference &reference) const noexcept { return qHash(reference, 0); }
};
