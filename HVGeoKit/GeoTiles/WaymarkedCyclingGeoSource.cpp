/*
 * Describes the cycling route overlay as fixed answers, and builds a tile's address from its
 * reference. The class is registered under its name when the program's statics are set up, and
 * callers get the instance through sharedGeoSource. No method here changes any member, so the
 * answers stay the same for the whole run.
 */
#include "WaymarkedCyclingGeoSource.h"

#include "GeoTileURLBuilder.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace WaymarkedCyclingGeoSourceRegistration {
const auto registration = platform::ClassRegistration<WaymarkedCyclingGeoSource, AbstractGeoSource>(
    QStringLiteral("WaymarkedCyclingGeoSource"));
}

WaymarkedCyclingGeoSource *WaymarkedCyclingGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<WaymarkedCyclingGeoSource>();
}

// Virtual counterpart of sharedGeoSource: code that knows just the base type gets the same
// instance.
AbstractGeoSource *WaymarkedCyclingGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t WaymarkedCyclingGeoSource::maxZoomLevel() const
{
    return 18;
}

std::uint64_t WaymarkedCyclingGeoSource::minZoomLevel() const
{
    return 11;
}

std::uint64_t WaymarkedCyclingGeoSource::featureSet() const
{
    return 64;
}

QString WaymarkedCyclingGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString WaymarkedCyclingGeoSource::identifier() const
{
    return QStringLiteral("geosource.waymarkedtrails.cycling");
}

QString WaymarkedCyclingGeoSource::title() const
{
    return QStringLiteral("Waymarked Cycling Trails");
}

QString WaymarkedCyclingGeoSource::copyright() const
{
    return QStringLiteral("© waymarkedtrails.org, © 2013 OpenStreetMap contributors (openstreetmap.org)");
}

bool WaymarkedCyclingGeoSource::isCopyrighted() const
{
    return false;
}

bool WaymarkedCyclingGeoSource::isATSCompliant() const
{
    return false;
}

// The path is "/cycling/", then the tile's zoom, column and row, then ".png". The extension comes
// from contentFileExtension, so the two can't drift apart; it is plain ASCII, so toLatin1 loses
// nothing.
QUrl WaymarkedCyclingGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::WaymarkedTrailsBaseAddressKey, {},
                                      "/cycling/" + GeoTileURLBuilder::zoomColumnRow(reference) + '.'
                                          + contentFileExtension().toLatin1());
}
