/*
 * Samples one hour, 3600 seconds, for measuring text, and formats durations through a
 * DurationFormatter made with its zero option off.
 */
#include "HVDurationValueType.h"

#include "DurationFormatter.h"

QVariantList HVDurationValueType::typicalValues() const
{
    return {3600};
}

std::shared_ptr<platform::Formatter> HVDurationValueType::formatterWithOptions(const QVariant &) const
{
    return DurationFormatter::durationFormatterWithFormatsZero(false);
}
