/*
 * Hands out one file manager per thread and builds folder creation, copying and free-name search
 * on top. The main thread uses the shared manager; other threads get theirs from a locked table.
 * The folder test, the recursive creation and the copying ignore the manager passed in and work
 * with the calling thread's own, while the other helpers use the argument for at least part of
 * their work.
 */
#include "FileManager+HVKitAdditions.h"

#include "HVDebug.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>

#include <map>
#include <memory>
#include <mutex>

namespace HVKitAdditions {

namespace {

struct ThreadManagers
{
    // Guards the map only. The managers themselves need no lock, since each is handed to the
    // thread that is its key.
    std::mutex lock;
    std::map<QThread *, std::unique_ptr<platform::FileManager>> managers;
};

ThreadManagers &threadManagers()
{
    static ThreadManagers shared;
    return shared;
}

bool isMainThread()
{
    // Without an application object no thread counts as the main one, and each caller gets a
    // manager from the table.
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// The path without its extension, and the extension with its dot (empty when there is none).
std::pair<QString, QString> splitExtension(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // A name such as ".profile" is all suffix to QFileInfo; it is treated as having no extension,
    // so a number is appended to it rather than put before the dot.
    if (suffix.isEmpty() || info.fileName() == QLatin1Char('.') + suffix)
        return {path, QString()};
    // For "run.gpx" this keeps 7 - 3 - 1 = 3 characters: "run" and ".gpx".
    return {path.left(path.size() - suffix.size() - 1), QLatin1Char('.') + suffix};
}

} // namespace

platform::FileManager &t_defaultManager()
{
    if (isMainThread())
        return platform::FileManager::defaultManager();
    ThreadManagers &table = threadManagers();
    const std::lock_guard locker(table.lock);
    // The reference stays valid after the lock is released: the manager lives on the heap, and
    // other threads' insertions do not move it.
    std::unique_ptr<platform::FileManager> &manager = table.managers[QThread::currentThread()];
    if (!manager)
        manager = std::make_unique<platform::FileManager>();
    return *manager;
}

void t_disposeFileManager()
{
    ThreadManagers &table = threadManagers();
    const std::lock_guard locker(table.lock);
    // Destroys the manager, so references this thread got from t_defaultManager() must not be used
    // afterwards.
    table.managers.erase(QThread::currentThread());
}

bool isDirectoryExistingAtPath(platform::FileManager &, const QString &path)
{
    bool isDirectory = false;
    return t_defaultManager().fileExistsAtPath(path, &isDirectory) && isDirectory;
}

bool createDirectoryRecursiveAtPath(platform::FileManager &, const QString &path, platform::Error *error)
{
    HVEnsureNotNil(error);
    platform::FileManager &manager = t_defaultManager();
    const bool absolute = path.startsWith(QLatin1Char('/'));
    // Empty parts are dropped, so doubled and trailing slashes do not matter: "/a//b/" is walked
    // as "/a", then "/a/b".
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix = absolute ? QStringLiteral("/") : QString();
    for (const QString &component : components) {
        prefix = prefix.isEmpty() || prefix.endsWith(QLatin1Char('/')) ? prefix + component
                                                                      : prefix + QLatin1Char('/') + component;
        // Whatever is there already, a file included, is left for the next component to fail on.
        if (manager.itemExistsAtPath(prefix))
            continue;
        if (!manager.createDirectoryAtPath(prefix, false, error))
            return false;
    }
    return true;
}

bool prepareIntermediateDirectoriesAtPath(platform::FileManager &manager, const QString &path, platform::Error *error)
{
    if (!HVEnsureNotNil(path)) {
        HVDebugBreak(QStringLiteral("cannot prepare to directory"));
        return error == nullptr || error->isNull();
    }
    // For a bare file name this is ".", the current folder.
    const QString folder = QFileInfo(path).path();
    if (!isDirectoryExistingAtPath(manager, folder))
        manager.createDirectoryAtPath(folder, true, error);
    // The answer is read from *error, so the caller must pass in an error that is still null; one
    // left from an earlier call would answer false.
    return error == nullptr || error->isNull();
}

bool copyItemsAtPath(platform::FileManager &, const QString &source, const QString &destinationFolder,
                     const QString &pathExtension, platform::Error *error)
{
    HVEnsureNotNil(error);
    platform::FileManager &manager = t_defaultManager();
    bool isDirectory = false;
    const bool exists = manager.fileExistsAtPath(source, &isDirectory);
    if (!exists || isDirectory) {
        if (!exists)
            return true;
        bool copied = true;
        QDirIterator items(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        const QDir sourceFolder(source);
        while (items.hasNext()) {
            const QString item = items.next();
            // The suffix is what follows the last dot, compared with case and without the dot:
            // "gpx" takes "a.b.gpx" but not "a.GPX".
            if (QFileInfo(item).suffix() != pathExtension)
                continue;
            // With source "/in", the item "/in/x/a.gpx" goes to "x/a.gpx" below the destination.
            const QString target = QDir(destinationFolder).filePath(sourceFolder.relativeFilePath(item));
            // One failed copy makes the answer false, but the remaining items are still tried.
            // Unlike the single-file case below, nothing at the target is removed first.
            if (!manager.copyItemAtPath(item, target, error))
                copied = false;
        }
        return copied;
    }
    if (QFileInfo(source).suffix() != pathExtension)
        return false;
    const QString target = QDir(destinationFolder).filePath(QFileInfo(source).fileName());
    // Nothing to replace is no failure: a first copy into an empty folder succeeds.
    if (manager.itemExistsAtPath(target) && !manager.removeItemAtPath(target, error))
        return false;
    return manager.copyItemAtPath(source, target, error);
}

QString uniqeFilePath(platform::FileManager &manager, const QString &path)
{
    if (!manager.itemExistsAtPath(path))
        return path;
    const auto [stem, extension] = splitExtension(path);
    for (int number = 1;; ++number) {
        // Two digits are a minimum: after "-99" comes "-100". Nothing is created here, so two
        // calls in a row return the same name until the caller uses it.
        const QString candidate = stem + QStringLiteral("-%1").arg(number, 2, 10, QLatin1Char('0')) + extension;
        if (!manager.itemExistsAtPath(candidate))
            return candidate;
    }
}

} // namespace HVKitAdditions
