#include "GeoSRTMService.h"

#include "GeoServiceSettings.h"

#include "Bundle+HVKitAdditions.h"
#include "Error+TBExtensions.h"
#include "HVDebug.h"
#include "HVDispatchStackSemaphore.h"
#include "HVDownloadManager3.h"
#include "HVFileManager.h"
#include "HVFloatArray.h"
#include "HVTraceLog.h"

#include "Platform/Compress/ZipReader.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Net/URLError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace GeoSRTMServiceHelpers {

// The file map is a resource of a few hundred kilobytes; anything far larger is not one.
constexpr qint64 MaximumFileMapBytes = 16 * 1024 * 1024;
// The time the download script's job counter grants: a week.
constexpr double PullTimeout = 604800;

// Cocoa codes of the failures a fetch reports.
constexpr qint64 CocoaReadUnknownError = 256;
constexpr qint64 CocoaReadCorruptFileError = 259;
constexpr qint64 CocoaReadNoSuchFileError = 260;

// Names from the file map go into addresses and, in the download script, into paths below the
// user's folder: a name that could climb out of it ("..", "a/b") or that is no tile name is not
// taken.
bool isSafeSectionName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    return name != QLatin1String("..") && pattern.match(name).hasMatch();
}

bool isTileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[NS][0-9]{2}[EW][0-9]{3}$"));
    return pattern.match(name).hasMatch();
}

// The text as one word of a POSIX shell: inside single quotes nothing is special, and a single
// quote itself is closed, escaped and reopened.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

platform::Error fetchError(qint64 code, const QString &description, const QString &path = {})
{
    QVariantMap userInfo{{platform::Error::LocalizedDescriptionKey, description}};
    if (!path.isEmpty())
        userInfo.insert(platform::Error::FilePathKey, path);
    return platform::Error(platform::Error::CocoaDomain, code, userInfo);
}

} // namespace GeoSRTMServiceHelpers

const std::shared_ptr<GeoSRTMService> &GeoSRTMService::defaultService()
{
    static const std::shared_ptr<GeoSRTMService> service = create();
    return service;
}

std::shared_ptr<GeoSRTMService> GeoSRTMService::create(const QString &fileMapPath, const QString &cacheDirectory)
{
    return std::make_shared<GeoSRTMService>(fileMapPath, cacheDirectory);
}

GeoSRTMService::GeoSRTMService(const QString &fileMapPath, const QString &cacheDirectory)
    : _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("GeoSRTMService.private")))
    , _fileMapPath(!fileMapPath.isEmpty() ? fileMapPath
                                          : platform::Bundle::named(QStringLiteral("HVKitGeo"))
                                                .pathForResource(QStringLiteral("GeoSRTMFileMap"), QStringLiteral("txt")))
    , _cacheDirectory(!cacheDirectory.isEmpty()
                          ? cacheDirectory
                          : HVKitAdditions::applicationCacheFolder() + QStringLiteral("/GeoElevation/SRTM"))
{
    _tiles = HVSparseArray<std::shared_ptr<GeoSRTMTile>>::initOnDispatchQueue(_dispatchQueue);
    _tileRequestsBlocks = HVCollectionSparse<std::shared_ptr<TileHandler>>::initOnDispatchQueue(_dispatchQueue);
    _downloadManager = HVDownloadManager3::create(_dispatchQueue);
    // Stands in the set of waiting blocks of a tile whose fetch its first requester started.
    _scheduleMakerBlock = std::make_shared<TileHandler>([](const std::shared_ptr<GeoSRTMTile> &, const platform::Error &) {});
}

GeoSRTMService::~GeoSRTMService() = default;

// ---- Names ----

QString GeoSRTMService::fileNameForCoordinate(CLLocationCoordinate2D coordinate) const
{
    const auto latitude = qint64(std::floor(coordinate.latitude));
    const auto longitude = qint64(std::floor(coordinate.longitude));
    return QString::asprintf("%s%02lld%s%03lld", latitude < 0 ? "S" : "N", std::llabs(latitude), longitude < 0 ? "W" : "E",
                             std::llabs(longitude));
}

QUrl GeoSRTMService::urlForTileName(const QString &fileName, const QString &section) const
{
    QUrl url = GeoServiceSettings::baseAddressForKey(BaseAddressKey);
    if (url.isEmpty())
        return {};
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + ArchivePath + QLatin1Char('/') + section + QLatin1Char('/') + fileName + QStringLiteral(".hgt.zip"));
    return url;
}

QString GeoSRTMService::cacheDirectory() const
{
    static std::once_flag reported;
    if (!QDir().mkpath(_cacheDirectory))
        std::call_once(reported, [&] { HVTrace(QStringLiteral("cannot create %1").arg(_cacheDirectory)); });
    return _cacheDirectory;
}

// ---- File map ----

void GeoSRTMService::enumerateFileMap(const std::function<void(const QString &, const QString &)> &block) const
{
    QFile file(_fileMapPath);
    if (_fileMapPath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        HVTrace(QStringLiteral("no file map at %1").arg(_fileMapPath));
        return;
    }
    if (!HVEnsureLessOrEqual(file.size(), GeoSRTMServiceHelpers::MaximumFileMapBytes))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    QString section;
    bool first = true;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed().toString();
        // A line ending in "/" opens a section, and so does the first line of the file.
        if (first || trimmed.endsWith(QLatin1Char('/'))) {
            first = false;
            section = trimmed.endsWith(QLatin1Char('/')) ? trimmed.chopped(1).trimmed() : trimmed;
            if (!GeoSRTMServiceHelpers::isSafeSectionName(section))
                section.clear();
            continue;
        }
        if (!section.isEmpty() && GeoSRTMServiceHelpers::isTileName(trimmed))
            block(section, trimmed);
    }
}

void GeoSRTMService::loadFileMap()
{
    std::call_once(_fileMapOnce, [this] {
        enumerateFileMap([this](const QString &section, const QString &fileName) {
            if (!_sections.contains(section))
                _sections.append(section);
            _sectionFiles.addObject(fileName, section);
        });
    });
}

QString GeoSRTMService::sectionNameForCoordinate(CLLocationCoordinate2D coordinate)
{
    loadFileMap();
    const QString fileName = fileNameForCoordinate(coordinate);
    for (const QString &section : std::as_const(_sections)) {
        if (_sectionFiles.objectsForKey(section).count(fileName))
            return section;
    }
    return {};
}

// ---- Look-ups ----

void GeoSRTMService::altitudeForCoordinate(CLLocationCoordinate2D coordinate, AltitudeHandler completionHandler)
{
    if (!HVEnsureParameterNotNil(completionHandler))
        return;
    auto self = std::static_pointer_cast<GeoSRTMService>(shared_from_this());
    _dispatchQueue->performDispatchBlock([self, coordinate, completionHandler = std::move(completionHandler)]() mutable {
        self->p_altitudeForCoordinate(coordinate, std::move(completionHandler));
    });
}

void GeoSRTMService::p_altitudeForCoordinate(CLLocationCoordinate2D coordinate, AltitudeHandler completionHandler)
{
    if (!HVEnsure(_dispatchQueue->isCurrentDispatchQueue()) || !HVEnsureParameterNotNil(completionHandler))
        return;
    std::weak_ptr<GeoSRTMService> weakSelf = std::static_pointer_cast<GeoSRTMService>(shared_from_this());
    p_tileForCoordinate(coordinate, [weakSelf, coordinate, completionHandler](const std::shared_ptr<GeoSRTMTile> &tile,
                                                                             const platform::Error &error) {
        const auto self = weakSelf.lock();
        if (!self || self->isDisposed())
            return;
        if (!tile) {
            completionHandler(GeoLocationUndefinedValue, TBExtensions::ensureError(error));
            return;
        }
        const int value = tile->valueForCoordinate(coordinate);
        completionHandler(value == GeoSRTMTile::VoidValue ? GeoLocationUndefinedValue : double(value), platform::Error());
    });
}

void GeoSRTMService::p_tileForCoordinate(CLLocationCoordinate2D coordinate, TileHandler completionHandler)
{
    if (!HVEnsure(_dispatchQueue->isCurrentDispatchQueue()) || !HVEnsureParameterNotNil(completionHandler))
        return;
    // A coordinate without a cell has no tile, and its index would be no number.
    if (!HVEnsure(CLLocationCoordinate2DIsValid(coordinate))) {
        completionHandler(nullptr, GeoSRTMServiceHelpers::fetchError(GeoSRTMServiceHelpers::CocoaReadNoSuchFileError,
                                              QStringLiteral("No elevation tile for the coordinate %1")
                                                  .arg(GeoLocationCoordinate2DGetString(coordinate))));
        return;
    }
    const std::uint64_t index = GeoSRTMTile::indexForCoordinate(coordinate);
    if (const std::shared_ptr<GeoSRTMTile> tile = _tiles->objectAtIndex(index)) {
        completionHandler(tile, platform::Error());
        return;
    }
    // A fetch of this tile is under way: wait for it.
    if (_tileRequestsBlocks->objectAtIndex(index)) {
        _tileRequestsBlocks->addObject(std::make_shared<TileHandler>(std::move(completionHandler)), index);
        return;
    }
    _tileRequestsBlocks->addObject(_scheduleMakerBlock, index);
    std::weak_ptr<GeoSRTMService> weakSelf = std::static_pointer_cast<GeoSRTMService>(shared_from_this());
    p_downloadTileForCoordinate(coordinate, [weakSelf, index, completionHandler](const std::shared_ptr<GeoSRTMTile> &tile,
                                                                                const platform::Error &error) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (tile)
            self->_tiles->setObject(tile, index);
        const auto waiting = self->_tileRequestsBlocks->objectsAtIndex(index);
        self->_tileRequestsBlocks->removeObjectAtIndex(index);
        if (waiting) {
            for (const std::shared_ptr<TileHandler> &block : *waiting) {
                if (block && *block)
                    (*block)(tile, error);
            }
        }
        completionHandler(tile, error);
    });
}

void GeoSRTMService::p_downloadTileForCoordinate(CLLocationCoordinate2D coordinate, TileHandler completionHandler)
{
    if (!HVEnsure(_dispatchQueue->isCurrentDispatchQueue()) || !HVEnsureParameterNotNil(completionHandler))
        return;
    const QString fileName = fileNameForCoordinate(coordinate);
    const QString section = sectionNameForCoordinate(coordinate);
    // The file map is a hint, not a limit: a cell it does not list is looked for in every
    // section of the archive, the likeliest first.
    const QStringList sections = section.isEmpty() ? sectionsToProbeForCoordinate(coordinate) : QStringList{section};
    if (sections.isEmpty()) {
        completionHandler(nullptr, GeoSRTMServiceHelpers::fetchError(GeoSRTMServiceHelpers::CocoaReadNoSuchFileError,
                                              QStringLiteral("The elevation model has no tile %1").arg(fileName)));
        return;
    }
    if (urlForTileName(fileName, sections.first()).isEmpty()) {
        completionHandler(nullptr, platform::Error(platform::Error::UrlDomain, platform::URLError::UnsupportedURL,
                                                   {{platform::Error::LocalizedDescriptionKey,
                                                     QStringLiteral("The address of the elevation archive is not set (\"%1\")")
                                                         .arg(BaseAddressKey)}}));
        return;
    }
    p_downloadTileFromSections(coordinate, sections, !section.isEmpty(), std::move(completionHandler));
}

QStringList GeoSRTMService::sectionsToProbeForCoordinate(CLLocationCoordinate2D coordinate)
{
    loadFileMap();
    // The archive's regions, roughly: a guess that only orders the requests. A wrong guess costs
    // one answered "not found" (remembered by the download manager), never a missed tile.
    const double latitude = coordinate.latitude;
    const double longitude = coordinate.longitude;
    QStringList likely;
    if (longitude < -30)
        likely = latitude >= 13 ? QStringList{"North_America", "South_America"} : QStringList{"South_America", "North_America"};
    else if (latitude < -10 && longitude >= 110)
        likely = {"Australia"};
    else if (longitude <= 60 && latitude < 36)
        likely = {"Africa", "Eurasia"};
    else
        likely = {"Eurasia", "Africa"};
    likely.append(QStringLiteral("Islands"));
    QStringList sections;
    for (const QString &name : std::as_const(likely)) {
        if (_sections.contains(name))
            sections.append(name);
    }
    for (const QString &name : std::as_const(_sections)) {
        if (!sections.contains(name))
            sections.append(name);
    }
    return sections;
}

void GeoSRTMService::p_downloadTileFromSections(CLLocationCoordinate2D coordinate, QStringList sections, bool listed,
                                                TileHandler completionHandler)
{
    if (!HVEnsure(_dispatchQueue->isCurrentDispatchQueue()) || !HVEnsure(!sections.isEmpty()))
        return;
    const QString fileName = fileNameForCoordinate(coordinate);
    const QString section = sections.takeFirst();
    const QUrl url = urlForTileName(fileName, section);
    // A listed cell's archive lies in the cache folder itself. A probed one lies in a folder per
    // section, so that the download manager remembers a "not found" of each section apart
    // (with a marker of limited lifetime beside the path) and asks no section twice meanwhile.
    QString folder = cacheDirectory();
    if (!listed) {
        folder += QLatin1Char('/') + section;
        QDir().mkpath(folder);
    }
    const QString path = folder + QLatin1Char('/') + url.fileName();
    std::weak_ptr<GeoSRTMService> weakSelf = std::static_pointer_cast<GeoSRTMService>(shared_from_this());
    // Archives never expire: one on disk is always taken without asking the archive again.
    // The decoded tiles are this service's memory; the manager keeps no copy of the archives,
    // not even of one that turns out to be no tile.
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    configuration.setCacheDuration(std::numeric_limits<double>::max());
    configuration.setAllowMemoryCaching(false);
    // A server error or a cut connection fails this look-up after the manager's attempts; the
    // next look-up asks the archive again rather than hearing the remembered error.
    configuration.setServerErrorCacheDuration(0);
    configuration.setRetryDelay(_retryDelay.load());
    _downloadManager->downloadURL(
        url, path, configuration,
        [weakSelf, coordinate, path, sections, listed, fileName, completionHandler](
            const QByteArray &data, const platform::Error &error, std::uint64_t *rewriteState, HVDownloadResultStats) {
            const auto self = weakSelf.lock();
            if (!self) {
                completionHandler(nullptr, TBExtensions::ensureError(error));
                return;
            }
            HVEnsure(self->_dispatchQueue->isCurrentDispatchQueue());
            if (data.isEmpty()) {
                const bool notFound = error.domain() == platform::Error::UrlDomain
                                      && error.code() == platform::URLError::ResourceUnavailable;
                // Only a "not found" sends the look-up on to the next section: any other failure
                // (no network, a server error) says nothing of where the tile is.
                if (!listed && notFound) {
                    if (!sections.isEmpty() && !self->isDisposed()) {
                        self->p_downloadTileFromSections(coordinate, sections, listed, completionHandler);
                        return;
                    }
                    if (sections.isEmpty()) {
                        completionHandler(nullptr, GeoSRTMServiceHelpers::fetchError(
                                                       GeoSRTMServiceHelpers::CocoaReadNoSuchFileError,
                                                       QStringLiteral("The elevation model has no tile %1").arg(fileName)));
                        return;
                    }
                }
                completionHandler(nullptr, TBExtensions::ensureError(error));
                return;
            }
            platform::Error failure;
            const std::shared_ptr<GeoSRTMTile> tile = self->p_tileFromArchiveAtPath(path, coordinate, &failure);
            if (!tile) {
                // A damaged answer (an error page, a cut or broken archive) says nothing of
                // whether the archive has the cell: this look-up fails, and the file goes, so
                // that the next one asks the archive again. Only its "not found" is remembered.
                if (rewriteState)
                    *rewriteState = HVDownloadRewriteStateDiscard;
                HVTrace(failure.description());
                completionHandler(nullptr, failure);
                return;
            }
            completionHandler(tile, platform::Error());
        });
}

std::shared_ptr<GeoSRTMTile> GeoSRTMService::p_tileFromArchiveAtPath(const QString &path, CLLocationCoordinate2D coordinate,
                                                                     platform::Error *error) const
{
    const QString name = fileNameForCoordinate(coordinate);
    platform::ZipReader reader;
    platform::Error zipError;
    if (!reader.open(path, &zipError) || reader.entries().isEmpty()) {
        QVariantMap userInfo{{platform::Error::LocalizedDescriptionKey,
                              QStringLiteral("The elevation archive of %1 cannot be opened").arg(name)},
                             {platform::Error::FilePathKey, path}};
        if (zipError)
            userInfo.insert(platform::Error::UnderlyingErrorKey, zipError.toVariant());
        platform::setError(error, platform::Error(platform::Error::CocoaDomain, GeoSRTMServiceHelpers::CocoaReadCorruptFileError, userInfo));
        return nullptr;
    }
    // The first entry only.
    const platform::ZipEntry entry = reader.entries().first();
    if (entry.isDirectory || entry.size == 0) {
        platform::setError(error, GeoSRTMServiceHelpers::fetchError(GeoSRTMServiceHelpers::CocoaReadUnknownError,
                                             QStringLiteral("The elevation archive of %1 holds no data").arg(name), path));
        return nullptr;
    }
    // Checked before inflating, and bounded while inflating since a directory can lie: a file
    // of another length is no tile, and a short one would be read past its end.
    if (entry.size != GeoSRTMTile::FileLength) {
        platform::setError(error, GeoSRTMServiceHelpers::fetchError(GeoSRTMServiceHelpers::CocoaReadCorruptFileError,
                                             QStringLiteral("The elevation file of %1 has %2 bytes instead of %3")
                                                 .arg(name)
                                                 .arg(entry.size)
                                                 .arg(GeoSRTMTile::FileLength),
                                             path));
        return nullptr;
    }
    platform::DecompressionLimits limits;
    limits.maxSize = GeoSRTMTile::FileLength;
    // Large voids and flat sea compress very well; the size bound already holds the output.
    limits.maxRatio = platform::DecompressionLimits::NoLimit;
    platform::Error readError;
    const QByteArray data = reader.readEntry(entry.name, &readError, limits);
    if (data.size() != GeoSRTMTile::FileLength) {
        QVariantMap userInfo{{platform::Error::LocalizedDescriptionKey,
                              QStringLiteral("The elevation file of %1 cannot be read").arg(name)},
                             {platform::Error::FilePathKey, path}};
        if (readError)
            userInfo.insert(platform::Error::UnderlyingErrorKey, readError.toVariant());
        platform::setError(error, platform::Error(platform::Error::CocoaDomain, GeoSRTMServiceHelpers::CocoaReadCorruptFileError, userInfo));
        return nullptr;
    }
    const auto tile = GeoSRTMTile::initWithCoordninate(coordinate, data);
    if (!tile)
        platform::setError(error, GeoSRTMServiceHelpers::fetchError(GeoSRTMServiceHelpers::CocoaReadCorruptFileError,
                                             QStringLiteral("The elevation file of %1 cannot be decoded").arg(name), path));
    return tile;
}

// ---- Batches ----

void GeoSRTMService::altitudeForLocations(const QList<CLLocation> &locations, AltitudesHandler completionHandler)
{
    if (!HVEnsureParameterNotNil(completionHandler))
        return;
    auto self = std::static_pointer_cast<GeoSRTMService>(shared_from_this());
    _dispatchQueue->performDispatchBlock([self, locations, completionHandler = std::move(completionHandler)] {
        // What the look-ups of the batch found, on the service queue. Once the batch has been
        // answered, late look-ups leave the handed-over array alone: its new owner may be
        // reading it on another thread.
        struct Batch
        {
            std::size_t found = 0;
            platform::Error firstError;
            bool answered = false;
        };
        const auto batch = std::make_shared<Batch>();
        // Every point starts undefined, as if appended one by one.
        const auto altitudes = HVFloatArray::initWithDefaultValues(GeoLocationUndefinedValue, std::size_t(locations.size()));
        const auto semaphore = HVDispatchStackSemaphore::semaphoreWithLabel(QStringLiteral("GeoSRTMService.locations"));
        // The tiles of the last few cells: a track's points follow one another within a cell
        // or cross between a few neighbours.
        std::array<std::shared_ptr<GeoSRTMTile>, 4> recentTiles;
        std::size_t nextRecent = 0;
        for (qsizetype i = 0; i < locations.size(); ++i) {
            const CLLocationCoordinate2D coordinate = locations[i].coordinate();
            // A tile in memory answers at once, as a single look-up would; answering here
            // spares the point the look-up's blocks and the counter's two trips to its queue.
            if (!self->isDisposed() && CLLocationCoordinate2DIsValid(coordinate)) {
                const std::uint64_t index = GeoSRTMTile::indexForCoordinate(coordinate);
                const GeoSRTMTile *tile = nullptr;
                for (const std::shared_ptr<GeoSRTMTile> &recent : recentTiles) {
                    if (recent && recent->index() == index) {
                        tile = recent.get();
                        break;
                    }
                }
                if (!tile) {
                    if (std::shared_ptr<GeoSRTMTile> stored = self->_tiles->objectAtIndex(index)) {
                        tile = stored.get();
                        recentTiles[nextRecent++ % recentTiles.size()] = std::move(stored);
                    }
                }
                if (tile) {
                    const int value = tile->valueForCoordinate(coordinate);
                    if (value != GeoSRTMTile::VoidValue) {
                        altitudes->setElement(double(value), std::size_t(i));
                        ++batch->found;
                    }
                    continue;
                }
            }
            semaphore->push();
            self->p_altitudeForCoordinate(coordinate, [batch, altitudes, semaphore, i](double altitude,
                                                                                      const platform::Error &error) {
                if (!batch->answered) {
                    altitudes->setElement(altitude, std::size_t(i));
                    if (altitude != GeoLocationUndefinedValue && !error)
                        ++batch->found;
                    if (error && !batch->firstError)
                        batch->firstError = error;
                }
                semaphore->pop();
            });
        }
        semaphore->commitWithTimeout(
            double(locations.size()) * BatchTimeoutPerLocation, self->_dispatchQueue,
            [batch, altitudes, semaphore, completionHandler](bool timedOut) {
                batch->answered = true;
                platform::Error error = batch->found > 0 ? platform::Error() : batch->firstError;
                if (timedOut && !error)
                    error = platform::Error(platform::Error::UrlDomain, platform::URLError::TimedOut,
                                            {{platform::Error::LocalizedDescriptionKey,
                                              QStringLiteral("The elevation look-up timed out")},
                                             {QStringLiteral("semaphore"), semaphore->label()}});
                completionHandler(batch->found > 0 ? altitudes : nullptr, error);
            });
    });
}

// ---- Life cycle ----

void GeoSRTMService::flush()
{
    auto self = std::static_pointer_cast<GeoSRTMService>(shared_from_this());
    _dispatchQueue->synchronouslyDispatchBlock([self] { self->_tiles->flush(); });
    // The download manager's memory of archives it found missing goes too: a tile missing from
    // one server (or a changed address) is asked for again, once the markers on disk allow it.
    _downloadManager->drain();
}

void GeoSRTMService::dispose()
{
    _disposed = true;
    _downloadManager->cancel();
}

// ---- Download script ----

void GeoSRTMService::pullAllToPath(const QString &path, CompletionHandler completionHandler)
{
    if (!HVEnsureParameterNotNil(completionHandler))
        return;
    auto self = std::static_pointer_cast<GeoSRTMService>(shared_from_this());
    _dispatchQueue->performDispatchBlock([self, path, completionHandler = std::move(completionHandler)] {
        const auto semaphore = HVDispatchStackSemaphore::semaphoreWithLabel(QStringLiteral("pull"));
        const QString folder = QDir::cleanPath(path);
        QString script = QStringLiteral("#!/bin/sh\n\n");
        self->enumerateFileMap([&](const QString &section, const QString &fileName) {
            semaphore->push();
            const QUrl url = self->urlForTileName(fileName, section);
            if (!url.isEmpty()) {
                const QString localPath = folder + QLatin1Char('/') + section + QLatin1Char('/') + url.fileName();
                HVFileManager::sharedInstance().prepareIntermediateDirectoriesAtPath(localPath);
                // The folder is the user's text: every word is quoted for the shell.
                if (!QFileInfo::exists(localPath))
                    script += QStringLiteral("curl ") + GeoSRTMServiceHelpers::shellQuoted(url.toString(QUrl::FullyEncoded))
                              + QStringLiteral(" -C - -o ") + GeoSRTMServiceHelpers::shellQuoted(localPath) + QStringLiteral(";\n");
            }
            semaphore->pop();
        });
        // A failed write is not reported to the caller; the trace says so.
        QSaveFile file(folder + QStringLiteral("/batch-download.sh"));
        const QByteArray bytes = script.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            HVTrace(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
        semaphore->commitWithTimeout(GeoSRTMServiceHelpers::PullTimeout, self->_dispatchQueue,
                                     [completionHandler](bool) { completionHandler(); });
    });
}
