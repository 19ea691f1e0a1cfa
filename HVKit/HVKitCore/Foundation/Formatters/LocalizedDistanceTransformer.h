#pragma once

#include "Platform/Foundation/ValueTransformer.h"

// Turns a distance in metres into the text of the shared distance formatter, for bindings that
// show a distance in a label. One way only.
class LocalizedDistanceTransformer : public platform::ValueTransformer
{
public:
    // nil for nil, else the shared distance formatter's text.
    QVariant transformedValue(const QVariant &value) const override;
};
