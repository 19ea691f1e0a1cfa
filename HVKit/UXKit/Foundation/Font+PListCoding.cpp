/*
 * Writes a font as a map of family, size, weight and slant, and reads it back by searching the
 * installed fonts. The keys are the full "TB" names, not the shortened ones that the run
 * dictionaries of rich text use.
 */
#include "Font+PListCoding.h"

#include "AttributedString+Encoding.h"

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Graphics/FontDescriptor.h"
#include "Platform/Graphics/FontManager.h"

namespace {

std::optional<QVariantMap> fontDictionary(const QVariant &plist)
{
    if (plist.metaType() == QMetaType::fromType<QVariantMap>())
        return plist.toMap();
    if (plist.metaType() == QMetaType::fromType<platform::OrderedDictionary>())
        return plist.value<platform::OrderedDictionary>().toMap();
    return std::nullopt;
}

// Refuses text even when it holds digits, which toInt alone would accept: 700 gives 700, "700"
// gives nothing. A missing key gives an invalid QVariant, for which ok stays false.
std::optional<int> fontIntegerValue(const QVariant &value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && value.metaType() != QMetaType::fromType<QString>() ? std::optional<int>(number) : std::nullopt;
}

} // namespace

namespace PListCoding {

QVariant pListRepresentationWithOptions(const QFont &font, unsigned, const QVariant &, platform::Error *)
{
    const platform::FontDescriptor::Traits traits = platform::FontDescriptor::traitsOfFont(font);
    QVariantMap plist{
        {TBFontFamilyAttributeName, font.family()},
        {TBFontSizeAttributeName, platform::FontManager::fontSize(font)},
    };
    // Weight and slant are written only if the font's traits have them; the reader answers nothing
    // for a map lacking either.
    if (traits.weight)
        plist.insert(TBFontWeightAttributeName, *traits.weight);
    if (traits.slant)
        plist.insert(TBFontSlantAttributeName, *traits.slant);
    return plist;
}

template<>
std::optional<QFont> objectWithPList<QFont>(const QVariant &plist, const QVariant &, platform::Error *)
{
    const auto map = fontDictionary(plist);
    if (!map)
        return std::nullopt;
    const QVariant family = map->value(TBFontFamilyAttributeName);
    const auto weight = fontIntegerValue(map->value(TBFontWeightAttributeName));
    const auto slant = fontIntegerValue(map->value(TBFontSlantAttributeName));
    if (family.metaType() != QMetaType::fromType<QString>() || !weight || !slant)
        return std::nullopt;
    const double size = map->value(TBFontSizeAttributeName).toDouble();
    // Symbolic traits are not part of the stored form, so they are left open and do not narrow the
    // search.
    const platform::FontDescriptor descriptor(family.toString(), {weight, slant, std::nullopt});
    const QList<platform::FontDescriptor> matches = descriptor.matchingFontDescriptorsWithMandatoryTraits();
    if (matches.isEmpty())
        return std::nullopt;
    return matches.first().fontWithSize(size);
}

} // namespace PListCoding
