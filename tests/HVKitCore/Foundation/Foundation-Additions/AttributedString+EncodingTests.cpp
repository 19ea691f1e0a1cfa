/*
 * Checks the conversion of attributed strings to and from lists of run dictionaries, and between
 * system font attributes and the universal TB attributes. Writing turns each attributed stretch
 * into a dictionary with location, length and unprefixed keys; reading checks every such run
 * against the text and puts the prefix back. The font conversion stores only what differs from a
 * base font given in the style, so the same style is needed to get the fonts back. The round trip
 * tests chain these steps through a property list file, and the error tests fix the codes and
 * messages.
 */
#include "AttributedString+Encoding.h"

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/FontDescriptor.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::AttributedString;
using platform::Error;
using platform::OrderedDictionary;
using namespace Encoding;

const QString fontKey = AttributedString::FontAttributeName;
const QString colorKey = AttributedString::ForegroundColorAttributeName;
// The font tests compare against this family, so it has to be available where they run.
const QString family = QStringLiteral("DejaVu Sans");

QFont pixelFont(const QString &name, int size, int weight = QFont::Normal, QFont::Style style = QFont::StyleNormal)
{
    QFont font(name);
    // Sized in pixels, so pointSizeF of such a font is -1; the test about size units builds its
    // own font in points.
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    font.setStyle(style);
    return font;
}

// Builds a run as a plist would hold it, with location and length ahead of the attributes. The
// range is not checked, so the failure cases can pass negative or oversized values.
OrderedDictionary run(qint64 location, qint64 length, std::initializer_list<std::pair<QString, QVariant>> attributes = {})
{
    OrderedDictionary dictionary{{"location", location}, {"length", length}};
    for (const auto &[key, value] : attributes)
        dictionary.insert(key, value);
    return dictionary;
}

TEST(AttributedStringEncoding, UnderlineStylesMapToTheirTexts)
{
    // Only the exact values 0, 1, 2 and 9 have a text of their own. Any other number, even one
    // with extra bits such as 0x201, is written as "none".
    const QList<std::pair<qint64, QString>> table{
        {0, "none"}, {1, "single"}, {2, "thick"}, {9, "double"}, {3, "none"}, {0x201, "none"}, {-1, "none"}};
    for (const auto &[style, text] : table)
        EXPECT_EQ(attributeValueForUnderlineStyle(style), text) << style;
    for (const auto &[text, style] : QList<std::pair<QString, qint64>>{{"none", 0}, {"single", 1}, {"thick", 2}, {"double", 9}})
        EXPECT_EQ(underlineStyleForAttributeValue(text), QVariant(style)) << text.toStdString();

    Error error;
    // Texts are matched with regard to case, and an invalid QVariant signals the failure; it
    // differs from the valid 0 that "none" gives.
    EXPECT_FALSE(underlineStyleForAttributeValue("Single", &error).isValid());
    EXPECT_EQ(error.domain(), TBErrorDomain);
    EXPECT_EQ(error.code(), 31);
    EXPECT_EQ(error.localizedDescription(), "Invalid underline style value Single");
}

TEST(AttributedStringEncoding, NilFailFillsTheErrorWhenGiven)
{
    Error error;
    EXPECT_FALSE(nilFail(&error, "bad %1 and %2", QStringLiteral("run"), 7).isValid());
    EXPECT_EQ(error.code(), 33);
    EXPECT_EQ(error.domain(), TBErrorDomain);
    EXPECT_EQ(error.localizedDescription(), "bad run and 7");
    // The error pointer is optional; the invalid result alone still signals failure.
    EXPECT_FALSE(nilFail(nullptr, "no out-pointer").isValid());
}

TEST(AttributedStringEncoding, WritesRunDictionariesInOrder)
{
    AttributedString text("plain single red");
    // "single" covers indexes 6 to 11 and "red" 13 to 15. The text around them has no attributes.
    text.addAttribute(TBUnderlineStyleAttributeName, 1, {6, 6});
    text.addAttribute(TBForegroundColorAttributeName, QColor(255, 0, 0), {13, 3});
    text.addAttribute(TBFontSizeAttributeName, 14.0, {13, 3});
    text.addAttribute("TBcustom", "kept", {13, 3});

    Error error;
    const auto plist = attributesPListWithError(text, &error);
    ASSERT_TRUE(plist);
    EXPECT_TRUE(error.isNull());
    // Stretches without attributes produce no dictionary, so only the two attributed words appear.
    ASSERT_EQ(plist->size(), 2);

    const auto first = plist->at(0).value<OrderedDictionary>();
    // Keys lose their TB prefix and start in lower case: TBUnderlineStyle becomes underlineStyle,
    // and its number becomes text.
    EXPECT_EQ(first, run(6, 6, {{"underlineStyle", "single"}}));
    // The comparison above treats equal integers of different types as equal, so the stored type
    // needs its own check.
    EXPECT_EQ(first.value("location").metaType(), QMetaType::fromType<quint64>());

    const auto second = plist->at(1).value<OrderedDictionary>();
    // "TBcustom" < "TBFontSize" < "TBForegroundColor" without regard to case.
    EXPECT_EQ(second.keys(), QStringList({"location", "length", "custom", "fontSize", "foregroundColor"}));
    EXPECT_EQ(second.value("fontSize"), 14.0);
    EXPECT_EQ(second.value("custom"), "kept");
    const auto color = second.value("foregroundColor").value<OrderedDictionary>();
    EXPECT_EQ(color.keys(), QStringList({"red", "green", "blue", "alpha"}));
    // Components are written as fractions, so 255 becomes 1.0.
    EXPECT_EQ(color.value("red"), 1.0);
}

TEST(AttributedStringEncoding, WritingWithoutAttributesAnswersNothing)
{
    // Text without attributes gives no list at all, which callers must tell apart from an empty
    // one.
    EXPECT_FALSE(attributesPListWithError(AttributedString("no runs")));
    EXPECT_FALSE(attributesPListWithError(AttributedString()));
}

TEST(AttributedStringEncoding, WritingKeepsGoingPastValuesItCannotWrite)
{
    AttributedString text("ab");
    // An invalid colour and a CMYK colour both fail to be written, one in each run.
    text.addAttribute(TBForegroundColorAttributeName, QColor(), {0, 1});
    text.addAttribute(TBForegroundColorAttributeName, QColor(Qt::cyan).toCmyk(), {1, 1});
    text.addAttribute(TBUnderlineStyleAttributeName, 2, {1, 1});

    Error error;
    const auto plist = attributesPListWithError(text, &error);
    ASSERT_TRUE(plist);
    ASSERT_EQ(plist->size(), 2);
    // The failed attribute is left out but its run stays, here with nothing besides location and
    // length.
    EXPECT_EQ(plist->at(0).value<OrderedDictionary>(), run(0, 1));
    EXPECT_EQ(plist->at(1).value<OrderedDictionary>(), run(1, 1, {{"underlineStyle", "thick"}}));
    // Two failures become one error holding both.
    EXPECT_EQ(error.domain(), TBErrorDomain);
    // The first failure is not overwritten by the second; both are kept beneath one outer error.
    EXPECT_EQ(TBExtensions::underlyingErrors(error).size(), 2);
    EXPECT_EQ(TBExtensions::underlyingErrors(error).first().code(), 33);
}

TEST(AttributedStringEncoding, ReadsRunsBack)
{
    // The runs cover 0 to 3, 2 to 4 and 4 to 5, so they overlap in places. Ordered dictionaries
    // and plain maps are both accepted as runs, and a plain map also as a colour.
    const QVariantList plist{
        QVariant::fromValue(run(0, 4, {{"underlineStyle", "double"}, {"fontSize", 12.5}})),
        QVariantMap{{"location", 2}, {"length", 3}, {"unknownThing", 42}, {"foregroundColor", QVariantMap{{"red", 0.0}, {"green", 1.0}, {"blue", 0.0}}}},
        QVariant::fromValue(run(4, 2, {{"strikethroughStyle", "none"}})),
    };
    Error error;
    const auto text = attributedStringWithString("abcdef", plist, &error);
    ASSERT_TRUE(text) << error.description().toStdString();
    EXPECT_EQ(text->attributeAtIndex(TBUnderlineStyleAttributeName, 0), 9);
    EXPECT_EQ(text->attributeAtIndex(TBFontSizeAttributeName, 3), 12.5);
    // An unknown key gets the TB prefix and a capital first letter, and its value is taken over
    // unchanged.
    EXPECT_EQ(text->attributeAtIndex("TBUnknownThing", 2), 42);
    // Without an alpha entry the colour is opaque.
    EXPECT_EQ(text->attributeAtIndex(TBForegroundColorAttributeName, 4).value<QColor>(), QColor(0, 255, 0));
    // "none" is stored as an explicit 0, which differs from the attribute being absent, as at
    // index 3.
    EXPECT_EQ(text->attributeAtIndex(TBStrikethroughStyleAttributeName, 5), 0);
    EXPECT_FALSE(text->attributeAtIndex(TBStrikethroughStyleAttributeName, 3).isValid());
    // Location 0 and length 4 end before index 4.
    EXPECT_FALSE(text->attributeAtIndex(TBUnderlineStyleAttributeName, 4).isValid());

    const auto plain = attributedStringWithString("text", {});
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, AttributedString("text"));
}

TEST(AttributedStringEncoding, LaterRunsOverrideEarlierOnes)
{
    const auto text = attributedStringWithString(
        "abcd", {QVariant::fromValue(run(0, 4, {{"fontWeight", 400}})), QVariant::fromValue(run(1, 2, {{"fontWeight", 700}}))});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->attributeAtIndex(TBFontWeightAttributeName, 0), 400);
    // The later run replaces the weight at 1 and 2 only; index 3 keeps the 400 of the first run.
    EXPECT_EQ(text->attributeAtIndex(TBFontWeightAttributeName, 2), 700);
    EXPECT_EQ(text->attributeAtIndex(TBFontWeightAttributeName, 3), 400);
}

TEST(AttributedStringEncoding, ReadingFailsAtTheFirstBadRun)
{
    struct Case
    {
        const char *name;
        QString string;
        QVariant run;
        qint64 code;
        // Only the start of the message, since some messages go on with details of the run.
        QString message;
    };
    // A location must lie inside the text, so 3 in "abc" fails even with length 0. The length may
    // not exceed what remains after the location. The huge length would overflow if it were added
    // to the location, so the bound has to hold without that sum. Code 31 comes from the underline
    // text parser and reaches the caller unchanged.
    const QList<Case> cases{
        {"no length", "abc", QVariantMap{{"location", 0}}, 33, "Attributed string has wrong or missing location or length: "},
        {"text location", "abc", QVariantMap{{"location", "0"}, {"length", 1}}, 33, "Attributed string has wrong or missing location or length: "},
        {"not a dictionary", "abc", QVariant(5), 33, "Attributed string has wrong or missing location or length: "},
        {"empty text", "", QVariant::fromValue(run(0, 0)), 33, "Attributed string run has wrong location: "},
        {"location at end", "abc", QVariant::fromValue(run(3, 0)), 33, "Attributed string run has wrong location: "},
        {"negative location", "abc", QVariant::fromValue(run(-1, 2)), 33, "Attributed string run has wrong location: "},
        {"past the end", "abc", QVariant::fromValue(run(1, 3)), 33, "Attributed string run has wrong length: "},
        {"negative length", "abc", QVariant::fromValue(run(1, -1)), 33, "Attributed string run has wrong length: "},
        {"huge length", "abc", QVariant::fromValue(run(1, std::numeric_limits<qint64>::max())), 33, "Attributed string run has wrong length: "},
        {"underline number", "abc", QVariant::fromValue(run(0, 1, {{"underlineStyle", 1}})), 33, "Wrong format for key TBUnderlineStyle"},
        {"underline text", "abc", QVariant::fromValue(run(0, 1, {{"strikethroughStyle", "wavy"}})), 31, "Invalid underline style value wavy"},
        {"colour", "abc", QVariant::fromValue(run(0, 1, {{"foregroundColor", 3}})), 33, "Could not parse color data from pList"},
    };
    for (const Case &c : cases) {
        Error error;
        // A good run before the bad one does not save the read.
        const QVariantList plist{QVariantMap{{"location", 0}, {"length", 0}, {"fontSize", 3}}, c.run};
        const QString string = c.string;
        // In an empty text even the good run at location 0 would fail, so there the bad run is
        // read alone.
        EXPECT_FALSE(attributedStringWithString(string, string.isEmpty() ? QVariantList{c.run} : plist, &error)) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        EXPECT_TRUE(error.localizedDescription().startsWith(c.message)) << c.name << ": " << error.localizedDescription().toStdString();
    }
    // A run that ends exactly at the end of the text is fine.
    EXPECT_TRUE(attributedStringWithString("abc", {QVariant::fromValue(run(1, 2, {{"fontSize", 9}}))}));
}

TEST(AttributedStringEncoding, RoundTripsThroughAPropertyListFile)
{
    AttributedString text("Heading, body and a link");
    text.addAttribute(TBFontSizeAttributeName, 18.0, {0, 7});
    text.addAttribute(TBFontWeightAttributeName, 700, {0, 7});
    text.addAttribute(TBUnderlineStyleAttributeName, 1, {20, 4});
    text.addAttribute(TBStrikethroughStyleAttributeName, 9, {9, 4});
    // The colour spans "a link" and the underline only "link", so the text is split into runs
    // where they overlap. A quarter cannot be held exactly in 8 bits (0.25 * 255 = 63.75), so a
    // detour through whole 0 to 255 components would break the comparison at the end.
    text.addAttribute(TBForegroundColorAttributeName, QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.75f), {18, 6});
    text.addAttribute(TBFontFamilyAttributeName, family, {14, 3});

    const auto written = attributesPListWithError(text);
    ASSERT_TRUE(written);
    for (const auto format : {platform::PropertyList::Format::Xml, platform::PropertyList::Format::Binary}) {
        QTemporaryDir folder;
        const QString path = folder.filePath("runs.plist");
        {
            // The file closes at the end of this block, which puts all data on disk before it is
            // opened again for reading.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(platform::PropertyList::write(*written, format));
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Error error;
        // Reading into ordered dictionaries gives the type the writer produced, so the lists can
        // be compared directly.
        const QVariant read = platform::PropertyList::read(file.readAll(), &error, nullptr,
                                                           platform::PropertyList::OrderedDictionaries);
        ASSERT_TRUE(error.isNull()) << error.description().toStdString();
        EXPECT_EQ(read.toList(), *written);

        const auto back = attributedStringWithString(text.string(), read.toList(), &error);
        ASSERT_TRUE(back) << error.description().toStdString();
        EXPECT_EQ(*back, text);
        // Writing the restored text again gives the same list, so nothing drifts over repeated
        // trips.
        EXPECT_EQ(attributesPListWithError(*back), written);
    }
}

TEST(AttributedStringEncoding, SystemToUniversalKeepsOnlyFontDifferences)
{
    const QFont base = pixelFont(family, 13);
    const QVariantMap style{{fontKey, base}};
    AttributedString text("plain bold other");
    // The three ranges cover "plain ", "bold " and "other", and the last two replace the whole
    // attribute set of their stretch.
    text.setAttributes({{fontKey, base}, {colorKey, QColor(Qt::red)}, {AttributedString::UnderlineStyleAttributeName, 1}}, {0, 6});
    text.setAttributes({{fontKey, pixelFont(family, 13, QFont::Bold)}}, {6, 5});
    text.setAttributes({{fontKey, pixelFont("DejaVu Serif", 20, QFont::Normal, QFont::StyleItalic)}}, {11, 5});

    const AttributedString universal = attributedStringByConvertingSystemToUniversalUsingStyle(text, style);
    EXPECT_NE(universal, text);
    // Same font as the base: no attributes left, colour and underline dropped.
    EXPECT_TRUE(universal.attributesAtIndex(0).isEmpty());
    // Family and size equal the base and are left out. Boldness appears twice, as a weight and as
    // a symbolic trait.
    EXPECT_EQ(universal.attributesAtIndex(6),
              (QVariantMap{{TBFontWeightAttributeName, 700},
                           {TBFontSymbolicAttributeName, quint32(platform::FontDescriptor::BoldTrait)}}));
    // Family, size and slant all differ from the base, so each is stored, while the normal weight
    // is not.
    EXPECT_EQ(universal.attributesAtIndex(11),
              (QVariantMap{{TBFontFamilyAttributeName, "DejaVu Serif"},
                           {TBFontSizeAttributeName, 20.0},
                           {TBFontSlantAttributeName, int(QFont::StyleItalic)},
                           {TBFontSymbolicAttributeName, quint32(platform::FontDescriptor::ItalicTrait)}}));

    AttributedString inPlace = text;
    // The version that changes its argument must agree with the one that returns a copy.
    convertAttributesSystemToUniversalUsingStyle(inPlace, style);
    EXPECT_EQ(inPlace, universal);
}

TEST(AttributedStringEncoding, RichTextRoundTripsThroughUniversalAttributesAndAFile)
{
    const QFont base = pixelFont(family, 13);
    const QVariantMap style{{fontKey, base}};
    AttributedString text("plain bold italic mono serif large");
    // The ranges follow one another from 0 to 34 without gaps, so every character has a font to
    // compare. Each differs from the base in its own way.
    text.setAttributes({{fontKey, base}}, {0, 6});
    text.setAttributes({{fontKey, pixelFont(family, 13, QFont::Bold)}}, {6, 5});
    text.setAttributes({{fontKey, pixelFont(family, 13, QFont::Normal, QFont::StyleItalic)}}, {11, 7});
    QFont mono = pixelFont("DejaVu Sans Mono", 13);
    // QFont equality takes the fixed pitch flag into account, so it has to survive the trip as
    // well.
    mono.setFixedPitch(true);
    text.setAttributes({{fontKey, mono}}, {18, 5});
    // Oblique and italic are separate styles, so a mere slanted flag would not bring this font
    // back.
    text.setAttributes({{fontKey, pixelFont("DejaVu Serif", 13, QFont::Bold, QFont::StyleOblique)}}, {23, 6});
    text.setAttributes({{fontKey, pixelFont(family, 30)}}, {29, 5});

    const auto written = attributesPListWithError(attributedStringByConvertingSystemToUniversalUsingStyle(text, style));
    ASSERT_TRUE(written);
    QTemporaryDir folder;
    const QString path = folder.filePath("text.plist");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::write(*written, platform::PropertyList::Format::Xml));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QVariant read = platform::PropertyList::read(file.readAll(), nullptr, nullptr,
                                                       platform::PropertyList::OrderedDictionaries);
    const auto universal = attributedStringWithString(text.string(), read.toList());
    ASSERT_TRUE(universal);
    // "plain " equals the base font and has no run in the file, so its font can only come from the
    // style passed here.
    const AttributedString back = attributedStringByConvertingUniversalToSystemUsingStyle(*universal, style);
    // Comparing character by character names the first index that differs; the comparison of the
    // whole text afterwards also catches leftover universal attributes.
    for (qsizetype i = 0; i < text.length(); ++i) {
        EXPECT_EQ(back.attributeAtIndex(fontKey, i).value<QFont>(), text.attributeAtIndex(fontKey, i).value<QFont>())
            << i << " " << back.attributeAtIndex(fontKey, i).value<QFont>().toString().toStdString();
    }
    EXPECT_EQ(back, text);
}

TEST(AttributedStringEncoding, UniversalToSystemFallsBackToTheBaseFont)
{
    QFont base = pixelFont(family, 13);
    // The underline marks the base font, so the results below show that it is taken over whole and
    // not rebuilt from family and size.
    base.setUnderline(true);
    AttributedString text("unknown family, bad weight");
    text.setAttributes({{TBFontFamilyAttributeName, "No Such Family Anywhere"}, {TBUnderlineStyleAttributeName, 1}}, {0, 15});
    // QFont weights run from 1 to 1000, so 5000 cannot be applied.
    text.setAttributes({{TBFontWeightAttributeName, 5000}}, {15, 11});

    const AttributedString system = attributedStringByConvertingUniversalToSystemUsingStyle(text, {{fontKey, base}});
    // The universal attributes are gone after the conversion, including the underline style, which
    // does not turn into a system attribute here.
    EXPECT_EQ(system.attributesAtIndex(0), (QVariantMap{{fontKey, base}}));
    EXPECT_EQ(system.attributesAtIndex(20), (QVariantMap{{fontKey, base}}));

    // Without a base font nothing matches an unknown family, and the run stays without a font.
    AttributedString inPlace = text;
    convertAttributesUniversalToSystemUsingStyle(inPlace, {});
    EXPECT_TRUE(inPlace.attributesAtIndex(0).isEmpty());
}

TEST(AttributedStringEncoding, UniversalToSystemKeepsTheBaseSizeUnit)
{
    QFont base(family);
    base.setPointSizeF(11.5);
    AttributedString text("points");
    // The size attribute carries no unit. It is read in the unit of the base font, here points,
    // and covers only the first three characters.
    text.setAttributes({{TBFontSizeAttributeName, 14.5}}, {0, 3});
    const AttributedString system = attributedStringByConvertingUniversalToSystemUsingStyle(text, {{fontKey, base}});
    EXPECT_EQ(system.attributeAtIndex(fontKey, 0).value<QFont>().pointSizeF(), 14.5);
    // Characters without universal attributes still receive the base font.
    EXPECT_EQ(system.attributeAtIndex(fontKey, 4).value<QFont>(), base);
}

} // namespace
