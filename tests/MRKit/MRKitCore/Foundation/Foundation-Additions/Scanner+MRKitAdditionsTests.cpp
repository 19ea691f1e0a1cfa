/*
 * Checks the functions that read lines, keyed values and delimited spans from a platform::Scanner.
 * A successful scan moves the scanner on, so the expectations inside a test depend on their order.
 * The key and property separators are state outside the scanner, held per thread, and can also be
 * passed with a single scan. Missing strings come back null, missing numbers as 0 and missing
 * dates as invalid.
 */
#include "Scanner+MRKitAdditions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace MRKitAdditions;

namespace {

// Puts the default separators back whatever a test does.
class ScannerMRKitAdditionsTests : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends a test early, so a colon set by one test can't reach the next,
    // which expects "=".
    void TearDown() override { restoreDefaultKeyValueSeparator(); }
};

TEST_F(ScannerMRKitAdditionsTests, ScansLineByLine)
{
    // CR LF must count as one break, or an empty line would turn up before "second"; U+0085 ends a
    // line too.
    platform::Scanner scanner(QStringLiteral("first line\r\nsecond\u0085third"));
    QString line;
    ASSERT_TRUE(scanLineIntoString(scanner, &line));
    EXPECT_EQ(line, QStringLiteral("first line"));
    EXPECT_EQ(scanLine(scanner), QStringLiteral("second"));
    // A null target still consumes "third", which is why the next scan finds the end.
    EXPECT_TRUE(scanLineIntoString(scanner, nullptr));
    EXPECT_TRUE(scanLine(scanner).isNull());
    EXPECT_FALSE(scanLineIntoString(scanner, &line));
}

TEST_F(ScannerMRKitAdditionsTests, IsBeforeStringLooksAtTheRestOfTheLineWithoutMoving)
{
    // Three leading spaces don't prevent the match, but the newline limits it: Version stands on
    // the second line and isn't seen.
    platform::Scanner scanner(QStringLiteral("   [Params]  x\nVersion=1"));
    EXPECT_TRUE(isBeforeString(scanner, QStringLiteral("[Params]")));
    EXPECT_FALSE(isBeforeString(scanner, QStringLiteral("Version")));
    EXPECT_EQ(scanner.scanLocation(), 0);
    EXPECT_FALSE(isBeforeString(scanner, QString()));
    platform::Scanner empty(QStringLiteral("  \n"));
    EXPECT_FALSE(isBeforeString(empty, QStringLiteral("")));
}

TEST_F(ScannerMRKitAdditionsTests, ValuesForKeysInTheOrderTheyOccur)
{
    // Spaces around "=" and before ";" are dropped, as are the quotes around the name. Both ";"
    // and a newline end a value.
    platform::Scanner scanner(QStringLiteral("Version = 106 ;\nName=\"Morning run\"\nWeight=72.5;Max=180\nDate=2014-03-05 07:08:09"));
    EXPECT_EQ(scanValueForKey(scanner, QStringLiteral("Version")), QStringLiteral("106"));
    EXPECT_EQ(scanValueForKey(scanner, QStringLiteral("Name")), QStringLiteral("Morning run"));
    EXPECT_DOUBLE_EQ(scanDoubleForKey(scanner, QStringLiteral("Weight")), 72.5);
    EXPECT_EQ(scanIntForKey(scanner, QStringLiteral("Max")), 180);
    const QDateTime date = scanDateForKey(scanner, QStringLiteral("Date"), QStringLiteral("%Y-%m-%d %H:%M:%S"));
    EXPECT_EQ(date, QDateTime(QDate(2014, 3, 5), QTime(7, 8, 9), Qt::LocalTime));
    // The scanner has moved past everything: earlier keys are not found again.
    EXPECT_TRUE(scanValueForKey(scanner, QStringLiteral("Version")).isNull());
    // The numeric scans can't tell a missing key from a stored 0; the string scan can, by
    // returning null.
    EXPECT_EQ(scanDoubleForKey(scanner, QStringLiteral("Weight")), 0.0);
    EXPECT_EQ(scanIntForKey(scanner, QStringLiteral("Max")), 0);
}

TEST_F(ScannerMRKitAdditionsTests, DatesThatDoNotParseAreMissing)
{
    // A has the wrong field order, B has text left after a full match, and C has month 13 and day
    // 40.
    platform::Scanner scanner(QStringLiteral("A=05.03.2014\nB=2014-03-05 trailing\nC=2014-13-40"));
    EXPECT_FALSE(scanDateForKey(scanner, QStringLiteral("A"), QStringLiteral("%Y-%m-%d")).isValid());
    EXPECT_FALSE(scanDateForKey(scanner, QStringLiteral("B"), QStringLiteral("%Y-%m-%d")).isValid());
    EXPECT_FALSE(scanDateForKey(scanner, QStringLiteral("C"), QStringLiteral("%Y-%m-%d")).isValid());
    EXPECT_FALSE(scanDateForKey(scanner, QStringLiteral("Missing"), QStringLiteral("%Y")).isValid());
}

TEST_F(ScannerMRKitAdditionsTests, ChangedSeparatorsApplyUntilRestored)
{
    setKeyValueSeparator(QStringLiteral(":"));
    // The property separator is a set of characters: "," ends 12.5 and "|" ends 150.
    setPropertySeparator(QStringLiteral(",|"));
    platform::Scanner scanner(QStringLiteral("speed: 12.5, hr:150|cad: 90"));
    EXPECT_EQ(scanValueForKey(scanner, QStringLiteral("speed")), QStringLiteral("12.5"));
    EXPECT_EQ(scanIntForKey(scanner, QStringLiteral("hr")), 150);
    EXPECT_EQ(scanIntForKey(scanner, QStringLiteral("cad")), 90);

    // One call resets both separators. Were ",|" still in force, b would read as "2;c=3".
    restoreDefaultKeyValueSeparator();
    platform::Scanner again(QStringLiteral("a:1;b=2;c=3"));
    EXPECT_EQ(scanValueForKey(again, QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(scanValueForKey(again, QStringLiteral("c")), QStringLiteral("3"));
}

TEST_F(ScannerMRKitAdditionsTests, ReadersOnOtherThreadsKeepTheirOwnSeparators)
{
    // Two readers of different file kinds at once: each keeps the separators it set.
    std::atomic<bool> colonSet = false;
    // The two flags make the settings overlap: this thread scans after the colon is set, and the
    // other scans only after that.
    std::atomic<bool> scanned = false;
    QString colonValue;
    std::thread colonReader([&] {
        setKeyValueSeparator(QStringLiteral(":"));
        setPropertySeparator(QStringLiteral(","));
        colonSet = true;
        while (!scanned)
            std::this_thread::yield();
        platform::Scanner scanner(QStringLiteral("hr: 150, cad: 90"));
        colonValue = scanValueForKey(scanner, QStringLiteral("hr"));
        // TearDown runs on the main thread and so can't restore this thread's separators.
        restoreDefaultKeyValueSeparator();
    });
    while (!colonSet)
        std::this_thread::yield();
    platform::Scanner scanner(QStringLiteral("Version = 106 ; Mode=2"));
    EXPECT_EQ(scanValueForKey(scanner, QStringLiteral("Version")), QStringLiteral("106"));
    scanned = true;
    // colonValue is a plain QString written by the other thread, so it may be read only after the
    // join.
    colonReader.join();
    EXPECT_EQ(colonValue, QStringLiteral("150"));
}

TEST_F(ScannerMRKitAdditionsTests, SeparatorsGivenWithTheScanChangeNothingElse)
{
    // A reader with separators of its own: "," between key and value, so "12,5" stays whole.
    KeyValueSeparators commas;
    // The property separator keeps its default, so "2;x" ends at ";" and gives 2.
    commas.keyValue = QStringLiteral(",");
    platform::Scanner scanner(QStringLiteral("Session Total Distance,12,5\nSession Laps,2;x\nUser Weight,72\n"));
    EXPECT_EQ(scanValueForKey(scanner, QStringLiteral("Session Total Distance"), commas), QStringLiteral("12,5"));
    EXPECT_EQ(scanIntForKey(scanner, QStringLiteral("Session Laps"), commas), 2);
    EXPECT_DOUBLE_EQ(scanDoubleForKey(scanner, QStringLiteral("User Weight"), commas), 72);
    // A scan without separators still splits at "=", so the commas weren't stored.
    platform::Scanner equals(QStringLiteral("Version=106\n"));
    EXPECT_EQ(scanValueForKey(equals, QStringLiteral("Version")), QStringLiteral("106"));
}

TEST_F(ScannerMRKitAdditionsTests, ContentsFromStartThroughEndAfterAMarker)
{
    // The first element lies before the marker and is passed over, as is the "x" after it; the
    // result keeps both delimiters.
    platform::Scanner scanner(QStringLiteral("<a>skip</a><marker/> x <a>take</a> <a>next</a>"));
    EXPECT_EQ(scanAfterString(scanner, QStringLiteral("<marker/>"), QStringLiteral("<a>"), QStringLiteral("</a>")),
              QStringLiteral("<a>take</a>"));
    platform::Scanner open(QStringLiteral("<m/> <a>never closed"));
    EXPECT_TRUE(scanAfterString(open, QStringLiteral("<m/>"), QStringLiteral("<a>"), QStringLiteral("</a>")).isNull());
}

} // namespace
