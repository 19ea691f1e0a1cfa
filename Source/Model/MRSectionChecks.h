#pragma once

// The section's own checks: a failed one is reported with the condition as the system names it
// in its reports ("#ensure failed for <text>") and then raises, like HVAssert. The expression
// answers whether the check held, so a caller can still return early after it.

#include "HVDebug.h"

#define MRSectionEnsure(cond, text) \
    (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for " text))
