#pragma once

#include "GeoLocationTrack.h"
#include "GeoLocationTrackPoint.h"
#include "HVDisposing.h"
#include "TNDocumentImportCoordinator.h"

#include "Platform/Foundation/Object.h"

#include <QList>
#include <QSet>

#include <functional>
#include <memory>

class GeoSRTMService;
class TBSerialDispatchQueue;
class TrackNetworkModelManager;

// Completes the altitudes of a location track from the SRTM elevation model and then removes
// altitude outliers with a slope filter. The import coordinator asks for the track of a route
// whenever a route's geo attributes are updated with the altitude option.
//
// A track is sampled on the class's private serial queue (one point per 100 m, at most 5002,
// spread over the whole track), so the look-up stays bounded for long tracks; when most sampled
// points have an altitude nothing is downloaded. Altitudes are written, and the filter runs, on
// the main thread only, through the points' own setter, which announces each change to the
// track; nothing is written to the store. A track has at most one update under way: a request
// for a track that is still pending does nothing, and the mark goes on every outcome, a failed
// look-up included, so a later request for the same track is served again.
class TNAltitudeImportCoordinator : public platform::Object, public HVDisposing, public TNAltitudeUpdating
{
public:
    // Answers whether the point becomes the reference the next one is measured against.
    using SlopeBlock = std::function<bool(const GeoLocationTrackPointPtr &point, double slope)>;
    using OutlierBlock = std::function<void(const GeoLocationTrackPointPtr &point, double altitude)>;

    // Made on first use (start-up, when the model manager is handed over); lives for the process.
    static std::shared_ptr<TNAltitudeImportCoordinator> sharedCoordinator();
    // The label of the private queue: the class name followed by ".private".
    static std::shared_ptr<TBSerialDispatchQueue> dispatchQueue();

    // With an elevation service of its own.
    TNAltitudeImportCoordinator();
    // With the given elevation service, which it owns from now on (disposes it with itself).
    explicit TNAltitudeImportCoordinator(std::shared_ptr<GeoSRTMService> elevationService);
    ~TNAltitudeImportCoordinator() override;

    std::shared_ptr<TrackNetworkModelManager> modelManager() const { return _modelManager; }
    void setModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager) { _modelManager = modelManager; }

    // On the main thread; returns at once.
    void asyncUpdateAltitudeForTrack(const std::shared_ptr<GeoLocationTrack> &track) override;
    // Updates under way finish on their own.
    void cancelUpdates() override {}
    // Whether an update of the track is under way (main thread).
    bool isUpdatePendingForTrack(const GeoLocationTrack *track) const;

    // The slope walk: each point with an altitude is measured against the last point that became
    // the reference (|Δ altitude| / distance, 0 where the distance is 0); points without altitude
    // are passed over, the first point with one only becomes the reference.
    void enumerateWithDiffForPoints(const QList<GeoLocationTrackPointPtr> &points, const SlopeBlock &block) const;
    // The 95th percentile of the slopes, or GeoLocationUndefinedValue for fewer than ten slopes.
    double maxSlopeForTrackPoints(const QList<GeoLocationTrackPointPtr> &points) const;
    // Reports every point steeper than the threshold (measured against the last point that was
    // not), after the walk, with the undefined altitude.
    void enumerateWithDeviationFilterForPoints(const QList<GeoLocationTrackPointPtr> &points, double threshold,
                                               const OutlierBlock &block) const;
    // The same with the threshold of maxSlopeForTrackPoints; nothing without one.
    void enumerateWithDeviationFilterForPoints(const QList<GeoLocationTrackPointPtr> &points, const OutlierBlock &block) const;

    void flush() override {}
    void dispose() override;

private:
    // What sampling reads of a point, copied on the main thread.
    struct PointValue
    {
        double altitude;
        platform::Location location;
    };
    // On the private queue: the sample of the snapshot, then the look-up of the missing points.
    void p_sampleTrack(const std::shared_ptr<GeoLocationTrack> &track, const QList<GeoLocationTrackPointPtr> &snapshot,
                       const QList<PointValue> &values, double distance);
    // On the main thread: the filter over the track's current points, then the pending mark goes.
    void finishUpdateForTrack(const std::shared_ptr<GeoLocationTrack> &track);
    void endUpdateForTrack(const GeoLocationTrack *track);

    std::shared_ptr<TrackNetworkModelManager> _modelManager;
    std::shared_ptr<GeoSRTMService> _elevationService;
    // By object identity; read and changed on the main thread only.
    QSet<const GeoLocationTrack *> _pendingTracks;
};
