#include "ImportedWorkoutFigures.h"
#include "ReaderTestSupport.h"

#include "MRGPXExchange.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"

#include "Platform/Foundation/FileData.h"

#include <gtest/gtest.h>

#include <cmath>

// A namespace of its own: the test sources are compiled in batches.
namespace hrmreadingtests {

using readertestsupport::LocalTimeReaderTest;
using readertestsupport::LogCollector;

// One lap record of "[IntTimes]": its end (h:m:s), average heart rate, cadence, altitude and
// distance.
struct Lap
{
    QByteArray end;
    int heartRate = 0;
    int cadence = 0;
    int altitude = 0;
    double distance = 0;
};

QByteArray lapRecord(const Lap &lap)
{
    return lap.end + "\t120\t100\t" + QByteArray::number(lap.heartRate) + ".6\t170\n"
           + "0\t0\t0\t0\t" + QByteArray::number(lap.cadence) + "\t" + QByteArray::number(lap.altitude) + "\n"
           + "0\t0\t0\t0\t0\n"
           + "0\t" + QByteArray::number(lap.distance) + "\t0\t0\t0\t0\n"
           + "0\t0\t0\t0\t0\t0\n";
}

struct File
{
    QByteArray version = "106";
    QByteArray mode = "111000000";
    QByteArray length = "00:10:00.0";
    QByteArray interval = "5";
    QList<Lap> laps;
    bool intTimes = true;
    QByteArray trainingLog; // the "Calories" value, or none
    QList<QByteArray> samples;
    bool hrData = true;
};

QByteArray hrmText(const File &f)
{
    QByteArray text = "[Params]\nVersion=" + f.version + "\nMonitor=12\nSMode=" + f.mode
                      + "\nDate=20240518\nStartTime=07:00:00.0\nLength=" + f.length + "\nInterval=" + f.interval
                      + "\nWeight=72\n\n[Note]\nmorning run\n\n";
    if (f.intTimes) {
        text += "[IntTimes]\n";
        for (const Lap &lap : f.laps)
            text += lapRecord(lap);
        text += "\n[IntNotes]\n\n";
    }
    if (!f.trainingLog.isNull())
        text += "[TrainingLog]\nCalories=" + f.trainingLog + "\n\n";
    if (f.hrData) {
        text += "[HRData]\n";
        for (const QByteArray &sample : f.samples)
            text += sample + "\n";
    }
    return text;
}

QList<QByteArray> constantSamples(int count, const QByteArray &line)
{
    QList<QByteArray> samples;
    for (int i = 0; i < count; ++i)
        samples.append(line);
    return samples;
}

class HRMReadingTests : public LocalTimeReaderTest
{
protected:
    std::shared_ptr<MRWorkout> read(const File &file) { return read(hrmText(file)); }
    std::shared_ptr<MRWorkout> read(const QByteArray &text)
    {
        return MRGPXExchange::sharedInstance().unarchivePolarWorkoutFromURL(writeFile(QStringLiteral("run.hrm"), text));
    }
    static std::shared_ptr<MRWorkoutPoint> point(const std::shared_ptr<MRWorkout> &workout, qsizetype index)
    {
        return std::static_pointer_cast<MRWorkoutPoint>(workout->workoutPoints().at(index));
    }
    double start() const { return berlinSeconds(QDate(2024, 5, 18), QTime(7, 0)); }
};

TEST_F(HRMReadingTests, VersionsFrom106OnAreRead)
{
    for (const auto &[version, read106] : {std::pair{"105", false}, {"106", true}, {"107", true}}) {
        File file;
        file.version = version;
        file.samples = constantSamples(3, "140\t100\t80\t250");
        EXPECT_EQ(read(file) != nullptr, read106) << version;
    }
}

TEST_F(HRMReadingTests, StartIsTheLocalDayAndTimeWithWeightAndCalories)
{
    File file;
    file.samples = constantSamples(3, "140\t100\t80\t250");
    file.trainingLog = "512";
    const auto workout = read(file);
    ASSERT_TRUE(workout);
    // 07:00 in Berlin's summer time is 05:00 UTC.
    EXPECT_DOUBLE_EQ(workout->startTime(), start());
    EXPECT_DOUBLE_EQ(workout->startTime(), double(QDateTime(QDate(2024, 5, 18), QTime(5, 0), Qt::UTC).toSecsSinceEpoch()) - 978307200.0);
    EXPECT_DOUBLE_EQ(workout->weigth(), 72);
    EXPECT_DOUBLE_EQ(workout->calories(), 512);
    EXPECT_FALSE(workout->identifier().isEmpty());
}

TEST_F(HRMReadingTests, ModeFlagsChooseTheSampleColumnsAndUnits)
{
    struct Case
    {
        const char *mode;
        bool read;
        std::uint64_t cadence;
        double altitude;
        double secondDistance; // after one 5 s interval of the speed value 100
    };
    const double mph = 100 * (0.1 / 0.000621371) / 3600 * 5;
    const Case cases[] = {
        {"011000000", false, 0, 0, 0},
        {"111000000", true, 80, 250, 100 * 100 / 3600.0 * 5},
        {"100000000", true, 0, 0, 100 * 100 / 3600.0 * 5},
        {"110000000", true, 80, 0, 100 * 100 / 3600.0 * 5},
        {"111000010", true, 80, 250, mph},
        {"1", true, 0, 0, 100 * 100 / 3600.0 * 5},
    };
    for (const Case &c : cases) {
        File file;
        file.mode = c.mode;
        file.intTimes = false;
        file.samples = constantSamples(3, "140\t100\t80\t250");
        const auto workout = read(file);
        ASSERT_EQ(workout != nullptr, c.read) << c.mode;
        if (!workout)
            continue;
        ASSERT_EQ(workout->count(), 3u) << c.mode;
        EXPECT_EQ(point(workout, 0)->heartRate(), 140u) << c.mode;
        EXPECT_EQ(point(workout, 0)->cadence(), c.cadence) << c.mode;
        EXPECT_DOUBLE_EQ(point(workout, 0)->altitude(), c.altitude) << c.mode;
        EXPECT_NEAR(point(workout, 1)->distance(), c.secondDistance, 1e-9) << c.mode;
        EXPECT_DOUBLE_EQ(point(workout, 1)->time(), start() + 5) << c.mode;
    }
}

TEST_F(HRMReadingTests, HundredAtFiveSecondsAdvancesThirteenPointEightNineMetres)
{
    File file;
    file.intTimes = false;
    file.samples = constantSamples(4, "150\t100\t80\t250");
    const auto workout = read(file);
    ASSERT_TRUE(workout);
    EXPECT_NEAR(point(workout, 1)->distance(), 13.89, 0.005);
    EXPECT_NEAR(point(workout, 3)->distance(), 3 * 13.8889, 0.001);
}

TEST_F(HRMReadingTests, SamplesStopAtTheLaterOfLengthAndLastLap)
{
    // Length 20 s: samples at 0, 5, 10, 15 and 20 s; the one at 25 s is not read.
    File file;
    file.length = "00:00:20.0";
    file.intTimes = false;
    file.samples = constantSamples(10, "140\t36\t80\t250");
    auto workout = read(file);
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->count(), 5u);
    EXPECT_DOUBLE_EQ(workout->workoutPoints().last()->time(), start() + 20);

    // A last lap ending at 30 s moves the limit there.
    file.intTimes = true;
    file.laps = {{"00:00:30.0", 150, 85, 260, 10}};
    workout = read(file);
    ASSERT_TRUE(workout);
    EXPECT_DOUBLE_EQ(workout->workoutPoints().last()->time(), start() + 25);
    // One lap record ends the exercise: its lap is the workout itself.
    EXPECT_FALSE(workout->hasLaps());
}

TEST_F(HRMReadingTests, LastLapPointIsAppendedWhenFartherThanTheSamples)
{
    File file;
    file.length = "00:00:20.0";
    // Lap distances count from the start: 10 m, then 20 m, as the samples' speed has it.
    file.laps = {{"00:00:10.0", 130, 82, 240, 10}, {"00:00:20.0", 151, 85, 260, 20}};
    file.samples = constantSamples(10, "140\t36\t80\t250"); // 1 m/s
    const auto workout = read(file);
    ASSERT_TRUE(workout);
    // Samples at 0, 5, 10 and 15 s; the one at 20 s is not earlier than the last lap and goes.
    ASSERT_EQ(workout->count(), 5u);
    const auto last = point(workout, 4);
    EXPECT_DOUBLE_EQ(last->time(), start() + 20);
    EXPECT_DOUBLE_EQ(last->distance(), 20);
    EXPECT_EQ(last->heartRate(), 151u);
    EXPECT_EQ(last->cadence(), 85u);
    EXPECT_DOUBLE_EQ(last->altitude(), 260);
    EXPECT_EQ(last->lap(), 3u);
    EXPECT_DOUBLE_EQ(point(workout, 3)->distance(), 15);

    // Samples already farther than the last lap get no lap point.
    file.laps = {{"00:00:20.0", 151, 85, 260, 3}};
    const auto nearer = read(file);
    ASSERT_TRUE(nearer);
    EXPECT_EQ(nearer->count(), 4u);
}

TEST_F(HRMReadingTests, WithoutHRDataTheLapPointsMakeTheWorkoutInLapOne)
{
    File file;
    file.hrData = false;
    file.laps = {{"00:05:00.0", 130, 82, 240, 1000}, {"00:10:00.0", 151, 85, 260, 1100}};
    const auto workout = read(file);
    ASSERT_TRUE(workout);
    ASSERT_EQ(workout->count(), 3u);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(point(workout, i)->lap(), 1u);
    // A lap's distance is the distance from the start to its end.
    EXPECT_DOUBLE_EQ(point(workout, 1)->distance(), 1000);
    EXPECT_DOUBLE_EQ(point(workout, 2)->distance(), 1100);
    EXPECT_EQ(point(workout, 1)->heartRate(), 130u); // 130.6 without its fraction
    EXPECT_DOUBLE_EQ(point(workout, 2)->time(), start() + 600);

    // US units: lap distances in yards.
    file.mode = "111000010";
    const auto yards = read(file);
    ASSERT_TRUE(yards);
    EXPECT_NEAR(point(yards, 2)->distance(), 1100 * 0.9144, 1e-9);
}

TEST_F(HRMReadingTests, SectionsStartingRightAfterThePreviousSectionsLastLineAreFound)
{
    const QByteArray parameters = "[Params]\nVersion=106\nMonitor=12\nSMode=111000000\nDate=20240518\n"
                                  "StartTime=07:00:00.0\nLength=00:00:30.0\nInterval=5\nWeight=72\n";
    const QByteArray laps = lapRecord({"00:00:10.0", 130, 82, 240, 12}) + lapRecord({"00:00:20.0", 140, 84, 250, 25});
    QByteArray samples;
    for (int i = 0; i < 6; ++i)
        samples += "140\t36\t80\t250\n";
    const struct
    {
        const char *layout;
        QByteArray text;
    } rows[] = {
        {"laps right after the parameters", parameters + "[IntTimes]\n" + laps + "\n[HRData]\n" + samples},
        {"samples right after the laps", parameters + "\n[Note]\nx\n[IntTimes]\n" + laps + "[HRData]\n" + samples},
        {"no blank line anywhere", parameters + "[IntTimes]\r\n" + laps + "[HRData]\r\n" + samples},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.layout);
        const auto workout = read(row.text);
        ASSERT_TRUE(workout);
        // The laps cut the samples at the last lap's end (20 s, four samples), and the last
        // lap's end point comes after them in lap 3.
        ASSERT_EQ(workout->count(), 5u);
        EXPECT_EQ(point(workout, 0)->heartRate(), 140u);
        EXPECT_EQ(point(workout, 4)->lap(), 3u);
        EXPECT_DOUBLE_EQ(point(workout, 4)->distance(), 25);
        EXPECT_DOUBLE_EQ(point(workout, 4)->time(), start() + 20);
    }
}

TEST_F(HRMReadingTests, TruncatedLapRecordIsLoggedAndTheSamplesKept)
{
    QByteArray text = hrmText([] {
        File file;
        file.laps = {{"00:00:10.0", 130, 82, 240, 12}};
        file.samples = constantSamples(3, "140\t36\t80\t250");
        file.intTimes = false;
        return file;
    }());
    // A record of two lines, then the samples' section.
    text.replace("[HRData]", "[IntTimes]\n00:00:10.0\t120\t100\t130\t170\n0\t0\t0\t0\t82\t240\n[HRData]");
    LogCollector log;
    const auto workout = read(text);
    ASSERT_TRUE(workout);
    EXPECT_TRUE(log.contains(QStringLiteral("#failed to unarchive [IntTimes]")));
    EXPECT_EQ(workout->count(), 3u);
    EXPECT_DOUBLE_EQ(point(workout, 2)->distance(), 10);
}

TEST_F(HRMReadingTests, MissingSpeedOldVersionAndEmptyFilesAreRefusedWithTheirReasons)
{
    struct Case
    {
        File file;
        const char *reason;
    };
    File noSpeed;
    noSpeed.mode = "0111";
    File old;
    old.version = "105";
    File empty;
    empty.intTimes = false;
    empty.hrData = false;
    const Case cases[] = {
        {noSpeed, "#hrm file has no speed data: Workout point distances can not be calculated"},
        {old, "#hrm file version is too old, requirs 106 or above"},
        {empty, "#hrm file has neither laps nor samples"},
    };
    for (const Case &c : cases) {
        LogCollector log;
        EXPECT_FALSE(read(c.file)) << c.reason;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.reason))) << c.reason;
    }
}

TEST_F(HRMReadingTests, SamplesAllAfterTheLastLapAreKeptWithoutTheLaps)
{
    // The lap ends at the start itself: every sample is at or after it.
    File file;
    file.laps = {{"00:00:00.0", 150, 85, 260, 5}};
    file.samples = constantSamples(3, "140\t36\t80\t250");
    LogCollector log;
    const auto workout = read(file);
    ASSERT_TRUE(workout);
    EXPECT_EQ(workout->count(), 3u);
    EXPECT_TRUE(log.contains(QStringLiteral("at or after the last lap")));
}

TEST_F(HRMReadingTests, HostileInputGivesNothingOrASoundWorkout)
{
    File file;
    file.laps = {{"00:05:00.0", 130, 82, 240, 1000}};
    file.samples = constantSamples(20, "140\t100\t80\t250");
    file.trainingLog = "300";
    QList<QByteArray> variants = readertestsupport::hostileVariants(hrmText(file));
    variants << "Version=106\nSMode=1\nDate=2024\n[HRData]\n1\n"
             << "Version=106\nSMode=1\nDate=20241399\n[HRData]\n1\n"
             << "Version=106\nSMode=1\nDate=20240101\nInterval=0\n[HRData]\n1\n2\n"
             << "Version=106\nSMode=1\nDate=20240101\nInterval=nan\n[IntTimes]\n1\n[HRData]\n1\n2\n"
             << "Version=106\nSMode=1\nDate=20240101\nInterval=1e308\n[HRData]\n1\t1e308\n2\t1e308\n"
             << "\xff\xfe\x00V\x00e\x00r";
    for (const QByteArray &variant : variants) {
        const auto workout = read(variant);
        if (!workout)
            continue;
        for (const auto &p : workout->workoutPoints()) {
            EXPECT_TRUE(std::isfinite(p->distance())) << variant.left(80).toStdString();
            EXPECT_TRUE(std::isfinite(p->time())) << variant.left(80).toStdString();
        }
    }
}

// Rides of Polar monitors, metric and in US units, each with its lap records and its trip
// total. The figures are the file's: each lap ends at its record's time, at the distance
// from the start that the record gives (metres, or yards); the trip's distance (tenths of a
// kilometre, or of a mile) is the ride's; the samples are read up to the last lap's end. The
// speeds recorded run 1.2 to 1.4 % faster than the distances measured.
TEST_F(HRMReadingTests, PolarRidesKeepTheirLapsAndTheirMeasuredDistance)
{
    using importedworkoutfigures::Figures;
    const auto fixture = [](const char *name) {
        return platform::FileData::read(moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/") + QString::fromLatin1(name)));
    };
    const QByteArray metric = fixture("polar-ride-metric.hrm");
    const QByteArray english = fixture("polar-ride-english.hrm");
    ASSERT_FALSE(metric.isEmpty());
    ASSERT_FALSE(english.isEmpty());
    // The metric ride without its lap records: only the trip states a distance.
    QByteArray withoutLaps = metric;
    const qsizetype records = withoutLaps.indexOf("[IntTimes]\r\n") + qsizetype(sizeof "[IntTimes]\r\n") - 1;
    withoutLaps.remove(records, withoutLaps.indexOf("\r\n[IntNotes]") - records);
    const double mile = 1 / 0.000621371;

    const struct
    {
        const char *name;
        QByteArray text;
        Figures expected;
    } cases[] = {
        // Laps end at 602.5 s, 1207 s and 1800 s, at 4950 m, 9130 m and 13810 m, with the
        // average heart rates 140, 150 and 145; the trip is 138 tenths of a kilometre. Samples
        // every 5 s from 0 to 1795 s, each lap moving from its first sample to its last.
        {"metric", metric,
         {berlinSeconds(QDate(2024, 6, 15), QTime(9, 0)), 1800, 600 + 600 + 585, 13800,
          {{4950, 602.5}, {4180, 604.5}, {4680, 593}}, 360, (140 * 602.5 + 150 * 604.5 + 145 * 593) / 1800, 154}},
        // Laps end at 1510 s and 2850 s, at 12000 yd and 22856 yd, with 148 and 156 bpm; the
        // trip is 130 tenths of a mile. Samples every 15 s from 0 to 2835 s.
        {"US units", english,
         {berlinSeconds(QDate(2024, 6, 22), QTime(18, 30)), 2850, 1500 + 1320, 13 * mile,
          {{12000 * 0.9144, 1510}, {10856 * 0.9144, 1340}}, 190, (148 * 1510 + 156 * 1340) / 2850.0, 160}},
        // One workout of all 361 samples, 0 to 1800 s, whose heart rates alternate 4 bpm below
        // and above each lap's average.
        {"no lap records", withoutLaps,
         {berlinSeconds(QDate(2024, 6, 15), QTime(9, 0)), 1800, 1800, 13800, {}, 361, 145.01, 154}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto workout = read(c.text);
        ASSERT_TRUE(workout);
        importedworkoutfigures::expectFigures(*workout, c.expected);
    }
}

} // namespace hrmreadingtests
