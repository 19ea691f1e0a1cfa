#pragma once

#include "Platform/Foundation/Object.h"

// Stands for one kind of aligned movement when an alignment feedback filter answers that a
// movement has snapped: a point, a horizontal or a vertical movement (the filter's three shared
// instances). It carries nothing; callers compare it with null and hand it back to the filter.
class HVAlignmentFeedbackToken : public platform::Object
{
public:
    HVAlignmentFeedbackToken() = default;
};
