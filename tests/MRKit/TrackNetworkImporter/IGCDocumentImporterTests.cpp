// The IGC importer: fixes into one route, the flight date with the times of day, altitudes, and
// lines it leaves out.

#include "DocumentImporterTestSupport.h"
#include "OutputCapture.h"

#include "IGCDocumentImporter.h"

#include <gtest/gtest.h>

namespace IGCDocumentImporterTests {

using namespace DocumentImporterTestSupport;
using platform::Location;

// Feeds IGC text to the importer through the shared parse helper and checks the routes, the number
// of completion calls and the error that come back. One test compares a whole gpsbabel flight with
// the points of its GPX source, a table isolates single properties of the format with small
// inputs, and the last tests cover input without fixes and the date and degree helpers called
// directly. The date header gives the day and a B line the time of day, so expected times are
// written as midnight UTC plus seconds.
TEST(IGCDocumentImporterTest, gpsbabelFlightGivesTheSourcePoints)
{
    IGCDocumentImporter importer;
    const ParseResult result = parse(importer, fixture(QStringLiteral("aare-walk.igc")), QStringLiteral("aare.igc"));
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.error.isNull());
    ASSERT_EQ(result.routes.size(), 1);
    const TNImportRoutePtr route = result.routes.first();
    EXPECT_EQ(route->title(), QStringLiteral("aare.igc"));
    EXPECT_EQ(route->activityType(), QVariant(11));
    // The creation date is midnight UTC of the flight day, not the time of the first fix.
    EXPECT_EQ(route->creationDate()->timeIntervalSince1970(), utc("2020-05-01T00:00:00Z"));
    // IGC keeps thousandths of a minute and whole metres (gpsbabel writes the GNSS altitude
    // only, the pressure altitude as 00000).
    expectSourcePoints(route->courseLocations().value(), sourcePoints(QStringLiteral("aare-walk.gpx")), 1e-5, 1, true);
    EXPECT_EQ(route->courseLocations()->first().horizontalAccuracy(), 70);
    EXPECT_EQ(route->courseLocations()->first().verticalAccuracy(), 12);
}

// The cases share one importer, so a flight date or a day change kept from an earlier text would
// show in a later one: "no date" follows several dated cases and still expects no time.
TEST(IGCDocumentImporterTest, fixesAndDates)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        // Per fix: latitude, longitude, altitude and the time in seconds since 1970 (0: none).
        QList<std::array<double, 4>> fixes;
        // Empty means that the route must have no creation date at all.
        std::optional<double> creationDate;
    };
    // Fix times are this midnight plus the seconds of the day: 11:01:35 is 11 * 3600 + 60 + 35 =
    // 39695.
    const double day = utc("2010-07-15T00:00:00Z");
    // After the time, 4730500N reads as 47 + 30.500 / 60 = 47.50833, and S or W turns the sign.
    // The first altitude counts unless it is 00000: 00450 with 00512 gives 450, 00000 with 00512
    // gives 512. A fix after midnight gains a day, so 00:00:02 becomes 86400 + 2 = 86402. The
    // lines skipped include 99.999 minutes, latitude 91.5, the position 0,0 and hour 25, which
    // leaves the fix at 451.
    const QList<Case> cases = {
        {"example", "HFDTE150710\nB1101354730500N00830000EA0045000512\n", {{47.5083333333, 8.5, 450, day + 39695}}, day},
        {"south and west", "HFDTE150710\nB1101354730500S00830000WA0045000512\n", {{-47.5083333333, -8.5, 450, day + 39695}}, day},
        {"newer header", "HFDTEDATE:150710,01\r\nB1101354730500N00830000EA0045000512\r\n", {{47.5083333333, 8.5, 450, day + 39695}}, day},
        {"no barometer", "HFDTE150710\nB1101354730500N00830000EA0000000512\n", {{47.5083333333, 8.5, 512, day + 39695}}, day},
        {"below the sea", "HFDTE150710\nB1101354730500N00830000EA00000-0012\n", {{47.5083333333, 8.5, -12, day + 39695}}, day},
        {"no altitude at all", "HFDTE150710\nB1101354730500N00830000EA00000\n", {{47.5083333333, 8.5, 0, day + 39695}}, day},
        {"invalid fix taken", "HFDTE150710\nB1101354730500N00830000EV0045000512\n", {{47.5083333333, 8.5, 450, day + 39695}}, day},
        {"past midnight",
         "HFDTE150710\nB2359584730500N00830000EA0045000512\nB0000024730600N00830000EA0045000512\n",
         {{47.5083333333, 8.5, 450, day + 86398}, {47.51, 8.5, 450, day + 86402}},
         day},
        // A clock that steps back a little is no new day.
        {"step back", "HFDTE150710\nB1200004730500N00830000EA0045000512\nB1159594730600N00830000EA0045000512\n",
         {{47.5083333333, 8.5, 450, day + 43200}, {47.51, 8.5, 450, day + 43199}},
         day},
        // Without a flight date: no times and no date of its own.
        {"no date", "B1101354730500N00830000EA0045000512\n", {{47.5083333333, 8.5, 450, 0}}, std::nullopt},
        {"unreadable date", "HFDTE311310\nB1101354730500N00830000EA0045000512\n", {{47.5083333333, 8.5, 450, 0}}, std::nullopt},
        {"skipped lines",
         "AXXX\nHFDTE150710\nB1101354730500N00830000EA-004500512\nB11013547305\nBX\nB1101354799999N00830000EA0045000512\n"
         "B1101359130500N00830000EA0045000512\nB1101350000000N00000000EA0045000512\nB2561004730500N00830000EA0045000512\n"
         "LXXX\nB1101364730500N00830000EA0045100512\n",
         {{47.5083333333, 8.5, 451, day + 39696}},
         day},
        // The last of several matches on a line.
        {"two on a line", "HFDTE150710\nB1101354730500N00830000EA00450B1101364730600N00830000EA00460\n",
         {{47.51, 8.5, 460, day + 39696}}, day},
    };
    IGCDocumentImporter importer;
    for (const Case &c : cases) {
        const ParseResult result = parse(importer, c.text);
        ASSERT_EQ(result.routes.size(), 1) << c.name;
        const TNImportRoutePtr route = result.routes.first();
        const QList<Location> locations = route->courseLocations().value();
        // The loop below indexes both lists with the same i, so a differing count has to end the
        // test here.
        ASSERT_EQ(locations.size(), c.fixes.size()) << c.name;
        for (qsizetype i = 0; i < locations.size(); ++i) {
            EXPECT_NEAR(locations.at(i).coordinate().latitude, c.fixes.at(i)[0], 1e-9) << c.name;
            EXPECT_NEAR(locations.at(i).coordinate().longitude, c.fixes.at(i)[1], 1e-9) << c.name;
            EXPECT_EQ(locations.at(i).altitude(), c.fixes.at(i)[2]) << c.name;
            // Zero can mark a missing time because the dated fixes lie at day plus some seconds,
            // far from 0.
            if (c.fixes.at(i)[3] == 0)
                EXPECT_FALSE(locations.at(i).timestamp()) << c.name;
            else
                EXPECT_EQ(locations.at(i).timestamp().value_or(platform::Date()).timeIntervalSince1970(), c.fixes.at(i)[3]) << c.name;
        }
        // A default date replaces a missing one, so that case is reported as a mismatch under its
        // name instead of reading an empty optional.
        if (c.creationDate)
            EXPECT_EQ(route->creationDate().value_or(platform::Date()).timeIntervalSince1970(), *c.creationDate) << c.name;
        else
            EXPECT_FALSE(route->creationDate()) << c.name;
    }
}

// Finding no fix is a normal outcome for text, binary bytes and XML alike: the completion still
// runs once, with no routes and no error.
TEST(IGCDocumentImporterTest, filesWithoutFixesGiveNoRoute)
{
    IGCDocumentImporter importer;
    // The length 4 is given because the binary sample holds a zero byte, where a plain C string
    // would end. The lone B line has a minus sign in its first altitude, so it does not count as a
    // fix.
    const QList<QByteArray> inputs = {
        QByteArray(""), QByteArray("HFDTE150710\nHFPLTPILOT:Unknown\n"), QByteArray("\xff\xfe\x00\x01", 4),
        QByteArray("B1101354730500N00830000EA-004500512\n"), QByteArray("<gpx/>"),
    };
    for (const QByteArray &data : inputs) {
        const ParseResult result = parse(importer, data);
        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.routes.isEmpty()) << data.constData();
        EXPECT_TRUE(result.error.isNull());
    }
    // Latin-1 text in the headers is no obstacle.
    EXPECT_EQ(parse(importer, "HFPLTPILOT:J\xfcrg\nHFDTE150710\nB1101354730500N00830000EA0045000512\n").routes.size(), 1);
}

TEST(IGCDocumentImporterTest, dateAndDegreeTexts)
{
    IGCDocumentImporter importer;
    // An empty time means midnight, whereas an empty date gives no result even beside a valid
    // time.
    EXPECT_EQ(importer.dateFromTimeString(QString(), QStringLiteral("150710"))->timeIntervalSince1970(), utc("2010-07-15T00:00:00Z"));
    EXPECT_EQ(importer.dateFromTimeString(QStringLiteral("110135"), QStringLiteral("150710"))->timeIntervalSince1970(),
              utc("2010-07-15T11:01:35Z"));
    // In order: nothing, too few digits, day and month zero, day 32, month 13, and a letter in the
    // year.
    for (const char *date : {"", "0000", "000000", "320110", "151310", "29029x"})
        EXPECT_FALSE(importer.dateFromTimeString(QString(), QString::fromLatin1(date))) << date;
    // Hours end at 23, so 240000 is refused rather than read as the next midnight.
    EXPECT_FALSE(importer.dateFromTimeString(QStringLiteral("240000"), QStringLiteral("150710")));
    EXPECT_FALSE(importer.dateFromTimeString(QStringLiteral("110135"), QString()));
    // The last five digits are thousandths of a minute and the digits before them degrees, so both
    // widths work: 47 + 30500 / 60000 and 8 + 30000 / 60000. No hemisphere letter is passed, so
    // the sign is not decided here.
    EXPECT_NEAR(importer.degreesFromString(QStringLiteral("4730500")), 47.5083333333, 1e-9);
    EXPECT_DOUBLE_EQ(importer.degreesFromString(QStringLiteral("00830000")), 8.5);

    // Has to exist before the call whose message it catches.
    OutputCapture capture;
    EXPECT_FALSE(importer.xmlDocumentWithLocations({}, QString(), {}));
    EXPECT_TRUE(capture.standardError().contains("NOT YET IMPLEMENTED"));
    EXPECT_EQ(IGCDocumentImporter::sharedDocumentImporter(), IGCDocumentImporter::sharedDocumentImporter());
}

} // namespace IGCDocumentImporterTests
