/*
 * Decides by scheme first, and looks at the host only for plain http.
 */
#include "Platform/Net/SecureAddress.h"

#include <QHostAddress>

namespace platform {

bool SecureAddress::carriesSecretsSafely(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace platform
