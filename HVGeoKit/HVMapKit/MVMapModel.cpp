/*
 * Keeps the paths of a map view in step with the overlays and markers that show them. A track
 * becomes a path in createPathWithTrack, addPath puts it on the map with the markers its type asks
 * for, and removePath takes it away. Preview and background tracks build on these calls, and a
 * track moves out of the background when it becomes the preview. Clusters, landmarks and pins are
 * not stored here: queries filter the map view's annotations anew. Calls on the map view are
 * guarded, because dispose clears the pointer.
 */
#include "MVMapModel.h"

#include "Color+UXLabelColor.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVFloatRange.h"
#include "HVNumericFunctions.h"
#include "HVUserDefaults.h"
#include "LocalizedDistanceFormatter.h"
#include "MKMapRegionPath.h"
#include "MVClusterAnnotation.h"
#include "MVLandmarkAnnotation.h"
#include "MVMapView.h"
#include "MVPath.h"
#include "MVPathMarker.h"
#include "MVPathTrackingLocation.h"
#include "MVPinAnnotation.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Graphics/Color.h"
#include "Platform/MapKit/AnnotationView.h"

#include <limits>

namespace {

// "paths" is observed by the map view controller; the model announces its changes itself, one
// per path added or removed.
const auto mapModelRegistration =
    platform::ClassRegistration<MVMapModel>(QStringLiteral("MVMapModel"))
        .property(QStringLiteral("paths"),
                  [](const MVMapModel &model) {
                      platform::ObjectList list;
                      for (const auto &path : model.paths())
                          list.append(path);
                      return QVariant::fromValue(list);
                  })
        .manualNotification({QStringLiteral("paths")});

constexpr std::uint64_t TrackingLocationLayer = 0;
constexpr std::uint64_t MarkerLayer = 2;
// A longer path gets no grid step of 500 large units or less; the step sequence ends there.
constexpr int MaximumDistanceMarkerCount = 20;

// Only reports; the callers carry on and have to cope with the null value themselves.
void reportMissing(const char *name)
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QString::fromLatin1(name)));
}

void reportPresent(const char *name)
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QString::fromLatin1(name)));
}

// Tells addPath which markers to create: one at the first location, a row along the course, one at
// the last location.
struct PathMarkers
{
    bool start = false;
    bool distances = false;
    bool finish = false;
};

// Type 4, for example, gives {false, true, true}: distances and a finish, but no start. Types 0
// and 7 are reported and get no markers; type 1 and values above 7 get none without a report.
PathMarkers markersForPathType(std::uint64_t pathType)
{
    switch (pathType) {
    case 0:
    case 7:
        HVDebugBreak(QStringLiteral("#ensure failed for switch(%1):%2").arg(QStringLiteral("path.pathType")).arg(pathType));
        return {};
    case 2:
        return {true, true, true};
    case 3:
    case 6:
        return {false, true, false};
    case 4:
        return {false, true, true};
    case 5:
        return {true, true, false};
    default:
        return {};
    }
}

} // namespace

MVMapModel::MVMapModel(MVMapView *mapView)
    : _mapView(mapView)
{
    if (!mapView)
        reportMissing("mapView");
}

void MVMapModel::dispose()
{
    // From here on the annotation queries give empty results, since mapAnnotations finds no map
    // view.
    _mapView = nullptr;
    _previewPath.reset();
    HVObject::dispose();
}

// ---- Paths ----

MVMapModel::PathPtr MVMapModel::createPathWithTrack(const TrackPtr &track, std::uint64_t pathType)
{
    // A null track is reported but does not end the call, which is why later uses of it here are
    // guarded.
    if (!track)
        reportMissing("track");
    if (!_mapView)
        reportMissing("_mapView");
    else if (!_mapView->delegate())
        reportMissing("_mapView.delegate");
    PathPtr path = MVPath::pathWithTrack(track, track);
    path->setPathType(pathType);
    // The path's track is reached separately from the given one, so the identifier is carried over
    // to make both answer with the same one.
    if (track && path->track())
        path->track()->setProperty(track->propertyForKey(QStringLiteral("identifier")), QStringLiteral("identifier"));
    QColor color = annotationPathColorForType(pathType);
    // Only type 6 lets a valid colour of the track replace the colour of the type. A type 2 path
    // keeps its colour even when its track has one.
    if (pathType == 6 && track && track->color().isValid())
        color = track->color();
    path->setColor(color);
    path->setDisplayGradientsOverlay(
        HVUserDefaults::standardUserDefaults()->boolForKey(DisplayPathGradientsOverlayDefaultsKey) != 0);
    return path;
}

MVMapModel::PathPtr MVMapModel::addPathWithTrack(const TrackPtr &track, std::uint64_t pathType)
{
    PathPtr path = createPathWithTrack(track, pathType);
    addPath(path);
    return path;
}

void MVMapModel::addPath(const PathPtr &path)
{
    if (!path) {
        reportMissing("path");
        return;
    }
    // Callers must pass a path that is on no map view and not yet in the list; both conditions are
    // reported when broken.
    if (path->mapView())
        reportPresent("path.mapView");
    if (_paths.contains(path))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!([_paths containsObject:path])")));
    // Set before addOverlay, so code called from there can already ask the path for its map view.
    path->setMapView(_mapView);
    const PathMarkers markers = markersForPathType(path->pathType());

    // The announcement stays open until overlay and markers are in place, so an observer told of
    // the change finds the path complete.
    willChangeValueForKey(PathsKey);
    _paths.append(path);
    if (_mapView)
        _mapView->addOverlay(path, platform::OverlayLevel::AboveRoads);
    // Without a track or with an empty one there is no first or last location, so the start and
    // finish markers are left out.
    const QList<CLLocation> locations = path->track() ? path->track()->locations() : QList<CLLocation>();
    // Marker type 2 is the start and 3 the finish; types 0 and 1 are used for distance labels.
    if (markers.start && !locations.isEmpty())
        addPathMarkerAtCoordinate(locations.first().coordinate(), 2, path);
    if (markers.distances)
        addDistanceAnnotationsForPath(path);
    if (markers.finish && !locations.isEmpty())
        addPathMarkerAtCoordinate(locations.last().coordinate(), 3, path);
    didChangeValueForKey(PathsKey);
}

void MVMapModel::removePath(const PathPtr &pathToRemove)
{
    // Held here: the argument may be the preview reference that this very call drops.
    const PathPtr path = pathToRemove;
    if (!path) {
        reportMissing("path");
        return;
    }
    willChangeValueForKey(PathsKey);
    // Dropping the preview here as well means that removal by another route, such as
    // removePathForTrack, leaves no reference to a path that is gone from the map.
    if (path == _previewPath)
        _previewPath.reset();
    // A path that is not in the list changes nothing here, yet it is still taken off the map view
    // and the change is still announced.
    _paths.removeAll(path);
    path->removeFromMapView();
    didChangeValueForKey(PathsKey);
}

void MVMapModel::removePaths(const QList<PathPtr> &paths)
{
    for (const PathPtr &path : paths)
        removePath(path);
}

void MVMapModel::removePathForTrack(const TrackPtr &track)
{
    // Matches are collected first, because removePath changes _paths and must not do so during the
    // loop over it.
    QList<PathPtr> matching;
    for (const PathPtr &path : _paths) {
        // The null test matters: represented objects are held weakly, so a path whose object is
        // gone answers null and would otherwise match a null track.
        if (track && path->representedObject() == track)
            matching.append(path);
    }
    removePaths(matching);
}

MVMapModel::PathPtr MVMapModel::pathForRepresentedObject(const std::shared_ptr<platform::Object> &object) const
{
    if (!object)
        reportMissing("object");
    for (const PathPtr &path : _paths) {
        // Compares pointers and returns the earliest path added for the object. A null object
        // matches nothing, not even a path whose own object has gone.
        if (object && path->representedObject() == object)
            return path;
    }
    return nullptr;
}

MVMapModel::PathPtr MVMapModel::pathForRepresentedObject(const std::shared_ptr<platform::Object> &object,
                                                         const QVariant &context) const
{
    if (!object)
        reportMissing("object");
    // Without a context the search cannot tell several paths of one object apart, so it falls back
    // to the first of them.
    if (!context.isValid()) {
        reportMissing("context");
        return pathForRepresentedObject(object);
    }
    for (const PathPtr &path : _paths) {
        // The object is compared by identity, the context through platform::isEqual, so the caller
        // need not pass the very value that was set.
        if (object && path->representedObject() == object && platform::isEqual(path->context(), context))
            return path;
    }
    return nullptr;
}

// Types without a colour of their own, among them 0 and 7, give an invalid QColor, which callers
// can test with isValid().
QColor MVMapModel::annotationPathColorForType(std::uint64_t pathType)
{
    switch (pathType) {
    case 1:
        return UXLabelColor::labelColorNormalWithIndex(7);
    case 2:
        return platform::alternateSelectedControlColor();
    case 3:
    case 4:
        return UXLabelColor::labelColorNormalWithIndex(10);
    case 5: {
        QColor color = UXLabelColor::labelColorNormalWithIndex(6);
        // Half transparent, so what lies beneath a type 5 path stays visible.
        color.setAlphaF(0.5);
        return color;
    }
    case 6:
        return UXLabelColor::labelColorNormalWithIndex(13);
    default:
        return QColor();
    }
}

// ---- Markers ----

QList<std::shared_ptr<MVPathMarker>> MVMapModel::addDistanceAnnotationsForPath(const PathPtr &path)
{
    if (!path) {
        reportMissing("path");
        return {};
    }
    if (!_mapView)
        reportMissing("_mapView");
    const TrackPtr track = path->track();
    // A missing track counts as length 0. The loop below then makes no pass, so track is not
    // dereferenced while null.
    const double d = track ? track->distance() : 0;
    const double unit = HVDistanceLargeUnitSplit();
    double step = unit;
    // Up to 25000 the step is one large unit. With a unit of 1000, a track of 5200 gets markers at
    // 1000, 2000, 3000, 4000 and 5000. Longer tracks take a step from the listed multiples, to
    // keep the number of markers within the maximum.
    if (d > 25000) {
        // The call takes pointers to both bounds and may change them, so copies are passed and the
        // loop goes on with the exact length d.
        double min = 0;
        double max = d;
        step = HVRoundDoubleRangeWithGridSplits(&min, &max, MaximumDistanceMarkerCount,
                                                {unit, 2 * unit, 5 * unit, 10 * unit, 25 * unit, 50 * unit, 100 * unit,
                                                 500 * unit});
    }
    // No grid step fits a path longer than 20 × 500 large units: rather no markers than a loop
    // that never ends.
    if (!(step > 0) || !std::isfinite(step))
        return {};

    QList<std::shared_ptr<MVPathMarker>> markers;
    const bool background = path->pathType() == 6;
    // The comparison is strict, so the end gets no distance marker: with a step of 1000 and a
    // length of 5000 the last one is at 4000.
    for (double x = step; d > x; x += step) {
        const platform::LocationCoordinate2D coordinate = track->coordinateAtCourseDistance(x);
        if (!GeoLocationCoordinate2DIsValid(coordinate))
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("GeoLocationCoordinate2DIsValid(coordinate)")));
        const QString label = LocalizedDistanceFormatter::stringForDouble(x, false);
        // The marker is already on the map and among the path's sub-elements when this returns, so
        // colour and style are set afterwards.
        auto marker = addPathMarkerAnnotationAtCoordinate(coordinate, label, path->pathType(), path);
        // Markers of a background path take the path's colour and display style 1; the others get
        // an invalid colour and style 0.
        if (background) {
            marker->setColor(path->color());
            marker->setDisplayStyle(1);
        } else {
            marker->setColor(QColor());
            marker->setDisplayStyle(0);
        }
        // Needed a second time: the refresh made while adding the marker came before colour and
        // style were set.
        marker->setNeedsUpdateAnnotationView();
        markers.append(marker);
    }
    return markers;
}

std::shared_ptr<MVPathMarker> MVMapModel::addPathMarkerAnnotationAtCoordinate(platform::LocationCoordinate2D coordinate,
                                                                              const QString &label, std::uint64_t pathType,
                                                                              const PathPtr &path)
{
    if (!_mapView)
        reportMissing("_mapView");
    if (!GeoLocationCoordinate2DIsValid(coordinate))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("GeoLocationCoordinate2DIsValid(coordinate)")));
    // Types 2, 3 and 4 give marker type 1. Of the types that get distance markers, 5 and 6 are
    // left with 0.
    const std::uint64_t markerType = (pathType == 2 || pathType == 3 || pathType == 4) ? 1 : 0;
    auto marker = addPathMarkerAtCoordinate(coordinate, markerType, path);
    marker->setText(label);
    // This map view makes a mark's view as the mark is added, before its label is known.
    marker->setNeedsUpdateAnnotationView();
    return marker;
}

std::shared_ptr<MVPathMarker> MVMapModel::addPathMarkerAtCoordinate(platform::LocationCoordinate2D coordinate,
                                                                    std::uint64_t markerType, const PathPtr &path)
{
    auto marker = std::make_shared<MVPathMarker>();
    marker->setCoordinate(coordinate);
    marker->setMarkerType(markerType);
    // Coordinate, type and map view are set before the marker is added, because adding it can
    // already create its view.
    marker->setMapView(_mapView);
    // As a sub-element the marker is reached when the path leaves the map. Without a path it is
    // only an annotation, and the caller has to remove it.
    if (path)
        path->addSubElement(marker, MarkerLayer);
    if (_mapView)
        _mapView->addAnnotation(marker);
    return marker;
}

// ---- Position and selection ----

void MVMapModel::setSelectionForPath(const PathPtr &path, const std::shared_ptr<HVFloatRange> &range)
{
    if (!path) {
        reportMissing("path");
        return;
    }
    // The range is given in fractions of the course, so 1.0 is the end. A larger value is reported
    // but not cut off.
    if (range && range->maxValue() > 1.0)
        HVDebugBreak(hvdebug::comparisonText("range.maxValue", "<=", "1.0", static_cast<long long>(range->maxValue()), 1));
    // The length decides what a range means. Location 0.4 with length 0 puts the tracking location
    // at 0.4; location 0.2 with length 0.3 selects the part from 0.2 to 0.5. A null range clears
    // both.
    const bool position = isValidForTrackingLocationRange(range);
    std::shared_ptr<MVPathTrackingLocation> trackingLocation = trackingLocationForPath(path);
    if (trackingLocation && !position) {
        // The local pointer keeps the tracking location alive while it leaves first the path and
        // then the map view.
        path->removeSubElement(trackingLocation);
        removeAnnotation(trackingLocation);
        trackingLocation.reset();
    } else if (!trackingLocation && position) {
        trackingLocation = MVPathTrackingLocation::initWithPath(path, MVPathTrackingLocation::TypeDirectionArrow);
        trackingLocation->setMapView(_mapView);
        path->addSubElement(trackingLocation, TrackingLocationLayer);
        if (_mapView)
            _mapView->addAnnotation(trackingLocation);
    }

    // Position and selection exclude each other, so placing the tracking location clears the
    // selection range. A range with a negative location fits no branch: the tracking location is
    // already gone by now, and the selection range stays as it was.
    if (!range) {
        if (trackingLocation)
            reportPresent("trackingLocation");
        path->setSelectionRange(nullptr);
    } else if (position) {
        if (!trackingLocation)
            reportMissing("trackingLocation");
        else
            trackingLocation->setFraction(range->location());
        path->setSelectionRange(nullptr);
    } else if (isValidForSelectionRange(range)) {
        if (trackingLocation)
            reportPresent("trackingLocation");
        path->setSelectionRange(range);
    }
}

bool MVMapModel::isValidForTrackingLocationRange(const std::shared_ptr<HVFloatRange> &range)
{
    // The length is compared with exactly 0, so even 0.001 counts as a selection and not as a
    // position.
    return range && range->length() == 0 && range->location() >= 0;
}

bool MVMapModel::isValidForSelectionRange(const std::shared_ptr<HVFloatRange> &range)
{
    return range && range->length() > 0 && range->location() >= 0;
}

std::shared_ptr<MVPathTrackingLocation> MVMapModel::trackingLocationForPath(const PathPtr &path) const
{
    if (!path)
        return nullptr;
    // One result is enough, since setSelectionForPath adds a tracking location only when this
    // search finds none.
    return std::dynamic_pointer_cast<MVPathTrackingLocation>(path->selectSubElementUsingBlock(
        [](const MVElementPtr &element, std::uint64_t) { return bool(std::dynamic_pointer_cast<MVPathTrackingLocation>(element)); }));
}

void MVMapModel::hideTrackingLocationForPath(const PathPtr &path, const platform::AnnotationPtr &annotation)
{
    const auto trackingLocation = trackingLocationForPath(path);
    if (!trackingLocation || !_mapView)
        return;
    platform::AnnotationView *view = _mapView->viewForAnnotation(trackingLocation);
    if (!view)
        return;
    platform::AnnotationView *other = annotation ? _mapView->viewForAnnotation(annotation) : nullptr;
    // Hidden only while the two frames overlap. Without an annotation, or when it has no view, the
    // tracking location is shown again.
    view->setHidden(annotation && other && view->geometry().intersects(other->geometry()));
}

// ---- Preview and background ----

MVMapModel::PathPtr MVMapModel::setPreviewPathWithTrack(const TrackPtr &track, std::uint64_t pathType)
{
    if (_previewPath) {
        // The same track keeps its preview path, and the pathType passed in is then not applied.
        if (track && _previewPath->representedObject() == track)
            return _previewPath;
        removePreviewPath();
    }
    if (track) {
        // The track leaves the background first; otherwise it would have two paths, and a lookup
        // by track would find the older one.
        if (_backgroundTracks.contains(track))
            removeBackgroundTrack(track);
        PathPtr path = createPathWithTrack(track, pathType);
        addPath(path);
        _previewPath = path;
    }
    // A null track ends the preview, so the result is then null.
    return _previewPath;
}

void MVMapModel::removePreviewPath()
{
    if (!_previewPath)
        return;
    removePath(_previewPath);
    _previewPath.reset();
}

QList<MVMapModel::TrackPtr> MVMapModel::backgroundTracks() const
{
    // The copy is built on demand and reset wherever the tracks change, so repeated calls between
    // changes reuse it.
    if (!_backgroundTrackList)
        _backgroundTrackList = _backgroundTracks;
    return *_backgroundTrackList;
}

void MVMapModel::setBackgroundTracks(const QList<TrackPtr> &tracks)
{
    // Works by difference, so the paths of tracks in both lists stay untouched. Going from A, B to
    // B, C removes A and adds C, while B keeps its path. A mere change of order does nothing.
    const QList<TrackPtr> current = backgroundTracks();
    const auto containsEqual = [](const QList<TrackPtr> &list, const TrackPtr &track) {
        for (const TrackPtr &candidate : list) {
            // Two tracks are the same if they are one object or isEqual says so. An equal track in
            // another object therefore does not replace the one shown.
            if (candidate == track || (candidate && track && candidate->isEqual(track.get())))
                return true;
        }
        return false;
    };
    QList<TrackPtr> removed;
    for (const TrackPtr &track : current) {
        if (!containsEqual(tracks, track))
            removed.append(track);
    }
    QList<TrackPtr> added;
    for (const TrackPtr &track : tracks) {
        if (!containsEqual(current, track))
            added.append(track);
    }
    if (removed.isEmpty() && added.isEmpty())
        return;
    // The removed tracks are pointers taken from the current list, which removeBackgroundTrack
    // needs because it looks them up by pointer.
    removeBackgroundTracks(removed);
    addBackgroundTracks(added);
}

void MVMapModel::addBackgroundTracks(const QList<TrackPtr> &tracks)
{
    for (const TrackPtr &track : tracks)
        addBackgroundTrack(track);
}

void MVMapModel::removeBackgroundTracks(const QList<TrackPtr> &tracks)
{
    for (const TrackPtr &track : tracks)
        removeBackgroundTrack(track);
}

void MVMapModel::addBackgroundTrack(const TrackPtr &track)
{
    if (!track) {
        reportMissing("track");
        return;
    }
    // A track already in the background or shown as the preview is skipped, so that it does not
    // get a second path.
    if (_backgroundTracks.contains(track) || (_previewPath && _previewPath->representedObject() == track))
        return;
    // Cache and list are brought up to date before the path is added, because adding it announces
    // "paths" and an observer may ask for the background tracks.
    _backgroundTrackList.reset();
    _backgroundTracks.append(track);
    addPathWithTrack(track, 6);
}

void MVMapModel::removeBackgroundTrack(const TrackPtr &track)
{
    if (!track) {
        reportMissing("track");
        return;
    }
    // removePathForTrack takes away each path of the track, which would include the preview's, so
    // a preview of this track is reported.
    if (_previewPath && _previewPath->representedObject() == track)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(_previewPath.representedObject == track)")));
    if (!_backgroundTracks.contains(track))
        return;
    _backgroundTrackList.reset();
    _backgroundTracks.removeAll(track);
    removePathForTrack(track);
}

QList<MVMapModel::PathPtr> MVMapModel::backgroundPaths() const
{
    QList<PathPtr> paths;
    for (const TrackPtr &track : backgroundTracks()) {
        // The result follows the order of the tracks and takes the first path of each; a track
        // without a path is left out.
        for (const PathPtr &path : _paths) {
            if (path->representedObject() == track) {
                paths.append(path);
                break;
            }
        }
    }
    return paths;
}

// ---- Annotations ----

QList<platform::AnnotationPtr> MVMapModel::mapAnnotations() const
{
    // Gives an empty list without a map view, so the queries built on it need no check of their
    // own.
    return _mapView ? _mapView->annotations() : QList<platform::AnnotationPtr>();
}

QList<std::shared_ptr<MVClusterAnnotation>> MVMapModel::clusters() const
{
    QList<std::shared_ptr<MVClusterAnnotation>> result;
    for (const platform::AnnotationPtr &annotation : mapAnnotations()) {
        if (auto cluster = std::dynamic_pointer_cast<MVClusterAnnotation>(annotation))
            result.append(cluster);
    }
    return result;
}

QList<std::shared_ptr<MVLandmarkAnnotation>> MVMapModel::landmarks() const
{
    QList<std::shared_ptr<MVLandmarkAnnotation>> result;
    for (const platform::AnnotationPtr &annotation : mapAnnotations()) {
        if (auto landmark = std::dynamic_pointer_cast<MVLandmarkAnnotation>(annotation))
            result.append(landmark);
    }
    return result;
}

QList<std::shared_ptr<MVPinAnnotation>> MVMapModel::transits() const
{
    QList<std::shared_ptr<MVPinAnnotation>> result;
    for (const platform::AnnotationPtr &annotation : mapAnnotations()) {
        // Transit and place pins share one class, so after the cast the type decides; places
        // differs from this only in the type asked for.
        if (auto pin = std::dynamic_pointer_cast<MVPinAnnotation>(annotation); pin && pin->type() == MVPinAnnotation::TypeTransit)
            result.append(pin);
    }
    return result;
}

QList<std::shared_ptr<MVPinAnnotation>> MVMapModel::places() const
{
    QList<std::shared_ptr<MVPinAnnotation>> result;
    for (const platform::AnnotationPtr &annotation : mapAnnotations()) {
        if (auto pin = std::dynamic_pointer_cast<MVPinAnnotation>(annotation); pin && pin->type() == MVPinAnnotation::TypePlace)
            result.append(pin);
    }
    return result;
}

void MVMapModel::addClusterAnnotation(const std::shared_ptr<MVClusterAnnotation> &annotation)
{
    if (!annotation) {
        reportMissing("annotation");
        return;
    }
    if (_mapView)
        _mapView->addAnnotation(annotation);
}

void MVMapModel::addLandmarkAnnotation(const std::shared_ptr<MVLandmarkAnnotation> &annotation)
{
    if (!annotation) {
        reportMissing("annotation");
        return;
    }
    if (_mapView)
        _mapView->addAnnotation(annotation);
}

std::shared_ptr<MVClusterAnnotation> MVMapModel::clusterAnnotationAtViewPoint(CGPoint point) const
{
    if (!_mapView)
        return nullptr;
    // Views may overlap, so the hit whose centre lies closest wins. With hits 12 and 5 away from
    // their centres, the second is returned.
    std::shared_ptr<MVClusterAnnotation> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto &cluster : clusters()) {
        platform::AnnotationView *view = _mapView->viewForAnnotation(cluster);
        if (!view)
            continue;
        // mapFrom requires the map view to be an ancestor of the annotation's view; the result is
        // in that view's own coordinates, as hitTest expects.
        const QPointF local = view->mapFrom(_mapView.data(), point.toQPointF());
        if (!view->hitTest(local))
            continue;
        const QPointF centre = QRectF(view->rect()).center();
        const double distance = std::hypot(local.x() - centre.x(), local.y() - centre.y());
        // A tie keeps the earlier cluster.
        if (!best || distance < bestDistance) {
            best = cluster;
            bestDistance = distance;
        }
    }
    return best;
}

std::shared_ptr<MVClusterAnnotation>
MVMapModel::clusterAnnotationForRegionPath(const std::shared_ptr<MKMapRegionPath> &regionPath) const
{
    for (const auto &cluster : clusters()) {
        const auto &candidate = cluster->regionPath();
        // Region paths match by identity or by isEqual. Two null ones match as well, so a null
        // argument finds the first cluster without a region path.
        if (candidate == regionPath || (candidate && regionPath && candidate->isEqual(regionPath.get())))
            return cluster;
    }
    return nullptr;
}

std::shared_ptr<MVLandmarkAnnotation> MVMapModel::landmarkAnnotationAtViewPoint(CGPoint point) const
{
    if (!_mapView)
        return nullptr;
    // Takes the first hit in the map view's order and does not weigh distances as the cluster
    // search does.
    for (const auto &landmark : landmarks()) {
        platform::AnnotationView *view = _mapView->viewForAnnotation(landmark);
        if (view && view->hitTest(view->mapFrom(_mapView.data(), point.toQPointF())))
            return landmark;
    }
    return nullptr;
}

std::shared_ptr<MVPinAnnotation> MVMapModel::transitPinAtViewPoint(CGPoint point) const
{
    if (!_mapView)
        return nullptr;
    for (const auto &pin : transits()) {
        platform::AnnotationView *view = _mapView->viewForAnnotation(pin);
        // For pins the whole rectangle of the view counts, without asking its hitTest.
        if (view && QRectF(view->rect()).contains(view->mapFrom(_mapView.data(), point.toQPointF())))
            return pin;
    }
    return nullptr;
}

platform::AnnotationPtr MVMapModel::annotationForRepresentedObject(const std::shared_ptr<platform::Object> &object) const
{
    if (!object) {
        reportMissing("object");
        return nullptr;
    }
    for (const platform::AnnotationPtr &annotation : mapAnnotations()) {
        // Annotations that are not an MVAnnotation have no represented object to compare and are
        // passed over.
        auto element = std::dynamic_pointer_cast<MVAnnotation>(annotation);
        if (element && element->representedObject() == object)
            return annotation;
    }
    return nullptr;
}

void MVMapModel::removeAnnotation(const platform::AnnotationPtr &annotation)
{
    if (!annotation || !_mapView)
        return;
    // The view is fetched before the removal, since the map view may no longer know it afterwards.
    // The QPointer turns null if the removal deletes the view, which makes the test below valid.
    QPointer<platform::AnnotationView> view = _mapView->viewForAnnotation(annotation);
    _mapView->removeAnnotation(annotation);
    // A view that still has a parent is hidden and detached at once, but deleted later, so that an
    // event it is handling can finish first.
    if (view && view->parentWidget()) {
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
}

void MVMapModel::removeAnnotations(const QList<platform::AnnotationPtr> &annotations)
{
    for (const platform::AnnotationPtr &annotation : annotations)
        removeAnnotation(annotation);
}

void MVMapModel::removeAnnotationsForRepresentedObjects(const QList<std::shared_ptr<platform::Object>> &objects)
{
    // All annotations are looked up before the first is removed. One annotation per object is
    // found, and null objects are reported and skipped.
    QList<platform::AnnotationPtr> annotations;
    for (const auto &object : objects) {
        if (auto annotation = annotationForRepresentedObject(object))
            annotations.append(annotation);
    }
    removeAnnotations(annotations);
}

std::shared_ptr<MVPinAnnotation> MVMapModel::hilitedTransitPin() const
{
    if (!_mapView)
        return nullptr;
    // Other highlighted annotations are passed over; the first transit pin among them is the
    // answer.
    for (const platform::AnnotationPtr &annotation : _mapView->highlightedAnnotations()) {
        if (auto pin = std::dynamic_pointer_cast<MVPinAnnotation>(annotation); pin && pin->type() == MVPinAnnotation::TypeTransit)
            return pin;
    }
    return nullptr;
}

void MVMapModel::setHilitedTransitPin(const std::shared_ptr<MVPinAnnotation> &pin)
{
    if (!_mapView)
        return;
    const QList<platform::AnnotationPtr> highlighted = _mapView->highlightedAnnotations();
    // A pin that is already highlighted ends the call, and other highlights stay as they are.
    if (pin && highlighted.contains(pin))
        return;
    // Clears the highlight of annotations of other kinds too. A null pin stops after this, which
    // is how a caller removes the highlight.
    _mapView->unhighlightAnnotations(highlighted, true);
    if (pin)
        _mapView->highlightAnnotation(pin, true);
}

std::shared_ptr<MVPinAnnotation> MVMapModel::selectedTransitPin() const
{
    if (!_mapView)
        return nullptr;
    for (const platform::AnnotationPtr &annotation : _mapView->selectedAnnotations()) {
        if (auto pin = std::dynamic_pointer_cast<MVPinAnnotation>(annotation); pin && pin->type() == MVPinAnnotation::TypeTransit)
            return pin;
    }
    return nullptr;
}

void MVMapModel::setSelectedTransitPin(const std::shared_ptr<MVPinAnnotation> &pin)
{
    if (!_mapView)
        return;
    const QList<platform::AnnotationPtr> selected = _mapView->selectedAnnotations();
    // Selecting a pin that is already selected leaves the map view's selection alone, while a null
    // pin only clears it.
    if (!(pin && selected.contains(pin))) {
        _mapView->deselectAnnotations(selected, true);
        if (pin)
            _mapView->selectAnnotation(pin, true);
    }
    if (pin) {
        // Also runs when the pin was selected before, so its own state is set and its view
        // repainted in either case.
        pin->setSelected(true);
        if (platform::AnnotationView *view = _mapView->viewForAnnotation(pin))
            view->update();
    }
}
