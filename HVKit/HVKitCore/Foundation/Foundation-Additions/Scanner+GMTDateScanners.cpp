#include "Scanner+GMTDateScanners.h"

#include "Platform/Foundation/CharacterSet.h"

#include <cmath>
#include <ctime>

namespace {

// Days from 1970-01-01 to the first of the month in the proleptic Gregorian calendar; months
// outside 1 to 12 carry into the year.
qint64 daysFromCivil(qint64 year, qint64 month)
{
    year += (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
    month = ((month - 1) % 12 + 12) % 12 + 1;
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Calendar fields as wall time of the process's time zone, with the zone's rules for that date:
// whether summer time applies is left to the zone (a zone-less text gives no hint).
qint64 secondsFromLocalFields(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return qint64(std::mktime(&fields));
}

int clampToInt(qint64 value, int low, int high)
{
    return int(std::clamp<qint64>(value, low, high));
}

} // namespace

namespace GMTDateScanners {

bool scanTimeAsSeconds(platform::Scanner &scanner, double *seconds)
{
    qint64 hours = 0;
    qint64 minutes = 0;
    float secs = 0;
    if (!scanner.scanInteger(&hours) || !scanner.scanString(QStringLiteral(":")) || !scanner.scanInteger(&minutes)
        || !scanner.scanString(QStringLiteral(":")) || !scanner.scanFloat(&secs))
        return false;
    if (seconds)
        *seconds = double(hours) * 3600.0 + double(minutes) * 60.0 + double(secs);
    return true;
}

bool scanISO8601DateAsSeconds(platform::Scanner &scanner, double *seconds)
{
    qint64 year = 0;
    qint64 month = 0;
    qint64 day = 0;
    const bool dateComplete = scanner.scanInteger(&year) && scanner.scanString(QStringLiteral("-"))
                              && scanner.scanInteger(&month) && scanner.scanString(QStringLiteral("-"))
                              && scanner.scanInteger(&day);
    year = std::clamp<qint64>(year, 1970, 2099);
    month = std::clamp<qint64>(month, 1, 12);
    day = std::clamp<qint64>(day, 1, 31);
    if (dateComplete && !scanner.isAtEnd())
        scanner.setScanLocation(scanner.scanLocation() + 1); // the "T", a blank or any separator

    if (scanner.isAtEnd()) {
        if (!dateComplete)
            return false;
        if (seconds)
            *seconds = double(secondsFromUTCFields(year, month, day, 0, 0, 0));
        return true;
    }
    if (!dateComplete)
        return false;

    qint64 hour = 0;
    qint64 minute = 0;
    double second = 0;
    if (!scanner.scanInteger(&hour) || !scanner.scanString(QStringLiteral(":")) || !scanner.scanInteger(&minute)
        || !scanner.scanString(QStringLiteral(":")) || !scanner.scanDouble(&second))
        return false;
    // Whole seconds go through the calendar; the remainder (-0.5 to 0.5) keeps the fraction.
    const double wholeSecond = std::round(second);
    const double remainder = second - wholeSecond;

    qint64 converted = 0;
    if (scanner.scanString(QStringLiteral("Z"))) {
        converted = secondsFromUTCFields(year, month, day, hour, minute, qint64(wholeSecond));
    } else {
        const qsizetype zoneStart = scanner.scanLocation();
        qint64 zoneNumber = 0;
        if (scanner.scanInteger(&zoneNumber)) {
            // The sign as written; "-00:30" reads as the number 0.
            const QString &text = scanner.string();
            qsizetype signAt = zoneStart;
            while (signAt < text.size() && scanner.charactersToBeSkipped().characterIsMember(text.at(signAt)))
                ++signAt;
            const qint64 sign = signAt < text.size() && text.at(signAt) == u'-' ? -1 : 1;
            const qint64 magnitude = zoneNumber < 0 ? -zoneNumber : zoneNumber;
            qint64 zoneHours = 0;
            qint64 zoneMinutes = 0;
            if (scanner.scanString(QStringLiteral(":"))) {
                if (!scanner.scanInteger(&zoneMinutes))
                    return false;
                zoneHours = magnitude;
            } else {
                zoneHours = magnitude / 100;
                zoneMinutes = magnitude % 100;
            }
            const qint64 offset = sign * (zoneHours * 3600 + zoneMinutes * 60);
            converted = secondsFromUTCFields(year, month, day, hour, minute, qint64(wholeSecond)) - offset;
        } else {
            converted = secondsFromLocalFields(int(year), int(month), int(day), clampToInt(hour, -1000000, 1000000),
                                               clampToInt(minute, -1000000, 1000000),
                                               clampToInt(qint64(wholeSecond), -1000000000, 1000000000));
        }
    }
    if (seconds)
        *seconds = double(converted) + remainder;
    return true;
}

bool scanISO8601Date(platform::Scanner &scanner, platform::Date *date)
{
    double seconds = 0;
    if (!scanISO8601DateAsSeconds(scanner, &seconds))
        return false;
    if (date && seconds >= 0)
        *date = platform::Date::fromTimeIntervalSince1970(seconds);
    return true;
}

bool scanEXIFDateAsSeconds(platform::Scanner &scanner, qint64 *seconds)
{
    qint64 year = 0;
    qint64 month = 0;
    qint64 day = 0;
    int hour = 0;
    qint64 minute = 0;
    qint64 second = 0;
    const QString colon = QStringLiteral(":");
    if (!scanner.scanInteger(&year) || !scanner.scanString(colon) || !scanner.scanInteger(&month)
        || !scanner.scanString(colon) || !scanner.scanInteger(&day) || !scanner.scanInt(&hour)
        || !scanner.scanString(colon) || !scanner.scanInteger(&minute) || !scanner.scanString(colon)
        || !scanner.scanInteger(&second))
        return false;
    // Fields this far out are no date; keep the arithmetic clear of overflow.
    constexpr qint64 limit = qint64(1) << 40;
    for (qint64 field : {year, month, day, minute, second}) {
        if (field > limit || field < -limit)
            return false;
    }
    if (seconds)
        *seconds = secondsFromUTCFields(year, month, day, hour, minute, second);
    return true;
}

bool scanEXIFDate(platform::Scanner &scanner, platform::Date *date)
{
    qint64 seconds = 0;
    if (!scanEXIFDateAsSeconds(scanner, &seconds))
        return false;
    if (date)
        *date = platform::Date::fromTimeIntervalSince1970(double(seconds));
    return true;
}

} // namespace GMTDateScanners

qint64 GMTDateScanners::secondsFromUTCFields(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute,
                                             qint64 second)
{
    return (daysFromCivil(year, month) + day - 1) * 86400 + hour * 3600 + minute * 60 + second;
}
