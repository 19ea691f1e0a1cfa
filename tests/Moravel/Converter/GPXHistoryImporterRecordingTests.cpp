// GPX recordings of the shapes devices and phone apps write, imported through the importer of
// the workout import window: walks and climbs logged once a second that move less than a metre
// per sample (in every direction), an auto-paused walk, laps of the file, heart rates in the
// forms loggers write, a day hike of 100,000 samples, and a track without times.
//
// The expected figures come from how each file is made (speed times time, the heart rates
// written) and from gpxpy's length_2d() of the file, never from this program.

#include "GPXHistoryImporter.h"
#include "MRImportItem.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"

#include "Platform/Foundation/Date.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace gpxhistoryimporterrecordingtests {

const QDateTime Start(QDate(2024, 5, 18), QTime(6, 30), QTimeZone::utc());
const double StartSeconds = platform::Date::fromDateTime(Start).timeIntervalSinceReferenceDate();
// Positions are moved on the sphere of the geometry and of gpxpy (6378.137 km).
constexpr double EarthRadius = 6378137;
constexpr double Degrees = 180 / std::numbers::pi;

// How a sample carries its heart rate.
enum class HeartRateForm { None, Garmin, PlainHR, HeartRate, BPM };

QString heartRateElement(HeartRateForm form, int bpm)
{
    switch (form) {
    case HeartRateForm::None:
        return QString();
    case HeartRateForm::Garmin:
        return QStringLiteral("<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>%1</gpxtpx:hr>"
                              "</gpxtpx:TrackPointExtension></extensions>")
            .arg(bpm);
    case HeartRateForm::PlainHR:
        return QStringLiteral("<extensions><hr>%1</hr></extensions>").arg(bpm);
    case HeartRateForm::HeartRate:
        return QStringLiteral("<extensions><heartrate>%1</heartrate></extensions>").arg(bpm);
    case HeartRateForm::BPM:
        return QStringLiteral("<extensions><bpm>%1</bpm></extensions>").arg(bpm);
    }
    return QString();
}

// One recording: a sample a second for the given seconds at a constant speed, heading fixed or
// swinging ±70° around it every 90 s (switchbacks of a climb), optionally stopped by the
// device's auto-pause for a while (no samples, the walker stands), and climbing at a rate.
struct Recording
{
    const char *name;
    double speed;   // metres per second
    double heading; // degrees clockwise from north
    bool winding;
    int seconds; // seconds of walking, one step each
    HeartRateForm heartRate;
    int pauseAfter = -1; // step after which the pause comes
    int pauseSeconds = 0;
    double climb = 0; // metres per second
    int laps = 0;     // file laps of equal length
};

struct Made
{
    QByteArray gpx;
    double end = 0;         // seconds from the start of the last sample
    int samples = 0;        // samples written
    double averageHR = 0;   // time-weighted from the second sample on, over the whole duration
    int maximumHR = 0;
    double walked = 0;      // metres: speed × seconds of walking
    double moving = 0;      // seconds of the one-second steps (the step over a pause is none)
};

// The heart rate of the sample: rising and falling in a 40-beat band.
int beatsAt(int i)
{
    return 96 + (i * 7) % 41;
}

Made make(const Recording &r)
{
    Made made;
    double lat = 47.3712345;
    double lon = 8.5412345;
    double ele = 612;
    double t = 0;
    double weighted = 0;
    QString points;
    points.reserve(r.seconds * 170);
    const auto sample = [&](int i) {
        const int bpm = beatsAt(i);
        if (i > 0) {
            weighted += bpm * (t - made.end);
            made.maximumHR = std::max(made.maximumHR, bpm);
        }
        made.end = t;
        ++made.samples;
        points += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>%4</time>%5</trkpt>\n")
                      .arg(lat, 0, 'f', 7)
                      .arg(lon, 0, 'f', 7)
                      .arg(ele, 0, 'f', 1)
                      .arg(Start.addSecs(qint64(t)).toString(Qt::ISODate), heartRateElement(r.heartRate, bpm));
    };
    sample(0);
    for (int i = 1; i <= r.seconds; ++i) {
        const double swing = r.winding ? 70 * std::sin(2 * std::numbers::pi * i / 90) : 0;
        const double heading = (r.heading + swing) / Degrees;
        lat += r.speed * std::cos(heading) / EarthRadius * Degrees;
        lon += r.speed * std::sin(heading) / (EarthRadius * std::cos(lat / Degrees)) * Degrees;
        ele += r.climb;
        t += 1;
        if (i - 1 == r.pauseAfter)
            t += r.pauseSeconds;
        sample(i);
    }
    made.averageHR = weighted / made.end;
    made.walked = r.speed * r.seconds;
    made.moving = r.seconds - (r.pauseSeconds > 0 ? 1 : 0);

    QString laps;
    for (int k = 0; k < r.laps; ++k) {
        const double lapSeconds = made.end / r.laps;
        // The lap's own totals, as the device wrote them.
        laps += QStringLiteral("<gpxdata:lap><gpxdata:index>%1</gpxdata:index><gpxdata:startTime>%2</gpxdata:startTime>"
                               "<gpxdata:elapsedTime>%3</gpxdata:elapsedTime><gpxdata:distance>%4</gpxdata:distance>"
                               "</gpxdata:lap>\n")
                    .arg(k)
                    .arg(Start.addSecs(qint64(k * lapSeconds)).toString(Qt::ISODate))
                    .arg(lapSeconds, 0, 'f', 0)
                    .arg(r.speed * r.seconds / r.laps, 0, 'f', 1);
    }
    made.gpx = (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<gpx version=\"1.1\" creator=\"a watch\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                               "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\" "
                               "xmlns:gpxdata=\"http://www.cluetrust.com/XML/GPXDATA/1/0\">\n"
                               "<metadata><time>%1</time></metadata>\n<trk><name>%2</name><trkseg>\n")
                    .arg(Start.toString(Qt::ISODate), QString::fromLatin1(r.name))
                + points + QStringLiteral("</trkseg></trk>\n")
                + (laps.isEmpty() ? QString() : QStringLiteral("<extensions>\n") + laps + QStringLiteral("</extensions>\n"))
                + QStringLiteral("</gpx>\n"))
                   .toUtf8();
    return made;
}

// gpxpy's length_2d() of the file's tracks, in metres.
double gpxpyLength(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, gpxpy\n"
                                 "g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))\n"
                                 "print('%.3f' % sum(t.length_2d() for t in g.tracks))\n"),
                  path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        ADD_FAILURE() << "gpxpy (python3-gpxpy, installed by scripts/setup): "
                      << python.readAllStandardError().toStdString();
        return -1;
    }
    return python.readAllStandardOutput().trimmed().toDouble();
}

class GPXRecordingImportTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The file through the importer's two passes, as the import window runs them.
    std::optional<MRImportResult> imported(const QString &path, std::shared_ptr<GPXHistoryImporter> *kept = nullptr)
    {
        auto importer = std::make_shared<GPXHistoryImporter>(nullptr, path);
        importer->loadList();
        const auto items = importer->scheduledItems();
        EXPECT_EQ(items.size(), 1);
        if (kept)
            *kept = importer;
        if (items.isEmpty())
            return std::nullopt;
        return importer->loadContentItem(items.first());
    }

    // Distances agree within 1 % or 10 m, whichever is wider.
    static double distanceTolerance(double metres) { return std::max(10.0, 0.01 * metres); }

    QTemporaryDir folder;
};

TEST_F(GPXRecordingImportTest, SlowRecordingsImportWithTheirDistanceTimesAndHeartRates)
{
    const Recording recordings[] = {
        {"north-at-0.8", 0.8, 0, false, 3600, HeartRateForm::Garmin},
        {"east-at-0.35", 0.35, 90, false, 3600, HeartRateForm::HeartRate},
        {"north-east-at-1.0", 1.0, 45, false, 3600, HeartRateForm::BPM},
        {"south-west-at-0.5-auto-paused", 0.5, 225, false, 3600, HeartRateForm::PlainHR, 1800, 600},
        {"winding-climb-at-0.4", 0.4, 20, true, 3600, HeartRateForm::Garmin, -1, 0, 0.12},
        // Steps the place test never took for 0 (2e-5 degrees east): their figures stay.
        {"east-at-1.5-in-two-laps", 1.5, 90, false, 3600, HeartRateForm::Garmin, -1, 0, 0, 2},
    };
    for (const Recording &r : recordings) {
        SCOPED_TRACE(r.name);
        const Made made = make(r);
        const QString path = write(QString::fromLatin1(r.name) + QStringLiteral(".gpx"), made.gpx);
        const double oracle = gpxpyLength(path);
        // The file is what it was made to be: gpxpy measures the metres walked.
        EXPECT_NEAR(oracle, made.walked, distanceTolerance(made.walked));

        std::shared_ptr<GPXHistoryImporter> importer;
        const auto result = imported(path, &importer);
        ASSERT_TRUE(result);
        EXPECT_EQ(importer->scheduledItems().first()->date()->timeIntervalSinceReferenceDate(), StartSeconds);
        ASSERT_EQ(result->workouts.size(), 1);
        const auto workout = result->workouts.first();
        EXPECT_TRUE(workout->hasTime());
        EXPECT_NEAR(workout->startTime(), StartSeconds, 1);
        EXPECT_NEAR(workout->duration(), made.end, 1);
        EXPECT_NEAR(workout->distance(), oracle, distanceTolerance(oracle));
        EXPECT_NEAR(workout->distance(), made.walked, distanceTolerance(made.walked));
        EXPECT_EQ(workout->laps().size(), r.laps);
        // Every sample is kept, split into the file's laps or not; the last one ends the last lap.
        EXPECT_EQ(workout->workoutPoints().size(), made.samples);
        // Split into laps, the steps at the laps' ends follow the lap rules.
        if (r.laps == 0) {
            EXPECT_NEAR(workout->movingDuration(), made.moving, 1);
            EXPECT_NEAR(workout->avgHeartRate(), made.averageHR, 0.5);
            EXPECT_DOUBLE_EQ(workout->maxHeartRate(), made.maximumHR);
        }
        // The route of the workout is as long.
        ASSERT_EQ(result->routes.size(), 1);
        EXPECT_NEAR(result->routes.first()->distance(), oracle, distanceTolerance(oracle));
    }
}

// A day hike of 100,000 samples walking north, 28 hours at 0.85 m/s: 85 km, not the 20 km of the
// steps that happen to cross 1e-5 degrees of latitude. Made here rather than kept: 20 MB.
TEST_F(GPXRecordingImportTest, ADayHikeOfAHundredThousandSamplesKeepsItsWholeLength)
{
    const Recording hike{"day-hike", 0.85, 0, false, 99999, HeartRateForm::Garmin};
    const Made made = make(hike);
    ASSERT_EQ(made.samples, 100000);
    const QString path = write(QStringLiteral("day-hike.gpx"), made.gpx);
    const double oracle = gpxpyLength(path);
    EXPECT_NEAR(oracle, 85000, distanceTolerance(85000));

    const auto result = imported(path);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->workouts.size(), 1);
    const auto workout = result->workouts.first();
    EXPECT_NEAR(workout->duration(), 99999, 1);
    EXPECT_NEAR(workout->distance(), oracle, distanceTolerance(oracle));
    EXPECT_NEAR(workout->distance(), made.walked, distanceTolerance(made.walked));
    EXPECT_EQ(workout->workoutPoints().size(), 100000);
    EXPECT_DOUBLE_EQ(workout->maxHeartRate(), made.maximumHR);
}

// A track without times (a planned walk, a phone app's route) becomes a route and a workout that
// has no time; its item keeps the file's date, and its length is that of its sub-metre steps.
TEST_F(GPXRecordingImportTest, AnUntimedTrackGivesAWorkoutWithoutTimeAndItsWholeLength)
{
    QString points;
    double lat = 46.5;
    for (int i = 0; i < 2000; ++i, lat += 0.8 / EarthRadius * Degrees)
        points += QStringLiteral("<trkpt lat=\"%1\" lon=\"7.9\"><ele>1200</ele></trkpt>\n").arg(lat, 0, 'f', 8);
    const QString path = write(QStringLiteral("untimed.gpx"),
                               (QStringLiteral("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"a planner\" "
                                               "xmlns=\"http://www.topografix.com/GPX/1/1\">"
                                               "<metadata><time>2024-03-01T10:00:00Z</time></metadata>\n"
                                               "<trk><name>Ridge</name><trkseg>\n")
                                + points + QStringLiteral("</trkseg></trk></gpx>\n"))
                                   .toUtf8());
    const double oracle = gpxpyLength(path);
    EXPECT_NEAR(oracle, 1999 * 0.8, distanceTolerance(1999 * 0.8));

    std::shared_ptr<GPXHistoryImporter> importer;
    const auto result = imported(path, &importer);
    ASSERT_TRUE(result);
    EXPECT_EQ(importer->scheduledItems().first()->date()->toDateTime(),
              QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc()));
    ASSERT_EQ(result->workouts.size(), 1);
    ASSERT_EQ(result->routes.size(), 1);
    const auto workout = result->workouts.first();
    EXPECT_FALSE(workout->hasTime());
    EXPECT_EQ(workout->duration(), 0);
    EXPECT_NEAR(workout->distance(), oracle, distanceTolerance(oracle));
    EXPECT_NEAR(result->routes.first()->distance(), oracle, distanceTolerance(oracle));
}

// Heart rates in each form a GPX writer uses, on a walk fast enough to import anyway; the first
// form found wins, the Garmin extension before the plain elements.
TEST_F(GPXRecordingImportTest, HeartRatesAreReadInTheFormsLoggersWrite)
{
    const struct
    {
        const char *name;
        QString extensions;
        double expected;
    } forms[] = {
        {"garmin", heartRateElement(HeartRateForm::Garmin, 131), 131},
        {"garmin-under-another-prefix",
         QStringLiteral("<extensions><ns3:TrackPointExtension xmlns:ns3=\"http://www.garmin.com/xmlschemas/"
                        "TrackPointExtension/v1\"><ns3:hr>132</ns3:hr></ns3:TrackPointExtension></extensions>"),
         132},
        {"plain-hr", heartRateElement(HeartRateForm::PlainHR, 133), 133},
        {"heartrate", heartRateElement(HeartRateForm::HeartRate, 134), 134},
        {"bpm", heartRateElement(HeartRateForm::BPM, 135), 135},
        {"garmin-before-bpm",
         QStringLiteral("<extensions><bpm>99</bpm><gpxtpx:TrackPointExtension><gpxtpx:hr>136</gpxtpx:hr>"
                        "</gpxtpx:TrackPointExtension></extensions>"),
         136},
        // Another extension's own "hr" is none of these.
        {"foreign-prefix", QStringLiteral("<extensions><x:hr xmlns:x=\"urn:other\">150</x:hr></extensions>"), 0},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        QString points;
        for (int i = 0; i <= 120; ++i)
            points += QStringLiteral("<trkpt lat=\"%1\" lon=\"8.54\"><time>%2</time>%3</trkpt>\n")
                          .arg(47.37 + i * 0.00003, 0, 'f', 7)
                          .arg(Start.addSecs(i).toString(Qt::ISODate), form.extensions);
        const QString path = write(QString::fromLatin1(form.name) + QStringLiteral(".gpx"),
                                   (QStringLiteral("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" "
                                                   "xmlns=\"http://www.topografix.com/GPX/1/1\" "
                                                   "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/"
                                                   "TrackPointExtension/v1\"><trk><trkseg>\n")
                                    + points + QStringLiteral("</trkseg></trk></gpx>\n"))
                                       .toUtf8());
        const auto result = imported(path);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->workouts.size(), 1);
        EXPECT_DOUBLE_EQ(result->workouts.first()->maxHeartRate(), form.expected);
        EXPECT_NEAR(result->workouts.first()->avgHeartRate(), form.expected, 1e-6);
    }
}

} // namespace gpxhistoryimporterrecordingtests
