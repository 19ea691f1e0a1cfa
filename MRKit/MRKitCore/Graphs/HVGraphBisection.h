#pragma once

#include "HVRange.h"

#include <cmath>
#include <cstddef>

// The index of the point nearest in x to vx among count points whose x grows with the index,
// found by bisection: each probe halves the span between lo and hi, moving towards vx, and the
// last two candidates are compared with each other, so two points answer the nearer one.
// viewXAt(i) answers the x of point i. NSNotFound for no points.
template<typename ViewX>
std::size_t HVGraphNearestIndexByBisection(std::size_t count, double vx, ViewX &&viewXAt)
{
    if (count == 0)
        return NSNotFound;
    std::size_t lo = 0;
    std::size_t hi = count - 1;
    std::size_t mid = 0;
    std::size_t best = NSNotFound;
    double bestX = 0;
    const auto nearer = [vx](double x, double than) { return std::fabs(vx - than) > std::fabs(vx - x); };
    for (;;) {
        const std::size_t span = hi - lo;
        if (mid == lo && span < 2)
            mid = hi;
        else
            mid = lo + span / 2;
        const double x = viewXAt(mid);
        if (mid != hi || best == NSNotFound || nearer(x, bestX)) {
            best = mid;
            bestX = x;
        }
        if (span <= 1 && mid == hi) {
            // The candidate below the last probe may never have been probed (two points, or a
            // span that closed from above): it competes as well.
            if (best != lo) {
                const double loX = viewXAt(lo);
                if (!nearer(bestX, loX) && nearer(loX, bestX))
                    best = lo;
            }
            return best;
        }
        if (bestX > vx)
            hi = mid;
        else
            lo = mid;
    }
}
