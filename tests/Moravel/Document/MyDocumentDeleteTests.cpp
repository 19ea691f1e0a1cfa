/*
 * Deletes, duplicates and copies parts of a small route network in a document window and checks
 * what is left of it. A test takes the network as sorted text, puts a selection into the document,
 * sends a command to its route model, answers the question that may come up, and compares the text
 * again, often after undo and redo. The helpers share the model, the network the objects are
 * looked up in and the test clock. Alerts come up on that clock, so a test has to wait for a
 * dialog before it can press one of its buttons.
 */
#include "DocumentWindowFixture.h"

#include "Converter/MRGPXExchange.h"
#include "HVApplicationLocalizer.h"
#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRStringWithFormat.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRWayPoint.h"
#include "RouteNetworkFixture.h"
#include "TestSupport.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Bundle.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

namespace MyDocumentDeleteTests {

using documentwindowtest::DocumentWindowTest;
using sidepaneldoubles::SourceControllerDouble;

// The map's user as far as deleting goes: the map hands the selection back to the document.
class DeleteForwarder : public MapViewUserDelegate
{
public:
    void showWarningStatusMessage(const QString &) override {}
    void handleDeleteSelection(MapView *mapView) override
    {
        // A document that is already gone is passed over: the deletion request then has no effect.
        if (const auto target = document.lock())
            target->model().handleDeleteSelection(mapView);
    }
    // Weak, so that the map's user does not keep the document alive after the window test is done
    // with it.
    std::weak_ptr<MyDocument> document;
};

// Looks an expected title or message part up by its key, so the tests follow the wording of the
// strings table and need no change when a text is reworded.
QString text(const char *key)
{
    return HVApplicationLocalizer::localize(QString::fromUtf8(key));
}

// A document window over a small network: the way points A to E in a row and F alone, the
// sections A-B, B-C, C-D and D-E, the route "Ridge" over A-B-C and the route "Short" over B-C.
// The array controllers select only what the commands select.
class MyDocumentDeleteTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        window->show();
        for (const auto &controller : {document->wayPointsController(), document->sectionsController(),
                                       document->routesController()}) {
            // With both switches off, adding the network selects nothing and select({}, {}) really
            // leaves an empty selection. A test could not otherwise tell a selection made by the
            // command from one the controller made by itself.
            controller->setSelectsInsertedObjects(false);
            controller->setAvoidsEmptySelection(false);
        }
        model = document->modelController();
        const char *names[] = {"A", "B", "C", "D", "E"};
        // The points form a zigzag: the first coordinate grows by 0.01 and the second alternates,
        // so D (i = 3) lies at 8.53, 47.31 and E (i = 4) at 8.54, 47.30.
        for (int i = 0; i < 5; ++i)
            net.add(QString::fromUtf8(names[i]), 8.50 + 0.01 * i, 47.30 + 0.01 * (i % 2));
        net.add(QStringLiteral("F"), 8.56, 47.35);
        // F needs a call of its own because no section ends there; A to E come into the model with
        // their sections.
        model->addWayPoint(net.at(QStringLiteral("F")));
        model->addSections({s("A", "B"), s("B", "C"), s("C", "D"), s("D", "E")});
        model->addRoute(route("Ridge", {"A", "B", "C"}));
        model->addRoute(route("Short", {"B", "C"}));
    }

    // A failed ASSERT leaves a test with its question still open. Open dialogs are rejected before
    // the window they belong to is taken down.
    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        DocumentWindowTest::TearDown();
    }

    // Serves both to fill the model and to ask it later about a section by pointer, so the same
    // two names have to give the same section object.
    MRSectionPtr s(const char *a, const char *b) { return net.section(QString::fromUtf8(a), QString::fromUtf8(b)); }
    std::shared_ptr<MRWayPoint> wp(const char *name) const { return net.at(QString::fromUtf8(name)); }

    // Builds the route over the sections between neighbouring names: {"A", "B", "C"} walks A-B and
    // B-C. The route is not in the model until addRoute() puts it there.
    MRRoutePtr route(const char *name, std::initializer_list<const char *> walk)
    {
        QStringList names;
        for (const char *point : walk)
            names.append(QString::fromUtf8(point));
        auto made = net.route(names);
        made->setName(QString::fromUtf8(name));
        return made;
    }

    // Asks the model anew on each call, so the result follows deletions and undo; nullptr when no
    // route has the name at that moment.
    MRRoutePtr routeNamed(const char *name) const { return model->routeWithName(QString::fromUtf8(name)); }

    // The direction counts: a section from A to B reads "A-B", and the expected lines in the tests
    // have to spell it the same way.
    QString nameOf(const MRSection &section) const
    {
        return section.startWayPoint()->name() + QLatin1Char('-') + section.endWayPoint()->name();
    }

    // The network as text: way points, sections, and each route with the way points it passes.
    QStringList network() const
    {
        // The starting network gives twelve lines: six way points, four sections and two routes,
        // such as "Ridge:A,B,C".
        QStringList lines;
        for (const auto &wayPoint : model->wayPoints())
            lines.append(wayPoint->name());
        for (const auto &section : model->sections())
            lines.append(nameOf(*section));
        for (const auto &route : model->routes())
            lines.append(route->name() + QLatin1Char(':') + routetest::RouteNetwork::walk(*route).join(QLatin1Char(',')));
        // Undo may put an object back at another place in the model's lists. Sorting makes two
        // snapshots equal when they hold the same lines, whatever the order.
        lines.sort();
        return lines;
    }

    // Replaces both selections, so an empty list clears its kind. The selection of routes stays as
    // it is.
    void select(QList<std::shared_ptr<MRWayPoint>> wayPoints, QList<MRSectionPtr> sections)
    {
        document->wayPointsController()->setSelectedObjects(platform::ObjectList(wayPoints.begin(), wayPoints.end()));
        document->sectionsController()->setSelectedObjects(platform::ObjectList(sections.begin(), sections.end()));
    }

    // Lets the alert's deferred presentation run; the dialog that shows the title, or nullptr.
    QDialog *waitForDialog(const QString &title)
    {
        // Each turn of the main loop moves the manual clock 0.2 seconds on and then looks for the
        // title. Without the clock steps a presentation that waits on a timer would never come.
        // When the limit is reached, the last look has left nullptr here.
        QDialog *shown = nullptr;
        moraveltest::runMainLoopUntil([&] {
            clock.advanceSeconds(0.2);
            return (shown = moraveltest::visibleDialogShowing(title)) != nullptr;
        }, 2000);
        return shown;
    }

    static QString messageOf(QDialog *dialog)
    {
        // The label is found by its object name. A dialog without it gives an empty text, which
        // fails the checks on the message instead of crashing.
        const auto *label = dialog->findChild<QLabel *>(QStringLiteral("informativeText"));
        return label ? label->text() : QString();
    }

    // Presses the button as the user does and waits for the dialog to go.
    void press(QDialog *dialog, const char *button, const QString &title)
    {
        // The button is named by its object name, such as "defaultButton", and not by its caption.
        // A failed ASSERT in here ends this helper alone; the calling test goes on.
        auto *pushButton = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(pushButton, nullptr) << button;
        pushButton->click();
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return moraveltest::visibleDialogShowing(title) == nullptr; }));
        // Work the answer has queued gets its turn after the dialog has gone, so that the caller
        // sees the finished result.
        moraveltest::runMainLoopFor(10);
    }

    HVUndoManager &undo() const { return *document->hvUndoManager(); }

    std::shared_ptr<MRModelController> model;
    // The objects are looked up here and not in the model, so wp("F") can still be named after the
    // model has dropped it.
    routetest::RouteNetwork net;
};

// ---- The cascade ----

TEST_F(MyDocumentDeleteTest, TheCascadeDeletesWhatDependsOnTheSelectionAndUndoBringsItAllBack)
{
    struct Row
    {
        const char *name;
        QList<const char *> wayPoints;
        QList<QPair<const char *, const char *>> sections;
        // Empty: deleted at once, without a question.
        QString title;
        // Compared with the end of the message alone, as its start depends on the kind of
        // selection and is checked separately.
        QString messageEnd;
        // Lines of network() that must be missing afterwards, the selected object's own line
        // included.
        QStringList gone;
        // Way points of which one, no matter which, must be selected afterwards; an empty list
        // leaves the selection unchecked.
        QStringList selectableAfter;
    };
    // The count is filled into the text. D ends C-D and D-E, and B ends A-B and B-C, so both rows
    // expect the same words.
    const QString twoSections = MRStringWithFormat(text("manySections"), {2});
    const QList<Row> rows = {
        {"a way point alone", {"F"}, {}, {}, {}, {"F"}, {}},
        {"a section no route uses", {}, {{"D", "E"}}, {}, {}, {"D-E"}, {}},
        {"a way point ending one section", {"E"}, {}, text("deleteWayPointOne"), text("oneSection"), {"E", "D-E"}, {"D"}},
        {"a way point ending two sections", {"D"}, {}, text("deleteWayPointOne"), twoSections,
         {"D", "C-D", "D-E"}, {"C", "E"}},
        {"a way point two routes pass", {"B"}, {}, text("deleteWayPointOne"),
         twoSections + MRStringWithFormat(text("manyRoutes"), {2}),
         {"B", "A-B", "B-C", "Ridge:A,B,C", "Short:B,C"}, {"A", "C"}},
        {"a section one route uses", {}, {{"A", "B"}}, text("deleteSectionOne"), text("oneRoute"),
         {"A-B", "Ridge:A,B,C"}, {"A", "B"}},
    };
    ASSERT_TRUE(text("deleteWayPointOne") != QLatin1String("deleteWayPointOne")) << "the strings table is missing";

    // One snapshot serves all rows, so each round has to leave the network as it found it; the
    // undo at its end does that.
    const QStringList before = network();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QList<std::shared_ptr<MRWayPoint>> wayPoints;
        for (const char *name : row.wayPoints)
            wayPoints.append(wp(name));
        QList<MRSectionPtr> sections;
        for (const auto &[a, b] : row.sections)
            sections.append(s(a, b));
        select(wayPoints, sections);

        document->model().deleteSelectedObjectsWithCascade();
        // The command returns before the question is answered, so the network must still be whole
        // at this point. Rows without a title skip the dialog and are compared at once.
        if (!row.title.isEmpty()) {
            EXPECT_EQ(network(), before) << "nothing goes before the answer";
            QDialog *dialog = waitForDialog(row.title);
            ASSERT_NE(dialog, nullptr);
            const QString message = messageOf(dialog);
            EXPECT_TRUE(message.endsWith(row.messageEnd)) << message.toStdString();
            // The opening words depend on what is selected: a row without way points expects the
            // wording for a section.
            EXPECT_TRUE(message.startsWith(text(row.wayPoints.isEmpty() ? "deleteSectionWillAlsoDelete"
                                                                         : "deleteWayPointWillAlsoDelete")));
            press(dialog, "defaultButton", row.title);
        }

        // Taking lines out of a sorted list keeps it sorted, so it can be compared directly. For
        // E, "E" and "D-E" go and ten of the twelve lines remain.
        QStringList expected = before;
        for (const QString &line : row.gone)
            expected.removeOne(line);
        const QStringList after = network();
        EXPECT_EQ(after, expected);
        if (!row.selectableAfter.isEmpty()) {
            // The deletion moves the selection to a neighbour. After D has gone, C and E are
            // equally good answers.
            const auto selected = model->selectedWayPoint();
            ASSERT_NE(selected, nullptr);
            EXPECT_TRUE(row.selectableAfter.contains(selected->name())) << selected->name().toStdString();
        }

        // One undo step brings back everything, the routes with their sections; redo takes them
        // again.
        ASSERT_TRUE(undo().canUndo());
        undo().undo();
        EXPECT_EQ(network(), before);
        // Equal text does not show that a restored route is sound inside, so each one also checks
        // itself.
        for (const auto &route : model->routes())
            EXPECT_TRUE(route->validateForConsistency()) << route->name().toStdString();
        ASSERT_TRUE(undo().canRedo());
        undo().redo();
        EXPECT_EQ(network(), after);
        // The second undo restores the start for the next row. Nothing may be left to undo then,
        // which holds because filling the network in SetUp() leaves no undo step behind.
        undo().undo();
        EXPECT_EQ(network(), before);
        EXPECT_FALSE(undo().canUndo()) << "the deletion was more than one undo step";
    }
}

TEST_F(MyDocumentDeleteTest, TheCascadeQuestionShowsARouteThatWillGoAndCancelKeepsEverything)
{
    const QStringList before = network();
    // C-D lies on no route and A-B on Ridge alone, so Ridge is the one route at stake although the
    // other section comes first in the list.
    select({}, {s("C", "D"), s("A", "B")});
    document->model().deleteSelectedObjectsWithCascade();
    // Ridge will go and nothing showed it: it is selected while the question is open.
    EXPECT_EQ(model->selectedRoute(), routeNamed("Ridge"));
    QDialog *dialog = waitForDialog(text("deleteSectionOne"));
    ASSERT_NE(dialog, nullptr);
    press(dialog, "cancelButton", text("deleteSectionOne"));
    EXPECT_EQ(network(), before);
    EXPECT_FALSE(undo().canUndo());

    // With nothing selected there is nothing to ask.
    select({}, {});
    document->model().deleteSelectedObjectsWithCascade();
    // Time and main loop both move on, so that a deferred question would have had its chance to
    // appear; without this its absence would prove nothing.
    clock.advanceSeconds(0.5);
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(moraveltest::visibleDialogShowing(text("deleteSectionOne")), nullptr);
    EXPECT_EQ(moraveltest::visibleDialogShowing(text("deleteWayPointOne")), nullptr);
    EXPECT_EQ(network(), before);
}

// ---- The Delete command ----

TEST_F(MyDocumentDeleteTest, DeleteGoesToTheBrowserThatShows)
{
    // The source controller is a double whose "shown" value decides where the command goes. A
    // count of one for each browser also shows that neither got the other's command.
    auto &sources = *document->sources;
    sources.shown = SourceControllerDouble::Shown::Routes;
    document->model().deleteCommand(nullptr);
    sources.shown = SourceControllerDouble::Shown::Diary;
    document->model().deleteCommand(nullptr);
    EXPECT_EQ(sources.routesBrowserDouble.deleteSelectionCalls, 1);
    EXPECT_EQ(sources.diaryBrowserDouble.deleteSelectionCalls, 1);

    // Neither: the map's selection, which the map hands back for the way point. The window
    // names the action; the document answers it.
    sources.shown = SourceControllerDouble::Shown::None;
    // The map needs its model controller, mode and user before the command comes. The deletion
    // then travels from the document to the map, through the forwarder, and back to the document's
    // route model.
    MapView map;
    map.setModelController(model);
    map.modeState().setInteractionMode(1);
    const auto forwarder = std::make_shared<DeleteForwarder>();
    forwarder->document = document;
    map.setUserDelegate(forwarder);
    document->setMapView(&map);
    // F ends no section and lies on no route, so it goes without a question and no dialog has to
    // be answered.
    model->setSelectedWayPoint(wp("F"));
    platform::ActionTarget(std::static_pointer_cast<platform::Object>(document))
        .performAction(QStringLiteral("delete:"), nullptr);
    // The map is a local object and the document was given its address, so the document lets go of
    // it before it is disposed.
    document->setMapView(nullptr);
    map.dispose();
    EXPECT_FALSE(model->containsWayPoint(wp("F").get()));
}

// ---- A section a route uses ----

// A row P0-P1-P2-P3 with a bypass P1-Q1-Q2-P2 beside it, and the route "Row" along the row.
class MyDocumentDetourTest : public MyDocumentDeleteTest
{
protected:
    // Adds to the network of the base fixture, which stays in place. The two parts share no way
    // point, so A to F are not affected by the detours.
    void SetUp() override
    {
        MyDocumentDeleteTest::SetUp();
        // The row runs from 8.600 to 8.606 in steps of 0.002. Q1 and Q2 have the first coordinates
        // of P1 and P2 and lie 0.002 beside them.
        for (int i = 0; i < 4; ++i)
            net.add(QStringLiteral("P%1").arg(i), 8.60 + 0.002 * i, 47.40);
        net.add(QStringLiteral("Q1"), 8.602, 47.402);
        net.add(QStringLiteral("Q2"), 8.604, 47.402);
        model->addSections({s("P0", "P1"), s("P1", "P2"), s("P2", "P3"), s("P1", "Q1"), s("Q1", "Q2"), s("Q2", "P2")});
        model->addRoute(route("Row", {"P0", "P1", "P2", "P3"}));
        title = platform::Bundle::main().localizedStringForKey(QStringLiteral("deleteElementRequiresDetourRoute"), {},
                                                               QStringLiteral("HelpStrings"));
    }

    // Selects the section on the map and deletes it; the question that comes, or nullptr.
    QDialog *deleteOnMap(const MRSectionPtr &section)
    {
        // No map view is passed on: the section to delete comes from the selection made here.
        select({}, {section});
        document->model().handleDeleteSelection(nullptr);
        return waitForDialog(title);
    }

    // The question's title, looked up once in SetUp(); waiting for the dialog and pressing its
    // buttons both find the dialog by it.
    QString title;
};

TEST_F(MyDocumentDetourTest, OKLetsTheRouteTakeADetourAndDeletesTheSection)
{
    const QStringList before = network();
    QDialog *dialog = deleteOnMap(s("P1", "P2"));
    ASSERT_NE(dialog, nullptr);
    // A blank line parts the message into paragraphs.
    EXPECT_TRUE(messageOf(dialog).contains(QStringLiteral("\n\n")));
    // Read in the fixed order default, cancel, alternate, so the comparison ties each caption to
    // the button's role.
    QStringList buttons;
    for (const char *name : {"defaultButton", "cancelButton", "alternateButton"})
        buttons.append(dialog->findChild<QPushButton *>(QString::fromLatin1(name))->text());
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Delete Route")}));
    press(dialog, "defaultButton", title);

    // P1-P2 gives way to P1-Q1, Q1-Q2 and Q2-P2, and the route grows from four way points to six.
    EXPECT_EQ(routetest::RouteNetwork::walk(*routeNamed("Row")),
              (QStringList{"P0", "P1", "Q1", "Q2", "P2", "P3"}));
    EXPECT_FALSE(model->containsSection(s("P1", "P2").get()));

    // A single undo brings back both the section and the route's old course.
    undo().undo();
    EXPECT_EQ(network(), before);
}

TEST_F(MyDocumentDetourTest, DeleteRouteTakesOnlyTheLastRouteWhileAnotherStillUsesTheSection)
{
    // Added after "Row", so "Step" is the last route on P1-P2 and the first to go.
    model->addRoute(route("Step", {"P1", "P2"}));
    const QStringList before = network();

    QDialog *dialog = deleteOnMap(s("P1", "P2"));
    ASSERT_NE(dialog, nullptr);
    press(dialog, "alternateButton", title);
    EXPECT_EQ(routeNamed("Step"), nullptr);
    ASSERT_NE(routeNamed("Row"), nullptr);
    // Row still runs over the section, so it must stay; it also stays selected, so the user can
    // repeat the command.
    EXPECT_TRUE(model->containsSection(s("P1", "P2").get()));
    EXPECT_EQ(model->selectedSection(), s("P1", "P2"));

    // Asked again, the other route goes and the section with it.
    dialog = deleteOnMap(s("P1", "P2"));
    ASSERT_NE(dialog, nullptr);
    press(dialog, "alternateButton", title);
    EXPECT_EQ(routeNamed("Row"), nullptr);
    EXPECT_FALSE(model->containsSection(s("P1", "P2").get()));

    // Each answer is an undo step of its own.
    undo().undo();
    // The first undo takes back the second answer alone: Row returns while Step is still missing.
    ASSERT_NE(routeNamed("Row"), nullptr);
    EXPECT_EQ(routeNamed("Step"), nullptr);
    undo().undo();
    EXPECT_EQ(network(), before);
}

TEST_F(MyDocumentDetourTest, CancelAndNoDetourKeepTheSectionSelected)
{
    const QStringList before = network();
    QDialog *dialog = deleteOnMap(s("P1", "P2"));
    ASSERT_NE(dialog, nullptr);
    press(dialog, "cancelButton", title);
    EXPECT_EQ(network(), before);

    // A way point on the route, with no section selected, is asked about the same way.
    select({wp("P1")}, {});
    document->model().handleDeleteSelection(nullptr);
    dialog = waitForDialog(title);
    ASSERT_NE(dialog, nullptr);
    press(dialog, "cancelButton", title);
    EXPECT_EQ(network(), before);

    // P0-P1 has no way around it: the route keeps it, and so does the network, selected.
    select({}, {});
    // Hands the detour answer in directly, without a dialog. P0 has no other section than P0-P1,
    // so no detour can exist.
    document->model().confirmedDeleteElementFromRoutes({s("P0", "P1"), nullptr, routeNamed("Row")},
                                                       MRRouteDocumentModel::DeleteElementDetourReturnCode);
    EXPECT_EQ(network(), before);
    EXPECT_EQ(model->selectedSection(), s("P0", "P1"));
}

// ---- Route check points ----

TEST_F(MyDocumentDetourTest, DeletingACheckPointJoinsItsSectionsOrBeeps)
{
    int beeps = 0;
    // The handler is shared by the whole application and refers to a local counter, so the
    // previous one is kept and put back before the counter goes out of scope.
    const auto previousBeep = platform::Application::setBeepHandler([&beeps] { ++beeps; });
    // P2 on "Row": three sections meet there (P1-P2, P2-P3, Q2-P2), so they cannot be joined.
    const auto checkPoints = routeNamed("Row")->arrangedRouteCheckPointsWithCompact(false);
    // Finds the check point that stands on the named way point, or nullptr when the route does not
    // pass it.
    const auto at = [&](const char *name) {
        const auto found = std::find_if(checkPoints.begin(), checkPoints.end(),
                                        [&](const auto &point) { return point->wayPoint() == wp(name); });
        return found == checkPoints.end() ? nullptr : *found;
    };
    const QStringList before = network();
    document->setSelectedRouteCheckPoint(at("P2"));
    document->model().deleteRouteCheckPoint(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(network(), before);

    // Off the route: Q1 joins P1-Q1 and Q1-Q2 on a route along the bypass.
    model->addRoute(route("Bypass", {"P1", "Q1", "Q2", "P2"}));
    // "Bypass" has check points of its own; those taken from "Row" above do not include Q1.
    const auto bypassPoints = routeNamed("Bypass")->arrangedRouteCheckPointsWithCompact(false);
    const auto q1 = *std::find_if(bypassPoints.begin(), bypassPoints.end(),
                                  [&](const auto &point) { return point->wayPoint() == wp("Q1"); });
    // The section before Q1 (about 220 m) is longer than the one after it (about 150 m): the
    // following check point is selected.
    document->setSelectedRouteCheckPoint(q1);
    document->model().deleteRouteCheckPoint(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(model->containsWayPoint(wp("Q1").get()));
    // Q1 lies between P1 and Q2 on this route, so the follower that must be selected is Q2.
    EXPECT_EQ(model->selectedWayPoint(), q1->followingCheckPoint()->wayPoint());
    platform::Application::setBeepHandler(previousBeep);

    // Without a selected check point nothing happens.
    document->setSelectedRouteCheckPoint(nullptr);
    document->model().deleteRouteCheckPoint(nullptr);
    EXPECT_EQ(beeps, 1);
}

// ---- Duplicate ----

TEST_F(MyDocumentDeleteTest, DuplicateCopiesTheShownRouteUndoably)
{
    // No routes browser is showing yet, so the command has nothing to copy and leaves no undo
    // step.
    document->model().duplicate(nullptr);
    EXPECT_EQ(model->routes().size(), 2);
    EXPECT_FALSE(undo().canUndo());

    const QStringList before = network();
    document->sources->shown = SourceControllerDouble::Shown::Routes;
    document->sources->routesBrowserDouble.route = routeNamed("Ridge");
    document->model().duplicate(nullptr);
    const auto copy = routeNamed("Ridge Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(routetest::RouteNetwork::walk(*copy), (QStringList{"A", "B", "C"}));
    // A copy with the original's identifier could not be told apart from it.
    EXPECT_NE(copy->identifier(), routeNamed("Ridge")->identifier());
    // The controller does not select inserted objects in this fixture, so the command itself must
    // have selected the copy.
    EXPECT_EQ(document->routesController()->selectedObjects(), platform::ObjectList{copy});
    EXPECT_EQ(model->sections().size(), 4) << "the copy runs on the same sections";

    undo().undo();
    EXPECT_EQ(network(), before);
    undo().redo();
    // Redo puts the same object back, not a further copy: it is found by the pointer taken before
    // the undo.
    EXPECT_TRUE(model->containsRoute(copy.get()));
    // Without a route there is no copy, and the result is nullptr.
    EXPECT_EQ(document->model().duplicateRoute(nullptr), nullptr);
}

// ---- Copy ----

TEST_F(MyDocumentDeleteTest, CopyPutsTheSelectedPartOfTheTrackOnThePasteboardAsGPX)
{
    const auto section = s("A", "B");
    const auto track = document->hiliteTrackController();
    const MRTrack::TrackPoints points = section->trackPoints();
    track->setContent(platform::ObjectList(points.begin(), points.end()));
    // Picks the first three points, so the section must have at least three; the GPX is counted
    // against this number below.
    ASSERT_TRUE(track->setSelectionIndexes({0, 1, 2}));
    ASSERT_NE(track->selectionTrack(), nullptr);
    // Emptied first, so that text left from earlier cannot pass for the copy.
    QGuiApplication::clipboard()->clear();

    document->model().copy(nullptr);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("<gpx>"))) << copied.toStdString();
    EXPECT_TRUE(copied.endsWith(QStringLiteral("</gpx>")));
    // The space after the tag's name makes this count opening tags with attributes and not closing
    // ones.
    EXPECT_EQ(copied.count(QStringLiteral("<trkpt ")), 3);

    // Read back as the paste reads GPX: one track of the three points.
    const auto imported = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithString(copied);
    ASSERT_TRUE(imported.has_value());
    // The sum over the three kinds must be one, whichever kind the reader takes the track for.
    EXPECT_EQ(imported->sections.size() + imported->workouts.size() + imported->routes.size(), 1);

    // Well formed for other programs too.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // The skip comes last, so a machine without the tool has still run the checks above.
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    QProcess lint;
    // The single dash makes xmllint read its standard input, and --noout leaves just errors to be
    // printed.
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("-")});
    ASSERT_TRUE(lint.waitForStarted());
    lint.write(copied.toUtf8());
    // Ends the input; without it xmllint would keep waiting for more and the wait below would time
    // out.
    lint.closeWriteChannel();
    ASSERT_TRUE(lint.waitForFinished(10000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

} // namespace MyDocumentDeleteTests
