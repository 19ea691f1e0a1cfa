/*
 * Exercises free functions that query, trim, recase, restyle and split attributed strings, and
 * checks both the text and the attributes at chosen indexes. Several tests start from the two-run
 * text built by twoRuns, whose border lies at index 5, so an index below 5 probes the bold run and
 * a higher one the plain run. Ranges are written as {location, length}, and where a function
 * returns a part of its input, the result is indexed from 0 again. An attribute that is absent
 * shows as an invalid QVariant or as a missing key in the attribute map.
 */
#include "AttributedString+HVKitAdditions.h"

#include "Platform/Graphics/FontManager.h"

#include <QColor>
#include <QFont>

#include <gtest/gtest.h>

namespace {

using platform::AttributedString;
using platform::FontManager;
using namespace HVKitAdditions;

const QString fontAttribute = AttributedString::FontAttributeName;
const QString colorAttribute = AttributedString::ForegroundColorAttributeName;

// Sizes are in pixels, for which QFont::pointSize() returns -1. Expected fonts are built here too,
// so that they compare equal to fonts derived from the same settings.
QFont styledPixelFont(const QString &family, int size, bool bold = false, bool italic = false)
{
    QFont font(family);
    font.setPixelSize(size);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// "bold plain" with a bold and a plain Helvetica run, each with a colour.
AttributedString twoRuns(const QColor &first, const QColor &second)
{
    // Ten characters: {0, 5} covers "bold " with its trailing space and {5, 5} covers "plain".
    // Changing this text moves the border that the ranges and indexes in the tests below rely on.
    AttributedString text("bold plain");
    text.setAttributes({{fontAttribute, styledPixelFont("Helvetica", 12, true)}, {colorAttribute, first}}, {0, 5});
    text.setAttributes({{fontAttribute, styledPixelFont("Helvetica", 12)}, {colorAttribute, second}}, {5, 5});
    return text;
}

TEST(AttributedStringHVKitAdditions, AttributeTests)
{
    EXPECT_FALSE(hasAttributes(AttributedString()));
    EXPECT_FALSE(hasMixedAttributes(AttributedString()));
    // One attribute over the full length is a single run, so the text has attributes without being
    // mixed.
    const AttributedString uniform("abc", {{colorAttribute, QColor(Qt::red)}});
    EXPECT_TRUE(hasAttributes(uniform));
    EXPECT_FALSE(hasMixedAttributes(uniform));
    EXPECT_FALSE(hasAttributes(AttributedString("abc")));
    EXPECT_FALSE(hasMixedAttributes(AttributedString("abc")));
    AttributedString mixed("abc");
    // Only the "c" is coloured. The bare "ab" before it counts as a differing run, so one
    // attributed stretch is enough to make the text mixed.
    mixed.setAttributes({{colorAttribute, QColor(Qt::red)}}, {2, 1});
    EXPECT_TRUE(hasAttributes(mixed));
    EXPECT_TRUE(hasMixedAttributes(mixed));
}

TEST(AttributedStringHVKitAdditions, Trimming)
{
    AttributedString text("  ab  ");
    // Index 2 is the "a". Two leading spaces are cut, so its colour has to move to index 0 while
    // the "b" at index 1 stays bare.
    text.setAttributes({{colorAttribute, QColor(Qt::red)}}, {2, 1});
    const AttributedString trimmed =
        attributedStringByTrimmingCharactersInSet(text, platform::CharacterSet::whitespaceCharacterSet());
    EXPECT_EQ(trimmed.string(), "ab");
    EXPECT_EQ(trimmed.attributeAtIndex(colorAttribute, 0), QVariant(QColor(Qt::red)));
    EXPECT_FALSE(trimmed.attributeAtIndex(colorAttribute, 1).isValid());
    // A text made up of trimmed characters alone gives an empty result; there is no first
    // character to keep.
    EXPECT_EQ(attributedStringByTrimmingCharactersInSet(AttributedString("   "),
                                                        platform::CharacterSet::whitespaceCharacterSet())
                  .length(),
              0);
    // Trimming again must change neither text nor attributes, so the function can be applied
    // repeatedly.
    EXPECT_EQ(attributedStringByTrimmingCharactersInSet(trimmed, platform::CharacterSet::whitespaceCharacterSet()),
              trimmed);
}

TEST(AttributedStringHVKitAdditions, CaseChangesKeepRuns)
{
    AttributedString text("hello world");
    // Colours "world", indexes 6 to 10. The checks at 5 and 6 pin the start of the run after the
    // case change, and the one at 10 pins its last letter.
    text.setAttributes({{colorAttribute, QColor(Qt::red)}}, {6, 5});
    const AttributedString upper = attributedStringWithLocalizedUppercaseString(text);
    EXPECT_EQ(upper.string(), "HELLO WORLD");
    EXPECT_EQ(upper.attributeAtIndex(colorAttribute, 6), QVariant(QColor(Qt::red)));
    EXPECT_FALSE(upper.attributeAtIndex(colorAttribute, 5).isValid());
    const AttributedString capitalized = attributedStringWithLocalizedCapitalizedString(text);
    EXPECT_EQ(capitalized.string(), "Hello World");
    EXPECT_EQ(capitalized.attributeAtIndex(colorAttribute, 10), QVariant(QColor(Qt::red)));
}

TEST(AttributedStringHVKitAdditions, ReplacingValuesRunByRun)
{
    const AttributedString text = twoRuns(Qt::red, Qt::blue);
    const AttributedString noColor = attributedStringByReplacingAttributesUsingBlock(
        text, [](const QString &name, const QVariant &value, AttributedRange, bool *) {
            // An invalid QVariant removes the attribute, while returning the value unchanged keeps
            // it. Fonts must therefore come through untouched.
            return name == colorAttribute ? QVariant() : value;
        });
    EXPECT_EQ(noColor.string(), text.string());
    // One index from each run: 0 is bold, 7 is plain.
    for (qsizetype i : {0, 7}) {
        EXPECT_FALSE(noColor.attributesAtIndex(i).contains(colorAttribute));
        EXPECT_EQ(noColor.attributeAtIndex(fontAttribute, i), text.attributeAtIndex(fontAttribute, i));
    }

    // Run ranges are those of the substring; stopping leaves later runs without attributes.
    QList<AttributedRange> ranges;
    // {3, 5} takes "d pla", which crosses the border at 5. Two characters belong to the bold run,
    // so the block sees {0, 2} in the numbering of the substring, not {3, 2}.
    const AttributedString part = attributedStringByReplacingAttributesInRange(
        text, {3, 5}, [&](const QString &, const QVariant &value, AttributedRange run, bool *stop) {
            // Each run carries a font and a colour, so the block may see one range more than once;
            // it is recorded a single time.
            if (ranges.isEmpty() || !(ranges.last() == run))
                ranges.append(run);
            *stop = true;
            return value;
        });
    EXPECT_EQ(part.string(), "d pla");
    EXPECT_EQ(ranges, (QList<AttributedRange>{{0, 2}}));
    EXPECT_TRUE(part.attributesAtIndex(0).contains(fontAttribute));
    // Index 3 is the "p" run, which was never visited because the block had already asked to stop.
    EXPECT_TRUE(part.attributesAtIndex(3).isEmpty());
}

TEST(AttributedStringHVKitAdditions, ConvertingToBaseAttributes)
{
    // The base font sets family and size. BoldFontMask names the trait carried over from the old
    // font, so Helvetica 12 bold becomes Times 14 bold and the plain run becomes plain Times 14.
    const QVariantMap base{{fontAttribute, styledPixelFont("Times", 14)}};
    const AttributedString converted = attributedStringByConvertingToAttributes(
        twoRuns(Qt::black, QColor(200, 200, 200)), base, {}, FontManager::BoldFontMask);
    EXPECT_EQ(converted.attributeAtIndex(fontAttribute, 0).value<QFont>(), styledPixelFont("Times", 14, true));
    EXPECT_EQ(converted.attributeAtIndex(fontAttribute, 7).value<QFont>(), styledPixelFont("Times", 14));
    // Black goes without a base colour; light grey is darkened to read on a light background.
    EXPECT_FALSE(converted.attributesAtIndex(0).contains(colorAttribute));
    const QColor grey = converted.attributeAtIndex(colorAttribute, 7).value<QColor>();
    // The exact shade is left open; the grey only has to be darker than 200 of 255, a lightness of
    // about 0.78.
    EXPECT_LT(grey.lightnessF(), QColor(200, 200, 200).lightnessF());

    // Names to keep keep their values; attributes the runs did not have are not added.
    AttributedString linked("a link");
    // The attributes start at index 2, leaving "a " bare. That stretch must stay empty even though
    // the base below offers a font and a colour.
    linked.setAttributes({{AttributedString::LinkAttributeName, "https://example.org"},
                          {AttributedString::UnderlineStyleAttributeName, 1},
                          {colorAttribute, QColor(Qt::blue)}},
                         {2, 4});
    const QVariantMap baseWithColor{{fontAttribute, styledPixelFont("Times", 14)}, {colorAttribute, QColor(Qt::black)}};
    const AttributedString kept = attributedStringByConvertingToAttributes(
        linked, baseWithColor, {AttributedString::LinkAttributeName}, 0);
    EXPECT_TRUE(kept.attributesAtIndex(0).isEmpty());
    EXPECT_EQ(kept.attributeAtIndex(AttributedString::LinkAttributeName, 3), QVariant("https://example.org"));
    // The underline survives although it is neither in the list of names to keep nor in the base
    // attributes.
    EXPECT_EQ(kept.attributeAtIndex(AttributedString::UnderlineStyleAttributeName, 3), QVariant(1));
    EXPECT_TRUE(kept.attributesAtIndex(3).contains(colorAttribute));
}

TEST(AttributedStringHVKitAdditions, FontTraits)
{
    const AttributedString mixed = twoRuns(Qt::black, Qt::black);
    EXPECT_EQ(matchFontTrait(mixed, FontManager::BoldFontMask), HVFontTraitMatchMixed);
    // {0, 4} lies within the bold run and {6, 4} within the plain one, so narrowing the range
    // turns a mixed answer into all or none.
    EXPECT_EQ(matchFontTrait(mixed, FontManager::BoldFontMask, {0, 4}), HVFontTraitMatchAll);
    EXPECT_EQ(matchFontTrait(mixed, FontManager::BoldFontMask, {6, 4}), HVFontTraitMatchNone);
    // Text without a font has its own answer, distinct from a font that lacks the trait.
    EXPECT_EQ(matchFontTrait(AttributedString("no font", {{colorAttribute, QColor(Qt::red)}}), FontManager::BoldFontMask),
              HVFontTraitMatchNoFont);

    const AttributedString allBold = attributedStringWithHaveFontTrait(mixed, FontManager::BoldFontMask);
    EXPECT_EQ(matchFontTrait(allBold, FontManager::BoldFontMask), HVFontTraitMatchAll);
    const AttributedString noneBold = attributedStringWithNotHaveFontTrait(mixed, FontManager::BoldFontMask);
    EXPECT_EQ(matchFontTrait(noneBold, FontManager::BoldFontMask), HVFontTraitMatchNone);
    // With a range, the result is that part alone. "d pl" takes two characters from each run, and
    // both halves must become italic.
    const AttributedString italicPart = attributedStringWithHaveFontTrait(mixed, FontManager::ItalicFontMask, {3, 4});
    EXPECT_EQ(italicPart.string(), "d pl");
    EXPECT_EQ(matchFontTrait(italicPart, FontManager::ItalicFontMask), HVFontTraitMatchAll);
}

TEST(AttributedStringHVKitAdditions, RemovingBaseAttributesLeavesDifferences)
{
    AttributedString text("x");
    text.setAttributes({{fontAttribute, styledPixelFont("Helvetica", 14, true)}, {colorAttribute, QColor(Qt::red)}}, {0, 1});
    const QVariantMap base{{fontAttribute, styledPixelFont("Helvetica", 12)}, {colorAttribute, QColor(Qt::black)}};
    // The font itself must not remain in the result. It is split into a trait mask for the added
    // bold and a relative size, 14 - 12 = 2, while the differing colour is kept as it is.
    const QVariantMap differences = attributedStringByRemovingAttributes(text, base, {0, 1}).attributesAtIndex(0);
    EXPECT_EQ(differences, (QVariantMap{{colorAttribute, QColor(Qt::red)},
                                        {NSFontTraitMaskAttributeName, 2u},
                                        {NSFontPointSizeRelativeAttributeName, 2}}));

    // Attributes equal to the base leave nothing behind, not even a zero mask or a zero size
    // difference.
    AttributedString same("y", base);
    EXPECT_TRUE(attributedStringByRemovingAttributes(same, base, {0, 1}).attributesAtIndex(0).isEmpty());

    // The direction is from the first font to the second: going from bold italic to plain takes
    // two "un" traits. In the same way the size change from 20 to 12 is 12 - 20 = -8.
    EXPECT_EQ(fontMaskFromFont(styledPixelFont("Helvetica", 12, true, true), styledPixelFont("Helvetica", 12)),
              unsigned(FontManager::UnboldFontMask | FontManager::UnitalicFontMask));
    // Size plays no part in the mask, so 12 against 20 gives 0.
    EXPECT_EQ(fontMaskFromFont(styledPixelFont("Helvetica", 12), styledPixelFont("Helvetica", 20)), 0u);
    EXPECT_EQ(fontSizeFromFont(styledPixelFont("Helvetica", 20), styledPixelFont("Helvetica", 12)), -8);
}

TEST(AttributedStringHVKitAdditions, Words)
{
    AttributedString text(" a  bc d");
    // Covers "bc", which stands at indexes 4 and 5. The double space before it must not produce an
    // empty word.
    text.setAttributes({{colorAttribute, QColor(Qt::red)}}, {4, 2});
    QStringList words;
    enumerateWordsUsingBlock(text, [&](const AttributedString &word, bool *) { words << word.string(); });
    EXPECT_EQ(words, (QStringList{"a", "bc", "d"}));

    QList<AttributedString> stopped;
    enumerateWordsUsingBlock(text, [&](const AttributedString &word, bool *stop) {
        stopped << word;
        *stop = word.string() == "a";
    });
    ASSERT_EQ(stopped.size(), 1);

    bool coloured = false;
    enumerateWordsUsingBlock(text, [&](const AttributedString &word, bool *) {
        if (word.string() == "bc")
            coloured = word.attributeAtIndex(colorAttribute, 1) == QVariant(QColor(Qt::red));
    });
    EXPECT_TRUE(coloured);
    int calls = 0;
    enumerateWordsUsingBlock(AttributedString(" \n "), [&](const AttributedString &, bool *) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
