/*
 * Answers the HVValueType questions for QDateTime values with fixed results; the methods keep no
 * state between calls.
 */
#include "HVDateTimeValueType.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DateFormatter.h"

QMetaType HVDateTimeValueType::valueClass() const
{
    return QMetaType::fromType<QDateTime>();
}

unsigned HVDateTimeValueType::valueAttributeType() const
{
    return DateAttributeType;
}

int HVDateTimeValueType::editorControlType() const
{
    return 5;
}

QVariantList HVDateTimeValueType::typicalValues() const
{
    return {platform::Date(0).toDateTime()};
}

QList<unsigned> HVDateTimeValueType::predicateOperatorTypes() const
{
    // Dates have an order, so the four ordering comparisons are offered beside equality.
    return {EqualTo, NotEqualTo, LessThan, LessThanOrEqualTo, GreaterThan, GreaterThanOrEqualTo};
}

std::shared_ptr<platform::Formatter> HVDateTimeValueType::formatterWithOptions(const QVariant &) const
{
    // Each call makes a new formatter, so one caller's changes to it do not reach another; the
    // options are not read.
    auto formatter = std::make_shared<platform::DateFormatter>();
    formatter->setDateStyle(platform::DateFormatter::Style::Short);
    formatter->setTimeStyle(platform::DateFormatter::Style::Short);
    return formatter;
}
