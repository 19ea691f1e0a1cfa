#include "GeoTreeReference.h"

#include "GeoLocationPixelProjection.h"
#include "String+Crypto.h"

#include "HVDebug.h"

const GeoLocationPixelProjection *GeoTreeReferenceSource::projection() const
{
    return &GeoLocationPixelProjection::sharedInstance();
}

GeoTreeReference GeoTreeReferenceMake(GeoLocationIndexCoordinate index, std::uint64_t layer,
                                      GeoTreeReferenceSource *source)
{
    if (layer > GeoTreeReferenceNoLayer)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for layer <= (NSNotFound-2)");
    return {index, layer, source};
}

namespace GeoTreeReferenceFunctions {

// Each function that reads the source reports a key without one.
bool ensureSource(const GeoTreeReference &reference)
{
    if (reference.type_uu)
        return true;
    return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for aReference.type_uu");
}

const GeoLocationPixelProjection *projectionOf(const GeoTreeReference &reference)
{
    ensureSource(reference);
    const GeoLocationPixelProjection *projection = reference.type_uu ? reference.type_uu->projection() : nullptr;
    if (!projection)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for projection");
    return projection;
}

} // namespace GeoTreeReferenceFunctions

QString GeoTreeReferenceGetDescription(const GeoTreeReference &reference)
{
    GeoTreeReferenceFunctions::ensureSource(reference);
    const QString source = reference.type_uu ? reference.type_uu->description() : QStringLiteral("(null)");
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(static_cast<std::int32_t>(reference.indexCoordinate.z))
        .arg(static_cast<std::int32_t>(reference.indexCoordinate.x))
        .arg(static_cast<std::int32_t>(reference.indexCoordinate.y))
        .arg(static_cast<std::int32_t>(reference.layer))
        .arg(source);
}

std::uint64_t GeoTreeReferenceGetHash(const GeoTreeReference &reference)
{
    return Crypto::djb2Hash(GeoTreeReferenceGetDescription(reference));
}

GeoLocationRegion GeoTreeReferenceGetCoordinateRegion(const GeoTreeReference &reference)
{
    const GeoLocationPixelProjection *projection = GeoTreeReferenceFunctions::projectionOf(reference);
    if (!projection)
        return GeoLocationRegionZero;
    // The projection counts rows from the south, so for the key's row from the north it answers
    // the tile mirrored at the equator; Mercator is symmetric there, so mirroring the centre back
    // gives the tile's own region.
    GeoLocationRegion region = projection->regionForTileCoordinate(reference.indexCoordinate,
                                                                   reference.indexCoordinate.z);
    region.center.latitude = -region.center.latitude;
    return region;
}

CLLocationCoordinate2D GeoTreeReferenceGetCenterCoordinate(const GeoTreeReference &reference)
{
    const GeoLocationPixelProjection *projection = GeoTreeReferenceFunctions::projectionOf(reference);
    if (reference.indexCoordinate.z == 0)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for aReference.indexCoordinate.z > 0");
    if (!projection)
        return GeoLocationCoordinate2DZero;
    // The mirrored south-west corner, mirrored back: the north-west corner. The sources' readiness
    // check and substitute lookup take any point of the tile.
    CLLocationCoordinate2D corner = projection->coordinateForTileIndexCoordinate(reference.indexCoordinate,
                                                                                  reference.indexCoordinate.z);
    corner.latitude = -corner.latitude;
    return corner;
}
