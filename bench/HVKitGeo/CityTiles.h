/*
 * Draws tile coordinates from a seeded generator until the asked number of different ones is
 * found, so a given seed and count yield the same list in the same order.
 */
#pragma once

#include "GeoTreeReference.h"

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace CityTiles {

// Distinct tiles over zoom levels 10 to 18 around one city, as a user's map collects them.
inline std::vector<GeoLocationIndexCoordinate> cityTiles(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<GeoLocationIndexCoordinate> result;
    result.reserve(count);
    std::unordered_map<GeoTreeReference, bool> seen;
    while (result.size() < count) {
        const std::uint64_t zoom = 10 + random() % 9;
        // The side doubles with each zoom level: 128 tiles at zoom 10, 32768 at zoom 18.
        const std::int64_t span = std::int64_t{1} << (zoom - 3);
        const std::int64_t x = (std::int64_t{2140} << (zoom - 12)) + std::int64_t(random() % std::uint64_t(span));
        const std::int64_t y = (std::int64_t{1420} << (zoom - 12)) + std::int64_t(random() % std::uint64_t(span));
        // A repeated tile isn't inserted, so the loop draws again.
        if (seen.emplace(GeoTreeReference{{x, y, zoom}, 0, nullptr}, true).second)
            result.push_back({x, y, zoom});
    }
    return result;
}

} // namespace CityTiles
