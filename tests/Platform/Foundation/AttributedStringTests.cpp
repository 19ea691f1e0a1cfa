/*
 * Checks a string that carries attributes over ranges, by turning it into a list of runs and
 * comparing whole layouts after a change. A range is a location and a length, not a start and an
 * end. The cases cover how runs split and merge, how substrings and enumeration cut them, and
 * which attributes replaced or appended text gets.
 */
#include "Platform/Foundation/AttributedString.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

using platform::AttributedString;
using Range = AttributedString::Range;

// The runs as (text, attributes) pairs, for comparing whole layouts at once.
QList<std::pair<QString, QVariantMap>> runsOf(const AttributedString &text)
{
    QList<std::pair<QString, QVariantMap>> runs;
    // The stop flag is left alone, so the enumeration covers the whole text. For an empty text the
    // range is {0, 0} and the list stays empty.
    text.enumerateAttributesInRange({0, text.length()}, [&](const QVariantMap &attributes, Range range, bool *) {
        runs.append({text.string().mid(range.location, range.length), attributes});
    });
    return runs;
}

const QVariantMap red{{AttributedString::ForegroundColorAttributeName, QColor(Qt::red)}};
const QVariantMap link{{AttributedString::LinkAttributeName, QStringLiteral("https://example.org")}};

TEST(AttributedString, RunsSplitAndMergeAsAttributesChange)
{
    AttributedString text("abcdef");
    text.setAttributes(red, {1, 2});
    EXPECT_EQ(runsOf(text), (QList<std::pair<QString, QVariantMap>>{{"a", {}}, {"bc", red}, {"def", {}}}));

    // Setting the same attributes on the neighbour merges the runs again.
    text.setAttributes(red, {3, 1});
    Range effective;
    // The lookup is for "c" alone, but the range reported is the whole merged run "bcd".
    EXPECT_EQ(text.attributesAtIndex(2, &effective), red);
    EXPECT_EQ(effective, (Range{1, 3}));

    QVariantMap both = red;
    both.insert(link);
    // Adding keeps what is there: "c" and "d" were red and now have both attributes, while "e"
    // gets only the link.
    text.addAttribute(AttributedString::LinkAttributeName, link.first(), {2, 3});
    EXPECT_EQ(runsOf(text), (QList<std::pair<QString, QVariantMap>>{
                                {"a", {}}, {"b", red}, {"cd", both}, {"e", link}, {"f", {}}}));
    // The range also covers characters without the attribute, which must be left as they are.
    text.removeAttribute(AttributedString::LinkAttributeName, {0, 6});
    text.removeAttribute(AttributedString::ForegroundColorAttributeName, {0, 6});
    EXPECT_EQ(runsOf(text), (QList<std::pair<QString, QVariantMap>>{{"abcdef", {}}}));
    EXPECT_EQ(text, AttributedString("abcdef"));
}

TEST(AttributedString, SubstringsEnumerationAndReplacement)
{
    AttributedString text("plain red plain");
    text.setAttributes(red, {6, 3});
    // Characters 4 to 10 are "n red p", so both plain runs are cut and the red one is kept whole.
    const AttributedString middle = text.attributedSubstringFromRange({4, 7});
    EXPECT_EQ(runsOf(middle), (QList<std::pair<QString, QVariantMap>>{{"n ", {}}, {"red", red}, {" p", {}}}));

    // Enumeration cuts runs to the range and ends when the block stops it.
    QList<Range> seen;
    // The range begins inside "red", so the first run is cut to {7, 2}. Without the stop, {9, 6}
    // would follow.
    text.enumerateAttributesInRange({7, 8}, [&](const QVariantMap &, Range range, bool *stop) {
        seen.append(range);
        *stop = true;
    });
    EXPECT_EQ(seen, (QList<Range>{{7, 2}}));

    // New text takes the attributes of the first replaced character.
    text.replaceCharactersInRange({6, 3}, "green");
    EXPECT_EQ(runsOf(text),
              (QList<std::pair<QString, QVariantMap>>{{"plain ", {}}, {"green", red}, {" plain", {}}}));
    // An empty replacement deletes the text, and the red run moves to the start with its
    // attributes.
    text.replaceCharactersInRange({0, 6}, "");
    EXPECT_EQ(text.string(), "green plain");
    EXPECT_EQ(text.attributesAtIndex(0), red);

    AttributedString joined("x", red);
    // Appended text with equal attributes joins the last run instead of starting a new one.
    joined.appendAttributedString(AttributedString("y", red));
    EXPECT_EQ(runsOf(joined), (QList<std::pair<QString, QVariantMap>>{{"xy", red}}));
    EXPECT_EQ(AttributedString().length(), 0);
    EXPECT_TRUE(runsOf(AttributedString()).isEmpty());
}

} // namespace
