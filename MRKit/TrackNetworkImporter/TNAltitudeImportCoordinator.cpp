#include "TNAltitudeImportCoordinator.h"

#include "Array+HVKitAdditions.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoSRTMService.h"
#include "HVDebug.h"
#include "HVFloatArray.h"
#include "TBDispatchQueue.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace TNAltitudeImportCoordinatorFile {

// One sampled point per this many metres of track, and at most this many (plus both ends).
constexpr double MetresPerSample = 100.0;
constexpr double MaximumSamples = 5000.0;
constexpr double UndefinedTolerance = 1e-5;

bool isUndefined(double value)
{
    return std::fabs(value - GeoLocationUndefinedValue) < UndefinedTolerance;
}

} // namespace TNAltitudeImportCoordinatorFile

namespace altitudeFile = TNAltitudeImportCoordinatorFile;

std::shared_ptr<TNAltitudeImportCoordinator> TNAltitudeImportCoordinator::sharedCoordinator()
{
    // Kept to the very end of the process: its service's queues and downloads must not be torn
    // down among the other statics.
    static std::once_flag once;
    static std::shared_ptr<TNAltitudeImportCoordinator> *shared = nullptr;
    std::call_once(once, [] { shared = new std::shared_ptr<TNAltitudeImportCoordinator>(std::make_shared<TNAltitudeImportCoordinator>()); });
    return *shared;
}

std::shared_ptr<TBSerialDispatchQueue> TNAltitudeImportCoordinator::dispatchQueue()
{
    static const auto queue = TBDispatchQueue::queueWithLabel(QStringLiteral("TNAltitudeImportCoordinator.private"));
    return queue;
}

TNAltitudeImportCoordinator::TNAltitudeImportCoordinator()
    : TNAltitudeImportCoordinator(GeoSRTMService::create())
{
}

TNAltitudeImportCoordinator::TNAltitudeImportCoordinator(std::shared_ptr<GeoSRTMService> elevationService)
    : _elevationService(std::move(elevationService))
{
    _disposingState = HVDisposingStateInitialized;
    flush();
}

TNAltitudeImportCoordinator::~TNAltitudeImportCoordinator()
{
    dispose();
}

void TNAltitudeImportCoordinator::dispose()
{
    if (_disposingState == HVDisposingStateDisposed)
        return;
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(this);
    if (_elevationService)
        _elevationService->dispose();
    _pendingTracks.clear();
}

bool TNAltitudeImportCoordinator::isUpdatePendingForTrack(const GeoLocationTrack *track) const
{
    return _pendingTracks.contains(track);
}

// ---- Altitude update ----

void TNAltitudeImportCoordinator::asyncUpdateAltitudeForTrack(const std::shared_ptr<GeoLocationTrack> &track)
{
    if (!track) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("track")));
        return;
    }
    if (!_modelManager)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("_modelManager")));
    if (isDisposed() || _pendingTracks.contains(track.get()))
        return;
    const QList<GeoLocationTrackPointPtr> snapshot = track->trackPoints();
    _pendingTracks.insert(track.get());
    // The points belong to the main thread, where their altitudes are written and their
    // locations rebuilt: the queue counts over copies of what it reads.
    auto values = std::make_shared<QList<PointValue>>();
    values->reserve(snapshot.size());
    for (const GeoLocationTrackPointPtr &point : snapshot)
        values->append({point->altitude(), point->location()});
    const double distance = track->distance();
    const auto self = std::static_pointer_cast<TNAltitudeImportCoordinator>(shared_from_this());
    dispatchQueue()->asynchronouslyDispatchBlock(
        [self, track, snapshot, values, distance] { self->p_sampleTrack(track, snapshot, *values, distance); });
}

void TNAltitudeImportCoordinator::p_sampleTrack(const std::shared_ptr<GeoLocationTrack> &track,
                                                const QList<GeoLocationTrackPointPtr> &snapshot,
                                                const QList<PointValue> &values, double distance)
{
    const double samples = std::min(distance / altitudeFile::MetresPerSample, altitudeFile::MaximumSamples);
    const std::size_t limit = samples > 0 ? std::size_t(samples) : 0;
    std::size_t visited = 0;
    std::size_t known = 0;
    std::vector<std::size_t> missing;
    HVKitAdditions::enumerateObjectsInBinaryOrderUsingBlock<PointValue>(values, [&](const PointValue &value, std::size_t index, bool *stop) {
        if (visited > limit)
            *stop = true;
        ++visited;
        if (altitudeFile::isUndefined(value.altitude))
            missing.push_back(index);
        else
            ++known;
    });

    const auto self = std::static_pointer_cast<TNAltitudeImportCoordinator>(shared_from_this());
    // A track without points has nothing to look up either.
    if (missing.size() < known || missing.empty()) {
        HVPerformOnMain([self, track] { self->finishUpdateForTrack(track); });
        return;
    }
    std::sort(missing.begin(), missing.end());
    QList<CLLocation> locations;
    locations.reserve(qsizetype(missing.size()));
    for (const std::size_t index : missing)
        locations.append(values.at(qsizetype(index)).location);
    if (!_elevationService || _elevationService->isDisposed()) {
        HVPerformOnMain([self, track] { self->endUpdateForTrack(track.get()); });
        return;
    }
    _elevationService->altitudeForLocations(
        locations, [self, track, snapshot, missing](const std::shared_ptr<HVFloatArray> &altitudes, const platform::Error &) {
            if (!altitudes) {
                // An error, a time-out or no altitude at all: the track keeps its altitudes and
                // may be asked for again.
                HVPerformOnMain([self, track] { self->endUpdateForTrack(track.get()); });
                return;
            }
            if (altitudes->count() != missing.size())
                HVDebugBreak(QStringLiteral("%1 == %2 (%3 == %4)")
                                 .arg(QStringLiteral("iteratorTrackPoints.count"), QStringLiteral("altitudes.count"))
                                 .arg(missing.size())
                                 .arg(altitudes->count()));
            std::vector<double> found;
            found.reserve(altitudes->count());
            for (std::size_t i = 0; i < altitudes->count(); ++i)
                found.push_back(altitudes->elementAtIndex(i));
            HVPerformOnMain([self, track, snapshot, missing, found] {
                const std::size_t pairs = std::min(missing.size(), found.size());
                for (std::size_t i = 0; i < pairs; ++i)
                    snapshot.at(qsizetype(missing[i]))->setAltitude(found[i]);
                self->finishUpdateForTrack(track);
            });
        });
}

void TNAltitudeImportCoordinator::finishUpdateForTrack(const std::shared_ptr<GeoLocationTrack> &track)
{
    if (!platform::DispatchQueue::isMainThread())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[NSThread isMainThread]")));
    enumerateWithDeviationFilterForPoints(track->trackPoints(), [](const GeoLocationTrackPointPtr &point, double altitude) {
        point->setAltitude(altitude);
    });
    endUpdateForTrack(track.get());
}

void TNAltitudeImportCoordinator::endUpdateForTrack(const GeoLocationTrack *track)
{
    _pendingTracks.remove(track);
}

// ---- Slope filter ----

void TNAltitudeImportCoordinator::enumerateWithDiffForPoints(const QList<GeoLocationTrackPointPtr> &points,
                                                             const SlopeBlock &block) const
{
    GeoLocationTrackPointPtr reference;
    for (const GeoLocationTrackPointPtr &point : points) {
        if (!point)
            continue;
        const bool hasAltitude = point->hasAltitude();
        if (reference && hasAltitude) {
            const double distance =
                GeoLocationCoordinate2DDistance(reference->location().coordinate(), point->location().coordinate());
            const double slope = (distance == 0 || std::isnan(distance))
                                     ? 0.0
                                     : std::fabs(point->altitude() - reference->altitude()) / distance;
            if (!block(point, slope))
                continue;
        }
        if (hasAltitude)
            reference = point;
    }
}

double TNAltitudeImportCoordinator::maxSlopeForTrackPoints(const QList<GeoLocationTrackPointPtr> &points) const
{
    std::vector<float> slopes;
    enumerateWithDiffForPoints(points, [&slopes](const GeoLocationTrackPointPtr &, double slope) {
        slopes.push_back(float(slope));
        return true;
    });
    if (slopes.size() < 10)
        return GeoLocationUndefinedValue;
    std::sort(slopes.begin(), slopes.end());
    const auto index = std::size_t(std::ceil(double(slopes.size() - 1) * 0.95));
    return double(slopes[std::min(index, slopes.size() - 1)]);
}

void TNAltitudeImportCoordinator::enumerateWithDeviationFilterForPoints(const QList<GeoLocationTrackPointPtr> &points,
                                                                        double threshold, const OutlierBlock &block) const
{
    QList<GeoLocationTrackPointPtr> outliers;
    enumerateWithDiffForPoints(points, [&outliers, threshold](const GeoLocationTrackPointPtr &point, double slope) {
        // The threshold is one of the slopes kept in single precision: the slope is compared in
        // the same precision, so the steepest point is never an outlier of itself.
        if (double(float(slope)) > threshold) {
            outliers.append(point);
            return false;
        }
        return true;
    });
    if (!block)
        return;
    for (const GeoLocationTrackPointPtr &point : outliers)
        block(point, GeoLocationUndefinedValue);
}

void TNAltitudeImportCoordinator::enumerateWithDeviationFilterForPoints(const QList<GeoLocationTrackPointPtr> &points,
                                                                        const OutlierBlock &block) const
{
    if (points.isEmpty())
        return;
    const double threshold = maxSlopeForTrackPoints(points);
    if (altitudeFile::isUndefined(threshold))
        return;
    enumerateWithDeviationFilterForPoints(points, threshold, block);
}
