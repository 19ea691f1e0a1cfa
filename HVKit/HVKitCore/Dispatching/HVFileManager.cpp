/*
 * Looks up the manager for a path on each call and forwards the call to it, keeping no state of
 * its own. When the lookup gives no manager, the synchronous calls answer false or no value and
 * the asynchronous ones do nothing. The two enumerate methods add a recursive walk on top, built
 * from the class's own directory test and listing, so that each path met on the way gets its own
 * lookup.
 */
#include "HVFileManager.h"

#include "HVDebug.h"

#include <QFileInfo>

namespace {

HVDispatchFileManagerPtr managerOf(const QString &path)
{
    return HVDispatchFileManager::fileManagerForPath(path);
}

} // namespace

HVFileManager &HVFileManager::sharedInstance()
{
    // Made on first use, which C++ guards against concurrent first calls, and not deleted, so that
    // code running during static destruction can still reach it.
    static HVFileManager *shared = new HVFileManager;
    return *shared;
}

bool HVFileManager::removeFileAtPath(const QString &path, platform::Error *error)
{
    const auto manager = managerOf(path);
    // Without a manager the && ends here and error is left as the caller passed it, so false does
    // not imply that error was filled in. The other synchronous calls behave alike.
    return manager && manager->removeFileAtPath(path, error);
}

void HVFileManager::asynchronouslyRemoveFileAtPath(const QString &path)
{
    if (const auto manager = managerOf(path))
        manager->asynchronouslyRemoveFileAtPath(path);
}

void HVFileManager::asynchronouslyRemoveFileAtPath(const QString &path, const QString &cleanupUpToPath,
                                                   const TBDispatchQueuePtr &callbackQueue,
                                                   HVDispatchFileManager::ErrorCallback callback)
{
    // The callback is handed on only when a manager was found; a caller must not block until it
    // comes.
    if (const auto manager = managerOf(path))
        manager->asynchronouslyRemoveFileAtPath(path, cleanupUpToPath, callbackQueue, std::move(callback));
}

bool HVFileManager::removeDirectoryAtPath(const QString &path, platform::Error *error)
{
    const auto manager = managerOf(path);
    return manager && manager->removeDirectoryAtPath(path, error);
}

bool HVFileManager::setModificationDate(platform::Date date, const QString &path, platform::Error *error)
{
    const auto manager = managerOf(path);
    return manager && manager->setModificationDate(date, path, error);
}

void HVFileManager::modificationDateForFileAtPath(const QString &path, const TBDispatchQueuePtr &callbackQueue,
                                                  HVDispatchFileManager::DateCallback callback)
{
    if (const auto manager = managerOf(path))
        manager->modificationDateForFileAtPath(path, callbackQueue, std::move(callback));
}

std::optional<platform::Date> HVFileManager::modificationDateForFileAtPath(const QString &path,
                                                                          platform::Error *error)
{
    const auto manager = managerOf(path);
    return manager ? manager->modificationDateForFileAtPath(path, error) : std::nullopt;
}

std::optional<QStringList> HVFileManager::contentsOfDirectoryAtPath(const QString &path, platform::Error *error)
{
    const auto manager = managerOf(path);
    return manager ? manager->contentsOfDirectoryAtPath(path, error) : std::nullopt;
}

bool HVFileManager::isDirectoryExistingAtPath(const QString &path, platform::Error *error)
{
    const auto manager = managerOf(path);
    return manager && manager->isDirectoryExistingAtPath(path, error);
}

bool HVFileManager::prepareIntermediateDirectoriesAtPath(const QString &path, platform::Error *error)
{
    const auto manager = managerOf(path);
    return manager && manager->prepareIntermediateDirectoriesAtPath(path, error);
}

bool HVFileManager::ensureDirectoryAtPath(const QString &path, platform::Error *error)
{
    // Asks by directory, not by file path as managerOf() does, because path itself is the folder
    // concerned.
    const auto manager = HVDispatchFileManager::fileManagerForDirectory(path);
    return manager && manager->ensureDirectoryAtPath(path, error);
}

bool HVFileManager::ensureParentDirectoryForFileAtPath(const QString &path, platform::Error *error)
{
    // For "/a/b/c.txt" the lookup uses "/a/b", while the manager still receives the whole file
    // path. A bare "c.txt" is looked up as ".", which is what QFileInfo gives for a name without a
    // folder.
    const auto manager = HVDispatchFileManager::fileManagerForDirectory(QFileInfo(path).path());
    return manager && manager->ensureParentDirectoryForFileAtPath(path, error);
}

bool HVFileManager::copyItemAtPath(const QString &source, const QString &destination, bool replaceExisting,
                                   platform::Error *error)
{
    const auto manager = managerOf(source);
    return manager && manager->copyItemAtPath(source, destination, replaceExisting, error);
}

bool HVFileManager::fileExistsAtPath(const QString &path)
{
    if (!HVEnsureParameterNotNil(path))
        return false;
    const auto manager = managerOf(path);
    return manager && manager->fileExistsAtPath(path);
}

// Walks depth first, calling enumerateFiles() for each folder, which calls back here for each
// name. If "/a" holds "x" and a folder "d" with "y" in it, the block gets "/a/x" and "/a/d/y" in
// the order of the listings, but neither folder. An empty folder yields nothing.
void HVFileManager::enumerateFilesWithinPaths(const QStringList &paths, const FileBlock &block)
{
    // Keeps the loop steady if the block changes the caller's list; a QStringList shares its data,
    // so the copy is cheap.
    const QStringList copy = paths;
    for (const QString &path : copy) {
        if (isDirectoryExistingAtPath(path)) {
            // A folder that cannot be listed is passed over, and the walk goes on with the next
            // path.
            if (const auto names = contentsOfDirectoryAtPath(path))
                enumerateFiles(*names, path, block);
            continue;
        }
        // Whatever the test did not report as a directory arrives here, with no check that it
        // exists. Without a block the walk still makes its lookups.
        if (block)
            block(path);
    }
}

void HVFileManager::enumerateFiles(const QStringList &names, const QString &directory, const FileBlock &block)
{
    // Listed names are relative to their folder, so the full path is put together before the next
    // step can test it.
    for (const QString &name : names)
        enumerateFilesWithinPaths({directory + QLatin1Char('/') + name}, block);
}
