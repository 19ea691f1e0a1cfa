#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// Extended attributes of files. Unprivileged programs may only use the "user." name space on
// Linux, so a key without it is stored as "user.<key>".
namespace TBExtensions {

// The attribute's value: true and the data (null data when the attribute is missing or empty),
// or false and an error: POSIX domain with the error number, "Could not get extended attribute
// <key> for <URL>"; a missing file gives Cocoa 260 "No such file" with the POSIX error underneath.
bool getExtendedAttributeData(QByteArray *data, const QString &key, const QUrl &url, bool followSymbolicLinks,
                              platform::Error *error = nullptr);
// Sets the attribute to the data, or removes it for null data (a missing attribute counts as
// removed). Failures: POSIX "Could not set extended attribute <key> on <URL>"; a missing file
// gives Cocoa 4 "No such file".
bool setExtendedAttributeData(const QByteArray &data, const QString &key, const QUrl &url, bool followSymbolicLinks,
                              platform::Error *error = nullptr);

// Makes the folder with mode 0700 (its parent must exist), or brings an existing one to that
// mode, for caches that hold what the user looks at or where. False when neither worked.
bool preparePrivateFolder(const QString &path);

} // namespace TBExtensions
