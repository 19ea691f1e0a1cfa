#include "WindowSuite.h"

#include "GeoViewPackage/MapView.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"

#include <QEvent>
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
};

// The route shown on the map takes a new path undoably (as committing an edit of it does), and
// the path comes back with Edit ▸ Undo: each time the map draws the route again.
TEST_F(PreviewRouteWindowTest, TheMapRedrawsThePreviewRouteWhenItsPathIsReplaced)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto route = addSelectedRoute(document, QStringLiteral("Ridge"));
    ASSERT_NE(route, nullptr);
    MapView *map = document->mapView();
    ASSERT_EQ(map->previewRoute(), route);
    ASSERT_TRUE(waitForWindowToSettle(document));
    const double distance = route->distance();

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

    const int beforeUndo = counter.paints();
    ASSERT_TRUE(choose(QStringLiteral("undo:")));
    EXPECT_DOUBLE_EQ(route->distance(), distance);
    ASSERT_TRUE(drainMainQueues());
    EXPECT_GT(counter.paints(), beforeUndo);
}

} // namespace PreviewRouteWindowTestsFile
