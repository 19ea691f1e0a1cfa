/*
 * Works out which lines or how many steps a chart's grid gets; negated comparisons such as
 * !(gridRange > 0) turn NaN away as well.
 */
#include "HVGraphGrid.h"

#include <algorithm>
#include <cmath>

std::vector<HVGraphGridLine> HVGraphHorizontalGridLines(double minX, double maxX, double gridRange, long maxLines)
{
    std::vector<HVGraphGridLine> lines;
    const double extent = maxX - minX;
    if (!(gridRange > 0) || !std::isfinite(extent) || 2 * gridRange > extent)
        return lines;
    long n = long(std::floor(extent / gridRange));
    if (maxLines > 0)
        n = std::min(n, maxLines);
    if (n <= 0)
        return lines;
    // An extent of 10 with range 3 gives lines at 3, 6 and 9; mid is 1, so 3 and 9 are major.
    const long mid = long(std::floor(n * 0.5));
    lines.reserve(std::size_t(n));
    for (long i = 1; i <= n; ++i)
        lines.push_back({gridRange * double(i), i == n || (n > 2 && i == mid)});
    return lines;
}

int HVGraphVerticalGridStepCount(double span, double gridRange, double height)
{
    if (!(gridRange > 0) || !(span > 0) || !std::isfinite(span / gridRange))
        return 0;
    const double steps = std::ceil(span / gridRange);
    // A grid finer than a point per step says nothing; it is thinned below anyway.
    long n = long(std::min(steps, 1.0e6));
    if (n % 2 != 0)
        ++n;
    // Span 100, range 15, height 60: 7 steps become 8, but 7.5 points each is too little, so 4
    // remain. An odd half is halved again, so 6 can end at 1.
    while (n > 2 && (n % 2 != 0 || height / double(n) < 8))
        n /= 2;
    return int(n);
}
