#include "Application+HVKitAdditions.h"

#include <QStringList>
#include <QSysInfo>

#include <atomic>

namespace HVKitAdditions {

namespace {

// Two threads may compute the number at once; both store the same value.
std::atomic<double> cachedSystemVersion{0};

// A part read as the platform reads a number from text: leading digits, 0 without any.
int leadingNumber(const QString &part)
{
    const QString text = part.trimmed();
    qsizetype end = 0;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.left(end).toInt();
}

} // namespace

double systemVersion()
{
    const double cached = cachedSystemVersion.load();
    if (cached > 0)
        return cached;
    // QSysInfo reads VERSION_ID from /etc/os-release; "unknown" when there is none.
    const double version = detail::systemVersionFromProductVersion(QSysInfo::productVersion());
    if (version > 0)
        cachedSystemVersion.store(version);
    return version;
}

bool isOSLeopard()
{
    const double version = systemVersion();
    return version >= 105 && version < 106;
}

bool isOSSnowLeopard()
{
    const double version = systemVersion();
    return version >= 106 && version < 107;
}

bool isOSLion()
{
    const double version = systemVersion();
    return version >= 107 && version < 108;
}

bool isOSMountainLion()
{
    const double version = systemVersion();
    return version >= 108 && version < 109;
}

bool isOSSnowLeopardOrNewer()
{
    return systemVersion() >= 106;
}

bool isOSLionOrNewer()
{
    return systemVersion() >= 107;
}

bool isOSMountainLionOrNewer()
{
    return systemVersion() >= 108;
}

bool isMountainLionOrNewer()
{
    return true;
}

namespace detail {

double systemVersionFromProductVersion(const QString &productVersion)
{
    const QStringList parts = productVersion.split(QLatin1Char('.'));
    const auto part = [&](qsizetype index) { return index < parts.size() ? leadingNumber(parts.at(index)) : 0; };
    return part(0) * 10 + part(1) + part(2) / 100.0;
}

} // namespace detail

} // namespace HVKitAdditions
