// Route fetching: legs cut at landmarks, stored paths between landmarks, runs of legs sent to the
// route finder as one request, superseded fetches and the 40-second limit.

#include "TNRoutingFetchRouteController.h"
#include "OSMGeoFindRouteService.h"

#include "GeoLocationTrack.h"
#include "HVQueue.h"
#include "TNActivityType.h"
#include "TNLandmark.h"
#include "TNPath.h"
#include "TNRoutingSegmentRequest.h"

#include "ManualClockScope.h"
#include "RoutingTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace TNRoutingFetchRouteControllerTests {

using namespace RoutingTestSupport;
using moraveltest::runMainLoopUntil;

// Via points 0.01° of latitude (about 1.1 km) apart along the meridian 8°E.
constexpr double kStep = 0.01;

// Drives the fetch controller with a track-network store and a provider that answers with straight
// lines, fails or holds its answers back. A test stores landmarks and paths first, then calls
// fetch, which notes each finish call in a Finish, and runs the main loop until one has come.
// While answers are held, the segment queue can be inspected. Via points meet landmarks by
// position alone, so this function and landmark() must compute the same place: index 2 is 47.02°N,
// 8°E. The offset moves a point north, at 111195 m to a degree.
std::shared_ptr<TNTransitLocation> point(int index, double offsetMetres = 0)
{
    return via(47.0 + kStep * index + offsetMetres / 111195.0, 8.0);
}

class TNRoutingFetchRouteControllerTest : public RoutingStoreFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first because it provides the manager that the controller is created
        // with.
        RoutingStoreFixture::SetUp();
        controller = TNRoutingFetchRouteController::create(manager);
        ASSERT_TRUE(controller);
    }

    void TearDown() override
    {
        // Disposed of before the base class tears down, since that releases the held fetches, and
        // their answers must no longer reach a finish block.
        controller->dispose();
        RoutingStoreFixture::TearDown();
    }

    std::shared_ptr<TNLandmark> landmark(int index)
    {
        // The same formula as point() without an offset, so that a via point of equal index lies
        // exactly on the landmark.
        auto made = manager->addLandmarkAtCoordinate({47.0 + kStep * index, 8.0});
        EXPECT_TRUE(made);
        return made;
    }

    // A stored walking path between the landmarks, bowed east so that its course is told apart
    // from a fetched straight line.
    std::shared_ptr<TNPath> storedPath(const std::shared_ptr<TNLandmark> &from, const std::shared_ptr<TNLandmark> &to)
    {
        const CLLocationCoordinate2D a = from->coordinate();
        const CLLocationCoordinate2D b = to->coordinate();
        // The ends lie on the landmarks, and only the middle is moved, by 0.002° of longitude or
        // about 150 m. Fetched lines between points of the meridian never contain that longitude.
        const QList<platform::Location> course {at(a.latitude, a.longitude),
                                                at((a.latitude + b.latitude) / 2, 8.002),
                                                at(b.latitude, b.longitude)};
        auto made = manager->addPathWithCourseLocations(course, {from, to});
        EXPECT_TRUE(made);
        // A failed creation is already reported above; the check only keeps the test from crashing
        // on null.
        if (made)
            made->appendPathProfileForActivityType(TNActivityTypeWalking);
        return made;
    }

    TNRoutingRequestPtr request(const TNTransitLocationList &transits)
    {
        auto made = TNRoutingRequest::create();
        made->setTransitLocations(transits);
        // The same activity as the profile given to stored paths, so that those paths can serve
        // the request.
        made->setRoutingType(TNActivityTypeWalking);
        return made;
    }

    // Shared between the test and the finish block, so a late call still writes to living memory.
    struct Finish
    {
        int calls = 0;
        TNRoutingRequestPtr request;
        platform::Error error;
        // The state is noted at the moment of each call, because the request itself can move on to
        // another state later.
        QList<std::uint64_t> states;
    };

    void fetch(const TNRoutingRequestPtr &routingRequest, const std::shared_ptr<Finish> &finish)
    {
        controller->executeFetchRequest(
            routingRequest, [](double, double) {},
            [finish](const TNRoutingRequestPtr &ended, const platform::Error &error) {
                ++finish->calls;
                finish->request = ended;
                finish->error = error;
                // 99 marks a call that came without a request.
                finish->states.append(ended ? ended->state() : 99);
            });
    }

    // Empty when the controller has no queue, as after a finished fetch. Tests therefore call it
    // while the provider holds its answers.
    QList<std::shared_ptr<TNRoutingSegmentRequest>> segments() const
    {
        QList<std::shared_ptr<TNRoutingSegmentRequest>> result;
        if (const auto queue = controller->segmentFetchQueue())
            for (const auto &item : queue->allItems())
                result.append(std::dynamic_pointer_cast<TNRoutingSegmentRequest>(item));
        return result;
    }

    // The numbers are those of via points, not of legs: {2, 3} is the single leg from point 2 to
    // point 3.
    static QList<std::size_t> indexes(const std::shared_ptr<TNRoutingSegmentRequest> &segment)
    {
        return QList<std::size_t>(segment->indexSet().begin(), segment->indexSet().end());
    }

    std::shared_ptr<TNRoutingFetchRouteController> controller;
};

TEST_F(TNRoutingFetchRouteControllerTest, OneLandmarkInTheMiddleStillFetchesAllPointsInOneRequest)
{
    // A lone landmark has no stored path to another one, so it gives no reason to split the run.
    landmark(2);
    provider->mode = StraightLineProvider::Mode::Hold;
    auto routing = request({point(0), point(1), point(2), point(3), point(4)});
    auto finish = std::make_shared<Finish>();
    fetch(routing, finish);

    const auto held = segments();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0]->source(), TNRoutingFetchSourceGeoService);
    EXPECT_EQ(indexes(held[0]), (QList<std::size_t> {0, 1, 2, 3, 4}));
    ASSERT_TRUE(held[0]->geoServiceRequest());
    EXPECT_EQ(held[0]->geoServiceRequest()->transitLocations().size(), 5);
    EXPECT_EQ(held[0]->geoServiceRequest()->predicate()->networkType(), 0u) << "walking is routed on foot";

    provider->release();
    ASSERT_TRUE(runMainLoopUntil([&] { return finish->calls > 0; }));
    EXPECT_EQ(finish->calls, 1);
    EXPECT_FALSE(finish->error);
    EXPECT_EQ(routing->state(), HVQueueItemStateFinished);
    // The provider answers with one track of 37 locations, 10 for the first leg and 9 for each of
    // the other three. The controller has to cut it at the via points to get a track for each leg.
    EXPECT_EQ(routing->trackSegments().size(), 4);
    EXPECT_EQ(controller->processingRoutingRequest(), nullptr) << "the controller is idle again";
    EXPECT_EQ(controller->segmentFetchQueue(), nullptr);
}

TEST_F(TNRoutingFetchRouteControllerTest, AStoredPathBetweenLandmarksEndsARunOfFetchedLegs)
{
    landmark(0);
    auto c = landmark(2);
    auto d = landmark(3);
    // Covers the leg from point 2 to point 3 only. The landmark at point 0 has no path, so the
    // legs on either side have to be fetched.
    const auto path = storedPath(c, d);
    provider->mode = StraightLineProvider::Mode::Hold;
    auto routing = request({point(0), point(1), point(2), point(3), point(4)});
    auto finish = std::make_shared<Finish>();
    fetch(routing, finish);

    const auto held = segments();
    ASSERT_EQ(held.size(), 3);
    EXPECT_EQ(held[0]->source(), TNRoutingFetchSourceGeoService);
    // Neighbouring segments share their border point: this run ends at 2, where the stored leg
    // begins, and the last one starts at 3.
    EXPECT_EQ(indexes(held[0]), (QList<std::size_t> {0, 1, 2}));
    EXPECT_EQ(held[1]->source(), TNRoutingFetchSourceModelCache);
    EXPECT_EQ(indexes(held[1]), (QList<std::size_t> {2, 3}));
    // A stored leg is finished as soon as it is queued, while the fetched ones still wait for the
    // provider.
    EXPECT_EQ(held[1]->state(), HVQueueItemStateFinished);
    EXPECT_EQ(held[2]->source(), TNRoutingFetchSourceGeoService);
    EXPECT_EQ(indexes(held[2]), (QList<std::size_t> {3, 4}));
    EXPECT_NE(held[0]->signature(), held[2]->signature());

    provider->release();
    ASSERT_TRUE(runMainLoopUntil([&] { return finish->calls > 0; }));
    // The three segments give 2 + 1 + 1 legs, put back in the order of the via points, so the
    // stored one is at position 2.
    ASSERT_EQ(routing->trackSegments().size(), 4);
    const auto stored = routing->trackSegments().at(2);
    ASSERT_EQ(stored->count(), 3u);
    EXPECT_DOUBLE_EQ(stored->locations().at(1).coordinate().longitude, 8.002) << "the stored course, not a fetched line";
    // The joined track runs over fetched and stored legs alike, from point 0 to point 4.
    EXPECT_NEAR(routing->track()->locations().first().coordinate().latitude, 47.0, 1e-9);
    EXPECT_NEAR(routing->track()->locations().last().coordinate().latitude, 47.04, 1e-9);
}

TEST_F(TNRoutingFetchRouteControllerTest, LegsAllOnStoredPathsAskTheRouteFinderNothing)
{
    auto a = landmark(0);
    auto b = landmark(1);
    auto c = landmark(2);
    storedPath(a, b);
    storedPath(c, b); // found from its other end
    auto routing = request({point(0), point(1), point(2)});
    auto finish = std::make_shared<Finish>();
    fetch(routing, finish);
    // The finish call is awaited on the main loop even though nothing has to be fetched.
    ASSERT_TRUE(runMainLoopUntil([&] { return finish->calls > 0; }));
    EXPECT_TRUE(provider->fetches.isEmpty());
    EXPECT_EQ(routing->state(), HVQueueItemStateFinished);
    ASSERT_EQ(routing->trackSegments().size(), 2);
    // The path was stored from 47.02 to 47.01, so its course has to be turned round for the leg
    // from point 1 to point 2.
    EXPECT_NEAR(routing->trackSegments().at(1)->locations().first().coordinate().latitude, 47.01, 1e-6)
        << "a path found from its other end is oriented from the left landmark";
}

TEST_F(TNRoutingFetchRouteControllerTest, ALandmarkCountsWithinThreeMetresOnly)
{
    auto a = landmark(0);
    auto b = landmark(1);
    storedPath(a, b);
    // One offset on each side of the three metres: at 2 m the point still takes the landmark's
    // stored path, at 5 m it misses the landmark and the leg is fetched.
    for (const auto &[offset, fetched] : {std::pair {2.0, false}, std::pair {5.0, true}}) {
        // Empties the record of fetches and the route finder's cache, so that each round is judged
        // by its own fetches.
        provider->reset();
        auto routing = request({point(0), point(1, offset)});
        auto finish = std::make_shared<Finish>();
        fetch(routing, finish);
        ASSERT_TRUE(runMainLoopUntil([&] { return finish->calls > 0; }));
        EXPECT_EQ(!provider->fetches.isEmpty(), fetched) << offset << " m";
        EXPECT_EQ(routing->state(), HVQueueItemStateFinished);
    }
}

TEST_F(TNRoutingFetchRouteControllerTest, ARoundTripIsFetchedOverItsClosingPoint)
{
    // The third point lies off the meridian, so the way back to the start is a leg of its own.
    auto routing = request({point(0), point(1), via(47.01, 8.02)});
    routing->setRoundTrip(true);
    auto finish = std::make_shared<Finish>();
    fetch(routing, finish);
    ASSERT_TRUE(runMainLoopUntil([&] { return finish->calls > 0; }));
    // Three via points give two legs, and the round trip adds a third from the last point back to
    // the first.
    ASSERT_EQ(routing->trackSegments().size(), 3);
    EXPECT_NEAR(routing->trackSegments().at(2)->locations().last().coordinate().latitude, 47.0, 1e-9);
}

TEST_F(TNRoutingFetchRouteControllerTest, ASecondFetchCancelsTheFirstThroughItsOwnFinishBlock)
{
    provider->mode = StraightLineProvider::Mode::Hold;
    auto first = request({point(0), point(1)});
    auto firstFinish = std::make_shared<Finish>();
    fetch(first, firstFinish);

    auto second = request({point(0), point(2)});
    auto secondFinish = std::make_shared<Finish>();
    fetch(second, secondFinish);
    EXPECT_EQ(firstFinish->calls, 0);
    // Checked before the main loop runs: the cancellation is reported from within the second
    // executeFetchRequest call.
    ASSERT_EQ(secondFinish->calls, 1) << "told at once about the superseded request";
    // The block of the new fetch receives the old request. A caller has to compare the request it
    // is given before taking a call for its own result.
    EXPECT_EQ(secondFinish->request, first);
    EXPECT_EQ(secondFinish->states.first(), HVQueueItemStateCanceled);
    EXPECT_FALSE(secondFinish->error);

    // Answers whatever is still held, the superseded fetch included, since the provider's
    // cancelRequest does nothing. That answer must not count.
    provider->release();
    ASSERT_TRUE(runMainLoopUntil([&] { return secondFinish->calls > 1; }));
    // Leaves time for a stray call to arrive; without it the zero below would prove little.
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(firstFinish->calls, 0) << "the superseded fetch ends without a word";
    EXPECT_EQ(secondFinish->calls, 2);
    EXPECT_EQ(secondFinish->request, second);
    EXPECT_EQ(second->state(), HVQueueItemStateFinished);
}

TEST_F(TNRoutingFetchRouteControllerTest, NoAnswerWithinFortySecondsIsTheTimeOut)
{
    // Installed before the fetch, so that the time limit is counted on the clock the test moves.
    ManualClockScope clock;
    provider->mode = StraightLineProvider::Mode::Hold;
    auto routing = request({point(0), point(1)});
    auto finish = std::make_shared<Finish>();
    fetch(routing, finish);
    clock.advanceSeconds(39);
    // The main loop has to run for a time-out to show itself, so this proves that 39 s is still
    // within the limit. The next advance brings the clock to 41 s.
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(finish->calls, 0);
    clock.advanceSeconds(2);
    ASSERT_TRUE(runMainLoopUntil([&] { return finish->calls > 0; }));
    EXPECT_EQ(finish->error.domain(), QStringLiteral("com.halvern.geosource.routing"));
    EXPECT_EQ(finish->error.code(), 10002);
    EXPECT_EQ(routing->state(), HVQueueItemStateFailed);
    EXPECT_EQ(routing->error().code(), 10002);

    // The provider answers successfully after the request has failed; neither the state nor the
    // tracks may change any more.
    provider->release();
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(finish->calls, 1) << "a late answer changes nothing";
    EXPECT_TRUE(routing->trackSegments().isEmpty());
    EXPECT_EQ(routing->state(), HVQueueItemStateFailed);
}

TEST_F(TNRoutingFetchRouteControllerTest, TheRouteFindersErrorFailsTheRequest)
{
    provider->mode = StraightLineProvider::Mode::Fail;
    // The code differs from the time-out's 10002, so the two causes of failure can be told apart.
    provider->error = platform::Error(QStringLiteral("com.halvern.geosource.routing"), 10001);
    auto routing = request({point(0), point(1), point(2)});
    auto finish = std::make_shared<Finish>();
    fetch(routing, finish);
    ASSERT_TRUE(runMainLoopUntil([&] { return finish->calls > 0; }));
    EXPECT_TRUE(finish->error);
    EXPECT_EQ(routing->state(), HVQueueItemStateFailed);
    EXPECT_TRUE(routing->trackSegments().isEmpty());
}

TEST_F(TNRoutingFetchRouteControllerTest, DisposingSilencesAFetchAndOSMRoutingIsOffAtFirst)
{
    // Holds only while nobody leaves the static switch on, which is why the last test turns it off
    // again.
    EXPECT_FALSE(TNRoutingFetchRouteController::isOSMRoutingEnabled());
    EXPECT_EQ(TNRoutingFetchRouteController::create(nullptr), nullptr);
    provider->mode = StraightLineProvider::Mode::Hold;
    auto routing = request({point(0), point(1)});
    auto finish = std::make_shared<Finish>();
    fetch(routing, finish);
    // Unlike a superseding fetch, disposing reports no cancellation: the finish block is not
    // called at all, not even when the held answer comes.
    controller->dispose();
    EXPECT_TRUE(controller->isDisposed());
    provider->release();
    moraveltest::runMainLoopFor(100);
    EXPECT_EQ(finish->calls, 0);
}


// The road router joins the shared route finder only once OSM routing is on, and only once. It
// stays installed afterwards; the straight-line provider above it keeps answering the other tests.
TEST_F(TNRoutingFetchRouteControllerTest, OSMRoutingInstallsTheRoadRouterOnce)
{
    const auto finder = GeoFindRouteService::sharedInstance();
    const QString road = OSMGeoFindRouteService::classIdentifier();
    // The route finder is shared and keeps its services, so the router may already be there when
    // the test is repeated in one process. Its absence can be checked only before the first
    // installation.
    if (!finder->serviceWithIdentifier(road)) {
        TNRoutingFetchRouteController::setOSMRoutingEnabled(false);
        // Called for its side effect: asking for the route finder is what installs the router, and
        // with the switch off it must not.
        controller->routeFinder();
        EXPECT_FALSE(finder->serviceWithIdentifier(road));
    }
    TNRoutingFetchRouteController::setOSMRoutingEnabled(true);
    EXPECT_EQ(controller->routeFinder(), finder);
    const auto installed = finder->serviceWithIdentifier(road);
    ASSERT_TRUE(installed);
    controller->routeFinder();
    // Compares the service object itself, so a second installation under the same identifier would
    // show.
    EXPECT_EQ(finder->serviceWithIdentifier(road), installed);
    // The services are ordered by priority, and the provider's 1e9 keeps it ahead of the router,
    // so the other tests still get straight lines.
    EXPECT_EQ(finder->services().first()->identifier(), StraightLineProvider::shared()->identifier());
    TNRoutingFetchRouteController::setOSMRoutingEnabled(false);
}

} // namespace TNRoutingFetchRouteControllerTests
