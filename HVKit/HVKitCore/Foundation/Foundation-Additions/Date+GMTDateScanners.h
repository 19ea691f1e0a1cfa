#pragma once

#include "Platform/Foundation/Date.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Dates and seconds from texts, each read by a new scanner (see Scanner+GMTDateScanners.h).
namespace GMTDateScanners {

// The seconds of a clock time "h:m:s"; 0 for a null text or a text that does not read.
double secondsWithTimeString(const QString &text);
// The date of an ISO 8601 date or date-time; nothing for a null text, a failed read or a time
// before 1970.
std::optional<platform::Date> dateWithISO8601DateString(const QString &text);
// The same of UTF-8 text. The form devices write for every point of a track
// ("yyyy-MM-ddTHH:mm:ss", an optional fraction, "Z" or an offset "+HH:mm") is read in place;
// any other text goes to the scanner.
std::optional<platform::Date> dateWithISO8601DateUtf8(QByteArrayView text);
// The date of an EXIF date-time "yyyy:MM:dd HH:mm:ss" read as UTC.
std::optional<platform::Date> dateWithEXIFDateString(const QString &text);

// The date and clock formats of the UTC date text, in the C locale and in UTC.
struct DateTextFormatters
{
    QString dateFormat;
    QString timeFormat;
};
// Creates the shared "yyyy-MM-dd" and "HH:mm:ss" formatters once; safe on any thread.
void initFormatters();
// The shared formatters, created on first use.
const DateTextFormatters &dateTextFormatters();

} // namespace GMTDateScanners

// A loose clock time: the last ":"-separated piece counts as seconds, the one before as minutes,
// the one before that as hours; further pieces are ignored and a piece without a number counts 0.
double HVSecondsForTimeString(const QString &text);
