#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Scanner.h"

// Readers of clock times, ISO 8601 dates and date-times and EXIF date-times on a scanner.
// Seconds count from 1970-01-01 00:00:00 UTC. A read that answers false may have moved the
// scanner over the parts it read, and writes nothing.
namespace GMTDateScanners {

// "h:m:s" (seconds may have a fraction) as h * 3600 + m * 60 + s.
bool scanTimeAsSeconds(platform::Scanner &scanner, double *seconds);
// "yyyy-MM-dd", optionally followed by one separator character and "HH:mm:ss[.fff]" with a zone
// "Z", "±hh:mm" or "±hhmm". Year, month and day are clamped into 1970-2099, 1-12 and 1-31;
// out-of-range clock fields carry over. A date-time without zone is local wall time, resolved
// with the rules of the process's time zone for that date (summer time included).
bool scanISO8601DateAsSeconds(platform::Scanner &scanner, double *seconds);
// scanISO8601DateAsSeconds(); a date is written only for seconds at or after 1970.
bool scanISO8601Date(platform::Scanner &scanner, platform::Date *date);
// "yyyy:MM:dd HH:mm:ss" as UTC, whole seconds.
bool scanEXIFDateAsSeconds(platform::Scanner &scanner, qint64 *seconds);
bool scanEXIFDate(platform::Scanner &scanner, platform::Date *date);

// Seconds since 1970 of calendar fields as UTC in the proleptic Gregorian calendar; months
// outside 1 to 12 carry into the year, days, hours, minutes and seconds out of range carry over.
qint64 secondsFromUTCFields(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second);

} // namespace GMTDateScanners
