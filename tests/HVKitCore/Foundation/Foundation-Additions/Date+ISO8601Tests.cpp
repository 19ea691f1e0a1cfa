/*
 * Checks reading of ISO 8601, EXIF and clock-time texts and writing of dates as UTC text. Readers
 * exist in a scanner form that advances through the text and a string form that returns an
 * optional date. The writer rounds to microseconds, and its output is read back to prove the round
 * trip. Tests that depend on local time run in a fixture that switches the process to
 * Europe/Berlin, because the C library's zone is shared by the whole process.
 */
#include "Date+GMTDateScanners.h"
#include "Date+ISO8601.h"
#include "Scanner+GMTDateScanners.h"

#include <QByteArray>
#include <QTimeZone>

#include <cmath>
#include <ctime>

#include <gtest/gtest.h>

namespace {

using platform::Date;

// 2014-05-06 00:00:00 UTC; the reader's cases are given from it.
constexpr double may6 = 1399334400.0;

// Runs a test in the time zone Europe/Berlin and restores the process's zone afterwards.
class BerlinTimeZone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembered separately, because qgetenv gives an empty array both for an unset variable
        // and for an empty one.
        _hadZone = qEnvironmentVariableIsSet("TZ");
        _savedZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read TZ again; changing the variable alone need not affect
        // conversions already set up.
        tzset();
    }
    void TearDown() override
    {
        if (_hadZone)
            qputenv("TZ", _savedZone);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool _hadZone = false;
    QByteArray _savedZone;
};

TEST(DateTextReaders, ISO8601Texts)
{
    struct Case
    {
        QString text;
        // No value means that the text must not give a date.
        std::optional<double> seconds; // since 1970
    };
    // 10:20:30 is 37230 seconds into the day. An offset is subtracted: +02:00 gives 37230 - 7200 =
    // 30030, and -0530 gives 37230 + 19800 = 57030. With -00:30 the sign must survive an hour of
    // zero. Minute 75 carries, giving 11:15, whereas month 13 and day 40 end at 2014-12-31, and
    // 1950 ends at 1970. A time needs its seconds, and a zone that is begun must be complete.
    const Case cases[] = {
        {"2014-05-06", may6},
        {"2014-05-06T10:20:30Z", may6 + 37230},
        {"2014-05-06 10:20:30Z", may6 + 37230},
        {"2014-05-06T10:20:30+02:00", may6 + 30030},
        {"2014-05-06T10:20:30+0200", may6 + 30030},
        {"2014-05-06T10:20:30-0530", may6 + 57030},
        {"2014-05-06T10:20:30-00:30", may6 + 37230 + 1800},
        {"2014-05-06T10:20:30.75Z", may6 + 37230.75},
        {"2014-05-06T10:20:30.25Z", may6 + 37230.25},
        {"2014-05-06T10:75:00Z", may6 + 11 * 3600 + 15 * 60},
        {"2014-05-06T10:20", std::nullopt},
        {"2014-05-06T10:20:30+02:", std::nullopt},
        {"1950-01-01", 0.0},
        {"2014-13-40", 1419984000.0},
        {"2014-05", std::nullopt},
        {"", std::nullopt},
        {QString(), std::nullopt},
        {"1970-01-01T00:00:00+01:00", std::nullopt}, // before 1970: reads, but gives no date
    };
    for (const Case &c : cases) {
        const std::optional<Date> date = GMTDateScanners::dateWithISO8601DateString(c.text);
        // UTF-8 text reads the same, the points' form in place and every other through the scanner.
        const std::optional<Date> fromUtf8 = GMTDateScanners::dateWithISO8601DateUtf8(c.text.toUtf8());
        EXPECT_EQ(fromUtf8, date) << c.text.toStdString();
        // Fatal, because the expected seconds are dereferenced next.
        ASSERT_EQ(date.has_value(), c.seconds.has_value()) << c.text.toStdString();
        if (date) {
            EXPECT_NEAR(date->timeIntervalSince1970(), *c.seconds, 1e-6) << c.text.toStdString();
        }
    }
}

TEST(DateTextReaders, ScannerFormsReportSecondsAndMoveOn)
{
    platform::Scanner scanner("1970-01-01T00:00:00+01:00 rest");
    double seconds = 0;
    Date date(42);
    ASSERT_TRUE(GMTDateScanners::scanISO8601DateAsSeconds(scanner, &seconds));
    // Midnight at +01:00 is 23:00 UTC on the day before, one hour before 1970.
    EXPECT_EQ(seconds, -3600);
    platform::Scanner again(scanner.string());
    // Returns true because the text was read, even though no date is stored. Callers cannot take
    // true as proof that the date was set.
    EXPECT_TRUE(GMTDateScanners::scanISO8601Date(again, &date));
    EXPECT_EQ(date, Date(42)); // a negative time leaves the date alone
    // The scanner has moved past the date, so what follows can be read.
    EXPECT_TRUE(again.scanString("rest"));
}

TEST(DateTextReaders, ClockTimesAndEXIF)
{
    // 3600 + 2 * 60 + 3 = 3723.
    EXPECT_EQ(HVSecondsForTimeString("1:02:03"), 3723);
    EXPECT_EQ(HVSecondsForTimeString("90"), 90);
    // Only the last three fields count; the leading 5 is ignored.
    EXPECT_EQ(HVSecondsForTimeString("5:1:02:03"), 3723);
    EXPECT_EQ(HVSecondsForTimeString(""), 0);
    EXPECT_EQ(HVSecondsForTimeString(QString()), 0);
    // A field that is not a number counts as 0: 3600 + 0 + 30.5.
    EXPECT_EQ(HVSecondsForTimeString("1:x:30.5"), 3630.5);

    EXPECT_EQ(GMTDateScanners::secondsWithTimeString("1:02:03.5"), 3723.5);
    // Unlike the function above, this one needs hours, minutes and seconds, and gives 0 for less.
    EXPECT_EQ(GMTDateScanners::secondsWithTimeString("1:02"), 0);
    EXPECT_EQ(GMTDateScanners::secondsWithTimeString(QString()), 0);

    const std::optional<Date> exif = GMTDateScanners::dateWithEXIFDateString("2014:05:06 10:20:30");
    ASSERT_TRUE(exif.has_value());
    // EXIF text names no zone and is read as UTC here.
    EXPECT_EQ(exif->timeIntervalSince1970(), may6 + 37230);
    EXPECT_FALSE(GMTDateScanners::dateWithEXIFDateString("2014:05:06 10:20").has_value());
    platform::Scanner scanner("2014:05:06 10:20:30");
    qint64 seconds = 0;
    EXPECT_TRUE(GMTDateScanners::scanEXIFDateAsSeconds(scanner, &seconds));
    EXPECT_EQ(seconds, qint64(may6) + 37230);
}

TEST(DateTextWriter, UTCTextsRoundTripToTheMicrosecond)
{
    struct Case
    {
        double since1970;
        QString text;
    };
    const Case cases[] = {
        {1000000000.0, "2001-09-09T01:46:40Z"},
        {1000000000.25, "2001-09-09T01:46:40.25Z"},
        {1000000000.05, "2001-09-09T01:46:40.05Z"},
        {1000000000.000001, "2001-09-09T01:46:40.000001Z"},
        {1000000000.123456, "2001-09-09T01:46:40.123456Z"},
        // A fraction that rounds up to a whole second carries into the seconds.
        {1000000000.9999995, "2001-09-09T01:46:41Z"},
        {1000000059.9999999, "2001-09-09T01:47:40Z"},
        // Before the reference date the fraction stays positive.
        {978307199.75, "2000-12-31T23:59:59.75Z"},
        {1404208800.5, "2014-07-01T10:00:00.5Z"},
    };
    for (const Case &c : cases) {
        const Date date = Date::fromTimeIntervalSince1970(c.since1970);
        const QString text = ISO8601::asUTCString(date);
        EXPECT_EQ(text, c.text) << c.since1970;
        const std::optional<Date> back = ISO8601::dateFromUTCString(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        // Half a microsecond for the rounding, plus a margin for doubles, which lie about 1.2e-7
        // apart at this size.
        EXPECT_LE(std::abs(back->timeIntervalSince1970() - c.since1970), 0.5e-6 + 1e-7) << text.toStdString();
        // Writing the date that was read back must give the same text, so repeated saving does not
        // drift.
        EXPECT_EQ(ISO8601::asUTCString(*back), text);
    }
    EXPECT_EQ(ISO8601::asUTCString(QDateTime::fromSecsSinceEpoch(1000000000, QTimeZone::utc())),
              "2001-09-09T01:46:40Z");
}

TEST(DateTextWriter, ManyFractionsRoundTrip)
{
    // Microsecond steps across several seconds, and whole seconds across years.
    for (qint64 micros = 0; micros < 3000000; micros += 999) {
        const Date date = Date::fromTimeIntervalSince1970(1700000000.0 + double(micros) / 1e6);
        const QString text = ISO8601::asUTCString(date);
        const std::optional<Date> back = ISO8601::dateFromUTCString(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        // Compared as whole microseconds, because neighbouring doubles near 1.7e9 differ by about
        // 2.4e-7 and exact equality of seconds would be too strict.
        ASSERT_EQ(std::llround(back->timeIntervalSince1970() * 1e6), 1700000000LL * 1000000 + micros)
            << text.toStdString();
    }
}

TEST_F(BerlinTimeZone, ZonelessTimesFollowTheZoneRulesOfTheirDate)
{
    // Summer time (UTC+2) in July, standard time (UTC+1) in January.
    const std::optional<Date> summer = GMTDateScanners::dateWithISO8601DateString("2014-07-01T12:00:00");
    const std::optional<Date> winter = GMTDateScanners::dateWithISO8601DateString("2014-01-15T12:00:00");
    ASSERT_TRUE(summer && winter);
    // 12:00 in Berlin is 10:00 UTC in July, and 11:00 UTC in January.
    EXPECT_EQ(summer->timeIntervalSince1970(), 1404208800.0);
    EXPECT_EQ(winter->timeIntervalSince1970(), 1389783600.0);
    const std::optional<Date> fraction = GMTDateScanners::dateWithISO8601DateString("2014-07-01T12:00:00.25");
    ASSERT_TRUE(fraction);
    EXPECT_DOUBLE_EQ(fraction->timeIntervalSince1970(), 1404208800.25);
    // A zone-less date without time is a UTC day, whatever the process's zone.
    EXPECT_EQ(GMTDateScanners::dateWithISO8601DateString("2014-05-06")->timeIntervalSince1970(), may6);
}

TEST_F(BerlinTimeZone, UTCTextIgnoresTheProcessZone)
{
    // Rounds up to the next second. The July date makes a leak of local time visible, as the text
    // would then say 12:00 instead of 10:00.
    const Date date = Date::fromTimeIntervalSince1970(1404208800.9999995);
    EXPECT_EQ(ISO8601::asUTCString(date), "2014-07-01T10:00:01Z");
    EXPECT_EQ(ISO8601::dateFromUTCString("2014-07-01T10:00:01Z")->timeIntervalSince1970(), 1404208801.0);
}

} // namespace
