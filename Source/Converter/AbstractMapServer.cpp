/*
 * Maps a geographic point and zoom level to a grid cell, a reference string and a tile path, and
 * finds the map service that covers the place. Levels below FirstLinearZoomLevel use GeoGrid's
 * tiles, and higher ones use cells of equal degrees. The reference string of a cell's centre
 * becomes the file name under root folder, server identifier and level, so reading, writing and
 * removing a tile all go through the same path method. Services are read on first demand and kept
 * until reloadServices drops them. A detached search reports back through didPerformDetached,
 * which stores its result before announcing it. Loading services, the root path and the end of a
 * search belong to the main thread, while the reference strings have a lock.
 */
#include "AbstractMapServer.h"

#include "Bundle+MRKitAdditions.h"
#include "FileManager+HVKitAdditions.h"
#include "GeoGrid.h"
#include "HVCache.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MapTileRequestContext.h"
#include "WMSService.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Net/PlaceholderAddress.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace AbstractMapServerFile {

constexpr double TileSize = 256;

// Keys of the search operation's context: scheduleFindBestServiceForLocation writes them and
// didPerformDetached reads them back, so both sides must use the same ones.
const QString ZoomLevelContextKey = QStringLiteral("ZoomLevel");
const QString CoordinateStringContextKey = QStringLiteral("CoordinateString");

// The kept root folder of the tile cache (main thread only).
QString &rootCacheDirectory()
{
    // An empty path means not yet known, so pathToRootCacheDirectory tries again at its next call
    // when there was no cache folder.
    static QString path;
    return path;
}

// A linear cell's corner beyond the world is held to the map's world.
GeoPoint cappedCorner(GeoPoint corner)
{
    if (corner.lon < -180 || corner.lon > 180 || corner.lat < -90 || corner.lat > 90) {
        corner.lon = std::clamp(corner.lon, -180.0, 180.0);
        corner.lat = std::clamp(corner.lat, -HVGeoWorldMaxLatitude, HVGeoWorldMaxLatitude);
    }
    return corner;
}

// The level checks of the reference-string operations; the application's form raises.
bool checkZoomLevel(long zoomLevel)
{
    // The result must be tested as well: where a failed check does not raise, the false return is
    // what stops the caller.
    if (zoomLevel < 0) {
        hvdebug::fail(HV_CHECK_SITE(true), "zoomLevel >= 0");
        return false;
    }
    if (zoomLevel > AbstractMapServer::TopZoomLevel) {
        hvdebug::fail(HV_CHECK_SITE(true), "zoomLevel <= 18");
        return false;
    }
    return true;
}

// The platform's point text "{x, y}".
QString pointString(const CGPoint &point)
{
    // Seventeen significant digits tell any two doubles apart, so different coordinates cannot
    // share a text; 5 and 7 still give the short "{5, 7}".
    return QStringLiteral("{%1, %2}").arg(point.x, 0, 'g', 17).arg(point.y, 0, 'g', 17);
}

QString coordinateString(const GeoPoint &point)
{
    return QString::asprintf("%.5f,%.5f,%.3f", point.lon, point.lat, point.alt);
}

// The point of a "lon,lat[,alt]" text, with the other fields of the zero point.
GeoPoint pointFromCoordinateString(const QString &text)
{
    // Fewer than two fields leave the zero point, and a field that is no number reads as 0, so a
    // malformed text raises no error here.
    const QStringList pieces = text.split(u',');
    GeoPoint point = HVZeroGeoPoint;
    if (pieces.size() >= 2) {
        point.lon = pieces.at(0).toDouble();
        point.lat = pieces.at(1).toDouble();
    }
    if (pieces.size() >= 3)
        point.alt = pieces.at(2).toDouble();
    return point;
}

} // namespace AbstractMapServerFile

// Clears the path shared by all servers, so that the next pathToRootCacheDirectory works it out
// afresh.
void AbstractMapServerTesting::resetPathToRootCacheDirectory()
{
    AbstractMapServerFile::rootCacheDirectory().clear();
}

AbstractMapServer::AbstractMapServer()
    : _cachedServicesForZoomLevels(HVCache::cache())
{
    HVAssert(platform::DispatchQueue::isMainThread());
}

AbstractMapServer::~AbstractMapServer()
{
    // Not asserted: a failed check raises, which a destructor must not.
    if (_findServiceForZoomLevel)
        _findServiceForZoomLevel->cancel();
}

std::shared_ptr<AbstractMapServer> AbstractMapServer::sharedSelf()
{
    // Works only while a shared_ptr owns the server, so it must not be reached from the
    // constructor.
    return std::static_pointer_cast<AbstractMapServer>(shared_from_this());
}

// ---- Tile addressing ----

CGPoint AbstractMapServer::tileCoordinateForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    // GeoGrid is asked with the inverse of the server's level, as in integralGeoRectForGeoPoint;
    // both must convert alike or the tile and its bounds would belong to different levels.
    return GeoGrid::tileCoordinateForLocation(point, (unsigned long)GeoGrid::inverseZoomLevel(zoomLevel), true);
}

CGSize AbstractMapServer::linearGridTileExtentAtZoomLevel(long zoomLevel)
{
    // The top level's cell is as large as the whole world, and each level below halves both sides.
    // With 18 as the top, level 16 is halved twice and gets a quarter of the world's width and
    // height.
    CGSize extent{HVWorldGeoRect.topRight.lon - HVWorldGeoRect.botLeft.lon,
                  HVWorldGeoRect.topRight.lat - HVWorldGeoRect.botLeft.lat};
    for (long level = TopZoomLevel; level > zoomLevel; --level) {
        extent.width /= 2;
        extent.height /= 2;
    }
    return extent;
}

GeoRect AbstractMapServer::linearGridTileGeoRectForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    // The zero point stands for no location here and gets no cell, though its coordinates would
    // fit one.
    if (HVIsZeroGeoPoint(point))
        return HVZeroGeoRect;
    const CGSize extent = linearGridTileExtentAtZoomLevel(zoomLevel);
    // Cells are counted from longitude 0 and latitude 0, not from the world's corner. Rounding
    // down rather than towards zero matters west and south of there: with cells 10 degrees wide,
    // longitude -3 gives column -1 and the cell from -10 to 0, whereas truncation would put it
    // into column 0.
    const double column = std::floor(point.lon / extent.width);
    const double row = std::floor(point.lat / extent.height);
    const GeoPoint botLeft = HVMakeGeoPoint(0, 0, column * extent.width, row * extent.height);
    const GeoPoint topRight = HVMakeGeoPoint(0, 0, botLeft.lon + extent.width, botLeft.lat + extent.height);
    // A cell counted from 0 can reach past the edge of the world, as the top level's world-sized
    // cells do, so both corners are capped.
    return {AbstractMapServerFile::cappedCorner(botLeft), AbstractMapServerFile::cappedCorner(topRight)};
}

GeoRect AbstractMapServer::integralGeoRectForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    // gridIndexCoordinateForGeoPoint and gridReferenceStringForGeoPoint split the levels at the
    // same limit; the three must change together, or a cell's index and name would no longer match
    // its bounds.
    if (zoomLevel < FirstLinearZoomLevel)
        return GeoGrid::geoRectForLocation(point, (unsigned long)GeoGrid::inverseZoomLevel(zoomLevel));
    return linearGridTileGeoRectForGeoPoint(point, zoomLevel);
}

GeoLocationIndexCoordinate AbstractMapServer::gridIndexCoordinateForGeoPoint(const GeoPoint &point, long zoomLevel,
                                                                            std::uint64_t *layer)
{
    // The layer is set before the checks, so it holds a defined value even when the point or level
    // is refused and a default index is returned.
    if (layer)
        *layer = MercatorGridLayer;
    if (zoomLevel < 0 || zoomLevel > TopZoomLevel || !HVIsValidGeoPoint(point))
        return {};
    const auto z = std::uint64_t(GeoGrid::inverseZoomLevel(zoomLevel));
    if (zoomLevel < FirstLinearZoomLevel) {
        const CGPoint tile = tileCoordinateForGeoPoint(point, zoomLevel);
        return {std::int64_t(tile.x), std::int64_t(tile.y), z};
    }
    // The layer keeps the two grids apart, since the same column and row numbers can occur in
    // both.
    if (layer)
        *layer = LinearGridLayer;
    const CGSize extent = linearGridTileExtentAtZoomLevel(zoomLevel);
    // The same rounding down as in linearGridTileGeoRectForGeoPoint, so that the index names the
    // cell whose bounds that method gives.
    return {std::int64_t(std::floor(point.lon / extent.width)), std::int64_t(std::floor(point.lat / extent.height)), z};
}

// ---- The server ----

QString AbstractMapServer::serverIdentifier() const
{
    // A server must supply its own identifier. The empty one returned here leaves
    // pathToCacheDirectory without a folder, and so the server without tile files.
    hvdebug::fail(HV_CHECK_SITE(true), "0");
    return {};
}

QString AbstractMapServer::serviceType() const
{
    // services() hands this type to WMSService with each dictionary of the list, so a server has
    // to name its own.
    hvdebug::fail(HV_CHECK_SITE(true), "0");
    return {};
}

QList<std::shared_ptr<WMSService>> AbstractMapServer::services()
{
    // A flag, not the list's emptiness, records the loading: a list without a usable service is
    // then not read from disk again at every call.
    if (_servicesLoaded)
        return _services;
    HVAssert(platform::DispatchQueue::isMainThread());
    const QString type = serviceType();
    QList<std::shared_ptr<WMSService>> services;
    const std::shared_ptr<AbstractMapServer> self = sharedSelf();
    for (const QVariantMap &entry : loadServiceDictionaries()) {
        // An entry for which WMSService makes no service is passed over, and the remaining entries
        // still load.
        if (std::shared_ptr<WMSService> service = WMSService::serviceWithDictionary(entry, type)) {
            service->setMapServer(self);
            services.append(std::move(service));
        }
    }
    _services = services;
    _servicesLoaded = true;
    return _services;
}

void AbstractMapServer::reloadServices()
{
    // Nothing is read here; the next call of services() reads the list again. Service pointers
    // already handed out stay valid but belong to the old list.
    HVAssert(platform::DispatchQueue::isMainThread());
    _services.clear();
    _servicesLoaded = false;
}

std::shared_ptr<WMSService> AbstractMapServer::serviceWithIdentifier(const QString &identifier)
{
    // The search runs in list order, so of several services with one identifier the first is
    // found. Looking one up may load the list, which ties a first call to the main thread.
    const QList<std::shared_ptr<WMSService>> all = services();
    for (const std::shared_ptr<WMSService> &service : all)
        if (service && service->identifier() == identifier)
            return service;
    return nullptr;
}

std::shared_ptr<WMSService> AbstractMapServer::serviceWithName(const QString &name)
{
    // As with identifiers, the first of several equal names wins.
    const QList<std::shared_ptr<WMSService>> all = services();
    for (const std::shared_ptr<WMSService> &service : all)
        if (service && service->name() == name)
            return service;
    return nullptr;
}

std::shared_ptr<WMSService> AbstractMapServer::defaultService()
{
    // There is no general default; a server has to choose its own, and this form yields null.
    hvdebug::fail(HV_CHECK_SITE(true), "0");
    return nullptr;
}

std::shared_ptr<WMSService> AbstractMapServer::bestServiceForLocation(const GeoPoint &, long zoomLevel)
{
    // The location plays no part here. The first service in list order that covers the level and
    // has a usable address wins, so the order of the service list is its ranking.
    const QList<std::shared_ptr<WMSService>> all = services();
    for (const std::shared_ptr<WMSService> &service : all)
        if (service && service->isZoomLevelInRange(zoomLevel) && hasTileAddressForService(service))
            return service;
    return nullptr;
}

bool AbstractMapServer::hasTileAddressForService(const std::shared_ptr<WMSService> &service)
{
    if (!service)
        return false;
    return isTileAddress(QUrl(service->valueForKey(WMSService::URLKey).toString()));
}

bool AbstractMapServer::isTileAddress(const QUrl &url)
{
    // Accepts a web address with a host that is no placeholder. An empty text, a file address or
    // one without a host is refused, which keeps such a service out of bestServiceForLocation.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty() && !platform::PlaceholderAddress::isPlaceholder(url);
}

bool AbstractMapServer::hasTileAddress()
{
    const QList<std::shared_ptr<WMSService>> all = services();
    // An empty service list gives false.
    return std::any_of(all.cbegin(), all.cend(),
                       [this](const std::shared_ptr<WMSService> &service) { return hasTileAddressForService(service); });
}

// ---- Tiles ----

std::shared_ptr<HVCache> AbstractMapServer::requestContextForGeoRect(const GeoRect &, long)
{
    hvdebug::fail(HV_CHECK_SITE(true), "Abstract");
    return nullptr;
}

std::shared_ptr<HVCache> AbstractMapServer::requestContextForLocation(const GeoPoint &point, unsigned long zoomLevel)
{
    // The request covers the whole cell around the point, not the point itself, so all points of
    // one cell lead to the same bounds. The corners also get their places in the tile's image,
    // from 0 to 256 on both axes.
    GeoRect rect = integralGeoRectForGeoPoint(point, long(zoomLevel));
    rect.botLeft.x = 0;
    rect.botLeft.y = 0;
    rect.topRight.x = AbstractMapServerFile::TileSize;
    rect.topRight.y = AbstractMapServerFile::TileSize;
    return requestContextForGeoRect(rect, long(zoomLevel));
}

bool AbstractMapServer::validateGeoImage(const GeoImagePtr &, const std::shared_ptr<WMSService> &)
{
    // Accepts every image, whatever its service.
    return true;
}

QString AbstractMapServer::placeKeyForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    if (!HVIsValidGeoPoint(point))
        return {};
    // On a linear level the key holds the rounded point itself, so two points in one cell have
    // different keys. Below that it holds the tile, and all points of the tile share it: tile 5, 7
    // at level 3 gives "3##{5, 7}".
    if (zoomLevel >= FirstLinearZoomLevel)
        return QStringLiteral("%1##%2").arg(zoomLevel).arg(AbstractMapServerFile::coordinateString(point));
    const CGPoint tile = tileCoordinateForGeoPoint(point, zoomLevel);
    return QStringLiteral("%1##%2").arg(zoomLevel).arg(AbstractMapServerFile::pointString(tile));
}

bool AbstractMapServer::referencePlaceForGeoPoint(const GeoPoint &point, long zoomLevel, ReferencePlace *place)
{
    // An invalid point leaves the place untouched, so callers must test the result before using
    // it.
    if (!HVIsValidGeoPoint(point))
        return false;
    place->zoomLevel = zoomLevel;
    if (zoomLevel >= FirstLinearZoomLevel) {
        // Whole numbers at the precision of coordinateString, which makes the key's comparison
        // exact: longitude 13.404954 becomes 1340495. Points that differ by less than the rounding
        // step can share a place.
        place->first = std::llround(point.lon * 1e5);
        place->second = std::llround(point.lat * 1e5);
        place->third = std::llround(point.alt * 1e3);
    } else {
        const CGPoint tile = tileCoordinateForGeoPoint(point, zoomLevel);
        place->first = qint64(tile.x);
        place->second = qint64(tile.y);
        // The altitude does not count on tile levels; a fixed 0 lets all points of a tile meet in
        // one entry.
        place->third = 0;
    }
    return true;
}

QString AbstractMapServer::cachedImageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    if (!AbstractMapServerFile::checkZoomLevel(zoomLevel))
        return {};
    ReferencePlace place;
    if (!referencePlaceForGeoPoint(point, zoomLevel, &place))
        return {};
    // Taken after the place is worked out and released on return. imageReferenceStringForGeoPoint
    // must not hold it while calling here or setImageReferenceString, as both lock it themselves.
    const std::lock_guard lock(_cachedImageReferenceStringsLock);
    return _cachedImageReferenceStrings.value(place);
}

void AbstractMapServer::setImageReferenceString(const QString &reference, const GeoPoint &point, long zoomLevel)
{
    if (!HVAssert(HVIsValidGeoPoint(point)) || !AbstractMapServerFile::checkZoomLevel(zoomLevel))
        return;
    ReferencePlace place;
    // A null reference is not stored, because null is how the look-up says that nothing is known.
    // An existing entry for the place is replaced.
    if (reference.isNull() || !referencePlaceForGeoPoint(point, zoomLevel, &place))
        return;
    const std::lock_guard lock(_cachedImageReferenceStringsLock);
    _cachedImageReferenceStrings.insert(place, reference);
}

QString AbstractMapServer::imageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    const QString cached = cachedImageReferenceStringForGeoPoint(point, zoomLevel);
    if (!cached.isNull())
        return cached;
    // The look-up returns null for an unknown place as well as for a refused point or level, so
    // the checks are repeated before a reference is made.
    if (!HVIsValidGeoPoint(point) || !AbstractMapServerFile::checkZoomLevel(zoomLevel))
        return {};
    const CGPoint tile = tileCoordinateForGeoPoint(point, zoomLevel);
    // The tile's column and row without decimals, such as "5,7", on linear levels too. The level
    // is not part of the text, so whoever uses it as a key or file name must add the level.
    const QString reference = QString::asprintf("%.0f,%.0f", tile.x, tile.y);
    setImageReferenceString(reference, point, zoomLevel);
    return reference;
}

QString AbstractMapServer::linearImageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    // The top level would take no step and give an empty text, so it is refused;
    // gridReferenceStringForGeoPoint names those cells by index instead.
    if (zoomLevel >= TopZoomLevel) {
        hvdebug::fail(HV_CHECK_SITE(true), "invalid zoomLevel");
        return {};
    }
    double lon = point.lon;
    double lat = point.lat;
    if (lon > 180)
        lon -= 360;
    if (lat > HVGeoWorldMaxLatitude)
        lat -= 2 * HVGeoWorldMaxLatitude;
    // Both axes are scaled so that the world runs from -1 to 1, matching the starting square at -1
    // with side 2.
    const double x = lon / 180;
    const double y = lat / HVGeoWorldMaxLatitude;
    double left = -1;
    double bottom = -1;
    double size = 2;
    QString reference;
    reference.reserve(int(TopZoomLevel - std::max(0L, zoomLevel)));
    // Each step halves the square and adds one digit: 0 north-west, 1 north-east, 2 south-west, 3
    // south-east. Level 16 takes two steps. For x 0.25 and y 0.6, the first finds the point north
    // and east of the middle, digit 1; the second, in the square from 0 to 1, finds it north and
    // west, digit 0. The reference is "10", and points in one cell share it.
    for (long step = 0; step < TopZoomLevel - zoomLevel; ++step) {
        size /= 2;
        int digit = 0;
        // On a middle line a point goes north (and east).
        if (bottom + size > y) {
            digit += 2;
        } else {
            bottom += size;
        }
        if (left + size > x) {
            // west: nothing to add
        } else {
            digit += 1;
            left += size;
        }
        reference.append(QChar(u'0' + digit));
    }
    return reference;
}

QString AbstractMapServer::gridReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    // Out-of-range levels and invalid points quietly give an empty string here, unlike the
    // reference methods below, whose level checks report a failure.
    if (zoomLevel < 0 || zoomLevel > TopZoomLevel || !HVIsValidGeoPoint(point))
        return {};
    if (zoomLevel < FirstLinearZoomLevel)
        return imageReferenceStringForGeoPoint(point, zoomLevel);
    if (zoomLevel < TopZoomLevel)
        return linearImageReferenceStringForGeoPoint(point, zoomLevel);
    // At level 18 the quadtree has no step; the capped cells of the whole world are told apart
    // by their index.
    const GeoLocationIndexCoordinate index = gridIndexCoordinateForGeoPoint(point, zoomLevel);
    // Longitude -10 and latitude 5 give "-1,0", and the same latitude at longitude 10 gives "0,0".
    return QStringLiteral("%1,%2").arg(index.x).arg(index.y);
}

// ---- Disk images ----

QString AbstractMapServer::pathToRootCacheDirectory()
{
    // The kept path has no lock, so this thread rule is what protects it; the methods that build
    // tile paths inherit it.
    HVAssert(platform::DispatchQueue::isMainThread());
    QString &path = AbstractMapServerFile::rootCacheDirectory();
    if (path.isEmpty()) {
        const QString cacheFolder = MRKitAdditions::applicationCacheFolder(platform::Bundle::main());
        if (!cacheFolder.isEmpty())
            path = QDir(cacheFolder).filePath(CacheFolderName);
    }
    return path;
}

QString AbstractMapServer::pathToCacheDirectory() const
{
    const QString root = pathToRootCacheDirectory();
    const QString identifier = serverIdentifier();
    // Without this check an empty identifier would yield the root itself, and the server's level
    // folders would mix with the folders of other servers.
    if (root.isEmpty() || identifier.isEmpty())
        return {};
    return QDir(root).filePath(identifier);
}

QString AbstractMapServer::pathToCachedImageForGeoRect(const GeoRect &geoRect, long zoomLevel)
{
    // The centre lies well inside the cell, whereas a corner sits on the border with its
    // neighbours, where rounding could pick the wrong tile.
    const GeoPoint center = HVGeoRectGetCenter(geoRect);
    if (!HVIsValidGeoPoint(center))
        return {};
    const QString folder = pathToCacheDirectory();
    const QString reference = imageReferenceStringForGeoPoint(center, zoomLevel);
    if (folder.isEmpty() || reference.isEmpty())
        return {};
    // The reference names a file inside the level's folder; a server's reference never holds a
    // separator, and one that did must not lead the path elsewhere.
    if (reference.contains(u'/') || reference == QStringLiteral("..") || reference == QStringLiteral("."))
        return {};
    // The level is padded to two digits, so level 7 and reference "5,7" end in "07/5,7". The path
    // has no extension; GeoImage finds the actual file from it.
    return QStringLiteral("%1/%2/%3").arg(folder).arg(zoomLevel, 2, 10, QLatin1Char('0')).arg(reference);
}

GeoImagePtr AbstractMapServer::localGeoImageForGeoRect(const GeoRect &geoRect, long zoomLevel)
{
    const QString tilePath = pathToCachedImageForGeoRect(geoRect, zoomLevel);
    if (tilePath.isNull())
        return nullptr;
    const GeoPoint center = HVGeoRectGetCenter(geoRect);
    const GeoRect bounds = integralGeoRectForGeoPoint(center, zoomLevel);
    // The file is looked up before decoding, so that a missing tile returns here and a null image
    // further down can only mean a file that could not be used.
    const QString file = GeoImage::pathForRessourcePath(tilePath);
    if (file.isNull())
        return nullptr;
    GeoImagePtr image = GeoImage::geoImageWithResourcepath(tilePath, bounds);
    if (!image) {
        // A broken file would be found again at every look-up and never replaced by the download
        // manager while it counts as fresh: it goes, so that the tile is loaded again.
        QFile::remove(file);
        HVTrace(QStringLiteral("removed undecodable tile file %1").arg(file));
        return nullptr;
    }
    image->setZoomLevel((unsigned long)std::max(0L, zoomLevel));
    image->setServiceIdentifier(serverIdentifier());
    return image;
}

bool AbstractMapServer::hasLocalGeoImageForGeoRect(const GeoRect &geoRect, long zoomLevel)
{
    const QString tilePath = pathToCachedImageForGeoRect(geoRect, zoomLevel);
    if (tilePath.isNull())
        return false;
    // Looks for the file without decoding it, so a broken tile counts as present until
    // localGeoImageForGeoRect tries it and removes it.
    return GeoImage::fileExistsForResourcePath(tilePath);
}

void AbstractMapServer::removeLocalGeoImage(const GeoImagePtr &image)
{
    if (!image)
        return;
    // The path comes from the image's own bounds and level. setCachedImage files an image under
    // the level it is given, so the two levels must agree for the file to be found here.
    const QString tilePath = pathToCachedImageForGeoRect(image->geoBounds(), long(image->zoomLevel()));
    if (tilePath.isNull())
        return;
    platform::FileManager &manager = HVKitAdditions::t_defaultManager();
    const QString file = image->resourcePath(tilePath);
    if (manager.itemExistsAtPath(file))
        manager.removeItemAtPath(file);
    // The download of the tile lies at the bare path; left there, it would be found again.
    if (QFileInfo(tilePath).isFile())
        manager.removeItemAtPath(tilePath);
}

bool AbstractMapServer::setCachedImage(const GeoImagePtr &image, long zoomLevel)
{
    if (!image)
        return false;
    const QString tilePath = pathToCachedImageForGeoRect(image->geoBounds(), zoomLevel);
    if (tilePath.isNull())
        return false;
    platform::Error error;
    // The level's folder may not exist yet, and the image cannot be written without it. A failure
    // is reported as false alone, without touching the server's error state.
    if (!HVKitAdditions::createDirectoryRecursiveAtPath(HVKitAdditions::t_defaultManager(),
                                                        QFileInfo(tilePath).absolutePath(), &error))
        return false;
    return image->writeToResourcePath(tilePath);
}

// ---- Caches and state ----

void AbstractMapServer::flushCaches()
{
    // Empties what is held in memory; tile files and the loaded service list stay.
    _cachedServicesForZoomLevels->removeAllObjects();
    const std::lock_guard lock(_cachedImageReferenceStringsLock);
    _cachedImageReferenceStrings.clear();
}

bool AbstractMapServer::isAvailable() const
{
    // Tells the outcome last stored by setError. A null error makes the server available again,
    // which is how a successful search ends an earlier failure.
    return _error.isNull();
}

platform::Error AbstractMapServer::error() const
{
    return _error;
}

void AbstractMapServer::setError(const platform::Error &error)
{
    _error = error;
}

// ---- Background service search ----

QString AbstractMapServer::servicePlaceKeyForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    // The place is named by a cell up to four levels coarser, so nearby points share one found
    // service: level 10 uses the reference at level 14, and level 16 is held to the top, 18.
    const long level = std::min(zoomLevel + 4, TopZoomLevel);
    const QString reference = imageReferenceStringForGeoPoint(point, level);
    if (reference.isNull())
        return {};
    // The level asked for stays in the key, because levels 15 and 16 both use the reference at
    // level 18 and may still need different services.
    return QStringLiteral("%1##%2").arg(zoomLevel).arg(reference);
}

bool AbstractMapServer::scheduleFindBestServiceForLocation(const GeoPoint &point, unsigned long zoomLevel)
{
    // One search runs at a time. False means that the request was dropped, not queued, so the
    // caller has to ask again later.
    if (_findServiceForZoomLevel)
        return false;
    auto operation = std::make_shared<HVDetatchedOperation>(
        std::static_pointer_cast<HVDetatchedOperationDelegate>(sharedSelf()), true);
    operation->setContext(QVariantMap{
        {AbstractMapServerFile::ZoomLevelContextKey, qulonglong(zoomLevel)},
        {AbstractMapServerFile::CoordinateStringContextKey, AbstractMapServerFile::coordinateString(point)}});
    // Stored before the start: if the search ended before the assignment, the reset in
    // didPerformDetached would come too early and the finished operation would block later
    // searches.
    _findServiceForZoomLevel = operation;
    operation->performDetached();
    return true;
}

std::shared_ptr<WMSService> AbstractMapServer::cachedServiceForGeoPoint(const GeoPoint &point, unsigned long zoomLevel)
{
    const QString key = servicePlaceKeyForGeoPoint(point, long(zoomLevel));
    // Null stands for a place that has no key as well as for one without a stored service; no
    // search is started from here.
    if (key.isNull())
        return nullptr;
    return serviceFromVariant(_cachedServicesForZoomLevels->objectForKey(key));
}

QVariant AbstractMapServer::detachedPerform(HVDetatchedOperation &, platform::Error *)
{
    // Finds nothing by itself; the empty value makes didPerformDetached end without storing or
    // announcing a service.
    return {};
}

void AbstractMapServer::didPerformDetached(HVDetatchedOperation &operation)
{
    HVAssert(platform::DispatchQueue::isMainThread());
    // Set on success too, so that a null error clears the one left by an earlier search.
    setError(operation.error());
    // A search that found nothing is over as well: kept as pending, it would refuse every later
    // search for the rest of the session.
    _findServiceForZoomLevel.reset();
    const std::shared_ptr<WMSService> service = serviceFromVariant(operation.value());
    if (!service)
        return;
    const QVariantMap context = operation.context().toMap();
    const long level = long(context.value(AbstractMapServerFile::ZoomLevelContextKey).toULongLong());
    const GeoPoint point = AbstractMapServerFile::pointFromCoordinateString(
        context.value(AbstractMapServerFile::CoordinateStringContextKey).toString());
    // Built by the method that cachedServiceForGeoPoint uses, from the level and point the search
    // began with, so that a later look-up in that area finds the service.
    const QString key = servicePlaceKeyForGeoPoint(point, level);
    if (!key.isNull())
        _cachedServicesForZoomLevels->setObject(variantFromService(service), key);
    // Posted after the service is stored, so an observer that asks cachedServiceForGeoPoint at
    // once can already get it.
    platform::NotificationCenter::defaultCenter().post(MapServerBecameReadyNotification, sharedSelf());
}

QVariant AbstractMapServer::variantFromService(const std::shared_ptr<WMSService> &service)
{
    // A null service becomes an empty variant, which serviceFromVariant turns back into null.
    if (!service)
        return {};
    return QVariant::fromValue(service);
}

std::shared_ptr<WMSService> AbstractMapServer::serviceFromVariant(const QVariant &value)
{
    // The type must match exactly. A missing cache entry, the empty value of a fruitless search or
    // a value of another type all come out as null.
    if (value.metaType() != QMetaType::fromType<std::shared_ptr<WMSService>>())
        return nullptr;
    return value.value<std::shared_ptr<WMSService>>();
}
