/*
 * Measures with a short and a long sample, 1.8 and 1000 metres, and formats with a new
 * LocalizedLengthFormatter.
 */
#include "HVLengthValueType.h"

#include "LocalizedLengthFormatter.h"

QVariantList HVLengthValueType::typicalValues() const
{
    return {1.8, 1000};
}

std::shared_ptr<platform::Formatter> HVLengthValueType::formatterWithOptions(const QVariant &) const
{
    return std::make_shared<LocalizedLengthFormatter>();
}
