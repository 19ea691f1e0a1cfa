// The routing editor's operations on stored routes: course update, trim, split, reverse and a new
// starting point.

#include "TNRoutingEditor.h"

#include "GeoLocationTrack.h"
#include "HVFloatRange.h"
#include "TNActivityType.h"
#include "TNRoute.h"

#include "TrackNetworkRouting/RoutingTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace TNRoutingEditorReshapingTests {

using namespace RoutingTestSupport;
using moraveltest::runMainLoopUntil;

// Via points 0.01° of latitude (about 1.1 km) apart: the legs of a straight route are equal.
const CLLocationCoordinate2D A {47.0, 8.0};
const CLLocationCoordinate2D B {47.01, 8.0};
const CLLocationCoordinate2D C {47.02, 8.0};
const CLLocationCoordinate2D D {47.03, 8.0};

std::shared_ptr<TNTransitLocation> viaAt(CLLocationCoordinate2D coordinate)
{
    return TNTransitLocation::transitLocationWithCoordinate(coordinate, TNTransitLocation::NetworkTypeOSM);
}

using Points = QList<QPair<double, double>>;

// The via points lie within 1e-4° (about 10 m) of the expected coordinates, in order: points
// found along the course come from distances measured on the track.
::testing::AssertionResult sameViaPoints(const TNTransitLocationList &transits, const Points &expected)
{
    QStringList found;
    for (const auto &transit : transits)
        found.append(QString::asprintf("(%.6f, %.6f)", transit->coordinate().latitude, transit->coordinate().longitude));
    // The sizes are compared first, and same is part of the loop condition, so expected[i] is not
    // read past its end when the lists differ in length.
    bool same = transits.size() == expected.size();
    for (qsizetype i = 0; same && i < transits.size(); ++i)
        same = std::fabs(transits[i]->coordinate().latitude - expected[i].first) < 1e-4
               && std::fabs(transits[i]->coordinate().longitude - expected[i].second) < 1e-4;
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "via points " << found.join(QStringLiteral(" ")).toStdString();
}

// Gives each test its own editor on the store of RoutingStoreFixture, and builds the stored routes
// that the operations change. The editor works on the fixture's manager, so it is made after the
// base SetUp and disposed before the base TearDown.
class TNRoutingEditorReshapingTest : public RoutingStoreFixture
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

    // The stored course joins just the first and the last point. For points on one meridian this
    // is the whole way, but for a loop such as A, B, (47.01, 8.01) it cuts straight across, so
    // results that depend on the legs need a course made from the via points. The list must not be
    // empty, as first() and last() are read.
    std::shared_ptr<TNRoute> route(const QList<CLLocationCoordinate2D> &points, bool roundTrip = false)
    {
        auto made = manager->addRoute();
        made->setTransitLocations(TNTransitLocation::transitLocationsWithLocations(points, TNTransitLocation::NetworkTypeOSM));
        made->setCourseLocations({at(points.first().latitude, points.first().longitude),
                                  at(points.last().latitude, points.last().longitude)});
        made->setQualifiedForActivities(qint64(TNActivityTypeWalking));
        made->setRoundTrip(roundTrip);
        made->setTitle(QStringLiteral("Ridge"));
        return made;
    }

    std::shared_ptr<TNRoutingEditor> editor;
};

TEST_F(TNRoutingEditorReshapingTest, CourseUpdateFollowsTheViaPointsWithoutTheReturnHalf)
{
    auto outAndBack = route({A, B});
    outAndBack->setOutAndBackTrip(true);
    platform::Error error;
    const auto result = TNRoutingEditor::updateRoute(outAndBack, manager, &error);
    EXPECT_FALSE(error);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->state(), HVQueueItemStateFinished);
    const auto course = outAndBack->courseLocations();
    ASSERT_EQ(course.size(), 10);
    // With the return half included the course would end at 47.0 again, so the last point tells
    // the two apart.
    EXPECT_DOUBLE_EQ(course.last().coordinate().latitude, 47.01) << "the way out only";

    // The via points do not repeat A at the end; the round-trip flag alone makes the course return
    // to it.
    auto loop = route({A, B, {47.01, 8.01}}, true);
    ASSERT_TRUE(editor->updateRoute(loop, &error));
    EXPECT_DOUBLE_EQ(loop->courseLocations().last().coordinate().latitude, 47.0) << "a round trip comes back";
}

TEST_F(TNRoutingEditorReshapingTest, TrimKeepsTheViaPointsBetweenTheCutPoints)
{
    auto trimmed = route({A, B, C, D});
    auto ended = std::make_shared<int>(0);
    platform::Error result(QStringLiteral("unset"), 1);
    // The range holds a start and a length, not two ends. The three legs are equal and span 0.03°,
    // so the start at 1/6 is 47.005, and the end at 1/6 + 4/6 = 5/6 is 47.025. A and D fall
    // outside and give way to the cut points, while B and C stay.
    editor->trimRoute(trimmed, HVFloatRange(1.0 / 6.0, 4.0 / 6.0), [ended, &result](const platform::Error &error) {
        ++*ended;
        result = error;
    });
    // The test does not turn the main loop itself, so the handler must have run, exactly once, by
    // the time trimRoute() returns.
    ASSERT_EQ(*ended, 1);
    EXPECT_FALSE(result);
    EXPECT_TRUE(sameViaPoints(trimmed->transitLocations(), (Points {{47.005, 8.0}, {47.01, 8.0}, {47.02, 8.0}, {47.025, 8.0}})));
    EXPECT_NEAR(trimmed->courseLocations().first().coordinate().latitude, 47.005, 1e-5);
    EXPECT_NEAR(trimmed->courseLocations().last().coordinate().latitude, 47.025, 1e-5);
}

TEST_F(TNRoutingEditorReshapingTest, SplitMakesTwoRoutesThatMeetAtThePoint)
{
    auto whole = route({A, B, C});
    QList<std::shared_ptr<TNRoute>> parts;
    // The result starts as an error, so a handler that did not run cannot pass for success.
    platform::Error result(QStringLiteral("unset"), 1);
    // Three quarters of the 0.02° course is 47.015, halfway along the second leg. B therefore
    // belongs to the first part, and the cut point ends one part and starts the other.
    editor->splitRoute(whole, 0.75, [&](const QList<std::shared_ptr<TNRoute>> &routes, const platform::Error &error) {
        parts = routes;
        result = error;
    });
    EXPECT_FALSE(result);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0]->title(), QStringLiteral("Ridge 1/2"));
    EXPECT_EQ(parts[1]->title(), QStringLiteral("Ridge 2/2"));
    EXPECT_TRUE(sameViaPoints(parts[0]->transitLocations(), (Points {{47.0, 8.0}, {47.01, 8.0}, {47.015, 8.0}})));
    EXPECT_TRUE(sameViaPoints(parts[1]->transitLocations(), (Points {{47.015, 8.0}, {47.02, 8.0}})));
    EXPECT_FALSE(parts[1]->roundTrip());
    EXPECT_NEAR(parts[1]->courseLocations().last().coordinate().latitude, 47.02, 1e-9);
    EXPECT_EQ(whole->transitLocations().size(), 3) << "the split route stays as it was";
}

TEST_F(TNRoutingEditorReshapingTest, SplittingAtAnEndLeavesAPartOfOnePoint)
{
    // At 0.0 the first part would have a single point, at 1.0 the second. Either way the handler
    // is still called once, with no routes and a plain error without any user info.
    for (const double fraction : {0.0, 1.0}) {
        auto whole = route({A, B, C});
        platform::Error result;
        int calls = 0;
        editor->splitRoute(whole, fraction, [&](const QList<std::shared_ptr<TNRoute>> &routes, const platform::Error &error) {
            ++calls;
            EXPECT_TRUE(routes.isEmpty());
            result = error;
        });
        ASSERT_EQ(calls, 1) << fraction;
        EXPECT_EQ(result.domain(), QStringLiteral("TNRouting"));
        EXPECT_EQ(result.code(), 1);
        EXPECT_TRUE(result.userInfo().isEmpty());
    }
}

TEST_F(TNRoutingEditorReshapingTest, ReversingKeepsOrMakesRoundTripsByTheDistanceOfTheEnds)
{
    // One row: the via points and flag to start from, and those expected after the reversal. The
    // name goes into the failure messages.
    struct Case
    {
        const char *name;
        QList<CLLocationCoordinate2D> points;
        bool roundTrip;
        Points expected;
        bool expectedRoundTrip;
    };
    // The far ends are about 2.2 km apart, so the list is simply turned round. In the second row 8
    // / 111195 is 8 m in degrees of latitude, about 0.00007°: the ends count as one place, so one
    // of them is dropped, four points become three, and the route becomes a round trip. A route
    // that already is a round trip keeps its start A and reverses the rest, so A, B, c becomes A,
    // c, B.
    const QList<Case> cases {
        {"farEnds", {A, B, C}, false, {{47.02, 8.0}, {47.01, 8.0}, {47.0, 8.0}}, false},
        {"endsEightMetresApart", {A, B, {47.01, 8.01}, {47.0 + 8 / 111195.0, 8.0}}, false,
         {{47.00007, 8.0}, {47.01, 8.01}, {47.01, 8.0}}, true},
        {"roundTrip", {A, B, {47.01, 8.01}}, true, {{47.0, 8.0}, {47.01, 8.01}, {47.01, 8.0}}, true},
    };
    for (const Case &row : cases) {
        auto reversed = route(row.points, row.roundTrip);
        platform::Error result(QStringLiteral("unset"), 1);
        editor->reverseRoute(reversed, [&result](const platform::Error &error) { result = error; });
        EXPECT_FALSE(result) << row.name;
        EXPECT_TRUE(sameViaPoints(reversed->transitLocations(), row.expected)) << row.name;
        EXPECT_EQ(reversed->roundTrip(), row.expectedRoundTrip) << row.name;
    }
}

TEST_F(TNRoutingEditorReshapingTest, ANewStartingPointMakesARoundTripFromThere)
{
    // A, B, C and back to A: three legs of 1.11, 0.76 and 1.35 km; the middle of B–C lies at
    // (1.112 + 0.379) / 3.221 of the course.
    const CLLocationCoordinate2D c {47.01, 8.01};
    auto loop = route({A, B, c}, true);
    const double ab = viaAt(A)->distanceToCoordinate(B);
    const double bc = viaAt(B)->distanceToCoordinate(c);
    const double ca = viaAt(c)->distanceToCoordinate(A);
    // The legs are measured with the points' own distance function, so the fraction falls on the
    // middle of B–c without constants that depend on the earth model.
    const double fraction = (ab + bc / 2) / (ab + bc + ca);
    auto ended = std::make_shared<int>(0);
    platform::Error result(QStringLiteral("unset"), 1);
    editor->adjustStartingPointForRoute(loop, fraction, [ended, &result](const platform::Error &error) {
        ++*ended;
        result = error;
    });
    // Unlike the operations above, this one is given turns of the main loop until its handler has
    // run.
    ASSERT_TRUE(runMainLoopUntil([&] { return *ended > 0; }));
    EXPECT_FALSE(result);
    EXPECT_TRUE(loop->roundTrip());
    // The order of travel stays and the list is rotated: the new start comes first, then c, the
    // old start A as an ordinary via point, and B. Three via points become four.
    EXPECT_TRUE(sameViaPoints(loop->transitLocations(), (Points {{47.01, 8.005}, {47.01, 8.01}, {47.0, 8.0}, {47.01, 8.0}})));
    // B–c runs along one parallel, so the longitude shows where on that leg the course starts. A
    // closed course must have the same value at its end.
    EXPECT_NEAR(loop->courseLocations().first().coordinate().longitude, 8.005, 1e-5);
    EXPECT_NEAR(loop->courseLocations().last().coordinate().longitude, 8.005, 1e-5);
}

TEST_F(TNRoutingEditorReshapingTest, AFailedRefreshChangesNothing)
{
    auto whole = route({A, B, C});
    provider->mode = StraightLineProvider::Mode::Fail;
    provider->error = platform::Error(QStringLiteral("com.halvern.geosource.routing"), 10001);
    platform::Error result;
    editor->reverseRoute(whole, [&result](const platform::Error &error) { result = error; });
    EXPECT_EQ(result.code(), 10001);
    // The via points are still in their first order, so a reversed list must not remain in the
    // route when its course could not be fetched.
    EXPECT_TRUE(sameViaPoints(whole->transitLocations(), (Points {{47.0, 8.0}, {47.01, 8.0}, {47.02, 8.0}})));
}

} // namespace TNRoutingEditorReshapingTests
