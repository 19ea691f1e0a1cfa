/*
 * Answers label colours from three parallel tables that share one index, filled together on first
 * use and only read afterwards. The lookups pass through one bounds-checked accessor that picks
 * the table by member pointer, and the reverse search walks the normal table. The highlight and
 * contrasting colours are derived from the normal ones, so the filling order matters.
 */
#include "Color+UXLabelColor.h"

#include "Color+SDKAvailability.h"
#include "Color+UXSystemColors.h"

#include "HVDebug.h"

#include "Platform/Graphics/Color.h"

#include <array>
#include <mutex>

namespace {

struct LabelColors
{
    std::array<QColor, UXLabelColorCount> normal;
    std::array<QColor, UXLabelColorCount> hilite;
    std::array<QColor, UXLabelColorCount> contrasting;
};

const LabelColors &labelColors()
{
    static std::once_flag once;
    static LabelColors colors;
    // Threads that arrive during the filling wait here until it is done, so none of them reads a
    // half-filled table.
    std::call_once(once, [] {
        using UXSystemColors::color255WithRed;
        struct Row
        {
            int red, green, blue;
        };
        // Indexes 2 to 13; those without a fixed highlight are highlighted with level 0.7.
        constexpr Row rows[] = {
            {204, 0, 0},   {255, 138, 0}, {176, 145, 88}, {255, 215, 0}, {0, 207, 0},    {118, 124, 121},
            {0, 158, 209}, {0, 0, 255},   {148, 71, 209}, {255, 0, 255}, {161, 27, 141}, {51, 51, 51},
        };
        colors.normal[0] = UXSystemColors::colorWithRGBWhite(0.5, 1.0);
        colors.hilite[0] = UXSystemColors::colorWithRGBWhite(0.7, 1.0);
        colors.normal[1] = platform::alternateSelectedControlColor();
        colors.hilite[1] = platform::highlightWithLevel(colors.normal[1], 0.5);
        // The rows start at index 2, so index 7 takes rows[5], which is 118, 124, 121. The rows
        // must keep this order and cover each index up to the count.
        for (unsigned index = 2; index < UXLabelColorCount; ++index) {
            const Row &row = rows[index - 2];
            colors.normal[index] = color255WithRed(row.red, row.green, row.blue, 1.0);
            colors.hilite[index] = index == 7 ? color255WithRed(230, 230, 230, 1.0)
                                              : platform::highlightWithLevel(colors.normal[index], 0.7);
        }
        // This pass needs the whole normal table, including the two entries set before the loop
        // above.
        for (unsigned index = 0; index < UXLabelColorCount; ++index)
            colors.contrasting[index] = UXSystemColors::readableContrastingColor(colors.normal[index]);
    });
    return colors;
}

// Index 999 and a reported index outside the tables answer no colour.
QColor colorAt(const std::array<QColor, UXLabelColorCount> LabelColors::*table, unsigned index)
{
    // Tested before the range check, because 999 is a legitimate request and would otherwise be
    // reported as out of range.
    if (index == UXLabelColorNone)
        return {};
    if (!HVEnsureLess(index, UXLabelColorCount))
        return {};
    return (labelColors().*table)[index];
}

} // namespace

namespace UXLabelColor {

QColor labelColorNormalWithIndex(unsigned index)
{
    return colorAt(&LabelColors::normal, index);
}

QColor labelColorHiliteWithIndex(unsigned index)
{
    return colorAt(&LabelColors::hilite, index);
}

QColor labelColorContrastingWithIndex(unsigned index)
{
    return colorAt(&LabelColors::contrasting, index);
}

unsigned approximateLabelColorIndexForColor(const QColor &color)
{
    const LabelColors &colors = labelColors();
    // The walk goes upwards and stops at the first match, so where two normal colours both lie
    // within the threshold the lower index wins.
    for (unsigned index = 0; index < UXLabelColorCount; ++index) {
        if (SDKAvailability::isEqualToColor(colors.normal[index], color, 0.1))
            return index;
    }
    return UXLabelColorNone;
}

// Lets a caller choose when the tables are filled, and with that the moment at which the palette's
// selection colour is read.
void ensureLabelColors()
{
    labelColors();
}

} // namespace UXLabelColor
