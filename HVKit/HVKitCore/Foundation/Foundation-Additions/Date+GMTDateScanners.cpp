#include "Date+GMTDateScanners.h"

#include "Scanner+GMTDateScanners.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <mutex>

namespace GMTDateScanners {

double secondsWithTimeString(const QString &text)
{
    if (text.isNull())
        return 0;
    platform::Scanner scanner(text);
    double seconds = 0;
    return scanTimeAsSeconds(scanner, &seconds) ? seconds : 0;
}

std::optional<platform::Date> dateWithISO8601DateString(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    platform::Scanner scanner(text);
    double seconds = 0;
    // A date before 1970 reads, but gives no date.
    if (!scanISO8601DateAsSeconds(scanner, &seconds) || seconds < 0)
        return std::nullopt;
    return platform::Date::fromTimeIntervalSince1970(seconds);
}

namespace {

// The value of the digits at the position; -1 when one of them is not a digit.
qint64 iso8601DigitsAt(QByteArrayView text, qsizetype at, qsizetype count)
{
    qint64 value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Seconds since 1970 of a time as devices write every point's: "yyyy-MM-ddTHH:mm:ss", an
// optional fraction, then "Z" or an offset "+HH:mm" / "-HH:mm". The date scanner reads such a
// text the same way (years kept within 1970 to 2099, months and days within their ranges,
// whole seconds through the calendar, the offset taken off and the fraction added); any other
// text is left to it.
std::optional<double> iso8601UTCTimeSince1970(QByteArrayView text)
{
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const qint64 year = iso8601DigitsAt(text, 0, 4), month = iso8601DigitsAt(text, 5, 2), day = iso8601DigitsAt(text, 8, 2);
    const qint64 hour = iso8601DigitsAt(text, 11, 2), minute = iso8601DigitsAt(text, 14, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || iso8601DigitsAt(text, 17, 2) < 0)
        return std::nullopt;
    qint64 offset = 0;
    qsizetype zoneLength = 1;
    if (text.back() != 'Z') {
        zoneLength = 6;
        const QByteArrayView zone = text.last(std::min<qsizetype>(zoneLength, text.size()));
        if (text.size() < 25 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':')
            return std::nullopt;
        const qint64 zoneHours = iso8601DigitsAt(zone, 1, 2), zoneMinutes = iso8601DigitsAt(zone, 4, 2);
        if (zoneHours < 0 || zoneMinutes < 0)
            return std::nullopt;
        offset = (zone[0] == '-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
    }
    const QByteArrayView secondText = text.sliced(17, text.size() - 17 - zoneLength);
    if (secondText.size() > 2
        && (secondText[2] != '.' || secondText.size() == 3 || iso8601DigitsAt(secondText, 3, secondText.size() - 3) < 0))
        return std::nullopt;
    // Whole seconds, as most devices write them, are their two digits (checked above): the
    // same number the conversion gives, without it.
    double second = 0;
    if (secondText.size() == 2)
        second = double(iso8601DigitsAt(secondText, 0, 2));
    else if (std::from_chars(secondText.data(), secondText.data() + secondText.size(), second).ec != std::errc())
        return std::nullopt;
    const double wholeSecond = std::round(second);
    const qint64 seconds = secondsFromUTCFields(std::clamp<qint64>(year, 1970, 2099), std::clamp<qint64>(month, 1, 12),
                                                std::clamp<qint64>(day, 1, 31), hour, minute, qint64(wholeSecond))
                           - offset;
    return double(seconds) + (second - wholeSecond);
}

} // namespace

std::optional<platform::Date> dateWithISO8601DateUtf8(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (const auto since1970 = iso8601UTCTimeSince1970(text)) {
        if (*since1970 < 0)
            return std::nullopt;
        return platform::Date::fromTimeIntervalSince1970(*since1970);
    }
    return dateWithISO8601DateString(QString::fromUtf8(text));
}

std::optional<platform::Date> dateWithEXIFDateString(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    platform::Scanner scanner(text);
    platform::Date date;
    if (!scanEXIFDate(scanner, &date))
        return std::nullopt;
    return date;
}

namespace {

std::once_flag formattersOnce;
const DateTextFormatters *sharedFormatters = nullptr;

} // namespace

void initFormatters()
{
    // Kept until the process ends, like every once-made value of the kit.
    std::call_once(formattersOnce, [] {
        sharedFormatters = new DateTextFormatters{QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm:ss")};
    });
}

const DateTextFormatters &dateTextFormatters()
{
    initFormatters();
    return *sharedFormatters;
}

} // namespace GMTDateScanners

double HVSecondsForTimeString(const QString &text)
{
    if (text.isNull())
        return 0;
    const QStringList pieces = text.split(u':');
    const qsizetype n = pieces.size();
    double seconds = platform::Scanner::doubleValueOfString(pieces.at(n - 1));
    if (n >= 2)
        seconds += platform::Scanner::doubleValueOfString(pieces.at(n - 2)) * 60.0;
    if (n >= 3)
        seconds += platform::Scanner::doubleValueOfString(pieces.at(n - 3)) * 3600.0;
    return seconds;
}
