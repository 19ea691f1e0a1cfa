/*
 * Checks number, literal and character-set scanning on short inputs whose results can be worked
 * out by hand. The integer and double tables share one shape: a fresh scanner reads once, and then
 * success, the stored value and the position reached are compared together. Two further tests hold
 * the UTF-8 number reader against other readers, first a Scanner over the same text and then
 * std::from_chars. The last ones cover truth values and the shared character sets that skipping
 * and trimming rely on.
 */
#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/Scanner.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using platform::CharacterSet;
using platform::Scanner;

TEST(Scanner, SkipsWhiteSpaceBeforeEachReadAndRestoresOnFailure)
{
    Scanner scanner("  key = value\n");
    QString text;
    // The blanks at 0 and 1 are skipped and the read stops before "=" at index 6, the position
    // that the failed read below has to leave unchanged.
    EXPECT_TRUE(scanner.scanUpToString("=", &text));
    EXPECT_EQ(text, "key "); // trailing blanks stay with the text taken
    EXPECT_FALSE(scanner.scanString("x", &text));
    EXPECT_EQ(scanner.scanLocation(), 6);
    EXPECT_TRUE(scanner.scanString("=", &text));
    // Index 7 is a blank and "value" starts at 8, so skipping alone reaches the stop text. The
    // read fails and the position goes back to 7, not 8.
    EXPECT_FALSE(scanner.scanUpToString("value", &text)); // stands at it after skipping: nothing taken
    EXPECT_EQ(scanner.scanLocation(), 7);
    EXPECT_TRUE(scanner.scanCharactersFromSet(CharacterSet::characterSetWithCharactersInString("aeluv"), &text));
    EXPECT_EQ(text, "value");
    EXPECT_TRUE(scanner.isAtEnd()); // only skipped characters remain
    EXPECT_FALSE(scanner.scanUpToString("x", &text));

    Scanner exact("Key");
    EXPECT_FALSE(exact.scanString("key")); // literals compare exactly
    exact.setCharactersToBeSkipped(CharacterSet());
    Scanner noSkip(" a");
    // With an empty skip set the literal has to match at index 0, where the blank stands.
    noSkip.setCharactersToBeSkipped(CharacterSet());
    EXPECT_FALSE(noSkip.scanString("a"));
}

TEST(Scanner, Integers)
{
    struct Case
    {
        const char *text;
        bool ok;
        qint64 value;
        // Index behind the last character taken, skipped blanks included: " 42x" ends at 3. A
        // failed read ends at 0, even for "-", where a sign could have been taken.
        qsizetype end;
    };
    // Numbers out of range are clamped but still read to their last digit: twenty nines give the
    // maximum and end at 20, so no digits are left for the next read.
    const Case cases[] = {
        {" 42x", true, 42, 3},
        {"-17", true, -17, 3},
        {"+5", true, 5, 2},
        {"-", false, 0, 0},
        {"x1", false, 0, 0},
        {"99999999999999999999", true, std::numeric_limits<qint64>::max(), 20},
        {"-9223372036854775808", true, std::numeric_limits<qint64>::min(), 20},
        {"-99999999999999999999", true, std::numeric_limits<qint64>::min(), 21},
    };
    for (const Case &c : cases) {
        Scanner scanner(QString::fromLatin1(c.text));
        qint64 value = 0;
        EXPECT_EQ(scanner.scanInteger(&value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(scanner.scanLocation(), c.end) << c.text;
    }
    // The text fits 64 bits but not a 32-bit int, so the result must be clamped as well; plain
    // narrowing would give a negative number.
    Scanner wide("3000000000");
    int narrow = 0;
    EXPECT_TRUE(wide.scanInt(&narrow));
    EXPECT_EQ(narrow, std::numeric_limits<int>::max());
}

TEST(Scanner, DoublesInTheCLocaleWhateverTheProcessLocale)
{
    // A German numeric locale must not turn "." into a stop.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // If this locale is not installed, setlocale changes nothing and the rows run under the locale
    // already in force.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case
    {
        const char *text;
        bool ok;
        double value;
        qsizetype end;
    };
    // An exponent counts only with digits behind it: "1e3x" is read up to 3, while "2e" gives 2
    // and stops at 1, before the "e".
    const Case cases[] = {
        {"3.25", true, 3.25, 4},   {" -0.5Z", true, -0.5, 5}, {".5", true, 0.5, 2},   {"5.", true, 5.0, 2},
        {"1e3x", true, 1000, 3},   {"2e", true, 2, 1},         {"-.", false, 0, 0},    {"abc", false, 0, 0},
        {"30.123456789", true, 30.123456789, 12},
    };
    for (const Case &c : cases) {
        Scanner scanner(QString::fromLatin1(c.text));
        double value = 0;
        EXPECT_EQ(scanner.scanDouble(&value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(scanner.scanLocation(), c.end) << c.text;
    }
    // The old name was copied into a std::string because a later setlocale call may overwrite the
    // buffer that the query returned.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_DOUBLE_EQ(Scanner::doubleValueOfString(" 12.5 km"), 12.5);
    EXPECT_DOUBLE_EQ(Scanner::doubleValueOfString("km"), 0.0);
}

TEST(Scanner, NumbersOfUtf8TextReadAsTheScannerReads)
{
    // The last two texts begin with or contain a two-byte UTF-8 character, so a reader working on
    // bytes must agree with one working on decoded text. The large exponents test both ends of the
    // range.
    const char *texts[] = {"47.25", " -8.5e1x", "+3", "\t.5", "5.", "abc", "", "-", "1e999", "-1e999", "1e-999",
                           "\xc2\xa0 12.5", "\xc3\xa4 1"};
    for (const char *text : texts) {
        bool ok = false;
        const double fromUtf8 = Scanner::doubleValueOfUtf8(QByteArrayView(text), &ok);
        Scanner scanner(QString::fromUtf8(text));
        double expected = 0;
        const bool scanned = scanner.scanDouble(&expected);
        EXPECT_EQ(ok, scanned) << text;
        EXPECT_EQ(fromUtf8, scanned ? expected : 0.0) << text;
        EXPECT_EQ(fromUtf8, Scanner::doubleValueOfString(QString::fromUtf8(text))) << text;
    }
}

// Short decimals take a shorter way than the library's conversion; every one must still read
// as the nearest double, bit for bit, whatever its digits, point and sign.
TEST(Scanner, DecimalsOfUtf8ReadAsTheNearestDouble)
{
    // A fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937_64 random(20240501);
    for (int round = 0; round < 200000; ++round) {
        const int digits = 1 + int(random() % 17);
        // For three digits this gives -1 to 3: no point, a point before digit 0, 1 or 2, or one
        // behind the last digit.
        const int point = int(random() % (digits + 2)) - 1; // -1 for none
        std::string text = random() % 3 == 0 ? "-" : random() % 5 == 0 ? "+" : "";
        for (int i = 0; i < digits; ++i) {
            if (i == point)
                text += '.';
            text += char('0' + random() % 10);
        }
        // The loop ends before i reaches digits, so a trailing point as in "123." has to be added
        // here.
        if (point == digits)
            text += '.';
        // std::from_chars accepts a leading minus but no plus, so the plus is stepped over for the
        // reference value only.
        const char *first = text.c_str() + (text.front() == '+' ? 1 : 0);
        double expected = 0;
        std::from_chars(first, text.c_str() + text.size(), expected);
        bool ok = false;
        const double value = Scanner::doubleValueOfUtf8(QByteArrayView(text.data(), qsizetype(text.size())), &ok);
        ASSERT_TRUE(ok) << text;
        // Comparing bits also tells -0.0 from 0.0, which == treats as equal; a text such as "-0.0"
        // must keep its sign.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

TEST(Scanner, TruthOfTexts)
{
    // Sign and leading zeros do not decide: "  +007" is true because of the 7, while "000" and "+"
    // have nothing after them and are false.
    for (const char *yes : {"YES", "yes", "true", "T", "1", "  +007", "-1", "9 lives"})
        EXPECT_TRUE(Scanner::boolValueOfString(QString::fromLatin1(yes))) << yes;
    for (const char *no : {"NO", "no", "false", "0", "000", "", "  ", "nope", "x1", "+"})
        EXPECT_FALSE(Scanner::boolValueOfString(QString::fromLatin1(no))) << no;
}

TEST(CharacterSet, SharedSetsAndTrimming)
{
    const CharacterSet &ws = CharacterSet::whitespaceAndNewlineCharacterSet();
    // The casts give all elements one type, without which the braced list could not be deduced.
    for (char16_t c : {u' ', u'\t', u'\n', u'\r', char16_t(0xA0), char16_t(0x2028), char16_t(0x85)})
        EXPECT_TRUE(ws.characterIsMember(c)) << int(c);
    EXPECT_FALSE(ws.characterIsMember(u'x'));
    EXPECT_FALSE(CharacterSet::whitespaceCharacterSet().characterIsMember(u'\n'));
    EXPECT_TRUE(CharacterSet::decimalDigitCharacterSet().characterIsMember(u'7'));
    // Trimming works on both ends only; the blank between "a" and "b" stays.
    EXPECT_EQ(ws.trim(" \n a b \t"), "a b");
    EXPECT_EQ(ws.trim(" \n "), "");
    EXPECT_TRUE(CharacterSet::characterSetWithCharactersInString("ab").invertedSet().characterIsMember(u'c'));
}

} // namespace
