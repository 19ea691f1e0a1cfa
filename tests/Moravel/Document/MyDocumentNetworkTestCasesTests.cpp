/*
 * Runs the developer test cases of a route document by name and checks what they do to its
 * network, its selection, its undo stack and the map's preview route. Each fixture builds a small
 * geometry through the model controller, with automatic selection switched off, so a case sees
 * just the selection a test makes. Input from outside the network comes from doubles for the
 * sources pane, the diary window and the workout import panel, or from files in a folder named by
 * a user default. A case that cannot go on raises an exception, and failureOf() turns its reason
 * into text to compare.
 */
#include "DocumentWindowFixture.h"
#include "Document/MRDocumentMap.h"
#include "Document/MRDocumentTestCases.h"
#include "Document/MRTestCaseSupport.h"

#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "MRImportItem.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRModelSnapshot.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "RouteFixtures.h"
#include "RouteNetworkFixture.h"
#include "RouteTestSupport.h"
#include "TestSupport.h"
#include "WorkoutTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace MyDocumentNetworkTestCasesTests {

using documentwindowtest::DocumentWindowTest;
using routetest::at;
using routetest::failureText;
using sidepaneldoubles::SourceControllerDouble;
using sidepaneldoubles::WorkoutCourseImportDouble;

// A diary entry with a route, or without one.
class DiaryEntry : public documentwindowtest::DiaryActivity
{
public:
    std::shared_ptr<MRRoute> route() const override { return entryRoute; }
    std::shared_ptr<MRRoute> entryRoute;
};

// The diary window whose active diary holds the entries the test gives it.
class DiaryWithEntries : public sidepaneldoubles::DiaryWindowDouble
{
public:
    QList<std::shared_ptr<ASActivity>> diaryEntries() const override { return entries; }
    QList<std::shared_ptr<ASActivity>> entries;
};

bool samePlace(const GeoPoint &a, const GeoPoint &b)
{
    // Latitude and longitude are compared separately, in degrees; 1e-7 of a degree of latitude is
    // about one centimetre on the ground.
    return std::fabs(a.lat - b.lat) < 1e-7 && std::fabs(a.lon - b.lon) < 1e-7;
}

// Track points every `spacing` metres along the polyline through the corners (x east, y north
// of the fixtures' origin), the first and last corners as the way points given.
MRSectionPtr sectionAlong(const std::shared_ptr<MRWayPoint> &from, const QList<QPointF> &corners,
                          const std::shared_ptr<MRWayPoint> &to, double spacing = 10)
{
    const QList<QPointF> positions = mergegen::alongPolyline(corners, spacing);
    QList<GeoPoint> inner;
    // Starts at 1 and stops before the last position, because the two way points already stand for
    // the ends. Fewer than three positions leave no inner points, and the section runs straight
    // from one way point to the other.
    for (qsizetype i = 1; i + 1 < positions.size(); ++i)
        inner.append(at(positions.at(i).x(), positions.at(i).y()));
    return routetest::section(from, to, inner);
}

// The route document with its sources pane, its network's controllers selecting nothing on
// their own, and the fixture folder of the developer tests in a temporary folder.
class NetworkTestCasesTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        // The document and its controllers come from the base set-up, so it has to run first.
        DocumentWindowTest::SetUp();
        for (const auto &controller : {document->wayPointsController(), document->sectionsController(),
                                       document->routesController()}) {
            // With selection on insertion, each added section would become the selected one, and
            // cases meant to run with nothing selected would find something to work on.
            controller->setSelectsInsertedObjects(false);
            controller->setAvoidsEmptySelection(false);
        }
        model = document->modelController();
        // The temporary folder starts empty, so cases that read a file find none until a test
        // writes one there or points the default to another folder.
        platform::UserDefaults::standard().setString(fixtures.path(), mrtest::FixturesFolderDefault);
    }

    void TearDown() override
    {
        // Only a test that installs a diary has one. The shared instance is cleared before the
        // fixture lets go of its own reference, so that a later test does not meet this diary.
        if (diary) {
            DiaryWindowController::setSharedInstance(nullptr);
            diary.reset();
        }
        // The temporary folder goes away with the fixture, and the default must not go on naming
        // it.
        platform::UserDefaults::standard().removeObjectForKey(mrtest::FixturesFolderDefault);
        DocumentWindowTest::TearDown();
    }

    // Every case runs as the developer runs it: by name, through the document's runner.
    void run(const char *test) { document->runUnitTest(QString::fromUtf8(test)); }

    // The reason of the exception the test case raises; empty when it raises none.
    QString failureOf(const char *test)
    {
        // An empty string doubles as "ran to its end", which is how the tests check that a case
        // raised nothing.
        return failureText([&] { run(test); });
    }

    std::shared_ptr<MRWayPoint> addWayPoint(const QString &name, double x, double y)
    {
        const auto wayPoint = routetest::wayPoint(x, y, name);
        model->addWayPoint(wayPoint);
        return wayPoint;
    }

    // A null comment leaves the section's own untouched, while an empty but non-null one would be
    // set. The comment is in place before the model gets the section; the split cases depend on
    // it.
    MRSectionPtr addSection(const MRSectionPtr &section, const QString &comment = QString())
    {
        if (!comment.isNull())
            section->setComment(comment);
        model->addSection(section);
        return section;
    }

    HVUndoManager &undo() const { return *document->hvUndoManager(); }

    QTemporaryDir fixtures;
    // The document's own controller, kept for short access: changes made through it are changes to
    // the document under test.
    std::shared_ptr<MRModelController> model;
    std::shared_ptr<DiaryWithEntries> diary;
};

// ---- Raising on purpose ----

TEST_F(NetworkTestCasesTest, TheCrashCasesRaiseTheirOwnDescriptions)
{
    struct Row
    {
        const char *test;
        QString reason;
    };
    for (const Row &row : {Row{"testCrash", QStringLiteral("TEST")},
                           Row{"testCrashReport",
                               QStringLiteral("This was no error, just a test, if the error reporting is 0x100000 "
                                              "working or not...")},
                           Row{"testException", QStringLiteral("#ensure failed for [array count] > 1")}}) {
        const QString reason = failureOf(row.test);
        // Only the end is compared, because the reason may carry a prefix before the description.
        EXPECT_TRUE(reason.endsWith(row.reason)) << reason.toStdString();
    }
    // The plain assertions carry no "#ensure" form.
    EXPECT_FALSE(failureOf("testCrash").contains(QStringLiteral("#ensure")));
}

// ---- Trimming at the selection ----

// A route A-B of 100 points running east, shown by the routes browser, its points in the
// track controller.
class EditTrackTest : public NetworkTestCasesTest
{
protected:
    void SetUp() override
    {
        NetworkTestCasesTest::SetUp();
        A = addWayPoint(QStringLiteral("A"), 0, 0);
        B = addWayPoint(QStringLiteral("B"), 990, 0);
        // 98 inner points and the two ends make 100, spaced 990 / 99 = 10 m apart, so index i lies
        // i * 10 m east of A.
        line = addSection(routetest::section(A, B, {}, 98));
        // Kept from before any cut, so the tests can name the place of a cut by its old index
        // after the route has changed.
        original = line->trackPoints();
        route = MRRoute::routeWithSection(line);
        model->addRoute(route);
        // The case gets its route from the browser that is shown, not from the model's selection,
        // so the double has to both be shown and hold the route.
        document->sources->shown = SourceControllerDouble::Shown::Routes;
        document->sources->routesBrowserDouble.route = route;
        showPoints();
    }

    std::shared_ptr<MRWayPoint> A, B;
    MRSectionPtr line;
    MRTrack::TrackPoints original;
    MRRoutePtr route;
};

TEST_F(EditTrackTest, TheRouteIsCutAtTheSelectionsSideFartherFromItsNearerEnd)
{
    // 10 to 20: 10 < 100 - 20, cut at 20 without edge, the start goes. 70 to 90: 70 >= 10, cut
    // at 70 with edge, the end goes.
    selectRange(10, 20);
    run("testEditTrack");
    // The cut makes a new way point, hence the comparison by place: index 20 is 200 m east of A. B
    // at the other end is still the same object.
    EXPECT_TRUE(samePlace(route->startWayPoint()->geoPosition(), original.at(20)->geoPosition()));
    EXPECT_EQ(route->lastWayPoint(), B);

    // One undo takes back the whole cut and returns A itself as the start. The points are then
    // shown again, since the selection below counts in the uncut route.
    undo().undo();
    ASSERT_EQ(route->startWayPoint(), A);
    showPoints();
    selectRange(70, 90);
    run("testEditTrack");
    EXPECT_EQ(route->startWayPoint(), A);
    // 70 to 90 lies nearer to B: the route now ends at index 70, 700 m east of A, and keeps its
    // start.
    EXPECT_TRUE(samePlace(route->lastWayPoint()->geoPosition(), original.at(70)->geoPosition()));
}

TEST_F(EditTrackTest, AnOpenWorkoutPanelHasItsSelectedWorkoutTrimmedInstead)
{
    const auto panel = std::make_shared<WorkoutCourseImportDouble>();
    panel->item = MRImportItem::importItem();
    // Installing hands back the panel in use; getting the same one shows that it was accepted.
    ASSERT_EQ(document->panelHost().installImportWorkoutsCourseImportController(panel), panel);

    struct Row
    {
        qsizetype from, to;
        qsizetype firstKept, lastKept;
    };
    // The selection itself is dropped with the side that goes, unlike in the route's cut, which
    // keeps the boundary point. 10 to 20 keeps 21 to 99, which is 79 points; 70 to 90 keeps 0 to
    // 69, which is 70.
    for (const Row &row : {Row{10, 20, 21, 99}, Row{70, 90, 0, 69}}) {
        auto points = workouttest::samples(100);
        // Every sample gets its own longitude, 0.0001 degree further east than the one before, so
        // the checks below can tell by longitude which index survived.
        for (qsizetype i = 0; i < points.size(); ++i)
            points.at(i)->setWgs84Position(CGPoint{10.0 + double(i) * 0.0001, 50.0});
        // Built anew for each row, because the first row has already replaced the item's workout
        // with a trimmed one.
        panel->workout = MRWorkout::workoutWithWorkoutPoints(points);
        panel->item->setWorkout(panel->workout);
        showPoints();
        selectRange(row.from, row.to);
        run("testEditTrack");

        const auto trimmed = panel->item->workout();
        // Trimming puts a new workout into the item; the one the test handed over stays whole and
        // serves as the reference.
        ASSERT_NE(trimmed, panel->workout) << row.from;
        const auto kept = trimmed->workoutPoints();
        ASSERT_EQ(kept.size(), row.lastKept - row.firstKept + 1) << row.from;
        EXPECT_DOUBLE_EQ(kept.first()->longitude(), points.at(row.firstKept)->longitude()) << row.from;
        EXPECT_DOUBLE_EQ(kept.last()->longitude(), points.at(row.lastKept)->longitude()) << row.from;
        ASSERT_NE(document->map().previewRoute(), nullptr);
        EXPECT_EQ(document->map().previewRoute()->workout(), trimmed);
        // The panel's item and the map must hold the very same route object, or preview and import
        // could drift apart.
        EXPECT_EQ(panel->item->route(), document->map().previewRoute());
    }
    // The network's route is left alone.
    EXPECT_EQ(route->startWayPoint(), A);
    // The routes browser was showing this route all along, so the open panel takes precedence over
    // it.
    EXPECT_EQ(route->lastWayPoint(), B);
}

TEST_F(EditTrackTest, WithoutSelectionOrRouteNothingIsCut)
{
    // A route but no selected points; the second run below has a selection but no route. Either
    // one missing is enough to stop the cut.
    run("testEditTrack");
    selectRange(10, 20);
    document->sources->routesBrowserDouble.route = nullptr;
    run("testEditTrack");
    EXPECT_EQ(route->startWayPoint(), A);
    EXPECT_EQ(route->lastWayPoint(), B);
    EXPECT_EQ(line->trackPoints().size(), 100);
}

// ---- Splits ----

// "ab" runs east from A to B; "ba" comes down from C, runs along "ab" from 300 m to 700 m and
// leaves again towards D; "aa" and "bb" are spurs at A and B.
class SplitScenariosTest : public NetworkTestCasesTest
{
protected:
    // The spurs end 400 m south, well away from the overlap, so they take no part in the cuts. The
    // comments given here are more than labels: the case tells the sections apart by them, as the
    // test with "other" shows.
    void SetUp() override
    {
        NetworkTestCasesTest::SetUp();
        A = addWayPoint(QStringLiteral("A"), 0, 0);
        B = addWayPoint(QStringLiteral("B"), 1000, 0);
        C = addWayPoint(QStringLiteral("C"), 200, 300);
        D = addWayPoint(QStringLiteral("D"), 800, 300);
        E = addWayPoint(QStringLiteral("E"), 0, -400);
        F = addWayPoint(QStringLiteral("F"), 1000, -400);
        ab = addSection(sectionAlong(A, {{0, 0}, {1000, 0}}, B), QStringLiteral("ab"));
        // The two middle corners lie on the line from A to B, so the stretch from x = 300 to x =
        // 700 is shared by both sections.
        ba = addSection(sectionAlong(C, {{200, 300}, {300, 0}, {700, 0}, {800, 300}}, D), QStringLiteral("ba"));
        aa = addSection(sectionAlong(A, {{0, 0}, {0, -400}}, E), QStringLiteral("aa"));
        bb = addSection(sectionAlong(B, {{1000, 0}, {1000, -400}}, F), QStringLiteral("bb"));
    }

    std::shared_ptr<MRWayPoint> A, B, C, D, E, F;
    MRSectionPtr ab, ba, aa, bb;
};

TEST_F(SplitScenariosTest, TheTwoSequencesAreAddedAndTheSpursDeletedInOneUndoableStep)
{
    run("testSplitScenarios");

    // Of the four sections two go. "ab" and "ba" stay next to their pieces, which gives the 2 + 6
    // below.
    EXPECT_FALSE(model->containsSection(aa.get()));
    EXPECT_FALSE(model->containsSection(bb.get()));
    // Both sections are cut at 300 m and 700 m: three pieces each, sharing two new way points.
    EXPECT_EQ(model->sections().size(), 2 + 6);
    // Deleting the spurs does not delete their outer ends: E and F are still among the six from
    // the set-up, and the two cuts add one each.
    EXPECT_EQ(model->wayPoints().size(), 6 + 2);

    // Undoes whatever is on the stack. The set-up's additions are not on it, or the loop would
    // take them away too and the four sections expected next could not be there.
    while (undo().canUndo())
        undo().undo();
    EXPECT_EQ(model->sections().size(), 4);
    EXPECT_TRUE(model->containsSection(aa.get()));
    EXPECT_TRUE(model->containsSection(bb.get()));
}

TEST_F(SplitScenariosTest, WithoutAnOverlapTheExpectationFailsAndNothingChanges)
{
    // The geometry still overlaps; the changed comment alone keeps the case from getting its two
    // results.
    ba->setComment(QStringLiteral("other"));
    // Takes the text after the last colon, so a prefix in front of the reason does not matter.
    // This works as long as the expected text has no colon of its own.
    EXPECT_EQ(failureOf("testSplitScenarios").section(QLatin1Char(':'), -1).trimmed(),
              QStringLiteral("#ensure failed for splitResult && [splitResult count] == 2"));
    // The spurs are still there as well: the expectation fails before anything is deleted.
    EXPECT_EQ(model->sections().size(), 4);
}

// A section north and back 3 m beside its way out, then away east, alone in the network.
class SplitSelfTest : public NetworkTestCasesTest
{
protected:
    void SetUp() override
    {
        NetworkTestCasesTest::SetUp();
        A = addWayPoint(QStringLiteral("A"), 0, 0);
        B = addWayPoint(QStringLiteral("B"), 300, 100);
        QList<GeoPoint> inner;
        // North along x = 0 up to 400, back along x = 3 from 300 to 100, then east. Nine inner
        // points, eleven with the ends; the two legs are close enough to count as one way.
        for (const QPointF &p : QList<QPointF>{{0, 100}, {0, 200}, {0, 300}, {0, 400}, {3, 300}, {3, 200}, {3, 100},
                                               {100, 100}, {200, 100}})
            inner.append(at(p.x(), p.y()));
        hairpin = addSection(routetest::section(A, B, inner));
        // Selected by hand, as the controllers do not select what is added.
        model->setSelectedSection(hairpin);
    }

    // Describes the network as sorted "points:metres" entries. Two splits can then be compared
    // although their sections are different objects and may come in another order.
    QList<QString> sectionForms() const
    {
        QList<QString> forms;
        for (const auto &section : model->sections())
            forms.append(QStringLiteral("%1:%2").arg(section->trackPoints().size()).arg(std::lround(section->distance())));
        std::sort(forms.begin(), forms.end());
        return forms;
    }

    std::shared_ptr<MRWayPoint> A, B;
    MRSectionPtr hairpin;
};

TEST_F(SplitSelfTest, SplitOverlapWithoutNeighboursSplitsTheSectionAtItself)
{
    run("testSplitSelf");
    const QList<QString> splitSelf = sectionForms();
    // Without this check the comparison at the end could pass with two runs that split nothing.
    ASSERT_GT(splitSelf.size(), 1);

    while (undo().canUndo())
        undo().undo();
    ASSERT_EQ(model->sections().size(), 1);
    // Splitting and undoing do not promise to leave the hairpin selected, so the second case gets
    // the same start as the first.
    model->setSelectedSection(hairpin);
    run("testSplitOverlap");
    // With no other section to overlap, the general case must end in the same pieces as the one
    // for a section with itself.
    EXPECT_EQ(sectionForms(), splitSelf);
}

TEST_F(NetworkTestCasesTest, SplitJoinCutsAtHalfTheDistanceAndJoinsAgainAtTheNewWayPoint)
{
    const auto A = addWayPoint(QStringLiteral("A"), 0, 0);
    const auto B = addWayPoint(QStringLiteral("B"), 600, 0);
    const auto line = addSection(sectionAlong(A, {{0, 0}, {600, 0}}, B));
    model->setSelectedSection(line);
    // Taken now, because the split replaces the section by its halves.
    const double length = line->distance();

    run("testSectionSplitJoin");
    // The case leaves its cut selected, and the second run relies on this to know where to join.
    const auto middle = model->selectedWayPoint();
    ASSERT_NE(middle, nullptr);
    EXPECT_NE(middle, A);
    EXPECT_NE(middle, B);
    EXPECT_LT(GeoUtils::distanceBetweenGeoPoint(middle->geoPosition(), at(300, 0)), 2.0);
    ASSERT_EQ(model->sections().size(), 2);
    for (const auto &half : model->sections())
        EXPECT_NEAR(half->distance(), length / 2, 2.0);

    // With no section selected but the new way point still there, the same case joins instead of
    // splitting.
    model->setSelectedSections({});
    run("testSectionSplitJoin");
    ASSERT_EQ(model->sections().size(), 1);
    EXPECT_EQ(model->selectedSection(), model->sections().first());
    // The joined section is a new one with the old length: the cut has added no detour.
    EXPECT_NEAR(model->selectedSection()->distance(), length, 1.0);
}

// ---- Identified sections ----

TEST_F(NetworkTestCasesTest, TwoIdentifiedParallelSectionsGiveWayToTheirIntermediate)
{
    // The network is empty, so the first lookup fails. Adding the sections one at a time shows
    // that each of the two is asked for, and in which order.
    EXPECT_TRUE(failureOf("testSectionOperateWithOther").endsWith(QStringLiteral("#ensure failed for section != nil")));

    const auto A = addWayPoint(QStringLiteral("A"), 0, 0);
    const auto B = addWayPoint(QStringLiteral("B"), 500, 0);
    const auto north = addSection(sectionAlong(A, {{0, 0}, {250, 4}, {500, 0}}, B));
    // This case finds its sections by identifier, not by selection, so the identifier must match
    // exactly.
    north->setIdentifier(QStringLiteral("MRSection_P79QFL"));
    EXPECT_TRUE(failureOf("testSectionOperateWithOther")
                    .endsWith(QStringLiteral("#ensure failed for otherSection != nil")));

    // Bulges 4 m south where the other bulges 4 m north: the two share their ends and are 8 m
    // apart at most.
    const auto south = addSection(sectionAlong(A, {{0, 0}, {250, -4}, {500, 0}}, B));
    south->setIdentifier(QStringLiteral("MRSection_QY9QFL"));
    EXPECT_TRUE(failureOf("testSectionOperateWithOther").isEmpty());
    // Both originals are gone, and the one section left is a third object that keeps their ends.
    ASSERT_EQ(model->sections().size(), 1);
    const auto intermediate = model->sections().first();
    EXPECT_NE(intermediate, north);
    EXPECT_NE(intermediate, south);
    EXPECT_EQ(intermediate->startWayPoint(), A);
    EXPECT_EQ(intermediate->endWayPoint(), B);
}

TEST_F(NetworkTestCasesTest, SwapReversesAndIntermediateSectionsJoinTheSelectedSectionsParallel)
{
    const auto A = addWayPoint(QStringLiteral("A"), 0, 0);
    const auto B = addWayPoint(QStringLiteral("B"), 500, 0);
    const auto north = addSection(sectionAlong(A, {{0, 0}, {250, 4}, {500, 0}}, B));
    // Nothing is selected, so neither this case nor the next may do anything; the count of one
    // confirms it.
    run("testSectionSwap");
    run("testIntermediateSections");
    EXPECT_EQ(model->sections().size(), 1);

    model->setSelectedSection(north);
    run("testSectionSwap");
    // The same section object is turned round in place: its ends have changed sides, and no new
    // section was added.
    EXPECT_EQ(north->startWayPoint(), B);
    EXPECT_EQ(north->endWayPoint(), A);

    const auto south = addSection(sectionAlong(A, {{0, 0}, {250, -4}, {500, 0}}, B));
    // Clears the swap from the stack, so that the loop below undoes the intermediate section and
    // leaves "north" reversed.
    undo().removeAllActions();
    run("testIntermediateSections");
    // Here the selected sections stay and the intermediate joins them, whereas the case for
    // identified sections removes both.
    ASSERT_EQ(model->sections().size(), 3);
    const auto intermediate = model->selectedSection();
    ASSERT_NE(intermediate, nullptr);
    EXPECT_NE(intermediate, north);
    EXPECT_NE(intermediate, south);
    // Asks only whether both ends are there. "north" now runs from B to A and "south" from A to B,
    // so the direction of the result is left open.
    EXPECT_TRUE(intermediate->containsWayPoint(A.get()));
    EXPECT_TRUE(intermediate->containsWayPoint(B.get()));
    while (undo().canUndo())
        undo().undo();
    EXPECT_EQ(model->sections().size(), 2);
    // Undo brings back the selection too, not just the network.
    EXPECT_EQ(model->selectedSection(), north);
}

// ---- Undo ----

TEST_F(NetworkTestCasesTest, OneUndoRevertsTheWholeUndoGroup)
{
    const auto A = addWayPoint(QStringLiteral("A"), 0, 0);
    const auto B = addWayPoint(QStringLiteral("B"), 400, 0);
    const auto C = addWayPoint(QStringLiteral("C"), 400, 400);
    addSection(routetest::section(A, B, {}, 3));
    const auto last = addSection(routetest::section(B, C, {}, 3));
    // Holds the points as they were, so that the one missing after the case can be named.
    const MRTrack::TrackPoints before = last->trackPoints();
    // A value other than the 200 the case sets, so that both the change and its undoing can be
    // seen.
    for (const auto &wayPoint : model->wayPoints())
        wayPoint->setAltitude(50);
    // The fixture's own edits are no step of the test's.
    undo().removeAllActions();

    EXPECT_TRUE(failureOf("testUndo").isEmpty());
    for (const auto &wayPoint : model->wayPoints())
        EXPECT_EQ(wayPoint->altitude(), 200);
    // Three inner points and two ends make five before; four are left, and the missing one is the
    // first after the start.
    EXPECT_EQ(last->trackPoints().size(), before.size() - 1);
    EXPECT_FALSE(last->trackPoints().contains(before.at(1)));

    ASSERT_TRUE(undo().canUndo());
    // A single step has to return the altitudes and the deleted point together. With nothing left
    // to undo afterwards, they were one group.
    undo().undo();
    for (const auto &wayPoint : model->wayPoints())
        EXPECT_EQ(wayPoint->altitude(), 50);
    EXPECT_EQ(last->trackPoints().size(), before.size());
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(NetworkTestCasesTest, UndoWithoutSectionsDoesNothing)
{
    const auto A = addWayPoint(QStringLiteral("A"), 0, 0);
    A->setAltitude(50);
    // Drops the step of setting the altitude, so an entry on the stack afterwards could only come
    // from the case.
    undo().removeAllActions();
    run("testUndo");
    EXPECT_EQ(A->altitude(), 50);
    EXPECT_FALSE(undo().canUndo());
}

// ---- Detours ----

// A row P0..P5 with a bypass P1-Q1-Q2-P4 beside it; the selected route walks the row.
class DetourCasesTest : public NetworkTestCasesTest
{
protected:
    void SetUp() override
    {
        NetworkTestCasesTest::SetUp();
        // The row runs east in steps of 0.002 degree from 8.50 to 8.51. Q1 lies straight north of
        // P1 and Q2 straight north of P4.
        for (int i = 0; i < 6; ++i)
            model->addWayPoint(ladder.add(QStringLiteral("P%1").arg(i), 8.50 + 0.002 * i, 47.30));
        model->addWayPoint(ladder.add(QStringLiteral("Q1"), 8.502, 47.302));
        model->addWayPoint(ladder.add(QStringLiteral("Q2"), 8.508, 47.302));
        MRModelController::Sections sections;
        // Stops one short of the last way point: five sections for six way points. With the three
        // of the bypass the network has eight.
        for (int i = 0; i + 1 < 6; ++i)
            sections.append(ladder.section(QStringLiteral("P%1").arg(i), QStringLiteral("P%1").arg(i + 1)));
        sections << ladder.section(QStringLiteral("P1"), QStringLiteral("Q1"))
                 << ladder.section(QStringLiteral("Q1"), QStringLiteral("Q2"))
                 << ladder.section(QStringLiteral("Q2"), QStringLiteral("P4"));
        model->addSections(sections);
        row = ladder.route({QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
                            QStringLiteral("P4"), QStringLiteral("P5")});
        model->addRoute(row);
        model->setSelectedRoute(row);
        // Leaves the stack empty, so that the tests can read canUndo() as "the case changed
        // something".
        undo().removeAllActions();
    }

    routetest::RouteNetwork ladder;
    MRRoutePtr row;
};

TEST_F(DetourCasesTest, AWayPointOrSectionOfTheRouteIsBypassedByANewSelectedRouteThatUndoRemoves)
{
    // The bypass leaves the row at P1 and returns at P4. It therefore avoids both P3 and the
    // section from P2 to P3, and both rows of the table expect this one walk.
    const QStringList bypass{QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("Q1"),
                             QStringLiteral("Q2"), QStringLiteral("P4"), QStringLiteral("P5")};
    struct Row
    {
        const char *test;
        // The selection is made inside the loop, after the route has been selected again, rather
        // than when the table is built.
        std::function<void()> select;
    };
    const Row rows[] = {
        {"testWayPointReroute", [&] { model->setSelectedWayPoint(ladder.at(QStringLiteral("P3"))); }},
        {"testSectionReroute", [&] { model->setSelectedSection(ladder.section(QStringLiteral("P2"), QStringLiteral("P3"))); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.test);
        // The first round ends with its detour undone, so the original route is selected anew. The
        // loop variable hides the member of the same name, hence this->row.
        model->setSelectedRoute(this->row);
        row.select();
        const qsizetype routesBefore = model->routes().size();
        EXPECT_TRUE(failureOf(row.test).isEmpty());
        const MRRoutePtr detour = model->selectedRoute();
        ASSERT_TRUE(detour);
        ASSERT_NE(detour, this->row);
        EXPECT_EQ(routetest::RouteNetwork::walk(*detour), bypass);
        // The detour is an additional route; the one it was made from stays in the model.
        EXPECT_EQ(model->routes().size(), routesBefore + 1);

        // One undo must be enough to remove the detour.
        ASSERT_TRUE(undo().canUndo());
        undo().undo();
        EXPECT_FALSE(model->containsRoute(detour.get()));
        EXPECT_EQ(model->routes().size(), routesBefore);
    }
}

TEST_F(DetourCasesTest, TheRoutesEndCannotBeBypassedAndNothingIsAdded)
{
    // P0 is where the route starts: there is no earlier way point from which a detour could set
    // out.
    model->setSelectedWayPoint(ladder.at(QStringLiteral("P0")));
    const qsizetype routesBefore = model->routes().size();
    EXPECT_TRUE(failureOf("testWayPointReroute").isEmpty());
    EXPECT_EQ(model->routes().size(), routesBefore);
    // No exception is raised either: a detour that cannot be made leaves model, selection and undo
    // stack as they were.
    EXPECT_EQ(model->selectedRoute(), row);
    EXPECT_FALSE(undo().canUndo());
}

// ---- Random networks ----

TEST_F(NetworkTestCasesTest, RandomTwinTracksShareTheirEndsAndSplitTheWayBetween)
{
    // Placed far from everything else, this way point serves only to show that the case clears the
    // network first.
    addWayPoint(QStringLiteral("old"), 5000, 5000);
    // A fixed seed makes the random tracks the same in each run, so the bounds further down cannot
    // fail by chance.
    document->developerTestCases().setTestCaseRandomGenerator(std::make_shared<QRandomGenerator>(17));
    run("testRandomIntermediateTracks");

    // The old network is gone; the twins and their intermediate remain, the last selected.
    EXPECT_EQ(model->wayPointWithName(QStringLiteral("old")), nullptr);
    const auto sections = model->sections();
    ASSERT_EQ(sections.size(), 3);
    const auto a = sections.at(0)->trackPoints();
    const auto b = sections.at(1)->trackPoints();
    // The order in the model matters here: the twins come first and their intermediate last.
    EXPECT_EQ(model->selectedSection(), sections.at(2));
    GeoPoint center = HVZeroGeoPoint;
    center.lon = 10.0;
    center.lat = 50.0;
    EXPECT_TRUE(samePlace(a.first()->geoPosition(), center));
    EXPECT_TRUE(samePlace(b.first()->geoPosition(), center));
    EXPECT_TRUE(samePlace(a.last()->geoPosition(), b.last()->geoPosition()));
    // Each holds its ends and about a third of the hundred positions, none of the other's.
    EXPECT_GT(a.size() - 2, 20);
    EXPECT_LT(a.size() - 2, 47);
    EXPECT_GT(b.size() - 2, 20);
    EXPECT_LT(b.size() - 2, 47);
    // Leaves out the first and last points, since those lie at places the twins share.
    for (qsizetype i = 1; i + 1 < a.size(); ++i)
        EXPECT_FALSE(b.contains(a.at(i)));
}

TEST_F(NetworkTestCasesTest, RandomMergeLoopMakesRoutesOneAndZeroAndRepeatsForASeed)
{
    const auto networkFor = [&](quint32 seed) {
        // Goes from the dependent to the independent: routes use sections, and sections end at way
        // points.
        model->removeRoutes(model->routes());
        for (const auto &section : model->sections())
            model->removeSection(section, true);
        model->removeWayPoints(model->wayPoints());
        // A new generator each time, so that an equal seed starts from the same state instead of
        // going on where the last run stopped.
        document->developerTestCases().setTestCaseRandomGenerator(std::make_shared<QRandomGenerator>(seed));
        run("testRandomMergeAndConsolidateLoop");
        QStringList forms;
        for (const auto &route : model->routes())
            forms.append(QStringLiteral("%1 %2").arg(route->name()).arg(route->distance(), 0, 'f', 3));
        return forms;
    };
    const QStringList first = networkFor(5);
    ASSERT_NE(model->routeWithName(QStringLiteral("1")), nullptr);
    ASSERT_NE(model->routeWithName(QStringLiteral("0")), nullptr);
    EXPECT_EQ(model->selectedRoute(), model->routeWithName(QStringLiteral("0")));
    // The network was emptied in between, so an equal result comes from the seed and not from
    // leftovers. A different seed must give something else, or the generator would not be in use.
    EXPECT_EQ(networkFor(5), first);
    EXPECT_NE(networkFor(6), first);
}

// ---- Diary routes ----

TEST_F(NetworkTestCasesTest, DiaryRoutesAreMergedOnlyWhenTheyCoverTheMergePoint)
{
    // The plane's origin lies 0.005 degree west of the merge point and on its latitude, so a route
    // running east from the origin passes over the point.
    const auto plane = mergegen::Plane(MRDocumentTestCases::DiaryMergePointLongitude - 0.005, MRDocumentTestCases::DiaryMergePointLatitude);
    // Each route is 1000 m long. Starting at 0 it covers 0 to 1000 m and with it the point at
    // about 360 m; starting at 2000 it covers 2000 to 3000 m and misses it.
    const auto routeAt = [&](double east, const QString &name) {
        return mergegen::importedRoute(plane, mergegen::alongPolyline({{east, 0}, {east + 1000, 0}}, 10), name);
    };
    const auto entry = [](const std::shared_ptr<MRRoute> &route) {
        auto made = std::make_shared<DiaryEntry>();
        made->entryRoute = route;
        return made;
    };
    // The point lies about 360 m east of the plane's origin, on its west-east line.
    const auto covering = routeAt(0, QStringLiteral("covering"));
    const auto farEast = routeAt(2000, QStringLiteral("farEast"));
    diary = std::make_shared<DiaryWithEntries>();
    // The entry to be merged comes last, so the case has to pass over one without a route and one
    // that is too far away.
    diary->entries = {entry(nullptr), entry(farEast), entry(covering)};
    // The case reaches the diary through this shared instance; TearDown clears it again.
    DiaryWindowController::setSharedInstance(diary);

    run("testMergeDiaryEntries");
    ASSERT_EQ(model->routes().size(), 1);
    EXPECT_EQ(model->routes().first()->name(), QStringLiteral("covering"));
}

// ---- Model snapshot and test data ----

TEST_F(NetworkTestCasesTest, TheSnapshotMutationSelectsTheSplitSectionAndAMissingSnapshotFails)
{
    // The fixture folder is still empty, so there is no snapshot to read.
    EXPECT_TRUE(failureOf("testModelSnapshotMutation").endsWith(QStringLiteral("#ensure failed for snapShot != nil")));

    // These objects are built without the document's model: they can reach it only by way of the
    // file.
    const auto A = routetest::wayPoint(0, 0, QStringLiteral("A"));
    const auto B = routetest::wayPoint(500, 0, QStringLiteral("B"));
    const auto C = routetest::wayPoint(500, 500, QStringLiteral("C"));
    const auto split = routetest::section(A, B, {}, 3);
    const auto other = routetest::section(B, C, {}, 3);
    MRModelSnapshot snapshot;
    snapshot.addWayPoints({A, B, C});
    snapshot.addSections({split, other});
    // The mutation is stored as data: "action" names what to do, and "object" refers to the
    // section by its serialized ID, which has to belong to a section in the same snapshot.
    snapshot.setUserInfo(QVariantMap{{QStringLiteral("action"), QStringLiteral("splitSection:withSection:")},
                                     {QStringLiteral("object"), split->serializedObjectID()}},
                         MRModelSnapshot::MutationKey);
    // Must be written under the name and in the folder where the case looks for it, or the case
    // would fail as it did above.
    ASSERT_TRUE(snapshot.writeToFile(fixtures.filePath(MRDocumentTestCases::TestSnapshotFileName), true));

    addWayPoint(QStringLiteral("old"), 5000, 5000);
    EXPECT_TRUE(failureOf("testModelSnapshotMutation").isEmpty());
    EXPECT_EQ(model->wayPointWithName(QStringLiteral("old")), nullptr);
    EXPECT_EQ(model->sections().size(), 2);
    ASSERT_NE(model->selectedSection(), nullptr);
    // Compared by identifier, because the model's section was read from the file and is another
    // object than the one built here.
    EXPECT_EQ(model->selectedSection()->identifier(), split->identifier());
}

TEST_F(NetworkTestCasesTest, TheSnapshotsWorkoutTakesTheGeometryOfItsRouteAndIsPreviewed)
{
    // Nothing to read: nothing happens.
    EXPECT_TRUE(failureOf("testMergeWorkoutWithRouteFromSnapshot").isEmpty());
    // A missing file is no failure for this case, unlike for the snapshot mutation.
    EXPECT_EQ(document->map().previewRoute(), nullptr);

    const auto A = routetest::wayPoint(0, 0, QStringLiteral("A"));
    const auto B = routetest::wayPoint(600, 0, QStringLiteral("B"));
    // 59 inner points and the two ends give 61, one every 10 m over 600 m.
    const auto line = routetest::section(A, B, {}, 59);
    const auto route = routetest::routeWith(A, {line});
    // Three minutes at 3 m/s without positions, laid over the route's whole length.
    const auto workout = MRWorkout::workoutWithWorkoutPoints(workouttest::samples(181));
    MRModelSnapshot snapshot;
    snapshot.addWayPoints({A, B});
    snapshot.addSections({line});
    snapshot.addRoutes({route});
    // The route is only referred to by its ID, as it is part of the snapshot, whereas the workout
    // is carried along whole in serialized form.
    snapshot.setUserInfo(QVariantMap{{QStringLiteral("action"), QStringLiteral("mergeWithRoute:")},
                                     {QStringLiteral("route"), route->serializedObjectID()},
                                     {QStringLiteral("workout"), workout->serialize()}},
                         MRModelSnapshot::MutationKey);
    ASSERT_TRUE(snapshot.writeToFile(fixtures.filePath(MRDocumentTestCases::TestSnapshotFileName), true));

    EXPECT_TRUE(failureOf("testMergeWorkoutWithRouteFromSnapshot").isEmpty());
    EXPECT_EQ(model->sections().size(), 1);
    const auto preview = document->map().previewRoute();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->workout(), nullptr);
    const auto points = preview->workout()->workoutPoints();
    // No sample is lost or added. 180 s at 3 m/s make 540 m, yet the last point is expected at 600
    // m: the recorded distance is stretched to the route's length.
    ASSERT_EQ(points.size(), 181);
    EXPECT_LT(GeoUtils::distanceBetweenGeoPoint(points.first()->geoPosition(), at(0, 0)), 5.0);
    EXPECT_LT(GeoUtils::distanceBetweenGeoPoint(points.last()->geoPosition(), at(600, 0)), 5.0);
}

// ---- Selection-based editing ----

TEST_F(NetworkTestCasesTest, RemovingAllButTheSelectionKeepsTheSectionAndItsWayPoints)
{
    // Builds the same network for both halves of the test and returns the section that the first
    // half selects.
    const auto fill = [&] {
        const auto A = addWayPoint(QStringLiteral("A"), 0, 0);
        const auto B = addWayPoint(QStringLiteral("B"), 400, 0);
        const auto C = addWayPoint(QStringLiteral("C"), 400, 400);
        addWayPoint(QStringLiteral("D"), 900, 900);
        const auto kept = addSection(routetest::section(A, B));
        const auto other = addSection(routetest::section(B, C));
        model->addRoute(routetest::routeWith(A, {kept, other}));
        return kept;
    };
    const auto kept = fill();
    model->setSelectedSection(kept);
    run("testRemoveAllTracksExceptSelection");
    EXPECT_EQ(model->routes().size(), 0);
    // The list must hold the very section that was selected. Its two ends stay; C and D go, and
    // the route goes although it used that section.
    EXPECT_EQ(model->sections(), MRModelController::Sections{kept});
    EXPECT_EQ(model->wayPoints().size(), 2);
    EXPECT_TRUE(model->containsWayPoint(kept->startWayPoint().get()));
    EXPECT_TRUE(model->containsWayPoint(kept->endWayPoint().get()));

    // With nothing selected there is nothing to spare. What the first half left behind has to go
    // along with the newly filled network.
    model->setSelectedSections({});
    fill();
    run("testRemoveAllTracksExceptSelection");
    EXPECT_TRUE(model->routes().isEmpty());
    EXPECT_TRUE(model->sections().isEmpty());
    EXPECT_TRUE(model->wayPoints().isEmpty());
}

// ---- Merges ----

// A grid of 3 x 3 way points 600 m apart, as the merge tests use, and a route along its
// southern row.
class NetworkMergeTest : public NetworkTestCasesTest
{
protected:
    void SetUp() override
    {
        NetworkTestCasesTest::SetUp();
        // Three way points per side, 600 m apart, make a square of 1200 m with a track point every
        // 10 m.
        grid = std::make_unique<mergegen::GridNetwork>(plane, 3, 600, 10);
        grid->fill(model);
        // Counted after filling, so that the tests can check that a merge laid no new sections.
        sectionsBefore = model->sections().size();
    }

    // A recorded route along the southern row, 2 m north of its sections.
    std::shared_ptr<MRRoute> recordedRoute(const QString &name) const
    {
        // The 2 m keep the recording from matching the sections exactly: the merge has to
        // recognise the way by nearness.
        return mergegen::importedRoute(plane, mergegen::alongPolyline({{0, 2}, {1200, 2}}, 10), name);
    }

    mergegen::Plane plane{10.0, 50.0};
    std::unique_ptr<mergegen::GridNetwork> grid;
    qsizetype sectionsBefore = 0;
};

TEST_F(NetworkMergeTest, ASelectedRouteIsMergedOntoTheNetworkAndStaysSelected)
{
    const auto route = recordedRoute(QStringLiteral("row"));
    model->addRoute(route);
    model->setSelectedRoute(route);
    run("testRouteMergeAndSectionInclude");

    // The route now runs over the grid's two southern sections; nothing new was laid.
    EXPECT_EQ(model->sections().size(), sectionsBefore);
    ASSERT_NE(model->selectedRoute(), nullptr);
    EXPECT_EQ(model->selectedRoute()->name(), QStringLiteral("row"));
    // The row is 1200 m long and a section 600 m, so the route has to end up on exactly two of
    // them.
    EXPECT_EQ(model->selectedRoute()->sections().size(), 2);
}

TEST_F(NetworkMergeTest, TheActiveRoutesCopyIsMergedAndTheActiveRouteSelected)
{
    const auto route = recordedRoute(QStringLiteral("row"));
    model->addRoute(route);
    // Merged beforehand, so that the route already runs on the network's sections and the copy
    // made by the case can be compared with it section by section.
    std::make_shared<MRModelMergeController>(model)->consolidatedMergeRoute(route, MRDocumentTestCases::TestCaseMergeOptions);
    document->sources->shown = SourceControllerDouble::Shown::Routes;
    document->sources->routesBrowserDouble.route = route;

    run("testMergeSelectedRoute");
    const auto copy = model->routeWithName(QStringLiteral("copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, route);
    // The copy lies on the same section objects, not on doubles of them. The selection stays with
    // the original.
    EXPECT_EQ(copy->sections(), route->sections());
    EXPECT_EQ(model->selectedRoute(), route);
}

TEST_F(NetworkMergeTest, TheDiaryBrowsersWorkoutBecomesAMergedSelectedRoute)
{
    // 121 points 10 m apart reach from 0 to 1200 m, the full southern row.
    auto points = workouttest::samples(121);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const GeoPoint position = plane.at(double(i) * 10, 2);
        // The point takes longitude as x and latitude as y, the reverse of the usual order in
        // speech.
        points.at(i)->setWgs84Position(CGPoint{position.lon, position.lat});
    }
    document->sources->shown = SourceControllerDouble::Shown::Diary;
    document->sources->diaryBrowserDouble.workout = MRWorkout::workoutWithWorkoutPoints(points);

    run("testDiaryBrowserWorkoutMerge");
    ASSERT_EQ(model->routes().size(), 1);
    EXPECT_EQ(model->selectedRoute(), model->routes().first());
    // The new route runs on the sections that were already there.
    EXPECT_EQ(model->sections().size(), sectionsBefore);
    // With undo the route goes again.
    while (undo().canUndo())
        undo().undo();
    EXPECT_TRUE(model->routes().isEmpty());
}

TEST_F(NetworkMergeTest, TheTimedMergeReadsTheTestRouteAndSwitchesUndoBackOn)
{
    // Replaces the temporary folder from SetUp by the one in the source tree that holds the test
    // route.
    platform::UserDefaults::standard().setString(moraveltest::sourcePath(QStringLiteral("tests/Moravel/Document/NetworkTestCases")),
                                                 mrtest::FixturesFolderDefault);
    run("testRouteMergePerformance");
    ASSERT_EQ(model->routes().size(), 1);
    EXPECT_GT(model->routes().first()->distance(), 300);
    // The case switches registration off for its timing. Left off, it would silently make every
    // later edit of the document impossible to undo.
    EXPECT_TRUE(undo().isUndoRegistrationEnabled());
    // Registration was off: the merge left nothing to undo.
    EXPECT_FALSE(undo().canUndo());

    // Without the file the test does nothing.
    platform::UserDefaults::standard().setString(fixtures.path(), mrtest::FixturesFolderDefault);
    // Back in the empty temporary folder the case finds no route, and the one merged before stays
    // the only one.
    run("testRouteMergePerformance");
    EXPECT_EQ(model->routes().size(), 1);
}

} // namespace MyDocumentNetworkTestCasesTests
