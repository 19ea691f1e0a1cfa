#pragma once

#include <QUrl>

namespace UXKitApplication {

// Opens the URL with the desktop's handler; answers whether one took it. A placeholder address
// (platform::PlaceholderAddress) is not opened.
bool openURL(const QUrl &url);

} // namespace UXKitApplication
