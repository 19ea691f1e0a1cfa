/*
 * Checks the inspector window that follows the main window's document and shows rows for its
 * selected way points, sections and routes. The tests change a model's selection, move a manual
 * clock and run the main task queue by hand, because the inspector rebuilds its rows in delayed
 * tasks. They then look at which of two views, the empty one or the grid, sits in the central
 * widget and what the grid contains. Edits, undo and the stored window corner are checked along
 * the same path from inspector to document and defaults.
 */
#include "SidePanels/ModelInspectorController.h"

#include "Document/MyDocument.h"
#include "Document/PreferenceController.h"
#include "HVExtendedArrayController.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "ManualClockScope.h"
#include "RouteFixtures.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace ModelInspectorControllerTestsFile {

// A registered document whose window is the main window, with a way point, a section and a
// route; nothing selected.
struct InspectedDocument
{
    // The window is attached and the controllers are set up before anything is added. With empty
    // selections allowed and inserted objects left unselected, the additions below cannot leave a
    // selection that a test did not ask for.
    InspectedDocument()
    {
        document->setDocumentWindow(&window);
        model = document->modelController();
        for (const auto &controller :
             {document->wayPointsController(), document->sectionsController(), document->routesController()}) {
            controller->setAvoidsEmptySelection(false);
            controller->setSelectsInsertedObjects(false);
        }
        wayPoint = routetest::wayPoint(0, 0, QStringLiteral("Bridge"));
        const auto end = routetest::wayPoint(100, 0, QStringLiteral("Mill"));
        model->addWayPoints({wayPoint, end});
        // The objects build on each other: the section joins the two way points, and the route is
        // made from that section. The model therefore holds two way points, one section and one
        // route.
        section = routetest::section(wayPoint, end);
        model->addSection(section);
        route = MRRoute::routeWithSection(section);
        route->setName(QStringLiteral("Morning loop"));
        model->addRoute(route);
        model->setSelectionToNone();
    }
    // The window is detached before the document is disposed, while both still exist.
    ~InspectedDocument()
    {
        document->setDocumentWindow(nullptr);
        document->dispose();
    }

    // Declared before the document, so the window is destroyed after it.
    QMainWindow window;
    std::shared_ptr<MyDocument> document = MyDocument::create();
    std::shared_ptr<MRModelController> model;
    routetest::WayPointPtr wayPoint;
    MRSectionPtr section;
    std::shared_ptr<MRRoute> route;
};

class ModelInspectorControllerTest : public ::testing::Test
{
public:
    // The members are built before this body runs, so the inspector already exists when the bundle
    // name is set and the defaults are cleared. The tests show it only afterwards. A corner left
    // in the defaults by an earlier test would otherwise place this window.
    ModelInspectorControllerTest()
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        platform::UserDefaults::standard().removeObjectForKey(ModelInspectorController::WindowLocationKey);
        platform::UserDefaults::standard().removeObjectForKey(PreferenceController::SpeedUnitsKey);
        platform::Application::setMainWindow(&first.window);
    }
    // This body runs before any member is destroyed, so the inspector is hidden and closed while
    // the document and the clock are still there. The main window is cleared before the window it
    // points to goes away.
    ~ModelInspectorControllerTest() override
    {
        inspector->hideWindow(nullptr);
        inspector->close();
        platform::Application::setMainWindow(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(PreferenceController::SpeedUnitsKey);
        platform::Bundle::setMainBundleName({});
    }

    // Moving the clock alone runs nothing; the queue has to be updated for tasks that have become
    // due. No real time passes, so the delays in the tests are exact.
    void advance(double seconds)
    {
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }
    // The inspector swaps its two views in and out of the central widget, so the parent tells
    // which one is in use.
    bool showsGrid() const { return inspector->selectionInspector()->parentWidget() == inspector->centralWidget(); }
    bool showsEmptyView() const { return inspector->emptyInspector()->parentWidget() == inspector->centralWidget(); }
    // Keeps the order of the rows in the grid, so a comparison also checks the order of the
    // groups.
    QStringList headers() const
    {
        QStringList found;
        for (const auto &row : inspector->selectionInspector()->content())
            if (row->contentViewType() == HVModelDisplayGroupHeaderType)
                found << row->identifier();
        return found;
    }
    // Gives null when there is no row with this identifier.
    QWidget *control(const QString &identifier) const
    {
        const auto row = inspector->selectionInspector()->rowWithIdentifier(identifier);
        return row ? row->contentView() : nullptr;
    }
    // An absent row and a label that is not a QLabel both give an empty string, which fails a
    // comparison with a real text.
    QString label(const QString &identifier) const
    {
        const auto row = inspector->selectionInspector()->rowWithIdentifier(identifier);
        const auto *field = row ? qobject_cast<QLabel *>(row->labelView()) : nullptr;
        return field ? field->text() : QString();
    }

    // The clock comes first so that the document and the inspector are created under manual time
    // and destroyed before it ends.
    ManualClockScope clock;
    InspectedDocument first;
    std::shared_ptr<ModelInspectorController> inspector = std::make_shared<ModelInspectorController>();
};

} // namespace ModelInspectorControllerTestsFile

using namespace ModelInspectorControllerTestsFile;

TEST_F(ModelInspectorControllerTest, ShowsTheEmptyViewUntilSomethingIsSelectedThenTheGroupsInOrder)
{
    inspector->showInspectorForDocument(first.document.get());
    EXPECT_TRUE(inspector->QWidget::isVisible());
    EXPECT_TRUE(showsEmptyView());
    EXPECT_EQ(inspector->centralWidget()->height(), inspector->emptyInspector()->height());

    // The selection is made in the reverse of the expected group order, so the headers cannot
    // simply follow the order of selecting.
    first.model->setSelectedWayPoint(first.wayPoint);
    first.model->setSelectedSection(first.section);
    first.model->setSelectedRoute(first.route);
    advance(0.3);
    EXPECT_TRUE(showsEmptyView()) << "the rebuild waits half a second after a selection change";
    // The two steps add up to 0.6 seconds, just past the half second that the first step of 0.3
    // did not reach.
    advance(0.3);
    ASSERT_TRUE(showsGrid());
    EXPECT_EQ(headers(), (QStringList{"route", "track", "waypoint"}));
    EXPECT_EQ(inspector->centralWidget()->height(), inspector->selectionInspector()->height());

    // The rows show and edit the selected objects.
    auto *name = qobject_cast<QLineEdit *>(control(QStringLiteral("route.name")));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Morning loop"));
    // No time is advanced here: a change to the object must reach the field at once, without a
    // rebuild.
    first.wayPoint->setValueForKey(QStringLiteral("Old Bridge"), QStringLiteral("name"));
    EXPECT_EQ(qobject_cast<QLineEdit *>(control(QStringLiteral("waypoint.name")))->text(), QStringLiteral("Old Bridge"));
    // With the old text selected, the first key replaces it; without this the new name would be
    // mixed with "Morning loop".
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Evening loop")); // written with every key
    EXPECT_EQ(first.route->name(), QStringLiteral("Evening loop"));

    // Only the way point left: one group.
    first.model->setSelectedSections({});
    first.model->setSelectedRoutes({});
    advance(0.6);
    EXPECT_EQ(headers(), QStringList{"waypoint"});
    // Emptying the selection waits for the same delay before the empty view returns.
    first.model->setSelectionToNone();
    advance(0.6);
    EXPECT_TRUE(showsEmptyView());
}

TEST_F(ModelInspectorControllerTest, ThePaceUnitRelabelsTheSpeedRow)
{
    // The route is selected before the inspector is shown, so the row is there at once and its
    // label can be read without moving the clock.
    first.model->setSelectedRoute(first.route);
    inspector->showInspectorForDocument(first.document.get());
    const QString pace = HVStringLocalizer::localize(QStringLiteral("pace:"), inspector.get());
    const QString speed = HVStringLocalizer::localize(QStringLiteral("speedAbbr:"), inspector.get());
    // If both texts were equal, for instance because a table was not found, the relabelling could
    // not be seen.
    ASSERT_NE(pace, speed);
    EXPECT_EQ(label(QStringLiteral("route.speed")), speed);

    platform::UserDefaults::standard().setString(QStringLiteral("Time"), PreferenceController::SpeedUnitsKey);
    // A change of unit is taken up within 0.2 seconds, well before the half second that a
    // selection change needs.
    advance(0.2);
    EXPECT_EQ(label(QStringLiteral("route.speed")), pace);
}

TEST_F(ModelInspectorControllerTest, FollowsTheMainWindowAndHidesOnClose)
{
    InspectedDocument second;
    // Selected before the switch, so the new document's group appears 0.2 seconds after it becomes
    // the observed one.
    second.model->setSelectedWayPoint(second.wayPoint);
    inspector->showInspectorForDocument(first.document.get());
    EXPECT_EQ(inspector->observedDocument(), first.document.get());

    platform::Application::setMainWindow(&second.window);
    EXPECT_EQ(inspector->observedDocument(), second.document.get());
    advance(0.2);
    EXPECT_EQ(headers(), QStringList{"waypoint"});

    // The close button hides it; it stops following the document and keeps its controller.
    EXPECT_FALSE(inspector->QWidget::close());
    EXPECT_FALSE(inspector->QWidget::isVisible());
    EXPECT_EQ(inspector->observedDocument(), nullptr);
    EXPECT_TRUE(inspector->selectionInspector()->content().isEmpty());

    // The first window becomes the main one again before the second document, a local, is
    // destroyed at the end of the test.
    platform::Application::setMainWindow(&first.window);
    inspector->showInspectorForDocument(first.document.get());
    EXPECT_TRUE(inspector->QWidget::isVisible());
    EXPECT_EQ(inspector->observedDocument(), first.document.get());
    EXPECT_TRUE(showsEmptyView());
}

TEST_F(ModelInspectorControllerTest, UndoAndRedoActOnTheObservedDocument)
{
    inspector->showInspectorForDocument(first.document.get());
    const auto undoManager = first.document->hvUndoManager();
    // Clears whatever building the fixture may have registered, so that undo and redo both start
    // out disabled.
    undoManager->removeAllActions();
    EXPECT_FALSE(inspector->validateAction(QStringLiteral("undo:")));
    EXPECT_FALSE(inspector->validateAction(QStringLiteral("redo:")));
    // An action unrelated to the undo stack stays enabled even when there is nothing to undo.
    EXPECT_TRUE(inspector->validateAction(QStringLiteral("showHelp:")));

    first.model->undoableAddWayPointAtGeoPoint(routetest::at(500, 500), QStringLiteral("New"));
    // Bridge and Mill come from the fixture and New is the third, so undo must bring the count to
    // 2 and redo back to 3.
    ASSERT_EQ(first.model->wayPoints().size(), 3);
    EXPECT_TRUE(inspector->validateAction(QStringLiteral("undo:")));
    inspector->performAction(QStringLiteral("undo:"), nullptr);
    EXPECT_EQ(first.model->wayPoints().size(), 2);
    EXPECT_TRUE(inspector->validateAction(QStringLiteral("redo:")));
    inspector->performAction(QStringLiteral("redo:"), nullptr);
    EXPECT_EQ(first.model->wayPoints().size(), 3);
}

TEST_F(ModelInspectorControllerTest, KeepsItsTopLeftCornerWhereTheUserPutIt)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // A stored corner at y 0 was never really saved: ignored.
    defaults.setString(QStringLiteral("{300, 0}"), ModelInspectorController::WindowLocationKey);
    inspector->showInspectorForDocument(first.document.get());
    EXPECT_NE(inspector->pos().x(), 300);

    inspector->move(120, 140);
    // The frame's top edge is noted before the grid is built. The rebuild changes the height, and
    // a window that grew upwards would move this value.
    const int top = inspector->frameGeometry().top();
    first.model->setSelectedWayPoint(first.wayPoint);
    advance(0.6);
    ASSERT_TRUE(showsGrid());
    EXPECT_EQ(inspector->frameGeometry().top(), top) << "growing keeps the top edge";
    // The corner is stored as text in the form "{x, y}", taken from the frame and not from the
    // content area. A frame at 120, 140 gives "{120, 140}".
    EXPECT_EQ(defaults.objectForKey(ModelInspectorController::WindowLocationKey).toString(),
              QStringLiteral("{%1, %2}").arg(inspector->frameGeometry().x()).arg(top));

    auto next = std::make_shared<ModelInspectorController>();
    // Loading is enough to place the window at the stored corner; it is never shown. The fixture
    // closes only its own inspector, so this one is closed here.
    next->loadNib();
    EXPECT_EQ(next->frameGeometry().topLeft(), inspector->frameGeometry().topLeft());
    next->close();
}

// Needs no document or clock, so it runs without the fixture. The codes are compared as a list,
// which fixes their order as well as their values.
TEST(ModelInspectorControllerLabelColors, OffersTheNineColoursInOrderWithSwatches)
{
    auto inspector = std::make_shared<ModelInspectorController>();
    QList<unsigned> codes;
    for (const QVariant &entry : inspector->labelColors()) {
        const QVariantMap colour = entry.toMap();
        codes << colour.value(QStringLiteral("value")).toUInt();
        // An entry without an image yields a null icon here and fails the check.
        EXPECT_FALSE(colour.value(QStringLiteral("image")).value<QIcon>().isNull());
    }
    EXPECT_EQ(codes, (QList<unsigned>{111, 120, 220, 210, 211, 200, 212, 101, 10}));
    const QImage swatch = ModelInspectorController::imageForLabelColor(200).pixmap(QSize(18, 12)).toImage();
    EXPECT_EQ(swatch.pixelColor(0, 0).alpha(), 0) << "the corners stay clear";
    // The point 9, 6 is the middle of the 18 by 12 swatch, so it must be painted while the corner
    // is transparent.
    EXPECT_GT(swatch.pixelColor(9, 6).alpha(), 0);
}
