#pragma once

#include <atomic>

// The kit's global order switch: while set (its initial value) the compare() members of the
// kit's value classes answer -1 for the smaller value, while cleared they reverse their answer,
// so that one sort routine serves both orders.
extern std::atomic<bool> HVCompareAscending;
