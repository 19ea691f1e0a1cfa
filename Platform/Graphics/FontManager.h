#pragma once

#include <QFont>

namespace platform {

// The platform's font traits and the conversions of the shared font manager, on QFont. Sizes
// are the font's pixel size where it has one (one point of the system is one logical pixel),
// else its point size.
class FontManager
{
public:
    enum FontTraitMask : unsigned {
        ItalicFontMask = 0x00000001,
        BoldFontMask = 0x00000002,
        UnboldFontMask = 0x00000004,
        UnitalicFontMask = 0x01000000,
    };

    // The font with the trait: bold or italic set, or (for unbold and unitalic) cleared.
    static QFont convertFontToHaveTrait(const QFont &font, unsigned trait);
    // The font without the trait: bold or italic cleared, or (for unbold and unitalic) set.
    static QFont convertFontToNotHaveTrait(const QFont &font, unsigned trait);
    static QFont convertFontToSize(const QFont &font, double size);
    static double fontSize(const QFont &font);
};

} // namespace platform
