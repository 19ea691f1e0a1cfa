#pragma once

#include <QString>

// Numbers and times as the exchange files write them, in the C locale whatever the user's
// locale is. They are written once per point of tracks of 100,000 points and more, so they
// are formatted directly rather than through printf or QDateTime.
namespace MRExchangeText {

// Fixed point with six decimals, as printf's "%f" writes it ("47.500000", "-0.250000").
QString decimal(double value);
void appendDecimal(QString &out, double value);

// A position's degrees as decimal() writes them, within the ranges the exchange schemas take:
// a latitude clamped to -90...90; a longitude brought into -180 <= lon < 180 after rounding,
// so one that rounds to 180 is written as -180, the same meridian.
QString latitude(double degrees);
void appendLatitude(QString &out, double degrees);
QString longitude(double degrees);
void appendLongitude(QString &out, double degrees);
// The same for texts written with all the digits a double has ("%.16g"), without rounding.
double latitudeInRange(double degrees);
double longitudeInRange(double degrees);

// The value truncated toward zero, as a whole number ("%d" of the value); 0 for a value that
// is not finite.
QString wholeNumber(double value);

// The time (seconds since 2001-01-01 UTC) as UTC text: "yyyy-MM-ddTHH:mm:ss", then the
// fraction of the second to the microsecond with trailing zeros removed when there is one,
// then "Z" ("2024-05-01T10:00:00.25Z"). The same text as ISO8601::stringForUTCWithFormatISO8601
// for the years 1 to 9999; a time that is not finite is written as the reference date.
QString utcTime(double secondsSinceReferenceDate);
void appendUTCTime(QString &out, double secondsSinceReferenceDate);

} // namespace MRExchangeText
