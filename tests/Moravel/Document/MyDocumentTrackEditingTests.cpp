#include "DocumentWindowFixture.h"
#include "Document/MRDocumentSelection.h"
#include "DocumentMessagesDouble.h"

#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "MRImportItem.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "RouteFixtures.h"
#include "RouteNetworkFixture.h"
#include "TestSupport.h"
#include "VisibleDialog.h"
#include "WorkoutTestSupport.h"

#include "Platform/Foundation/Bundle.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace MyDocumentTrackEditingTests {

using documentwindowtest::DocumentWindowTest;
using documentwindowtest::WindowDocument;
using sidepaneldoubles::SourceControllerDouble;
using sidepaneldoubles::WorkoutCourseImportDouble;

// The document, recording the assistance messages it shows.
class TrackDocument : public WindowDocument
{
public:
    static std::shared_ptr<TrackDocument> make()
    {
        auto document = std::make_shared<TrackDocument>();
        document->init();
        document->sources = std::make_shared<SourceControllerDouble>();
        document->panelHost().setSourceController(document->sources);
        return document;
    }
    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        recording->onAssistanceMessage = [this](const QString &key) { messages.append(key); };
        recording->onAssistanceMessageWithOption = [this](const QString &key, bool) { messages.append(key); };
        return recording;
    }

    QStringList messages;
};

// n samples one second apart, 3 m/s, on a line running east.
std::shared_ptr<MRWorkout> workoutOnALine(int n)
{
    auto points = workouttest::samples(n);
    for (qsizetype i = 0; i < points.size(); ++i)
        points.at(i)->setWgs84Position(CGPoint{8.50 + double(i) * 0.00004, 47.40});
    return MRWorkout::workoutWithWorkoutPoints(points);
}

// A document over a straight track A-B of 100 points (A and B included) running east, with a
// way point C off the track. The routes browser shows the route "Line" over A-B, and the track
// controller shows its points.
class MyDocumentTrackEditingTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        document->dispose();
        trackDocument = TrackDocument::make();
        document = trackDocument;
        document->setDocumentWindow(window.get());
        for (const auto &controller : {document->wayPointsController(), document->sectionsController(),
                                       document->routesController()}) {
            controller->setSelectsInsertedObjects(false);
            controller->setAvoidsEmptySelection(false);
        }
        model = document->modelController();
        A = net.add(QStringLiteral("A"), 8.50, 47.30);
        B = net.add(QStringLiteral("B"), 8.50 + 99 * 0.0002, 47.30);
        C = net.add(QStringLiteral("C"), 8.52, 47.32);
        line = routetest::section(A, B, {}, 98);
        model->addWayPoint(C);
        model->addSections({line});
        route = routetest::routeWith(A, {line});
        route->setName(QStringLiteral("Line"));
        model->addRoute(route);
        showRoute(route);
    }

    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        DocumentWindowTest::TearDown();
    }

    void showRoute(const MRRoutePtr &shown)
    {
        document->sources->shown = SourceControllerDouble::Shown::Routes;
        document->sources->routesBrowserDouble.route = shown;
        showPoints();
    }

    // The position of the point of the original track A-B at the index.
    GeoPoint original(qsizetype index) const { return originalPoints.at(index)->geoPosition(); }

    static bool samePlace(const GeoPoint &a, const GeoPoint &b)
    {
        return std::fabs(a.lat - b.lat) < 1e-7 && std::fabs(a.lon - b.lon) < 1e-7;
    }

    qsizetype routePointCount() const { return qsizetype(route->routePointProxiesTrack()->count()); }

    HVUndoManager &undo() const { return *document->hvUndoManager(); }

    std::shared_ptr<TrackDocument> trackDocument;
    std::shared_ptr<MRModelController> model;
    routetest::RouteNetwork net;
    std::shared_ptr<MRWayPoint> A, B, C;
    MRSectionPtr line;
    MRRoutePtr route;
    MRTrack::TrackPoints originalPoints = {};

    void rememberTrack() { originalPoints = line->trackPoints(); }
};

// ---- Trim ----

TEST_F(MyDocumentTrackEditingTest, TrimCutsTheRouteAtTheSideOfTheSelectionNearerItsEnd)
{
    rememberTrack();
    ASSERT_EQ(routePointCount(), 100);

    // 10 to 20 lies nearer the start: the route now starts just after the selection, at 21.
    selectRange(10, 20);
    document->selection().trimSelectionFromActiveTrackController(nullptr);
    EXPECT_TRUE(samePlace(route->startWayPoint()->geoPosition(), original(21)));
    EXPECT_EQ(route->lastWayPoint(), B);
    EXPECT_EQ(routePointCount(), 79);
    EXPECT_TRUE(trackDocument->messages.isEmpty());

    // One undo brings the route back whole.
    undo().undo();
    EXPECT_EQ(route->startWayPoint(), A);
    EXPECT_EQ(routePointCount(), 100);

    // 80 to 90 lies nearer the end: the route now ends just before the selection, at 79.
    showPoints();
    selectRange(80, 90);
    document->selection().trimSelectionFromActiveTrackController(nullptr);
    EXPECT_EQ(route->startWayPoint(), A);
    EXPECT_TRUE(samePlace(route->lastWayPoint()->geoPosition(), original(79)));
    EXPECT_EQ(routePointCount(), 80);
}

TEST_F(MyDocumentTrackEditingTest, TrimOfAllButTheFirstPointCutsAtTheStartAndIsRefused)
{
    // 1 to n-1 counts as nearer the end (1 is not above 1): the cut would be at point 0, the
    // route's start, where nothing can be cut; the user is told and nothing changes.
    selectRange(1, 99);
    document->selection().trimSelectionFromActiveTrackController(nullptr);
    EXPECT_EQ(trackDocument->messages, QStringList{MRDocumentSelection::CanNotModifySelectionMessageKey});
    EXPECT_EQ(route->startWayPoint(), A);
    EXPECT_EQ(route->lastWayPoint(), B);
    EXPECT_EQ(routePointCount(), 100);
}

TEST_F(MyDocumentTrackEditingTest, TrimOfAWorkoutReplacesTheImportPanelsItemWithTheKeptPart)
{
    const auto panel = std::make_shared<WorkoutCourseImportDouble>();
    panel->workout = workoutOnALine(100);
    panel->item = MRImportItem::importItem();
    panel->item->setWorkout(panel->workout);
    ASSERT_EQ(document->panelHost().installImportWorkoutsCourseImportController(panel), panel);
    showPoints();
    ASSERT_EQ(document->hiliteTrackController()->arrangedObjects().size(), 100);

    struct Row
    {
        qsizetype from, to;
        double firstTime, lastTime;
        qsizetype count;
    };
    // Nearer the start the points after the selection stay, else the points before it.
    for (const Row &row : {Row{10, 20, 21, 99, 79}, Row{80, 90, 0, 79, 80}}) {
        panel->workout = workoutOnALine(100);
        showPoints();
        selectRange(row.from, row.to);
        document->selection().trimSelectionFromActiveTrackController(nullptr);
        ASSERT_FALSE(panel->replacements.isEmpty());
        const auto &properties = panel->replacements.last();
        const auto trimmed = platform::objectFromVariant<MRWorkout>(properties.value(QStringLiteral("workout")));
        ASSERT_NE(trimmed, nullptr) << row.from;
        const auto points = trimmed->workoutPoints();
        EXPECT_EQ(points.size(), row.count) << row.from;
        EXPECT_EQ(points.first()->time() - workouttest::T0, row.firstTime) << row.from;
        EXPECT_EQ(points.last()->time() - workouttest::T0, row.lastTime) << row.from;
        const auto madeRoute = platform::objectFromVariant<MRRoute>(properties.value(QStringLiteral("route")));
        ASSERT_NE(madeRoute, nullptr);
        EXPECT_EQ(madeRoute->workout(), trimmed);
        EXPECT_EQ(panel->replacedItems.last(), panel->item);
    }
    // The network is not touched.
    EXPECT_EQ(route->startWayPoint(), A);
    EXPECT_EQ(route->lastWayPoint(), B);
    panel->close();
}

// ---- Split ----

TEST_F(MyDocumentTrackEditingTest, SplitPutsAWayPointAtEachEndOfTheSelection)
{
    rememberTrack();
    // One point: one new way point, one split.
    selectRange(30, 30);
    document->selection().splitAtSelectionFromActiveTrackController(nullptr);
    EXPECT_EQ(model->wayPoints().size(), 4);
    EXPECT_EQ(model->sections().size(), 2);
    EXPECT_TRUE(trackDocument->messages.isEmpty());

    undo().undo();
    EXPECT_EQ(model->wayPoints().size(), 3);
    EXPECT_EQ(model->sections().size(), 1);

    // A range: split at both ends.
    showPoints();
    selectRange(30, 60);
    document->selection().splitAtSelectionFromActiveTrackController(nullptr);
    EXPECT_EQ(model->wayPoints().size(), 5);
    EXPECT_EQ(model->sections().size(), 3);
    EXPECT_TRUE(trackDocument->messages.isEmpty());
}

TEST_F(MyDocumentTrackEditingTest, SplitNextToWayPointsIsRefused)
{
    // Points 0 and 99 are A and B themselves: no way point may be added there.
    selectRange(0, 99);
    document->selection().splitAtSelectionFromActiveTrackController(nullptr);
    EXPECT_EQ(trackDocument->messages, QStringList{MRDocumentSelection::CanNotModifySelectionMessageKey});
    EXPECT_EQ(model->wayPoints().size(), 3);
    EXPECT_EQ(model->sections().size(), 1);
}

TEST_F(MyDocumentTrackEditingTest, SplitOfAWorkoutGoesToTheImportPanel)
{
    const auto panel = std::make_shared<WorkoutCourseImportDouble>();
    panel->workout = workoutOnALine(20);
    document->panelHost().installImportWorkoutsCourseImportController(panel);
    showPoints();
    selectRange(5, 7);
    document->selection().splitAtSelectionFromActiveTrackController(nullptr);
    ASSERT_EQ(panel->splits.size(), 1);
    EXPECT_EQ(panel->splits.first(), (HVIndexSet{5, 6, 7}));
    EXPECT_EQ(model->wayPoints().size(), 3);
    panel->close();
}

// ---- Commands without anything to edit ----

TEST_F(MyDocumentTrackEditingTest, CommandsDoNothingWithoutAShownRouteOrPanel)
{
    selectRange(10, 20);
    document->sources->shown = SourceControllerDouble::Shown::None;
    EXPECT_FALSE(document->selection().canRemoveFromActiveTrackController());
    document->selection().trimSelectionFromActiveTrackController(nullptr);
    document->selection().splitAtSelectionFromActiveTrackController(nullptr);
    document->selection().removeSelectedTrackPointsFromActiveTrackController(nullptr);
    document->selection().removeSelectionFromActiveTrackController(nullptr);
    EXPECT_TRUE(trackDocument->messages.isEmpty());
    EXPECT_EQ(route->startWayPoint(), A);
    EXPECT_EQ(model->wayPoints().size(), 3);
    EXPECT_FALSE(undo().canUndo());
}

// ---- Remove ----

TEST_F(MyDocumentTrackEditingTest, RemovingPointsInTheMiddleDropsThemFromTheSection)
{
    selectRange(40, 49);
    document->selection().removeSelectedTrackPointsFromActiveTrackController(nullptr);
    EXPECT_EQ(line->trackPoints().size(), 90);
    EXPECT_EQ(route->startWayPoint(), A);
    EXPECT_EQ(route->lastWayPoint(), B);

    undo().undo();
    EXPECT_EQ(line->trackPoints().size(), 100);
}

TEST_F(MyDocumentTrackEditingTest, RemoveSelectionTrimsAtAnEndAndRemovesOtherwise)
{
    rememberTrack();
    // Touching the end: a trim, and the point before the selection's place is selected.
    selectRange(90, 99);
    document->selection().removeSelectionFromActiveTrackController(nullptr);
    EXPECT_TRUE(samePlace(route->lastWayPoint()->geoPosition(), original(89)));
    EXPECT_EQ(routePointCount(), 90);
    undo().undo();
    ASSERT_EQ(routePointCount(), 100);

    // Both ends: the points are removed (the section's ends stay), not trimmed.
    showPoints();
    selectRange(0, 99);
    document->selection().removeSelectionFromActiveTrackController(nullptr);
    EXPECT_EQ(route->startWayPoint(), A);
    EXPECT_EQ(route->lastWayPoint(), B);
    EXPECT_EQ(line->trackPoints().size(), 2);
    EXPECT_EQ(document->hiliteTrackController()->selectionIndexes(), platform::IndexList{0});
    undo().undo();
    ASSERT_EQ(line->trackPoints().size(), 100);

    // Neither end: removed, and the selection moves to where it ended.
    showPoints();
    selectRange(40, 49);
    document->selection().removeSelectionFromActiveTrackController(nullptr);
    EXPECT_EQ(line->trackPoints().size(), 90);
    EXPECT_EQ(route->startWayPoint(), A);
}

// ---- Compress ----

TEST_F(MyDocumentTrackEditingTest, CompressThinsNetworkSectionsUndoablyAndOthersDirectly)
{
    // A straight track keeps only its ends.
    document->selection().compressSelection(nullptr);
    EXPECT_EQ(line->trackPoints().size(), 2);
    ASSERT_TRUE(undo().canUndo());
    undo().undo();
    EXPECT_EQ(line->trackPoints().size(), 100);

    // Nothing selected and no route shown: nothing happens.
    document->sources->shown = SourceControllerDouble::Shown::None;
    document->selection().compressSelection(nullptr);
    EXPECT_EQ(line->trackPoints().size(), 100);

    // A section outside the network changes without an undo action.
    const auto outside = routetest::section(C, net.add(QStringLiteral("D"), 8.52 + 20 * 0.0002, 47.32), {}, 19);
    const auto loose = routetest::routeWith(C, {outside});
    showRoute(loose);
    while (undo().canUndo())
        undo().undo();
    undo().removeAllActions();
    document->selection().compressSelection(nullptr);
    EXPECT_EQ(outside->trackPoints().size(), 2);
    EXPECT_FALSE(undo().canUndo());
}

// ---- Elevation ----

class MyDocumentElevationTest : public MyDocumentTrackEditingTest
{
protected:
    void SetUp() override
    {
        MyDocumentTrackEditingTest::SetUp();
        window->show();
        double height = 400;
        for (const auto &point : line->trackPoints())
            point->setAltitude(height += 1);
        // The section's ends are copies of the way points: the way points have their own.
        A->setAltitude(300);
        B->setAltitude(600);
        C->setAltitude(900);
        // The shown points are made again with the new altitudes.
        route->flushCaches();
        showPoints();
        undo().removeAllActions();
    }

    // The track editor shows nothing (after other points, so that the emptying is taken).
    void clearTrack()
    {
        const auto other = routetest::section(C, A);
        const MRTrack::TrackPoints points = other->trackPoints();
        document->hiliteTrackController()->setContent(platform::ObjectList(points.begin(), points.end()));
        document->hiliteTrackController()->setContent(platform::ObjectList{});
        ASSERT_TRUE(document->hiliteTrackController()->arrangedObjects().isEmpty());
    }

    QList<double> altitudes() const
    {
        QList<double> result;
        for (const auto &point : line->trackPoints())
            result.append(point->altitude());
        result.append(A->altitude());
        result.append(B->altitude());
        result.append(C->altitude());
        return result;
    }

    QDialog *waitForDialog(const QString &title)
    {
        QDialog *shown = nullptr;
        moraveltest::runMainLoopUntil([&] {
            clock.advanceSeconds(0.2);
            return (shown = moraveltest::visibleDialogShowing(title)) != nullptr;
        }, 2000);
        return shown;
    }

    void press(QDialog *dialog, const char *button, const QString &title)
    {
        auto *pushButton = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(pushButton, nullptr) << button;
        pushButton->click();
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return moraveltest::visibleDialogShowing(title) == nullptr; }));
        moraveltest::runMainLoopFor(10);
    }

    static QString questionTitle()
    {
        return platform::Bundle::main().localizedStringForKey(MRDocumentSelection::RemoveElevationOfNetworkMessageKey, {},
                                                              QStringLiteral("HelpStrings"));
    }
};

TEST_F(MyDocumentElevationTest, RemovingTheElevationOfTheShownRouteUndoesInOneStep)
{
    clearTrack();
    const QList<double> before = altitudes();
    document->selection().removeElevationForSelection(nullptr);
    const QList<double> after = altitudes();
    // The route's points and way points lose their altitude; C, off the route, keeps it.
    EXPECT_EQ(after.mid(1, 98), QList<double>(98, 0.0));
    EXPECT_EQ(A->altitude(), 0);
    EXPECT_EQ(B->altitude(), 0);
    EXPECT_EQ(after.last(), 900);

    undo().undo();
    EXPECT_EQ(altitudes(), before);
    EXPECT_FALSE(undo().canUndo());
    undo().redo();
    EXPECT_EQ(altitudes(), after);
}

TEST_F(MyDocumentElevationTest, TheTrackSelectionAndTheSelectedWayPointAreScopes)
{
    // The selected points of the track only, through the route's points that stand for them.
    selectRange(10, 12);
    const auto points = document->selection().affectedElevationTrackPoints();
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points.first()->altitude(), 411);
    document->selection().removeElevationForSelection(nullptr);
    EXPECT_EQ(line->trackPoints().at(9)->altitude(), 410);
    EXPECT_EQ(line->trackPoints().at(10)->altitude(), 0);
    EXPECT_EQ(line->trackPoints().at(12)->altitude(), 0);
    EXPECT_EQ(line->trackPoints().at(13)->altitude(), 414);
    undo().undo();
    EXPECT_EQ(line->trackPoints().at(10)->altitude(), 411);

    // Without track selection or shown route: the selected way point.
    document->sources->shown = SourceControllerDouble::Shown::None;
    clearTrack();
    model->setSelectedWayPoint(C);
    document->selection().removeElevationForSelection(nullptr);
    EXPECT_EQ(C->altitude(), 0);
    EXPECT_EQ(A->altitude(), 300);
}

TEST_F(MyDocumentElevationTest, TheWholeNetworkIsAskedForAndLeavesSectionsAlone)
{
    document->sources->shown = SourceControllerDouble::Shown::None;
    clearTrack();
    const QList<double> before = altitudes();

    // Cancel keeps everything.
    document->selection().removeElevationForSelection(nullptr);
    QDialog *dialog = waitForDialog(questionTitle());
    ASSERT_NE(dialog, nullptr);
    press(dialog, "cancelButton", questionTitle());
    EXPECT_EQ(altitudes(), before);
    EXPECT_FALSE(undo().canUndo());

    // OK: every way point goes to 0, the inner points of the section keep theirs.
    document->selection().removeElevationForSelection(nullptr);
    dialog = waitForDialog(questionTitle());
    ASSERT_NE(dialog, nullptr);
    press(dialog, "defaultButton", questionTitle());
    EXPECT_EQ(A->altitude(), 0);
    EXPECT_EQ(B->altitude(), 0);
    EXPECT_EQ(C->altitude(), 0);
    EXPECT_EQ(line->trackPoints().at(50)->altitude(), 451);
    undo().undo();
    EXPECT_EQ(altitudes(), before);
}

} // namespace MyDocumentTrackEditingTests
