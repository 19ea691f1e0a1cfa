/*
 * Writes small Nike+ run documents as text, has MRGPXExchange read them and checks the workouts
 * that come back. A NikeRun holds the text fragments, nikeXML() assembles them into a document,
 * and read() parses that and hands it to the reader together with the path of the root element.
 * The tests change a few fragments of the default run and look at the summary values and, through
 * point() and distances(), at the points. Refused input is expected as a null workout, so the
 * tests assert the pointer before they use it.
 */
#include "ReaderTestSupport.h"

#include "MRGPXExchange.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include "Platform/XML/XMLDocument.h"

#include <gtest/gtest.h>

#include <cmath>

// A namespace of its own: the test sources are compiled in batches.
namespace nikeplusreadingtests {

using readertestsupport::LogCollector;

// The default run lasts 60 s (the duration is in milliseconds), totals 0.2 km and has three
// distance samples 10 s apart. The lists of samples are optional: a null QByteArray leaves its
// extendedData block out, while a non-null one writes the block even when it holds nothing. Speeds
// and heart rates start out null, so a test has to ask for them.
struct NikeRun
{
    QByteArray duration = "60000";
    QByteArray distance = "<distance unit=\"km\">0.2</distance>";
    QByteArray calories = "20";
    QByteArray averageHeartRate = "140";
    QByteArray maximumHeartRate = "160";
    QByteArray distances = "0.0, 0.03, 0.06";
    QByteArray distanceAttributes = "dataType=\"distance\" intervalType=\"time\" intervalUnit=\"s\" intervalValue=\"10\"";
    QByteArray speeds;
    QByteArray heartRates;
};

// Only the kind and interval of the distance samples can be changed, through distanceAttributes;
// speed and heart rate are fixed at one sample every 10 s. With webForm the same sportsData
// element is wrapped in plusService, and the root path given to read() has to name both.
QByteArray nikeXML(const NikeRun &run, bool webForm = false)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (webForm)
        xml += "<plusService>";
    xml += "<sportsData><runSummary><time>2024-05-18T05:00:00Z</time><duration>" + run.duration + "</duration>"
           + run.distance + "<calories>" + run.calories + "</calories><heartrate><average>" + run.averageHeartRate
           + "</average><maximum><bpm>" + run.maximumHeartRate + "</bpm></maximum></heartrate></runSummary>"
           + "<extendedDataList>";
    if (!run.distances.isNull())
        xml += "<extendedData " + run.distanceAttributes + ">" + run.distances + "</extendedData>";
    if (!run.speeds.isNull())
        xml += "<extendedData dataType=\"speed\" intervalType=\"time\" intervalUnit=\"s\" intervalValue=\"10\">"
               + run.speeds + "</extendedData>";
    if (!run.heartRates.isNull())
        xml += "<extendedData dataType=\"heartRate\" intervalType=\"time\" intervalUnit=\"s\" intervalValue=\"10\">"
               + run.heartRates + "</extendedData>";
    xml += "</extendedDataList></sportsData>";
    if (webForm)
        xml += "</plusService>";
    return xml;
}

// 978307200 is the Unix time of 2001-01-01 00:00 UTC, so Start counts seconds from that date:
// 737701200 for 05:00 UTC on 18 May 2024, the time nikeXML() writes into the summary.
const double Start = double(QDateTime(QDate(2024, 5, 18), QTime(5, 0), Qt::UTC).toSecsSinceEpoch()) - 978307200.0;

std::shared_ptr<MRWorkout> read(const QByteArray &xml, const QString &root = QStringLiteral("./sportsData"))
{
    const auto document = platform::XMLDocument::fromData(xml);
    return MRGPXExchange::sharedInstance().unarchiveWorkoutFromNikeXMLWithXMLDoc(document, root);
}

std::shared_ptr<MRWorkoutPoint> point(const std::shared_ptr<MRWorkout> &workout, qsizetype index)
{
    // The cast is unchecked: the point must really be an MRWorkoutPoint, and index must be below
    // the number of points. Tests that expect a certain number assert count() first.
    return std::static_pointer_cast<MRWorkoutPoint>(workout->workoutPoints().at(index));
}

QList<double> distances(const std::shared_ptr<MRWorkout> &workout)
{
    QList<double> list;
    for (const auto &p : workout->workoutPoints())
        list.append(p->distance());
    return list;
}

TEST(NikePlusReadingTests, SummaryAndSamplesMakeARunningWorkout)
{
    const auto workout = read(nikeXML(NikeRun()));
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->sportActivity(), MRWorkout::SportActivityRunning);
    EXPECT_DOUBLE_EQ(workout->startTime(), Start);
    EXPECT_DOUBLE_EQ(workout->duration(), 60);
    EXPECT_NEAR(workout->distance(), 200, 1e-3);
    EXPECT_DOUBLE_EQ(workout->calories(), 20);
    EXPECT_DOUBLE_EQ(workout->avgHeartRate(), 140);
    EXPECT_DOUBLE_EQ(workout->maxHeartRate(), 160);
    EXPECT_FALSE(workout->identifier().isEmpty());
    // Three samples 10 s apart and the closing point at the end: 140 m in 40 s.
    ASSERT_EQ(workout->count(), 4u);
    EXPECT_NEAR(point(workout, 1)->distance(), 30, 1e-9);
    EXPECT_DOUBLE_EQ(point(workout, 1)->time(), Start + 10);
    // The default run has no speed samples, so this speed follows from the distances: 60 - 30 = 30
    // m in 10 s is 3 m/s.
    EXPECT_NEAR(point(workout, 2)->speed(), 3, 1e-9);
    EXPECT_DOUBLE_EQ(point(workout, 3)->time(), Start + 60);
}

TEST(NikePlusReadingTests, FirstPositiveDistanceIsAlignedToZero)
{
    NikeRun run;
    // Only the first sample is set to zero. If the whole series were moved by its 5 m, the second
    // point would stand at 25 m instead of 30 m.
    run.distances = "0.005, 0.03, 0.06";
    const auto workout = read(nikeXML(run));
    ASSERT_TRUE(workout);
    EXPECT_DOUBLE_EQ(point(workout, 0)->distance(), 0);
    EXPECT_NEAR(point(workout, 1)->distance(), 30, 1e-9);
}

TEST(NikePlusReadingTests, SamplesPastTheDurationAreTrimmed)
{
    struct Case
    {
        QByteArray duration;
        qsizetype samplePoints; // before the closing point
    };
    // Samples stand at 0, 10, 20, 30 and 40 s. One exactly at the duration is kept, so 20000 ms
    // keeps three and 19999 ms loses the one at 20 s. With a duration of 0 the first sample still
    // remains.
    const Case cases[] = {{"20000", 3}, {"19999", 2}, {"0", 1}};
    for (const Case &c : cases) {
        NikeRun run;
        run.duration = c.duration;
        run.distances = "0.0, 0.03, 0.06, 0.09, 0.12";
        run.distance = "<distance unit=\"km\">0.13</distance>";
        const auto workout = read(nikeXML(run));
        ASSERT_TRUE(workout);
        // The closing point adds 10 m; it stays when reaching it takes below 5 m/s.
        QList<double> expected;
        for (qsizetype i = 0; i < c.samplePoints; ++i)
            expected.append(i * 30.0);
        // From here to the end of the loop body this list hides the function read(), which has to
        // be called before it.
        const QList<double> read = distances(workout);
        ASSERT_GE(read.size(), c.samplePoints) << c.duration.toStdString();
        for (qsizetype i = 0; i < c.samplePoints; ++i)
            EXPECT_NEAR(read.at(i), expected.at(i), 1e-9) << c.duration.toStdString();
        // Whether a closing point follows is left open here; at most one may come after the kept
        // samples, and its distance is not compared.
        EXPECT_LE(read.size(), c.samplePoints + 1) << c.duration.toStdString();
    }
}

TEST(NikePlusReadingTests, ClosingPointNeedsLessThanFiveMetresPerSecondAndMoreDistance)
{
    struct Case
    {
        QByteArray duration;
        QByteArray total;
        bool closing;
    };
    // The last sample stands at 20 s and 60 m, so the closing point has to cover total - 60 m in
    // duration - 20 s. The limit itself is excluded: 140 m in 28.001 s, about 4.9998 m/s, still
    // gets the point.
    const Case cases[] = {
        {"60000", "0.2", true},    // 140 m in 40 s
        {"48000", "0.2", false},   // 140 m in 28 s: 5 m/s
        {"48001", "0.2", true},    // just below 5 m/s
        {"60000", "0.06", false},  // the samples already end at the total
    };
    for (const Case &c : cases) {
        NikeRun run;
        run.duration = c.duration;
        run.distance = "<distance unit=\"km\">" + c.total + "</distance>";
        const auto workout = read(nikeXML(run));
        ASSERT_TRUE(workout);
        EXPECT_EQ(workout->count(), c.closing ? 4u : 3u) << c.duration.toStdString() << " " << c.total.toStdString();
    }
}

TEST(NikePlusReadingTests, WithoutDistanceSamplesTheSummaryStands)
{
    NikeRun run;
    run.distances = QByteArray();
    const auto workout = read(nikeXML(run));
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->count(), 0u);
    EXPECT_DOUBLE_EQ(workout->startTime(), Start);
    EXPECT_DOUBLE_EQ(workout->duration(), 60);
    EXPECT_NEAR(workout->distance(), 200, 1e-3);
    EXPECT_DOUBLE_EQ(workout->calories(), 20);
    EXPECT_DOUBLE_EQ(workout->maxHeartRate(), 160);
}

TEST(NikePlusReadingTests, MilesConvertDistancesAndSpeeds)
{
    NikeRun run;
    run.distance = "<distance unit=\"mile\">0.125</distance>";
    run.distances = "0.0, 0.02, 0.04";
    run.speeds = "7.2, 0.5, 9";
    const auto workout = read(nikeXML(run));
    ASSERT_TRUE(workout);
    // Distances are divided by 0.000621371 miles per metre, speeds are multiplied by 1609.344 m
    // per mile. The two factors differ slightly, by about 6e-5 m over 0.125 mile, which the
    // tolerance of 1e-6 would show.
    EXPECT_NEAR(workout->distance(), 0.125 / 0.000621371, 1e-6);
    EXPECT_NEAR(point(workout, 1)->distance(), 0.02 / 0.000621371, 1e-6);
    // 7.2 miles per hour are 3.218688 m/s.
    EXPECT_NEAR(point(workout, 0)->speed(), 7.2 / 3600 * 1609.344, 1e-9);
    // The slow 0.5 is not taken as a speed: the point reads -1, the value that goes with
    // hasSpeed() being false. The point itself and its distance stay.
    EXPECT_DOUBLE_EQ(point(workout, 1)->speed(), -1);
    EXPECT_FALSE(point(workout, 1)->hasSpeed());
    EXPECT_NEAR(point(workout, 2)->speed(), 9 / 3600.0 * 1609.344, 1e-9);
}

TEST(NikePlusReadingTests, HeartRatesBelowSixtyAreNotTaken)
{
    NikeRun run;
    // 59 and 60 stand on both sides of the limit for samples: 59 leaves the point at 0, 60 is
    // taken.
    run.heartRates = "59, 60, 145";
    run.averageHeartRate = "60";
    run.maximumHeartRate = "61";
    const auto workout = read(nikeXML(run));
    ASSERT_TRUE(workout);
    EXPECT_EQ(point(workout, 0)->heartRate(), 0u);
    EXPECT_EQ(point(workout, 1)->heartRate(), 60u);
    EXPECT_EQ(point(workout, 2)->heartRate(), 145u);

    // Without heart rate samples only the summary can supply the two values. Its limit differs
    // from that of the samples: an average of exactly 60 is not taken, a maximum of 61 is.
    run.heartRates = QByteArray();
    const auto summaryOnly = read(nikeXML(run));
    ASSERT_TRUE(summaryOnly);
    EXPECT_NE(summaryOnly->avgHeartRate(), 60);
    EXPECT_DOUBLE_EQ(summaryOnly->maxHeartRate(), 61);
}

TEST(NikePlusReadingTests, MissingPartsGiveNothing)
{
    NikeRun zero;
    // A total of zero refuses the whole document, although the distance samples are still in it.
    zero.distance = "<distance unit=\"km\">0</distance>";
    EXPECT_FALSE(read(nikeXML(zero)));
    EXPECT_FALSE(read("<sportsData><extendedDataList/></sportsData>"));
    EXPECT_FALSE(read("<sportsData><runSummary><duration>5</duration></runSummary></sportsData>"));
    EXPECT_FALSE(read("<other/>"));
    EXPECT_FALSE(read(nikeXML(NikeRun()), QStringLiteral("./plusService/sportsData")));
}

TEST(NikePlusReadingTests, WebFormAndFilesAreRead)
{
    EXPECT_TRUE(read(nikeXML(NikeRun(), true), QStringLiteral("./plusService/sportsData")));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("web.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(nikeXML(NikeRun(), true));
    // Closing writes out what QFile still buffers; the reader opens the file by its path and needs
    // the full text there.
    file.close();
    // No root path is passed here, so the reader has to find the sportsData inside plusService by
    // itself. The iPod reader below refuses the same file.
    const auto workout = MRGPXExchange::sharedInstance().unarchiveWorkoutFromNikePlusWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->count(), 4u);
    EXPECT_FALSE(MRGPXExchange::sharedInstance().unarchiveWorkoutFromiPodWithURL(QUrl::fromLocalFile(path)));
    EXPECT_FALSE(MRGPXExchange::sharedInstance().unarchiveWorkoutFromiPodWithURL(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.xml")))));
}

TEST(NikePlusReadingTests, SamplesOfAnotherIntervalKindAreSkippedWithAReason)
{
    NikeRun run;
    run.distanceAttributes = "dataType=\"distance\" intervalType=\"distance\" intervalUnit=\"m\" intervalValue=\"10\"";
    // The collector has to exist before the read, because the message is logged during it.
    LogCollector log;
    const auto workout = read(nikeXML(run));
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->count(), 0u);
    EXPECT_NEAR(workout->distance(), 200, 1e-3);
    EXPECT_TRUE(log.contains(QStringLiteral("#unknown extendedData type")));
}

TEST(NikePlusReadingTests, HostileInputGivesNothingOrASoundWorkout)
{
    NikeRun run;
    run.speeds = "7.2, 0.5, 9";
    run.heartRates = "59, 60, 145";
    QList<QByteArray> variants = readertestsupport::hostileVariants(nikeXML(run));
    NikeRun empty;
    empty.distances = "";
    NikeRun commas;
    commas.distances = ",,,";
    NikeRun huge;
    // 1e309 is beyond the range of a double, and the step from 1e308 to -1e308 is too large for
    // one as well, so plain arithmetic on these samples would give infinities.
    huge.distances = "1e308, 1e309, -1e308";
    huge.duration = "1e308";
    variants << nikeXML(empty) << nikeXML(commas) << nikeXML(huge);
    for (const QByteArray &variant : variants) {
        const auto workout = read(variant);
        // Refusing a variant is as good as reading it. A workout that does come back must have
        // finite distances and times in its points.
        if (!workout)
            continue;
        for (const auto &p : workout->workoutPoints()) {
            EXPECT_TRUE(std::isfinite(p->distance())) << variant.left(120).toStdString();
            EXPECT_TRUE(std::isfinite(p->time())) << variant.left(120).toStdString();
        }
    }
}

} // namespace nikeplusreadingtests
