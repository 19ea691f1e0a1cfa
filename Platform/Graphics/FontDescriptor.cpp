/*
 * Turns a QFont into a family with traits, looks that family up among the installed ones and
 * builds a QFont back. traitsOfFont records the exact weight and slant beside a coarser symbolic
 * mask, and fontWithSize applies the mask first so that the exact values win. Stretch and fixed
 * pitch travel in the mask alone.
 */
#include "FontDescriptor.h"

#include <QFontDatabase>

#include <cmath>
#include <utility>

namespace platform {

FontDescriptor::FontDescriptor(QString family, Traits traits)
    : _family(std::move(family))
    , _traits(traits)
{
}

FontDescriptor FontDescriptor::fontDescriptorWithFont(const QFont &font)
{
    return FontDescriptor(font.family(), traitsOfFont(font));
}

// A font of weight 600 gets BoldTrait and keeps 600 as its weight; an oblique one gets ItalicTrait
// and keeps its slant. A stretch of 110 leaves only ExpandedTrait, so fontWithSize answers with
// QFont::Expanded, 125.
FontDescriptor::Traits FontDescriptor::traitsOfFont(const QFont &font)
{
    std::uint32_t symbolic = 0;
    if (font.style() != QFont::StyleNormal)
        symbolic |= ItalicTrait;
    if (font.weight() >= QFont::DemiBold)
        symbolic |= BoldTrait;
    // Zero stretch means "any": the font asks for no width of its own.
    const int stretch = font.stretch();
    if (stretch > QFont::Unstretched)
        symbolic |= ExpandedTrait;
    else if (stretch > 0 && stretch < QFont::Unstretched)
        symbolic |= CondensedTrait;
    if (font.fixedPitch())
        symbolic |= MonoSpaceTrait;
    return Traits{font.weight(), int(font.style()), symbolic};
}

// The result holds at most one descriptor, with the family spelled as installed and the traits
// passed on unchanged. Unset traits skip the range checks.
QList<FontDescriptor> FontDescriptor::matchingFontDescriptorsWithMandatoryTraits() const
{
    if (_traits.weight && (*_traits.weight < 1 || *_traits.weight > 1000))
        return {};
    if (_traits.slant && (*_traits.slant < QFont::StyleNormal || *_traits.slant > QFont::StyleOblique))
        return {};
    const QStringList families = QFontDatabase::families();
    for (const QString &installed : families) {
        if (installed.compare(_family, Qt::CaseInsensitive) == 0)
            return {FontDescriptor(installed, _traits)};
    }
    return {};
}

// Pixel sizes round to whole pixels and do not fall below 1: 12.5 gives 13 and 0.2 gives 1. A
// point size of 0 or less is skipped, which leaves QFont's default size.
QFont FontDescriptor::fontWithSize(double size, bool pixelSized) const
{
    QFont font(_family);
    if (pixelSized)
        font.setPixelSize(std::max(1, int(std::lround(size))));
    else if (size > 0)
        font.setPointSizeF(size);
    // The symbolic traits first: weight and slant, when given, are the more precise answer.
    if (_traits.symbolic) {
        const std::uint32_t symbolic = *_traits.symbolic;
        if (symbolic & BoldTrait)
            font.setWeight(QFont::Bold);
        if (symbolic & ItalicTrait)
            font.setStyle(QFont::StyleItalic);
        if (symbolic & ExpandedTrait)
            font.setStretch(QFont::Expanded);
        else if (symbolic & CondensedTrait)
            font.setStretch(QFont::Condensed);
        if (symbolic & MonoSpaceTrait)
            font.setFixedPitch(true);
    }
    if (_traits.weight)
        font.setWeight(QFont::Weight(*_traits.weight));
    if (_traits.slant)
        font.setStyle(QFont::Style(*_traits.slant));
    return font;
}

} // namespace platform
