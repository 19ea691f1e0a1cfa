#pragma once

#include "TBDispatchQueue.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Object.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class HVDispatchFileManager;
using HVDispatchFileManagerPtr = std::shared_ptr<HVDispatchFileManager>;

// Serialises the file work on one folder tree: every operation on a path below the root runs on
// the manager's own serial queue ("HVDispatchFileManager.path"), so writers, readers and
// cleaners of one cache folder never overlap. Managers are found by path through a process-wide
// registry and live until the process ends.
//
// Synchronous operations block the caller until the queue has done the work; they may also be
// called from work already running on the queue (they then run inline). Asynchronous ones
// return at once and report on the callback queue the caller names.
class HVDispatchFileManager : public platform::Object
{
public:
    using ErrorCallback = std::function<void(const platform::Error &error)>;
    using DateCallback = std::function<void(std::optional<platform::Date> date, const platform::Error &error)>;
    using StatCallback = std::function<void(bool exists, const platform::Error &error, double age)>;
    // The file's path and a stop flag, cleared before each call; setting it ends the walk.
    using FileBlock = std::function<void(const QString &path, bool *stop)>;

    // A manager for the root, with its own queue and file manager; not registered. Made with
    // std::make_shared: the asynchronous operations keep the manager alive until they have run.
    explicit HVDispatchFileManager(const QString &path);

    // The manager of the path's directory (directoryForPath).
    static HVDispatchFileManagerPtr fileManagerForPath(const QString &path);
    // The first registered manager whose root is a prefix of the directory; made and registered
    // when none is.
    static HVDispatchFileManagerPtr fileManagerForDirectory(const QString &directory);
    // The path without its last component when that component has an extension ("/a/b.txt"
    // gives "/a"), else the path itself. Only routes paths to managers: folders are made by
    // ensureDirectoryAtPath and ensureParentDirectoryForFileAtPath, which need no guess.
    static QString directoryForPath(const QString &path);

    QString description() const override;

    const QString &path() const { return _path; }
    const std::shared_ptr<TBSerialDispatchQueue> &dispatchQueue() const { return _dispatchQueue; }
    platform::FileManager &fileManager() { return _fileManager; }

    // ---- Waiting for the queue ----

    bool removeFileAtPath(const QString &path, platform::Error *error = nullptr);
    // Moves the tree out of its place at once and deletes it in the background. Answers false
    // without an error when nothing is at the path.
    bool removeDirectoryAtPath(const QString &path, platform::Error *error = nullptr);
    // Waits until the trees that removeDirectoryAtPath left to the background are gone, at most
    // the given time; answers whether they are. What ends a piece of work (a test, among others)
    // and must not overlap with its deletions waits here.
    static bool waitForBackgroundRemovals(double seconds);
    // Fails with Cocoa error -1100 when the file does not exist.
    bool setModificationDate(platform::Date date, const QString &path, platform::Error *error = nullptr);
    std::optional<platform::Date> modificationDateForFileAtPath(const QString &path,
                                                               platform::Error *error = nullptr);
    bool fileExistsAtPath(const QString &path);
    // Creates the destination's parent folder when missing; replacing removes an existing
    // destination first.
    bool copyItemAtPath(const QString &source, const QString &destination, bool replaceExisting,
                        platform::Error *error = nullptr);
    // As the copy, but a failed removal of the destination ends the move.
    bool moveItemAtPath(const QString &source, const QString &destination, bool replaceExisting,
                        platform::Error *error = nullptr);
    // Makes no folders. An existing destination without overwriting fails with Cocoa error -3004.
    bool synchronouslyMoveItemAtPath(const QString &source, const QString &destination, bool overwriteExisting,
                                     platform::Error *error = nullptr);
    std::optional<QStringList> contentsOfDirectoryAtPath(const QString &path, platform::Error *error = nullptr);
    // The error is never filled.
    bool isDirectoryExistingAtPath(const QString &path, platform::Error *error = nullptr);
    // Creates directoryForPath(path) with its missing parents: guesses by the extension whether
    // the path names a file. Prefer the two operations below.
    bool prepareIntermediateDirectoriesAtPath(const QString &path, platform::Error *error = nullptr);
    // Creates the folder at the path with its missing parents, unless it exists.
    bool ensureDirectoryAtPath(const QString &path, platform::Error *error = nullptr);
    // Creates the folder that holds the file at the path, with its missing parents.
    bool ensureParentDirectoryForFileAtPath(const QString &path, platform::Error *error = nullptr);
    // Walks the tree below the root on the queue and hands every file whose path ends with the
    // name (case-insensitively) to the block. Answers whether any file matched.
    bool lookupFileName(const QString &fileName, const QString &rootPath, const FileBlock &block);
    void synchronouslyAccessPath(const QString &path, const std::function<void()> &block);

    // ---- Returning at once ----

    // Removes whatever is at the path; errors are dropped.
    void asynchronouslyRemoveFileAtPath(const QString &path);
    // Removes the item, then each ancestor it leaves empty, up to but never including the
    // clean-up root (at most nine ancestors); reports the error or none on the callback queue.
    void asynchronouslyRemoveFileAtPath(const QString &path, const QString &cleanupUpToPath,
                                        const TBDispatchQueuePtr &callbackQueue, ErrorCallback callback);
    void asynchronouslyMoveItemAtPath(const QString &source, const QString &destination, bool overwriteExisting,
                                      const TBDispatchQueuePtr &callbackQueue, ErrorCallback callback);
    void modificationDateForFileAtPath(const QString &path, const TBDispatchQueuePtr &callbackQueue,
                                       DateCallback callback);
    // Whether the file exists and its age in seconds (now minus its modification date).
    void statFileAtPath(const QString &path, const TBDispatchQueuePtr &callbackQueue, StatCallback callback);
    // The same, reporting on the manager's own queue.
    void statFileAtPath(const QString &path, StatCallback callback);
    void asynchronouslyAccessPath(const QString &path, std::function<void()> block);

    // ---- Walks on the caller's thread ----

    // Each path in turn: a folder is listed and its entries walked, anything else goes to the
    // block. Each test and listing is one synchronous operation on the queue; the block runs on
    // the caller's thread. A stop set by the block ends the whole walk.
    void enumerateFilesWithinPaths(const QStringList &paths, const FileBlock &block);
    // Walks directory/name for each name.
    void enumerateFiles(const QStringList &names, const QString &directory, const FileBlock &block);

private:
    template<typename Work>
    auto onQueue(Work &&work)
    {
        return _dispatchQueue->synchronouslyRead(std::forward<Work>(work));
    }
    void expectBelowRoot(const QString &path) const;
    bool walk(const QStringList &paths, const FileBlock &block);
    bool walk(const QStringList &paths, const FileBlock &block, QSet<QString> &visitedFolders);
    platform::Error plainMove(const QString &source, const QString &destination, bool overwriteExisting);
    platform::Error removeWithCleanup(const QString &path, const QString &cleanupUpToPath);
    std::optional<platform::Date> readModificationDate(const QString &path, platform::Error *error);

    QString _path;
    std::shared_ptr<TBSerialDispatchQueue> _dispatchQueue;
    platform::FileManager _fileManager;
};
