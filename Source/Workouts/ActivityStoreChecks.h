#pragma once

// The activity store's developer checks state what must hold of a store in the form its reports
// use ("#ensure failed for <text>", "#ensure failed for <name> != nil") and then raise the
// platform's internal-inconsistency exception, so the first failed check ends the run. The
// expression answers whether the check held, so a caller can still return early after it.

#include "HVDebug.h"

#define ASStoreExpect(cond, text) \
    (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for " text))
#define ASStoreExpectNotNil(expr, text) \
    (static_cast<bool>(expr) || hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for " text " != nil"))
