#pragma once

#include "GeoImage.h"
#include "GeoUtils.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class AbstractMapServer;
class HVCache;

// A tile request context describes one tile the map background needs: its address, the rect of
// the earth it covers, its server and service, its place on disk and how far its loading has
// come. It is an HVCache of the keys below (each read or write atomic; nil removes a key). A map
// server creates it, the pipeline adds its bookkeeping and hands it to the download manager, the
// tile loader records the decoded image in it; the same object travels all the way, never a copy.
//
// The helpers here read and write the typed values so that every writer uses one text form.
namespace MapTileRequestContext {

// ---- Written by every map server ----

// URL: the tile's download address.
inline const QString RequestURLKey = QStringLiteral("WMSRequestURL");
// Text: the service's identifier.
inline const QString ServiceIdentifierKey = QStringLiteral("WMSServiceIdentifier");
// Text "%f,%f,%f,%f": minimum longitude, minimum latitude, maximum longitude, maximum latitude.
inline const QString GeoBoundsKey = QStringLiteral("WMSGeoBounds");
// Text "%.5f,%.5f,%.3f": longitude, latitude and altitude of the bottom-left corner.
inline const QString RotationOriginKey = QStringLiteral("WMSRotationOrigin");
// Number: the tile image's rotation, 0 for every server.
inline const QString RotationKey = QStringLiteral("WMSRotation");
// Integer: the tile's map zoom level.
inline const QString ZoomLevelKey = QStringLiteral("WMSZoomLevel");
// The map server that owns the tile.
inline const QString DownloadCacheServerKey = QStringLiteral("WMSDownloadCacheServer");

// ---- Written only by the WMS server ----

// Seconds: the service's own download time-out; absent when it has none.
inline const QString RequestTimeoutKey = QStringLiteral("WMSRequestTimeout");

// ---- Added by the tile pipeline ----

// Text "%@#%02d#%@": server identifier, level, the tile's grid reference.
inline const QString TileCacheKey = QStringLiteral("kMapViewTileCacheKey");
// Text: the tile's extension-less disk path, the download path of its request.
inline const QString DownloadCachePathKey = QStringLiteral("WMSDownloadCachePath");
// Seconds since 2001-01-01 when handed to the download manager; present means handed over.
inline const QString DownloadQueuedKey = QStringLiteral("WMSDownloadQueued");
// Truth value: false when handed over, true once cancelled (the result is then not used).
inline const QString DownloadCanceledStateKey = QStringLiteral("WMSDownloadCanceledState");

// ---- Added by the tile loader ----

// The GeoImage decoded from the download; absent when the data was no image.
inline const QString DownloadLoadedImageKey = QStringLiteral("WMSDownloadLoadedImage");
// Unsigned: the checksum of the other entries, kept only while debugging.
inline const QString ChecksumKey = QStringLiteral("MapViewTile_checksum");

// A new empty context.
std::shared_ptr<HVCache> create();

// Stores the keys every server writes, in the order the servers write them: the address (an
// invalid URL leaves it absent), the service identifier, the bounds text of the rect, the
// rect's bottom-left corner as origin, rotation 0, the level and the server.
void setServerValues(HVCache &context, const QUrl &requestURL, const QString &serviceIdentifier,
                     const GeoRect &geoRect, long zoomLevel, const std::shared_ptr<AbstractMapServer> &server);

// ---- Text forms ----

// "%f,%f,%f,%f" of the smaller and larger longitude and latitude of the two corners, whichever
// corner comes first; C locale.
QString geoBoundsString(const GeoRect &geoRect);
// The rect of a bounds text: the bottom-left corner from the first two numbers, the top-right one
// from the last two, every other field that of HVZeroGeoRect; HVZeroGeoRect when the text does
// not hold four numbers.
GeoRect geoRectFromBoundsString(const QString &text);
// "%.5f,%.5f,%.3f" of the point's longitude, latitude and altitude; C locale.
QString rotationOriginString(const GeoPoint &point);
// The point of an origin text: longitude, latitude and (when there is a third part) altitude,
// x and y 0, the other fields those of HVZeroGeoPoint; HVZeroGeoPoint with fewer than two
// numbers.
GeoPoint originFromString(const QString &text);

// ---- Typed reads and writes ----

QUrl requestURL(const HVCache &context);
QString serviceIdentifier(const HVCache &context);
// The bounds text read back; HVZeroGeoRect when absent.
GeoRect geoBounds(const HVCache &context);
GeoPoint rotationOrigin(const HVCache &context);
double rotation(const HVCache &context);
// 0 when absent.
long zoomLevel(const HVCache &context);
std::shared_ptr<AbstractMapServer> downloadCacheServer(const HVCache &context);
// The time-out in seconds, 0 when absent.
double requestTimeout(const HVCache &context);
// Stores the time-out; 0 or less (a service without one) leaves the key absent.
void setRequestTimeout(HVCache &context, double seconds);
QString tileCacheKey(const HVCache &context);
QString downloadCachePath(const HVCache &context);
// Whether the pipeline has handed the context to the download manager.
bool isDownloadQueued(const HVCache &context);
bool isDownloadCanceled(const HVCache &context);
GeoImagePtr loadedImage(const HVCache &context);
// A null image removes the key.
void setLoadedImage(HVCache &context, const GeoImagePtr &image);

// ---- Checksum guard (a debugging aid: active only while the platform's debug flag is set) ----

// The sum over every entry but the checksum: a text's length, a URL's absolute text length, a
// data object's length, a number's integer value, an error's description length, and for an
// object (map server, tile image, tile loader) an integer taken from its address, which stays
// the same while it lives. Another kind of value is logged with its type and fails an assertion.
quint64 checksumForContext(const HVCache &context);
// Stores the checksum under "MapViewTile_checksum", inside the context's lock; the writers call
// it after each change they make. Nothing while not debugging.
void updateChecksumForContext(HVCache &context);
// Recomputes the sum inside the context's lock and compares it with the stored one; a difference
// fails the assertion "sum == old" (answering false). After five differences in the process the
// checks stop. True while not debugging or when no checksum is stored yet.
bool validateChecksumForContext(HVCache &context);

// ---- Values of the platform's kind ----

// The server as a context value and back (null for a value of another kind).
QVariant variantFromServer(const std::shared_ptr<AbstractMapServer> &server);
std::shared_ptr<AbstractMapServer> serverFromVariant(const QVariant &value);
// The image as a context value and back.
QVariant variantFromImage(const GeoImagePtr &image);
GeoImagePtr imageFromVariant(const QVariant &value);

} // namespace MapTileRequestContext
