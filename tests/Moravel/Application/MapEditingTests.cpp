#include "WindowSuite.h"

#include "Document/MRDocumentController.h"
#include "Document/MRDocumentMessages.h"
#include "Document/PreferenceController.h"
#include "GeoViewPackage/MapView.h"
#include "ShotSupport.h"
#include "UnitSystemScope.h"
#include "GeoViewPackage/MRLayoutElementController.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/Bundle.h"

#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

namespace MapEditingTestsFile {

using namespace windowsuite;

class MapEditingTest : public WindowSuiteTest
{
protected:
    // The pointer moving over the map without a button held.
    static void hover(MapView *map, QPoint point)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(point), QPointF(point), QPointF(map->mapToGlobal(point)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(map, &event);
    }
};

// A click with the way point tool on a section is refused with a warning that names the key
// which splits the section; the warning stays until the user's next click or key, whatever the
// selection updates after the refused click say, and Ctrl+click then splits the section.
TEST_F(MapEditingTest, TheWarningOnASectionStaysUntilTheNextClickWhichSplitsWithCtrl)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 3));
    clickMap(document, {200, 300});
    clickMap(document, {500, 300});
    const auto model = document->modelController();
    ASSERT_EQ(model->wayPoints().size(), 2);
    // Drawing sections is the route editor's; the section stands in for one drawn there.
    const auto section = model->addSectionFrom(model->wayPoints().at(0), model->wayPoints().at(1));
    ASSERT_NE(section, nullptr);
    // The map takes the section among its visible elements in its deferred update.
    ASSERT_TRUE(waitUntil([&] {
        const auto visible = document->mapView()->visibleElements().visibleSections();
        return visible && visible->contains(section);
    }));

    // The section's middle, wherever the map shows it now: a late answer of the user's location
    // may still move a new document's map.
    const GeoPoint a = model->wayPoints().at(0)->geoPosition();
    const GeoPoint b = model->wayPoints().at(1)->geoPosition();
    GeoPoint middle = a;
    middle.lat = (a.lat + b.lat) / 2;
    middle.lon = (a.lon + b.lon) / 2;
    const QPoint onSection = mapPointForPlace(document->mapView(), middle);
    clickMap(document, onSection);
    EXPECT_EQ(wayPointCount(document), 2);
    const QString warning =
        platform::Bundle::main().stringsTable(QString()).value(QStringLiteral("canNotPlaceWayPointWithoutSplit"));
    EXPECT_TRUE(warning.contains(QStringLiteral("Ctrl"))) << warning.toStdString();
    QLabel *status = document->messages().statusTextField();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), warning);

    // What follows the click (deferred selection updates, the line cleared for no selection)
    // leaves the warning: all of it was queued by the click and has run once the queues drained.
    ASSERT_TRUE(drainMainQueues());
    model->setSelectedWayPoints({});
    model->setSelectedSections({});
    document->messages().updateStatusText();
    EXPECT_EQ(status->text(), warning);
    EXPECT_TRUE(document->messages().isHoldingWarning());

    // The next click answers it: with Ctrl it splits the section at a new way point.
    QTest::mouseClick(document->mapView(), Qt::LeftButton, Qt::ControlModifier, onSection);
    EXPECT_TRUE(waitUntil([&] { return wayPointCount(document) == 3; })) << wayPointCount(document);
    EXPECT_FALSE(document->messages().isHoldingWarning());
    EXPECT_TRUE(waitUntil([&] { return status->text() != warning; })) << status->text().toStdString();
}


// With the section tool the user draws a section: a click on one way point starts it, the line
// follows the pointer, a click in open country fixes a bend, and a click on the other way point
// ends it there. The section is in the document then, selected, and Undo takes it out again.
TEST_F(MapEditingTest, TheSectionToolDrawsASectionBetweenTwoWayPoints)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 3));
    clickMap(document, {200, 300});
    clickMap(document, {500, 300});
    const auto model = document->modelController();
    ASSERT_EQ(model->wayPoints().size(), 2);
    const auto from = model->wayPoints().at(0);
    const auto to = model->wayPoints().at(1);
    ASSERT_TRUE(waitUntil([&] {
        const auto visible = document->mapView()->visibleElements().visibleWayPoints();
        return visible && visible->contains(from) && visible->contains(to);
    }));

    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 4));
    MapView *map = document->mapView();
    ASSERT_EQ(map->interactionMode(), MapView::MVLayoutSectionMode);
    const auto controller = map->modeState().layoutElementController();
    ASSERT_NE(controller, nullptr);

    clickMap(document, {200, 300});
    ASSERT_TRUE(controller->hasLayoutSection());
    EXPECT_EQ(controller->layoutSection()->startWayPoint(), from);
    hover(map, {350, 200});
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, {350, 200});
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->layoutSection()->trackPointCount(), 3u);
    hover(map, {450, 260});
    map->repaint();
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("section-being-drawn"));

    hover(map, {500, 300});
    clickMap(document, {500, 300});
    EXPECT_FALSE(controller->hasLayoutSection());
    ASSERT_EQ(model->sections().size(), 1);
    const auto section = model->sections().first();
    EXPECT_EQ(section->startWayPoint(), from);
    EXPECT_EQ(section->endWayPoint(), to);
    EXPECT_EQ(section->trackPointCount(), 3u);
    EXPECT_EQ(model->selectedSection(), section);
    // The map shows the new section after its deferred update.
    EXPECT_TRUE(waitUntil([&] {
        const auto visible = map->visibleElements().visibleSections();
        return visible && visible->contains(section);
    }));
    map->repaint();
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("section-drawn"));

    // Undo from the Edit menu reopens it for drawing; the section is out of the document.
    ASSERT_TRUE(waitUntil([&] { return document->undoManager() && document->undoManager()->canUndo(); }));
    ASSERT_TRUE(choose(QStringLiteral("undo:")));
    EXPECT_TRUE(model->sections().isEmpty());
    EXPECT_TRUE(controller->hasLayoutSection());
}

// A section drawn between two way points, undone and redone from the Edit menu, is the same
// section again, with its points and length, drawn on the map; saved, closed and opened again
// from the File menu it is still there with its points, and nothing needed repairing.
TEST_F(MapEditingTest, ASectionRedoneFromTheEditMenuIsSavedAndOpenedWhole)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 3));
    clickMap(document, {200, 300});
    clickMap(document, {500, 300});
    auto model = document->modelController();
    ASSERT_EQ(model->wayPoints().size(), 2);
    const auto from = model->wayPoints().at(0);
    const auto to = model->wayPoints().at(1);
    MapView *map = document->mapView();
    ASSERT_TRUE(waitUntil([&] {
        const auto visible = map->visibleElements().visibleWayPoints();
        return visible && visible->contains(from) && visible->contains(to);
    }));

    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 4));
    ASSERT_EQ(map->interactionMode(), MapView::MVLayoutSectionMode);
    const QPoint start = mapPointForPlace(map, from->geoPosition());
    const QPoint end = mapPointForPlace(map, to->geoPosition());
    hover(map, start);
    clickMap(document, start);
    hover(map, end);
    clickMap(document, end);
    ASSERT_EQ(model->sections().size(), 1);
    const auto section = model->sections().first();
    ASSERT_EQ(section->trackPointCount(), 2u);
    const GeoPoint first = section->trackPointAtIndex(0)->geoPosition();
    const GeoPoint last = section->trackPointAtIndex(1)->geoPosition();
    const double length = section->distance();
    ASSERT_GT(length, 0);

    ASSERT_TRUE(waitUntil([&] { return document->undoManager() && document->undoManager()->canUndo(); }));
    ASSERT_TRUE(choose(QStringLiteral("undo:")));
    EXPECT_TRUE(model->sections().isEmpty());
    // From the Edit menu straight back to it: the pointer does not cross the map in between.
    ASSERT_TRUE(choose(QStringLiteral("redo:")));
    ASSERT_EQ(model->sections().size(), 1);
    EXPECT_EQ(model->sections().first(), section);
    ASSERT_EQ(section->trackPointCount(), 2u);
    EXPECT_EQ(section->startWayPoint(), from);
    EXPECT_EQ(section->endWayPoint(), to);
    EXPECT_DOUBLE_EQ(section->distance(), length);
    EXPECT_TRUE(waitUntil([&] {
        const auto visible = map->visibleElements().visibleSections();
        return visible && visible->contains(section);
    }));

    const QString path = folder.filePath(QStringLiteral("Drawn.trail"));
    ASSERT_TRUE(choose(QStringLiteral("saveDocumentAs:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("savePanel"), path));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 0 && !document->isDocumentEdited(); }));
    ASSERT_TRUE(choose(QStringLiteral("performClose:")));
    ASSERT_TRUE(waitUntil([&] { return document->isClosed(); }));
    document.reset();
    model.reset();

    ASSERT_TRUE(choose(QStringLiteral("openDocument:")));
    ASSERT_TRUE(answerFileDialog(QStringLiteral("openPanel"), path));
    std::shared_ptr<MyDocument> reopened;
    ASSERT_TRUE(waitUntil([&] {
        reopened = std::dynamic_pointer_cast<MyDocument>(
            MRDocumentController::sharedMRDocumentController()->documentForURL(QUrl::fromLocalFile(path)));
        return reopened && reopened->documentWindow() && reopened->documentWindow()->isVisible();
    }));
    EXPECT_TRUE(reopened->loader().integrityReport().isEmpty()) << reopened->loader().integrityReport().toStdString();
    EXPECT_FALSE(reopened->isDocumentEdited());
    const auto opened = reopened->modelController();
    ASSERT_EQ(opened->wayPoints().size(), 2);
    ASSERT_EQ(opened->sections().size(), 1);
    const auto kept = opened->sections().first();
    ASSERT_EQ(kept->trackPointCount(), 2u);
    EXPECT_DOUBLE_EQ(kept->trackPointAtIndex(0)->geoPosition().lat, first.lat);
    EXPECT_DOUBLE_EQ(kept->trackPointAtIndex(0)->geoPosition().lon, first.lon);
    EXPECT_DOUBLE_EQ(kept->trackPointAtIndex(1)->geoPosition().lat, last.lat);
    EXPECT_DOUBLE_EQ(kept->trackPointAtIndex(1)->geoPosition().lon, last.lon);
    EXPECT_DOUBLE_EQ(kept->distance(), length);
}

// The status line names the selection's distance; switching the units in Preferences shows it
// again in the new ones at once.
TEST_F(MapEditingTest, TheStatusLineFollowsTheUnitsChosenInPreferences)
{
    UnitSystemScope units{false};
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    // Way points put in place without the way point tool, whose hint would hold the line.
    const auto model = document->modelController();
    MapView *map = document->mapView();
    for (const QPoint point : {QPoint(200, 300), QPoint(500, 300)})
        model->addWayPoint(MRWayPoint::wayPointWithGeoPoint(placeAtMapPoint(map, point)));
    ASSERT_EQ(model->wayPoints().size(), 2);
    const auto section = model->addSectionFrom(model->wayPoints().at(0), model->wayPoints().at(1));
    ASSERT_NE(section, nullptr);
    QLabel *status = document->messages().statusTextField();
    ASSERT_NE(status, nullptr);

    const auto inMiles = [&] { return status->text().endsWith(QStringLiteral(" mi")); };
    const auto inMetres = [&] {
        const QString text = status->text();
        return text.endsWith(QStringLiteral(" km")) || text.endsWith(QStringLiteral(" m"));
    };
    model->setSelectedSection(section);
    ASSERT_TRUE(waitUntil(inMiles)) << status->text().toStdString();
    // What the units menu of Preferences does when the user picks metric, and back.
    PreferenceController::setMeasurementUnit(0);
    EXPECT_TRUE(waitUntil(inMetres)) << status->text().toStdString();
    PreferenceController::setMeasurementUnit(1);
    EXPECT_TRUE(waitUntil(inMiles)) << status->text().toStdString();
}

// Edit ▸ Undo of a section just drawn takes it off the map: where its line ran the map shows
// what it showed before, also after a zoom in; drawing goes on from the start way point once the
// pointer comes back over the map.
TEST_F(MapEditingTest, UndoOfANewSectionTakesItsLineOffTheMap)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 3));
    clickMap(document, {200, 300});
    clickMap(document, {500, 300});
    const auto model = document->modelController();
    ASSERT_EQ(model->wayPoints().size(), 2);
    const auto from = model->wayPoints().at(0);
    const auto to = model->wayPoints().at(1);
    MapView *map = document->mapView();
    GeoPoint middle = from->geoPosition();
    middle.lat = (from->geoPosition().lat + to->geoPosition().lat) / 2;
    middle.lon = (from->geoPosition().lon + to->geoPosition().lon) / 2;
    ASSERT_TRUE(waitForWindowToSettle(document));
    const QRgb before = map->grab().toImage().pixel(mapPointForPlace(map, middle));

    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 4));
    for (const auto &wayPoint : {from, to}) {
        const QPoint point = mapPointForPlace(map, wayPoint->geoPosition());
        hover(map, point);
        clickMap(document, point);
    }
    ASSERT_EQ(model->sections().size(), 1);
    ASSERT_TRUE(waitForWindowToSettle(document));
    ASSERT_NE(map->grab().toImage().pixel(mapPointForPlace(map, middle)), before);

    ASSERT_TRUE(choose(QStringLiteral("undo:")));
    ASSERT_TRUE(model->sections().isEmpty());
    ASSERT_TRUE(waitForWindowToSettle(document));
    saveSettledShot(document->documentWindow(), QStringLiteral("section-undone"));
    EXPECT_EQ(map->grab().toImage().pixel(mapPointForPlace(map, middle)), before);

    ASSERT_TRUE(choose(QStringLiteral("zoomIn:")));
    ASSERT_TRUE(waitForWindowToSettle(document));
    const QImage zoomed = map->grab().toImage();
    const QPoint onLine = mapPointForPlace(map, middle);
    // Beside the line, within the same tile on one side or the other.
    const QRgb above = zoomed.pixel(onLine - QPoint(0, 10));
    const QRgb below = zoomed.pixel(onLine + QPoint(0, 10));
    EXPECT_TRUE(zoomed.pixel(onLine) == above || zoomed.pixel(onLine) == below);

    const auto controller = map->modeState().layoutElementController();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->hasLayoutSection());
    const QPoint pointer = mapPointForPlace(map, middle) + QPoint(0, 40);
    hover(map, pointer);
    const GeoPoint mouse = controller->layoutSection()->lastTrackPoint()->geoPosition();
    const GeoPoint expected = placeAtMapPoint(map, pointer);
    EXPECT_NEAR(mouse.lat, expected.lat, 1e-6);
    EXPECT_NEAR(mouse.lon, expected.lon, 1e-6);
}

} // namespace MapEditingTestsFile
