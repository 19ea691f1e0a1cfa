/*
 * Checks the string helpers that cut text out of delimiters or tags, strip parts, decode bytes of
 * unknown encoding and join strings. A null string means that nothing was found, so the
 * table-driven tests compare nullness as well as text.
 */
#include "String+Components.h"

#include "Platform/Foundation/Scanner.h"

#include <gtest/gtest.h>

namespace {

TEST(StringComponents, ContentsBetweenDelimiters)
{
    struct Case
    {
        QString text;
        QString expected; // null: no answer
    };
    // Leading blanks inside the delimiters are dropped but trailing ones stay. A missing end
    // delimiter yields the rest of the text, and an end delimiter ahead of the start is ignored,
    // so "a]b[c]" gives "c".
    const Case cases[] = {
        {"a[b]c", "b"},      {"[b]c", "b"},       {"a[ b]c", "b"},  {"a[b ]c", "b "},
        {"a[]c", QString()}, {"abc", QString()},  {"a[bc", "bc"},   {"a]b[c]", "c"},
    };
    for (const Case &c : cases) {
        const QString answer = Components::contentsBetweenString(c.text, "[", "]");
        // Qt treats a null string and an empty one as equal, so the comparison below could not
        // tell them apart alone.
        EXPECT_EQ(answer.isNull(), c.expected.isNull()) << c.text.toStdString();
        EXPECT_EQ(answer, c.expected) << c.text.toStdString();
    }
}

TEST(StringComponents, EnumeratesEachBetweenTextUntilStopped)
{
    QStringList seen;
    // The callback gets a stop flag that is false on entry. Setting it at "b" in the second run
    // ends the enumeration before "c".
    Components::enumerateMatchesForContentsBetweenString("x(a) y(b) z(c)", "(", ")", [&](const QString &t, bool *stop) {
        EXPECT_FALSE(*stop);
        seen << t;
    });
    EXPECT_EQ(seen, (QStringList{"a", "b", "c"}));

    seen.clear();
    Components::enumerateMatchesForContentsBetweenString("x(a) y(b) z(c)", "(", ")", [&](const QString &t, bool *stop) {
        seen << t;
        *stop = t == "b";
    });
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
}

TEST(StringComponents, ScannerStepLeavesScannerAtEndDelimiter)
{
    const QString text = "k=<v>;";
    platform::Scanner scanner(text);
    QString value;
    ASSERT_TRUE(Components::scanner(text, scanner, "<", ">", &value));
    EXPECT_EQ(value, "v");
    // Index 4 is the ">" itself: the step reads up to the end delimiter without consuming it.
    EXPECT_EQ(scanner.scanLocation(), 4);
}

TEST(StringComponents, ContentsOfTag)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    // The first match wins and is trimmed at both ends, line breaks included. An opening tag with
    // attributes does not match, and an unclosed tag gives the remaining text.
    const Case cases[] = {
        {"<a> x </a>", "x"},        {"<a></a>", QString()}, {"<a b='1'>x</a>", QString()},
        {"<a>x", "x"},              {"<b>y</b><a>\n z\n</a><a>w</a>", "z"}, {"no tags", QString()},
    };
    for (const Case &c : cases) {
        const QString answer = Components::contentsOfTag(c.text, "a");
        EXPECT_EQ(answer.isNull(), c.expected.isNull()) << c.text.toStdString();
        EXPECT_EQ(answer, c.expected) << c.text.toStdString();
    }
}

TEST(StringComponents, StrippingTagsPrefixesSuffixesAndDiacritics)
{
    // A stray ">" is removed as well, while the text on both sides of it stays.
    EXPECT_EQ(Components::stringByStrippingTags("a>b<c>d"), "abd");
    EXPECT_EQ(Components::stringByStrippingTags("<p>x<br/>y</p>"), "xy");
    EXPECT_EQ(Components::stringByStrippingPrefix("prefix-rest", "prefix-"), "rest");
    EXPECT_EQ(Components::stringByStrippingPrefix("rest", "prefix-"), "rest");
    EXPECT_EQ(Components::stringByStrippingSuffix("name.gpx", ".gpx"), "name");
    EXPECT_EQ(Components::stringByStrippingSuffix("name.gpx", ".tcx"), "name.gpx");
    // Only letters that decompose into a base letter and a mark change. "Æ", "ø" and "Ł" have no
    // such decomposition and stay.
    EXPECT_EQ(Components::stringByStrippingDiacritics(QStringLiteral("Crème brûlée, Ærø, Łódź")),
              QStringLiteral("Creme brulee, Ærø, Łodz"));
}

TEST(StringComponents, ArbitraryDataFallsBackToLatin1)
{
    // The literal is split before "e" because that letter is a hex digit and would otherwise be
    // read as part of the escape.
    EXPECT_EQ(Components::stringFromArbitraryData(QByteArray("Gr\xc3\xbc\xc3\x9f" "e")), QStringLiteral("Grüße"));
    // 0xFC alone is no UTF-8; as Latin-1 it is "ü".
    EXPECT_EQ(Components::stringFromArbitraryData(QByteArray("Gr\xfc\xdf" "e")), QStringLiteral("Grüße"));
    EXPECT_TRUE(Components::stringFromArbitraryData(QByteArray()).isNull());
    EXPECT_FALSE(Components::stringFromArbitraryData(QByteArray("")).isNull());
    // The bytes are not valid UTF-8, so they are read as Latin-1 and returned re-encoded: each
    // 0xE9 becomes the pair 0xC3 0xA9.
    EXPECT_EQ(Components::stringDataFromArbitraryData(QByteArray("\xe9t\xe9")), QByteArray("\xc3\xa9t\xc3\xa9"));
}

TEST(StringComponents, ContainmentAndJoining)
{
    EXPECT_TRUE(Components::containsSubString("abcdef", "cd"));
    EXPECT_FALSE(Components::containsSubString("abcdef", "CD"));
    EXPECT_TRUE(Components::containedInStrings("b", {"a", "b"}));
    EXPECT_FALSE(Components::containedInStrings("B", {"a", "b"}));
    // The separator goes in only between two parts that both have text.
    EXPECT_EQ(Components::stringByAppendingString("a", "b", ", "), "a, b");
    EXPECT_EQ(Components::stringByAppendingString("a", "", ", "), "a");
    EXPECT_EQ(Components::stringByAppendingString("a", QString(), ", "), "a");
    EXPECT_EQ(Components::stringByAppendingString("", "b", ", "), "b");
}

} // namespace
