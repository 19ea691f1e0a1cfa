/*
 * Works out the application's name and folders and keeps most answers in one record behind a
 * mutex, so they hold for the rest of the process. The name goes into the shared folder
 * candidates, the cache folder and the crash report filter, so a name of the caller's choice has
 * to be set before those are asked for. The home folder and the shared support folder are looked
 * up anew at each call. The bundle argument matters only when the name is first derived; later
 * calls get the kept name whichever bundle they pass.
 */
#include "Bundle+MRKitAdditions.h"

#include "Bundle+HVKitAdditions.h"
#include "FileManager+HVKitAdditions.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Folders.h"

#include <QDir>
#include <QFileInfo>

#include <utility>
#include <cmath>
#include <mutex>
#include <optional>

namespace MRKitAdditions {

namespace {

// A crash report older (or newer) than this many seconds is not recent.
constexpr double recentCrashReportSeconds = 1209600;

// The lock guards all the other fields. It is not recursive: code that holds it must not call
// applicationName() or another function here that takes it, or the thread blocks itself. An unset
// field means not asked yet, while an empty string in a field is a kept answer.
struct Kept
{
    std::mutex lock;
    std::optional<QString> name;
    std::optional<QString> supportFolder;
    std::optional<QString> cacheFolder;
    std::optional<QString> documentsFolder;
    std::optional<QString> crashLogsFolder;
    bool sharedFolderLogged = false;
};

Kept &kept()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static Kept shared;
    return shared;
}

QString joined(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

QString homeForCandidates(const platform::Bundle &bundle)
{
    const QString home = userHomeFolder(bundle);
    return home.isEmpty() ? QDir::homePath() : home;
}

} // namespace

QString applicationName(const platform::Bundle &bundle)
{
    Kept &state = kept();
    const std::lock_guard locker(state.lock);
    if (!state.name)
        state.name = QFileInfo(bundle.bundlePath()).completeBaseName();
    return *state.name;
}

void setApplicationName(const platform::Bundle &, const QString &name)
{
    Kept &state = kept();
    const std::lock_guard locker(state.lock);
    // Replaces a name that is already kept, but leaves a cache folder kept under the old name as
    // it is.
    state.name = name;
}

QString userHomeFolder(const platform::Bundle &)
{
    const QString desktop = platform::Folders::userDesktop();
    if (desktop.isEmpty())
        return {};
    // Works on the path's text: "/home/user/Desktop/../" becomes "/home/user".
    return QDir::cleanPath(desktop + QStringLiteral("/../"));
}

QString sharedApplicationSupportFolder(const platform::Bundle &bundle)
{
    const QString home = homeForCandidates(bundle);
    // Asked for before the lock is taken below, because applicationName() takes the same lock.
    const QString name = applicationName(bundle);
    platform::FileManager &manager = HVKitAdditions::t_defaultManager();
    for (const char *candidate : sharedApplicationSupportCandidates) {
        // Both places are filled in one pass, so a "%2" inside the home path is left alone. With
        // "/home/user" and "Foo", the third candidate is "/home/user/Dropbox/Documents/Foo".
        const QString folder = QString::fromUtf8(candidate).arg(home, name);
        if (!HVKitAdditions::isDirectoryExistingAtPath(manager, folder))
            continue;
        Kept &state = kept();
        bool log = false;
        {
            const std::lock_guard locker(state.lock);
            // exchange() sets the flag and hands back its old value, so only the first successful
            // lookup in the process is traced, after the lock is released.
            log = !std::exchange(state.sharedFolderLogged, true);
        }
        if (log)
            HVTrace(QStringLiteral("shared application support folder: %1").arg(folder));
        return folder;
    }
    return {};
}

QString standardApplicationSupportFolder(const platform::Bundle &)
{
    return HVKitAdditions::applicationSupportFolder();
}

QString applicationSupportFolder(const platform::Bundle &bundle)
{
    Kept &state = kept();
    {
        const std::lock_guard locker(state.lock);
        if (state.supportFolder)
            return *state.supportFolder;
    }
    // Computed without the lock. Two threads may both get here, but the first to store wins, and
    // both return the stored path.
    const QString folder = standardApplicationSupportFolder(bundle);
    const std::lock_guard locker(state.lock);
    if (!state.supportFolder) {
        state.supportFolder = folder;
        HVTrace(QStringLiteral("application support folder: %1").arg(folder));
    }
    return *state.supportFolder;
}

QString pathForResource(const platform::Bundle &bundle, const QString &name, const QString &type, bool inShared)
{
    // A missing shared folder gives an empty path, which leads to the standard folder just as
    // `inShared` being false does.
    QString folder = inShared ? sharedApplicationSupportFolder(bundle) : QString();
    if (folder.isEmpty())
        folder = standardApplicationSupportFolder(bundle);
    return QStringLiteral("%1/%2.%3").arg(folder, name, type);
}

QString applicationCacheFolder(const platform::Bundle &bundle)
{
    Kept &state = kept();
    {
        const std::lock_guard locker(state.lock);
        if (state.cacheFolder)
            return *state.cacheFolder;
    }
    QString base = platform::Folders::userCaches();
    if (base.isEmpty())
        base = platform::Folders::temporary();
    platform::FileManager &manager = HVKitAdditions::t_defaultManager();
    QString folder = joined(base, applicationName(bundle));
    // A folder already named after the application is used as it stands; otherwise the bundle
    // identifier names it, or the application name again when there is no identifier.
    if (!manager.itemExistsAtPath(folder)) {
        QString identifier = HVKitAdditions::applicationBundleIdentifier();
        if (identifier.isEmpty())
            identifier = applicationName(bundle);
        folder = joined(base, identifier);
        // A failed creation returns before anything is kept, so the next call tries again.
        if (!manager.itemExistsAtPath(folder) && !manager.createDirectoryAtPath(folder, false))
            return {};
    }
    const std::lock_guard locker(state.lock);
    if (!state.cacheFolder) {
        state.cacheFolder = folder;
        HVTrace(QStringLiteral("application cache folder: %1").arg(folder));
    }
    return *state.cacheFolder;
}

QString applicationUserDocumentsFolder(const platform::Bundle &)
{
    Kept &state = kept();
    const std::lock_guard locker(state.lock);
    // Kept even when the system names no documents folder; the empty answer then stays.
    if (!state.documentsFolder) {
        state.documentsFolder = platform::Folders::userDocuments();
        HVTrace(QStringLiteral("application documents folder: %1").arg(*state.documentsFolder));
    }
    return *state.documentsFolder;
}

QString applicationCrashLogsFolder(const platform::Bundle &)
{
    Kept &state = kept();
    const std::lock_guard locker(state.lock);
    if (!state.crashLogsFolder) {
        // The data folder stands for the user's library folder.
        state.crashLogsFolder = joined(platform::Folders::userApplicationSupport(), QStringLiteral("Logs"));
        platform::FileManager &manager = HVKitAdditions::t_defaultManager();
        // Runs under the lock and only on the first call. The path is kept whether or not the
        // folder could be made, and a folder deleted later is not made again.
        if (!HVKitAdditions::isDirectoryExistingAtPath(manager, *state.crashLogsFolder))
            manager.createDirectoryAtPath(*state.crashLogsFolder, false);
    }
    return *state.crashLogsFolder;
}

QString pathToLastCrashReport(const platform::Bundle &bundle)
{
    const QString folder = joined(applicationCrashLogsFolder(bundle), QStringLiteral("CrashReporter"));
    platform::FileManager &manager = HVKitAdditions::t_defaultManager();
    const std::optional<QStringList> entries = manager.contentsOfDirectoryAtPath(folder);
    // No list means the folder could not be read, for instance because no report was ever written.
    if (!entries)
        return {};
    const QString name = applicationName(bundle);
    const platform::Date now = platform::Date::now();
    QString last;
    for (const QString &entry : *entries) {
        if (!entry.startsWith(name))
            continue;
        const QString path = joined(folder, entry);
        const std::optional<platform::FileAttributes> attributes = manager.attributesOfItemAtPath(path);
        // The absolute difference also drops files dated more than 14 days ahead of now. An entry
        // whose attributes cannot be read, such as one deleted since the listing, is skipped.
        if (!attributes || std::fabs(attributes->modificationDate.timeIntervalSinceDate(now)) > recentCrashReportSeconds)
            continue;
        // Each match replaces the one before, so the listing's order decides.
        last = path;
    }
    return last;
}

namespace detail {

// Also drops a name given to setApplicationName(), and lets the shared folder be traced once more.
void resetBundleFoldersForTesting()
{
    Kept &state = kept();
    const std::lock_guard locker(state.lock);
    state.name.reset();
    state.supportFolder.reset();
    state.cacheFolder.reset();
    state.documentsFolder.reset();
    state.crashLogsFolder.reset();
    state.sharedFolderLogged = false;
}

} // namespace detail

} // namespace MRKitAdditions
