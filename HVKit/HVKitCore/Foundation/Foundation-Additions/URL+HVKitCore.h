#pragma once

#include <QUrl>

// File URLs of the application's folders.
namespace HVKitCore {

// The user's desktop folder, computed once.
QUrl applicationUserDesktopFolderURL();
// A file URL of HVKitAdditions::applicationSupportFolder(), made anew on each call.
QUrl applicationSupportFolderURL();
// Whether the URL's path begins with the other URL's path, as a plain text prefix.
bool hasPrefixURL(const QUrl &url, const QUrl &prefix);

} // namespace HVKitCore
