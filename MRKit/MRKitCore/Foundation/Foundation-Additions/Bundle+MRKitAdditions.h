#pragma once

#include "Platform/Foundation/Bundle.h"

#include <QString>

// The application's name and folders, asked of its main bundle. The stores and the default
// document live in the support folder, which is always the standard per-user one
// ($XDG_DATA_HOME/<bundle identifier>): SQLite stores inside a folder that a cloud client
// synchronises get damaged when two machines write them. The cloud-storage candidates are
// answered by sharedApplicationSupportFolder() for callers that ask for them explicitly.
namespace MRKitAdditions {

// Candidate folders of the shared support folder, in order of preference; each is filled with
// the home folder and the application name.
inline constexpr const char *sharedApplicationSupportCandidates[] = {
    "%1/Documents/Dropbox/Apps/%2/Application Support",
    "%1/Dropbox/Apps/%2/Application Support",
    "%1/Dropbox/Documents/%2",
    "%1/Shared/Library/Application Support/%2",
};

// Set once on first use (the bundle's path without its extension) unless set before.
QString applicationName(const platform::Bundle &bundle);
void setApplicationName(const platform::Bundle &bundle, const QString &name);

// The folder above the user's desktop folder; null when the system names no desktop folder.
QString userHomeFolder(const platform::Bundle &bundle);
// The first candidate that is a folder, looked up anew at every call; null when none is.
QString sharedApplicationSupportFolder(const platform::Bundle &bundle);
// The kit's per-user support folder.
QString standardApplicationSupportFolder(const platform::Bundle &bundle);
// Where the stores live: the standard folder (see above), kept for the process.
QString applicationSupportFolder(const platform::Bundle &bundle);
// "<folder>/<name>.<type>" in the shared folder when `inShared` and it exists, else in the
// standard one. The file need not exist.
QString pathForResource(const platform::Bundle &bundle, const QString &name, const QString &type, bool inShared);
// $XDG_CACHE_HOME/<application name> when something is there already, else
// $XDG_CACHE_HOME/<bundle identifier>, created when missing; null when it cannot be created.
QString applicationCacheFolder(const platform::Bundle &bundle);
QString applicationUserDocumentsFolder(const platform::Bundle &bundle);
// "Logs" in the user's data folder, created when missing.
QString applicationCrashLogsFolder(const platform::Bundle &bundle);
// The last report in "CrashReporter" of the crash-log folder whose name begins with the
// application name and that was modified within 14 days of now; null when there is none.
QString pathToLastCrashReport(const platform::Bundle &bundle);

namespace detail {
// Forgets the kept name and folders, so that a test can compute them under other folders.
void resetBundleFoldersForTesting();
} // namespace detail

} // namespace MRKitAdditions
