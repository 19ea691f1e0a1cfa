#include "OutdooractiveGradientGeoSource.h"

#include "GeoTileURLBuilder.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace OutdooractiveGradientGeoSourceRegistration {
const auto registration = platform::ClassRegistration<OutdooractiveGradientGeoSource, AbstractGeoSource>(
    QStringLiteral("OutdooractiveGradientGeoSource"));
}

OutdooractiveGradientGeoSource *OutdooractiveGradientGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<OutdooractiveGradientGeoSource>();
}

AbstractGeoSource *OutdooractiveGradientGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t OutdooractiveGradientGeoSource::maxZoomLevel() const
{
    return 18;
}

// The layer starts only at level 12; it has no tiles to offer for wider views.
std::uint64_t OutdooractiveGradientGeoSource::minZoomLevel() const
{
    return 12;
}

std::uint64_t OutdooractiveGradientGeoSource::featureSet() const
{
    return 32;
}

QString OutdooractiveGradientGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString OutdooractiveGradientGeoSource::identifier() const
{
    return QStringLiteral("geosource.outdooractive.gradient");
}

QString OutdooractiveGradientGeoSource::title() const
{
    return QStringLiteral("Outdooractive slope >30°");
}

QString OutdooractiveGradientGeoSource::copyright() const
{
    return QStringLiteral("© 2013 Outdooractive (outdooractive.com)");
}

bool OutdooractiveGradientGeoSource::isCopyrighted() const
{
    return false;
}

bool OutdooractiveGradientGeoSource::isATSCompliant() const
{
    return false;
}

QUrl OutdooractiveGradientGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    // Shares its base address key with the ski resort layer; only the "xGradient" part of the path
    // tells the two apart.
    return GeoTileURLBuilder::tileURL(
        GeoTileURLBuilder::OutdooractiveBaseAddressKey, GeoTileURLBuilder::randomMirror(QStringLiteral("0123"), 2),
        "/map/xGradient/" + GeoTileURLBuilder::zoomColumnRow(reference) + '.' + contentFileExtension().toLatin1());
}

// Components run from 0 to 1: full red, no green or blue, and an alpha of 0.2, which is 51 on a
// scale of 255.
QColor OutdooractiveGradientGeoSource::tintColor() const
{
    return QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.2f);
}

double OutdooractiveGradientGeoSource::luminosity() const
{
    return 0.0;
}
