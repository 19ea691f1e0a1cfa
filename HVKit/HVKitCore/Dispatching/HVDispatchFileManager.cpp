/*
 * Runs file work on a folder tree one piece at a time, by sending it to a serial queue that
 * belongs to the tree's manager. Callers get a manager from a process-wide registry, which has a
 * queue of its own and matches a directory against the roots already registered. Synchronous
 * operations block on the manager's queue, and since nested calls run inline there, the helpers
 * can be built from the public operations. Asynchronous operations hold a shared pointer to the
 * manager in their queued work and hand results to a callback queue. Removed directory trees leave
 * the manager's queue after a rename and are deleted under a process-wide dispatch group.
 */
#include "HVDispatchFileManager.h"

#include "HVDebug.h"
#include "TBDispatchGroup.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Folders.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

const auto hvDispatchFileManagerRegistration = platform::ClassRegistration<HVDispatchFileManager>(QStringLiteral("HVDispatchFileManager"));

// The kit's own errors, in the platform's Cocoa domain.
constexpr qint64 FileDoesNotExistError = -1100;
// Comes from plainMove alone, when something is at the destination and overwriting was not asked
// for.
constexpr qint64 DestinationExistsError = -3004;

// The path travels in the error's details, so a receiver can tell which item failed without
// knowing the call.
platform::Error kitError(qint64 code, const QString &path)
{
    return platform::Error(platform::Error::CocoaDomain, code, {{platform::Error::FilePathKey, path}});
}

// The path without its last component, whatever that component is.
QString parentPath(const QString &path)
{
    // Works on the text alone, without touching the disk: "/a/b" gives "/a", "/a" gives "/", and
    // "/" gives "/" again. removeWithCleanup relies on that last case to stop climbing.
    return QFileInfo(path).path();
}

// Every manager ever registered, in the order of registration, and the queue that guards them.
// Managers live until the process ends, so neither is ever destroyed.
struct Registry
{
    // Separate from the managers' queues, so looking up a manager never waits for file work in
    // progress.
    std::shared_ptr<TBSerialDispatchQueue> queue =
        TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVDispatchFileManager.global"));
    // Stays null until the first lookup, which creates the list on the registry's queue.
    std::vector<HVDispatchFileManagerPtr> *fileManagers = nullptr;
};

Registry &registry()
{
    // A function-local static is initialised once even when several threads arrive together. Being
    // a plain pointer, it runs no destructor at exit, so work still in flight then finds the
    // registry intact.
    static Registry *shared = new Registry;
    return *shared;
}

} // namespace

// The root is kept exactly as given, and later checks compare text with it, so paths have to be
// spelt the way the root is. Nothing is created on disk here.
HVDispatchFileManager::HVDispatchFileManager(const QString &path)
    : _path(path)
    , _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVDispatchFileManager.path")))
{
}

// ---- Registry ----

HVDispatchFileManagerPtr HVDispatchFileManager::fileManagerForPath(const QString &path)
{
    // A file path is first reduced to its folder, so "/r/a/x.txt" and "/r/a/y.txt" both look up
    // "/r/a" and share one manager.
    return fileManagerForDirectory(directoryForPath(path));
}

HVDispatchFileManagerPtr HVDispatchFileManager::fileManagerForDirectory(const QString &directory)
{
    // A nil directory yields no manager, so callers that may pass one must check the result.
    if (!HVEnsureParameterNotNil(directory))
        return nullptr;
    Registry &shared = registry();
    // Search and insertion form one piece of work on the registry's queue. If they were split, two
    // threads asking for the same new folder could each register a manager, and their file work
    // would no longer be serialised.
    return shared.queue->synchronouslyRead([&]() -> HVDispatchFileManagerPtr {
        if (!shared.fileManagers)
            shared.fileManagers = new std::vector<HVDispatchFileManagerPtr>;
        std::vector<HVDispatchFileManagerPtr> &fileManagers = *shared.fileManagers;
        // The earliest registration wins, not the longest root. With "/r" registered first, "/r/a"
        // is served by the manager of "/r"; with "/r/a" registered first, a later request for "/r"
        // makes a second manager, while "/r/a/b" still gets the first.
        for (const HVDispatchFileManagerPtr &manager : fileManagers)
            if (directory.startsWith(manager->path()))
                return manager;
        auto manager = std::make_shared<HVDispatchFileManager>(directory);
        fileManagers.push_back(manager);
        // Far more managers than folders the system works in means that some caller registers
        // a manager per file; tell the developer.
        const auto count = qint64(fileManagers.size());
        // The 101st manager is the first to get here, and every further registration reports
        // again. Lookups that find a manager have returned before this point.
        if (platform::debugEnabled() && count > 100) {
            QStringList descriptions;
            for (const HVDispatchFileManagerPtr &each : fileManagers)
                descriptions.append(each->description());
            HVTrace(descriptions.join(QLatin1Char('\n')));
            // The two-text call fills %1 and %2 together and the numbers follow, so the 101st
            // manager reads "__fileManagers.count < 100 (101 < 100)".
            HVDebugBreak(QStringLiteral("%1 < %2 (%3 < %4)")
                             .arg(QStringLiteral("__fileManagers.count"), QStringLiteral("100"))
                             .arg(count)
                             .arg(100));
        }
        return manager;
    });
}

QString HVDispatchFileManager::directoryForPath(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole path. A path
    // that ends in a slash has an empty name and therefore no extension.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot makes a hidden name, not an extension; a trailing one gives an empty extension.
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    // Only the last dot counts: "/a/b.tar.gz" gives "/a". "/a/.cache" (dot at 0) and "/a/b." (dot
    // at the end) come back unchanged, whereas a folder named "/a/v1.2" is taken for a file and
    // gives "/a".
    return hasExtension ? parentPath(path) : path;
}

QString HVDispatchFileManager::description() const
{
    return platform::Object::description() + QStringLiteral("\n ") + _path;
}

// The root itself passes too, which lets ensureDirectoryAtPath create it. There is no result to
// branch on, so callers simply continue with their next statement.
void HVDispatchFileManager::expectBelowRoot(const QString &path) const
{
    HVEnsure(path.startsWith(_path));
}

namespace HVDispatchFileManagerFile {

// The deletions of renamed trees still running in the background.
const std::shared_ptr<TBDispatchGroup> &backgroundRemovals()
{
    // One group serves all managers, which is why waitForBackgroundRemovals is static and covers
    // the deletions of every one of them.
    static const std::shared_ptr<TBDispatchGroup> group = TBDispatchGroup::create();
    return group;
}

} // namespace HVDispatchFileManagerFile

// ---- Waiting for the queue ----

bool HVDispatchFileManager::waitForBackgroundRemovals(double seconds)
{
    return HVDispatchFileManagerFile::backgroundRemovals()->waitForCompletionWithTimeout(seconds, true);
}

bool HVDispatchFileManager::removeFileAtPath(const QString &path, platform::Error *error)
{
    expectBelowRoot(path);
    // The work may capture the caller's locals and error pointer by reference, because the caller
    // stays blocked until the queue has finished with them. The other synchronous operations
    // depend on this as well.
    return onQueue([&] { return _fileManager.removeItemAtPath(path, error); });
}

bool HVDispatchFileManager::removeDirectoryAtPath(const QString &path, platform::Error *error)
{
    expectBelowRoot(path);
    return onQueue([&] {
        if (!_fileManager.itemExistsAtPath(path))
            return false;
        // The tree is renamed into a private, uniquely named folder and deleted there in the
        // background, so the caller waits only for the rename. The shared temporary folder is
        // no place for it (others could plant or read names there), and a rename cannot cross
        // file systems: where it cannot be done the tree is deleted here and now.
        const QString trash = platform::Folders::makeUniqueTemporaryFolder(className());
        // Without a private folder there is nowhere to rename to, and the tree is deleted in place
        // further down while the caller waits.
        if (!trash.isEmpty()) {
            // The folder is new and unique, so a fixed name inside it cannot collide with another
            // removal.
            const QString target = trash + QStringLiteral("/item");
            if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) {
                // Runs away from the manager's queue, so it uses a file manager of its own and
                // captures only the trash path. Passing the group is what makes
                // waitForBackgroundRemovals count this deletion.
                TBDispatchQueue::globalLowPriorityQueue()->asynchronouslyDispatchBlock(
                    [trash] { platform::FileManager().removeItemAtPath(trash); },
                    HVDispatchFileManagerFile::backgroundRemovals());
                return true;
            }
            // Saved at once, since the clean-up on the next line makes system calls that may
            // overwrite errno.
            const int code = errno;
            platform::FileManager().removeItemAtPath(trash);
            // EXDEV means that the two places are on different file systems, which is no failure
            // here: control falls through to the direct deletion. Any other code is reported and
            // the tree stays where it was.
            if (code != EXDEV)
                return platform::setError(error, platform::FileManager::errorForPosixCode(code, path, true));
        }
        return _fileManager.removeItemAtPath(path, error);
    });
}

// Has to run as work on the manager's queue, as its three callers arrange: the existence test
// queues itself, but the attributes are read directly. On the queue the two steps cannot be
// separated by another operation of this manager.
std::optional<platform::Date> HVDispatchFileManager::readModificationDate(const QString &path,
                                                                          platform::Error *error)
{
    // Tested first so that a missing file gets the kit's own error -1100 rather than whatever the
    // attribute read would report.
    if (!fileExistsAtPath(path)) {
        platform::setError(error, kitError(FileDoesNotExistError, path));
        return std::nullopt;
    }
    const auto attributes = _fileManager.attributesOfItemAtPath(path, error);
    if (!attributes)
        return std::nullopt;
    return attributes->modificationDate;
}

bool HVDispatchFileManager::setModificationDate(platform::Date date, const QString &path, platform::Error *error)
{
    expectBelowRoot(path);
    return onQueue([&] {
        if (!fileExistsAtPath(path))
            return platform::setError(error, kitError(FileDoesNotExistError, path));
        // The full set is read, one field replaced and the set written back, all in one piece of
        // work, so no other operation of this manager can change the attributes in between.
        auto attributes = _fileManager.attributesOfItemAtPath(path, error);
        if (!attributes)
            return false;
        attributes->modificationDate = date;
        return _fileManager.setAttributes(*attributes, path, error);
    });
}

std::optional<platform::Date> HVDispatchFileManager::modificationDateForFileAtPath(const QString &path,
                                                                                   platform::Error *error)
{
    expectBelowRoot(path);
    return onQueue([&] { return readModificationDate(path, error); });
}

bool HVDispatchFileManager::fileExistsAtPath(const QString &path)
{
    bool exists = false;
    // The block writes to a local of this frame, which works because synchronouslyAccessPath
    // returns only after the block has run.
    synchronouslyAccessPath(path, [&] { exists = platform::FileManager::defaultManager().fileExistsAtPath(path); });
    return exists;
}

bool HVDispatchFileManager::copyItemAtPath(const QString &source, const QString &destination, bool replaceExisting,
                                           platform::Error *error)
{
    expectBelowRoot(source);
    return onQueue([&] {
        // A failed removal shows as the copy's failure on the existing destination.
        if (replaceExisting && _fileManager.itemExistsAtPath(destination))
            _fileManager.removeItemAtPath(destination);
        platform::Error folderError;
        const QString folder = parentPath(destination);
        bool isDirectory = false;
        // A file standing where the folder should be also leads to the creation attempt, whose
        // error is then kept in case the copy fails.
        if (!_fileManager.fileExistsAtPath(folder, &isDirectory) || !isDirectory)
            _fileManager.createDirectoryAtPath(folder, true, &folderError);
        platform::Error copyError;
        const bool copied = _fileManager.copyItemAtPath(source, destination, &copyError);
        // The copy's own error comes first, and the folder's is used only when the copy left none.
        // A folder error followed by a successful copy is dropped.
        if (!copied)
            platform::setError(error, copyError ? copyError : folderError);
        return copied;
    });
}

bool HVDispatchFileManager::moveItemAtPath(const QString &source, const QString &destination, bool replaceExisting,
                                           platform::Error *error)
{
    // One end below the root is enough, so items can be moved into the tree as well as out of it.
    HVEnsure(source.startsWith(_path) || destination.startsWith(_path));
    return onQueue([&] {
        if (replaceExisting && _fileManager.itemExistsAtPath(destination)
            && !_fileManager.removeItemAtPath(destination, error))
            return false;
        platform::Error folderError;
        // Creation is requested without testing for the folder first. Its error matters only if
        // the move fails and brings no error itself.
        _fileManager.createDirectoryAtPath(parentPath(destination), true, &folderError);
        platform::Error moveError;
        const bool moved = _fileManager.moveItemAtPath(source, destination, &moveError);
        if (!moved)
            platform::setError(error, moveError ? moveError : folderError);
        return moved;
    });
}

// Shared by the synchronous and the asynchronous move, and expects to be on the queue already so
// that the test, the removal and the move stay together. An error that tests false means success.
platform::Error HVDispatchFileManager::plainMove(const QString &source, const QString &destination,
                                                 bool overwriteExisting)
{
    platform::Error error;
    if (_fileManager.itemExistsAtPath(destination)) {
        if (!overwriteExisting)
            return kitError(DestinationExistsError, destination);
        if (!_fileManager.removeItemAtPath(destination, &error))
            return error;
    }
    // The boolean answer is not needed: the error filled here is the result.
    _fileManager.moveItemAtPath(source, destination, &error);
    return error;
}

bool HVDispatchFileManager::synchronouslyMoveItemAtPath(const QString &source, const QString &destination,
                                                        bool overwriteExisting, platform::Error *error)
{
    expectBelowRoot(source);
    const platform::Error failure = onQueue([&] { return plainMove(source, destination, overwriteExisting); });
    if (failure)
        return platform::setError(error, failure);
    return true;
}

std::optional<QStringList> HVDispatchFileManager::contentsOfDirectoryAtPath(const QString &path,
                                                                           platform::Error *error)
{
    expectBelowRoot(path);
    return onQueue([&] { return _fileManager.contentsOfDirectoryAtPath(path, error); });
}

bool HVDispatchFileManager::isDirectoryExistingAtPath(const QString &path, platform::Error *)
{
    expectBelowRoot(path);
    return onQueue([&] {
        bool isDirectory = false;
        return _fileManager.fileExistsAtPath(path, &isDirectory) && isDirectory;
    });
}

bool HVDispatchFileManager::prepareIntermediateDirectoriesAtPath(const QString &path, platform::Error *error)
{
    // For "/r/a/b.txt" this makes "/r/a", for "/r/a/b" it makes "/r/a/b" itself.
    return ensureDirectoryAtPath(directoryForPath(path), error);
}

bool HVDispatchFileManager::ensureDirectoryAtPath(const QString &path, platform::Error *error)
{
    expectBelowRoot(path);
    return onQueue([&] {
        bool isDirectory = false;
        // If a file occupies the path, the creation below is still tried, and its answer and error
        // go to the caller.
        if (_fileManager.fileExistsAtPath(path, &isDirectory) && isDirectory)
            return true;
        return _fileManager.createDirectoryAtPath(path, true, error);
    });
}

bool HVDispatchFileManager::ensureParentDirectoryForFileAtPath(const QString &path, platform::Error *error)
{
    // Takes the parent whatever the name looks like, so "/r/a/README" makes "/r/a" and no folder
    // called README.
    return ensureDirectoryAtPath(parentPath(path), error);
}

bool HVDispatchFileManager::lookupFileName(const QString &fileName, const QString &rootPath, const FileBlock &block)
{
    // Both checks run before the decision, so a call lacking both arguments has both reported.
    const bool haveRoot = HVEnsureParameterNotNil(rootPath);
    const bool haveName = HVEnsureParameterNotNil(fileName);
    if (!haveRoot || !haveName)
        return false;
    return onQueue([&] {
        bool matched = false;
        // The walk's own tests and listings run inline because this is already queue work, so the
        // whole search is one uninterrupted piece. The block therefore runs on the manager's queue
        // too, unlike in the enumerate operations.
        walk({rootPath}, [&](const QString &path, bool *stop) {
            if (!path.endsWith(fileName, Qt::CaseInsensitive))
                return;
            matched = true;
            if (block)
                block(path, stop);
        });
        return matched;
    });
}

void HVDispatchFileManager::synchronouslyAccessPath(const QString &path, const std::function<void()> &block)
{
    expectBelowRoot(path);
    _dispatchQueue->synchronouslyDispatchBlock(block);
}

// ---- Returning at once ----

void HVDispatchFileManager::asynchronouslyRemoveFileAtPath(const QString &path)
{
    expectBelowRoot(path);
    // The captured pointer keeps the manager, and with it the queue and file manager, alive until
    // the work has run. The cast is needed because shared_from_this gives a pointer to the base
    // type.
    _dispatchQueue->asynchronouslyDispatchBlock([self = std::static_pointer_cast<HVDispatchFileManager>(
                                                     shared_from_this()),
                                                 path] {
        if (self->_fileManager.itemExistsAtPath(path))
            self->_fileManager.removeItemAtPath(path);
    });
}

// Runs on the manager's queue. For "/r/a/b/f" with clean-up root "/r", the first pass removes f
// and finds "/r/a/b" empty, the second removes that folder, and the third removes "/r/a" and stops
// because its parent is the root. If "/r/a" still holds something else, the climb ends after the
// second pass.
platform::Error HVDispatchFileManager::removeWithCleanup(const QString &path, const QString &cleanupUpToPath)
{
    const bool cleansUp = !cleanupUpToPath.isEmpty();
    QString current = path;
    for (int pass = 0; pass < 10; ++pass) {
        platform::Error removalError;
        // An item that is already gone is no error, and its empty ancestors are still cleaned up.
        if (_fileManager.itemExistsAtPath(current))
            _fileManager.removeItemAtPath(current, &removalError);
        if (!cleansUp)
            return removalError;
        const QString parent = parentPath(current);
        // Compared before the parent is listed or removed, so the clean-up root itself survives.
        // The second test ends the climb at "/", which is its own parent.
        if (parent == cleanupUpToPath || parent == current)
            return removalError;
        platform::Error listingError;
        const auto contents = _fileManager.contentsOfDirectoryAtPath(parent, &listingError);
        if (!contents)
            return listingError;
        // A folder with entries left is kept, and a failed removal ends the climb whatever the
        // listing says.
        if (!contents->isEmpty() || removalError)
            return removalError;
        current = parent;
    }
    return {};
}

void HVDispatchFileManager::asynchronouslyRemoveFileAtPath(const QString &path, const QString &cleanupUpToPath,
                                                           const TBDispatchQueuePtr &callbackQueue,
                                                           ErrorCallback callback)
{
    expectBelowRoot(path);
    HVEnsureParameterNotNil(callbackQueue);
    if (!cleanupUpToPath.isEmpty()) {
        HVEnsure(path.startsWith(cleanupUpToPath));
        // Parent paths are formed without a trailing slash, so a clean-up root ending in one would
        // never equal them and could not end the climb.
        HVEnsure(!cleanupUpToPath.endsWith(QLatin1Char('/')));
    }
    _dispatchQueue->asynchronouslyDispatchBlock(
        [self = std::static_pointer_cast<HVDispatchFileManager>(shared_from_this()), path, cleanupUpToPath,
         callbackQueue, callback = std::move(callback)] {
            const platform::Error error = self->removeWithCleanup(path, cleanupUpToPath);
            // The removal takes place in any case; only the report depends on having both a queue
            // and a callback.
            if (callbackQueue && callback)
                callbackQueue->asynchronouslyDispatchBlock([callback, error] { callback(error); });
        });
}

void HVDispatchFileManager::asynchronouslyMoveItemAtPath(const QString &source, const QString &destination,
                                                         bool overwriteExisting,
                                                         const TBDispatchQueuePtr &callbackQueue,
                                                         ErrorCallback callback)
{
    expectBelowRoot(source);
    // Shared by two blocks that run after this call has returned: the move writes it on the
    // manager's queue, the completion reads it on the callback queue.
    auto error = std::make_shared<platform::Error>();
    _dispatchQueue->asynchronouslyDispatchBlock(
        [self = std::static_pointer_cast<HVDispatchFileManager>(shared_from_this()), source, destination,
         overwriteExisting, error] { *error = self->plainMove(source, destination, overwriteExisting); },
        callbackQueue, callback ? TBDispatchBlock([callback = std::move(callback), error] { callback(*error); })
                                : TBDispatchBlock());
}

void HVDispatchFileManager::modificationDateForFileAtPath(const QString &path,
                                                          const TBDispatchQueuePtr &callbackQueue,
                                                          DateCallback callback)
{
    expectBelowRoot(path);
    // Both are checked before the callback is moved into the closure, because a moved-from
    // function no longer tells whether one was passed.
    const bool haveQueue = HVEnsureParameterNotNil(callbackQueue);
    const bool haveCallback = HVEnsureParameterNotNil(callback);
    _dispatchQueue->asynchronouslyDispatchBlock(
        [self = std::static_pointer_cast<HVDispatchFileManager>(shared_from_this()), path, callbackQueue,
         callback = std::move(callback), report = haveQueue && haveCallback] {
            platform::Error error;
            const std::optional<platform::Date> date = self->readModificationDate(path, &error);
            if (report)
                callbackQueue->asynchronouslyDispatchBlock([callback, date, error] { callback(date, error); });
        });
}

void HVDispatchFileManager::statFileAtPath(const QString &path, const TBDispatchQueuePtr &callbackQueue,
                                           StatCallback callback)
{
    // Answered directly on the caller's thread before this call returns, not through the callback
    // queue, and ahead of the root check.
    if (path.isNull()) {
        if (callback)
            callback(false, platform::Error(), 0);
        return;
    }
    expectBelowRoot(path);
    // Carries the outcome from the manager's queue to the completion block. Its defaults already
    // describe a file without a readable date: not existing, age 0.
    struct Stat
    {
        bool exists = false;
        platform::Error error;
        double age = 0;
    };
    auto result = std::make_shared<Stat>();
    _dispatchQueue->asynchronouslyDispatchBlock(
        [self = std::static_pointer_cast<HVDispatchFileManager>(shared_from_this()), path, result] {
            // A missing file leaves no date and error -1100, so the callback gets false together
            // with that error.
            const std::optional<platform::Date> date = self->readModificationDate(path, &result->error);
            if (date && !result->error) {
                result->exists = true;
                // A file modified 30 seconds ago gives 30; a modification date in the future gives
                // a negative age.
                result->age = platform::Date::now().timeIntervalSinceDate(*date);
            }
        },
        callbackQueue,
        callback ? TBDispatchBlock([callback = std::move(callback), result] {
            callback(result->exists, result->error, result->age);
        })
                 : TBDispatchBlock());
}

void HVDispatchFileManager::statFileAtPath(const QString &path, StatCallback callback)
{
    // With the manager's queue as callback queue, the callback may use the synchronous operations,
    // which then run inline, but it holds up other file work while it runs.
    statFileAtPath(path, _dispatchQueue, std::move(callback));
}

void HVDispatchFileManager::asynchronouslyAccessPath(const QString &path, std::function<void()> block)
{
    expectBelowRoot(path);
    _dispatchQueue->asynchronouslyDispatchBlock(std::move(block));
}

// ---- Walks ----

bool HVDispatchFileManager::walk(const QStringList &paths, const FileBlock &block)
{
    // Each walk starts with a fresh set, so folders seen in an earlier walk are visited again.
    QSet<QString> visitedFolders;
    return walk(paths, block, visitedFolders);
}

// Answers true once the block has asked to stop, and each level of the recursion passes that
// straight up. The set of visited folders is shared by all levels and all starting paths, so
// overlapping paths do not deliver a folder's files twice.
bool HVDispatchFileManager::walk(const QStringList &paths, const FileBlock &block, QSet<QString> &visitedFolders)
{
    // The block may change the caller's list while the walk runs; the copy keeps the loop on the
    // entries it started with.
    const QStringList copy = paths;
    for (const QString &path : copy) {
        if (isDirectoryExistingAtPath(path)) {
            // A folder is walked once, however many links lead to it: a link to a folder above
            // (a device's volume may hold one) would otherwise be followed without end.
            const QString folder = QFileInfo(path).canonicalFilePath();
            // The canonical path is empty when the folder has vanished since the test above.
            if (folder.isEmpty() || visitedFolders.contains(folder))
                continue;
            visitedFolders.insert(folder);
            // An unreadable folder is skipped.
            const auto names = contentsOfDirectoryAtPath(path);
            if (names) {
                // Entries are appended to the path as walked, not to the canonical one, so files
                // reached through a link are reported below the path the caller gave.
                for (const QString &name : *names)
                    if (walk({path + QLatin1Char('/') + name}, block, visitedFolders))
                        return true;
            }
            continue;
        }
        // Whatever is not an existing folder gets here, including a path where nothing exists, so
        // the block cannot take existence for granted.
        bool stop = false;
        if (block)
            block(path, &stop);
        if (stop)
            return true;
    }
    return false;
}

void HVDispatchFileManager::enumerateFilesWithinPaths(const QStringList &paths, const FileBlock &block)
{
    walk(paths, block);
}

void HVDispatchFileManager::enumerateFiles(const QStringList &names, const QString &directory,
                                           const FileBlock &block)
{
    QStringList paths;
    // Names may hold several components: "sub/x" in "/r" walks "/r/sub/x".
    for (const QString &name : names)
        paths.append(directory + QLatin1Char('/') + name);
    walk(paths, block);
}
