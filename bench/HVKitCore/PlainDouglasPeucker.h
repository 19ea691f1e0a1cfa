#pragma once

// The plain Douglas–Peucker the simplification benchmarks measure the kit against.

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

// The yardstick: the same Douglas–Peucker written plainly over x and y interleaved in one
// array of doubles, with an explicit stack of index ranges: the candidate of a stretch is the
// interior point farthest from the infinite line through its ends by squared plane distance
// (the first on ties; the foot is the start when the ends lie closer than 0.00001), and it
// stays when its Euclidean distance from its foot exceeds the accuracy. Answers the kept
// points, interleaved.
inline std::vector<double> plainDouglasPeucker(const std::vector<double> &xy, double accuracy)
{
    const std::size_t count = xy.size() / 2;
    std::vector<char> keep(count, 0);
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, count - 1}};
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        keep[first] = keep[last] = 1;
        if (last - first < 2)
            continue;
        const double sx = xy[2 * first], sy = xy[2 * first + 1];
        const double dx = xy[2 * last] - sx, dy = xy[2 * last + 1] - sy;
        const double squareLength = dx * dx + dy * dy;
        const bool degenerate = std::sqrt(squareLength) < 0.00001;
        double largest = -1;
        std::size_t farthest = first + 1;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double px = xy[2 * i], py = xy[2 * i + 1];
            const double t = degenerate ? 0 : ((px - sx) * dx + (py - sy) * dy) / squareLength;
            const double ox = px - (sx + t * dx), oy = py - (sy + t * dy);
            const double square = ox * ox + oy * oy;
            if (square > largest) {
                largest = square;
                farthest = i;
            }
        }
        if (std::sqrt(largest) <= accuracy)
            continue;
        stack.emplace_back(farthest, last);
        stack.emplace_back(first, farthest);
    }
    std::vector<double> kept;
    for (std::size_t i = 0; i < count; ++i) {
        if (keep[i]) {
            kept.push_back(xy[2 * i]);
            kept.push_back(xy[2 * i + 1]);
        }
    }
    return kept;
}
