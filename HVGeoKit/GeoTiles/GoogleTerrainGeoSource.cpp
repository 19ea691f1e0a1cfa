/*
 * Serves the terrain layer with an address scheme of its own: a fixed path on a configured host
 * replaces the discovered prefix, which here only decides whether an address is given at all.
 * Discovery itself still runs in GoogleTileGeoSource. Above its highest zoom the source names the
 * streets source instead.
 */
#include "GoogleTerrainGeoSource.h"

#include "GeoServiceSettings.h"
#include "GoogleStreetsGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace GoogleTerrainGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<GoogleTerrainGeoSource, GoogleTileGeoSource>(QStringLiteral("GoogleTerrainGeoSource"));
}

GoogleTerrainGeoSource *GoogleTerrainGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<GoogleTerrainGeoSource>();
}

AbstractGeoSource *GoogleTerrainGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t GoogleTerrainGeoSource::maxZoomLevel() const
{
    // Also the limit used by surrogateGeoSourceForCoordinate(), so changing it moves the point
    // where streets take over.
    return 15;
}

std::uint64_t GoogleTerrainGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t GoogleTerrainGeoSource::featureSet() const
{
    return 15;
}

QString GoogleTerrainGeoSource::contentFileExtension() const
{
    return QStringLiteral("jpeg");
}

QString GoogleTerrainGeoSource::identifier() const
{
    return QStringLiteral("geosource.google.terrain");
}

QString GoogleTerrainGeoSource::title() const
{
    return QStringLiteral("Google Terrain");
}

QString GoogleTerrainGeoSource::validationServiceType() const
{
    return QStringLiteral("p");
}

QString GoogleTerrainGeoSource::sourceServer() const
{
    return QStringLiteral("mtt");
}

AbstractGeoSource *GoogleTerrainGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D, std::uint64_t zoomLevel)
{
    // Zoom 15 is still answered by this source, while zoom 16 goes to the streets source.
    if (zoomLevel > maxZoomLevel())
        return GoogleStreetsGeoSource::sharedGeoSource();
    return this;
}

QUrl GoogleTerrainGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference, const QString &tileServer) const
{
    // No prefix means that discovery has not succeeded. The empty URL also makes hasTileAddress()
    // answer false, since it calls this overload.
    if (tileServer.isEmpty())
        return {};
    const QUrl base = GeoServiceSettings::baseAddressForKey(TerrainBaseAddressKey);
    if (base.isEmpty())
        return {};
    QString path = QStringLiteral(
        "/uyjx/by/nm=!7j7!7x5!5s__f__!3l__k__!0s__e__!2m2!1e5!2sshading!2m2!1e6!2scontours!2m0!3m7!5e1105!12m1!1e67!2m2!"
        "1sset!2sTerrain!4e0!5m2!5f2!6b1");
    // The terrain layer's published path carries no column, row or zoom slot, so filling it would
    // give every tile the same address: each tile would show, and be cached as, one image. Such a
    // path serves no tile at all until it names all three.
    for (const char *slot : {"__x__", "__y__", "__z__"}) {
        if (!path.contains(QLatin1String(slot)))
            return {};
    }
    const auto &index = reference.indexCoordinate;
    path.replace(QStringLiteral("__x__"), QString::number(qint64(index.x)));
    path.replace(QStringLiteral("__y__"), QString::number(qint64(index.y)));
    path.replace(QStringLiteral("__z__"), QString::number(qint64(index.z)));
    QString text = base.toString(QUrl::FullyEncoded);
    // The path begins with a slash, so those at the end of the base are cut to keep the joined
    // address from holding two in a row.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return QUrl::fromEncoded((text + path).toLatin1(), QUrl::StrictMode);
}
