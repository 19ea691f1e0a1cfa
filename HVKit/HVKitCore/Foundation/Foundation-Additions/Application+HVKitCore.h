#pragma once

#include "Platform/Foundation/Date.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// The application's log file: standard error goes into a file in the application-support
// folder, so that trace lines and logged texts outlive the process and can go with a crash
// report. At launch (unless debugging) the application trims the file and then redirects
// standard error into it.
namespace HVKitCore {

// The application-support folder joined with the main bundle's identifier and the extension
// "log"; computed once.
QString logfilePath();
// Keeps the newer half of the log file's lines when it is larger than 100,000 bytes; a missing
// file is neither trimmed nor created. Errors are not reported.
void stripLogfileIfNeeded();
// Reopens standard error onto the log file, appending. The file is created readable and
// writable by the user alone (it may hold what the program logs about the user's data).
void redirectStdErrToLogfile();
// The log file's creation date as read at the first call, kept for the life of the process.
std::optional<platform::Date> logfileCreationDate();
// The user's logs folder ("Logs" in the user's state folder, $XDG_STATE_HOME or
// ~/.local/state); created without intermediate folders when missing; computed once.
QString applicationCrashLogsFolder();
// Opens the URL with the user's preferred application; the options are ignored. A placeholder
// address (platform::PlaceholderAddress) is not opened. The completion handler, when given, runs
// on the calling thread with whether the URL was opened.
void env_openURL(const QUrl &url, const QVariantMap &options, const std::function<void(bool success)> &completionHandler);

} // namespace HVKitCore
