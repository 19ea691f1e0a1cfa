#include "PropertyListSerialization+TBYAMLSupportPatch.h"
#include "String+NSStringJSONCompatibility.h"
#include "TBYAMLParser.h"

#include "Error+TBExtensions.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"

#include <QSet>

#include <gtest/gtest.h>

using platform::Date;

namespace {

QVariant read(const QByteArray &yaml, unsigned options = TBYAMLParser::defaultOptions, platform::Error *error = nullptr)
{
    return TBYAMLParser::sharedGMTParser().propertyListFromYAMLData(yaml, options, 0, error);
}

TEST(TBYAMLParser, RecognisesPlainScalarsByOption)
{
    const QVariant map = read("a: 1\nb: [true, 0x10, 2.5, '3', nil, 0x1.8p1, 1.5e3, -4]\n");
    ASSERT_EQ(map.metaType().id(), QMetaType::QVariantMap);
    EXPECT_EQ(map.toMap().value("a"), QVariant(qint64(1)));
    const QVariantList b = map.toMap().value("b").toList();
    ASSERT_EQ(b.size(), 8);
    EXPECT_EQ(b[0].metaType().id(), QMetaType::Bool);
    EXPECT_TRUE(b[0].toBool());
    EXPECT_EQ(b[1].metaType().id(), QMetaType::Double);
    EXPECT_EQ(b[1].toDouble(), 16.0);
    EXPECT_EQ(b[2], QVariant(2.5));
    EXPECT_EQ(b[3], QVariant(QStringLiteral("3")));
    EXPECT_TRUE(platform::isNull(b[4]));
    EXPECT_EQ(b[5].toDouble(), 3.0);
    EXPECT_EQ(b[6], QVariant(qint64(1500)));
    EXPECT_EQ(b[7], QVariant(qint64(-4)));

    // Without an option its texts stay strings; quoted texts are always strings.
    EXPECT_EQ(read("123", 0), QVariant(QStringLiteral("123")));
    EXPECT_EQ(read("123", TBYAMLOptionNumbers), QVariant(qint64(123)));
    EXPECT_EQ(read("'123'", TBYAMLOptionNumbers), QVariant(QStringLiteral("123")));
    EXPECT_EQ(read("true", TBYAMLOptionNumbers), QVariant(QStringLiteral("true")));
    EXPECT_EQ(read("nil", TBYAMLOptionBooleans), QVariant(QStringLiteral("nil")));
    EXPECT_EQ(read("0x10", TBYAMLOptionNumbers), QVariant(QStringLiteral("0x10")));
    EXPECT_EQ(read("12 apples"), QVariant(QStringLiteral("12 apples")));
    EXPECT_EQ(read("True"), QVariant(QStringLiteral("True")));
}

TEST(TBYAMLParser, ReadsDatesInTheirZoneOrTheCalendars)
{
    const double utc9 = 1767258000.0; // 2026-01-01T09:00:00Z
    struct Case
    {
        const char *text;
        double since1970;
    };
    const Case cases[] = {
        {"2026-01-01T09:00:00Z", utc9},
        {"2026-01-01T10:00:00.500+01:00", utc9 + 0.5},
        {"2026-01-01T10:00:00.500GMT+01:00", utc9 + 0.5},
        {"2026-01-01 04:00:00 -05:00", utc9},
        {"2026-01-01 10:00+0100", utc9},
        {"2026-01-01T09:00:00", utc9},
        {"2026-01-01", utc9 - 9 * 3600},
    };
    for (const Case &c : cases) {
        const QVariant value = read(c.text);
        ASSERT_EQ(value.metaType(), QMetaType::fromType<Date>()) << c.text;
        EXPECT_EQ(value.value<Date>().timeIntervalSince1970(), c.since1970) << c.text;
    }
    // A zone-less text is read in the parser's calendar.
    TBYAMLParser berlin(QTimeZone("Europe/Berlin"));
    EXPECT_EQ(berlin.propertyListFromYAMLData("2026-01-01T10:00:00", 63).value<Date>().timeIntervalSince1970(), utc9);
    EXPECT_EQ(read("1-2-3 go"), QVariant(QStringLiteral("1-2-3 go")));
    EXPECT_EQ(read("2026-01-01", TBYAMLOptionNumbers), QVariant(QStringLiteral("2026-01-01")));
    EXPECT_TRUE(TBYAMLParser::mayStringContainDate("a-b-c"));
    EXPECT_FALSE(TBYAMLParser::mayStringContainDate("a-b"));
}

TEST(TBYAMLParser, MappingsSetsAndDocuments)
{
    EXPECT_EQ(read("a:\nb:\n").value<QSet<QString>>(), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(read("? a\n? b\n").value<QSet<QString>>(), (QSet<QString>{"a", "b"}));
    // Mixing empty and other values reads as nothing, and drops only that document.
    EXPECT_FALSE(read("a: 1\nb:\n").isValid());
    EXPECT_EQ(read("--- {a: 1, b: }\n--- 2\n"), QVariant(qint64(2)));
    EXPECT_EQ(read("--- 1\n--- 2\n"), QVariant(QVariantList{qint64(1), qint64(2)}));
    EXPECT_EQ(read("--- 1\n"), QVariant(qint64(1)));
    // A nested mapping that cannot be read fails what holds it.
    EXPECT_FALSE(read("outer:\n  inner: {a: 1, b: }\n  other: 2\n").isValid());
    EXPECT_FALSE(read("").isValid());
    EXPECT_FALSE(read("# only a comment\n").isValid());
    // An empty sequence element is null; an alias gets no value.
    EXPECT_EQ(read("- \n- x\n").toList().size(), 2);
    EXPECT_TRUE(platform::isNull(read("- \n- x\n").toList().value(0)));
    EXPECT_EQ(read("- &a x\n- *a\n- y\n"), QVariant(QVariantList{"x", "y"}));

    const QVariant ordered = read("zeta: 1\nalpha: 2\nmid: 3\n", 63 | TBYAMLOptionOrderedDictionaries);
    ASSERT_EQ(ordered.metaType(), QMetaType::fromType<platform::OrderedDictionary>());
    EXPECT_EQ(ordered.value<platform::OrderedDictionary>().keys(), (QStringList{"zeta", "alpha", "mid"}));
    EXPECT_EQ(read("{}", 63 | TBYAMLOptionOrderedDictionaries).metaType(),
              QMetaType::fromType<platform::OrderedDictionary>());
}

TEST(TBYAMLParser, BinaryDataByOption)
{
    const QByteArray yaml = "!!binary |\n  AAH+IGJpbmFyeQ==\n";
    EXPECT_EQ(read(yaml), QVariant(QByteArray("\x00\x01\xfe binary", 10)));
    EXPECT_EQ(read(yaml, TBYAMLOptionNumbers), QVariant(QStringLiteral("AAH+IGJpbmFyeQ==\n")));
    // Text that is no Base64 gives no value.
    EXPECT_FALSE(read("- !!binary abc\n- 1\n").isValid());
}

TEST(TBYAMLParser, ReportsParseErrors)
{
    platform::Error error;
    EXPECT_FALSE(read("a: [1, 2\nb: 3\n", 63, &error).isValid());
    EXPECT_EQ(error.domain(), TBErrorDomain);
    EXPECT_EQ(error.code(), 30);
    EXPECT_TRUE(error.localizedDescription().startsWith("YAML parse error at index: ")) << error.localizedDescription().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(" line: ")) << error.localizedDescription().toStdString();

    platform::Error none;
    EXPECT_FALSE(read("", 63, &none).isValid());
    EXPECT_TRUE(none.isNull());
}

TEST(TBYAMLParser, DeepNestingIsRefusedNotOverflowed)
{
    const QByteArray deep = QByteArray(2000, '[') + QByteArray(2000, ']');
    EXPECT_FALSE(read(deep).isValid());
    const QByteArray fine = QByteArray(100, '[') + QByteArray(100, ']');
    EXPECT_TRUE(read(fine).isValid());
}

TEST(TBYAMLParser, SniffingReader)
{
    struct Case
    {
        QByteArray data;
        bool yaml;
    };
    const Case cases[] = {
        {"<?xml version", false}, {"bplist00", false}, {"<dict>", false}, {"<array>", false},
        {"{\"a\": 1}", false},     {"(a, b)", false},   {"a: 1", false},   {"\xc3\xa4\xc3\xa4\xc3", false},
        {"---\na: 1\n", true},     {"key: value", true}, {"- a\n- b", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TBYAMLParser::doesDataContainYAMLFile(c.data), c.yaml) << c.data.constData();

    EXPECT_EQ(TBYAMLSupportPatch::propertyListWithData("---\nkey: [1, nil]\n", 0),
              QVariant(QVariantMap{{"key", QVariantList{qint64(1), platform::null()}}}));
    const QByteArray xml = platform::PropertyList::write(QVariantMap{{"key", "value"}}, platform::PropertyList::Format::Xml);
    EXPECT_EQ(TBYAMLSupportPatch::propertyListWithData(xml, 0), QVariant(QVariantMap{{"key", "value"}}));
}

TEST(NSStringJSONCompatibility, JSONValue)
{
    EXPECT_EQ(NSStringJSONCompatibility::JSONValue("{\"a\": [1, \"x\"]}"),
              QVariant(QVariantMap{{"a", QVariantList{1.0, "x"}}}));
    EXPECT_TRUE(platform::isNull(NSStringJSONCompatibility::JSONValue("[null]").toList().value(0)));
    EXPECT_FALSE(NSStringJSONCompatibility::JSONValue("not json").isValid());
}

} // namespace
