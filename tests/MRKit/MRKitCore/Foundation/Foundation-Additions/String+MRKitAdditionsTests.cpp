/*
 * Checks string helpers: base 24 texts and hashes, XML and URL encoding, character stripping, tag
 * and URL parameter handling, and small edits. The tests share no state and compare literal inputs
 * with literal results. Many expectations fix what happens when nothing matches, and this differs
 * by function: the text unchanged, null, an empty set or a lone closing tag. The hash texts build
 * on the base 24 digits, so a change to the alphabet or digit order shows up in both groups.
 */
#include "String+MRKitAdditions.h"

#include "Platform/Foundation/CharacterSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace MRKitAdditions;

namespace {

struct Base24Case
{
    std::uint64_t value;
    const char *text;
};

TEST(StringMRKitAdditionsTests, Base24TextsOfIntegers)
{
    // Digits run from the least significant up: 24 is 0 + 1*24, hence "A" then "C", and 576 is
    // 24*24, hence "AAC". Zero has no digits and gives an empty text.
    const Base24Case cases[] = {
        {0, ""}, {5, "G"}, {23, "9"}, {24, "AC"}, {25, "CC"}, {575, "99"}, {576, "AAC"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stringAsBase24ForInteger(c.value), QString::fromLatin1(c.text)) << c.value;
    // The largest value needs the most digits; every digit comes from the alphabet.
    const QString largest = stringAsBase24ForInteger(std::numeric_limits<std::uint64_t>::max());
    // 2^64 is about 1.8e19, between 24^13 (about 8.8e17) and 24^14 (about 2.1e19), so 14 digits
    // are needed.
    EXPECT_EQ(largest.size(), 14);
    for (QChar c : largest)
        EXPECT_TRUE(QStringView(__base24).contains(c)) << int(c.unicode());
}

TEST(StringMRKitAdditionsTests, Base24AlphabetLeavesOutAmbiguousCharacters)
{
    // A character's position is its digit value, so the order matters as much as the selection.
    const QString alphabet = QString::fromUtf16(__base24);
    EXPECT_EQ(alphabet, QStringLiteral("ACDEFGHJKLMNPQRTWXY34679"));
    // These 12 characters and the 24 of the alphabet together make up the 36 capital letters and
    // digits.
    for (QChar c : QStringLiteral("BIOSUVZ01258"))
        EXPECT_FALSE(alphabet.contains(c)) << int(c.unicode());
}

TEST(StringMRKitAdditionsTests, Djb2Base24HashesAreFixed)
{
    // With no input the hash is djb2's start value 5381 = 5 + 8*24 + 9*576, whose digits 5, 8, 9
    // are G, K, L.
    EXPECT_EQ(stringAsBase24Hash(QString()), QStringLiteral("GKL"));
    // 5381*33 + 97 = 177670, with the digits 22, 10, 20, 12 from the lowest up: 7, M, 4, P.
    EXPECT_EQ(stringAsBase24Hash(QStringLiteral("a")), QStringLiteral("7M4P"));
    EXPECT_EQ(encodedBase24String(QStringLiteral("a")), QStringLiteral("7M4P"));
    for (std::size_t length : {std::size_t(0), std::size_t(3), std::size_t(100)})
        EXPECT_EQ(stringAsBase24HashWithLength(QStringLiteral("a"), length), QStringLiteral("7M4P"));
    // The string hash is the same for equal strings and, being frozen, the same in every run.
    const QString address = QStringLiteral("0x55d0c0ffee10");
    EXPECT_EQ(stringAsBase24ForHash(address), stringAsBase24ForHash(QString(address)));
    EXPECT_NE(stringAsBase24ForHash(address), stringAsBase24ForHash(QStringLiteral("0x55d0c0ffee20")));
    EXPECT_EQ(stringAsBase24ForHash(QString()), QStringLiteral("GKL"));
}

TEST(StringMRKitAdditionsTests, XMLAndURLEncodings)
{
    // The ampersand becomes an underscore, not an entity, so decoding can't bring it back.
    EXPECT_EQ(encodedXMLString(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom _ Jerry"));
    EXPECT_EQ(decodedXMLString(QStringLiteral("it&#39;s")), QStringLiteral("it's"));
    // Reserved characters are escaped too, so the result can stand as one query value; é becomes
    // its two UTF-8 bytes.
    EXPECT_EQ(encodedURLString(QStringLiteral("a b#$&+,/:;=?@é")),
              QStringLiteral("a%20b%23%24%26%2B%2C%2F%3A%3B%3D%3F%40%C3%A9"));
}

TEST(StringMRKitAdditionsTests, StrippingAndRemovingCharacters)
{
    // With true only the ends are stripped and the inner hyphen stays; with false the characters
    // go everywhere. The second argument is a set of characters, not a substring.
    EXPECT_EQ(stripCharacters(QStringLiteral("--a-b--"), QStringLiteral("-"), true), QStringLiteral("a-b"));
    EXPECT_EQ(stripCharacters(QStringLiteral("x-a-b_x"), QStringLiteral("-_x"), false), QStringLiteral("ab"));
    const auto digits = platform::CharacterSet::decimalDigitCharacterSet();
    EXPECT_EQ(stringByRemovingCharactersInSet(QStringLiteral("a1b22c"), digits), QStringLiteral("abc"));
}

TEST(StringMRKitAdditionsTests, ElementOfATag)
{
    const QString text = QStringLiteral("before <name>Route 1</name> after <name>Other</name>");
    // The element ends at the first closing tag, so the second name isn't included.
    EXPECT_EQ(contentsIncludingTag(text, QStringLiteral("name")), QStringLiteral("<name>Route 1</name>"));
    EXPECT_EQ(contentsIncludingTag(QStringLiteral("<gpx><trk>x</trk></gpx>"), QStringLiteral("gpx")),
              QStringLiteral("<gpx><trk>x</trk></gpx>"));
    // Missing opening tag: the closing tag alone; missing closing tag: the rest with it appended.
    EXPECT_EQ(contentsIncludingTag(QStringLiteral("no tags here"), QStringLiteral("name")), QStringLiteral("</name>"));
    // Neither fallback is empty, so testing the result for emptiness doesn't reveal a missing tag.
    EXPECT_EQ(contentsIncludingTag(QStringLiteral("a <name>open end "), QStringLiteral("name")),
              QStringLiteral("<name>open end </name>"));
}

TEST(StringMRKitAdditionsTests, ReplacingElementsAndContents)
{
    const QString text = QStringLiteral("<trk><name>Old</name><desc>d</desc></trk>");
    // replaceTag takes a whole element, while replaceContentsOfTag takes just the inner text and
    // keeps the tags.
    EXPECT_EQ(replaceTag(text, QStringLiteral("name"), QStringLiteral("<name>New</name>")),
              QStringLiteral("<trk><name>New</name><desc>d</desc></trk>"));
    EXPECT_EQ(replaceContentsOfTag(text, QStringLiteral("name"), QStringLiteral("New")),
              QStringLiteral("<trk><name>New</name><desc>d</desc></trk>"));
    // An empty or null replacement removes the whole element.
    EXPECT_EQ(replaceContentsOfTag(text, QStringLiteral("name"), QStringLiteral("")),
              QStringLiteral("<trk><desc>d</desc></trk>"));
    EXPECT_EQ(replaceContentsOfTag(text, QStringLiteral("name"), QString()), QStringLiteral("<trk><desc>d</desc></trk>"));
    // No contents to look for: the text stays as it is (not the string between every character).
    EXPECT_EQ(replaceContentsOfTag(QStringLiteral("<name></name>"), QStringLiteral("name"), QStringLiteral("X")),
              QStringLiteral("<name></name>"));
    // contentsIncludingTag gives "</name>" for such a text; none of that may end up in the result.
    EXPECT_EQ(replaceContentsOfTag(QStringLiteral("plain"), QStringLiteral("name"), QStringLiteral("X")),
              QStringLiteral("plain"));
}

TEST(StringMRKitAdditionsTests, TextsEnclosedByDelimiters)
{
    struct Case
    {
        const char *text;
        QSet<QString> tags;
    };
    // The result is a set, so a repeated name counts once. Of two placeholders that touch, as in
    // "$a$$b$", just the first is found.
    const Case cases[] = {
        {"Dear $name$, your $item$", {QStringLiteral("name"), QStringLiteral("item")}},
        {"$a$$b$", {QStringLiteral("a")}},
        {"$a$ and $a$", {QStringLiteral("a")}},
        {"", {}},
        {"no delimiters", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tagsEnclosedByString(QString::fromLatin1(c.text), QStringLiteral("$")), c.tags) << c.text;
    // A null delimiter encloses nothing, even though the text holds "$".
    EXPECT_TRUE(tagsEnclosedByString(QStringLiteral("a$b$"), QString()).isEmpty());
}

TEST(StringMRKitAdditionsTests, URLParameters)
{
    const QString url = QStringLiteral("https://maps.example/?lat=47.1&lon=8.5&empty=&z");
    EXPECT_EQ(contentsOfURLParam(url, QStringLiteral("lon")), QStringLiteral("8.5"));
    EXPECT_EQ(contentsOfURLParam(url, QStringLiteral("lat")), QStringLiteral("47.1"));
    EXPECT_TRUE(contentsOfURLParam(url, QStringLiteral("zoom")).isNull());
    // A parameter without a value is null just like an absent one, so callers can't tell the two
    // apart.
    EXPECT_TRUE(contentsOfURLParam(url, QStringLiteral("empty")).isNull());
    EXPECT_TRUE(contentsOfURLParam(url, QString()).isNull());
    // The name is matched as a prefix.
    EXPECT_EQ(contentsOfURLParam(QStringLiteral("x?latitude=1"), QStringLiteral("lat")), QStringLiteral("itude=1"));

    // Only the value is percent-encoded; the name goes in as given, space included. The first
    // parameter is joined with "?", a further one with "&".
    EXPECT_EQ(stringByAppendingURLParameter(QStringLiteral("https://h/p"), QStringLiteral("a b"), QStringLiteral("x&y")),
              QStringLiteral("https://h/p?a b=x%26y"));
    EXPECT_EQ(stringByAppendingURLParameter(QStringLiteral("https://h/p?q=1"), QStringLiteral("n"), QStringLiteral("v/w")),
              QStringLiteral("https://h/p?q=1&n=v%2Fw"));
}

TEST(StringMRKitAdditionsTests, OtherEdits)
{
    EXPECT_EQ(stringByReplacingTemplate(QStringLiteral("Hi #N#, #N#"), QStringLiteral("#N#"), QStringLiteral("Ann")),
              QStringLiteral("Hi Ann, Ann"));
    // An empty template must leave the text alone, since QString::replace with an empty pattern
    // would insert the replacement around every character.
    EXPECT_EQ(stringByReplacingTemplate(QStringLiteral("Hi"), QString(), QStringLiteral("Ann")), QStringLiteral("Hi"));

    // The range is location and length: {1, 3} covers "bcd".
    EXPECT_EQ(replaceRange(QStringLiteral("abcdef"), NSRange{1, 3}, QStringLiteral("X")), QStringLiteral("aXef"));
    // A zero length at the end appends, and "%1" stays literal instead of acting as a placeholder
    // for QString::arg.
    EXPECT_EQ(replaceRange(QStringLiteral("abc"), NSRange{3, 0}, QStringLiteral("%1")), QStringLiteral("abc%1"));
    // 2 + 5 runs past the 3 characters; the range isn't clipped, the text just stays as it is.
    EXPECT_EQ(replaceRange(QStringLiteral("abc"), NSRange{2, 5}, QStringLiteral("X")), QStringLiteral("abc"));
    EXPECT_EQ(replaceRange(QStringLiteral("abc"), NSRange{NSNotFound, 0}, QStringLiteral("X")), QStringLiteral("abc"));

    EXPECT_EQ(stringByAppendingNewLineAndString(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a\nb"));
    // The newline is added only between two non-empty parts.
    EXPECT_EQ(stringByAppendingNewLineAndString(QStringLiteral("a"), QString()), QStringLiteral("a"));
    EXPECT_EQ(stringByAppendingNewLineAndString(QStringLiteral(""), QStringLiteral("b")), QStringLiteral("b"));

    EXPECT_EQ(stringByRepeatingString(QStringLiteral("ab"), 3), QStringLiteral("ababab"));
    // QString compares null and empty as equal, so this accepts either; tests that need the
    // difference use isNull.
    EXPECT_EQ(stringByRepeatingString(QStringLiteral("ab"), 0), QStringLiteral(""));
}

} // namespace
