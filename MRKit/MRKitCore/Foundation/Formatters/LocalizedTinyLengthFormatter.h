#pragma once

#include "LocalizedLengthFormatter.h"

// Short lengths kept in metres, shown in "m" or "ft" with two fraction digits.
class LocalizedTinyLengthFormatter : public LocalizedLengthFormatter
{
public:
    LocalizedTinyLengthFormatter();

    // The length formatter's set-up with distance style 0.
    void initValues() override;
};
