/*
 * Keeps the state behind one map view and turns location tracks into paths for it. A track comes
 * in as a shared GeoLocationTrack, and the MVPath made for it is the handle that callers pass back
 * for markers, the tracking position and the selection. Paths, the preview and the background
 * tracks sit in separate members and are held by shared pointers, while the view is held weakly.
 * Lists are returned by value, so a caller works on a snapshot and changes the model through the
 * add, set and remove methods.
 */
#pragma once

#include "CGGeometry.h"
#include "HVObject.h"

#include "MVMapView.h"
#include "Platform/Location/Location.h"
#include "Platform/MapKit/Annotation.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

class GeoLocationTrack;
class HVFloatRange;
class MKMapRegionPath;
class MVClusterAnnotation;
class MVLandmarkAnnotation;
class MVMapView;
class MVPath;
class MVPathMarker;
class MVPathTrackingLocation;
class MVPinAnnotation;

// The content of one map view: the shown paths (at most one of them the preview), the
// background tracks each shown as a background path, the flags and distance markers along the
// paths, a position or a selected stretch on a path, and lookups of the view's clusters,
// landmarks and pins. Each addition or removal of a path is one change of the key "paths".
// Main thread only, with the map view.
class MVMapModel : public HVObject
{
public:
    using TrackPtr = std::shared_ptr<GeoLocationTrack>;
    using PathPtr = std::shared_ptr<MVPath>;

    // An inline static has one definition for the whole program. It is still set up at run time,
    // so a static initialiser in another source file can't count on it being filled in yet.
    static inline const QString PathsKey = QStringLiteral("paths");
    static inline const QString DisplayPathGradientsOverlayDefaultsKey =
        QStringLiteral("MVPathRenderer.displayPathGradientsOverlay");

    explicit MVMapModel(MVMapView *mapView);
    // Every call makes a new model; nothing here looks for one that already belongs to the view.
    static std::shared_ptr<MVMapModel> initWithMapView(MVMapView *mapView)
    {
        return std::make_shared<MVMapModel>(mapView);
    }

    // Returns null once the view has been destroyed, because the QPointer behind it clears itself.
    // Test the result when the model may outlive its view.
    MVMapView *mapView() const { return _mapView; }
    // Has to be called explicitly: the class declares no destructor, and by the time a base class
    // destructor runs, a virtual call no longer reaches this override.
    void dispose() override;

    // ---- Paths ----

    QList<PathPtr> paths() const { return _paths; }
    PathPtr createPathWithTrack(const TrackPtr &track, std::uint64_t pathType);
    PathPtr addPathWithTrack(const TrackPtr &track, std::uint64_t pathType);
    void addPath(const PathPtr &path);
    void removePath(const PathPtr &path);
    // Passing paths() straight in works, because that call returns a copy: the argument keeps its
    // length while the model's own list shrinks.
    void removePaths(const QList<PathPtr> &paths);
    void removePathForTrack(const TrackPtr &track);
    PathPtr pathForRepresentedObject(const std::shared_ptr<platform::Object> &object) const;
    PathPtr pathForRepresentedObject(const std::shared_ptr<platform::Object> &object, const QVariant &context) const;
    // Static, so the colour follows from the type alone and can be asked for without a model or a
    // view.
    static QColor annotationPathColorForType(std::uint64_t pathType);

    // ---- Markers ----

    QList<std::shared_ptr<MVPathMarker>> addDistanceAnnotationsForPath(const PathPtr &path);
    std::shared_ptr<MVPathMarker> addPathMarkerAnnotationAtCoordinate(platform::LocationCoordinate2D coordinate,
                                                                      const QString &label, std::uint64_t pathType,
                                                                      const PathPtr &path);
    std::shared_ptr<MVPathMarker> addPathMarkerAtCoordinate(platform::LocationCoordinate2D coordinate,
                                                            std::uint64_t markerType, const PathPtr &path);

    // ---- Position and selection ----

    void setSelectionForPath(const PathPtr &path, const std::shared_ptr<HVFloatRange> &range);
    // Both range checks are static: the verdict can depend on the range, but not on a path or its
    // length, so a caller can test a range before it has a path.
    static bool isValidForTrackingLocationRange(const std::shared_ptr<HVFloatRange> &range);
    static bool isValidForSelectionRange(const std::shared_ptr<HVFloatRange> &range);
    std::shared_ptr<MVPathTrackingLocation> trackingLocationForPath(const PathPtr &path) const;
    void hideTrackingLocationForPath(const PathPtr &path, const platform::AnnotationPtr &annotation);

    // ---- Preview and background ----

    PathPtr previewPath() const { return _previewPath; }
    PathPtr setPreviewPathWithTrack(const TrackPtr &track, std::uint64_t pathType);
    void removePreviewPath();
    // The list is a copy, but its entries are the model's own track objects. Removing an entry
    // from the result leaves the map as it was.
    QList<TrackPtr> backgroundTracks() const;
    void setBackgroundTracks(const QList<TrackPtr> &tracks);
    void addBackgroundTracks(const QList<TrackPtr> &tracks);
    void removeBackgroundTracks(const QList<TrackPtr> &tracks);
    void addBackgroundTrack(const TrackPtr &track);
    void removeBackgroundTrack(const TrackPtr &track);
    QList<PathPtr> backgroundPaths() const;

    // ---- The map view's other annotations, in the view's order ----

    QList<std::shared_ptr<MVClusterAnnotation>> clusters() const;
    QList<std::shared_ptr<MVLandmarkAnnotation>> landmarks() const;
    QList<std::shared_ptr<MVPinAnnotation>> transits() const;
    QList<std::shared_ptr<MVPinAnnotation>> places() const;
    void addClusterAnnotation(const std::shared_ptr<MVClusterAnnotation> &annotation);
    void addLandmarkAnnotation(const std::shared_ptr<MVLandmarkAnnotation> &annotation);
    std::shared_ptr<MVClusterAnnotation> clusterAnnotationAtViewPoint(CGPoint point) const;
    std::shared_ptr<MVClusterAnnotation> clusterAnnotationForRegionPath(const std::shared_ptr<MKMapRegionPath> &regionPath) const;
    std::shared_ptr<MVLandmarkAnnotation> landmarkAnnotationAtViewPoint(CGPoint point) const;
    std::shared_ptr<MVPinAnnotation> transitPinAtViewPoint(CGPoint point) const;
    platform::AnnotationPtr annotationForRepresentedObject(const std::shared_ptr<platform::Object> &object) const;
    void removeAnnotation(const platform::AnnotationPtr &annotation);
    void removeAnnotations(const QList<platform::AnnotationPtr> &annotations);
    void removeAnnotationsForRepresentedObjects(const QList<std::shared_ptr<platform::Object>> &objects);
    std::shared_ptr<MVPinAnnotation> hilitedTransitPin() const;
    void setHilitedTransitPin(const std::shared_ptr<MVPinAnnotation> &pin);
    std::shared_ptr<MVPinAnnotation> selectedTransitPin() const;
    void setSelectedTransitPin(const std::shared_ptr<MVPinAnnotation> &pin);

private:
    QList<platform::AnnotationPtr> mapAnnotations() const;

    // Not owned: the QPointer neither keeps the view alive nor dangles after the view is deleted.
    QPointer<MVMapView> _mapView;
    // Shared ownership: a path that a caller still holds outlives its removal from this list.
    QList<PathPtr> _paths;
    PathPtr _previewPath;
    QList<TrackPtr> _backgroundTracks; // an ordered set: in the order added, without duplicates
    // Mutable so that const methods can write it; the optional tells a list not yet set from one
    // that is set but empty.
    mutable std::optional<QList<TrackPtr>> _backgroundTrackList;
};

using MVMapModelPtr = std::shared_ptr<MVMapModel>;
