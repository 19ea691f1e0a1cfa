/*
 * Checks the map model: the paths it makes from tracks with their flags and distance markers, the
 * position or stretch selected on a path, preview and background tracks, and the search for
 * clusters and pins at a point of the view. Tracks run east along the equator, where distance
 * turns into longitude by one factor and expected positions are easy to work out. Each test
 * creates a ModelMap, acts through the model and then compares the model's lists with what stands
 * on the map. Where markers depend on the unit system, a UnitSystemScope fixes it first.
 */
#include "HVMapKit/AnnotationTestSupport.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "HVFloatRange.h"
#include "LocalizedDistanceFormatter.h"
#include "MKMapRegionPath.h"
#include "MVClusterAnnotation.h"
#include "MVMapModel.h"
#include "MVPath.h"
#include "MVPathMarker.h"
#include "MVPathMarkerView.h"
#include "MVPathTrackingLocation.h"
#include "MVPinAnnotation.h"

#include "OutputCapture.h"
#include "UnitSystemScope.h"

#include "Platform/Location/Location.h"
#include "Platform/MapKit/MapGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace annotationtest;

namespace {

// Fits longitude at latitude 0, which is why tracks and pins here stay on the equator. A track of
// 3500 m spans about 0.0314 degrees.
constexpr double MetresPerDegreeAtEquator = 111319.49;

// A track eastwards along the equator of about the given length, a point every `spacing` metres.
GeoLocationTrackPtr trackEast(double metres, double spacing = 10)
{
    QList<platform::Location> locations;
    // Rounded up so that the rest gets a step of its own, and the minimum below cuts that step to
    // the true end: 25 m at a spacing of 10 gives points at 0, 10, 20 and 25.
    const int count = int(std::ceil(metres / spacing));
    for (int i = 0; i <= count; ++i) {
        const double d = std::min(metres, i * spacing);
        locations.append(platform::Location({0.0, 8.0 + d / MetresPerDegreeAtEquator}, 400, 5, 5, std::nullopt));
    }
    return GeoLocationTrack::trackWithLocations(locations, QString());
}

// The view belongs to the base class, so it exists before the model that takes its address and
// outlives it. The destructor disposes the model while the view is still there.
struct ModelMap : AnnotationMap
{
    ModelMap() { view.setCenterCoordinate({0.0, 8.02}, 13, false); }
    ~ModelMap() { model->dispose(); }
    std::shared_ptr<MVMapModel> model = MVMapModel::initWithMapView(&view);
};

QList<MVPathMarkerPtr> markersOf(const MVPathPtr &path)
{
    QList<MVPathMarkerPtr> markers;
    // Elements that are not path markers fail the cast and are passed over. Those that are must
    // lie on layer 2, and their order in the path is kept.
    path->enumerateSubElementsUsingBlock([&](const MVElementPtr &element, std::uint64_t layer, bool *) {
        if (auto marker = std::dynamic_pointer_cast<MVPathMarker>(element)) {
            EXPECT_EQ(layer, 2u);
            markers.append(marker);
        }
    });
    return markers;
}

QList<std::uint64_t> typesOf(const QList<MVPathMarkerPtr> &markers)
{
    QList<std::uint64_t> types;
    for (const auto &marker : markers)
        types.append(marker->markerType());
    return types;
}

// The path keeps "nothing selected" as its empty range.
bool selectsNothing(const MVPathPtr &path)
{
    return !MVMapModel::isValidForSelectionRange(path->selectionRange());
}

bool sameCoordinate(platform::LocationCoordinate2D a, platform::LocationCoordinate2D b)
{
    // A billionth of a degree is about 0.1 mm at the equator, so only the same computed spot
    // passes, not a neighbouring track point.
    return std::fabs(a.latitude - b.latitude) < 1e-9 && std::fabs(a.longitude - b.longitude) < 1e-9;
}

} // namespace

TEST(MVMapModelTests, PathWithFlagsAndDistanceMarkersInOrder)
{
    // Set before the model makes anything, because both the step between markers and their labels
    // depend on the unit system.
    UnitSystemScope units(true);
    ModelMap map;
    const auto track = trackEast(3500);
    // Adding the path puts five markers on the map as well, but observers of the paths must hear
    // of it once.
    ChangeCounter paths(*map.model, QStringLiteral("paths"));
    const MVPathPtr path = map.model->addPathWithTrack(track, 2);

    EXPECT_EQ(paths.count, 1);
    EXPECT_EQ(map.model->paths(), QList<MVPathPtr>{path});
    EXPECT_EQ(path->mapView(), &map.view);
    EXPECT_EQ(path->representedObject(), track);
    EXPECT_EQ(map.view.levelOfOverlay(path.get()), platform::OverlayLevel::AboveRoads);
    const auto markers = markersOf(path);
    // Type 2 is the flag at the first location and type 3 the one at the last, as the coordinates
    // below confirm. The three of type 1 are the full kilometres within 3500 m.
    ASSERT_EQ(typesOf(markers), (QList<std::uint64_t>{2, 1, 1, 1, 3}));
    EXPECT_TRUE(sameCoordinate(markers.first()->coordinate(), track->locations().first().coordinate()));
    EXPECT_TRUE(sameCoordinate(markers.last()->coordinate(), track->locations().last().coordinate()));
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(sameCoordinate(markers[k]->coordinate(), track->coordinateAtCourseDistance(k * 1000.0)));
        EXPECT_EQ(markers[k]->text(), LocalizedDistanceFormatter::stringForDouble(k * 1000.0, false));
        // The marker has no colour of its own here; the view then uses its colour number 1,
        // checked below.
        EXPECT_FALSE(markers[k]->color().isValid());
        EXPECT_EQ(markers[k]->displayStyle(), 0u);
        // The view made as the marker was added shows the label set after it.
        const auto *view = qobject_cast<MVPathMarkerView *>(map.view.viewForAnnotation(markers[k]));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->text(), markers[k]->text());
        EXPECT_EQ(view->markerColor(), 1u);
    }

    // Removing the path takes its markers and its overlay off the map: one more change.
    map.model->removePath(path);
    // The counter runs on from the adding, so two means a single notice for the removal.
    EXPECT_EQ(paths.count, 2);
    EXPECT_TRUE(map.model->paths().isEmpty());
    EXPECT_TRUE(map.view.annotations().isEmpty());
    EXPECT_TRUE(map.view.overlays().isEmpty());
}

TEST(MVMapModelTests, DistanceMarkerStepGrowsWithTheLength)
{
    // Not the rounded 1609.344: the difference is about half a millimetre per mile, which already
    // exceeds the tolerance of sameCoordinate.
    const double mile = 1609.3444978925634;
    struct Case
    {
        bool metric;
        double metres;
        double step; // 0: no markers
    };
    const Case cases[] = {
        {true, 5000, 1000},       {true, 24990, 1000},       {true, 30000, 2000},    {true, 99990, 5000},
        {true, 999900, 50000},   {false, 20000, mile},      {false, 40000, 2 * mile},
        // Past 20 × 500 km no grid step is left: no markers rather than an endless loop.
        {true, 10200000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.metres << (c.metric ? " m metric" : " m imperial"));
        UnitSystemScope units(c.metric);
        ModelMap map;
        // Long tracks get a coarser spacing to keep the number of points down: 10200 km takes 5100
        // steps of 2 km but would take over a million of 10 m.
        const auto track = trackEast(c.metres, c.metres > 50000 ? 2000 : 10);
        // Type 3 has distance markers and no flags, so marker k stands at k + 1 steps. Creating a
        // path and adding it are separate calls here; addPathWithTrack does both.
        const auto path = map.model->createPathWithTrack(track, 3);
        map.model->addPath(path);
        const auto markers = markersOf(path);
        if (c.step == 0) {
            EXPECT_TRUE(markers.isEmpty());
            continue;
        }
        const double d = track->distance();
        // Rounding up and taking one off leaves out a marker at the very end: 24990 m in steps of
        // 1000 gives 25 - 1 = 24, and an exact 5000 m would give 4.
        ASSERT_EQ(markers.size(), qsizetype(std::ceil(d / c.step)) - 1);
        // Checking the first and the last marker is enough to catch a wrong step, since an error
        // in it grows with every marker.
        for (qsizetype k : {qsizetype(0), markers.size() - 1}) {
            const double x = double(k + 1) * c.step;
            EXPECT_TRUE(sameCoordinate(markers[k]->coordinate(), track->coordinateAtCourseDistance(x)));
            EXPECT_EQ(markers[k]->text(), LocalizedDistanceFormatter::stringForDouble(x, false));
        }
    }
}

TEST(MVMapModelTests, PathTypesDecideMarkersColoursAndReports)
{
    UnitSystemScope units(true);
    // A path type may bring distance markers, a start flag, an end flag or none of these. Types 0
    // and 7 have no markers and are also reported on standard error, while 1 and 8 have none
    // silently.
    struct Case
    {
        std::uint64_t pathType;
        QList<std::uint64_t> markerTypes;
        bool reported;
    };
    // A track of 2500 m passes two full kilometres, hence the pairs: two of type 1 for path types
    // 3 and 4, two of type 0 for 5 and 6.
    const Case cases[] = {
        {0, {}, true},
        {1, {}, false},
        {3, {1, 1}, false},
        {4, {1, 1, 3}, false},
        {5, {2, 0, 0}, false},
        {6, {0, 0}, false},
        {7, {}, true},
        {8, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pathType);
        ModelMap map;
        // Starts after the map is built, so what is found in the output was written while the path
        // was added.
        OutputCapture capture;
        const auto path = map.model->addPathWithTrack(trackEast(2500), c.pathType);
        const QByteArray output = capture.standardError();
        EXPECT_EQ(typesOf(markersOf(path)), c.markerTypes);
        // Compared in both directions: a type that is handled must also keep quiet.
        EXPECT_EQ(output.contains(QStringLiteral("#ensure failed for switch(path.pathType):%1").arg(c.pathType).toUtf8()),
                  c.reported)
            << output.constData();
        // The path is shown all the same.
        EXPECT_EQ(map.model->paths().size(), 1);
        // The track has no colour set, so the path falls back to the one for its type.
        EXPECT_EQ(path->color(), MVMapModel::annotationPathColorForType(c.pathType));
    }

    // A background track's own colour wins, and its markers take it with the lighter style.
    ModelMap map;
    const auto track = trackEast(2500);
    // Set before the path is made, so that path and markers can take it over as they are created.
    track->setColor(QColor(10, 120, 250));
    const auto background = map.model->addPathWithTrack(track, 6);
    EXPECT_EQ(background->color(), QColor(10, 120, 250));
    for (const auto &marker : markersOf(background)) {
        EXPECT_EQ(marker->color(), QColor(10, 120, 250));
        EXPECT_EQ(marker->displayStyle(), 1u);
    }
}

TEST(MVMapModelTests, PositionAndStretchOnAPath)
{
    ModelMap map;
    const auto path = map.model->addPathWithTrack(trackEast(3000), 1);
    // Location and length are fractions of the path, not metres. A length of zero means a
    // position, a greater one a stretch.
    const auto range = [](double location, double length) { return std::make_shared<HVFloatRange>(location, length); };

    map.model->setSelectionForPath(path, range(0.5, 0));
    auto location = map.model->trackingLocationForPath(path);
    ASSERT_NE(location, nullptr);
    EXPECT_DOUBLE_EQ(location->fraction(), 0.5);
    EXPECT_TRUE(selectsNothing(path));
    EXPECT_TRUE(map.view.annotations().contains(location));

    // A stretch replaces the position: the tracking location leaves both the model and the map.
    map.model->setSelectionForPath(path, range(0.2, 0.3));
    EXPECT_EQ(map.model->trackingLocationForPath(path), nullptr);
    EXPECT_FALSE(map.view.annotations().contains(location));
    ASSERT_NE(path->selectionRange(), nullptr);
    EXPECT_DOUBLE_EQ(path->selectionRange()->location(), 0.2);
    EXPECT_DOUBLE_EQ(path->selectionRange()->length(), 0.3);

    map.model->setSelectionForPath(path, nullptr);
    EXPECT_TRUE(selectsNothing(path));

    // A negative location removes a position and leaves the stretch as it was.
    map.model->setSelectionForPath(path, range(0.2, 0.3));
    map.model->setSelectionForPath(path, range(-1, 0.3));
    ASSERT_NE(path->selectionRange(), nullptr);
    EXPECT_DOUBLE_EQ(path->selectionRange()->location(), 0.2);
    // Sets a position first, so that the negative location that follows has something to remove.
    map.model->setSelectionForPath(path, range(0.7, 0));
    map.model->setSelectionForPath(path, range(-1, 0.3));
    EXPECT_EQ(map.model->trackingLocationForPath(path), nullptr);
    // A path of type 1 brings no markers, so an empty list of annotations proves that the tracking
    // location is gone from the map.
    EXPECT_TRUE(map.model->paths().size() == 1 && map.view.annotations().isEmpty());
}

TEST(MVMapModelTests, PreviewAndBackgroundTracks)
{
    UnitSystemScope units(true);
    ModelMap map;
    const auto a = trackEast(1500);
    const auto b = trackEast(1600);
    const auto d = trackEast(1700);

    map.model->setBackgroundTracks({b, d});
    EXPECT_EQ(map.model->backgroundTracks(), (QList<GeoLocationTrackPtr>{b, d}));
    const auto pathB = map.model->pathForRepresentedObject(b);
    ASSERT_NE(pathB, nullptr);
    EXPECT_EQ(pathB->pathType(), 6u);

    // D goes first, then A is added; B's path stays.
    map.model->setBackgroundTracks({a, b});
    // The list follows the order of adding and not the order asked for: b was there already and a
    // is appended, so {a, b} reads back as {b, a}.
    EXPECT_EQ(map.model->backgroundTracks(), (QList<GeoLocationTrackPtr>{b, a}));
    EXPECT_EQ(map.model->pathForRepresentedObject(b), pathB);
    EXPECT_EQ(map.model->pathForRepresentedObject(d), nullptr);
    EXPECT_EQ(map.model->backgroundPaths().size(), 2);
    EXPECT_EQ(map.model->backgroundPaths().first(), pathB);
    // An equal list changes nothing.
    ChangeCounter paths(*map.model, QStringLiteral("paths"));
    // In the order the model now holds, so there is nothing to remove or add and observers hear
    // nothing.
    map.model->setBackgroundTracks({b, a});
    EXPECT_EQ(paths.count, 0);

    // The preview takes a background track out of the background for good.
    const auto preview = map.model->setPreviewPathWithTrack(b, 2);
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview, pathB);
    EXPECT_EQ(map.model->backgroundTracks(), QList<GeoLocationTrackPtr>{a});
    // The same track again returns the preview that is already there, and the new type is ignored:
    // it stays 2.
    EXPECT_EQ(map.model->setPreviewPathWithTrack(b, 5), preview);
    EXPECT_EQ(preview->pathType(), 2u);
    // Neither the preview's track nor one already there joins the background.
    map.model->addBackgroundTrack(b);
    map.model->addBackgroundTrack(a);
    EXPECT_EQ(map.model->backgroundTracks(), QList<GeoLocationTrackPtr>{a});
    // One background path for a and the preview for b.
    EXPECT_EQ(map.model->paths().size(), 2);

    map.model->removePreviewPath();
    EXPECT_EQ(map.model->previewPath(), nullptr);
    // The track does not fall back into the background when its preview goes, so no path is left
    // for it.
    EXPECT_EQ(map.model->pathForRepresentedObject(b), nullptr);
    EXPECT_EQ(map.model->backgroundTracks(), QList<GeoLocationTrackPtr>{a});
    EXPECT_EQ(map.model->setPreviewPathWithTrack(nullptr, 2), nullptr);
}

TEST(MVMapModelTests, AnnotationsByRepresentedObject)
{
    ModelMap map;
    const auto track = trackEast(1500);
    const auto path = map.model->addPathWithTrack(track, 4);
    auto represented = std::make_shared<platform::Object>();
    auto unknown = std::make_shared<platform::Object>();
    const auto markers = markersOf(path);
    ASSERT_FALSE(markers.isEmpty());
    // A marker of the path serves as the annotation to look up, which shows that the search also
    // reaches annotations the model made itself.
    markers.first()->setRepresentedObject(represented);
    ASSERT_EQ(map.model->annotationForRepresentedObject(represented), markers.first());
    const qsizetype before = map.view.annotations().size();
    // The unknown object comes first to show that finding nothing for it does not stop the removal
    // of the next.
    map.model->removeAnnotationsForRepresentedObjects({unknown, represented});
    EXPECT_EQ(map.view.annotations().size(), before - 1);
    EXPECT_EQ(map.model->annotationForRepresentedObject(represented), nullptr);

    path->setContext(QStringLiteral("route"));
    // With a context given, both the object and the context must match; the same track under
    // another context is not found.
    EXPECT_EQ(map.model->pathForRepresentedObject(track, QStringLiteral("route")), path);
    EXPECT_EQ(map.model->pathForRepresentedObject(track, QStringLiteral("other")), nullptr);
}

TEST(MVMapModelTests, ClusterAtAViewPointIsTheHitOneNearestItsCentre)
{
    ModelMap map;
    const auto clusterAt = [&](double eastPoints) {
        // 100 map points square around a place that far east of the centre, on screen.
        const QPointF centre = map.view.convertCoordinateToPoint({0.0, 8.02}, &map.view) + QPointF(eastPoints, 0);
        // The offset is in points of the view, so the place is converted back to a coordinate and
        // then to map points. The distance on screen thus stays 10 whatever the zoom.
        const platform::MapPoint point = platform::mapPointForCoordinate(map.view.convertPointToCoordinate(centre, &map.view));
        auto cluster = std::make_shared<MVClusterAnnotation>();
        cluster->setRegionPath(MKMapRegionPath::initWithMapRect({{point.x - 50, point.y - 50}, {100, 100}}));
        cluster->setRepresentedObjects({std::make_shared<platform::Object>(), std::make_shared<platform::Object>()});
        map.model->addClusterAnnotation(cluster);
        return cluster;
    };
    // The order of creation counts: east is added before its twin and must therefore win when both
    // are equally near.
    const auto west = clusterAt(0);
    const auto east = clusterAt(10);
    const auto twin = clusterAt(10);
    QWidget *westView = map.view.viewForAnnotation(west);
    QWidget *eastView = map.view.viewForAnnotation(east);
    ASSERT_TRUE(westView && eastView && westView->geometry().intersects(eastView->geometry()));
    // The offset goes eastwards from the view's centre. From the western view, 2 is 2 points from
    // west and about 8 from east; 8 turns this round.
    const auto atCentreOf = [&](QWidget *view, double dx) {
        return CGPoint::fromQPointF(QRectF(view->geometry()).center() + QPointF(dx, 0));
    };
    // Both views are hit between their centres: the nearer centre wins.
    EXPECT_EQ(map.model->clusterAnnotationAtViewPoint(atCentreOf(westView, 2)), west);
    EXPECT_EQ(map.model->clusterAnnotationAtViewPoint(atCentreOf(westView, 8)), east);
    // The twin stands exactly where the eastern one does: the earlier keeps the point.
    EXPECT_EQ(map.model->clusterAnnotationAtViewPoint(atCentreOf(eastView, 0)), east);
    EXPECT_EQ(map.model->clusterAnnotationAtViewPoint(CGPoint::fromQPointF({2, 2})), nullptr);
    // The twin has done its work by standing on the map; the variable itself is not needed.
    Q_UNUSED(twin)
}

TEST(MVMapModelTests, TransitPinsAreFoundHighlightedAndSelected)
{
    ModelMap map;
    const auto pinAt = [&](double eastMetres, std::uint64_t type) {
        auto pin = std::make_shared<MVPinAnnotation>();
        // The type decides which of the model's lists the pin appears in and whether it can be hit
        // as a transit pin.
        pin->setType(type);
        pin->setCoordinate({0.0, 8.02 + eastMetres / MetresPerDegreeAtEquator});
        map.view.addAnnotation(pin);
        return pin;
    };
    const auto place = pinAt(0, MVPinAnnotation::TypePlace);
    const auto first = pinAt(300, MVPinAnnotation::TypeTransit);
    const auto second = pinAt(-300, MVPinAnnotation::TypeTransit);
    // The pins come in the order they were added, not from west to east: second lies 600 m west of
    // first and still follows it.
    EXPECT_EQ(map.model->transits(), (QList<std::shared_ptr<MVPinAnnotation>>{first, second}));
    EXPECT_EQ(map.model->places(), (QList<std::shared_ptr<MVPinAnnotation>>{place}));

    // Only transit pins answer a point, and only inside their view.
    const auto centreOf = [&](const platform::AnnotationPtr &pin) {
        return CGPoint::fromQPointF(QRectF(map.view.viewForAnnotation(pin)->geometry()).center());
    };
    EXPECT_EQ(map.model->transitPinAtViewPoint(centreOf(first)), first);
    EXPECT_EQ(map.model->transitPinAtViewPoint(centreOf(second)), second);
    // The place has a view at this very point, but its type keeps it from being an answer.
    EXPECT_EQ(map.model->transitPinAtViewPoint(centreOf(place)), nullptr);

    // One highlighted and one selected transit pin at a time; the pin knows it is selected.
    map.model->setHilitedTransitPin(first);
    // Set without clearing the first one, so the count of one below shows that the model took the
    // highlight off it.
    map.model->setHilitedTransitPin(second);
    EXPECT_EQ(map.model->hilitedTransitPin(), second);
    EXPECT_EQ(map.view.highlightedAnnotations().size(), 1);
    map.model->setHilitedTransitPin(nullptr);
    EXPECT_EQ(map.model->hilitedTransitPin(), nullptr);
    map.model->setSelectedTransitPin(first);
    // Selection follows the same rule: choosing the second pin deselects the first.
    map.model->setSelectedTransitPin(second);
    EXPECT_EQ(map.model->selectedTransitPin(), second);
    EXPECT_EQ(map.view.selectedAnnotations().size(), 1);
    EXPECT_TRUE(second->selected());
}

TEST(MVMapModelTests, TrackingLocationHidesUnderAnOverlappingAnnotation)
{
    ModelMap map;
    const auto path = map.model->addPathWithTrack(trackEast(3000), 1);
    // Half of 3000 m puts the position at about longitude 8.0135, where the marker on top will
    // stand; the far marker at 8.1 is more than 9 km away.
    map.model->setSelectionForPath(path, std::make_shared<HVFloatRange>(0.5, 0));
    const auto location = map.model->trackingLocationForPath(path);
    ASSERT_NE(location, nullptr);
    QWidget *locationView = map.view.viewForAnnotation(location);
    ASSERT_NE(locationView, nullptr);
    const auto markerAt = [&](platform::LocationCoordinate2D coordinate) {
        auto marker = std::make_shared<MVPathMarker>();
        marker->setCoordinate(coordinate);
        marker->setText(QStringLiteral("1"));
        map.view.addAnnotation(marker);
        return marker;
    };
    const auto onTop = markerAt(location->coordinate());
    const auto far = markerAt({0.0, 8.1});
    map.model->hideTrackingLocationForPath(path, onTop);
    EXPECT_TRUE(locationView->isHidden());
    // The first marker still covers the position, yet the view comes back: what counts is the
    // annotation passed in, not whatever else is on the map.
    map.model->hideTrackingLocationForPath(path, far);
    EXPECT_FALSE(locationView->isHidden());
    // Hidden once more so that the call without an annotation has something to undo.
    map.model->hideTrackingLocationForPath(path, onTop);
    map.model->hideTrackingLocationForPath(path, nullptr);
    EXPECT_FALSE(locationView->isHidden());
}
