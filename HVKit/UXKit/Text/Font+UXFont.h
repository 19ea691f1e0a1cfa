#pragma once

#include <QFont>

#include <cstdint>

// Font variants. Sizes are pixels: one point of the system's drawings is one logical pixel.
namespace UXFont {

// The platform's symbolic font traits.
enum : std::uint32_t {
    FontItalicTrait = 1u << 0,
    FontBoldTrait = 1u << 1,
    FontExpandedTrait = 1u << 5,
    FontCondensedTrait = 1u << 6,
    FontMonoSpaceTrait = 1u << 10,
};

// The font the platform names, at the size: a PostScript-style name "Family-Style"
// ("Helvetica-Bold", "Helvetica-BoldOblique") or a family name. The family goes through the
// system's font matching, which stands in the nearest installed family for one that is
// missing; the style part sets the weight and slant.
QFont fontWithName(const QString &name, double size);
// The font of labels at the size: the system font.
QFont labelFontOfSize(double size);
// The system font size of a control size (the platform's numbers: 0 regular, 1 small, 2 mini).
double systemFontSizeForControlSize(unsigned controlSize);

// The system font of that size, italic.
QFont italicSystemFontOfSize(double size);
// The font with these traits in place of its own.
QFont fontWithTrait(const QFont &font, std::uint32_t traits);
// Whether the advances of "i" and "w" are less than 2 pixels apart.
bool isMonospacedFont(const QFont &font);

} // namespace UXFont
