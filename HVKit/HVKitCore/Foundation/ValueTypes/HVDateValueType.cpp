/*
 * Shows a date without its time of day: the short date style is set and the time style turned off,
 * on a formatter made anew for each call.
 */
#include "HVDateValueType.h"

#include "Platform/Foundation/DateFormatter.h"

std::shared_ptr<platform::Formatter> HVDateValueType::formatterWithOptions(const QVariant &) const
{
    auto formatter = std::make_shared<platform::DateFormatter>();
    formatter->setDateStyle(platform::DateFormatter::Style::Short);
    formatter->setTimeStyle(platform::DateFormatter::Style::None);
    return formatter;
}
