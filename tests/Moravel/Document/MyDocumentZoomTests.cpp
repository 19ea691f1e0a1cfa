/*
 * Drives the document's zooming and its current-location command through MRDocumentMap and reads
 * the results back from a real MapView. The fixture gives the document a map, a scale slider and a
 * two-button bar, and puts a double in place of the shared user location. Slider values and levels
 * run against each other, so a slider value v stands for the level 18 - v with its fraction
 * dropped. Location tests send a request, play reports through the double and compare the button's
 * rendered pixels before, during and after. What the document holds has to be taken from it before
 * the fixture destroys it.
 */
#include "DocumentWindowFixture.h"

#include "Document/MRDocumentMap.h"
#include "Button+UXKitAdditions.h"
#include "Color+UXLabelColor.h"
#include "GeoViewPackage/ColourTilesServer.h"
#include "HVButtonArray.h"
#include "HVTaskQueue.h"
#include "HVUserLocation.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "RouteNetworkFixture.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/Button.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Location/Location.h"

#include <QPainter>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>

namespace MyDocumentZoomTests {

using namespace documentwindowtest;

// The user's location as a test plays it: each request waits until the test reports.
class UserLocationDouble : public HVUserLocation
{
public:
    // Notes the arguments and keeps the callbacks without calling them. A later request replaces
    // the callbacks of an earlier one, so update() and completion() reach the latest request only,
    // while requests still counts both.
    void bestUserLocationWithAccuracy(double accuracy, double timeout, UpdateBlock updateBlock,
                                      CompletionBlock completionBlock) override
    {
        requests.append({accuracy, timeout});
        updateBlock_ = std::move(updateBlock);
        completionBlock_ = std::move(completionBlock);
    }
    void update(const platform::Location &location)
    {
        // The callback may set this flag, but the double drops it: a test can go on sending
        // locations after a callback asked to stop.
        bool stop = false;
        updateBlock_(location, &stop);
    }
    // Ends the latest request with an empty optional. A request has to come first, since that is
    // what sets the callback.
    void completion() { completionBlock_(std::nullopt); }

    QList<QPair<double, double>> requests;
    UpdateBlock updateBlock_;
    CompletionBlock completionBlock_;
};

// A black dot on a clear ground, so that a tint shows on its pixels.
QIcon dotIcon()
{
    QPixmap pixmap(22, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(5, 2, 12, 12));
    // Painting has to end before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

// Renders every icon at the same size and in one unpremultiplied format, so that two results can
// be compared with == and a pixel's colour reads the same whatever its alpha.
QImage pixelsOf(const QIcon &icon)
{
    return icon.pixmap(QSize(22, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Whether every visible pixel of the image has the colour.
bool paintedIn(const QImage &image, const QColor &colour)
{
    int visible = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Pixels less than half opaque count as ground and do not have to carry the colour.
            if (pixel.alpha() < 128)
                continue;
            ++visible;
            // Each channel may be off by 2, which leaves room for rounding when the tint is
            // blended: for a red of 100, 98 to 102 pass and 103 fails.
            if (std::abs(pixel.red() - colour.red()) > 2 || std::abs(pixel.green() - colour.green()) > 2
                || std::abs(pixel.blue() - colour.blue()) > 2)
                return false;
        }
    }
    // An image without a visible pixel is not painted in anything. Without this check an empty
    // icon would pass for a tinted one.
    return visible > 0;
}

// The document window with its map, its scale slider (7 to 18, the map's levels 11 to 0) and
// the zoom bar with the current-location button.
class MyDocumentZoomTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because the document and the window used below come from it.
        DocumentWindowTest::SetUp();
        map = std::make_unique<MapView>();
        map->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
        map->setModelController(document->modelController());
        document->setMapView(map.get());
        // The window is the slider's Qt parent and deletes it, so the fixture keeps a plain
        // pointer and must not delete it.
        slider = new QSlider(Qt::Horizontal, window.get());
        slider->setRange(7, 18);
        document->windowSetup().setMapViewScaleSliderView(slider);
        buttons = std::make_shared<HVButtonArray>();
        // The first button gets no tag. It is the one that has to keep its icon while the tagged
        // one is tinted.
        buttons->addButtonWithImage(dotIcon());
        locationButton = buttons->addButtonWithImage(dotIcon());
        locationButton->setTag(MRDocumentMap::CurrentLocationButtonTag);
        document->map().setButtonArray(buttons.get());
        HVUserLocation::setSharedUserLocation(userLocation);
    }

    // Takes the button bar and the map from the document before destroying them, so that it is not
    // left with pointers to dead objects. The map is disposed without a null check, so a test that
    // destroys it must put another one in place.
    void TearDown() override
    {
        HVUserLocation::setSharedUserLocation(nullptr);
        document->map().setButtonArray(nullptr);
        buttons.reset();
        document->setMapView(nullptr);
        map->dispose();
        map.reset();
        DocumentWindowTest::TearDown();
    }

    ColourTilesServerScope tiles;
    std::unique_ptr<MapView> map;
    QSlider *slider = nullptr;
    std::shared_ptr<HVButtonArray> buttons;
    platform::Button *locationButton = nullptr;
    // Shared with the HVUserLocation slot, so that a test can still read the requests and fire the
    // callbacks once the document uses it.
    std::shared_ptr<UserLocationDouble> userLocation = std::make_shared<UserLocationDouble>();
};

// ---- Slider ----

TEST_F(MyDocumentZoomTest, TheSliderRunsAgainstTheZoomLevelAndTruncatesTowardZero)
{
    // The fraction is cut, not rounded: 18 - 14.6 = 3.4 gives 3, 18 - 17.99 = 0.01 gives 0, and 18
    // - 10.5 = 7.5 gives 7 rather than 8.
    const QList<QPair<double, long>> rows = {
        {14.6, 3}, {15.0, 3}, {17.99, 0}, {18.0, 0}, {7.0, 11}, {10.5, 7},
    };
    for (const auto &[value, level] : rows) {
        // No row expects level 5, so a slider value that had no effect would fail its row.
        map->setZoomLevel(5);
        document->map().setSliderZoomLevel(value);
        EXPECT_EQ(map->zoomLevel(), level) << value;
        // The slider value is derived from the level the map took, not from the value passed in:
        // after 14.6 the level is 3 and the reading 15.0.
        EXPECT_DOUBLE_EQ(document->map().sliderZoomLevel(), 18.0 - double(level)) << value;
    }
    // Not a number: the map stays.
    document->map().setSliderZoomLevel(std::nan(""));
    // 7 is the level the last row, 10.5, left behind.
    EXPECT_EQ(map->zoomLevel(), 7);
}

TEST_F(MyDocumentZoomTest, TheSliderFollowsTheMapAndNeedsToExist)
{
    map->setZoomLevel(4);
    document->map().updateSliderZoomLevel();
    // Level 4 stands at 18 - 4 = 14 on the slider.
    EXPECT_EQ(slider->value(), 14);

    document->map().zoomToMinimum(nullptr);
    EXPECT_EQ(map->zoomLevel(), 11);
    document->map().zoomToMaximum(nullptr);
    EXPECT_EQ(map->zoomLevel(), 0);

    // Without a slider the update throws instead of passing silently.
    document->windowSetup().setMapViewScaleSliderView(nullptr);
    EXPECT_THROW(document->map().updateSliderZoomLevel(), platform::InternalInconsistencyException);
}

// ---- Zoom commands ----

TEST_F(MyDocumentZoomTest, CommandsSetTheirLevelsAndStepWithinTheMapsLimits)
{
    struct Row
    {
        long from;
        void (MRDocumentMap::*command)(QObject *);
        long to;
    };
    // Zooming in lowers the level and zooming out raises it, by one step, and both stop at the
    // ends 0 and 11. The three named sizes go to fixed levels from wherever the map stands, and
    // rotate leaves the level alone.
    const QList<Row> rows = {
        {5, &MRDocumentMap::zoomIn, 4},
        {5, &MRDocumentMap::zoomOut, 6},
        {0, &MRDocumentMap::zoomIn, 0},
        {11, &MRDocumentMap::zoomOut, 11},
        {8, &MRDocumentMap::zoomToHikingDetail, 1},
        {8, &MRDocumentMap::zoomToNaturalSize, 3},
        {2, &MRDocumentMap::zoomToOverviewSize, 10},
        {6, &MRDocumentMap::rotate, 6},
    };
    for (const auto &row : rows) {
        map->setZoomLevel(row.from);
        (document->map().*row.command)(nullptr);
        EXPECT_EQ(map->zoomLevel(), row.to) << row.from << " → " << row.to;
    }
}

TEST_F(MyDocumentZoomTest, ZoomToFitWithNothingToFitShowsTheNaturalSize)
{
    // Starts away from the natural size, so that arriving there shows the command did something.
    map->setZoomLevel(8);
    document->map().zoomToFit(nullptr);
    EXPECT_EQ(map->zoomLevel(), MRDocumentMap::NaturalSizeZoomLevel);
}

TEST_F(MyDocumentZoomTest, ZoomToFitShowsTheSelectedSectionsOrTheShownRouteRatherThanTheNaturalSize)
{
    routetest::RouteNetwork net;
    net.add(QStringLiteral("A"), 8.50, 47.30);
    net.add(QStringLiteral("B"), 8.80, 47.50);
    const auto section = net.section(QStringLiteral("A"), QStringLiteral("B"));
    document->modelController()->addSection(section);
    map->resize(400, 300);

    // The selected section first.
    document->modelController()->setSelectedSection(section);
    // Level 0 is the mark for "not fitted yet": the wait below ends as soon as the level differs
    // from it. A fit that never came would leave 0 and fail the last check.
    map->setZoomLevel(0);
    document->map().zoomToFit(nullptr);
    clock.advanceSeconds(2);
    moraveltest::runMainLoopUntil([&] { return map->zoomLevel() != 0; }, 5000);
    const long sectionLevel = map->zoomLevel();
    EXPECT_NE(sectionLevel, MRDocumentMap::NaturalSizeZoomLevel);
    EXPECT_GT(sectionLevel, 0);

    // Without one, the route the routes browser shows.
    document->modelController()->setSelectedSection(nullptr);
    // The route runs between the same two places as the section. The section is deselected first,
    // so that the result can only come from the route.
    document->sources->showRoute(net.route({QStringLiteral("A"), QStringLiteral("B")}));
    map->setZoomLevel(0);
    document->map().zoomToFit(nullptr);
    clock.advanceSeconds(2);
    moraveltest::runMainLoopUntil([&] { return map->zoomLevel() != 0; }, 5000);
    EXPECT_NE(map->zoomLevel(), MRDocumentMap::NaturalSizeZoomLevel);
    EXPECT_GT(map->zoomLevel(), 0);
}

// ---- Current location ----

TEST_F(MyDocumentZoomTest, TheLocationButtonIsTintedWhileLocatingAndTheMapFollowsEachLocation)
{
    // Taken before the request, as the picture the button has to return to.
    const QImage normal = pixelsOf(UXKitButtonAdditions::imageForState(locationButton, 0));
    document->map().takeMapZoomActionFrom(MRDocumentMap::CurrentLocationButtonTag);
    ASSERT_EQ(userLocation->requests.size(), 1);
    // The double notes accuracy first and timeout second, so this is an accuracy of 600 and a
    // timeout of 60.
    EXPECT_EQ(userLocation->requests.first(), (QPair<double, double>(600, 60)));

    const QColor tint = UXLabelColor::labelColorNormalWithIndex(1);
    EXPECT_TRUE(paintedIn(pixelsOf(UXKitButtonAdditions::imageForState(locationButton, 0)), tint));

    userLocation->update(platform::Location(46.95, 7.45));
    EXPECT_NEAR(map->centerGeoPoint().lat, 46.95, 1e-6);
    EXPECT_NEAR(map->centerGeoPoint().lon, 7.45, 1e-6);
    // A second location shows that the map keeps following and that the first one did not end the
    // tint.
    userLocation->update(platform::Location(46.96, 7.46));
    EXPECT_NEAR(map->centerGeoPoint().lat, 46.96, 1e-6);
    EXPECT_TRUE(paintedIn(pixelsOf(UXKitButtonAdditions::imageForState(locationButton, 0)), tint));

    userLocation->completion();
    EXPECT_EQ(pixelsOf(UXKitButtonAdditions::imageForState(locationButton, 0)), normal);
    // Only the location button changed.
    EXPECT_EQ(pixelsOf(UXKitButtonAdditions::imageForState(buttons->buttons().first(), 0)), normal);
}

TEST_F(MyDocumentZoomTest, ARequestEndingWithoutALocationLeavesTheMapAndGivesTheIconBack)
{
    const QImage normal = pixelsOf(UXKitButtonAdditions::imageForState(locationButton, 0));
    const GeoPoint centre = map->centerGeoPoint();
    document->map().zoomToCurrentLocation(nullptr);
    // A second request while the first runs keeps the button's own image, not the tinted one.
    document->map().zoomToCurrentLocation(nullptr);
    // Both requests went out, but the double holds the callbacks of the second alone, so the
    // completion below ends that one. Had the second request saved the tinted picture as the
    // button's own, the comparison with normal would fail.
    ASSERT_EQ(userLocation->requests.size(), 2);
    userLocation->completion();
    // The user is told why the map stayed; the alert shows itself a moment later.
    clock.advanceSeconds(1);
    // The test runs the main queue by hand after moving the clock, so that the delayed alert comes
    // due without real waiting.
    HVTaskQueue::defaultMainQueue()->updateFromTimer();
    EXPECT_TRUE(moraveltest::dismissDialogShowing(QStringLiteral("Your position is not known")));
    EXPECT_EQ(pixelsOf(UXKitButtonAdditions::imageForState(locationButton, 0)), normal);
    // Compared exactly and not within a tolerance, because the map must not have moved at all.
    EXPECT_EQ(map->centerGeoPoint().lat, centre.lat);
    EXPECT_EQ(map->centerGeoPoint().lon, centre.lon);

    // A request that ends after the window let go of its map and bar changes nothing.
    document->map().zoomToCurrentLocation(nullptr);
    // The double still holds the callbacks of the running request, so the two calls below arrive
    // after the map and the bar are gone and must not touch either.
    document->setMapView(nullptr);
    map->dispose();
    map.reset();
    document->map().setButtonArray(nullptr);
    buttons.reset();
    userLocation->update(platform::Location(46.95, 7.45));
    userLocation->completion();
    // TearDown disposes the map unconditionally and needs one to work on.
    map = std::make_unique<MapView>();
}

} // namespace MyDocumentZoomTests
