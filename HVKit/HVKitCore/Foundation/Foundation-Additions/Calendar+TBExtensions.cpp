/*
 * One pair lives in a function-local static, so concurrent first calls still build it once.
 */
#include "Calendar+TBExtensions.h"

namespace TBExtensions {

const TBGMTCalendar &GMTCalendar()
{
    static const TBGMTCalendar calendar{QCalendar(QCalendar::System::Gregorian), QTimeZone(0)};
    return calendar;
}

} // namespace TBExtensions
