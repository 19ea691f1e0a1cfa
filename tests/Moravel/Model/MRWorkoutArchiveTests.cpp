/*
 * Tests how workouts are stored: as keyed archives of versions 0 to 12, as copies and as
 * dictionaries. Workouts built here are archived and read back, and a Python script both reads the
 * program's bytes independently and writes archives that the program no longer writes itself. A
 * theme through all of it is the difference between a stored value and an unset one, which is
 * computed from the points. MRWorkout::decode is the full store read with its aggregate pass,
 * while modeltest::decode shows the bare result of unarchiving.
 */
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "ModelTestSupport.h"
#include "TestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace MRWorkoutArchiveTestsFile {

using TrackPoints = MRTrack::TrackPoints;

// Marks a total that was never set. The archive carries this number itself, so that a value
// missing on purpose stays different from a stored 0.
constexpr double Unset = MRTrack::NoValue;
// A whole number of seconds, so sums such as T0 + 1040 are exact in a double and can be compared
// with ==.
constexpr double T0 = 600000000.0; // a start time in 2020, seconds since 2001

// A workout archive written by plistlib from the version's keys (see the script for the JSON).
QByteArray workoutFixture(const QString &json)
{
    // The "write" mode turns the JSON into archive bytes. plistlibReading uses the same script in
    // the other direction.
    return modeltest::pythonArchive(json, QStringLiteral("Workouts/WorkoutArchiveFixture.py"), {QStringLiteral("write")});
}

// The root object of an archive as plistlib reads it.
QJsonObject plistlibReading(const QByteArray &data)
{
    // The directory and the file in it vanish when this function returns, so the script has to
    // finish before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.archive"));
    QFile file(path);
    // A short write counts as a failure as well. ADD_FAILURE is used because the ASSERT macros
    // can't be used in a function that returns a value.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        ADD_FAILURE() << "cannot write the archive";
        return {};
    }
    // Closing writes out what is still buffered. Otherwise the script could find an incomplete
    // file.
    file.close();
    return QJsonDocument::fromJson(
        modeltest::runFixtureScript(QStringLiteral("Workouts/WorkoutArchiveFixture.py"), {QStringLiteral("dump"), path})).object();
}

// Seconds count from T0, so sample(5, 100) has the time T0 + 5.
std::shared_ptr<MRWorkoutPoint> sample(double seconds, double distance, std::uint64_t heartRate = 0,
                                       std::uint64_t cadence = 0)
{
    auto point = MRWorkoutPoint::workoutPointWithDistance(distance, T0 + seconds);
    point->setHeartRate(heartRate);
    point->setCadence(cadence);
    return point;
}

// Samples every 10 s at 3 m/s with a rising heart rate.
TrackPoints samples(int count, double startSeconds = 0, double startDistance = 0)
{
    // samples(20) runs from 0 to 190 s and from 0 to 570 m, with heart rates from 120 to 139. The
    // cadence is 80 throughout, which makes its average known in advance.
    TrackPoints points;
    for (int i = 0; i < count; ++i)
        points.append(sample(startSeconds + 10.0 * i, startDistance + 30.0 * i, 120 + std::uint64_t(i), 80));
    return points;
}

std::shared_ptr<MRWorkout> workoutOf(const TrackPoints &points)
{
    auto workout = MRWorkout::workout();
    workout->setWorkoutPoints(points);
    return workout;
}

// A workout of two laps, numbered 1 and 2, of 8 and 7 samples; the second lap is resting.
std::shared_ptr<MRWorkout> workoutWithLaps()
{
    auto workout = MRWorkout::workout();
    QList<std::shared_ptr<MRWorkoutLap>> laps;
    // Both laps are cut from one run of samples: points 0 to 7 go to the first and 8 to 14 to the
    // second, so times and distances go on across the lap border.
    const TrackPoints all = samples(15);
    for (int i = 0; i < 2; ++i) {
        auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
        lap->setWorkoutPoints(i == 0 ? all.mid(0, 8) : all.mid(8));
        lap->setRound(std::uint64_t(i + 1));
        // Gives intensity 0 to the first lap and 1 to the second. The 1 later shows that the
        // archive drops the intensity.
        lap->setIntensity(i);
        laps.append(lap);
    }
    workout->setLaps(laps);
    return workout;
}

// Uses the archiver directly instead of encode(), for tests that look at the archive itself.
// Failure is reported with EXPECT because the function returns a value.
QByteArray archive(const std::shared_ptr<MRWorkout> &workout)
{
    platform::Error error;
    const QByteArray data = platform::KeyedArchiver::archivedData(workout, &error);
    EXPECT_FALSE(data.isEmpty()) << error.description().toStdString();
    return data;
}

// The points of the JSON form the fixture script takes, at the times and distances given; a
// negative distance leaves the point without one.
QString fixturePoints(const QList<std::pair<double, double>> &timesAndDistances, int heartRate = 0,
                      int cadence = 0)
{
    // The numbers are written in fixed notation. The default format of arg() keeps six digits and
    // would turn every time near T0 into 6e+08.
    QStringList points;
    for (const auto &[seconds, distance] : timesAndDistances) {
        QString point = QStringLiteral(R"({"time": %1, "heartRate": %2, "cadence": %3)")
                            .arg(T0 + seconds, 0, 'f', 1)
                            .arg(heartRate)
                            .arg(cadence);
        // A point without distance lacks the key altogether. That is why the closing brace is
        // added only after this test.
        if (distance >= 0)
            point += QStringLiteral(R"(, "distance": %1)").arg(distance, 0, 'f', 1);
        points.append(point + QLatin1Char('}'));
    }
    return QLatin1Char('[') + points.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Ten minutes over 1800 m in samples every minute (without distances: the same times only).
QString tenMinutes(int heartRate = 0, int cadence = 0, bool withDistances = true)
{
    QList<std::pair<double, double>> points;
    // Both ends are included, which gives 11 points, the last at 600 s and 1800 m. The counts and
    // totals in the tests below rest on these numbers.
    for (int i = 0; i <= 10; ++i)
        points.append({60.0 * i, withDistances ? 180.0 * i : -1});
    return fixturePoints(points, heartRate, cadence);
}

TEST(MRWorkoutArchive, RoundTripKeepsStoresIdentityAndLaterWritesTheSameBytes)
{
    auto workout = workoutOf(samples(20));
    workout->setName(QStringLiteral("Morning run"));
    workout->setSportActivity(6);
    workout->setStartDistance(250);
    // Five seconds before the first sample, so the check below can tell the stored start time from
    // one derived from the points.
    workout->setStartTime(T0 - 5);
    workout->setWeigth(72.5);
    workout->setCalories(480);
    workout->setMaxHeartRate(181);
    // Temperature, training effect and activity identifier are set so that their absence after
    // decoding means something: they are not part of the archive.
    workout->setAvgTemperature(12);
    workout->setTrainingEffect(3.1);
    workout->setActivityIdentifier(QStringLiteral("ASActivity_p12"));
    workout->setScale(1.5);

    const QByteArray data = workout->encode();
    ASSERT_FALSE(data.isEmpty());
    platform::Error error;
    auto decoded = MRWorkout::decode(data, &error);
    ASSERT_NE(decoded, nullptr) << error.description().toStdString();
    EXPECT_TRUE(error.isNull());
    // Decoding keeps the bytes it read as the cached encoding.
    EXPECT_EQ(decoded->cachedEncoding(), data);
    EXPECT_EQ(decoded->className(), QStringLiteral("MRWorkout"));
    EXPECT_EQ(decoded->identifier(), workout->identifier());
    EXPECT_EQ(decoded->name(), QStringLiteral("Morning run"));
    EXPECT_EQ(decoded->sportActivity(), 6u);
    EXPECT_EQ(decoded->startDistance(), 250);
    EXPECT_EQ(decoded->startTime(), T0 - 5);
    EXPECT_EQ(decoded->weigth(), 72.5);
    EXPECT_EQ(decoded->calories(), 480);
    EXPECT_EQ(decoded->maxHeartRate(), 181);
    EXPECT_EQ(decoded->scale(), 1.5);
    // Unset stores come back unset, so the values are computed from the points again.
    EXPECT_DOUBLE_EQ(decoded->distance(), workout->distance());
    EXPECT_DOUBLE_EQ(decoded->avgHeartRate(), workout->avgHeartRate());
    EXPECT_DOUBLE_EQ(decoded->avgCadence(), 80);
    // Not archived.
    EXPECT_TRUE(decoded->activityIdentifier().isNull());
    EXPECT_EQ(decoded->trainingEffect(), 0);
    EXPECT_EQ(decoded->avgTemperature(), 0);
    ASSERT_EQ(decoded->count(), 20u);
    // Points come back belonging to the decoded workout, which decoding has to restore.
    EXPECT_EQ(decoded->trackPointAtIndex(19)->owner(), decoded);

    // Encoding what was decoded, after its cache is gone, writes the same bytes.
    decoded->flush();
    // Proves that the cache is empty. With the old bytes still cached, the comparison on the next
    // line could succeed without anything being encoded.
    EXPECT_TRUE(decoded->cachedEncoding().isNull());
    EXPECT_EQ(decoded->encode(), data);
}

TEST(MRWorkoutArchive, FreshWorkoutCarriesUnsetStoresThroughTheArchive)
{
    auto workout = MRWorkout::workout();
    const QByteArray data = archive(workout);
    const QJsonObject root = plistlibReading(data);
    // Each of these keys must be present and hold the marker. A key left out would be read back as
    // a stored 0, as a later test shows.
    for (const char *key : {"startTime", "duration", "movingDuration", "distance", "ascent", "descent", "weigth",
                            "calories", "avgSpeed", "maxSpeed", "avgHeartRate", "maxHeartRate", "avgCadence",
                            "maxCadence", "avgPower", "maxPower", "avgVerticalOscillation"})
        EXPECT_EQ(root.value(QLatin1String(key)).toDouble(), Unset) << key;

    auto decoded = modeltest::decode<MRWorkout>(data);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->identifier(), workout->identifier());
    // The getter answers 0 for an unset value, so only hasCalories() tells "not set" from a real
    // 0.
    EXPECT_EQ(decoded->calories(), 0);
    EXPECT_FALSE(decoded->hasCalories());
    EXPECT_EQ(decoded->weigth(), 0);
    // The markers survive decoding as well. Had they become 0 on the way, these bytes would
    // differ.
    EXPECT_EQ(archive(decoded), data);
}

TEST(MRWorkoutArchive, PlistlibReadsOurClassNamesVersionsAndKeys)
{
    auto workout = workoutWithLaps();
    workout->setName(QStringLiteral("Intervals"));
    const QJsonObject root = plistlibReading(archive(workout));
    // An empty object means that the script or the file failed. Without this stop, the checks for
    // absent keys would pass for nothing.
    ASSERT_FALSE(root.isEmpty());

    EXPECT_EQ(root.value(QStringLiteral("$classes")).toArray().at(0).toString(), QStringLiteral("MRWorkout"));
    EXPECT_EQ(root.value(QStringLiteral("$classes")).toArray().at(1).toString(), QStringLiteral("MRTrack"));
    // Each class level stores a version of its own under its own key, here 12 for the workout and
    // 1 for the track beneath it.
    EXPECT_EQ(root.value(QStringLiteral("MRWorkout_version")).toInt(), 12);
    EXPECT_EQ(root.value(QStringLiteral("MRTrack_version")).toInt(), 1);
    EXPECT_EQ(root.value(QStringLiteral("name")).toString(), QStringLiteral("Intervals"));
    EXPECT_EQ(root.value(QStringLiteral("identifier")).toString(), workout->identifier());
    // The archive key is spelled "weigth". Changing the spelling on the writing side alone would
    // leave the weight unread.
    EXPECT_TRUE(root.contains(QStringLiteral("weigth")));
    EXPECT_FALSE(root.contains(QStringLiteral("weight")));
    // These values live only in memory. Adding one of them to the archive changes the format and
    // has to show up here.
    for (const char *key : {"avgTemperature", "trainingEffect", "activityIdentifier", "properties", "intensity"})
        EXPECT_FALSE(root.contains(QLatin1String(key))) << key;
    // The points travel only inside the laps.
    EXPECT_TRUE(root.value(QStringLiteral("trackPoints")).isNull());

    const QJsonArray laps = root.value(QStringLiteral("laps")).toArray();
    ASSERT_EQ(laps.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject lap = laps.at(i).toObject();
        EXPECT_EQ(lap.value(QStringLiteral("$classes")).toArray().at(0).toString(), QStringLiteral("MRWorkoutLap"));
        EXPECT_EQ(lap.value(QStringLiteral("round")).toInt(), i + 1);
        // A lap is a workout too, so it carries the same two version keys and adds its round.
        EXPECT_EQ(lap.value(QStringLiteral("MRWorkout_version")).toInt(), 12);
        EXPECT_EQ(lap.value(QStringLiteral("MRTrack_version")).toInt(), 1);
        EXPECT_FALSE(lap.contains(QStringLiteral("intensity")));
        const QJsonArray points = lap.value(QStringLiteral("trackPoints")).toArray();
        ASSERT_EQ(points.size(), i == 0 ? 8 : 7);
        EXPECT_EQ(points.at(0).toObject().value(QStringLiteral("$classes")).toArray().at(0).toString(),
                  QStringLiteral("MRWorkoutPoint"));
    }
}

TEST(MRWorkoutArchive, LapsComeBackOwnedWithTheirRoundsButNotTheirIntensity)
{
    auto workout = workoutWithLaps();
    // Taken before encoding, as the reference for order and times. The list joins the points of
    // both laps.
    const TrackPoints original = workout->trackPoints();
    auto decoded = MRWorkout::decode(workout->encode());
    ASSERT_NE(decoded, nullptr);
    ASSERT_TRUE(decoded->hasLaps());
    const auto laps = decoded->laps();
    ASSERT_EQ(laps.size(), 2);
    EXPECT_EQ(laps.at(0)->round(), 1u);
    EXPECT_EQ(laps.at(1)->round(), 2u);
    // The second lap had intensity 1. It comes back as 0 because the archive does not hold the
    // value.
    EXPECT_EQ(laps.at(1)->intensity(), 0);
    for (const auto &lap : laps)
        EXPECT_EQ(lap->owner(), decoded);
    // The workout's own list stays empty when there are laps. trackPoints() gathers the 15 points
    // from the laps, so code that reads the primitive list would find nothing.
    EXPECT_TRUE(decoded->primitiveTrackPoints().isEmpty());
    const TrackPoints points = decoded->trackPoints();
    ASSERT_EQ(points.size(), original.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points.at(i)->time(), original.at(i)->time());
        // The points answer with the workout as their owner, not with the lap that holds them.
        EXPECT_EQ(points.at(i)->owner(), decoded);
    }
}

TEST(MRWorkoutArchive, Version2ReadsItsPointsScaleDistanceAndRoute)
{
    // The fixture also holds a name, a start time and a distance flag, which version 2 does not
    // read. The checks below show that they are left alone and not taken because they happen to be
    // there.
    auto workout = MRWorkout::decode(workoutFixture(
        QStringLiteral(R"({"version": 2, "points": %1,
                           "values": {"scale": 2.0, "distance": 1234.0, "routeIdentifier": "MRRoute_r7",
                                      "name": "ignored", "startTime": 5.0, "hasDistance": false}})")
            .arg(tenMinutes(0, 0, false))));
    ASSERT_NE(workout, nullptr);
    ASSERT_EQ(workout->count(), 11u);
    EXPECT_EQ(workout->trackPointsOwner(), workout);
    EXPECT_EQ(workout->scale(), 2);
    // The points carry no distances, so 1234 can only be the stored value.
    EXPECT_EQ(workout->distance(), 1234);
    EXPECT_EQ(workout->routeIdentifier(), QStringLiteral("MRRoute_r7"));
    // True although the archive says false, because the flag is not read for this version.
    EXPECT_TRUE(workout->hasDistance());
    EXPECT_TRUE(workout->name().isNull());
    // The start time comes from the first point, the identifier is a generated one.
    EXPECT_EQ(workout->startTime(), T0);
    EXPECT_TRUE(workout->identifier().startsWith(QStringLiteral("MRWorkout_")));
    EXPECT_EQ(workout->sportActivity(), 0u);

    // From version 3 on the points are the track's: "workoutPoints" is no longer read.
    auto v3 = MRWorkout::decode(workoutFixture(
        QStringLiteral(R"({"version": 3, "pointsKey": "workoutPoints", "points": %1, "values": {"distance": 1800.0}})")
            .arg(tenMinutes())));
    ASSERT_NE(v3, nullptr);
    // Decoding succeeds with no points at all: a key that belongs to another version is ignored
    // and is no error.
    EXPECT_EQ(v3->count(), 0u);
}

TEST(MRWorkoutArchive, VersionsUpTo8ReadTheKeysOfTheirTime)
{
    // Every key of version 8 with a value of its own; each version reads its share.
    const QString values = QStringLiteral(
        R"({"distance": 1700.0, "routeIdentifier": "MRRoute_x", "maxHeartRate": 171.0, "avgHeartRate": 141.0,
            "hasDistance": false, "maxSpeed": 5.5, "avgSpeed": 3.25, "ascent": 55.0, "descent": 45.0,
            "fixDistance": 1850.0})");
    // Each flag says whether the version reads that group of keys. All versions get the same
    // values, so a difference in the result comes from the version alone.
    struct Case
    {
        int version;
        bool route, heartRate, hasDistanceRead, speed, climb, fixDistance;
    };
    // Each version keeps what the one before it read. The route starts with 2, heart rate with 4,
    // the distance flag with 5, speeds with 6, ascent and descent with 7 and fixDistance with 8.
    const Case cases[] = {
        {0, false, false, false, false, false, false}, {1, false, false, false, false, false, false},
        {2, true, false, false, false, false, false},  {3, true, false, false, false, false, false},
        {4, true, true, false, false, false, false},   {5, true, true, true, false, false, false},
        {6, true, true, true, true, false, false},     {7, true, true, true, true, true, false},
        {8, true, true, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // Points without distances, so that the distance flag alone answers hasDistance.
        auto workout = MRWorkout::decode(workoutFixture(QStringLiteral(R"({"version": %1, "points": %2, "values": %3})")
                                                            .arg(c.version)
                                                            .arg(tenMinutes(150, 0, false), values)));
        ASSERT_NE(workout, nullptr);
        EXPECT_EQ(workout->count(), 11u);
        // From version 8 on, fixDistance takes the place of distance: 1850 instead of 1700.
        EXPECT_EQ(workout->distance(), c.fixDistance ? 1850 : 1700);
        EXPECT_EQ(workout->routeIdentifier(), c.route ? QStringLiteral("MRRoute_x") : QString());
        // Unread heart-rate stores leave the points' values.
        EXPECT_EQ(workout->maxHeartRate(), c.heartRate ? 171 : 150);
        // The archive stores false, so the answer turns false exactly when the flag is read. In
        // older versions it stays true even though no point has a distance.
        EXPECT_EQ(workout->hasDistance(), !c.hasDistanceRead);
        // The qualified call skips the workout's own getter and computes the speed from the
        // points, which is what an unread store must lead to.
        EXPECT_EQ(workout->avgSpeed(), c.speed ? 3.25 : workout->MRTrack::avgSpeed());
        // The fixture's points have no altitudes, so without the stored 55 there is no climb to
        // compute.
        EXPECT_EQ(workout->ascent(), c.climb ? 55 : 0);
        // None of these versions knew names, start times or sport kinds.
        EXPECT_TRUE(workout->name().isNull());
        EXPECT_EQ(workout->startTime(), T0);
        EXPECT_EQ(workout->sportActivity(), 0u);
    }
}

TEST(MRWorkoutArchive, Versions9To11DefaultWhatTheyDidNotWrite)
{
    // Values for every key; version 9 has no sport kind and no moving duration.
    const QString values = QStringLiteral(
        R"({"name": "Tempo", "identifier": "MRWorkout_kept", "sportActivity": 6, "startTime": %1,
            "duration": 620.0, "movingDuration": 500.0, "distance": 1900.0})")
                               .arg(T0, 0, 'f', 1);
    // The three versions get the same points and values, and only the version number differs
    // between the calls.
    auto v9 = MRWorkout::decode(workoutFixture(
        QStringLiteral(R"({"version": 9, "points": %1, "values": %2})").arg(tenMinutes(), values)));
    ASSERT_NE(v9, nullptr);
    EXPECT_EQ(v9->name(), QStringLiteral("Tempo"));
    EXPECT_EQ(v9->identifier(), QStringLiteral("MRWorkout_kept"));
    // The archive holds 6, but version 9 does not read it and assumes 3.
    EXPECT_EQ(v9->sportActivity(), 3u);
    // The stored 620 wins over the 600 s that the points span, so it was really read.
    EXPECT_EQ(v9->duration(), 620);
    EXPECT_EQ(v9->distance(), 1900);
    // Not read: the moving duration is computed from the points (all moving).
    EXPECT_EQ(v9->movingDuration(), 600);

    auto v10 = MRWorkout::decode(workoutFixture(
        QStringLiteral(R"({"version": 10, "points": %1, "values": %2})").arg(tenMinutes(), values)));
    ASSERT_NE(v10, nullptr);
    EXPECT_EQ(v10->sportActivity(), 6u);
    // Version 10 reads the sport kind but not yet the moving duration. The stored 500 first counts
    // in version 11.
    EXPECT_EQ(v10->movingDuration(), 600);

    auto v11 = MRWorkout::decode(workoutFixture(
        QStringLiteral(R"({"version": 11, "points": %1, "values": %2})").arg(tenMinutes(), values)));
    ASSERT_NE(v11, nullptr);
    EXPECT_EQ(v11->movingDuration(), 500);
}

TEST(MRWorkoutArchive, ZeroTotalsBecomeUnsetAndMissingStoresBecomeZero)
{
    // Zero distance, duration and moving duration are computed from the points; a store key
    // missing from the archive is a stored 0 whatever the points carry.
    auto workout = MRWorkout::decode(workoutFixture(
        QStringLiteral(R"({"version": 12, "points": %1,
                           "values": {"duration": 0.0, "movingDuration": 0.0, "distance": 0.0,
                                      "avgHeartRate": 0.0, "calories": 0.0},
                           "omit": ["avgCadence", "identifier"]})")
            .arg(tenMinutes(140, 85))));
    ASSERT_NE(workout, nullptr);
    // The stored 0 gives way to the totals of the points: 600 s and 1800 m.
    EXPECT_EQ(workout->duration(), 600);
    EXPECT_EQ(workout->movingDuration(), 600);
    EXPECT_EQ(workout->distance(), 1800);
    // The key was left out, so this is a stored 0, although every point has cadence 85. The
    // maximum was neither given nor left out, and it does come from the points.
    EXPECT_EQ(workout->avgCadence(), 0);
    EXPECT_EQ(workout->maxCadence(), 85);
    EXPECT_EQ(workout->calories(), 0);
    // A 0 written for heart rate or calories stays 0, although the points carry 140. The change
    // from zero to unset does not extend to them.
    EXPECT_EQ(workout->avgHeartRate(), 0);
    // A missing identifier leaves none until the aggregate pass, which the store read runs.
    EXPECT_FALSE(workout->identifier().isEmpty());

    // The same omission, read without the aggregate pass: here the identifier stays null, while
    // MRWorkout::decode above has generated one.
    auto plain = modeltest::decode<MRWorkout>(workoutFixture(
        QStringLiteral(R"({"version": 12, "points": %1, "omit": ["identifier"]})").arg(tenMinutes())));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->identifier().isNull());
}

TEST(MRWorkoutArchive, ShortStoredWorkoutsReadBack)
{
    struct Case
    {
        const char *name;
        QList<std::pair<double, double>> points;
    };
    // One workout is too short in time, one covers little ground, and the last has neither
    // duration nor distance.
    const Case cases[] = {
        {"45 seconds", {{0, 0}, {15, 100}, {30, 200}, {45, 300}}},
        {"50 metres", {{0, 0}, {60, 20}, {120, 50}}},
        {"one point", {{0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrackPoints points;
        for (const auto &[seconds, distance] : c.points)
            points.append(sample(seconds, distance, 130));
        auto workout = workoutOf(points);
        workout->setName(QString::fromLatin1(c.name));
        workout->setCalories(12);
        // Makes sure that each case really fails the validity check. Reading must not apply that
        // check, or stored short workouts would be lost.
        ASSERT_FALSE(workout->isValid());
        platform::Error error;
        auto decoded = MRWorkout::decode(workout->encode(), &error);
        ASSERT_NE(decoded, nullptr);
        EXPECT_TRUE(error.isNull());
        EXPECT_EQ(decoded->name(), QString::fromLatin1(c.name));
        EXPECT_EQ(decoded->count(), std::size_t(c.points.size()));
        EXPECT_EQ(decoded->calories(), 12);
        // Compared with the original and not with fixed numbers, because what counts is that
        // storing changes nothing.
        EXPECT_EQ(decoded->duration(), workout->duration());
        EXPECT_EQ(decoded->distance(), workout->distance());
    }
}

TEST(MRWorkoutArchive, DamagedDataIsAnErrorAndNoWorkout)
{
    const QString points = tenMinutes();
    struct Case
    {
        const char *name;
        QString json;
    };
    // Each row spoils one value and leaves the rest readable, so the failure belongs to that
    // value. Where the wrong key was only read by an older version, the row uses that version. A
    // full workout in the list of laps is refused as well, because laps must be of the lap class.
    const Case cases[] = {
        {"a name that is a number", QStringLiteral(R"({"version": 12, "points": %1, "values": {"name": 5}})")},
        {"an identifier that is a number",
         QStringLiteral(R"({"version": 12, "points": %1, "values": {"identifier": 7.5}})")},
        {"a weight that is text", QStringLiteral(R"({"version": 12, "points": %1, "values": {"weigth": "heavy"}})")},
        {"a version that is text", QStringLiteral(R"({"version": 12, "points": %1, "values": {"MRWorkout_version": "x"}})")},
        {"a route identifier that is a number",
         QStringLiteral(R"({"version": 8, "points": %1, "values": {"routeIdentifier": 3}})")},
        {"old points that are text", QStringLiteral(R"({"version": 2, "values": {"workoutPoints": "none"}})")},
        {"laps that are text", QStringLiteral(R"({"version": 12, "values": {"laps": "two"}})")},
        {"a workout among the laps",
         QStringLiteral(R"({"version": 12, "laps": [{"version": 12, "points": %1}]})")},
        {"a lap with a text round",
         QStringLiteral(R"({"version": 12, "laps": [{"class": "MRWorkoutLap", "points": %1, "values": {"round": "one"}}]})")},
        {"a scale that is text", QStringLiteral(R"({"version": 12, "points": %1, "values": {"scale": "wide"}})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows have no placeholder, and calling arg() on them would print a warning about a
        // missing argument.
        const QByteArray data = workoutFixture(c.json.contains(QStringLiteral("%1")) ? c.json.arg(points) : c.json);
        // An empty result would mean that the script failed. Decoding would then return null for
        // the wrong reason and the row would seem to pass.
        ASSERT_FALSE(data.isEmpty());
        // Created anew for each row, so an error from the row before can't satisfy the check.
        platform::Error error;
        EXPECT_EQ(MRWorkout::decode(data, &error), nullptr);
        EXPECT_FALSE(error.isNull());
    }

    platform::Error error;
    const QByteArray good = workoutOf(samples(20))->encode();
    // Data cut in half stands for a file that was not written to its end.
    EXPECT_EQ(MRWorkout::decode(good.left(good.size() / 2), &error), nullptr);
    EXPECT_FALSE(error.isNull());
    // A track is not a workout.
    error = {};
    // A well-formed archive whose root has the wrong class. It must be refused even though a
    // workout is a kind of track.
    EXPECT_EQ(MRWorkout::decode(modeltest::pythonArchive(QStringLiteral(
                                    R"({"$classes": ["MRTrack", "HVObservableObject", "NSObject"], "scale": 1.0})")),
                                &error),
              nullptr);
    EXPECT_FALSE(error.isNull());
    // Empty data gives null as well, and the error argument may be left out.
    EXPECT_EQ(MRWorkout::decode({}), nullptr);
}

TEST(MRWorkoutArchive, LapsWithLapsOfTheirOwnAreDamagedData)
{
    // Laps hold points only; laps inside laps, and above all a lap inside itself, would make the
    // workout's point list endless.
    const QString workout = QStringLiteral(
        R"("$classes": ["MRWorkout", "MRTrack", "HVObservableObject", "NSObject"], "MRWorkout_version": 12,
           "MRTrack_version": 1, "scale": 1.0, "identifier": "outer")");
    // Each lap gets its identifier and its own "laps" key in the cases, next to these common
    // members.
    const QString lap = QStringLiteral(
        R"("$classes": ["MRWorkoutLap", "MRWorkout", "MRTrack", "HVObservableObject", "NSObject"],
           "MRWorkout_version": 12, "MRTrack_version": 1, "scale": 1.0, "round": 1)");
    struct Case
    {
        const char *name;
        QString json;
    };
    // The first two cases form a circle through "$ref" and "$same": a holds a, or a holds b and b
    // holds a. The third has no circle and only one level too many, yet it is refused too. A check
    // for circles alone would therefore not be enough.
    const Case cases[] = {
        {"a lap inside itself",
         QStringLiteral(R"({%1, "laps": [{"$ref": "a", %2, "identifier": "a", "laps": [{"$same": "a"}]}]})")
             .arg(workout, lap)},
        {"two laps inside each other",
         QStringLiteral(
             R"({%1, "laps": [{"$ref": "a", %2, "identifier": "a", "laps": [{%2, "identifier": "b", "laps": [{"$same": "a"}]}]}]})")
             .arg(workout, lap)},
        {"a lap inside a lap", QStringLiteral(R"({%1, "laps": [{%2, "identifier": "a", "laps": [{%2, "identifier": "b"}]}]})")
                                   .arg(workout, lap)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = modeltest::pythonArchive(c.json);
        ASSERT_FALSE(data.isEmpty());
        platform::Error error;
        // The nesting has to be found while decoding, before the point list is built, since a
        // circle would keep that from ending.
        EXPECT_EQ(MRWorkout::decode(data, &error), nullptr);
        EXPECT_FALSE(error.isNull());
    }
}

TEST(MRWorkoutArchive, CopyTakesTheStoresAndRouteIdentifierButNotTheLocalValues)
{
    auto workout = workoutOf(samples(20));
    workout->setName(QStringLiteral("Hills"));
    workout->setSportActivity(12);
    workout->setStartDistance(40);
    workout->setCalories(300);
    workout->setAscent(88);
    workout->setMinVerticalOscillation(7.5);
    // This value and the three set after it are expected to stay behind. The ones before it must
    // arrive in the copy.
    workout->setAvgTemperature(21);
    workout->setTrainingEffect(2.5);
    workout->setActivityIdentifier(QStringLiteral("ASActivity_p3"));
    workout->setProperty(QStringLiteral("file.gpx"), QStringLiteral("source"));

    // copy() returns a more general type, so the cast also checks that the copy is still a
    // workout.
    auto copy = std::dynamic_pointer_cast<MRWorkout>(workout->copy());
    ASSERT_NE(copy, nullptr);
    // The copy gets an identifier of its own, so the two can be told apart wherever workouts are
    // looked up by identifier.
    EXPECT_NE(copy->identifier(), workout->identifier());
    EXPECT_FALSE(copy->identifier().isEmpty());
    EXPECT_EQ(copy->name(), QStringLiteral("Hills"));
    EXPECT_EQ(copy->sportActivity(), 12u);
    EXPECT_EQ(copy->startDistance(), 40);
    EXPECT_EQ(copy->calories(), 300);
    EXPECT_EQ(copy->ascent(), 88);
    EXPECT_EQ(copy->minVerticalOscillation(), 7.5);
    EXPECT_TRUE(copy->activityIdentifier().isNull());
    EXPECT_EQ(copy->trainingEffect(), 0);
    EXPECT_FALSE(copy->propertyForKey(QStringLiteral("source")).isValid());
    ASSERT_EQ(copy->count(), 20u);
    // The points are copied too: another object with the same time. A change to a point of the
    // copy does not reach the original.
    EXPECT_NE(copy->trackPointAtIndex(3), workout->trackPointAtIndex(3));
    EXPECT_EQ(copy->trackPointAtIndex(3)->time(), workout->trackPointAtIndex(3)->time());
    // Making the copy must not take the original's points away from it.
    EXPECT_EQ(workout->trackPointAtIndex(3)->owner(), workout);

    // The route link travels as its identifier only.
    auto linked = MRWorkout::decode(workoutFixture(
        QStringLiteral(R"({"version": 12, "points": %1, "values": {"routeIdentifier": "MRRoute_r9"}})").arg(tenMinutes())));
    ASSERT_NE(linked, nullptr);
    auto linkedCopy = std::dynamic_pointer_cast<MRWorkout>(linked->copy());
    ASSERT_NE(linkedCopy, nullptr);
    EXPECT_EQ(linkedCopy->routeIdentifier(), QStringLiteral("MRRoute_r9"));
    // No route object was ever attached, so there is only the identifier to copy, and route()
    // stays null.
    EXPECT_EQ(linkedCopy->route(), nullptr);
}

TEST(MRWorkoutArchive, MigrationTimesPointsAtAConstantPace)
{
    auto workout = workoutOf({sample(0, 0), sample(5, 100), sample(9, 250)});
    // The new time is the start plus distance divided by speed: 100 / 2.5 = 40 s and 250 / 2.5 =
    // 100 s. The recorded times of 5 and 9 s are overwritten.
    workout->updateWithStartTime(T0 + 1000, 2.5);
    const TrackPoints points = workout->trackPoints();
    EXPECT_EQ(points.at(0)->time(), T0 + 1000);
    EXPECT_EQ(points.at(1)->time(), T0 + 1040);
    EXPECT_EQ(points.at(2)->time(), T0 + 1100);
    EXPECT_EQ(workout->duration(), 100);

    // A start time of 0 and a speed of 0 are both refused. The speed is a divisor here.
    EXPECT_THROW(workout->updateWithStartTime(0, 2.5), platform::InternalInconsistencyException);
    EXPECT_THROW(workout->updateWithStartTime(T0, 0), platform::InternalInconsistencyException);
    auto empty = MRWorkout::workout();
    // An empty workout has nothing to time, so the same arguments pass without an exception.
    EXPECT_NO_THROW(empty->updateWithStartTime(0, 0));

    // Plain track points are converted into owned workout points first.
    TrackPoints trackPoints;
    for (int i = 0; i < 3; ++i) {
        auto point = MRRoutePoint::routePointWithGeoPoint(modeltest::geoPoint(10, 50 + 0.001 * i));
        // The distance is set by hand and does not follow from the positions, which lie about 111
        // m apart. The last point gets 400 / 4 = 100 s, so the set distance is what counts.
        point->setDistance(200.0 * i);
        trackPoints.append(point);
    }
    auto migrated = MRWorkout::workout();
    migrated->setTrackPoints(trackPoints, T0, 4);
    ASSERT_EQ(migrated->count(), 3u);
    // The input were route points. The workout now holds points of its own class, and as the next
    // lines show, with times and an owner.
    EXPECT_NE(std::dynamic_pointer_cast<MRWorkoutPoint>(migrated->trackPointAtIndex(0)), nullptr);
    EXPECT_EQ(migrated->trackPointAtIndex(2)->time(), T0 + 100);
    EXPECT_EQ(migrated->trackPointAtIndex(2)->owner(), migrated);
}

TEST(MRWorkoutDictionaryForm, RoundTripKeepsIdentifierAndAllLapPoints)
{
    auto workout = workoutWithLaps();
    const QVariantMap form = workout->serialize();
    EXPECT_EQ(form.value(QStringLiteral("id")).toString(), workout->identifier());
    const QVariantList points = form.value(QStringLiteral("trackPoints")).toList();
    // The dictionary lists the points of both laps, 8 and 7, as one flat list. The division into
    // laps is lost, so the rebuilt workout has none.
    ASSERT_EQ(points.size(), 15);

    // Collects the rebuilt objects by identifier. Both the workout and each of its points must
    // enter themselves.
    MRSerializationMapping mapping;
    auto rebuilt = MRWorkout::workout();
    ASSERT_TRUE(rebuilt->initWithDictionary(form, mapping));
    EXPECT_EQ(rebuilt->identifier(), workout->identifier());
    EXPECT_EQ(mapping.value(workout->identifier()), rebuilt);
    EXPECT_FALSE(rebuilt->hasLaps());
    ASSERT_EQ(rebuilt->count(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        auto point = std::dynamic_pointer_cast<MRWorkoutPoint>(rebuilt->trackPointAtIndex(i));
        ASSERT_NE(point, nullptr);
        // Going through trackPoints() matters here, since the original keeps its points in its
        // laps.
        EXPECT_EQ(point->time(), workout->trackPoints().at(qsizetype(i))->time());
        // Stored as they come: the rebuilt workout does not take the points over.
        EXPECT_EQ(point->owner(), nullptr);
        EXPECT_EQ(mapping.value(point->identifier()), point);
    }

    auto unnamed = MRWorkout::workout();
    // Without an identifier of its own, the workout must still supply one for the dictionary, with
    // the usual prefix.
    unnamed->setIdentifier(QString());
    EXPECT_TRUE(unnamed->serializedObjectID().startsWith(QStringLiteral("MRWorkout_")));
    // Values that are not set are left out of the dictionary, so a new workout yields a single
    // entry.
    EXPECT_EQ(unnamed->serialize().size(), 1);
}

} // namespace MRWorkoutArchiveTestsFile
