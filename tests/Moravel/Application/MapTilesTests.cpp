#include "WindowSuite.h"

#include "Document/MRDocumentMap.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DocumentSourceController.h"

#include "GeoViewPackage/MapView.h"

#include "HVButtonArray.h"
#include "Platform/AppKit/Button.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

namespace MapTilesTestsFile {

using namespace windowsuite;

// The map of a new document window as the user sees it: what the window system was last given
// to show, not a fresh rendering, so that a map that forgets to redraw after its tiles arrived
// shows its old picture here too.
class MapTilesTest : public WindowSuiteTest
{
protected:
    static QImage shownPicture(MapView *map)
    {
        QWidget *window = map->window();
        const QPoint origin = map->mapTo(window, QPoint(0, 0));
        const QPixmap picture = window->screen()->grabWindow(window->winId(), origin.x(), origin.y(), map->width(),
                                                             map->height());
        return picture.toImage();
    }

    // Points of the map away from the zoom bar (top right), the scale bracket (bottom left) and
    // the attribution (bottom right), each at least 3 pixels inside the tile it shows.
    static QList<QPoint> probePoints(MapView *map)
    {
        QList<QPoint> points;
        const int w = map->width();
        const int h = map->height();
        for (int i = 1; i <= 5; ++i) {
            for (int j = 1; j <= 4; ++j) {
                const QPoint point(w * i / 8, h * j / 6);
                const LocalTilesServer::Tile tile = tileAt(map, point);
                const CGRect rect = CGRectStandardize(map->screenRectForGeoRect(LocalTilesServer::geoRectForTile(tile)));
                const CGPoint view = map->viewPointFromWidgetPoint(point);
                if (view.x > CGRectGetMinX(rect) + 3 && view.x < CGRectGetMaxX(rect) - 3
                    && view.y > CGRectGetMinY(rect) + 3 && view.y < CGRectGetMaxY(rect) - 3)
                    points.append(point);
            }
        }
        return points;
    }

    static LocalTilesServer::Tile tileAt(MapView *map, QPoint point)
    {
        const GeoPoint geoPoint = map->geoPointForScreenPoint(map->viewPointFromWidgetPoint(point));
        return LocalTilesServer::tileForGeoPoint(geoPoint, map->zoomLevel());
    }

    // The probes whose pixel is not the colour of the map level's tile under them, as text.
    static QStringList wrongProbes(MapView *map)
    {
        const QImage picture = shownPicture(map);
        QStringList wrong;
        for (const QPoint &point : probePoints(map)) {
            const QColor expected = LocalTilesServer::colorForTile(tileAt(map, point));
            const QColor pixel = picture.pixelColor(point);
            if (std::abs(pixel.red() - expected.red()) > 2 || std::abs(pixel.green() - expected.green()) > 2
                || std::abs(pixel.blue() - expected.blue()) > 2)
                wrong.append(QStringLiteral("(%1,%2) %3 instead of %4")
                                 .arg(point.x())
                                 .arg(point.y())
                                 .arg(pixel.name(), expected.name()));
        }
        return wrong;
    }

    // Waits for the pipeline to have no tile queued, then (generously) for the shown map to be
    // the level's tiles; answers the probes still wrong.
    static QStringList wrongProbesOnceTilesArrived(MapView *map)
    {
        const auto &tiles = running().tiles;
        EXPECT_TRUE(waitUntil([&] { return !tiles->waitingForImages(); }, 20000)) << tiles->queuedTiles().size();
        QStringList wrong;
        waitUntil(
            [&] {
                wrong = wrongProbes(map);
                return wrong.isEmpty();
            },
            10000);
        return wrong;
    }

    static platform::Button *zoomButton(const std::shared_ptr<MyDocument> &document, int tag)
    {
        HVButtonArray *bar = document->map().buttonArray();
        if (!bar)
            return nullptr;
        for (platform::Button *button : bar->findChildren<platform::Button *>()) {
            if (button->tag() == tag)
                return button;
        }
        return nullptr;
    }
};

// The document's map shows the tiles of its level after start-up, after "+" and "−" on the
// zoom bar and after a wheel scroll, each once the tiles have arrived and without a resize.
TEST_F(MapTilesTest, TheMapShowsTheNewTilesAfterEachZoomAndScroll)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_NE(map, nullptr);
    ASSERT_GE(probePoints(map).size(), 8);
    // The left column opens on the activities panel, whose toolbar and first (empty) selection
    // lay the window out once more; the map's size counts from then (newDocument waited for
    // that).
    ASSERT_TRUE(waitUntil([&] {
        const auto sources = document->panelHost().sourceController();
        const auto *diary = sources ? sources->diaryBrowser() : nullptr;
        return diary && diary->toolbarView();
    }));
    const QSize size = map->size();

    EXPECT_EQ(wrongProbesOnceTilesArrived(map), QStringList()) << "after start-up";
    // A new map opens on the city of the time zone at the coarsest level; the steps below start
    // in the middle of the range, where they can go both ways.
    document->map().setSliderZoomLevel(MRDocumentMap::SliderZoomBase - 5.0);
    ASSERT_EQ(map->zoomLevel(), 5);
    EXPECT_EQ(wrongProbesOnceTilesArrived(map), QStringList()) << "at level 5";
    const long startLevel = map->zoomLevel();

    platform::Button *zoomIn = zoomButton(document, 0);
    platform::Button *zoomOut = zoomButton(document, 1);
    ASSERT_NE(zoomIn, nullptr);
    ASSERT_NE(zoomOut, nullptr);

    QTest::mouseClick(zoomIn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return map->zoomLevel() == startLevel - 1; })) << map->zoomLevel();
    EXPECT_EQ(wrongProbesOnceTilesArrived(map), QStringList()) << "after +";

    QTest::mouseClick(zoomOut, Qt::LeftButton);
    QTest::mouseClick(zoomOut, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return map->zoomLevel() == startLevel + 1; })) << map->zoomLevel();
    EXPECT_EQ(wrongProbesOnceTilesArrived(map), QStringList()) << "after −";

    // Jumps over several levels, as the scale slider makes them: the tiles of a level drawn
    // small (under half their size) show whole from their first drawing.
    for (const long level : {startLevel - 2, startLevel + 3}) {
        document->map().setSliderZoomLevel(MRDocumentMap::SliderZoomBase - double(level));
        ASSERT_EQ(map->zoomLevel(), level);
        EXPECT_EQ(wrongProbesOnceTilesArrived(map), QStringList()) << "after the slider to level " << level;
    }

    // A wheel scroll far beyond the tiles loaded around the view: three map widths sideways.
    const GeoPoint before = map->centerGeoPoint();
    const QPointF at(map->width() / 2.0, map->height() / 2.0);
    for (int step = 0; step < 12; ++step) {
        QWheelEvent wheel(at, map->mapToGlobal(at), QPoint(-map->width() / 4, 0), QPoint(-map->width() / 4 * 8, 0),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(map, &wheel);
        // Each step as its own turn of the loop, as a wheel's events arrive.
        ASSERT_TRUE(drainMainQueues(1));
    }
    ASSERT_TRUE(waitUntil([&] { return std::abs(map->centerGeoPoint().lon - before.lon) > 0.01; }, 5000));
    EXPECT_EQ(wrongProbesOnceTilesArrived(map), QStringList()) << "after a scroll";
    EXPECT_EQ(map->size(), size);
}

} // namespace MapTilesTestsFile

