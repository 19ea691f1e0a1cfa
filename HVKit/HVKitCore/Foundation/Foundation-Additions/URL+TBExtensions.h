#pragma once

#include "Platform/Foundation/Error.h"

#include <QString>
#include <QUrl>

// Building, comparing and testing URLs, and fresh folders in the private temporary folder.
namespace TBExtensions {

// The same scheme, host, port and path, without user, password, query and fragment.
QUrl URLWithoutCredentialsAndQuery(const QUrl &url);
// Whether two URLs lead to the same resource: equal, equal without credentials and query and
// with links resolved, or file URLs of the same path.
bool targetsSameResourceAsURL(const QUrl &url, const QUrl &other);

// A new, empty folder for the caller in the process's private temporary folder (mode 0700):
// its name is the name given followed by a unique part, so nothing of anyone else's is ever
// found at it, removed or followed. The replace flag no longer matters: the folder is always
// new. An empty URL and the error when it cannot be made; a nil name is reported.
QUrl directoryURLInTemporaryDirectoryUsingName(const QString &name, bool replaceExisting, platform::Error *error = nullptr);
// The same named by a new UUID text.
QUrl directoryURLUniqueInTemporaryDirectoryWithError(platform::Error *error = nullptr);
// Whether the URL lies in the private temporary folder (hasURLPrefix).
bool isInTemporaryFolder(const QUrl &url);

// A file URL whose path the process may read.
bool isAccessibleFromSandbox(const QUrl &url);
// The same: there is no scoped access to ask for on Linux.
bool isAccessibleFromSandboxIfRequested(const QUrl &url);

// Whether the URL's path, links resolved and standardised, begins with the other's (as text;
// a trailing "/" counts).
bool hasURLPrefix(const QUrl &url, const QUrl &prefix);
// The path as the URL stores it: a trailing "/" kept, percent escapes not decoded.
QString pathWithoutStrippingTrailingSlash(const QUrl &url);

} // namespace TBExtensions
