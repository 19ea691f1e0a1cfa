/*
 * Stores the maximum deviation, raising smaller values to 0.5.
 */
#include "MRRouteController.h"

#include <algorithm>

void MRRouteController::setMaximumDeviation(double deviation)
{
    _maximumDeviation = std::max(deviation, 0.5);
}
