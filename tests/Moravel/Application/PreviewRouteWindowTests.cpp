#include "WindowSuite.h"

#include "GeoViewPackage/MapView.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"

#include <QEvent>
#include <QImage>
#include <QObject>

namespace PreviewRouteWindowTestsFile {

using namespace windowsuite;

// Counts what the map puts on the screen.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints() const { return _paints; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++_paints;
        return false;
    }

private:
    int _paints = 0;
};

class PreviewRouteWindowTest : public WindowSuiteTest
{
protected:
    // What the map shows: drawn as a paint draws it, from the pixels it keeps between paints.
    static QImage shown(MapView *map) { return map->grab().toImage(); }
    // What the map draws from scratch from what it holds now.
    static QImage drawnAnew(MapView *map)
    {
        map->flushDisplayCaches();
        return shown(map);
    }

    // Whether a path crosses the point: the tiles of the local server are of one colour each,
    // and a point a little above or below lies on the same tile.
    static bool drawnAt(const QImage &image, QPoint point)
    {
        const QRgb here = image.pixel(point);
        return here != image.pixel(point + QPoint(0, -12)) && here != image.pixel(point + QPoint(0, 12));
    }

    // Where a place a share of the map's width and height across lies, in the map's pixels.
    static QPoint pointAt(MapView *map, double across, double up)
    {
        return mapPointForPlace(map, map->geoPointForScreenPoint(CGPoint{map->width() * across, map->height() * up}));
    }
};

// The route shown on the map takes a new path undoably (as committing an edit of it does), and
// the path comes back with Edit ▸ Undo. Each time the map draws it again: the new path in the
// route's colours and the old one as a plain section of the network, then the old path in the
// route's colours again and the new one no longer; what it shows is what it would draw anew.
TEST_F(PreviewRouteWindowTest, TheMapRedrawsThePreviewRouteWhenItsPathIsReplaced)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto route = addSelectedRoute(document, QStringLiteral("Ridge"));
    ASSERT_NE(route, nullptr);
    MapView *map = document->mapView();
    ASSERT_EQ(map->preview().previewRoute(), route);
    ASSERT_TRUE(waitForWindowToSettle(document));
    const double distance = route->distance();
    // The route's own path runs across the middle of the map, the new one above it.
    const QPoint onOldPath = pointAt(map, 0.4, 0.5);
    const QPoint onNewPath = pointAt(map, 0.4, 0.3);
    const QImage before = shown(map);
    ASSERT_TRUE(drawnAt(before, onOldPath));
    ASSERT_FALSE(drawnAt(before, onNewPath));
    const QRgb routeColour = before.pixel(onOldPath);

    MRTrack::TrackPoints points;
    for (int i = 0; i < 2; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(
            map->geoPointForScreenPoint(CGPoint{map->width() * (0.3 + 0.4 * i), map->height() * 0.3})));
    const auto replacement = MRRoute::routeWithTrackPoints(points);
    ASSERT_NE(replacement, nullptr);

    PaintCounter counter(map);
    route->undoableSetRoute(replacement, document->undoManager());
    ASSERT_NE(route->distance(), distance);
    ASSERT_TRUE(drainMainQueues());
    EXPECT_GT(counter.paints(), 0);
    ASSERT_TRUE(waitForWindowToSettle(document));
    const QImage replaced = shown(map);
    EXPECT_TRUE(drawnAt(replaced, onNewPath));
    EXPECT_TRUE(drawnAt(replaced, onOldPath));
    EXPECT_NE(replaced.pixel(onOldPath), routeColour);
    EXPECT_TRUE(replaced == drawnAnew(map));

    const int beforeUndo = counter.paints();
    ASSERT_TRUE(choose(QStringLiteral("undo:")));
    EXPECT_DOUBLE_EQ(route->distance(), distance);
    ASSERT_TRUE(drainMainQueues());
    EXPECT_GT(counter.paints(), beforeUndo);
    ASSERT_TRUE(waitForWindowToSettle(document));
    const QImage undone = shown(map);
    EXPECT_FALSE(drawnAt(undone, onNewPath));
    EXPECT_EQ(undone.pixel(onOldPath), routeColour);
    EXPECT_TRUE(undone == drawnAnew(map));
}

} // namespace PreviewRouteWindowTestsFile
