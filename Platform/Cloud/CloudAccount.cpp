#include "Platform/Cloud/CloudAccount.h"

#include <QHostAddress>

namespace platform {

bool CloudAccount::isSecure() const
{
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = address.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress hostAddress(host);
    return !hostAddress.isNull() && hostAddress.isLoopback();
}

} // namespace platform
