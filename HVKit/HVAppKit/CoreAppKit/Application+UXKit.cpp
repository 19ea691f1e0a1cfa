#include "Application+UXKit.h"

#include <QDesktopServices>

namespace UXKitApplication {

bool openURL(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace UXKitApplication
