/*
 * Thins a dense polyline in one forward pass, reducing each run of neighbouring points with the
 * same floored x to at most four of them.
 */
#include "HVGraphViewPoints.h"

#include <algorithm>
#include <array>
#include <cmath>

std::vector<CGPoint> HVGraphReduceToPixelColumns(const std::vector<CGPoint> &points)
{
    std::vector<CGPoint> reduced;
    reduced.reserve(std::min<std::size_t>(points.size(), 4096));
    std::size_t start = 0;
    while (start < points.size()) {
        const double column = std::floor(points[start].x);
        std::size_t end = start + 1;
        std::size_t lowest = start;
        std::size_t highest = start;
        while (end < points.size() && std::floor(points[end].x) == column) {
            if (points[end].y < points[lowest].y)
                lowest = end;
            if (points[end].y > points[highest].y)
                highest = end;
            ++end;
        }
        // Sorting the indexes restores the drawing order and puts repeats side by side: a run 5 to
        // 9 with its lowest at 8 and highest at 5 sorts to 5, 5, 8, 9 and keeps three points.
        std::array<std::size_t, 4> kept{start, lowest, highest, end - 1};
        std::sort(kept.begin(), kept.end());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (i == 0 || kept[i] != kept[i - 1])
                reduced.push_back(points[kept[i]]);
        }
        start = end;
    }
    return reduced;
}
