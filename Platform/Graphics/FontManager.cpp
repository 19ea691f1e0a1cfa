/*
 * Changes the bold and italic traits and the size on a copy of a QFont. The trait conversions
 * split their mask into bits to set and bits to clear; convertFontToNotHaveTrait swaps the two
 * halves, and withTraits applies both. Bits outside the four traits are ignored.
 */
#include "FontManager.h"

#include <cmath>

namespace platform {

namespace {

// Clearing comes last, so a trait in both masks ends up cleared. Bold is Qt's two-way switch: a
// weight of 900 set to bold becomes 700.
QFont withTraits(QFont font, unsigned setting, unsigned clearing)
{
    if (setting & FontManager::BoldFontMask)
        font.setBold(true);
    if (setting & FontManager::ItalicFontMask)
        font.setItalic(true);
    if (clearing & FontManager::BoldFontMask)
        font.setBold(false);
    if (clearing & FontManager::ItalicFontMask)
        font.setItalic(false);
    return font;
}

// Unbold and unitalic are the opposites of bold and italic.
unsigned positive(unsigned trait)
{
    return trait & (FontManager::BoldFontMask | FontManager::ItalicFontMask);
}

unsigned negative(unsigned trait)
{
    unsigned result = 0;
    if (trait & FontManager::UnboldFontMask)
        result |= FontManager::BoldFontMask;
    if (trait & FontManager::UnitalicFontMask)
        result |= FontManager::ItalicFontMask;
    return result;
}

} // namespace

QFont FontManager::convertFontToHaveTrait(const QFont &font, unsigned trait)
{
    return withTraits(font, positive(trait), negative(trait));
}

QFont FontManager::convertFontToNotHaveTrait(const QFont &font, unsigned trait)
{
    return withTraits(font, negative(trait), positive(trait));
}

// The size stays in the unit the font already uses; pixelSize() is -1 for a font sized in points.
// A point size of 0 or less leaves the font as it was, while a pixel size becomes at least 1.
QFont FontManager::convertFontToSize(const QFont &font, double size)
{
    QFont result = font;
    if (font.pixelSize() > 0)
        result.setPixelSize(std::max(1, int(std::lround(size))));
    else if (size > 0)
        result.setPointSizeF(size);
    return result;
}

double FontManager::fontSize(const QFont &font)
{
    return font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF();
}

} // namespace platform
