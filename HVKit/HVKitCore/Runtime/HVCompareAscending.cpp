/*
 * Defines the order switch; its constant initialisation precedes all dynamic initialisers.
 */
#include "HVCompareAscending.h"

std::atomic<bool> HVCompareAscending{true};
