#include "WindowSuite.h"

#include "Document/MRDocumentPrinter.h"
#include "Document/MRPrintMapWait.h"
#include "GeoViewPackage/MapView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace PrintWindowTestsFile {

using namespace windowsuite;
using Tile = LocalTilesServer::Tile;

bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

struct PrintedTile
{
    Tile tile;
    CGRect shown;
    CGPoint middle;
};

// The print view's tiles of its own level, each with the y-up view point of the middle of its
// part in the view; tiles the frame cuts to a sliver are left out.
QList<PrintedTile> tilesOfPrintView(MapView *view)
{
    QList<PrintedTile> tiles;
    const CGRect bounds = CGRectMake(0, 0, view->width(), view->height());
    for (const Tile &tile : LocalTilesServer::tilesCoveringGeoRect(view->boundsGeoRect(), view->zoomLevel())) {
        const CGRect shown =
            CGRectIntersection(CGRectStandardize(view->screenRectForGeoRect(LocalTilesServer::geoRectForTile(tile))), bounds);
        if (CGRectGetWidth(shown) >= 24 && CGRectGetHeight(shown) >= 24)
            tiles.append({tile, shown, CGPoint{CGRectGetMidX(shown), CGRectGetMidY(shown)}});
    }
    return tiles;
}

// The first page of the PDF at 72 dots per inch: one pixel for each point of the page.
QImage rasterise(const QString &pdf, const QString &folder)
{
    const QString stem = QDir(folder).filePath(QStringLiteral("page"));
    QProcess process;
    process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                               QStringLiteral("-singlefile"), pdf, stem});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QImage(stem + QStringLiteral(".png"));
}

class PrintWindowTest : public WindowSuiteTest
{
protected:
    void TearDown() override
    {
        const auto &tiles = running().tiles;
        tiles->holdTiles(nullptr);
        tiles->setFailingTiles(nullptr);
        // The tiles this test failed are forgotten, so that later maps load them.
        for (const Tile &tile : touched)
            tiles->removeGeoImagesFromCacheForGeoRect(LocalTilesServer::geoRectForTile(tile), tile.level,
                                                      MRMapBestAvailableQuality);
        WindowSuiteTest::TearDown();
    }

    QList<Tile> touched;
    QTemporaryDir folder;
};

// The print is made while none of its own level's tiles are in, and only coarser ones are
// cached (those of the level a map shows its low-res layer from): the page waits for its tiles,
// shows them where they arrived and the map's plain fill where one failed, and shows nothing of
// the coarser level.
TEST_F(PrintWindowTest, ThePrintWaitsForItsOwnLevelsTilesAndShowsNoOtherLevel)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_TRUE(waitForWindowToSettle(document));
    const auto &tiles = running().tiles;
    const long printLevel = std::max(3L, map->zoomLevel() - 1);
    const long coarserLevel = printLevel + 3;

    // Far around what the screen shows, so that the print's whole tiles lie inside.
    GeoRect around = map->visibleGeoRect();
    const double width = around.topRight.lon - around.botLeft.lon;
    const double height = around.topRight.lat - around.botLeft.lat;
    around.botLeft.lon -= width;
    around.botLeft.lat -= height;
    around.topRight.lon += width;
    around.topRight.lat += height;
    around = HVCappedGeoRect(around);
    tiles->removeGeoImagesFromCacheForGeoRect(around, printLevel, MRMapBestAvailableQuality);
    tiles->preloadGeoRect(around, coarserLevel);
    tiles->holdTiles([printLevel](const Tile &tile) { return tile.level == printLevel; });

    ASSERT_TRUE(choose(QStringLiteral("printDocument:")));
    auto *panel = qobject_cast<QPrintDialog *>(waitForDialog(QStringLiteral("printPanel")));
    ASSERT_NE(panel, nullptr);
    const QString pdf = folder.filePath(QStringLiteral("Map.pdf"));
    panel->printer()->setOutputFormat(QPrinter::PdfFormat);
    panel->printer()->setOutputFileName(pdf);
    const QRectF paper = panel->printer()->pageLayout().paintRect(QPageLayout::Point);
    panel->done(QDialog::Accepted);

    // The print waits, with its progress over the window, which still takes the user's commands.
    auto *progress = qobject_cast<QProgressDialog *>(waitForDialog(MRPrintMapWait::PanelName));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->value(), 0);
    ASSERT_TRUE(drainMainQueues());
    EXPECT_FALSE(QFileInfo::exists(pdf));
    if (const QString shots = qEnvironmentVariable("MORAVEL_SHOT_DIR"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QDir(shots).filePath(QStringLiteral("print-waits-for-map.png")));
    }

    MapView *view = document->printer().printView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->zoomLevel(), printLevel);
    const QList<PrintedTile> printed = tilesOfPrintView(view);
    ASSERT_GE(printed.size(), 4);
    const int viewHeight = view->height();
    const double scale = std::min(paper.width() / view->width(), paper.height() / view->height());
    // Every third tile fails; the others arrive.
    const auto fails = [](const Tile &tile) { return (tile.column + tile.row) % 3 == 0; };
    QList<QColor> coarserColours;
    for (const Tile &tile : LocalTilesServer::tilesCoveringGeoRect(view->boundsGeoRect(), coarserLevel))
        coarserColours.append(LocalTilesServer::colorForTile(tile));
    for (const PrintedTile &entry : printed)
        touched.append(entry.tile);
    tiles->setFailingTiles(fails);
    tiles->holdTiles(nullptr);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(pdf).size() > 0; }, 15000));
    EXPECT_TRUE(waitUntil([&] { return !progress || !progress->isVisible(); }));

    const QImage page = rasterise(pdf, folder.path());
    ASSERT_FALSE(page.isNull());
    if (const QString shots = qEnvironmentVariable("MORAVEL_SHOT_DIR"); !shots.isEmpty())
        page.save(QDir(shots).filePath(QStringLiteral("printed-map.png")));
    const auto pagePoint = [&](CGPoint viewPoint) {
        return QPoint(int(std::lround(paper.left() + viewPoint.x * scale)),
                      int(std::lround(paper.top() + (viewHeight - viewPoint.y) * scale)));
    };
    QList<QColor> ownColours{QColor(Qt::white)};
    for (const PrintedTile &entry : printed) {
        const QColor shown = page.pixelColor(pagePoint(entry.middle));
        const QColor expected = fails(entry.tile) ? QColor(Qt::white) : LocalTilesServer::colorForTile(entry.tile);
        ownColours.append(expected);
        EXPECT_TRUE(near(shown, expected)) << "tile " << entry.tile.column << "," << entry.tile.row << ": "
                                           << shown.name().toStdString() << " instead of "
                                           << expected.name().toStdString();
    }
    // Nowhere on the map a tile of the coarser level: looked for inside each of the print's tiles,
    // away from their edges (where neighbours blend) and above the legend strip along the bottom;
    // a colour that is also one of the print's own cannot tell them apart, and is not looked for.
    int coarserPixels = 0;
    for (const PrintedTile &entry : printed) {
        const QPoint topLeft = pagePoint({CGRectGetMinX(entry.shown), CGRectGetMaxY(entry.shown)});
        const QPoint bottomRight = pagePoint({CGRectGetMaxX(entry.shown), std::max(CGRectGetMinY(entry.shown), 24.0)});
        for (int y = topLeft.y() + 3; y < bottomRight.y() - 3; y += 2)
            for (int x = topLeft.x() + 3; x < bottomRight.x() - 3; x += 2) {
                const QColor pixel = page.pixelColor(x, y);
                for (const QColor &coarser : coarserColours)
                    if (near(pixel, coarser, 2)
                        && std::none_of(ownColours.begin(), ownColours.end(),
                                        [&](const QColor &own) { return near(own, coarser, 6); }))
                        ++coarserPixels;
            }
    }
    EXPECT_EQ(coarserPixels, 0);
}

} // namespace PrintWindowTestsFile
