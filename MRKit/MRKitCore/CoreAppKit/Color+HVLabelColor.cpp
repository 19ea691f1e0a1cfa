#include "Color+HVLabelColor.h"

#include "Color+SDKAvailability.h"
#include "Color+UXLabelColor.h"
#include "Color+UXSystemColors.h"

#include "HVDebug.h"

#include "Platform/Graphics/Color.h"

#include <array>
#include <mutex>
#include <optional>

namespace ColorHVLabelColor {

// The codes with colours of their own, in the order in which a colour is looked up. The grid
// colour of code 0 follows the palette and is asked for each time.
constexpr std::array<unsigned, 12> ColouredCodes = {222, 200, 210, 211, 220, 120, 202, 2, 10, 212, 101, 111};

struct ColorPair
{
    QColor frame;
    QColor fill;
};

std::optional<ColorPair> makePair(unsigned code)
{
    using HVLabelColor::colorWithIntegerRed;
    const auto fromLabelIndex = [](unsigned index) {
        return ColorPair{UXLabelColor::labelColorNormalWithIndex(index), UXLabelColor::labelColorHiliteWithIndex(index)};
    };
    const auto ownColor = [](const QColor &frame) { return ColorPair{frame, platform::highlightWithLevel(frame, 0.7)}; };
    switch (code) {
    case 222:
        return fromLabelIndex(1);
    case 200:
        return fromLabelIndex(2);
    case 210:
        return fromLabelIndex(3);
    case 211:
        return fromLabelIndex(4);
    case 220:
        return fromLabelIndex(5);
    case 120:
        return fromLabelIndex(6);
    case 2:
        return ownColor(colorWithIntegerRed(0, 158, 209, 1.0));
    case 10:
        return ownColor(colorWithIntegerRed(0, 0, 255, 1.0));
    case 101:
        return ownColor(colorWithIntegerRed(161, 27, 141, 1.0));
    case 111:
        return ColorPair{colorWithIntegerRed(118, 124, 121, 1.0), colorWithIntegerRed(230, 230, 230, 1.0)};
    case 202:
        return ownColor(colorWithIntegerRed(255, 0, 255, 1.0));
    case 212:
        return ownColor(colorWithIntegerRed(148, 71, 209, 1.0));
    default:
        return std::nullopt;
    }
}

// Each code's pair is built at its first request and kept for the life of the process. The
// lock keeps a caller on another thread from reading a half-built pair.
ColorPair pairForCode(unsigned code)
{
    static std::mutex mutex;
    static std::array<std::optional<ColorPair>, ColouredCodes.size()> cache;
    for (std::size_t slot = 0; slot < ColouredCodes.size(); ++slot) {
        if (ColouredCodes[slot] != code)
            continue;
        const std::lock_guard lock(mutex);
        if (!cache[slot])
            cache[slot] = makePair(code);
        return *cache[slot];
    }
    const QColor grid = platform::gridColor();
    return ColorPair{grid, grid};
}

} // namespace ColorHVLabelColor

namespace HVLabelColor {

QColor colorWithRGBWhite(double white, double alpha)
{
    return UXSystemColors::colorWithRGBWhite(white, alpha);
}

QColor colorWithIntegerRed(unsigned red, unsigned green, unsigned blue, double alpha)
{
    return UXSystemColors::color255WithRed(red, green, blue, alpha);
}

void labelColor(unsigned code, QColor *frameColor, QColor *fillColor)
{
    const ColorHVLabelColor::ColorPair pair = ColorHVLabelColor::pairForCode(code);
    if (frameColor)
        *frameColor = pair.frame;
    if (fillColor)
        *fillColor = pair.fill;
}

QColor labelColor(unsigned code)
{
    return ColorHVLabelColor::pairForCode(code).frame;
}

unsigned labelColorForColor(const QColor &color)
{
    if (!HVEnsure(color.isValid()))
        return 0;
    if (SDKAvailability::isEqualToColor(labelColor(0), color, 0.1))
        return 0;
    for (unsigned code : ColorHVLabelColor::ColouredCodes) {
        if (SDKAvailability::isEqualToColor(labelColor(code), color, 0.1))
            return code;
    }
    return 0;
}

} // namespace HVLabelColor
