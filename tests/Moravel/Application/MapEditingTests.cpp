#include "WindowSuite.h"

#include "GeoViewPackage/MapView.h"
#include "ShotSupport.h"
#include "SidePanels/MRLayoutElementController.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/Bundle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

namespace MapEditingTestsFile {

using namespace windowsuite;

class MapEditingTest : public WindowSuiteTest
{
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
        const auto visible = document->mapView()->visibleSections();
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
    QLabel *status = document->statusTextField();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), warning);

    // What follows the click (deferred selection updates, the line cleared for no selection)
    // leaves the warning: all of it was queued by the click and has run once the queues drained.
    ASSERT_TRUE(drainMainQueues());
    model->setSelectedWayPoints({});
    model->setSelectedSections({});
    document->updateStatusText();
    EXPECT_EQ(status->text(), warning);
    EXPECT_TRUE(document->isHoldingWarning());

    // The next click answers it: with Ctrl it splits the section at a new way point.
    QTest::mouseClick(document->mapView(), Qt::LeftButton, Qt::ControlModifier, onSection);
    EXPECT_TRUE(waitUntil([&] { return wayPointCount(document) == 3; })) << wayPointCount(document);
    EXPECT_FALSE(document->isHoldingWarning());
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
        const auto visible = document->mapView()->visibleWayPoints();
        return visible && visible->contains(from) && visible->contains(to);
    }));

    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 4));
    MapView *map = document->mapView();
    ASSERT_EQ(map->interactionMode(), MapView::MVLayoutSectionMode);
    const auto controller = map->layoutElementController();
    ASSERT_NE(controller, nullptr);
    // The pointer moving over the map without a button held.
    const auto hover = [map](QPoint point) {
        QMouseEvent event(QEvent::MouseMove, QPointF(point), QPointF(point), QPointF(map->mapToGlobal(point)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(map, &event);
    };

    clickMap(document, {200, 300});
    ASSERT_TRUE(controller->hasLayoutSection());
    EXPECT_EQ(controller->layoutSection()->startWayPoint(), from);
    hover({350, 200});
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, {350, 200});
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->layoutSection()->trackPointCount(), 3u);
    hover({450, 260});
    map->repaint();
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("section-being-drawn"));

    hover({500, 300});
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
        const auto visible = map->visibleSections();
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

} // namespace MapEditingTestsFile
