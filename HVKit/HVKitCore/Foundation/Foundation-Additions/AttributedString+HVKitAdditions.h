#pragma once

#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/CharacterSet.h"

#include <QFont>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// Operations on attributed texts: attribute tests, trimming, localized case changes that keep
// the runs, rewriting attribute values run by run, restyling to base attributes, font traits
// over a range, the differences from base attributes, and words. None changes its argument.
namespace HVKitAdditions {

using AttributedRange = platform::AttributedString::Range;

// Answers of matchFontTrait(): no run has a font, none has the trait, every one has it, mixed.
enum HVFontTraitMatch : int {
    HVFontTraitMatchNoFont = 0,
    HVFontTraitMatchNone = 1,
    HVFontTraitMatchAll = 2,
    HVFontTraitMatchMixed = 3,
};

// Names of the difference attributes written by attributedStringByRemovingAttributes().
inline const QString NSFontTraitMaskAttributeName = QStringLiteral("NSFontTraitMask");
inline const QString NSFontPointSizeRelativeAttributeName = QStringLiteral("NSFontPointSizeRelative");

// False for an empty text; else whether the first run has attributes or does not cover the text.
bool hasAttributes(const platform::AttributedString &text);
// False for an empty text; else whether the first run does not cover the whole text.
bool hasMixedAttributes(const platform::AttributedString &text);

// The text without leading and trailing characters of the set, attributes kept.
platform::AttributedString attributedStringByTrimmingCharactersInSet(const platform::AttributedString &text,
                                                                     const platform::CharacterSet &set);
// The text capitalised (upper-cased) for the user's language, each run's attributes set again on
// its range.
platform::AttributedString attributedStringWithLocalizedCapitalizedString(const platform::AttributedString &text);
platform::AttributedString attributedStringWithLocalizedUppercaseString(const platform::AttributedString &text);

// Answers the new value of an attribute of a run (an invalid QVariant removes the attribute);
// the range is the run's range within the text worked on.
using HVAttributeReplacementBlock =
    std::function<QVariant(const QString &name, const QVariant &value, AttributedRange runRange, bool *stop)>;
// The text of the range with every attribute value of every run replaced by the block's answer.
// The block sees the names a run has and cannot add names; its stop flag ends the walk (the
// runs not walked keep no attributes).
platform::AttributedString attributedStringByReplacingAttributesUsingBlock(const platform::AttributedString &text,
                                                                          const HVAttributeReplacementBlock &block);
platform::AttributedString attributedStringByReplacingAttributesInRange(const platform::AttributedString &text,
                                                                       AttributedRange range,
                                                                       const HVAttributeReplacementBlock &block);

// The text restyled to the base attributes: names in `preserving` keep their values; the font
// becomes the base font, bold and/or italic (as `traits` asks) where the run's font has them;
// colours are kept readable on a light background (black goes when the base has no colour);
// underlines stay with links; every other name takes the base's value or goes.
platform::AttributedString attributedStringByConvertingToAttributes(const platform::AttributedString &text,
                                                                   const QVariantMap &base,
                                                                   const QSet<QString> &preserving,
                                                                   unsigned traits);

// HVFontTraitMatch of the runs' fonts for the trait (platform::FontManager masks).
int matchFontTrait(const platform::AttributedString &text, unsigned trait);
int matchFontTrait(const platform::AttributedString &text, unsigned trait, AttributedRange range);

// The text of the range with the trait added to (removed from) the font of every run with a font.
platform::AttributedString attributedStringWithHaveFontTrait(const platform::AttributedString &text, unsigned trait);
platform::AttributedString attributedStringWithHaveFontTrait(const platform::AttributedString &text, unsigned trait,
                                                             AttributedRange range);
platform::AttributedString attributedStringWithNotHaveFontTrait(const platform::AttributedString &text,
                                                                unsigned trait);
platform::AttributedString attributedStringWithNotHaveFontTrait(const platform::AttributedString &text,
                                                                unsigned trait, AttributedRange range);

// The text of the range keeping only what differs from the base attributes; a different font
// becomes "NSFontTraitMask" and "NSFontPointSizeRelative".
platform::AttributedString attributedStringByRemovingAttributes(const platform::AttributedString &text,
                                                                const QVariantMap &base, AttributedRange range);
// The bold, italic, unbold and unitalic differences from font `from` to font `to`.
unsigned fontMaskFromFont(const QFont &from, const QFont &to);
// The size of `to` minus the size of `from`, truncated toward zero.
int fontSizeFromFont(const QFont &from, const QFont &to);

// Calls the block with each word (a maximal run of characters outside white space and line
// breaks) as an attributed text, in order, until it sets its stop flag.
void enumerateWordsUsingBlock(const platform::AttributedString &text,
                              const std::function<void(const platform::AttributedString &word, bool *stop)> &block);

} // namespace HVKitAdditions
