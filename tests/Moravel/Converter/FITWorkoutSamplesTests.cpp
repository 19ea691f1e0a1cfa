// A FIT recording enters the diary with its samples held as values: the workout's summary, its
// laps' figures, its route and its lap points are read from them without a point object per
// sample. Read so, every figure must be the one the point objects give: each device file is
// imported twice, once read as values and once with its points made before anything is read,
// and the two must agree to the bit, point for point as well.

#include "FITHistoryImporter.h"
#include "MRImportItem.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

namespace FITWorkoutSamplesTests {

// Bit for bit: -0, NaN and the unset marks count as they are.
std::uint64_t bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

// What the diary, the import window and the laps table read of a workout or lap.
std::vector<std::uint64_t> figuresOf(MRWorkout &workout)
{
    std::vector<std::uint64_t> f;
    for (const double value :
         {workout.startTime(), workout.duration(), workout.movingDuration(), workout.distance(), workout.ascent(),
          workout.descent(), workout.avgSpeed(), workout.maxSpeed(), workout.avgHeartRate(), workout.maxHeartRate(),
          workout.avgCadence(), workout.maxCadence(), workout.avgPower(), workout.maxPower(), workout.calories(),
          workout.avgVerticalOscillation(), workout.minVerticalOscillation(), workout.avgTemperature()})
        f.push_back(bits(value));
    for (const bool flag : {workout.hasTime(), workout.hasSpeed(), workout.hasHeartRate(), workout.hasCadence(),
                            workout.hasPower(), workout.hasTemperature(), workout.hasCoordinates(), workout.isValid()})
        f.push_back(flag);
    const GeoRect bounds = workout.geoBounds();
    for (const double value : {bounds.botLeft.lon, bounds.botLeft.lat, bounds.topRight.lon, bounds.topRight.lat})
        f.push_back(bits(value));
    f.push_back(workout.count());
    return f;
}

struct Imported
{
    std::shared_ptr<FITHistoryImporter> importer;
    MRImportResult result;
};

std::vector<Imported> importAll(const QString &path)
{
    OutputCapture quiet;
    std::vector<Imported> imported;
    auto importer = std::make_shared<FITHistoryImporter>(nullptr, path);
    importer->loadList();
    for (const auto &item : importer->scheduledItems())
        if (const auto result = importer->loadContentItem(item))
            imported.push_back({importer, *result});
    return imported;
}

// The laps of the workout, or the workout itself when it has none.
QList<std::shared_ptr<MRWorkout>> partsOf(const std::shared_ptr<MRWorkout> &workout)
{
    QList<std::shared_ptr<MRWorkout>> parts;
    for (const auto &lap : workout->laps())
        parts.append(lap);
    if (parts.isEmpty())
        parts.append(workout);
    return parts;
}

class FITWorkoutSamplesTest : public ::testing::TestWithParam<const char *>
{
};

TEST_P(FITWorkoutSamplesTest, FiguresReadFromTheValuesAreThoseOfThePoints)
{
    const QString path =
        moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/%1").arg(QLatin1String(GetParam())));
    const auto asValues = importAll(path);
    const auto asPoints = importAll(path);
    ASSERT_FALSE(asValues.empty());
    ASSERT_EQ(asValues.size(), asPoints.size());
    for (std::size_t s = 0; s < asValues.size(); ++s) {
        SCOPED_TRACE("session " + std::to_string(s + 1));
        const auto values = asValues[s].result.workouts.first();
        const auto points = asPoints[s].result.workouts.first();
        // The second import's points are made, and what was read of them meanwhile is dropped,
        // so that every figure below comes from the point objects.
        for (const auto &part : partsOf(points)) {
            ASSERT_FALSE(part->primitiveTrackPoints().isEmpty());
            part->flush();
        }
        points->flush();

        for (const auto &part : partsOf(values))
            EXPECT_TRUE(part->hasDeferredTrackPoints()) << "the importer made the points";
        std::vector<std::vector<std::uint64_t>> valueFigures{figuresOf(*values)};
        for (const auto &lap : values->laps())
            valueFigures.push_back(figuresOf(*lap));
        const auto &valueRoutes = asValues[s].result.routes;
        const auto valueLapPoints = values->lapTrackPoints();
        // Read so far from the values alone.
        for (const auto &part : partsOf(values))
            EXPECT_TRUE(part->hasDeferredTrackPoints()) << "a summary, the route or the lap points made the points";

        std::vector<std::vector<std::uint64_t>> pointFigures{figuresOf(*points)};
        for (const auto &lap : points->laps())
            pointFigures.push_back(figuresOf(*lap));
        EXPECT_EQ(valueFigures, pointFigures);

        // The route as the importer hands it on (MRGPXExchange::routesForWorkouts), of the points.
        const auto pointRoute = MRRoute::routeWithWorkout(points);
        ASSERT_EQ(valueRoutes.isEmpty(), pointRoute == nullptr);
        if (pointRoute) {
            pointRoute->setWorkout(points);
            EXPECT_EQ(bits(valueRoutes.first()->distance()), bits(pointRoute->distance()));
            // Each import names its workout by the next default name.
            EXPECT_EQ(valueRoutes.first()->name(), values->name());
            EXPECT_EQ(pointRoute->name(), points->name());
            EXPECT_EQ(bits(valueRoutes.first()->speed()), bits(pointRoute->speed()));
            EXPECT_EQ(valueRoutes.first()->geoBounds(), pointRoute->geoBounds());
            // Its section stands on the same coordinates, shared with the samples or copied.
            const auto &valueSections = valueRoutes.first()->sections();
            const auto &pointSections = pointRoute->sections();
            ASSERT_EQ(valueSections.size(), pointSections.size());
            for (qsizetype k = 0; k < valueSections.size(); ++k) {
                const auto &valueTrack = valueSections[k]->track();
                const auto &pointTrack = pointSections[k]->track();
                ASSERT_EQ(valueTrack->count(), pointTrack->count());
                for (std::size_t i = 0; i < valueTrack->count(); ++i) {
                    const GeoPoint a = valueTrack->geoPositionAtIndex(i);
                    const GeoPoint b = pointTrack->geoPositionAtIndex(i);
                    ASSERT_EQ(bits(a.lon), bits(b.lon)) << "section point " << i;
                    ASSERT_EQ(bits(a.lat), bits(b.lat)) << "section point " << i;
                    ASSERT_EQ(bits(a.alt), bits(b.alt)) << "section point " << i;
                }
            }
        }

        // Made now, the points hold the values the others were made with, the lap points are
        // the laps' first ones and the route stands on the same positions.
        const MRTrack::TrackPoints made = values->workoutPoints();
        const MRTrack::TrackPoints reference = points->workoutPoints();
        ASSERT_EQ(made.size(), reference.size());
        for (qsizetype i = 0; i < made.size(); ++i) {
            SCOPED_TRACE("point " + std::to_string(i));
            const auto *a = dynamic_cast<const MRWorkoutPoint *>(made[i].get());
            const auto *b = dynamic_cast<const MRWorkoutPoint *>(reference[i].get());
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->geoPosition(), b->geoPosition());
            EXPECT_EQ(a->heartRate(), b->heartRate());
            EXPECT_EQ(a->cadence(), b->cadence());
            EXPECT_EQ(a->power(), b->power());
            EXPECT_EQ(a->calories(), b->calories());
            EXPECT_EQ(bits(a->temperature()), bits(b->temperature()));
            EXPECT_EQ(bits(a->verticalOscillation()), bits(b->verticalOscillation()));
            EXPECT_EQ(a->dataType(), b->dataType());
            EXPECT_EQ(a->lap(), b->lap());
            EXPECT_EQ(a->owner().get(), static_cast<platform::Object *>(values.get()));
            EXPECT_EQ(bits(a->distance()), bits(b->distance()));
        }
        const MRTrack::TrackPoints pointLapPoints = points->lapTrackPoints();
        ASSERT_EQ(valueLapPoints.size(), pointLapPoints.size());
        for (qsizetype l = 0; l < valueLapPoints.size(); ++l)
            EXPECT_EQ(valueLapPoints[l]->geoPosition(), pointLapPoints[l]->geoPosition());
        for (qsizetype l = 0; l < valueLapPoints.size() && l < values->laps().size(); ++l)
            EXPECT_EQ(valueLapPoints[l], values->laps()[l]->primitiveTrackPoints().first());
        if (!valueRoutes.isEmpty()) {
            const auto proxies = valueRoutes.first()->routePointProxiesTrack();
            ASSERT_TRUE(proxies);
            const MRTrack::TrackPoints stood = proxies->trackPoints();
            const MRTrack::TrackPoints expected = pointRoute->routePointProxiesTrack()->trackPoints();
            ASSERT_EQ(stood.size(), expected.size());
            for (qsizetype i = 0; i < stood.size(); ++i)
                EXPECT_EQ(stood[i]->geoPosition(), expected[i]->geoPosition());
        }
    }
}

// What one reader takes of the tracks: their counts, positions and steps from the values, then
// the point objects; the diary's reader takes the lap points first.
struct Reading
{
    std::vector<std::size_t> counts;
    std::vector<GeoPoint> positions;
    std::vector<std::uint64_t> steps;
    MRTrack::TrackPoints lapPoints;
    std::vector<MRTrack::TrackPoints> points;
};

Reading readTracks(const std::vector<std::shared_ptr<MRTrack>> &tracks, const MRWorkout *lapsOf = nullptr)
{
    Reading reading;
    if (lapsOf)
        reading.lapPoints = lapsOf->lapTrackPoints();
    for (const auto &track : tracks) {
        const std::size_t n = track->count();
        reading.counts.push_back(n);
        for (std::size_t i = 0; i < n; i += 7) {
            reading.positions.push_back(track->geoPositionAtIndex(i));
            if (i > 0)
                reading.steps.push_back(bits(track->distanceBetweenTrackPointsAtIndex(i, i - 1)));
        }
        reading.points.push_back(track->trackPoints());
    }
    return reading;
}

// The diary's and route finding's background work read a recording beside the main thread: two
// readers that meet on tracks whose points are values still see the same figures and the very
// same point objects, made once.
TEST_P(FITWorkoutSamplesTest, TwoThreadsReadingAtOnceShareThePointsMadeOnce)
{
    const QString path =
        moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/%1").arg(QLatin1String(GetParam())));
    const auto imported = importAll(path);
    ASSERT_FALSE(imported.empty());
    for (std::size_t s = 0; s < imported.size(); ++s) {
        SCOPED_TRACE("session " + std::to_string(s + 1));
        const auto workout = imported[s].result.workouts.first();
        // The route of the recording stands on the workout's points, made when first read.
        const auto route = MRRoute::routeWithWorkout(workout);
        std::vector<std::shared_ptr<MRTrack>> tracks;
        for (const auto &part : partsOf(workout)) {
            ASSERT_TRUE(part->hasDeferredTrackPoints());
            tracks.push_back(part);
        }
        if (route) {
            const auto proxies = route->routePointProxiesTrack();
            ASSERT_TRUE(proxies);
            ASSERT_TRUE(proxies->hasDeferredTrackPoints());
            tracks.push_back(proxies);
        }

        std::latch start(2);
        Reading one, other;
        std::thread first([&] {
            start.arrive_and_wait();
            one = readTracks(tracks, workout.get());
        });
        std::thread second([&] {
            start.arrive_and_wait();
            other = readTracks(tracks);
        });
        first.join();
        second.join();

        EXPECT_EQ(one.counts, other.counts);
        EXPECT_EQ(one.positions, other.positions);
        EXPECT_EQ(one.steps, other.steps);
        ASSERT_EQ(one.points.size(), tracks.size());
        ASSERT_EQ(other.points.size(), tracks.size());
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            SCOPED_TRACE("track " + std::to_string(t));
            EXPECT_FALSE(tracks[t]->hasDeferredTrackPoints());
            EXPECT_EQ(std::size_t(one.points[t].size()), one.counts[t]);
            EXPECT_EQ(one.points[t], other.points[t]) << "each reader made points of its own";
            EXPECT_EQ(one.points[t], tracks[t]->trackPoints());
        }
        // The parts' points are the workout's own, the first of each lap the lap point; the
        // route stands on the workout's positioned points.
        for (std::size_t p = 0; p < std::size_t(partsOf(workout).size()); ++p) {
            for (const auto &point : std::as_const(one.points[p]))
                EXPECT_EQ(point->owner().get(), static_cast<platform::Object *>(workout.get()));
            if (workout->hasLaps() && !one.points[p].isEmpty()) {
                EXPECT_EQ(one.lapPoints.at(qsizetype(p)), one.points[p].first()) << "the lap point is not the lap's";
            }
        }
        std::size_t at = 0;
        for (std::size_t t = 0; t < tracks.size(); ++t)
            for (std::size_t i = 0; i < one.counts[t]; i += 7)
                EXPECT_EQ(one.points[t].at(qsizetype(i))->geoPosition(), one.positions[at++]);
    }
}

INSTANTIATE_TEST_SUITE_P(DeviceFiles, FITWorkoutSamplesTest,
                         ::testing::Values("triathlon-multisport.fit", "indoor-trainer.fit", "pool-swim.fit",
                                           "foot-pod-packed-speed.fit", "calibrated-run.fit"));

} // namespace FITWorkoutSamplesTests
