/*
 * Builds straight synthetic tracks with a chosen altitude profile and runs them through three
 * layers: the element tree, the path renderer on its own, and a whole path on a map view. The
 * element tests log the order in which a parent and its sub-elements leave the map. The renderer
 * tests read build counts, colour indexes and painted pixels. The path tests attach a path to a
 * real view through a small delegate and check that colour, highlight and selection reach the
 * renderer the map uses. Several checks compare shared pointers, because an unchanged object is
 * how a cached value shows.
 */
#include "MVElement.h"
#include "MVMapView.h"
#include "DecliningGesturesDelegate.h"
#include "MVPath.h"
#include "MVPathRenderer.h"

#include "HVCollectionValues.h"
#include "TestSupport.h"

#include "Platform/Location/Location.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Metres per degree of latitude near the equator, close enough for building tracks.
constexpr double MetresPerDegree = 110574.0;

// A track northwards from (0, 0), a point every metre, its altitude from the profile.
GeoLocationTrackPtr trackOf(double metres, const std::function<double(double)> &altitude)
{
    // The loop includes both ends, so a track of 250 metres has 251 points. A fraction of a metre
    // in the length is cut off.
    QList<platform::Location> locations;
    for (int i = 0; i <= int(metres); ++i)
        locations.append(platform::Location({i / MetresPerDegree, 0}, altitude(i), 5, 12, std::nullopt));
    return GeoLocationTrack::trackWithLocations(locations, QString());
}

// Projects each track location to a map point for the polyline, then hands over the track
// separately, because the map points carry no altitudes and the ascent colours need them.
std::shared_ptr<MVPathRenderer> rendererFor(const GeoLocationTrackPtr &track)
{
    std::vector<platform::MapPoint> points;
    for (const platform::Location &location : track->locations())
        points.push_back(platform::mapPointForCoordinate(location.coordinate()));
    auto renderer = std::make_shared<MVPathRenderer>(std::make_shared<platform::PolylineOverlay>(platform::Polyline(points)));
    renderer->setTrack(track);
    return renderer;
}

// An element that writes down when it leaves the map and counts its disposals. The log is
// borrowed, so it must outlive the elements that write to it.
class RecordingElement : public MVElement
{
public:
    RecordingElement(QString name, QStringList *log) : _name(std::move(name)), _log(log) {}
    void removeFromMapView() override
    {
        // The base class runs first and takes the sub-elements off. The element's own name is
        // appended after theirs, which is why a parent ends up last in the log.
        MVElement::removeFromMapView();
        _log->append(_name);
    }
    void dispose() override
    {
        ++disposals;
        MVElement::dispose();
    }
    int disposals = 0;

private:
    QString _name;
    QStringList *_log;
};

// Lets an overlay path supply its own renderer, as the map asks its delegate for one. The downcast
// of the map view holds because the test sets this delegate on an MVMapView.
class PathDelegate : public mapkittest::DecliningGesturesDelegate
{
public:
    platform::OverlayRendererPtr rendererForOverlay(platform::MapView *mapView, const platform::OverlayPtr &overlay) override
    {
        if (auto path = std::dynamic_pointer_cast<MVPath>(overlay))
            return path->rendererForMapView(static_cast<MVMapView *>(mapView));
        return nullptr;
    }
};

} // namespace

// ---- Elements ----

TEST(MVElementTests, RemovingFromTheMapTakesSubElementsLayerByLayer)
{
    MVMapView view;
    QStringList log;
    auto path = std::make_shared<RecordingElement>(QStringLiteral("path"), &log);
    path->setMapView(&view);
    QList<std::shared_ptr<RecordingElement>> children;
    // Layers are deliberately out of order: layer 0 is added second, between elements of layer 2.
    // Sorting by layer and keeping the order of insertion within a layer gives tracking, marker1,
    // marker2, marker3.
    for (const auto &[name, layer] : {std::pair{QStringLiteral("marker1"), 2}, std::pair{QStringLiteral("tracking"), 0},
                                      std::pair{QStringLiteral("marker2"), 2}, std::pair{QStringLiteral("marker3"), 2}}) {
        auto child = std::make_shared<RecordingElement>(name, &log);
        child->setMapView(&view);
        path->addSubElement(child, std::uint64_t(layer));
        children.append(child);
    }
    path->removeFromMapView();
    EXPECT_EQ(log, QStringList({"tracking", "marker1", "marker2", "marker3", "path"}));

    // Leaving the map does not detach the sub-elements from their parent. The one in layer 0 is
    // still found here, and the count below is still 4.
    const auto tracking = path->selectSubElementUsingBlock([](const MVElementPtr &, std::uint64_t layer) { return layer == 0; });
    EXPECT_EQ(tracking, children[1]);
    // Removing an element that was never added must leave the list alone.
    path->removeSubElement(std::make_shared<RecordingElement>(QStringLiteral("stranger"), &log));
    int count = 0;
    path->enumerateSubElementsUsingBlock([&](const MVElementPtr &, std::uint64_t, bool *) { ++count; });
    EXPECT_EQ(count, 4);
    // The block accepts everything, so null can only come from there being no sub-elements.
    EXPECT_EQ(std::make_shared<MVElement>()->selectSubElementUsingBlock([](const MVElementPtr &, std::uint64_t) { return true; }),
              nullptr);

    // The test keeps its own reference to the represented object, so the null read after disposal
    // means the path let go of it, not that the object died.
    auto represented = std::make_shared<platform::Object>();
    path->setRepresentedObject(represented);
    path->setContext(QStringLiteral("route"));
    path->dispose();
    // Disposing the parent passes down to its sub-elements, once each, and then empties the list.
    for (const auto &child : std::as_const(children))
        EXPECT_EQ(child->disposals, 1);
    EXPECT_EQ(path->representedObject(), nullptr);
    EXPECT_FALSE(path->context().isValid());
    EXPECT_EQ(path->mapView(), nullptr);
    count = 0;
    path->enumerateSubElementsUsingBlock([&](const MVElementPtr &, std::uint64_t, bool *) { ++count; });
    EXPECT_EQ(count, 0);
}

// ---- The path renderer ----

TEST(MVPathRendererTests, AscentSegmentsByTheSlopeOfEachStretch)
{
    // The rise is spread over the 190 m between 30 m and 220 m. A rise of 10 m is a slope of about
    // 5 % and gets no colour, 20 m is about 11 % and gets index 2, and 90 m is about 47 % and gets
    // index 10, the last of the eleven ascent colours.
    struct Case
    {
        double rise;
        QList<std::size_t> indexes;
    };
    // Flat for 30 m at both ends, so the smoothing reads the full rise over the stretch.
    for (const Case &c : {Case{10, {}}, Case{20, {2}}, Case{90, {10}}}) {
        const GeoLocationTrackPtr track = trackOf(250, [&](double d) {
            // Altitude 0 reads as none: the profile starts at 100 m.
            return 100 + (d <= 30 ? 0 : d >= 220 ? c.rise : c.rise * (d - 30) / 190);
        });
        auto renderer = rendererFor(track);
        renderer->setDisplayGradientsOverlay(true);
        // The segments are worked out while the stroke renderers are built, so the test asks for
        // that build directly instead of painting.
        renderer->ensurePointPathRendererForZoomScale(std::exp2(-4));
        EXPECT_EQ(renderer->ascentColorIndexes(), c.indexes) << c.rise;
    }
    // Without altitudes, none.
    auto flat = rendererFor(trackOf(250, [](double) { return HVMissingValue; }));
    flat->setDisplayGradientsOverlay(true);
    flat->ensurePointPathRendererForZoomScale(std::exp2(-4));
    EXPECT_TRUE(flat->ascentColorIndexes().isEmpty());
}

TEST(MVPathRendererTests, StrokeRenderersBuiltOncePerZoomScale)
{
    auto renderer = rendererFor(trackOf(100, [](double) { return 100.0; }));
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The empty rectangle is enough here: the build depends on the zoom scale, not on the area
    // asked for. The second call at the same scale must reuse the first build.
    renderer->drawMapRect({}, std::exp2(-4), painter);
    renderer->drawMapRect({}, std::exp2(-4), painter);
    EXPECT_EQ(renderer->pointPathRendererBuildCount(), 1);
    renderer->drawMapRect({}, std::exp2(-3), painter);
    EXPECT_EQ(renderer->pointPathRendererBuildCount(), 2);
    // The scale stays the same for the next draw, so the third build comes from the overlay switch
    // alone.
    renderer->setDisplayGradientsOverlay(true);
    renderer->drawMapRect({}, std::exp2(-3), painter);
    EXPECT_EQ(renderer->pointPathRendererBuildCount(), 3);
    // An equal selection range changes nothing.
    renderer->setSelectionRange(std::make_shared<HVFloatRange>(0.2, 0.3));
    // The comparison is between pointers. Getting the stored object back shows that the second
    // range, equal in value but a different object, was not taken over.
    const auto stored = renderer->selectionRange();
    renderer->setSelectionRange(std::make_shared<HVFloatRange>(0.2, 0.3));
    EXPECT_EQ(renderer->selectionRange(), stored);
    EXPECT_EQ(renderer->ascentColors().size(), 11);
    EXPECT_EQ(renderer->ascentColors()[0], QColor::fromRgbF(1, 1, 0, 1));
}

TEST(MVPathRendererTests, SubduedPathsDrawNoUnderlay)
{
    const auto track = trackOf(200, [](double) { return 0.0; });
    auto draw = [&](std::uint64_t pathType, bool highlighted) {
        // Each picture gets a fresh renderer, so no cached stroke from an earlier path type or
        // highlight can leak into the next one.
        auto renderer = rendererFor(track);
        renderer->setStrokeColor(QColor(0, 0, 255, 128));
        renderer->setPathType(pathType);
        renderer->setHighlighted(highlighted);
        const double scale = 1;
        const platform::MapPoint start = platform::mapPointForCoordinate({0, 0});
        // At scale 1 a map point is one pixel. The rectangle starts 128 to the left of the track's
        // start and 200 above it, so the path lies on column 128 and begins at row 200. Row 100,
        // which is sampled later, is therefore well along it.
        const platform::MapRect rect{{start.x - 128 / scale, start.y - 200 / scale}, {256 / scale, 256 / scale}};
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        // On black, the light underlay and the strength of the blue stroke can be read straight
        // from the pixel values.
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.scale(scale, scale);
        // The renderer draws in its own coordinates. This shift brings the corner of the requested
        // rectangle to the corner of the image.
        painter.translate(-renderer->rectForMapRect(rect).topLeft());
        renderer->drawMapRect(rect, scale, painter);
        // Painting has to end before the image is returned, since the painter itself is destroyed
        // only after the return value has been made.
        painter.end();
        return image;
    };
    // The path runs up the middle; the underlay shows as a light rim beside the blue stroke.
    const QImage plain = draw(1, false);
    // Five pixels beside the centre line is outside the blue stroke but still on the underlay.
    const int rim = 128 + 5;
    EXPECT_GT(qGray(plain.pixel(rim, 100)), 150);
    // Path type 6 and a highlighted path of type 1 are both subdued. Their stroke ignores the
    // alpha of 128 set above: 0.3 × 255 is about 77, where the given alpha would leave about 128.
    for (const QImage &subdued : {draw(6, false), draw(1, true)}) {
        EXPECT_LT(qGray(subdued.pixel(rim, 100)), 30);
        // A single stroke at alpha 0.3 over black.
        EXPECT_NEAR(qBlue(subdued.pixel(128, 100)), 77, 10);
    }
}

// ---- Paths ----

TEST(MVPathTests, CourseBoundsAndRegion)
{
    auto represented = std::make_shared<platform::Object>();
    // One location makes no track, so there is no point path and the bounds are the null
    // rectangle.
    auto single = MVPath::pathWithCourseLocations({platform::Location(10, 10)}, represented);
    EXPECT_EQ(single->track(), nullptr);
    EXPECT_EQ(single->mapPointPath(), nullptr);
    EXPECT_TRUE(platform::mapRectIsNull(single->boundingMapRect()));

    const QList<platform::Location> course{platform::Location(10, 10), platform::Location(10.0001, 10)};
    auto path = MVPath::pathWithCourseLocations(course, represented);
    ASSERT_NE(path->track(), nullptr);
    const GeoLocationTrackPtr track = path->track();
    // Setting an equal course keeps the same track object instead of building a new one.
    path->setCourse(course);
    EXPECT_EQ(path->track(), track);
    const platform::MapPoint first = platform::mapPointForCoordinate({10, 10});
    const double w = platform::MapWorldWidth;
    // The bounds are not the tight box of the course. They reach an eighth of the world's width
    // from the first point to each side, a quarter in total.
    EXPECT_EQ(path->boundingMapRect(), platform::MapRect({{first.x - w / 8, first.y - w / 8}, {w / 4, w / 4}}));
    EXPECT_NEAR(path->coordinate().latitude, 10, 1e-9);
    // The region is centred on the middle of the course, (10 + 10.0001) / 2 = 10.00005, while the
    // path's coordinate above is its first location. The tolerance is small enough to tell the two
    // apart.
    EXPECT_NEAR(path->region().center.latitude, 10.00005, 1e-6);
    EXPECT_EQ(path->representedObject(), represented);
    // No map view, no renderer: reported, and not highlighted.
    EXPECT_FALSE(path->highlighted());
}

TEST(MVPathTests, ViewPointsFractionsAndRenderer)
{
    MVMapView view;
    PathDelegate delegate;
    // The delegate must be in place before the overlay is added, so that the map can get the
    // path's renderer from it.
    view.setDelegate(&delegate);
    view.resize(400, 400);
    auto path = MVPath::pathWithTrack(trackOf(1000, [](double) { return 0.0; }), std::make_shared<platform::Object>());
    path->setColor(Qt::red);
    path->setMapView(&view);
    // Centring on the half-way point puts it at (200, 200) in the 400-point view, which the check
    // of the middle point relies on.
    view.setCenterCoordinate(path->coordinateAtFraction(0.5), 15, false);
    view.addOverlay(path, platform::OverlayLevel::AboveRoads);
    ASSERT_NE(std::dynamic_pointer_cast<MVPathRenderer>(view.rendererForOverlay(path)), nullptr);

    const auto viewPoints = path->viewPointPath();
    ASSERT_NE(viewPoints, nullptr);
    // The converted path is cached: a second request gives the same object while the map stands
    // still.
    EXPECT_EQ(path->viewPointPath(), viewPoints);
    // The first track point starts the view-point path.
    const CGPoint start = view.convertCoordinateToViewPoint(path->coordinateAtFraction(0));
    EXPECT_NEAR(viewPoints->pointAtIndex(0).x, start.x, 1e-9);
    EXPECT_NEAR(viewPoints->pointAtIndex(0).y, start.y, 1e-9);

    const CGPoint middle = view.convertCoordinateToViewPoint(path->coordinateAtFraction(0.5));
    EXPECT_NEAR(middle.x, 200, 1e-6);
    EXPECT_NEAR(path->fractionForViewPoint(middle, 4), 0.5, 0.01);
    // Fifty points to the side is far beyond the reach of 4 passed in, so no fraction is found.
    EXPECT_EQ(path->fractionForViewPoint(CGPoint{middle.x + 50, middle.y}, 4), HVMissingValue);

    path->setHighlighted(true);
    EXPECT_TRUE(path->highlighted());
    path->setSelectionRange(std::make_shared<HVFloatRange>(0.2, 0.3));
    // The settings were made on the path. Reading them from the map's renderer shows that the path
    // passes them on.
    auto renderer = std::dynamic_pointer_cast<MVPathRenderer>(view.rendererForOverlay(path));
    EXPECT_DOUBLE_EQ(renderer->selectionRange()->location(), 0.2);
    EXPECT_EQ(renderer->strokeColor().rgb(), QColor(Qt::red).rgb());
    EXPECT_NEAR(renderer->strokeColor().alphaF(), 0.5, 0.01);

    view.setCenterCoordinate(path->coordinateAtFraction(0.5), 16, false);
    // The old path is still held here, so a different pointer really means a new conversion after
    // the zoom and not a reused address.
    EXPECT_NE(path->viewPointPath(), viewPoints);
    path->removeFromMapView();
    EXPECT_TRUE(view.overlays().isEmpty());
}
