#include "AttributedString+HVKitAdditions.h"

#include "Platform/Graphics/FontManager.h"

#include <QColor>
#include <QFont>

#include <gtest/gtest.h>

namespace {

using platform::AttributedString;
using platform::FontManager;
using namespace HVKitAdditions;

const QString fontKey = AttributedString::FontAttributeName;
const QString colorKey = AttributedString::ForegroundColorAttributeName;

QFont pixelFont(const QString &family, int size, bool bold = false, bool italic = false)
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
    AttributedString text("bold plain");
    text.setAttributes({{fontKey, pixelFont("Helvetica", 12, true)}, {colorKey, first}}, {0, 5});
    text.setAttributes({{fontKey, pixelFont("Helvetica", 12)}, {colorKey, second}}, {5, 5});
    return text;
}

TEST(AttributedStringHVKitAdditions, AttributeTests)
{
    EXPECT_FALSE(hasAttributes(AttributedString()));
    EXPECT_FALSE(hasMixedAttributes(AttributedString()));
    const AttributedString uniform("abc", {{colorKey, QColor(Qt::red)}});
    EXPECT_TRUE(hasAttributes(uniform));
    EXPECT_FALSE(hasMixedAttributes(uniform));
    EXPECT_FALSE(hasAttributes(AttributedString("abc")));
    EXPECT_FALSE(hasMixedAttributes(AttributedString("abc")));
    AttributedString mixed("abc");
    mixed.setAttributes({{colorKey, QColor(Qt::red)}}, {2, 1});
    EXPECT_TRUE(hasAttributes(mixed));
    EXPECT_TRUE(hasMixedAttributes(mixed));
}

TEST(AttributedStringHVKitAdditions, Trimming)
{
    AttributedString text("  ab  ");
    text.setAttributes({{colorKey, QColor(Qt::red)}}, {2, 1});
    const AttributedString trimmed =
        attributedStringByTrimmingCharactersInSet(text, platform::CharacterSet::whitespaceCharacterSet());
    EXPECT_EQ(trimmed.string(), "ab");
    EXPECT_EQ(trimmed.attributeAtIndex(colorKey, 0), QVariant(QColor(Qt::red)));
    EXPECT_FALSE(trimmed.attributeAtIndex(colorKey, 1).isValid());
    EXPECT_EQ(attributedStringByTrimmingCharactersInSet(AttributedString("   "),
                                                        platform::CharacterSet::whitespaceCharacterSet())
                  .length(),
              0);
    EXPECT_EQ(attributedStringByTrimmingCharactersInSet(trimmed, platform::CharacterSet::whitespaceCharacterSet()),
              trimmed);
}

TEST(AttributedStringHVKitAdditions, CaseChangesKeepRuns)
{
    AttributedString text("hello world");
    text.setAttributes({{colorKey, QColor(Qt::red)}}, {6, 5});
    const AttributedString upper = attributedStringWithLocalizedUppercaseString(text);
    EXPECT_EQ(upper.string(), "HELLO WORLD");
    EXPECT_EQ(upper.attributeAtIndex(colorKey, 6), QVariant(QColor(Qt::red)));
    EXPECT_FALSE(upper.attributeAtIndex(colorKey, 5).isValid());
    const AttributedString capitalized = attributedStringWithLocalizedCapitalizedString(text);
    EXPECT_EQ(capitalized.string(), "Hello World");
    EXPECT_EQ(capitalized.attributeAtIndex(colorKey, 10), QVariant(QColor(Qt::red)));
}

TEST(AttributedStringHVKitAdditions, ReplacingValuesRunByRun)
{
    const AttributedString text = twoRuns(Qt::red, Qt::blue);
    const AttributedString noColor = attributedStringByReplacingAttributesUsingBlock(
        text, [](const QString &name, const QVariant &value, AttributedRange, bool *) {
            return name == colorKey ? QVariant() : value;
        });
    EXPECT_EQ(noColor.string(), text.string());
    for (qsizetype i : {0, 7}) {
        EXPECT_FALSE(noColor.attributesAtIndex(i).contains(colorKey));
        EXPECT_EQ(noColor.attributeAtIndex(fontKey, i), text.attributeAtIndex(fontKey, i));
    }

    // Run ranges are those of the substring; stopping leaves later runs without attributes.
    QList<AttributedRange> ranges;
    const AttributedString part = attributedStringByReplacingAttributesInRange(
        text, {3, 5}, [&](const QString &, const QVariant &value, AttributedRange run, bool *stop) {
            if (ranges.isEmpty() || !(ranges.last() == run))
                ranges.append(run);
            *stop = true;
            return value;
        });
    EXPECT_EQ(part.string(), "d pla");
    EXPECT_EQ(ranges, (QList<AttributedRange>{{0, 2}}));
    EXPECT_TRUE(part.attributesAtIndex(0).contains(fontKey));
    EXPECT_TRUE(part.attributesAtIndex(3).isEmpty());
}

TEST(AttributedStringHVKitAdditions, ConvertingToBaseAttributes)
{
    const QVariantMap base{{fontKey, pixelFont("Times", 14)}};
    const AttributedString converted = attributedStringByConvertingToAttributes(
        twoRuns(Qt::black, QColor(200, 200, 200)), base, {}, FontManager::BoldFontMask);
    EXPECT_EQ(converted.attributeAtIndex(fontKey, 0).value<QFont>(), pixelFont("Times", 14, true));
    EXPECT_EQ(converted.attributeAtIndex(fontKey, 7).value<QFont>(), pixelFont("Times", 14));
    // Black goes without a base colour; light grey is darkened to read on a light background.
    EXPECT_FALSE(converted.attributesAtIndex(0).contains(colorKey));
    const QColor grey = converted.attributeAtIndex(colorKey, 7).value<QColor>();
    EXPECT_LT(grey.lightnessF(), QColor(200, 200, 200).lightnessF());

    // Names to keep keep their values; attributes the runs did not have are not added.
    AttributedString linked("a link");
    linked.setAttributes({{AttributedString::LinkAttributeName, "https://example.org"},
                          {AttributedString::UnderlineStyleAttributeName, 1},
                          {colorKey, QColor(Qt::blue)}},
                         {2, 4});
    const QVariantMap baseWithColor{{fontKey, pixelFont("Times", 14)}, {colorKey, QColor(Qt::black)}};
    const AttributedString kept = attributedStringByConvertingToAttributes(
        linked, baseWithColor, {AttributedString::LinkAttributeName}, 0);
    EXPECT_TRUE(kept.attributesAtIndex(0).isEmpty());
    EXPECT_EQ(kept.attributeAtIndex(AttributedString::LinkAttributeName, 3), QVariant("https://example.org"));
    EXPECT_EQ(kept.attributeAtIndex(AttributedString::UnderlineStyleAttributeName, 3), QVariant(1));
    EXPECT_TRUE(kept.attributesAtIndex(3).contains(colorKey));
}

TEST(AttributedStringHVKitAdditions, FontTraits)
{
    const AttributedString mixed = twoRuns(Qt::black, Qt::black);
    EXPECT_EQ(matchFontTrait(mixed, FontManager::BoldFontMask), HVFontTraitMatchMixed);
    EXPECT_EQ(matchFontTrait(mixed, FontManager::BoldFontMask, {0, 4}), HVFontTraitMatchAll);
    EXPECT_EQ(matchFontTrait(mixed, FontManager::BoldFontMask, {6, 4}), HVFontTraitMatchNone);
    EXPECT_EQ(matchFontTrait(AttributedString("no font", {{colorKey, QColor(Qt::red)}}), FontManager::BoldFontMask),
              HVFontTraitMatchNoFont);

    const AttributedString allBold = attributedStringWithHaveFontTrait(mixed, FontManager::BoldFontMask);
    EXPECT_EQ(matchFontTrait(allBold, FontManager::BoldFontMask), HVFontTraitMatchAll);
    const AttributedString noneBold = attributedStringWithNotHaveFontTrait(mixed, FontManager::BoldFontMask);
    EXPECT_EQ(matchFontTrait(noneBold, FontManager::BoldFontMask), HVFontTraitMatchNone);
    const AttributedString italicPart = attributedStringWithHaveFontTrait(mixed, FontManager::ItalicFontMask, {3, 4});
    EXPECT_EQ(italicPart.string(), "d pl");
    EXPECT_EQ(matchFontTrait(italicPart, FontManager::ItalicFontMask), HVFontTraitMatchAll);
}

TEST(AttributedStringHVKitAdditions, RemovingBaseAttributesLeavesDifferences)
{
    AttributedString text("x");
    text.setAttributes({{fontKey, pixelFont("Helvetica", 14, true)}, {colorKey, QColor(Qt::red)}}, {0, 1});
    const QVariantMap base{{fontKey, pixelFont("Helvetica", 12)}, {colorKey, QColor(Qt::black)}};
    const QVariantMap differences = attributedStringByRemovingAttributes(text, base, {0, 1}).attributesAtIndex(0);
    EXPECT_EQ(differences, (QVariantMap{{colorKey, QColor(Qt::red)},
                                        {NSFontTraitMaskAttributeName, 2u},
                                        {NSFontPointSizeRelativeAttributeName, 2}}));

    AttributedString same("y", base);
    EXPECT_TRUE(attributedStringByRemovingAttributes(same, base, {0, 1}).attributesAtIndex(0).isEmpty());

    EXPECT_EQ(fontMaskFromFont(pixelFont("Helvetica", 12, true, true), pixelFont("Helvetica", 12)),
              unsigned(FontManager::UnboldFontMask | FontManager::UnitalicFontMask));
    EXPECT_EQ(fontMaskFromFont(pixelFont("Helvetica", 12), pixelFont("Helvetica", 20)), 0u);
    EXPECT_EQ(fontSizeFromFont(pixelFont("Helvetica", 20), pixelFont("Helvetica", 12)), -8);
}

TEST(AttributedStringHVKitAdditions, Words)
{
    AttributedString text(" a  bc d");
    text.setAttributes({{colorKey, QColor(Qt::red)}}, {4, 2});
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
            coloured = word.attributeAtIndex(colorKey, 1) == QVariant(QColor(Qt::red));
    });
    EXPECT_TRUE(coloured);
    int calls = 0;
    enumerateWordsUsingBlock(AttributedString(" \n "), [&](const AttributedString &, bool *) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
