/*
 * Supplies the street layer's own values to GoogleTileGeoSource, which does the discovery and
 * builds the addresses; the terrain source also hands out this source beyond its own zooms.
 */
#include "GoogleStreetsGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace GoogleStreetsGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<GoogleStreetsGeoSource, GoogleTileGeoSource>(QStringLiteral("GoogleStreetsGeoSource"));
}

GoogleStreetsGeoSource *GoogleStreetsGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<GoogleStreetsGeoSource>();
}

AbstractGeoSource *GoogleStreetsGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t GoogleStreetsGeoSource::maxZoomLevel() const
{
    return 26;
}

std::uint64_t GoogleStreetsGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t GoogleStreetsGeoSource::featureSet() const
{
    return 3;
}

QString GoogleStreetsGeoSource::contentFileExtension() const
{
    return QStringLiteral("jpeg");
}

QString GoogleStreetsGeoSource::identifier() const
{
    // The layer table of GoogleTileGeoSource.cpp holds the same text, and both must change
    // together, or the discovered prefix is no longer found for this source.
    return QStringLiteral("geosource.google.streets");
}

QString GoogleStreetsGeoSource::title() const
{
    return QStringLiteral("Google Streets");
}

QString GoogleStreetsGeoSource::validationServiceType() const
{
    return QStringLiteral("p");
}

QString GoogleStreetsGeoSource::sourceServer() const
{
    return QStringLiteral("khm");
}
