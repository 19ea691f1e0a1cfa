#pragma once

#include "HVDispatchFileManager.h"

// The shared entry to the per-folder file managers: each call goes to the manager of the path
// it concerns (HVDispatchFileManager::fileManagerForPath), so callers hold no managers. There is
// no move here; moves go to a manager directly.
class HVFileManager
{
public:
    using FileBlock = std::function<void(const QString &path)>;

    static HVFileManager &sharedInstance();

    bool removeFileAtPath(const QString &path, platform::Error *error = nullptr);
    void asynchronouslyRemoveFileAtPath(const QString &path);
    void asynchronouslyRemoveFileAtPath(const QString &path, const QString &cleanupUpToPath,
                                        const TBDispatchQueuePtr &callbackQueue,
                                        HVDispatchFileManager::ErrorCallback callback);
    bool removeDirectoryAtPath(const QString &path, platform::Error *error = nullptr);
    bool setModificationDate(platform::Date date, const QString &path, platform::Error *error = nullptr);
    void modificationDateForFileAtPath(const QString &path, const TBDispatchQueuePtr &callbackQueue,
                                       HVDispatchFileManager::DateCallback callback);
    std::optional<platform::Date> modificationDateForFileAtPath(const QString &path,
                                                               platform::Error *error = nullptr);
    std::optional<QStringList> contentsOfDirectoryAtPath(const QString &path, platform::Error *error = nullptr);
    bool isDirectoryExistingAtPath(const QString &path, platform::Error *error = nullptr);
    bool prepareIntermediateDirectoriesAtPath(const QString &path, platform::Error *error = nullptr);
    // Through the manager of the folder itself.
    bool ensureDirectoryAtPath(const QString &path, platform::Error *error = nullptr);
    // Through the manager of the file's folder.
    bool ensureParentDirectoryForFileAtPath(const QString &path, platform::Error *error = nullptr);
    // Through the manager of the source.
    bool copyItemAtPath(const QString &source, const QString &destination, bool replaceExisting,
                        platform::Error *error = nullptr);
    // A null path answers false (and is reported).
    bool fileExistsAtPath(const QString &path);

    // The walk of HVDispatchFileManager, each path through its own manager, so that a walk
    // over a new tree registers a manager for its root. It cannot be stopped.
    void enumerateFilesWithinPaths(const QStringList &paths, const FileBlock &block);
    void enumerateFiles(const QStringList &names, const QString &directory, const FileBlock &block);

private:
    HVFileManager() = default;
};
