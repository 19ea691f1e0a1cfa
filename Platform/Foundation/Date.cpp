/*
 * Converts between Date's seconds and clock or QDateTime values, going through seconds since 1970.
 */
#include "Platform/Foundation/Date.h"

#include "Platform/Foundation/Clock.h"

#include <cmath>

namespace platform {

Date Date::now()
{
    return fromTimeIntervalSince1970(double(Clock::current().wallNanoseconds()) / 1e9);
}

Date Date::fromDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return Date();
    return fromTimeIntervalSince1970(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toDateTime() const
{
    // The cast truncates, so without rounding 1.9996 ms would become 1, not 2.
    const double ms = std::round(timeIntervalSince1970() * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

} // namespace platform
