/*
 * Supplies the satellite layer's own values, such as zoom range, file extension and service type,
 * to GoogleTileGeoSource, which finds the tile server and builds the addresses.
 */
#include "GoogleKeyholeGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace GoogleKeyholeGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<GoogleKeyholeGeoSource, GoogleTileGeoSource>(QStringLiteral("GoogleKeyholeGeoSource"));

// The raster sources name the satellite source as their substitute through the registry.
[[maybe_unused]] const bool registered = [] {
    // The registry is handed a function, so this initialiser itself builds no source.
    AbstractGeoSource::registerGeoSource(GoogleKeyholeGeoSourceIdentifier,
                                         [] { return GoogleKeyholeGeoSource::sharedGeoSource(); });
    return true;
}();
}

GoogleKeyholeGeoSource *GoogleKeyholeGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<GoogleKeyholeGeoSource>();
}

AbstractGeoSource *GoogleKeyholeGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t GoogleKeyholeGeoSource::maxZoomLevel() const
{
    return 26;
}

std::uint64_t GoogleKeyholeGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t GoogleKeyholeGeoSource::featureSet() const
{
    return 1;
}

QString GoogleKeyholeGeoSource::contentFileExtension() const
{
    return QStringLiteral("jpeg");
}

QString GoogleKeyholeGeoSource::identifier() const
{
    // Must equal the identifier in the layer table of GoogleTileGeoSource.cpp, by which the
    // discovered address prefix is looked up; otherwise the source finds no tile server.
    return QStringLiteral("geosource.google.keyhole");
}

QString GoogleKeyholeGeoSource::title() const
{
    return QStringLiteral("Google Satellite Imagery");
}

QString GoogleKeyholeGeoSource::validationServiceType() const
{
    // Sent as the "t" parameter when a viewport is announced.
    return QStringLiteral("k");
}

QString GoogleKeyholeGeoSource::sourceServer() const
{
    return QStringLiteral("khm");
}
