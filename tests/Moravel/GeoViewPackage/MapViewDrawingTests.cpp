/*
 * Exercises a map view by building small route networks around Zurich, painting the view into
 * images and comparing pixels, sizes and cached objects. A fixture wires a model with its array
 * controllers to the view, and tests put way points, sections or markers in, call
 * updateVisibleElements and then paint. Many tests paint twice, once from a kept picture or kept
 * sketches and once after these were dropped, and expect both images to match. The order matters
 * there: the paint from kept state has to come first, since a fresh paint replaces that state. The
 * later tests cover track animations, images for routes, and PDF output checked with external
 * tools.
 */
#include "MapView.h"

#include "ColourTilesServer.h"
#include "HUDSlider.h"
#include "HVBezierPathSketch.h"
#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "LocalizedLengthFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "ManualClockScope.h"
#include "MapExportController.h"
#include "MapMarker.h"
#include "ModelTestSupport.h"
#include "RouteNetworkFixture.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"
#include "UserDefaults+HVKitAdditions.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Dispatch/DispatchWorkerPool.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace MapViewDrawingTestsFile {

using namespace routetest;

// Inherits MapView's constructors and gives drawRect public access. The fixture's own paint helper
// goes through the widget's render instead.
class DrawingMapView : public MapView
{
public:
    using MapView::MapView;
    using MapView::drawRect;
};

// A track whose length is given, for the animation's timing.
class DrawingFixedDistanceTrack : public MRTrack
{
public:
    // The length is fixed at construction and does not depend on track points, so a track can have
    // 10000 metres without any geometry.
    explicit DrawingFixedDistanceTrack(double metres)
        : metres(metres)
    {
    }
    // Ignores the track points. A test can therefore give the track the points of a whole route
    // and still have it claim a tenth of that route's length.
    double distance() override { return metres; }
    double metres;
};

// A delegate that claims every click within its own distance.
class DrawingDistanceDelegate : public MapMarkerDelegate
{
public:
    explicit DrawingDistanceDelegate(double distance)
        : distance(distance)
    {
    }
    void drawMapMarker(MapMarker &) override { ++draws; }
    // Returns the same distance for any marker and point, so a marker far from a click can still
    // be the nearest one.
    double mapMarkerDistanceToHitPoint(MapMarker &, CGPoint) override { return distance; }
    double distance;
    int draws = 0;
};

// A model with array controllers and a map view of 800 by 600 over Zurich at level 4.
class MapViewDrawingTest : public ::testing::Test
{
public:
    // Runs before each test body. The controllers are set on the model before the view receives
    // it, and the displayed geographic rectangle is computed last because it depends on both the
    // frame and the centre.
    void SetUp() override
    {
        model = std::make_shared<MRModelController>();
        model->setUndoManager(std::make_shared<HVUndoManager>());
        model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        // Kept in a field as well as in the model, since some tests bind the view to this
        // controller directly.
        sectionsController = std::make_shared<HVExtendedArrayController>(platform::ObjectList());
        model->setSectionsController(sectionsController);
        model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        view = std::make_unique<DrawingMapView>();
        view->setModelController(model);
        view->setFrame(QRectF(0, 0, 800, 600));
        view->setCenterGeoPoint(modeltest::geoPoint(8.51, 47.305));
        view->updateDisplayGeoRect();
    }
    // The view goes before the model because it works on that model. A test may already have
    // disposed and reset the view, hence the null check, while the model is disposed in either
    // case.
    void TearDown() override
    {
        if (view)
            view->dispose();
        view.reset();
        model->dispose();
    }

    // Turns a y-up view point into a location, so tests can place things by view units and stay
    // independent of the map scale.
    GeoPoint geoPointAtViewPoint(CGPoint point) const { return view->geoPointForScreenPoint(point); }

    // Paints the view into an image through its own drawing, as the screen would.
    QImage paint()
    {
        // The pixels of a new QImage are uninitialised, so the white fill is needed for two paints
        // to be comparable. At pixel ratio 1 one view unit is one pixel.
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view->render(&image);
        return image;
    }

    // A lattice larger than the view (100 by 100 view units a cell, columns 4 to 11 and rows 3
    // to 8 in view), with diagonals of other colours crossing the lines, so that sections come
    // into view with every pan and the drawing order shows at the crossings.
    static QString latticeName(int row, int column) { return QStringLiteral("P%1-%2").arg(row).arg(column); }
    // The fractions shift the lattice inside its cells. With the default 0.3, column 4 lies at (4
    // - 4 + 0.3) * 100 = 30 view units from the left edge and column 11 at 730. With 0.4, row 3
    // lies about 40 units above the bottom and row 8 about 540. Way points are registered under
    // their lattice name, by which tests find them again.
    void addLattice(double columnFraction = 0.3, double rowFraction = 0.4)
    {
        const GeoRect bounds = view->boundsGeoRect();
        // Eight cells span the width and six the height, which gives the 100 unit cells in an 800
        // by 600 view.
        const double dLon = (bounds.topRight.lon - bounds.botLeft.lon) / 8, dLat = (bounds.topRight.lat - bounds.botLeft.lat) / 6;
        const int columns = 16, rows = 12;
        QList<std::shared_ptr<MRWayPoint>> wayPoints;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                wayPoints.append(net.add(latticeName(row, column), bounds.botLeft.lon + (column - 4 + columnFraction) * dLon,
                                         bounds.botLeft.lat + (row - 3 + rowFraction) * dLat));
        MRModelController::Sections sections;
        // Both loops stop one short so that the neighbours to the right, above and diagonally
        // above exist. That makes 11 * 15 * 3 = 495 sections; no section runs along the top row or
        // up the last column.
        for (int row = 0; row + 1 < rows; ++row)
            for (int column = 0; column + 1 < columns; ++column) {
                for (const auto &[r, c] : {std::pair{row, column + 1}, std::pair{row + 1, column}, std::pair{row + 1, column + 1}}) {
                    auto section = net.section(latticeName(row, column), latticeName(r, c));
                    // Spreads the label colours over 0 to 6 by position, so a section's colour is
                    // the same in each run. The section from row 6, column 6 to its right
                    // neighbour gets (6 + 12 + 6) % 7 = 3.
                    section->setLabelColor(std::uint64_t((row + 2 * column + r) % 7));
                    sections.append(section);
                }
            }
        model->addWayPoints(wayPoints);
        model->addSections(sections);
        // Adding to the model is followed by an explicit recomputation, so tests can look at the
        // visible set at once without waiting for a notification.
        view->updateVisibleElements();
    }
    // A paint that draws the network anew, not from the kept picture.
    QImage freshPaint()
    {
        // The kept picture has to go before painting; otherwise the result could repeat the very
        // picture it is meant to check.
        view->painter().flushNetworkLayer();
        return paint();
    }

    // Fields are destroyed in reverse order, so the tile server scope and the default below
    // outlive the model and the view. They are also in place before SetUp creates the view.
    ColourTilesServerScope tiles;
    UserDefaultScope showTracks{MapView::ShowTracksKey, true};
    std::shared_ptr<MRModelController> model;
    std::shared_ptr<HVExtendedArrayController> sectionsController;
    RouteNetwork net;
    // Held by a unique pointer so that a test can destroy the view midway and check what remains.
    std::unique_ptr<DrawingMapView> view;
};

// The number of pixels whose colour differs by more than the tolerance in any channel.
int differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    // Both images must have the same size, as the loops take their bounds from the first one only.
    // With tolerance 2, channel values 100 and 102 count as equal and 100 and 103 do not;
    // tolerance 0 asks for identical colours.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // One channel out of tolerance is enough, and the pixel is still counted once however
            // many channels differ.
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance) {
                ++count;
            }
        }
    return count;
}

// The marker belongs to no view yet; adding it to a view's markers sets its back pointer.
std::shared_ptr<MapMarker> drawingMarkerAt(const GeoPoint &location)
{
    auto marker = std::make_shared<MapMarker>();
    marker->setLocation(location);
    return marker;
}

} // namespace MapViewDrawingTestsFile

using namespace MapViewDrawingTestsFile;

// ---- Markers ----

TEST_F(MapViewDrawingTest, MarkersAreHitWithinTwentyPointsTheEarlierWinningATie)
{
    // The left and right markers are both exactly 20 points from the click, so they tie at the
    // limit of the hit range. The third is 20.5 points away and must stay out of reach.
    const CGPoint click{400, 300};
    auto left = drawingMarkerAt(geoPointAtViewPoint({380, 300}));
    auto right = drawingMarkerAt(geoPointAtViewPoint({420, 300}));
    auto far = drawingMarkerAt(geoPointAtViewPoint({400, 320.5}));
    // The marker that is out of range goes in first. If only the order of adding counted, it would
    // win.
    view->markers().addMarker(far);
    view->markers().addMarker(left);
    view->markers().addMarker(right);
    EXPECT_EQ(left->mapView(), view.get());
    EXPECT_EQ(view->markers().markerNearLocation(geoPointAtViewPoint(click)), left);

    // With the left marker gone the right one is found, which shows that a distance of 20 is
    // itself within range.
    view->markers().removeMarker(left);
    EXPECT_EQ(view->markers().markerNearLocation(geoPointAtViewPoint(click)), right);
    view->markers().removeMarker(right);
    // The far marker is still present here, so a null result proves the limit and not an empty
    // list.
    EXPECT_EQ(view->markers().markerNearLocation(geoPointAtViewPoint(click)), nullptr);

    // A delegate's distance counts, wherever the marker stands.
    auto drawn = drawingMarkerAt(geoPointAtViewPoint({10, 10}));
    // The marker stands about 486 points from the click, far beyond the range, but its delegate
    // answers 3. The hit test has to ask the delegate before it measures for itself.
    drawn->setDelegate(std::make_shared<DrawingDistanceDelegate>(3));
    view->markers().addMarker(drawn);
    EXPECT_EQ(view->markers().markerNearLocation(geoPointAtViewPoint(click)), drawn);
}

// The second argument of selectMarker decides whether the selection is extended (true) or replaced
// (false).
TEST_F(MapViewDrawingTest, MarkerSelectionLookupAndLayers)
{
    auto context = std::make_shared<int>(1);
    auto object = std::make_shared<int>(2);
    auto a = drawingMarkerAt(geoPointAtViewPoint({100, 100}));
    auto b = drawingMarkerAt(geoPointAtViewPoint({200, 100}));
    b->setLayer(MapMarker::BelowNetworkLayer);
    b->setContext(context);
    b->setRepresentedObject(object);
    view->markers().addMarker(a);
    view->markers().addMarker(b);

    view->markers().selectMarker(a, false);
    // Extending keeps the first marker selected, and selectedMarker then answers the one selected
    // earlier.
    view->markers().selectMarker(b, true);
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    EXPECT_EQ(view->markers().selectedMarker(), a);
    view->markers().selectMarker(b, false);
    EXPECT_FALSE(a->isSelected());
    // Selecting null clears the selection even when the call asks to extend it.
    view->markers().selectMarker(nullptr, true);
    EXPECT_EQ(view->markers().selectedMarker(), nullptr);

    EXPECT_EQ(view->markers().markerForRepresentedObject(object.get(), context.get()), b);
    // Object and context must both match. The right object with a null context finds nothing,
    // because the marker was given a context.
    EXPECT_EQ(view->markers().markerForRepresentedObject(object.get(), nullptr), nullptr);
    // A layer without markers gives an empty optional instead of an empty list, so callers must
    // test for a value before they use the result.
    EXPECT_FALSE(view->markers().allMarkersForLayer(MapMarker::AboveWayPointsLayer).has_value());
    ASSERT_TRUE(view->markers().allMarkersForLayer(MapMarker::BelowNetworkLayer).has_value());
    EXPECT_EQ(view->markers().allMarkersForLayer(MapMarker::BelowNetworkLayer)->size(), 1);
    // Only the second marker carries this context, which leaves the first one behind.
    view->markers().removeMarkersWithContext(context.get());
    EXPECT_EQ(view->markers().allMarkers().size(), 1);

    // Storing nothing makes the dictionary and removes nothing.
    EXPECT_FALSE(a->hasProperties());
    a->setObject(QVariant(), QStringLiteral("key"));
    EXPECT_TRUE(a->hasProperties());
    a->setObject(7, QStringLiteral("key"));
    EXPECT_EQ(a->objectForKey(QStringLiteral("key")).toInt(), 7);
}

TEST_F(MapViewDrawingTest, MarkersDrawInTheirStateColoursAndForgetAGoneView)
{
    auto plain = drawingMarkerAt(geoPointAtViewPoint({100, 100}));
    // Both states are set on the same marker, and the pixel read below must have the colour green.
    plain->setSelected(true);
    plain->setDragging(true);
    view->markers().addMarker(plain);
    auto pinned = drawingMarkerAt(geoPointAtViewPoint({300, 100}));
    // A plain blue image makes the opacity measurable: drawn opaque, it would leave no red in its
    // pixels.
    QImage pin(8, 8, QImage::Format_ARGB32_Premultiplied);
    pin.fill(Qt::blue);
    pinned->setImage(pin);
    pinned->setDragging(true);
    view->markers().addMarker(pinned);
    const QImage image = paint();
    // y-up view point (100, 100) is widget row 500.
    EXPECT_EQ(image.pixelColor(100, 500), QColor(Qt::green));
    // The marker's point is at widget position (300, 500). This pixel lies four to the right and
    // four above it, the middle of an 8 by 8 square that stands on that point.
    const QColor half = image.pixelColor(304, 496);
    EXPECT_GT(half.blue(), 100);
    EXPECT_GT(half.red(), 60) << "a dragged image is drawn at half opacity";

    // The test still owns the marker, so it outlives the view. Its back pointer must then read
    // null and not dangle.
    view->dispose();
    view.reset();
    EXPECT_EQ(plain->mapView(), nullptr);
}

// ---- Symbols, strokes and labels ----

TEST_F(MapViewDrawingTest, WayPointSymbolSizes)
{
    // A named way point measures 13 and an unnamed one half of that, 6.5. Highlighting multiplies
    // by 1.25, giving 16.25 and 8.125. An unnamed way point that is highlighted and active is
    // sized like a named one, 16.25.
    const auto named = wayPointAt(8.5, 47.3, QStringLiteral("A"));
    const auto unnamed = wayPointAt(8.5, 47.3);
    // An empty string is not a null QString, yet it must count as having no name.
    const auto emptyName = wayPointAt(8.5, 47.3, QString(""));
    struct Case
    {
        std::shared_ptr<MRWayPoint> wayPoint;
        bool hilite, active;
        double size;
    };
    const Case cases[] = {
        {unnamed, false, false, 6.5}, {emptyName, false, false, 6.5}, {named, false, false, 13},
        {named, true, false, 16.25},  {unnamed, true, false, 8.125},  {unnamed, true, true, 16.25},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(view->visibleElements().drawingSizeForWayPoint(c.wayPoint.get(), c.hilite, c.active), c.size);
    // Symbols grow with the square root of the scale: at scale 4, 13 becomes 13 * 2 = 26. The
    // plain scaled value grows linearly, so 3 becomes 12.
    view->settings().setScale(4);
    EXPECT_DOUBLE_EQ(view->visibleElements().drawingSizeForWayPoint(named.get(), false, false), 26);
    EXPECT_DOUBLE_EQ(view->settings().valueForScaleWithValue(3, false), 12);
}

TEST_F(MapViewDrawingTest, SectionStrokesByAttributes)
{
    auto path = std::make_shared<QPainterPath>(QPointF(10, 10));
    path->lineTo(100, 50);
    struct Case
    {
        unsigned long attributes;
        QList<double> widths;
        double innerAlpha;
    };
    // The widths are listed in drawing order, widest first, so that narrower strokes leave an edge
    // of the wider ones showing. The multi-use attribute widens the first two strokes by 2 and
    // keeps the innermost at 3, while each of the highlight sketches has one stroke.
    const Case cases[] = {
        {0, {8, 5, 3}, 1.0},
        {MapView::SketchMultiuse, {10, 7, 3}, 1.0},
        {MapView::SketchHilite, {4}, 0.7},
        {MapView::SketchTrackHilite, {16}, 1.0},
    };
    for (const Case &c : cases) {
        const auto sketch = view->painter().sectionSketchPath(path, c.attributes, Qt::red, Qt::blue);
        ASSERT_TRUE(sketch);
        QList<double> widths;
        for (const auto &item : sketch->sketchItems()) {
            widths << item->strokeWidth;
            EXPECT_EQ(item->capStyle, Qt::RoundCap);
        }
        EXPECT_EQ(widths, c.widths) << c.attributes;
        // The last item is the one drawn on top. The tolerance of 0.01 allows for the rounding of
        // stored colour components.
        EXPECT_NEAR(sketch->sketchItems().last()->strokeColor->alphaF(), c.innerAlpha, 0.01);
    }
    // A path with a start and no line has nothing to stroke, and the result is null instead of an
    // empty sketch.
    auto single = std::make_shared<QPainterPath>(QPointF(1, 1));
    EXPECT_FALSE(view->painter().sectionSketchPath(single, 0, Qt::red, Qt::blue));
}

TEST_F(MapViewDrawingTest, SlopeLabels)
{
    view->settings().setSectionLabelDisplayType(2);
    net.add(QStringLiteral("D"), 8.50, 47.30)->setAltitude(500);
    net.add(QStringLiteral("E"), 8.5086, 47.30)->setAltitude(475);
    const auto down = net.section(QStringLiteral("D"), QStringLiteral("E"));
    // These bounds keep the expected text valid. A drop of 25 metres over 560 metres is 4.46 % and
    // over 710 metres 3.52 %, and both round to 4 %.
    ASSERT_GT(down->distance(), 560);
    ASSERT_LT(down->distance(), 710);
    const auto formatter = LocalizedLengthFormatter::sharedFormatter();
    // Without a preview route the section has no direction of travel, so the label shows
    // plus-minus and an unsigned height difference.
    EXPECT_EQ(view->painter().sectionLabelStringFor(down),
              QStringLiteral("\u00B14% (%1)").arg(formatter->stringFromFloat(25)));
    // A route from D to E gives the section a direction. It leads downhill, so the percentage and
    // the height difference both become negative.
    view->preview().setPreviewRoute(net.route({QStringLiteral("D"), QStringLiteral("E")}));
    EXPECT_EQ(view->painter().sectionLabelStringFor(down), QStringLiteral("-4% (%1)").arg(formatter->stringFromFloat(-25)));

    // 0.4 % rounds to plus-minus zero.
    net.at(QStringLiteral("E"))->setAltitude(500 + 0.004 * down->distance());
    // A slope that rounds to zero shows neither a direction nor a height difference, even though
    // the preview route is still set.
    EXPECT_EQ(view->painter().sectionLabelStringFor(down), QStringLiteral("\u00B10%"));
    // This display type yields a null string, which is stricter than an empty one.
    view->settings().setSectionLabelDisplayType(4);
    EXPECT_TRUE(view->painter().sectionLabelStringFor(down).isNull());
    view->preview().setPreviewRoute(nullptr);
}

TEST_F(MapViewDrawingTest, SectionLabelFontsAreDejaVu)
{
    // Sizes are given in pixels and not in points, so they do not depend on the resolution of the
    // screen.
    EXPECT_EQ(view->painter().sectionLabelAttributes().font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(view->painter().sectionLabelAttributes().font().pixelSize(), 11);
    // Changing the display type must change the attributes returned by the next call, from 11 to
    // 15 pixels.
    view->settings().setSectionLabelDisplayType(1);
    EXPECT_EQ(view->painter().sectionLabelAttributes().font().pixelSize(), 15);
    // The rating stars are in the font.
    EXPECT_TRUE(QFontMetricsF(view->painter().sectionLabelAttributes().font()).inFont(QChar(0x2605)));
}

// ---- Visible elements and caches ----

TEST_F(MapViewDrawingTest, OverlappingWayPointsShowTheHighlightedAndNamedFirst)
{
    // A hundred-thousandth of a degree of longitude is less than a metre here, so the first three
    // symbols cover one another. The fourth way point lies well away and must not be affected.
    const auto a = net.add(QStringLiteral("A"), 8.51, 47.305);
    const auto b = net.add(QStringLiteral("B"), 8.51001, 47.305);
    const auto unnamed = wayPointAt(8.51002, 47.305);
    const auto apart = net.add(QStringLiteral("C"), 8.52, 47.31);
    // The unnamed way point is added first, so its disappearance shows that a name counts for more
    // than the order of adding.
    model->addWayPoints({unnamed, a, b, apart});
    view->updateVisibleElements();
    EXPECT_TRUE(view->visibleElements().wayPoints().contains(a));
    EXPECT_FALSE(view->visibleElements().wayPoints().contains(b));
    EXPECT_FALSE(view->visibleElements().wayPoints().contains(unnamed));
    EXPECT_TRUE(view->visibleElements().wayPoints().contains(apart));

    // The highlight outranks the way point that was shown before. The visible set is computed
    // again so that the new precedence takes effect.
    view->elementSelection().setHiliteWayPoint(b);
    view->updateVisibleElements();
    EXPECT_TRUE(view->visibleElements().wayPoints().contains(b));
    EXPECT_FALSE(view->visibleElements().wayPoints().contains(a));
    view->elementSelection().setHiliteWayPoint(nullptr);
}

TEST_F(MapViewDrawingTest, SectionStatesAreSetWithTheVisibleSetAndPaintingOnlyReads)
{
    net.add(QStringLiteral("A"), 8.50, 47.30);
    net.add(QStringLiteral("B"), 8.51, 47.31);
    const auto section = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addWayPoints({net.at(QStringLiteral("A")), net.at(QStringLiteral("B"))});
    model->addSections({section});
    view->updateVisibleElements();
    EXPECT_TRUE(view->visibleElements().sections().contains(section));
    // The state was written while the visible set was computed, before any painting.
    EXPECT_EQ(section->interactionState(), 1u);
    // Setting the state to zero by hand makes a write during painting noticeable: had painting set
    // it again, it would read 1 afterwards.
    section->setInteractionState(0);
    paint();
    EXPECT_EQ(section->interactionState(), 0u);
    // Painting leaves the interaction state alone but does fill the sketch cache.
    EXPECT_TRUE(view->sketches().sketchForSection(section));
}

TEST_F(MapViewDrawingTest, AScrollMovesCachedSketchesAndAZoomFlushesThem)
{
    net.add(QStringLiteral("A"), 8.50, 47.30);
    net.add(QStringLiteral("B"), 8.51, 47.31);
    const auto section = net.section(QStringLiteral("A"), QStringLiteral("B"));
    model->addWayPoints({net.at(QStringLiteral("A")), net.at(QStringLiteral("B"))});
    model->addSections({section});
    view->updateVisibleElements();
    paint();
    // The tests below compare this pointer, so they show that the very same sketch is reused and
    // not an equal one built again.
    const auto sketch = view->sketches().sketchForSection(section);
    ASSERT_TRUE(sketch);
    const QRectF before = sketch->bounds();
    // The cached sketch is moved in place: its bounds shift by the 10 units of the scroll.
    view->updateScreenCoordinatesWithOffset({10, 0});
    EXPECT_EQ(view->sketches().sketchForSection(section), sketch);
    EXPECT_DOUBLE_EQ(sketch->bounds().x(), before.x() + 10);
    paint();
    EXPECT_EQ(view->sketches().sketchForSection(section), sketch) << "a scroll does not rebuild";
    // A zoom changes the distances between points, which no shift can express, so the cached
    // sketch has to go.
    view->setZoomLevel(view->zoomLevel() + 1);
    EXPECT_FALSE(view->sketches().sketchForSection(section));
}

// A pan shifts the cached picture of the sections and draws only what it exposes: after every
// kind of pan the picture must be the one a fresh paint of the same state gives.
TEST_F(MapViewDrawingTest, APanShowsTheSamePictureAsAFreshPaint)
{
    // Without tiles: the background follows its own pipeline after a pan.
    UserDefaultScope noTiles{GeoBackgroundView::MapDownloadQualityKey, int(MRMapNoQuality)};
    addLattice();
    paint();

    const auto pannedPaint = [&] { return paint(); };
    struct Pan
    {
        const char *what;
        CGPoint offset;
    };
    // The pans are not undone, so each starts where the one before ended. The fractional pan does
    // not fall on whole pixels, and the large one leaves only 300 of the 800 columns of the kept
    // picture usable.
    const Pan pans[] = {
        {"right", {40, 0}}, {"up", {0, 25}}, {"diagonal", {-30, -17}}, {"a fraction", {7.5, 0.25}}, {"large", {-500, 0}},
    };
    for (const Pan &pan : pans) {
        // Makes sure there is a kept picture of the current position for the pan to shift.
        paint();
        view->updateScreenCoordinatesWithOffset(pan.offset);
        view->updateVisibleElements();
        // Has to come before the fresh paint, which throws away the picture being tested.
        const QImage panned = pannedPaint();
        const QImage fresh = freshPaint();
        EXPECT_EQ(differingPixels(panned, fresh, 2), 0) << pan.what;
    }

}

// Where sections cross, the one with the later identifier lies on top, also when identifiers
// change between two paints of the same visible set.
TEST_F(MapViewDrawingTest, CrossingSectionsFollowTheOrderOfTheirIdentifiers)
{
    UserDefaultScope noTiles{GeoBackgroundView::MapDownloadQualityKey, int(MRMapNoQuality)};
    const GeoRect bounds = view->boundsGeoRect();
    // Maps fractions of the view, counted from its bottom left corner, to longitude and latitude.
    const auto at = [&](double x, double y) {
        return std::pair{bounds.botLeft.lon + x * (bounds.topRight.lon - bounds.botLeft.lon),
                         bounds.botLeft.lat + y * (bounds.topRight.lat - bounds.botLeft.lat)};
    };
    struct Corner
    {
        const char *name;
        double x, y;
    };
    // The four corners make two diagonals that cross at the middle of the view.
    for (const Corner &corner : {Corner{"SW", 0.3, 0.3}, Corner{"NE", 0.7, 0.7}, Corner{"NW", 0.3, 0.7}, Corner{"SE", 0.7, 0.3}}) {
        const auto [lon, lat] = at(corner.x, corner.y);
        model->addWayPoints({net.add(QString::fromLatin1(corner.name), lon, lat)});
    }
    const auto rising = net.section(QStringLiteral("SW"), QStringLiteral("NE"));
    const auto falling = net.section(QStringLiteral("NW"), QStringLiteral("SE"));
    // The colours must differ, or the crossing would look the same whichever section is on top.
    rising->setLabelColor(200);
    falling->setLabelColor(2);
    model->addSections({rising, falling});
    // Neither is selected: a selected section is drawn above the others.
    view->elementSelection().setSelectedSection(nullptr);
    model->setSelectedWayPoint(nullptr);
    view->updateVisibleElements();

    // The identifiers change without a new computation of the visible set, so the drawing order
    // has to follow the current identifiers at painting time.
    const auto paintWithIdentifiers = [&](const char *first, const char *second) {
        rising->setIdentifier(QString::fromLatin1(first));
        falling->setIdentifier(QString::fromLatin1(second));
        return freshPaint();
    };
    // With A against B the rising section comes first and lies below; with C against B it comes
    // last and lies on top. Only the crossing can differ between the two images.
    const QImage risingBelow = paintWithIdentifiers("MRSection_A", "MRSection_B");
    const QImage risingAbove = paintWithIdentifiers("MRSection_C", "MRSection_B");
    EXPECT_GT(differingPixels(risingBelow, risingAbove, 2), 0);
    // Going back to the first identifiers must bring back the first picture, so nothing of the
    // order in between may linger.
    EXPECT_EQ(differingPixels(risingBelow, paintWithIdentifiers("MRSection_A", "MRSection_B"), 2), 0);
}

// The kept picture is marked stale by what changes an element's drawing: after each change, made
// to a section in the kept part of the picture or to one outside the view that a pan then brings
// in, the panned picture equals a fresh paint, and differs from the picture without the change.
TEST_F(MapViewDrawingTest, ChangesShowInTheKeptPictureAndInElementsPannedIntoView)
{
    UserDefaultScope noTiles{GeoBackgroundView::MapDownloadQualityKey, int(MRMapNoQuality)};
    // Marking is switched on from the start so that changes to a section's multi-use flag are
    // visible.
    UserDefaultScope multiuse{MapView::MarkMultiuseSegmentsKey, true};
    // Bound as a document binds it: element changes reach the view as notifications.
    view->bind(MapView::WayPointsBinding, model->wayPointsController(), QStringLiteral("arrangedObjects"));
    view->bind(MapView::SectionsBinding, sectionsController, QStringLiteral("arrangedObjects"));
    // The guard unbinds on any way out of the test, including a failed assertion that returns
    // early, and it does so before TearDown disposes the view.
    const auto unbind = qScopeGuard([&] {
        view->unbind(MapView::WayPointsBinding);
        view->unbind(MapView::SectionsBinding);
    });
    addLattice();
    // In view and kept through a pan to the left; outside the view on the right until that pan.
    const auto inView = net.section(latticeName(6, 6), latticeName(6, 7));
    // Column 12 lies at (12 - 4 + 0.3) * 100 = 830 view units, just right of the 800 wide view. A
    // pan by -150 brings it to 680, while the section above moves from 230 to 80 and stays in
    // view. Asking the network again for the same names hands back the section already in the
    // model.
    const auto outside = net.section(latticeName(5, 12), latticeName(5, 13));
    ASSERT_TRUE(view->visibleElements().sections().contains(inView));
    ASSERT_FALSE(view->visibleElements().sections().contains(outside));
    const auto wayPointInView = net.at(latticeName(4, 6));
    const auto wayPointOutside = net.at(latticeName(4, 12));
    // Gives the change of the multi-use marking something to act on once the pan brings this
    // section in.
    outside->setMultiuse(true);
    // Shared by the apply and revert steps of the two changes that add a section, and declared
    // before the closures because they capture it by reference.
    std::shared_ptr<MRSection> added;

    struct Change
    {
        const char *what;
        // Revert does not have to restore the exact earlier state; the picture only has to differ
        // from the changed one.
        std::function<void()> apply, revert;
        // Around the change, where it needs something to show.
        std::function<void()> prepare = {}, finish = {};
    };
    // Switches to colour 2, or to 5 if it is 2 already. The section in view goes from 3 to 2 on
    // apply and to 5 on revert, so the two pictures compared always differ.
    const auto recolour = [](const std::shared_ptr<MRSection> &section) {
        return [section] { section->setLabelColor(section->labelColor() == 2 ? 5 : 2); };
    };
    // The names are copied into the closure because the arguments are temporaries that are gone
    // when it runs. The rest is captured by reference and lives as long as the test.
    const auto addSection = [&](const QString &a, const QString &b) {
        return [&, a, b] {
            added = MRSection::sectionWithTrackPoints({net.at(a), net.at(b)});
            model->addSections({added});
        };
    };
    // Moved as the editing moves it, which has the way point and its sections drawn anew.
    const auto moveBy = [&](const std::shared_ptr<MRWayPoint> &wayPoint, double dLon) {
        // Moves relative to the current position, so applying a step and then its negative brings
        // the way point back.
        return [&, wayPoint, dLon] {
            GeoPoint position = wayPoint->geoPosition();
            position.lon += dLon;
            wayPoint->setGeoPosition(position);
            view->setNeedsDisplayWayPointSurrounding(wayPoint);
        };
    };
    // The view hears of a default's change from the main loop.
    const auto markMultiuse = [&](bool mark) {
        platform::UserDefaults::standard().setBool(mark, MapView::MarkMultiuseSegmentsKey);
        // Waits until the defaults the view last took over agree with the stored ones. Painting
        // earlier could still use the old marking. A failed assertion here leaves only this
        // closure and not the whole test.
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
            return !HVKitAdditions::hasChangesToDefaults(view->settings().lastUserDefaults(),
                                                         MapView::MarkMultiuseSegmentsKey);
        }));
    };
    const auto selectInView = [&] { view->elementSelection().setSelectedSection(inView); };
    const auto unselect = [&] { view->elementSelection().setSelectedSection(nullptr); };
    const Change changes[] = {
        {"colour in view", recolour(inView), recolour(inView)},
        {"colour outside", recolour(outside), recolour(outside)},
        {"multi-use in view", [&] { inView->setMultiuse(true); }, [&] { inView->setMultiuse(false); }},
        {"multi-use marking", [&] { markMultiuse(false); }, [&] { markMultiuse(true); }},
        {"selected section in view", [&] { view->elementSelection().setSelectedSection(inView); },
         [&] { view->elementSelection().setSelectedSection(nullptr); }},
        {"selected section outside", [&] { view->elementSelection().setSelectedSection(outside); },
         [&] { view->elementSelection().setSelectedSection(nullptr); }},
        {"selected way point in view", [&] { model->setSelectedWayPoint(wayPointInView); },
         [&] { model->setSelectedWayPoint(nullptr); }},
        {"selected way point outside", [&] { model->setSelectedWayPoint(wayPointOutside); },
         [&] { model->setSelectedWayPoint(nullptr); }},
        {"highlighted section", [&] { view->elementSelection().setHiliteSection(inView); },
         [&] { view->elementSelection().setHiliteSection(nullptr); }},
        {"highlighted way point", [&] { view->elementSelection().setHiliteWayPoint(wayPointInView); },
         [&] { view->elementSelection().setHiliteWayPoint(nullptr); }},
        {"label type", [&] { view->settings().setSectionLabelDisplayType(1); },
         [&] { view->settings().setSectionLabelDisplayType(0); }, selectInView, unselect},
        {"section added in view", addSection(latticeName(4, 5), latticeName(6, 7)), [&] { model->removeSections({added}); }},
        {"section added outside", addSection(latticeName(4, 12), latticeName(6, 13)), [&] { model->removeSections({added}); }},
        {"section removed in view", [&] { model->removeSections({inView}); }, [&] { model->addSections({inView}); }},
        {"way point moved in view", moveBy(wayPointInView, 0.002), moveBy(wayPointInView, -0.002)},
        {"way point moved outside", moveBy(wayPointOutside, 0.002), moveBy(wayPointOutside, -0.002)},
    };
    for (const Change &change : changes) {
        // Preparation comes before the first paint, so that the kept picture already contains it
        // and only the change itself is under test.
        if (change.prepare)
            change.prepare();
        // Creates the kept picture without the change. The change and the pan then follow before
        // the next paint, which has to notice both.
        paint();
        change.apply();
        view->updateScreenCoordinatesWithOffset({-150, 0});
        view->updateVisibleElements();
        const QImage panned = paint();
        const QImage fresh = freshPaint();
        EXPECT_EQ(differingPixels(panned, fresh, 2), 0) << change.what;
        change.revert();
        view->updateVisibleElements();
        // Painted at the same panned position as the changed picture, so the change is the only
        // difference. Without this check, a change that shows nothing would pass the comparison
        // above.
        const QImage reverted = freshPaint();
        EXPECT_GT(differingPixels(reverted, fresh, 2), 0) << change.what << " shows";
        // Pans back so that the next change finds the same elements inside and outside the view.
        view->updateScreenCoordinatesWithOffset({150, 0});
        view->updateVisibleElements();
        if (change.finish)
            change.finish();
    }
    // A zoom, a new size and another pixel density draw the picture anew.
    const std::pair<const char *, std::function<void()>> contexts[] = {
        {"zoom", [&] { view->setZoomLevel(view->zoomLevel() + 1); }},
        {"size", [&] { view->setFrame(QRectF(0, 0, 700, 500)); }},
    };
    // The first paint keeps a picture of the old context; the paint after the change must not
    // reuse it.
    for (const auto &[what, apply] : contexts) {
        paint();
        apply();
        view->updateVisibleElements();
        EXPECT_EQ(differingPixels(paint(), freshPaint(), 2), 0) << what;
    }
    // Keeps a picture at pixel ratio 1, which would look blurred or wrongly sized if it were used
    // for the dense image below.
    paint();
    // Twice the pixels in each direction at ratio 2 covers the same view area: the 700 by 500 view
    // is painted into 1400 by 1000 pixels.
    QImage dense(view->size() * 2, QImage::Format_ARGB32_Premultiplied);
    dense.setDevicePixelRatio(2);
    dense.fill(Qt::white);
    view->render(&dense);
    QImage denseFresh(dense.size(), QImage::Format_ARGB32_Premultiplied);
    denseFresh.setDevicePixelRatio(2);
    denseFresh.fill(Qt::white);
    // The picture kept by the first dense paint is dropped, so the second is drawn from scratch at
    // the same density.
    view->painter().flushNetworkLayer();
    view->render(&denseFresh);
    EXPECT_EQ(differingPixels(dense, denseFresh, 2), 0) << "pixel density";
}

// ---- Preview route, route slider and animation ----

TEST_F(MapViewDrawingTest, AnimationTimingAndMarks)
{
    // The zoom level is set before the animation is asked for, since the timing depends on it as
    // well as on the length.
    view->primitiveSetZoomLevel(4);
    auto tenKm = std::make_shared<DrawingFixedDistanceTrack>(10000);
    auto animation = view->trackAnimations().animationForTrack(tenKm);
    EXPECT_DOUBLE_EQ(animation->duration(), 20);
    // The duration of 20 is cut into 240 steps, twelve to a unit, and 240 steps have 241 ends. The
    // last mark must be exactly 1, because reaching it ends an animation.
    EXPECT_EQ(animation->progressMarks().size(), 241);
    EXPECT_EQ(animation->progressMarks().last(), 1.0f);
    view->primitiveSetZoomLevel(11);
    auto oneKm = std::make_shared<DrawingFixedDistanceTrack>(1000);
    EXPECT_EQ(view->trackAnimations().animationForTrack(oneKm)->progressMarks().size(), 11);
}

TEST_F(MapViewDrawingTest, ASmallTrackEndsAtOnceWithItsHandler)
{
    ManualClockScope clock;
    // The ends are only some ten metres apart, too short a way to animate on the map.
    const auto track = sectionBetween(wayPointAt(8.510, 47.305), wayPointAt(8.5101, 47.3051))->track();
    int ends = 0;
    MapView::AnimationContext context;
    context.endHandler = [&](MapView::AnimationContext &ended) {
        ++ends;
        EXPECT_EQ(ended.track, track);
        EXPECT_EQ(ended.progress.value_or(0), 1.0f);
    };
    view->trackAnimations().animateAlongTrack(track, context);
    // The handler ran inside the call, with its progress at 1, and no animation was left running.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(view->trackAnimations().runningAnimationCount(), 0u);
}

TEST_F(MapViewDrawingTest, ACheckPointAnimationDrivesTheSliderFromStartToEndDistance)
{
    ManualClockScope clock;
    net.add(QStringLiteral("A"), 8.40, 47.30);
    net.add(QStringLiteral("B"), 8.60, 47.30);
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B")});
    const double routeDistance = route->distance();
    // The track claims a tenth of the route's length, so from a start at 0.2 the slider must end
    // at 0.2 + 0.1 = 0.3.
    auto track = std::make_shared<DrawingFixedDistanceTrack>(0.1 * routeDistance);
    // The points of the whole route give the track enough extent on the map to be animated, unlike
    // the tiny track of the test before.
    track->setTrackPoints(route->track()->trackPoints());
    MapView::AnimationContext context;
    context.route = route;
    context.startDistance = 0.2 * routeDistance;
    int ends = 0;
    // The counter goes on across both animations, as the same context is used twice: 1 after the
    // cancelled one and 2 after the finished one.
    context.endHandler = [&](MapView::AnimationContext &) { ++ends; };
    view->trackAnimations().animateAlongTrack(track, context);
    ASSERT_EQ(view->trackAnimations().runningAnimationCount(), 1u);
    view->trackAnimations().cancelTrackAnimation();
    EXPECT_EQ(ends, 1) << "a cancelled animation runs its handler too";

    // Marks delivered by hand: the slider runs from 0.2 to 0.3, and the last mark ends it.
    view->trackAnimations().animateAlongTrack(track, context);
    ASSERT_EQ(view->trackAnimations().runningAnimationCount(), 1u);
    // A plain pointer into the list of running animations. It is not used after the last mark,
    // when the list is empty.
    platform::Animation *animation = view->trackAnimations().runningAnimations().first();
    view->animationDidReachProgressMark(*animation, 0.0f);
    // The progress is the start distance plus the part of the track covered, divided by the
    // route's length: 0.2 at mark 0 and 0.3 at mark 1.
    EXPECT_NEAR(view->routeSlider().routeSliderProgress(), 0.2, 1e-9);
    view->animationDidReachProgressMark(*animation, 1.0f);
    EXPECT_NEAR(view->routeSlider().routeSliderProgress(), 0.3, 1e-9);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(view->trackAnimations().runningAnimationCount(), 0u);
}

TEST_F(MapViewDrawingTest, SliderProgressRefusesNaNAndIgnoresTinyChanges)
{
    view->routeSlider().setRouteSliderProgress(0.5);
    EXPECT_EQ(view->routeSlider().routeSliderProgress(), 0.5);
    // A step of 0.000005 is too small to count, and the stored value stays exactly 0.5.
    view->routeSlider().setRouteSliderProgress(0.500005);
    EXPECT_EQ(view->routeSlider().routeSliderProgress(), 0.5);
    // Comparisons with NaN do not order it, so a check on the size of a change cannot be relied on
    // to keep it out. The previous value has to remain.
    view->routeSlider().setRouteSliderProgress(std::nan(""));
    EXPECT_EQ(view->routeSlider().routeSliderProgress(), 0.5);
}

// ---- Images and PDF ----

TEST_F(MapViewDrawingTest, CoverTokenAndCheckPointKey)
{
    net.add(QStringLiteral("A"), 8.50, 47.30);
    net.add(QStringLiteral("B"), 8.51, 47.31);
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B")});
    QString label;
    const QString token = MapViewRouteImages::coverTokenForRoute(route, &label);
    EXPECT_EQ(label, QStringLiteral("Route"));
    // The token is the length in hundreds of metres, rounded: a route of 1340 metres gives R13.
    // The label comes back through the pointer argument.
    EXPECT_EQ(token, QStringLiteral("R%1").arg(std::round(route->distance() / 100)));
    const QImage cover = view->routeImages().imageForRoute(route, QSizeF(180, 144));
    EXPECT_EQ(cover.size(), QSize(180, 144));
    EXPECT_GT(cover.pixelColor(170, 70).green(), 150);

    const auto checkPoint = MRRouteCheckPoint::checkPointWithWayPoint(net.at(QStringLiteral("A")), route);
    // The size is part of the key, so images of one check point in different sizes do not replace
    // one another.
    EXPECT_TRUE(MapViewRouteImages::keyForCheckPoint(checkPoint, QSizeF(220, 176)).endsWith(QStringLiteral("{220, 176}")));
}

TEST_F(MapViewDrawingTest, NanoMapJoinsTheCachedTilesAroundItsBufferIntoTheBackground)
{
    // The nano map's buffer is twice its size, far beyond a small view: the cached tiles of the
    // whole buffer join the view's background set, and stay there afterwards.
    UserDefaultScope upright{QStringLiteral("MRNanoMapsRotateInDirection"), false};
    // A view this small needs no more than four tiles of 256 points, so a large set can only come
    // from the nano map's buffer.
    view->setFrame(QRectF(0, 0, 100, 80));
    net.add(QStringLiteral("A"), 8.50, 47.30);
    net.add(QStringLiteral("B"), 8.51, 47.31);
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B")});
    const auto checkPoint = MRRouteCheckPoint::checkPointWithWayPoint(net.at(QStringLiteral("A")), route);
    const QImage nano = view->routeImages().imageForCheckPoint(checkPoint, QSizeF(1000, 800));
    ASSERT_EQ(nano.size(), QSize(1000, 800));
    ASSERT_TRUE(view->backgroundImages());
    // 2000 by 1600 points of 256-point tiles: at least 8 columns and 7 rows.
    EXPECT_GE(view->backgroundImages()->values().size(), 8 * 7);
    EXPECT_EQ(view->zoomLevel(), 4) << "the view's own level is back";
}

TEST_F(MapViewDrawingTest, PDFDataRestoresTheOverlaysAndPassesQpdf)
{
    // The slider is expected to exist after this call, and the test needs it.
    view->awake();
    ASSERT_TRUE(view->routeSlider().slider());
    // Hidden is set on purpose: code that simply showed the slider again after the output would
    // fail the check below.
    view->routeSlider().slider()->setHidden(true);
    const QByteArray pdf = view->dataWithPDFInsideRect(CGRectMake(0, 0, 400, 300));
    EXPECT_TRUE(view->routeSlider().slider()->isHidden()) << "the slider keeps the state it had";
    ASSERT_TRUE(pdf.startsWith("%PDF"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closing writes out what is buffered before another process reads the file.
    file.close();
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    // The wait also fails when the program cannot be started, so these tests need qpdf and pdfinfo
    // installed.
    ASSERT_TRUE(qpdf.waitForFinished(20000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAll().toStdString();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished(20000));
    // The page must have the size of the requested rectangle, one point for each view unit.
    EXPECT_TRUE(QString::fromUtf8(info.readAll()).contains(QStringLiteral("400 x 300 pts")));
}


// ---- Map export ----

namespace MapViewDrawingTestsFile {

// Supplies the export controller with a route and a model, and collects error messages instead of
// showing them. The route is null until a test sets it, which stands for having no active route.
class ExportDocument : public MapExportDocument
{
public:
    std::shared_ptr<MRRoute> activeRouteFromTrackContainer() override { return route; }
    std::shared_ptr<MRModelController> modelController() override { return model; }
    MapView *mainMapView() override { return nullptr; }
    void showAlertWithErrorMessage(const QString &message) override { alerts << message; }
    std::shared_ptr<MRRoute> route;
    std::shared_ptr<MRModelController> model;
    QStringList alerts;
};

// Reports waiting permanently, so only the notification posted by the test can let an export go
// on.
class WaitingColourTilesServer : public ColourTilesServer
{
public:
    bool waitingForImages() const override { return true; }
};

} // namespace MapViewDrawingTestsFile

TEST_F(MapViewDrawingTest, MapExportWritesOnceAndShowsWriteErrors)
{
    // Declared before the controller, which is given a pointer to it, so it also outlives the
    // controller.
    ExportDocument document;
    document.model = model;
    MapExportController controller(&document);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("route.pdf"));

    // Without an active route no file is written.
    EXPECT_TRUE(controller.writeToFile(path));
    EXPECT_FALSE(QFile::exists(path));

    net.add(QStringLiteral("A"), 8.50, 47.30);
    net.add(QStringLiteral("B"), 8.51, 47.31);
    document.route = net.route({QStringLiteral("A"), QStringLiteral("B")});
    controller.writeToFile(path);
    ASSERT_TRUE(QFile::exists(path));
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    ASSERT_TRUE(qpdf.waitForFinished(20000));
    EXPECT_EQ(qpdf.exitCode(), 0);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished(20000));
    // The expected page size comes from the exported area. Conversion to screen coordinates can
    // turn the rectangle upside down, and standardizing makes its width and height positive.
    const CGRect rect = CGRectStandardize(HVScreenRectFromGeoRect(controller.exportGeoRect()));
    EXPECT_TRUE(QString::fromUtf8(info.readAll())
                    .contains(QStringLiteral("%1 x %2 pts").arg(rect.size.width).arg(rect.size.height)));

    // A file that cannot be written is reported.
    controller.writeToFile(dir.filePath(QStringLiteral("missing/route.pdf")));
    ASSERT_EQ(document.alerts.size(), 1);
}

TEST_F(MapViewDrawingTest, MapExportWaitsOnceForTheTiles)
{
    auto waiting = std::make_shared<WaitingColourTilesServer>();
    // Takes the place of the tile server installed by the fixture, so that the export finds tiles
    // outstanding.
    MapViewTilesServer::install(waiting);
    ExportDocument document;
    document.model = model;
    net.add(QStringLiteral("A"), 8.50, 47.30);
    net.add(QStringLiteral("B"), 8.51, 47.31);
    document.route = net.route({QStringLiteral("A"), QStringLiteral("B")});
    MapExportController controller(&document);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("route.pdf"));
    // Asking twice while tiles are outstanding must leave a single pending export and no file yet.
    controller.writeToFile(path);
    controller.writeToFile(path);
    EXPECT_TRUE(controller.isWaitingForTiles());
    EXPECT_FALSE(QFile::exists(path));
    waiting->post(MapViewTileServerUpdateAfterWaitingForImagesNotification);
    // No main loop runs between the post and this check, so the controller has to write the file
    // while it handles the notification.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(controller.isWaitingForTiles());
    // A later batch of tiles writes nothing more.
    QFile::remove(path);
    // If the second request had been queued separately, the removed file would appear again here.
    waiting->post(MapViewTileServerUpdateAfterWaitingForImagesNotification);
    EXPECT_FALSE(QFile::exists(path));
    // The fixture's pipeline was disposed when this one took its place: none is left installed.
    MapViewTilesServer::install(nullptr);
}

// A dense network with a seeded random selection of a section and a way point: two full paints,
// a paint after the visible set is computed again and a pan all show the same picture.
TEST_F(MapViewDrawingTest, ARandomSelectionPaintsTheSameEveryTime)
{
    UserDefaultScope noTiles{GeoBackgroundView::MapDownloadQualityKey, int(MRMapNoQuality)};
    view->bind(MapView::WayPointsBinding, model->wayPointsController(), QStringLiteral("arrangedObjects"));
    view->bind(MapView::SectionsBinding, sectionsController, QStringLiteral("arrangedObjects"));
    const auto unbind = qScopeGuard([&] {
        view->unbind(MapView::WayPointsBinding);
        view->unbind(MapView::SectionsBinding);
    });
    // As dense as the pan bench: unnamed way points 22 by 17 view units apart, joined right and up.
    const GeoRect bounds = view->boundsGeoRect();
    // 36 by 36 gives 1296 way points and 2 * 36 * 35 = 2520 sections.
    const int side = 36;
    const double dLon = (bounds.topRight.lon - bounds.botLeft.lon) / side, dLat = (bounds.topRight.lat - bounds.botLeft.lat) / side;
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            // The half puts each way point in the middle of its cell, so none lies on the edge of
            // the view.
            wayPoints.append(net.add(latticeName(row, column), bounds.botLeft.lon + (column + 0.5) * dLon,
                                     bounds.botLeft.lat + (row + 0.5) * dLat));
            // The name is cleared only after the way point was registered; the network still finds
            // it by its lattice name when the sections are made below.
            wayPoints.last()->setName(QString());
        }
    MRModelController::Sections sections;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            // The last column has no right neighbour and the last row none above.
            if (column + 1 < side)
                sections.append(net.section(latticeName(row, column), latticeName(row, column + 1)));
            if (row + 1 < side)
                sections.append(net.section(latticeName(row, column), latticeName(row + 1, column)));
        }
    model->addWayPoints(wayPoints);
    model->addSections(sections);
    view->updateVisibleElements();
    // A fixed seed makes a failing round repeatable.
    std::uint32_t seed = 7;
    const auto next = [&] {
        // Unsigned arithmetic wraps at 32 bits by definition. The low eight bits are dropped
        // because they repeat after short periods in such a generator. The first call turns 7 into
        // 1025555898 and returns 4006077, which picks section 4006077 % 2520 = 1797.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 5; ++round) {
        view->elementSelection().setSelectedSection(sections.at(qsizetype(next() % std::uint32_t(sections.size()))));
        model->setSelectedWayPoint(wayPoints.at(qsizetype(next() % std::uint32_t(wayPoints.size()))));
        // Serves as the reference for this round, before the visible set is computed again.
        const QImage first = freshPaint();
        EXPECT_EQ(differingPixels(first, freshPaint(), 2), 0) << round;
        view->updateVisibleElements();
        EXPECT_EQ(differingPixels(first, freshPaint(), 2), 0) << round << " after the visible set";
        view->updateScreenCoordinatesWithOffset({3, -2});
        view->updateVisibleElements();
        // Drawn from the kept picture after a small diagonal pan, and therefore before the fresh
        // paint it is compared with.
        const QImage panned = paint();
        EXPECT_EQ(differingPixels(panned, freshPaint(), 2), 0) << round << " after a pan";
        // Undoes the pan so that the rounds do not drift away from the network.
        view->updateScreenCoordinatesWithOffset({-3, 2});
        view->updateVisibleElements();
    }
}

// A full redraw replays the sketches kept from earlier drawings: it shows the same pixels as one
// that records every sketch anew, also after a section was swapped for a new one between the same
// way points (the new one must not be drawn with the sketch of the one it replaced) and with
// selected, highlighted and labelled sections and named way points in view.
TEST_F(MapViewDrawingTest, AFullRedrawFromKeptSketchesEqualsOneFromNewSketches)
{
    UserDefaultScope noTiles{GeoBackgroundView::MapDownloadQualityKey, int(MRMapNoQuality)};
    addLattice();
    const auto selected = net.section(latticeName(6, 6), latticeName(6, 7));
    const auto hilite = net.section(latticeName(5, 8), latticeName(6, 9));
    // Drops the sketches as well as the picture, so everything is recorded again.
    const auto newSketches = [&] {
        view->flushDisplayCaches();
        view->painter().flushNetworkLayer();
        return paint();
    };
    // Drops only the picture. The sketches stay, and the redraw has to use them.
    const auto keptSketches = [&] {
        view->painter().invalidateNetworkLayer();
        return paint();
    };
    struct Step
    {
        const char *what;
        std::function<void()> apply;
    };
    // Follows the section currently in the model, so the swap below knows which one to remove.
    std::shared_ptr<MRSection> replaced = net.section(latticeName(4, 5), latticeName(4, 6));
    // The steps build on one another and are not undone, so the last one paints with the
    // selection, the highlight, the swapped section and the labels together.
    const Step steps[] = {
        {"plain network", [] {}},
        {"selected section and way point",
         [&] {
             view->elementSelection().setSelectedSection(selected);
             model->setSelectedWayPoint(net.at(latticeName(5, 5)));
         }},
        {"highlighted section", [&] { view->elementSelection().setHiliteSection(hilite); }},
        {"section swapped for a new one",
         [&] {
             const auto replacement = MRSection::sectionWithTrackPoints({net.at(latticeName(4, 5)), net.at(latticeName(4, 6))});
             // The new section must have another colour than the old one, or a wrongly reused
             // sketch would not show. Here the old colour is (4 + 10 + 4) % 7 = 4, so the new one
             // is 3.
             replacement->setLabelColor(replaced->labelColor() == 3 ? 4 : 3);
             model->removeSections({replaced});
             model->addSections({replacement});
             replaced = replacement;
             view->updateVisibleElements();
         }},
        {"labels by rating", [&] { view->settings().setSectionLabelDisplayType(1); }},
    };
    // Fills the sketch cache before the first step, so that step already has sketches to replay.
    paint();
    for (const Step &step : steps) {
        step.apply();
        // Comes first because the fresh variant empties the caches. Tolerance 0 is used below,
        // since replaying a sketch must give identical pixels.
        const QImage kept = keptSketches();
        const QImage fresh = newSketches();
        EXPECT_EQ(differingPixels(kept, fresh, 0), 0) << step.what;
        // The sketches recorded by the fresh paint are replayed once more.
        EXPECT_TRUE(keptSketches() == fresh) << step.what;
    }
}

// A full redraw shares the sections' and way points' images out among threads by bands of
// rows; with way points at half a pixel (whose images the engine places itself) and elsewhere,
// the picture is the one a single thread draws.
TEST_F(MapViewDrawingTest, AFullRedrawAmongThreadsEqualsOneDrawnAlone)
{
    UserDefaultScope noTiles{GeoBackgroundView::MapDownloadQualityKey, int(MRMapNoQuality)};
    // The fractions put way points at 30.25 units across and about 40.5 up instead of on whole
    // pixels, which reaches the special placing of their images.
    addLattice(0.3025, 0.405);
    view->elementSelection().setSelectedSection(net.section(latticeName(6, 6), latticeName(6, 7)));
    auto &pool = platform::DispatchWorkerPool::shared();
    // The pool is shared by the whole process, so its limit is restored on leaving the test, even
    // after a failure.
    const int savedLimit = pool.threadLimit();
    const auto guard = qScopeGuard([&] { pool.setThreadLimit(savedLimit); });
    // The limit is set before the picture is invalidated and painted, so the whole redraw runs
    // under it.
    const auto fullRedraw = [&](int threads) {
        pool.setThreadLimit(threads);
        view->painter().invalidateNetworkLayer();
        return paint();
    };
    // The picture drawn with a limit of one thread is the reference. Two other limits are tried,
    // so that agreement does not hinge on one way of sharing out the rows.
    const QImage alone = fullRedraw(1);
    EXPECT_EQ(differingPixels(fullRedraw(4), alone, 0), 0);
    EXPECT_EQ(differingPixels(fullRedraw(3), alone, 0), 0);
}
