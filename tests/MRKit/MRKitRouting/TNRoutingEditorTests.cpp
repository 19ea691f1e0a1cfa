// The routing editor: starting edits, editing steps with their fetches, undo and redo, superseded
// steps, failed fetches, the user's position, committing and discarding, and the usage events.

#include "TNRoutingEditor.h"

#include "GeoFindRouteService.h"
#include "GeoLocationTrack.h"
#include "HVUndoManager.h"
#include "HVUserDefaults.h"
#include "TNActivityType.h"
#include "TNCollection.h"
#include "TNRoute.h"
#include "TNRoutingFetchRouteController.h"
#include "TrackEvent_Routing.h"

#include "Error+TBExtensions.h"
#include "ManualClockScope.h"
#include "TrackNetworkRouting/RoutingTestSupport.h"
#include "TestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace TNRoutingEditorTests {

using namespace RoutingTestSupport;
using moraveltest::runMainLoopUntil;

// The points lie on one meridian, 0.01° apart, so a latitude alone is enough to identify a point
// in the checks below.
const CLLocationCoordinate2D A {47.0, 8.0};
const CLLocationCoordinate2D B {47.01, 8.0};
const CLLocationCoordinate2D C {47.02, 8.0};
const CLLocationCoordinate2D D {47.03, 8.0};

std::shared_ptr<TNTransitLocation> viaAt(CLLocationCoordinate2D coordinate)
{
    return TNTransitLocation::transitLocationWithCoordinate(coordinate, TNTransitLocation::NetworkTypeOSM);
}

// What the end handlers of the steps saw.
struct Ends
{
    // This can go above one for a single step, because undo and redo run the step's handler again.
    int calls = 0;
    // Stays null when the handler is given no request, as after a failed fetch or a step that
    // changes nothing.
    TNRoutingRequestPtr request;
    platform::Error error;
};

// Holds an editor on the fixture's store, with helpers that run a step and read back its outcome.
// The provider, whose mode decides how fetches are answered, and the recorded usage events come
// from RoutingStoreFixture.
class TNRoutingEditorTest : public RoutingStoreFixture
{
protected:
    void SetUp() override
    {
        RoutingStoreFixture::SetUp();
        editor = TNRoutingEditor::routingEditorWithModelManager(manager);
    }

    void TearDown() override
    {
        editor->dispose();
        RoutingStoreFixture::TearDown();
    }

    // The handler shares ownership of the record. The editor may keep a handler and run it again
    // on undo or redo, after the function that made it has returned, and the record must still
    // exist then.
    static TNRoutingEditor::DidEndBlock recordInto(const std::shared_ptr<Ends> &ends)
    {
        return [ends](const TNRoutingRequestPtr &request, const platform::Error &error) {
            ++ends->calls;
            ends->request = request;
            ends->error = error;
        };
    }
    static TNRoutingEditor::RequestBlock ignore()
    {
        return [](const TNRoutingRequestPtr &, const platform::Error &) {};
    }

    // Appends and waits for the step's end.
    std::shared_ptr<Ends> append(CLLocationCoordinate2D coordinate)
    {
        auto ends = std::make_shared<Ends>();
        editor->appendTransitLocation(viaAt(coordinate), ignore(), recordInto(ends));
        // This is EXPECT because ASSERT cannot be used in a function that returns a value. It
        // suits steps that call their end handler; a refused point calls none, so the test for
        // that calls the editor directly.
        EXPECT_TRUE(runMainLoopUntil([&] { return ends->calls > 0; }));
        return ends;
    }

    QList<double> latitudes() const
    {
        QList<double> result;
        for (const auto &transit : editor->transitLocations())
            result.append(transit->coordinate().latitude);
        return result;
    }

    // Returns 0 when there is no course, which cannot be mistaken for a latitude used here. A
    // layout route must exist, so this cannot be called after a commit.
    double courseEndLatitude() const
    {
        const auto course = editor->layoutRoute()->courseLocations();
        return course.isEmpty() ? 0 : course.last().coordinate().latitude;
    }

    // A stored walking route over the via points, with a straight course.
    std::shared_ptr<TNRoute> storedRoute(const QList<CLLocationCoordinate2D> &points)
    {
        auto route = manager->addRoute();
        route->setTransitLocations(TNTransitLocation::transitLocationsWithLocations(points, TNTransitLocation::NetworkTypeOSM));
        QList<platform::Location> course;
        // The course gets one point for each via point, so A, B gives 2 points, whereas a course
        // fetched for the same leg has 10. The tests use this to tell a stored course from a
        // fetched one.
        for (const auto &point : points)
            course.append(at(point.latitude, point.longitude));
        route->setCourseLocations(course);
        route->setQualifiedForActivities(qint64(TNActivityTypeWalking));
        route->setTitle(QStringLiteral("Ridge loop"));
        return route;
    }

    std::shared_ptr<TNRoutingEditor> editor;
};

TEST_F(TNRoutingEditorTest, ADestinationStartsAReversedRequestThatGrowsInFront)
{
    // The second argument says whether the coordinate is the start. With false, B is the
    // destination, so A is later put in front of it and the course still ends at B.
    editor->createRouteWithCoordinate(B, false);
    EXPECT_EQ(editor->mode(), 0u);
    // The states seen in these tests are 1 for a request without points, 2 with one point, 3 with
    // two points, and 4 after editing of a stored route has started. The mode is 0 for a new route
    // and 1 for that stored route.
    EXPECT_EQ(editor->state(), 2u);
    EXPECT_TRUE(editor->isReversedTrip());
    EXPECT_EQ(editor->routingType(), 1u) << "walking unless the defaults say otherwise";
    ASSERT_TRUE(editor->layoutRoute());
    EXPECT_TRUE(editor->layoutRoute()->isEditing());
    EXPECT_EQ(editor->layoutRoute()->activityType().toInt(), 3);

    const auto ends = append(A);
    EXPECT_FALSE(ends->error);
    EXPECT_EQ(latitudes(), (QList<double> {47.0, 47.01}));
    EXPECT_EQ(editor->state(), 3u);
    EXPECT_DOUBLE_EQ(courseEndLatitude(), 47.01);
    EXPECT_EQ(editor->layoutRoute()->transitLocations().size(), 2);
    EXPECT_FALSE(editor->isBusy());
}

TEST_F(TNRoutingEditorTest, WithoutACoordinateTheRequestIsEmptyAndNothingCanBeRemoved)
{
    // The zero coordinate means that no coordinate is given, not a point at 0°, 0°, so the request
    // starts without any via point.
    editor->createRouteWithCoordinate(GeoLocationCoordinate2DZero, true);
    EXPECT_EQ(editor->state(), 1u);
    EXPECT_FALSE(editor->canRemove());
    EXPECT_FALSE(editor->canExecute());

    auto ends = std::make_shared<Ends>();
    // The refusal is reported before the call returns. The handler gets a copy of the request, so
    // the pointer it holds is not the one the editor goes on with.
    editor->removeTransitLocation(viaAt(A), ignore(), recordInto(ends));
    ASSERT_EQ(ends->calls, 1);
    EXPECT_EQ(ends->error.localizedFailureReason(), QStringLiteral("cannot remove transit location"));
    ASSERT_TRUE(ends->request);
    EXPECT_NE(ends->request, editor->currentRequest()) << "a copy";

    auto inserted = std::make_shared<Ends>();
    // The refused insertion has domain TNRouting and code 1, the same pair that a split at an end
    // of a route gives. The description is what tells the two apart.
    editor->insertTransitLocation(viaAt(A), viaAt(B), ignore(), recordInto(inserted));
    ASSERT_EQ(inserted->calls, 1);
    EXPECT_EQ(inserted->error.domain(), QStringLiteral("TNRouting"));
    EXPECT_EQ(inserted->error.code(), 1);
    EXPECT_EQ(inserted->error.localizedDescription(), QStringLiteral("not enough transit locations to insert"));
}

TEST_F(TNRoutingEditorTest, AStepWithOnePointIsAppliedWithoutAFetch)
{
    editor->createRouteWithCoordinate(GeoLocationCoordinate2DZero, true);
    auto ends = std::make_shared<Ends>();
    // One point makes no leg, so there is nothing to fetch: the step ends inside the call with a
    // finished request, and the course stays empty.
    editor->appendTransitLocation(viaAt(A), ignore(), recordInto(ends));
    EXPECT_EQ(ends->calls, 1) << "within the call";
    EXPECT_TRUE(provider->fetches.isEmpty());
    EXPECT_EQ(editor->state(), 2u);
    EXPECT_EQ(ends->request->state(), HVQueueItemStateFinished);
    EXPECT_TRUE(editor->layoutRoute()->courseLocations().isEmpty());
}

TEST_F(TNRoutingEditorTest, AppendingNearTheEndOrSettingTheSameValueRunsNoStep)
{
    editor->createRouteWithCoordinate(A, true);
    append(B);
    const auto current = editor->currentRequest();
    ASSERT_TRUE(editor->undoManager());
    EXPECT_TRUE(editor->undoManager()->canUndo());

    auto nearEnd = std::make_shared<Ends>();
    int requests = 0;
    // 9 / 111195 is 9 m in degrees of latitude, so this point lies 9 m north of the end B and is
    // refused.
    editor->appendTransitLocation(viaAt({47.01 + 9 / 111195.0, 8.0}), [&requests](const auto &, const auto &) { ++requests; },
                                  recordInto(nearEnd));
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(nearEnd->calls, 0) << "no handler for a refused point";
    EXPECT_EQ(editor->currentRequest(), current);

    // Adding B left an action on the undo stack. It is cleared first, so that canUndo() below
    // speaks for the unchanged value alone.
    editor->undoManager()->immediateRemoveAllActions();
    auto same = std::make_shared<Ends>();
    // Setting the value that is already set does end through the handler, with neither a request
    // nor an error. A refused point, by contrast, is not reported at all.
    editor->setRoutingType(editor->routingType(), recordInto(same));
    ASSERT_EQ(same->calls, 1);
    EXPECT_EQ(same->request, nullptr);
    EXPECT_FALSE(same->error);
    EXPECT_FALSE(editor->undoManager()->canUndo()) << "nothing to undo";
    EXPECT_EQ(editor->currentRequest(), current);
}

TEST_F(TNRoutingEditorTest, UndoAndRedoFetchTheStepsAgain)
{
    editor->createRouteWithCoordinate(A, true);
    const auto first = append(B);
    const auto second = append(C);
    EXPECT_EQ(latitudes(), (QList<double> {47.0, 47.01, 47.02}));
    EXPECT_DOUBLE_EQ(courseEndLatitude(), 47.02);
    moraveltest::runMainLoopFor(20);

    HVUndoManager *undo = editor->undoManager();
    // The editor has a private undo stack while an edit is open and gives it up on commit.
    ASSERT_TRUE(undo->usesPrivateStack());
    ASSERT_TRUE(undo->canUndo());
    // Undoing the second step goes back to the request of the first and fetches it again. That
    // fetch ends through the first step's handler, so its count rises to 2 while the second stays
    // at 1; redo does the reverse. End handlers must therefore cope with being called more than
    // once.
    undo->undo();
    ASSERT_TRUE(runMainLoopUntil([&] { return first->calls == 2; })) << "the first step's handler runs again";
    EXPECT_EQ(latitudes(), (QList<double> {47.0, 47.01}));
    EXPECT_DOUBLE_EQ(courseEndLatitude(), 47.01);
    EXPECT_EQ(second->calls, 1);

    moraveltest::runMainLoopFor(20);
    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    ASSERT_TRUE(runMainLoopUntil([&] { return second->calls == 2; }));
    EXPECT_EQ(latitudes(), (QList<double> {47.0, 47.01, 47.02}));
    EXPECT_DOUBLE_EQ(courseEndLatitude(), 47.02);
}

TEST_F(TNRoutingEditorTest, ASecondStepSupersedesAnUnfinishedFetch)
{
    editor->createRouteWithCoordinate(A, true);
    // In this mode fetches stay unanswered until release(), which leaves the first step open when
    // the second arrives.
    provider->mode = StraightLineProvider::Mode::Hold;
    auto first = std::make_shared<Ends>();
    editor->appendTransitLocation(viaAt(B), ignore(), recordInto(first));
    EXPECT_TRUE(editor->isBusy());
    auto second = std::make_shared<Ends>();
    editor->appendTransitLocation(viaAt(C), ignore(), recordInto(second));
    provider->release();
    ASSERT_TRUE(runMainLoopUntil([&] { return second->calls > 0; }));
    // The loop turns on after the second step has ended, so a late answer for the first would
    // still be counted.
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(first->calls, 0) << "its fetch controller was disposed";
    EXPECT_EQ(second->calls, 1);
    // Superseding drops the fetch of the first step but not its change: B stays in the list, and
    // the second fetch covers both legs.
    EXPECT_EQ(latitudes(), (QList<double> {47.0, 47.01, 47.02}));
    EXPECT_DOUBLE_EQ(courseEndLatitude(), 47.02);
    EXPECT_FALSE(editor->isBusy());
}

TEST_F(TNRoutingEditorTest, WithDelayedFetchesOnlyTheLastStepIsFetched)
{
    editor->setTests_delayedFetchesUpdate(true);
    editor->createRouteWithCoordinate(A, true);
    auto first = std::make_shared<Ends>();
    editor->appendTransitLocation(viaAt(B), ignore(), recordInto(first));
    auto second = std::make_shared<Ends>();
    editor->appendTransitLocation(viaAt(C), ignore(), recordInto(second));
    EXPECT_TRUE(provider->fetches.isEmpty()) << "nothing before 0.1 s";
    // Both steps fall within the delay, so one fetch with the via points of the last step serves
    // them. The first handler stays silent here because the editor has an undo manager.
    ASSERT_TRUE(runMainLoopUntil([&] { return second->calls > 0; }));
    EXPECT_EQ(first->calls, 0);
    EXPECT_DOUBLE_EQ(courseEndLatitude(), 47.02);
}

TEST_F(TNRoutingEditorTest, WithoutUndoASupersededStepIsToldItWasCancelled)
{
    editor->setTests_delayedFetchesUpdate(true);
    editor->createRouteWithCoordinate(A, true);
    // Without an undo manager a superseded step must be told: its handler gets its request and a
    // cancellation error. With one, as in the tests above, the handler is not called.
    editor->setUndoManager(nullptr);
    auto first = std::make_shared<Ends>();
    editor->setTransitLocations({viaAt(A), viaAt(B)}, ignore(), recordInto(first));
    auto second = std::make_shared<Ends>();
    editor->setTransitLocations({viaAt(A), viaAt(C)}, ignore(), recordInto(second));
    // Both ends are awaited because the test relies on no order between the cancellation and the
    // finished step.
    ASSERT_TRUE(runMainLoopUntil([&] { return second->calls > 0 && first->calls > 0; }));
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(first->error.domain(), QStringLiteral("NSCocoaErrorDomain"));
    EXPECT_EQ(first->error.code(), 3072);
    EXPECT_TRUE(first->request);
    EXPECT_FALSE(second->error);
    EXPECT_DOUBLE_EQ(courseEndLatitude(), 47.02);
}

TEST_F(TNRoutingEditorTest, AFailedFetchTellsTheStepAndKeepsTheCourse)
{
    editor->createRouteWithCoordinate(A, true);
    append(B);
    ASSERT_DOUBLE_EQ(courseEndLatitude(), 47.01);

    // The origin text travels inside the underlying error, through the service error built around
    // it, and becomes the last part of the usage event's name.
    const platform::Error underlying(QStringLiteral("test"), 5, {{TBErrorOriginErrorKey, QStringLiteral("Provider.cpp:12")}});
    provider->mode = StraightLineProvider::Mode::Fail;
    provider->error = GeoFindRouteService::makeErrorForServiceUnavailableWithUnderlyingError(underlying, QString());
    const auto failed = append(C);
    // A failed fetch hands over its error and a null request, so a handler must look at the error
    // before it uses the request.
    EXPECT_EQ(failed->request, nullptr);
    EXPECT_EQ(failed->error.code(), 10003);
    EXPECT_DOUBLE_EQ(courseEndLatitude(), 47.01) << "the last good course stays";
    EXPECT_TRUE(events->names.contains(QStringLiteral("Routing/unavailable/Provider.cpp:12"))) << events->names.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(editor->isBusy());
}

TEST_F(TNRoutingEditorTest, NoRouteBetweenTheLegsIsAppliedWithTheRequestsOwnError)
{
    editor->createRouteWithCoordinate(A, true);
    append(B);
    // A later leg of a single point cannot be joined.
    provider->mode = StraightLineProvider::Mode::OnePoint;
    auto ends = std::make_shared<Ends>();
    editor->appendTransitLocation(viaAt(C), ignore(), recordInto(ends));
    ASSERT_TRUE(runMainLoopUntil([&] { return ends->calls > 0; }));
    EXPECT_FALSE(ends->error) << "told by the request, not by the handler";
    ASSERT_TRUE(ends->request);
    // There are two ways to fail. A failed fetch gives the handler an error and no request; legs
    // that cannot be joined give it no error, but a request in the failed state that carries its
    // own. A caller that looks at the handler's error alone would take this step for a success.
    EXPECT_EQ(ends->request->state(), HVQueueItemStateFailed);
    EXPECT_EQ(ends->request->error().code(), 10001);
}

TEST_F(TNRoutingEditorTest, CommittingAnEditedRouteTakesOverItsIdentityAndCollections)
{
    auto source = storedRoute({A, B});
    // A fixed identifier lets the test follow it from the source route to the edited copy.
    source->setIdentifier(QStringLiteral("TNRoute_source"));
    auto collection = manager->addCollection();
    collection->setRoutes({source});
    ASSERT_EQ(source->collections().size(), 1);

    platform::Error error;
    ASSERT_TRUE(editor->startEditingRoute(source, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(editor->mode(), 1u);
    EXPECT_EQ(editor->state(), 4u);
    EXPECT_EQ(editor->editingRoute(), source);
    const auto layout = editor->layoutRoute();
    ASSERT_TRUE(layout);
    // A stored route is edited through a copy by default, so the source stays as it is until the
    // commit.
    EXPECT_NE(layout, source);
    EXPECT_EQ(layout->title(), QStringLiteral("Ridge loop"));
    append(C);
    // Events from starting and appending are dropped, so the list compared below holds those of
    // the commit.
    events->names.clear();

    editor->commitEditing();
    // The copy takes the place of the source: it gets the identifier and the collections, so
    // whatever refers to the route by either finds the edited version. The source is renamed with
    // an editingCopy suffix, which keeps the two identifiers apart, and then deleted.
    EXPECT_EQ(layout->identifier(), QStringLiteral("TNRoute_source"));
    EXPECT_TRUE(source->identifier().startsWith(QStringLiteral("TNRoute_source_editingCopy_")));
    EXPECT_FALSE(layout->isEditing());
    EXPECT_TRUE(layout->collections().contains(collection));
    EXPECT_TRUE(source->isDeleted() || source->isDisposed());
    EXPECT_EQ(editor->layoutRoute(), nullptr);
    EXPECT_EQ(editor->currentRequest(), nullptr);
    EXPECT_FALSE(editor->undoManager()->usesPrivateStack());
    const QString network = TrackNetworkModelManager::roadNetworkTypeForActivityType(qint64(TNActivityTypeWalking));
    // The edited route runs from A to C over 0.02°, about 2.2 km, and is reported as distance 2;
    // its via points A, B and C are reported as 3.
    EXPECT_EQ(events->names, (QStringList {QStringLiteral("Routing/network/") + network, QStringLiteral("Routing/distance/2"),
                                           QStringLiteral("Routing/transits/3")}));
    // The commit also stores the routing type as the default, which a new route starts with.
    EXPECT_EQ(HVUserDefaults::standardUserDefaults()->objectForKey(TNRoutingEditor::DefaultRoutingTypeKey).toInt(), 1);
}

TEST_F(TNRoutingEditorTest, CommittingANewRouteOnlyEndsTheEditAndDiscardingDeletesIt)
{
    editor->createRouteWithCoordinate(A, true);
    append(B);
    const auto kept = editor->layoutRoute();
    events->names.clear();
    editor->commitEditing();
    // A new route has no source to replace: the layout route itself stays in the store, and the
    // commit sends no usage events.
    EXPECT_TRUE(events->names.isEmpty());
    EXPECT_FALSE(kept->isEditing());
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(kept->courseLocations().size(), 10);

    editor->createRouteWithCoordinate(C, true);
    append(D);
    const auto discarded = editor->layoutRoute();
    ASSERT_NE(discarded, kept);
    editor->discardEditing();
    // A discarded route may already be disposed when it is looked at, so either state counts as
    // gone.
    EXPECT_TRUE(discarded->isDeleted() || discarded->isDisposed());
    EXPECT_FALSE(kept->isDeleted());
}

TEST_F(TNRoutingEditorTest, DiscardingADirectEditPutsTheStoredRouteBack)
{
    auto stored = storedRoute({A, B});
    const QString identifier = stored->identifier();
    // With this flag set before editing starts, the editor works on the stored route itself
    // instead of a copy. Steps change it at once, as the three via points below show, so
    // discarding has to put the earlier values back rather than delete the layout route.
    editor->setDirectlyEditsRoute(true);
    editor->editRoute(stored);
    EXPECT_EQ(editor->layoutRoute(), stored);
    EXPECT_EQ(editor->editingRoute(), nullptr);
    append(C);
    ASSERT_EQ(stored->transitLocations().size(), 3);

    editor->discardEditing();
    EXPECT_FALSE(stored->isDeleted()) << "the user's route is not deleted";
    EXPECT_EQ(stored->identifier(), identifier);
    EXPECT_EQ(stored->transitLocations().size(), 2);
    // Two points are the course that storedRoute() wrote. A course fetched anew for A to B would
    // have ten, so the old one was restored.
    ASSERT_EQ(stored->courseLocations().size(), 2);
    EXPECT_DOUBLE_EQ(stored->courseLocations().last().coordinate().latitude, 47.01);
    EXPECT_FALSE(stored->isEditing());
}

TEST_F(TNRoutingEditorTest, TheUsersPositionIsInsertedOnTheNearestLeg)
{
    editor->createRouteWithCoordinate(A, true);
    append(B);
    append(C);
    auto ends = std::make_shared<Ends>();
    // The position lies halfway between B and C in latitude and about 38 m to the side, so it
    // belongs on the second leg and must end up at index 2.
    editor->insertTransitLocationForCurrentLocation(at(47.015, 8.0005), recordInto(ends));
    EXPECT_TRUE(editor->isBusy());
    ASSERT_TRUE(runMainLoopUntil([&] { return ends->calls > 0; }));
    EXPECT_FALSE(ends->error);
    EXPECT_EQ(editor->subRoutingEditor(), nullptr);
    ASSERT_EQ(editor->transitLocations().size(), 4);
    EXPECT_EQ(editor->transitLocations().at(2)->type(), TNTransitLocation::NetworkTypeCurrentLocation);
    EXPECT_DOUBLE_EQ(editor->transitLocations().at(2)->coordinate().latitude, 47.015);

    // The editor tries the insertion on a copy of the route with an editor of its own. For a point
    // about 109 km beyond C the attempt fails, and both must be gone afterwards, so the number of
    // routes has to be the same as before.
    const qint64 routes = manager->countOfRoutes();
    auto far = std::make_shared<Ends>();
    editor->insertTransitLocationForCurrentLocation(at(48.0, 8.0), recordInto(far));
    ASSERT_TRUE(runMainLoopUntil([&] { return far->calls > 0; }));
    EXPECT_EQ(far->error.localizedDescription(), QStringLiteral("coordinate not near route"));
    EXPECT_EQ(editor->transitLocations().size(), 4);
    EXPECT_EQ(editor->subRoutingEditor(), nullptr);
    EXPECT_EQ(manager->countOfRoutes(), routes) << "the trial copy of the route is gone";
}

TEST_F(TNRoutingEditorTest, TheSynchronousStartEndsWithTheFetchTimeOut)
{
    auto source = storedRoute({A, B});
    ManualClockScope clock;
    provider->mode = StraightLineProvider::Mode::Hold;
    // The wait turns the main loop; the clock moves on from inside it.
    QTimer::singleShot(20, [&clock] { clock.advanceSeconds(41); });
    platform::Error error;
    // The call blocks until the fetch ends, and the held provider gives no answer. The timer has
    // to be set before it: it fires inside the wait and moves the manual clock 41 seconds on, past
    // the time-out, so the test need not wait that long.
    EXPECT_FALSE(editor->startEditingRoute(source, &error));
    EXPECT_EQ(error.code(), 10002);
}

TEST_F(TNRoutingEditorTest, OffRoadIsAnUndoableFlag)
{
    editor->createRouteWithCoordinate(A, true);
    editor->setUndoableOffRoad(true);
    EXPECT_TRUE(editor->isOffRoad());
    moraveltest::runMainLoopFor(20);
    editor->undoManager()->undo();
    // The flag is back as soon as undo() returns; with a single via point there is no fetch to
    // wait for.
    EXPECT_FALSE(editor->isOffRoad());
    EXPECT_EQ(TNRoutingEditor::keyPathsAffectedByRoutingRequest().last(), QStringLiteral("offRoad"));
    EXPECT_EQ(TNRoutingEditor::keyPathsAffectedByRoutingRequest().size(), 7);
}

// QString() is a null text and ends the list, so "x" after it does not appear in the name. An
// event whose last detail is unknown thus gets a shorter name, without a trailing slash.
TEST(TrackEventRoutingTest, ArgumentsEndAtTheFirstNullText)
{
    EXPECT_EQ(TrackEvent_Routing({QStringLiteral("unavailable"), QString()}), QStringLiteral("Routing/unavailable"));
    EXPECT_EQ(TrackEvent_Routing({QStringLiteral("transits"), QStringLiteral("3"), QString(), QStringLiteral("x")}),
              QStringLiteral("Routing/transits/3"));
}

} // namespace TNRoutingEditorTests
