#pragma once

#include <QDateTime>
#include <QMetaType>

#include <compare>

namespace platform {

// A point in time as seconds since 2001-01-01 00:00:00 UTC (the reference date), kept in a
// double so that stored times keep their sub-millisecond part; QDateTime holds milliseconds only.
class Date
{
public:
    // Seconds between 1970-01-01 and 2001-01-01, both UTC.
    static constexpr double referenceDateSince1970 = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate)
        : _seconds(secondsSinceReferenceDate)
    {
    }

    // Now, on the current clock (which tests can replace).
    static Date now();
    static Date fromTimeIntervalSince1970(double seconds) { return Date(seconds - referenceDateSince1970); }
    // An invalid QDateTime gives the reference date.
    static Date fromDateTime(const QDateTime &dateTime);
    static constexpr Date distantPast() { return Date(-63114076800.0); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }

    constexpr double timeIntervalSinceReferenceDate() const { return _seconds; }
    constexpr double timeIntervalSince1970() const { return _seconds + referenceDateSince1970; }
    constexpr double timeIntervalSinceDate(Date other) const { return _seconds - other._seconds; }
    double timeIntervalSinceNow() const { return _seconds - now()._seconds; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(_seconds + seconds); }

    // In UTC, rounded to the nearest millisecond.
    QDateTime toDateTime() const;

    constexpr auto operator<=>(const Date &) const = default;

private:
    double _seconds = 0;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Date)
