#include "Application+UXKit.h"

#include "Platform/Net/PlaceholderAddress.h"

#include <QDesktopServices>

namespace UXKitApplication {

bool openURL(const QUrl &url)
{
    // A placeholder address names no real host: the browser is not sent there.
    return !platform::PlaceholderAddress::refuse(url) && QDesktopServices::openUrl(url);
}

} // namespace UXKitApplication
