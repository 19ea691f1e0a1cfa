// A section's or a workout's track holds tens of thousands of points: making them, giving them
// an owner, reading their positions and archiving them must stay cheap per point.

#include "MRTrackPoint.h"
#include "MRTrackPointOwner.h"
#include "MRWorkoutPoint.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times making, measuring and archiving points on synthetic data. One generator makes positioned
// track points for a stub track to own, the other makes workout samples for the keyed archiver.
// The make-and-own benchmark runs its generator inside the timed loop, while the others prepare
// their input beforehand. Values follow from the index alone, so each run works on the same input.
constexpr int TrackPointCount = 100000;

// Stands in for a real track: the scale is fixed at 1 and update notices are ignored, so no
// aggregate work enters the timings.
class BenchTrack : public platform::Object, public MRTrackPointOwner
{
public:
    QList<std::shared_ptr<MRTrackPoint>> trackPoints() const override { return points; }
    double scale() const override { return 1; }
    void setNeedsUpdateAggregateValues(bool) override {}

    QList<std::shared_ptr<MRTrackPoint>> points;
};

QList<std::shared_ptr<MRTrackPoint>> makePoints()
{
    QList<std::shared_ptr<MRTrackPoint>> points;
    points.reserve(TrackPointCount);
    for (int i = 0; i < TrackPointCount; ++i) {
        GeoPoint position = HVZeroGeoPoint;
        // Position and stored distance grow evenly with the index: the last point, i = 99999, lies
        // at lon 10.99999, lat 50.99999 with distance 149998.5.
        position.lon = 10 + i * 1e-5;
        position.lat = 50 + i * 1e-5;
        position.distance = i * 1.5;
        points.append(MRTrackPoint::trackPointWithGeoPosition(position));
    }
    return points;
}

// Making 100k points and giving them to a track.
void BM_TrackPointsMakeAndOwn(benchmark::State &state)
{
    for (auto _ : state) {
        // Local to the loop body, so releasing the track at the end of each pass is timed too.
        auto track = std::make_shared<BenchTrack>();
        track->points = makePoints();
        for (const auto &point : track->points)
            point->setOwner(track);
        benchmark::DoNotOptimize(track->points.size());
    }
    state.SetItemsProcessed(state.iterations() * TrackPointCount);
}
BENCHMARK(BM_TrackPointsMakeAndOwn)->Unit(benchmark::kMillisecond);

// Summing the distances of 100k owned points, as a track measures its length.
void BM_TrackPointsDistanceSum(benchmark::State &state)
{
    auto track = std::make_shared<BenchTrack>();
    track->points = makePoints();
    for (const auto &point : track->points)
        point->setOwner(track);
    for (auto _ : state) {
        double sum = 0;
        // Starts at 1 because each point is measured against its predecessor: 100000 points give
        // 99999 distances.
        for (qsizetype i = 1; i < track->points.size(); ++i)
            sum += track->points[i]->distanceTo(track->points[i - 1].get());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * TrackPointCount);
}
BENCHMARK(BM_TrackPointsDistanceSum)->Unit(benchmark::kMillisecond);

QList<std::shared_ptr<MRWorkoutPoint>> makeSamples()
{
    QList<std::shared_ptr<MRWorkoutPoint>> samples;
    samples.reserve(TrackPointCount);
    for (int i = 0; i < TrackPointCount; ++i) {
        auto sample = MRWorkoutPoint::workoutPointWithDistance(i * 2.0, 1000 + i);
        // Cycles through 120 to 159, so sample 45 gets 125.
        sample->setHeartRate(120 + i % 40);
        sample->setIdentifier(QStringLiteral("MRWorkoutPoint_%1").arg(i));
        samples.append(sample);
    }
    return samples;
}

// Archiving 100k workout samples.
void BM_WorkoutPointsEncode(benchmark::State &state)
{
    const auto samples = makeSamples();
    for (auto _ : state) {
        // The conversion to a variant is inside the loop and counts towards the encoding time.
        const QByteArray data = platform::KeyedArchiver::archivedData(platform::toVariant(samples));
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations() * TrackPointCount);
}
BENCHMARK(BM_WorkoutPointsEncode)->Unit(benchmark::kMillisecond);

// Reading 100k archived workout samples back.
void BM_WorkoutPointsDecode(benchmark::State &state)
{
    const QByteArray data = platform::KeyedArchiver::archivedData(platform::toVariant(makeSamples()));
    // The names passed as allowed cover the outer list and its elements.
    const QStringList allowed{QStringLiteral("NSArray"), QStringLiteral("MRWorkoutPoint")};
    for (auto _ : state) {
        const QVariant decoded = platform::KeyedUnarchiver::unarchivedObject(data, allowed);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations() * TrackPointCount);
}
BENCHMARK(BM_WorkoutPointsDecode)->Unit(benchmark::kMillisecond);

} // namespace
