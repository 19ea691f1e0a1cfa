#pragma once

#include <QCalendar>
#include <QTimeZone>

// The shared Gregorian calendar in GMT (0 seconds from GMT), made on first use.
namespace TBExtensions {

struct TBGMTCalendar
{
    QCalendar calendar;
    QTimeZone timeZone;
};

const TBGMTCalendar &GMTCalendar();

} // namespace TBExtensions
