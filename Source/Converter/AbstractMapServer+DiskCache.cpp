// The map servers' files: the service list they read and the tile folder they share (its
// migration from the old place and its byte limit).

#include "AbstractMapServer.h"

#include "Bundle+MRKitAdditions.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <vector>

namespace AbstractMapServerDiskCacheFile {

const QString OldTileFolderName = QStringLiteral("GeoTiles");
// The bundle of the application's resources.
const QString ApplicationBundleName = QStringLiteral("Moravel");

// The failure of the service list, always in the log, and to the debug hook while debugging.
void reportUnreadableList(const QString &path, const platform::Error &error)
{
    const QString message = QStringLiteral("Could not load list of MapServices at %1").arg(path);
    platform::systemLog(error ? QStringLiteral("%1 (%2)").arg(message, error.localizedDescription()) : message);
    hvdebug::fail(HV_CHECK_SITE(false), message);
}

void reportMigrationFailure(const QString &what, const platform::Error &error)
{
    const QString message = QStringLiteral("tile cache migration: %1").arg(what);
    platform::systemLog(error ? QStringLiteral("%1 (%2)").arg(message, error.localizedDescription()) : message);
    hvdebug::fail(HV_CHECK_SITE(false), message);
}

// Whether the file is one the tile cache keeps: a download at the bare tile path (a reference
// string holds no dot), a tile image ("<reference>.png" or ".jpg") or the download manager's
// marker of a failed download ("<reference>-metadata.json"). Anything else is a half-written
// file of an interrupted write or move.
bool isTileCacheFileName(const QString &name)
{
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return true;
    if (name.indexOf(u'.', dot + 1) >= 0)
        return false;
    const QStringView extension = QStringView(name).mid(dot + 1);
    return extension == u"png" || extension == u"jpg" || extension == u"json";
}

struct CachedFile
{
    QString path;
    qint64 size = 0;
    double modified = 0;
};

std::atomic<bool> &trimRunning()
{
    static std::atomic<bool> running{false};
    return running;
}

} // namespace AbstractMapServerDiskCacheFile

// ---- The service list ----

QStringList AbstractMapServer::serviceListCandidatePaths()
{
    const platform::Bundle &bundle = platform::Bundle::main();
    QStringList candidates;
    const QString support = MRKitAdditions::applicationSupportFolder(bundle);
    if (!support.isEmpty())
        candidates.append(QDir(support).filePath(ServiceListFileName));
    // A list on the desktop is a developer's way to try services out; a user's program does not
    // pick up whatever file of that name lies there.
    if (platform::debugEnabled()) {
        const QString home = MRKitAdditions::userHomeFolder(bundle);
        if (!home.isEmpty())
            candidates.append(QDir(home).filePath(QStringLiteral("Desktop/") + ServiceListFileName));
    }
    // The list ships with the application's own resources, whatever bundle is the main one.
    for (const platform::Bundle *resources :
         {&bundle, static_cast<const platform::Bundle *>(&platform::Bundle::named(AbstractMapServerDiskCacheFile::ApplicationBundleName))}) {
        const QString bundled = resources->pathForResource(QStringLiteral("MapServices"), QStringLiteral("plist"));
        if (!bundled.isEmpty()) {
            candidates.append(bundled);
            break;
        }
    }
    return candidates;
}

QList<QVariantMap> AbstractMapServer::serviceDictionariesAtPath(const QString &path, platform::Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::setError(error, platform::FileManager::errorForPosixCode(ENOENT, path, false));
        return {};
    }
    platform::Error readError;
    const QVariant value = platform::PropertyList::read(file.readAll(), &readError);
    const QVariantMap list = value.toMap();
    if (readError || value.typeId() != QMetaType::QVariantMap || list.isEmpty()) {
        platform::setError(error, readError ? readError
                                            : platform::Error::withDescription(
                                                  platform::Error::CocoaDomain, platform::PropertyList::ReadCorruptError,
                                                  QStringLiteral("The service list is no dictionary or empty.")));
        return {};
    }
    const QVariant entries = list.value(ServiceListKey);
    if (entries.typeId() != QMetaType::QVariantList) {
        platform::setError(error, platform::Error::withDescription(platform::Error::CocoaDomain,
                                                                   platform::PropertyList::ReadCorruptError,
                                                                   QStringLiteral("The service list has no %1 array.")
                                                                       .arg(ServiceListKey)));
        return {};
    }
    QList<QVariantMap> dictionaries;
    for (const QVariant &entry : entries.toList())
        if (entry.typeId() == QMetaType::QVariantMap)
            dictionaries.append(entry.toMap());
    return dictionaries;
}

QList<QVariantMap> AbstractMapServer::loadServiceDictionaries()
{
    for (const QString &path : serviceListCandidatePaths()) {
        if (!QFileInfo(path).isFile())
            continue;
        platform::Error error;
        const QList<QVariantMap> dictionaries = serviceDictionariesAtPath(path, &error);
        if (!error)
            return dictionaries;
        // A user's broken list must not take the map away: the next candidate (in the end the
        // bundled list) is used instead.
        AbstractMapServerDiskCacheFile::reportUnreadableList(path, error);
    }
    return {};
}

// ---- Migration ----

bool AbstractMapServer::checkMigrationOfMapViewTileCache()
{
    using namespace AbstractMapServerDiskCacheFile;
    const platform::Bundle &bundle = platform::Bundle::main();
    const QString cacheFolder = MRKitAdditions::applicationCacheFolder(bundle);
    if (cacheFolder.isEmpty()) {
        reportMigrationFailure(QStringLiteral("no application cache folder"), {});
        return false;
    }
    platform::FileManager manager;
    const QString target = QDir(cacheFolder).filePath(OldTileFolderName);
    bool isFolder = false;
    if (manager.fileExistsAtPath(target, &isFolder) && isFolder)
        return true;
    const QString support = MRKitAdditions::applicationSupportFolder(bundle);
    const QString old = support.isEmpty() ? QString() : QDir(support).filePath(OldTileFolderName);
    platform::Error error;
    if (!old.isEmpty() && manager.fileExistsAtPath(old, &isFolder) && isFolder) {
        if (!manager.createDirectoryAtPath(cacheFolder, true, &error)) {
            reportMigrationFailure(QStringLiteral("could not create %1").arg(cacheFolder), error);
            return false;
        }
        // Across disks the move copies and then removes the old folder.
        if (!manager.moveItemAtPath(old, target, &error)) {
            reportMigrationFailure(QStringLiteral("could not move %1 to %2").arg(old, target), error);
            return false;
        }
    } else if (!manager.createDirectoryAtPath(target, true, &error)) {
        reportMigrationFailure(QStringLiteral("could not create %1").arg(target), error);
        return false;
    }
    const bool moved = manager.fileExistsAtPath(target) && (old.isEmpty() || !manager.itemExistsAtPath(old));
    if (!moved)
        reportMigrationFailure(QStringLiteral("%1 is not in place").arg(target), {});
    return moved;
}

// ---- Byte limit ----

qint64 AbstractMapServer::diskCacheLimit()
{
    const QVariant value = HVUserDefaults::standardUserDefaults()->objectForKey(DiskCacheLimitKey);
    bool ok = false;
    const qint64 limit = value.toLongLong(&ok);
    return ok && limit > 0 ? limit : DefaultDiskCacheLimit;
}

AbstractMapServer::DiskCacheTrimResult AbstractMapServer::trimDiskCacheAtPath(const QString &folder, qint64 limit,
                                                                              double now)
{
    using namespace AbstractMapServerDiskCacheFile;
    DiskCacheTrimResult result;
    if (folder.isEmpty())
        return result;
    std::vector<CachedFile> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const double modified = platform::Date::fromDateTime(info.lastModified()).timeIntervalSinceReferenceDate();
        result.bytesBefore += info.size();
        if (!isTileCacheFileName(info.fileName())) {
            // A temporary still young may be a write in progress; an old one was left behind.
            if (now - modified > StaleTemporaryAge && QFile::remove(info.filePath())) {
                ++result.temporariesRemoved;
                continue;
            }
        }
        files.push_back({info.filePath(), info.size(), modified});
    }
    qint64 total = 0;
    for (const CachedFile &file : files)
        total += file.size;
    if (total > limit) {
        // Oldest first; among files of one second, by path, so that a trim is repeatable.
        std::sort(files.begin(), files.end(), [](const CachedFile &a, const CachedFile &b) {
            return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
        });
        for (const CachedFile &file : files) {
            if (total <= limit)
                break;
            if (!isTileCacheFileName(QFileInfo(file.path).fileName()))
                continue;
            if (QFile::remove(file.path)) {
                total -= file.size;
                ++result.filesRemoved;
            }
        }
    }
    result.bytesAfter = total;
    return result;
}

void AbstractMapServer::scheduleTrimOfDiskCache(std::function<void(const DiskCacheTrimResult &)> completion)
{
    using namespace AbstractMapServerDiskCacheFile;
    const QString root = pathToRootCacheDirectory();
    const qint64 limit = diskCacheLimit();
    if (root.isEmpty() || trimRunning().exchange(true))
        return;
    platform::DispatchQueue::global(platform::DispatchPriority::Background)->async([root, limit, completion] {
        const DiskCacheTrimResult result =
            trimDiskCacheAtPath(root, limit, platform::Date::now().timeIntervalSinceReferenceDate());
        trimRunning().store(false);
        if (result.filesRemoved > 0 || result.temporariesRemoved > 0)
            HVTrace(QStringLiteral("tile cache trimmed from %1 to %2 bytes (%3 files, %4 temporaries)")
                        .arg(result.bytesBefore)
                        .arg(result.bytesAfter)
                        .arg(result.filesRemoved)
                        .arg(result.temporariesRemoved));
        if (completion)
            platform::DispatchQueue::main()->async([completion, result] { completion(result); });
    });
}
