#include "OutdooractiveSkiResortGeoSource.h"

#include "GeoTileURLBuilder.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace OutdooractiveSkiResortGeoSourceRegistration {
const auto registration = platform::ClassRegistration<OutdooractiveSkiResortGeoSource, AbstractGeoSource>(
    QStringLiteral("OutdooractiveSkiResortGeoSource"));
}

OutdooractiveSkiResortGeoSource *OutdooractiveSkiResortGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<OutdooractiveSkiResortGeoSource>();
}

AbstractGeoSource *OutdooractiveSkiResortGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t OutdooractiveSkiResortGeoSource::maxZoomLevel() const
{
    return 17;
}

// Both limits lie one level below those of the slope layer, so at level 11 only this one is
// available and at level 18 only the other.
std::uint64_t OutdooractiveSkiResortGeoSource::minZoomLevel() const
{
    return 11;
}

std::uint64_t OutdooractiveSkiResortGeoSource::featureSet() const
{
    return 64;
}

QString OutdooractiveSkiResortGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString OutdooractiveSkiResortGeoSource::identifier() const
{
    return QStringLiteral("geosource.outdooractive.skiresort");
}

QString OutdooractiveSkiResortGeoSource::title() const
{
    return QStringLiteral("Outdooractive Ski Resorts");
}

QString OutdooractiveSkiResortGeoSource::copyright() const
{
    return QStringLiteral("© 2013 Outdooractive (outdooractive.com)");
}

bool OutdooractiveSkiResortGeoSource::isCopyrighted() const
{
    return false;
}

// A fixed answer, not worked out from the configured base address; a change of that setting leaves
// it as it is.
bool OutdooractiveSkiResortGeoSource::isATSCompliant() const
{
    return false;
}

QUrl OutdooractiveSkiResortGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    // Uses the same base address key as the slope layer, so changing that setting moves both;
    // "xPiste" selects this one.
    return GeoTileURLBuilder::tileURL(
        GeoTileURLBuilder::OutdooractiveBaseAddressKey, GeoTileURLBuilder::randomMirror(QStringLiteral("0123"), 2),
        "/map/xPiste/" + GeoTileURLBuilder::zoomColumnRow(reference) + '.' + contentFileExtension().toLatin1());
}
