/*
 * Supplies one sample, 42195 metres, and a new LocalizedDistanceFormatter per call; the base class
 * combines the two to measure text.
 */
#include "HVDistanceValueType.h"

#include "LocalizedDistanceFormatter.h"

QVariantList HVDistanceValueType::typicalValues() const
{
    return {42195};
}

std::shared_ptr<platform::Formatter> HVDistanceValueType::formatterWithOptions(const QVariant &) const
{
    return std::make_shared<LocalizedDistanceFormatter>();
}
