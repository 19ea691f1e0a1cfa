#pragma once

#include <cstdint>

namespace platform {

// A tile of a tile overlay: column x from the west, row y from the north, zoom level z (the
// world is 2^z tiles wide), and the screen's pixels per view point it is drawn for.
struct TileOverlayPath
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t z = 0;
    double contentScaleFactor = 1;

    friend constexpr bool operator==(const TileOverlayPath &, const TileOverlayPath &) = default;
};

} // namespace platform
