/*
 * Builds file URLs for two application folders and tests whether one URL's path begins with
 * another's.
 */
#include "URL+HVKitCore.h"

#include "Bundle+HVKitAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Folders.h"

namespace HVKitCore {

QUrl applicationUserDesktopFolderURL()
{
    // The initialiser runs on the first call only, so the path is logged once per process.
    static const QUrl desktop = [] {
        const QUrl url = QUrl::fromLocalFile(platform::Folders::userDesktop());
        platform::systemLog(url.toString());
        return url;
    }();
    return desktop;
}

QUrl applicationSupportFolderURL()
{
    return QUrl::fromLocalFile(HVKitAdditions::applicationSupportFolder());
}

bool hasPrefixURL(const QUrl &url, const QUrl &prefix)
{
    return url.path().startsWith(prefix.path());
}

} // namespace HVKitCore
