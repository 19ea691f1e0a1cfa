#include "MRExchangeText.h"

#include "Date+ISO8601.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace MRExchangeText {

namespace {

// Days between 1970-01-01 and the reference date 2001-01-01.
constexpr std::int64_t ReferenceDateDaysSince1970 = 11323;

// The times of the years 1 to 9999 (from 0001-01-01, up to 10000-01-01), which the direct
// formatting covers; a time outside them would overflow its microsecond count.
constexpr double FirstYearStart = -63113904000.0;
constexpr double PastLastYearStart = 252423993600.0;

struct CivilDate
{
    std::int64_t year;
    int month;
    int day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01 (days may be negative).
CivilDate civilDateFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 is March
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return CivilDate{yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Writes the value with at least the given number of digits, zeros in front.
char *writePadded(char *at, std::int64_t value, int digits)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
    if (value < 0)
        *at++ = '-';
    for (auto written = result.ptr - buffer; written < digits; ++written)
        *at++ = '0';
    for (const char *digit = buffer; digit != result.ptr; ++digit)
        *at++ = *digit;
    return at;
}

} // namespace

void appendDecimal(QString &out, double value)
{
    // Large enough for the longest double in fixed notation (309 digits and six decimals).
    char buffer[352];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out += QLatin1String(buffer, result.ptr - buffer);
}

QString decimal(double value)
{
    QString out;
    appendDecimal(out, value);
    return out;
}

double latitudeInRange(double degrees)
{
    return std::isfinite(degrees) ? std::clamp(degrees, -90.0, 90.0) : degrees;
}

double longitudeInRange(double degrees)
{
    if (!std::isfinite(degrees))
        return degrees;
    if (degrees >= 180 || degrees < -180)
        degrees = std::remainder(degrees, 360.0);
    return degrees >= 180 ? degrees - 360 : degrees;
}

void appendLatitude(QString &out, double degrees)
{
    appendDecimal(out, latitudeInRange(degrees));
}

QString latitude(double degrees)
{
    QString out;
    appendLatitude(out, degrees);
    return out;
}

void appendLongitude(QString &out, double degrees)
{
    const qsizetype start = out.size();
    appendDecimal(out, longitudeInRange(degrees));
    // Just below 180 the six decimals round up to the meridian the range leaves out.
    if (QStringView(out).sliced(start) == u"180.000000")
        out.replace(start, out.size() - start, QStringLiteral("-180.000000"));
}

QString longitude(double degrees)
{
    QString out;
    appendLongitude(out, degrees);
    return out;
}

QString wholeNumber(double value)
{
    // Beyond this bound the conversion to an integer is undefined.
    if (!(std::fabs(value) < 9.0e18))
        return QStringLiteral("0");
    return QString::number(static_cast<qint64>(value));
}

void appendUTCTime(QString &out, double secondsSinceReferenceDate)
{
    const double seconds = std::isfinite(secondsSinceReferenceDate) ? secondsSinceReferenceDate : 0;
    if (seconds < FirstYearStart || seconds >= PastLastYearStart) {
        out += ISO8601::stringForUTCWithFormatISO8601(platform::Date(seconds));
        return;
    }
    // Rounded once to whole microseconds, seconds and fraction both taken from that count, so
    // that a fraction just below a whole second carries into the seconds. Floor division keeps
    // the fraction positive before 2001.
    const std::int64_t micros = std::llround(seconds * 1e6);
    std::int64_t whole = micros / 1000000;
    std::int64_t fraction = micros % 1000000;
    if (fraction < 0) {
        fraction += 1000000;
        whole -= 1;
    }
    std::int64_t days = whole / 86400;
    std::int64_t secondOfDay = whole % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        days -= 1;
    }
    const CivilDate date = civilDateFromDays(days + ReferenceDateDaysSince1970);

    char buffer[64];
    char *at = writePadded(buffer, date.year, 4);
    *at++ = '-';
    at = writePadded(at, date.month, 2);
    *at++ = '-';
    at = writePadded(at, date.day, 2);
    *at++ = 'T';
    at = writePadded(at, secondOfDay / 3600, 2);
    *at++ = ':';
    at = writePadded(at, secondOfDay / 60 % 60, 2);
    *at++ = ':';
    at = writePadded(at, secondOfDay % 60, 2);
    if (fraction > 0) {
        *at++ = '.';
        char *digits = at;
        at = writePadded(at, fraction, 6);
        while (at > digits && at[-1] == '0')
            --at;
    }
    *at++ = 'Z';
    out += QLatin1String(buffer, at - buffer);
}

QString utcTime(double secondsSinceReferenceDate)
{
    QString out;
    appendUTCTime(out, secondsSinceReferenceDate);
    return out;
}

} // namespace MRExchangeText
