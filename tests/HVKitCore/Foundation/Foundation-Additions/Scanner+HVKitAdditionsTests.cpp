/*
 * Checks the scanner helpers that move past a marker, take the text between or including two
 * delimiters, or recognise the end of a line. Both the returned text and the position left behind
 * matter, since a later scan continues from there. Most checks build a new scanner, because a
 * successful call moves it.
 */
#include "CharacterSet+HVKitAdditions.h"
#include "Scanner+HVKitAdditions.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

using platform::Scanner;

TEST(ScannerHVKitAdditions, ScanBeyondStringTakesTheMarkerAndItsLineBreaks)
{
    // The line breaks are taken when the skip set leaves them; the default set skips them
    // before any read, so the scanner stays at them.
    Scanner scanner("head\nBEGIN\r\n\nbody");
    // Skipping only blanks leaves the line breaks for the helper to take. The marker ends at 10 (4
    // letters, a line feed, 5 letters), and the three break characters bring the location to 13.
    scanner.setCharactersToBeSkipped(platform::CharacterSet::whitespaceCharacterSet());
    QString passed;
    ASSERT_TRUE(HVKitAdditions::scanBeyondString(scanner, "BEGIN", &passed));
    EXPECT_EQ(passed, "head\nBEGIN");
    EXPECT_EQ(scanner.scanLocation(), 13);
    Scanner skipping("head\nBEGIN\r\n\nbody");
    ASSERT_TRUE(HVKitAdditions::scanBeyondString(skipping, "BEGIN"));
    EXPECT_TRUE(skipping.scanString("body"));

    // Standing at the string: the form with an out text passes it, the other does not.
    Scanner atMarker("BEGIN x");
    EXPECT_FALSE(HVKitAdditions::scanBeyondString(atMarker, "BEGIN"));
    EXPECT_TRUE(HVKitAdditions::scanBeyondString(atMarker, "BEGIN", &passed));
    EXPECT_EQ(passed, "BEGIN");

    Scanner missing("nothing here");
    EXPECT_FALSE(HVKitAdditions::scanBeyondString(missing, "BEGIN", &passed));
}

TEST(ScannerHVKitAdditions, BrokenExpectationsAreReported)
{
    Scanner scanner("abc");
    {
        // Each block has its own capture, so a report is matched to the call that caused it.
        // Passing a null out pointer is a broken expectation, unlike calling the form that has no
        // out parameter.
        OutputCapture capture;
        EXPECT_FALSE(HVKitAdditions::scanBeyondString(scanner, "b", nullptr));
        EXPECT_TRUE(capture.standardError().contains("#ensure failed for outString != nil"));
    }
    {
        OutputCapture capture;
        QString out;
        EXPECT_FALSE(HVKitAdditions::scanBeyondString(scanner, QString(), &out));
        EXPECT_TRUE(capture.standardError().contains("#ensure failed for string != nil"));
    }
    // Neither refused call has moved the scanner.
    EXPECT_EQ(scanner.scanLocation(), 0);
}

TEST(ScannerHVKitAdditions, ContentsBetweenAndFrom)
{
    Scanner between("<name>Track</name>");
    QString text;
    EXPECT_TRUE(HVKitAdditions::scanContentsBetweenString(between, "<name>", "</name>", &text));
    EXPECT_EQ(text, "Track");
    // The closing delimiter is left unread here, whereas scanContentsFromString below includes it
    // in the text and stops behind it.
    EXPECT_TRUE(between.string().mid(between.scanLocation()).startsWith("</name>"));

    Scanner empty("<name></name>");
    // Nothing between the delimiters counts as a failure, not as a successful empty result.
    EXPECT_FALSE(HVKitAdditions::scanContentsBetweenString(empty, "<name>", "</name>", &text));

    Scanner from("junk <trk><pt/></trk> more");
    EXPECT_TRUE(HVKitAdditions::scanContentsFromString(from, "<trk>", "</trk>", &text));
    EXPECT_EQ(text, "<trk><pt/></trk>");
    EXPECT_EQ(from.string().mid(from.scanLocation()), " more");

    Scanner noEnd("<trk> open");
    EXPECT_FALSE(HVKitAdditions::scanContentsFromString(noEnd, "<trk>", "</trk>", &text));
}

TEST(ScannerHVKitAdditions, ContentsAfterMarker)
{
    Scanner between("<a>1</a><b><a>2</a></b>");
    // The search for "<a>" starts only after "<b>", so the earlier "1" is passed over. The second
    // form gives the same match with its delimiters.
    EXPECT_EQ(HVKitAdditions::scanAfterStringContentsBetweenString(between, "<b>", "<a>", "</a>"), "2");
    Scanner from("<a>1</a><b><a>2</a></b>");
    EXPECT_EQ(HVKitAdditions::scanAfterStringContentsFromString(from, "<b>", "<a>", "</a>"), "<a>2</a>");
    Scanner noMarker("<a>1</a>");
    EXPECT_TRUE(HVKitAdditions::scanAfterStringContentsBetweenString(noMarker, "<b>", "<a>", "</a>").isNull());
    Scanner noMarker2("<a>1</a>");
    EXPECT_TRUE(HVKitAdditions::scanAfterStringContentsFromString(noMarker2, "<b>", "<a>", "</a>").isNull());
}

TEST(ScannerHVKitAdditions, EndOfLineAndLineBreakSet)
{
    Scanner scanner("ab c");
    EXPECT_FALSE(HVKitAdditions::isAtEndOfLine(scanner));
    // Index 2 is the space, which counts as an end here, as does index 4, the end of the text. The
    // test only looks ahead and leaves the location alone.
    scanner.setScanLocation(2);
    EXPECT_TRUE(HVKitAdditions::isAtEndOfLine(scanner));
    EXPECT_EQ(scanner.scanLocation(), 2);
    scanner.setScanLocation(4);
    EXPECT_TRUE(HVKitAdditions::isAtEndOfLine(scanner));

    const platform::CharacterSet &set = HVKitAdditions::characterSetWithNewLine();
    EXPECT_TRUE(set.characterIsMember(u'\n'));
    EXPECT_TRUE(set.characterIsMember(u'\r'));
    // The next-line character U+0085 belongs to the set, but the line separator U+2028 does not.
    EXPECT_TRUE(set.characterIsMember(char16_t(0x85)));
    EXPECT_FALSE(set.characterIsMember(char16_t(0x2028)));
    EXPECT_FALSE(set.characterIsMember(u' '));
    // Equal addresses show that one shared set is returned on every call.
    EXPECT_EQ(&set, &HVKitAdditions::characterSetWithNewLine());
}

} // namespace
