/*
 * Reads attributed texts run by run, a run being a range with one set of attributes, and builds
 * restyled copies while the input stays as it was. The rewriting functions walk the runs of a
 * source text and set a new attribute map on the same ranges of a separate result. Restyling to
 * base attributes goes through the general replacement function and asks the trait matcher about
 * each run's font. The reverse direction, reducing a text to its differences from base attributes,
 * compares fonts by trait and by size. No state is kept between calls.
 */
#include "AttributedString+HVKitAdditions.h"

#include "Color+SDKAvailability.h"
#include "Color+UXSystemColors.h"
#include "String+SDKAvailability.h"

#include "Platform/Graphics/FontManager.h"

#include <QColor>

#include <cmath>

namespace HVKitAdditions {

using platform::AttributedString;
using platform::FontManager;

namespace {

AttributedRange wholeRange(const AttributedString &text)
{
    // The second value of a range is a length, not an end index; here the two agree because the
    // start is 0.
    return {0, text.length()};
}

// The attributed text of the range with no attributes at all.
AttributedString clearedSubstring(const AttributedString &text, AttributedRange range)
{
    return AttributedString(text.attributedSubstringFromRange(range).string());
}

// A font counts as having the trait when taking the trait away gives a different font.
bool fontHasTrait(const QFont &font, unsigned trait)
{
    return FontManager::convertFontToNotHaveTrait(font, trait) != font;
}

// Gives no font both when the attribute is missing and when its value cannot be converted to a
// font, so callers test one condition only.
std::optional<QFont> fontOf(const QVariantMap &attributes)
{
    const auto it = attributes.constFind(AttributedString::FontAttributeName);
    if (it == attributes.constEnd() || !it->canConvert<QFont>())
        return std::nullopt;
    return it->value<QFont>();
}

// Sets the case-changed text and lays each run's attributes again on its range (cut to the new
// length: a case change can change the length, as "ß" becomes "SS").
AttributedString withChangedCase(const AttributedString &text, const QString &changed)
{
    AttributedString result(changed);
    text.enumerateAttributesInRange(wholeRange(text), [&](const QVariantMap &attributes, AttributedRange run, bool *) {
        result.setAttributes(attributes, run);
    });
    return result;
}

} // namespace

bool hasAttributes(const AttributedString &text)
{
    // An empty text has no character 0 to ask for attributes, so it is answered first.
    if (text.length() == 0)
        return false;
    AttributedRange first;
    const QVariantMap attributes = text.attributesAtIndex(0, &first);
    // A first run without attributes that ends early means that another run follows with different
    // ones. In "ab" with only "b" styled, the first run has length 1 and the text 2, so the answer
    // is true.
    return !attributes.isEmpty() || first.length != text.length();
}

bool hasMixedAttributes(const AttributedString &text)
{
    if (text.length() == 0)
        return false;
    AttributedRange first;
    text.attributesAtIndex(0, &first);
    return first.length != text.length();
}

AttributedString attributedStringByTrimmingCharactersInSet(const AttributedString &text,
                                                           const platform::CharacterSet &set)
{
    const QString &string = text.string();
    qsizetype begin = 0;
    qsizetype end = string.size();
    // The set is asked about single UTF-16 units. If every character belongs to the set, begin
    // reaches end here, the second loop does nothing and the result is an empty range.
    while (begin < end && set.characterIsMember(string.at(begin)))
        ++begin;
    while (end > begin && set.characterIsMember(string.at(end - 1)))
        --end;
    if (begin == 0 && end == string.size())
        return text;
    // For "  ab " begin is 2 and end is 4, which gives the range {2, 2}.
    return text.attributedSubstringFromRange({begin, end - begin});
}

AttributedString attributedStringWithLocalizedCapitalizedString(const AttributedString &text)
{
    // The whole string is changed in one call, not run by run, so a word whose letters lie in
    // different runs is still capitalised as one word.
    return withChangedCase(text, SDKAvailability::env_localizedCapitalizedString(text.string()));
}

AttributedString attributedStringWithLocalizedUppercaseString(const AttributedString &text)
{
    return withChangedCase(text, SDKAvailability::env_localizedUppercaseString(text.string()));
}

AttributedString attributedStringByReplacingAttributesUsingBlock(const AttributedString &text,
                                                                 const HVAttributeReplacementBlock &block)
{
    return attributedStringByReplacingAttributesInRange(text, wholeRange(text), block);
}

AttributedString attributedStringByReplacingAttributesInRange(const AttributedString &text, AttributedRange range,
                                                              const HVAttributeReplacementBlock &block)
{
    // The work is done on a cut-out text, so the run ranges the block receives count from the
    // start of the range, not from the start of the full text.
    const AttributedString substring = text.attributedSubstringFromRange(range);
    AttributedString result(substring.string());
    substring.enumerateAttributesInRange(
        wholeRange(substring), [&](const QVariantMap &attributes, AttributedRange run, bool *stop) {
            // The changes go into a copy, so the loop over the original map is not disturbed by
            // inserting or removing names.
            QVariantMap replaced = attributes;
            for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
                // The stop flag is not looked at in this loop: after the block sets it, the
                // remaining names of the run are still asked and the run's attributes are still
                // set.
                const QVariant value = block(it.key(), it.value(), run, stop);
                if (value.isValid())
                    replaced.insert(it.key(), value);
                else
                    replaced.remove(it.key());
            }
            result.setAttributes(replaced, run);
        });
    return result;
}

AttributedString attributedStringByConvertingToAttributes(const AttributedString &text, const QVariantMap &base,
                                                          const QSet<QString> &preserving, unsigned traits)
{
    const std::optional<QFont> baseFont = fontOf(base);
    const bool baseHasColor = base.contains(AttributedString::ForegroundColorAttributeName);
    // This variant covers the whole text, so the run ranges given to the block are also valid
    // positions in the text itself, which the trait queries below rely on.
    return attributedStringByReplacingAttributesUsingBlock(
        text, [&](const QString &name, const QVariant &value, AttributedRange run, bool *) -> QVariant {
            // Tested first, so a preserved name wins over the font, colour and underline rules
            // below.
            if (preserving.contains(name))
                return value;
            // Without a usable base font, a font attribute falls through to the last return like
            // any other name.
            if (name == AttributedString::FontAttributeName && baseFont) {
                QFont font = *baseFont;
                // The traits argument is a filter, not an order: with only bold asked for, a bold
                // italic run gets the base font in bold, without italic, and a plain run gets the
                // base font as it is.
                if ((traits & FontManager::BoldFontMask)
                    && matchFontTrait(text, FontManager::BoldFontMask, run) == HVFontTraitMatchAll)
                    font = FontManager::convertFontToHaveTrait(font, FontManager::BoldFontMask);
                if ((traits & FontManager::ItalicFontMask)
                    && matchFontTrait(text, FontManager::ItalicFontMask, run) == HVFontTraitMatchAll)
                    font = FontManager::convertFontToHaveTrait(font, FontManager::ItalicFontMask);
                return QVariant::fromValue(font);
            }
            if (name == AttributedString::ForegroundColorAttributeName) {
                const QColor color = value.value<QColor>();
                // The base's colour is tested only for being there; its value is not used. The run
                // keeps its own colour, adjusted for contrast.
                if (baseHasColor)
                    return QVariant::fromValue(UXSystemColors::readableContrastingColor(color));
                // The invalid answer removes the attribute, so near-black text carries no colour
                // of its own when the base sets none.
                if (SDKAvailability::isEqualToColor(color, QColor(Qt::black), 0.1)
                    || SDKAvailability::isEqualToColor(color, QColor::fromRgbF(0, 0, 0, 1), 0.1))
                    return {};
                return QVariant::fromValue(UXSystemColors::readableContrastingColor(color));
            }
            if (name == AttributedString::UnderlineStyleAttributeName
                && preserving.contains(AttributedString::LinkAttributeName))
                return value;
            // A name missing from the base gives an invalid value here, which makes the caller
            // remove the attribute.
            return base.value(name);
        });
}

int matchFontTrait(const AttributedString &text, unsigned trait)
{
    return matchFontTrait(text, trait, wholeRange(text));
}

int matchFontTrait(const AttributedString &text, unsigned trait, AttributedRange range)
{
    // One pass: the first state met sets the answer; a later, different state makes it mixed.
    // A run without a font has the state 0.
    int answer = HVFontTraitMatchNoFont;
    text.enumerateAttributesInRange(range, [&](const QVariantMap &attributes, AttributedRange, bool *) {
        const std::optional<QFont> font = fontOf(attributes);
        const int state = !font ? HVFontTraitMatchNoFont
                                : (fontHasTrait(*font, trait) ? HVFontTraitMatchAll : HVFontTraitMatchNone);
        // A state is 0, 1 or 2, so it can never equal the mixed answer 3, which therefore stays
        // once reached: runs with the states 2, 1, 2 take the answer through 2, 3, 3.
        if (answer == HVFontTraitMatchNoFont)
            answer = state;
        else if (state != answer)
            answer = HVFontTraitMatchMixed;
    });
    return answer;
}

namespace {

AttributedString withFontsConverted(const AttributedString &text, AttributedRange range,
                                    const std::function<QFont(const QFont &)> &convert)
{
    AttributedString result = text.attributedSubstringFromRange(range);
    // The walk goes over this second copy while the result is being changed, so setting attributes
    // cannot disturb the runs still to come.
    const AttributedString source = result;
    source.enumerateAttributesInRange(wholeRange(source), [&](const QVariantMap &attributes, AttributedRange run,
                                                              bool *) {
        const std::optional<QFont> font = fontOf(attributes);
        // The result began as a copy with its attributes, so a run skipped here keeps what it had.
        if (!font)
            return;
        // Setting attributes replaces the run's whole map, so the new font goes into a full copy
        // of it; otherwise links, colours and the like would be lost.
        QVariantMap changed = attributes;
        changed.insert(AttributedString::FontAttributeName, QVariant::fromValue(convert(*font)));
        result.setAttributes(changed, run);
    });
    return result;
}

} // namespace

AttributedString attributedStringWithHaveFontTrait(const AttributedString &text, unsigned trait)
{
    return attributedStringWithHaveFontTrait(text, trait, wholeRange(text));
}

AttributedString attributedStringWithHaveFontTrait(const AttributedString &text, unsigned trait,
                                                   AttributedRange range)
{
    return withFontsConverted(text, range,
                              [trait](const QFont &font) { return FontManager::convertFontToHaveTrait(font, trait); });
}

AttributedString attributedStringWithNotHaveFontTrait(const AttributedString &text, unsigned trait)
{
    return attributedStringWithNotHaveFontTrait(text, trait, wholeRange(text));
}

AttributedString attributedStringWithNotHaveFontTrait(const AttributedString &text, unsigned trait,
                                                      AttributedRange range)
{
    return withFontsConverted(
        text, range, [trait](const QFont &font) { return FontManager::convertFontToNotHaveTrait(font, trait); });
}

AttributedString attributedStringByRemovingAttributes(const AttributedString &text, const QVariantMap &base,
                                                      AttributedRange range)
{
    const AttributedString substring = text.attributedSubstringFromRange(range);
    AttributedString result = clearedSubstring(text, range);
    const std::optional<QFont> baseFont = fontOf(base);
    substring.enumerateAttributesInRange(wholeRange(substring), [&](const QVariantMap &attributes,
                                                                    AttributedRange run, bool *) {
        // The set joins the names of the run and of the base. A name found only in the base is
        // passed over below, so an attribute the run lacks leaves no trace in the result.
        QSet<QString> names(attributes.keyBegin(), attributes.keyEnd());
        for (auto it = base.keyBegin(); it != base.keyEnd(); ++it)
            names.insert(*it);
        QVariantMap differences;
        for (const QString &name : std::as_const(names)) {
            if (name == AttributedString::FontAttributeName) {
                const std::optional<QFont> font = fontOf(attributes);
                if (!font)
                    continue;
                if (!baseFont) {
                    // Nothing to compare with: the font itself is the difference.
                    differences.insert(name, attributes.value(name));
                    continue;
                }
                // With a base font the run's font itself is not stored, only its trait mask and
                // size difference, and each of them only when it is not zero.
                const unsigned mask = fontMaskFromFont(*baseFont, *font);
                if (mask != 0)
                    differences.insert(NSFontTraitMaskAttributeName, mask);
                const int size = fontSizeFromFont(*baseFont, *font);
                if (size != 0)
                    differences.insert(NSFontPointSizeRelativeAttributeName, size);
                continue;
            }
            const auto value = attributes.constFind(name);
            if (value == attributes.constEnd())
                continue;
            const auto baseValue = base.constFind(name);
            // A value equal to the base's is dropped, since the base already supplies it.
            if (baseValue != base.constEnd() && *baseValue == *value)
                continue;
            differences.insert(name, *value);
        }
        result.setAttributes(differences, run);
    });
    return result;
}

unsigned fontMaskFromFont(const QFont &from, const QFont &to)
{
    // The start font is first brought to the target's size, so that a difference in size alone is
    // not taken for a difference in traits.
    const QFont sized = FontManager::convertFontToSize(from, FontManager::fontSize(to));
    if (sized == to)
        return 0;
    // A trait is gained when adding it changes the start font, which thus lacks it, and leaves the
    // target as it is, which thus has it. From regular 12 to bold 16 the comparison is between
    // regular 16 and bold 16, and the mask is the bold one.
    const auto gains = [&](unsigned trait) {
        return FontManager::convertFontToHaveTrait(sized, trait) != sized
               && FontManager::convertFontToHaveTrait(to, trait) == to;
    };
    // The mirror test, by removal: the start font has the trait and the target does not. Bold to
    // regular gives the unbold mask.
    const auto loses = [&](unsigned trait) {
        return FontManager::convertFontToNotHaveTrait(sized, trait) != sized
               && FontManager::convertFontToNotHaveTrait(to, trait) == to;
    };
    unsigned mask = 0;
    if (gains(FontManager::BoldFontMask))
        mask |= FontManager::BoldFontMask;
    if (gains(FontManager::ItalicFontMask))
        mask |= FontManager::ItalicFontMask;
    if (loses(FontManager::BoldFontMask))
        mask |= FontManager::UnboldFontMask;
    if (loses(FontManager::ItalicFontMask))
        mask |= FontManager::UnitalicFontMask;
    return mask;
}

int fontSizeFromFont(const QFont &from, const QFont &to)
{
    // Truncation treats both directions alike: from 12 to 14.5 gives 2 and back gives -2, where
    // rounding down would give -3. A difference below one point gives 0 and is then not recorded
    // as a size attribute.
    return int(std::trunc(FontManager::fontSize(to) - FontManager::fontSize(from)));
}

void enumerateWordsUsingBlock(const AttributedString &text,
                              const std::function<void(const AttributedString &word, bool *stop)> &block)
{
    const platform::CharacterSet &separators = platform::CharacterSet::whitespaceAndNewlineCharacterSet();
    const QString &string = text.string();
    qsizetype p = 0;
    bool stop = false;
    // The stop flag is read before each new word, so the word during which it is set is the last
    // one. "ab  cd" gives the ranges {0, 2} and {4, 2}.
    while (p < string.size() && !stop) {
        while (p < string.size() && separators.characterIsMember(string.at(p)))
            ++p;
        const qsizetype start = p;
        while (p < string.size() && !separators.characterIsMember(string.at(p)))
            ++p;
        // After trailing separators start is already the end of the string, and no empty word is
        // reported.
        if (p > start)
            block(text.attributedSubstringFromRange({start, p - start}), &stop);
    }
}

} // namespace HVKitAdditions
