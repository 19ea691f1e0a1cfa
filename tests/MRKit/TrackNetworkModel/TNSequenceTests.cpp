// Walks through a real track-network store: courses, ends, derived walks and where one walk lies
// in another.

#include "OutputCapture.h"
#include "TNStoreFixture.h"

#include "TNLocation.h"
#include "TNPath.h"
#include "TNPathProfile.h"
#include "TNSequence.h"

namespace TNSequenceTests {

using platform::Location;
using Profiles = QList<std::shared_ptr<TNPathProfile>>;

Location at(double latitude, double longitude)
{
    return Location({latitude, longitude}, 400, 5, 3, std::nullopt);
}

// A small network along the meridian of 8° east: A to B about 1.2 km, B to C about 0.8 km, then
// about 1.1 km between neighbours:
//
//     A --p1-- B --p2-- C --p3-- E --p4-- F          H: p1 and loopBack make a loop A -> H -> A
//     A --q1-- B  (stored from B to A)    C --p5-- G
//
// Each path's course has a middle point of its own, so that a course shows which path and which
// direction it came from.
class TNSequenceTest : public TNStoreFixture
{
protected:
    void SetUp() override
    {
        TNStoreFixture::SetUp();
        A = node(47.00, 8.0);
        B = node(47.0108, 8.0);
        C = node(47.0180, 8.0);
        E = node(47.03, 8.0);
        F = node(47.04, 8.0);
        G = node(47.0180, 8.01);
        H = node(47.00, 8.01);
        p1 = profile(A, B, 0.001);
        p2 = profile(B, C, 0.001);
        p3 = profile(C, E, 0.001);
        p4 = profile(E, F, 0.001);
        p5 = profile(C, G, 0.0);
        q1 = profile(B, A, -0.001);
        toH = profile(A, H, 0.0);
        loopBack = profile(H, A, 0.0);
    }

    std::shared_ptr<TNLocation> node(double latitude, double longitude)
    {
        auto made = manager->addLocationAtCoordinate({latitude, longitude});
        EXPECT_TRUE(made);
        return made;
    }

    static Location middle(const std::shared_ptr<TNLocation> &from, const std::shared_ptr<TNLocation> &to, double offset)
    {
        return at((from->latitude() + to->latitude()) / 2 + (offset == 0 ? 0.0005 : 0),
                  (from->longitude() + to->longitude()) / 2 + offset);
    }

    // A path stored from `from` to `to` with one profile.
    std::shared_ptr<TNPathProfile> profile(const std::shared_ptr<TNLocation> &from, const std::shared_ptr<TNLocation> &to,
                                           double offset)
    {
        auto path = manager->addPathWithCourseLocations({from->location(), middle(from, to, offset), to->location()}, {from, to});
        EXPECT_TRUE(path);
        EXPECT_EQ(path->startNode(), from);
        // Stored with the path, as the network has it about a second after the course was set.
        EXPECT_GT(path->distance().value_or(0), 0);
        return manager->addPathProfileForPath(path);
    }

    static std::shared_ptr<TNSequence> walk(const std::shared_ptr<TNLocation> &from, const Profiles &profiles)
    {
        return TNSequence::sequenceWithStartNode(from, profiles);
    }

    static QList<CLLocationCoordinate2D> coordinates(const QList<Location> &locations)
    {
        QList<CLLocationCoordinate2D> result;
        for (const auto &location : locations)
            result << location.coordinate();
        return result;
    }

    static void expectSameCoordinates(const QList<CLLocationCoordinate2D> &actual, const QList<CLLocationCoordinate2D> &expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].latitude, expected[i].latitude, 1e-7) << "at " << i;
            EXPECT_NEAR(actual[i].longitude, expected[i].longitude, 1e-7) << "at " << i;
        }
    }

    std::shared_ptr<TNLocation> A, B, C, E, F, G, H;
    std::shared_ptr<TNPathProfile> p1, p2, p3, p4, p5, q1, toH, loopBack;
};

TEST_F(TNSequenceTest, anEmptyWalkStaysAtItsStart)
{
    auto empty = TNSequence::sequenceWithStartNode(A);
    EXPECT_EQ(empty->count(), 0);
    EXPECT_EQ(empty->endNode(), A);
    EXPECT_EQ(empty->distance(), 0.0);
    EXPECT_TRUE(GeoLocationRegionEquals(empty->region(), GeoLocationRegionZero));
    EXPECT_TRUE(empty->courseLocations().isEmpty());
    EXPECT_EQ(empty->countOfPathProfile(p1), 0);
}

TEST_F(TNSequenceTest, theCourseFollowsEachPathInTravelDirectionAndListsEveryJunctionOnce)
{
    // q1 is stored from B to A, so it is read backwards; p2 forwards.
    auto sequence = walk(A, {q1, p2});
    EXPECT_EQ(sequence->endNode(), C);
    expectSameCoordinates(coordinates(sequence->courseLocations()),
                          {A->coordinate(), middle(B, A, -0.001).coordinate(), B->coordinate(),
                           middle(B, C, 0.001).coordinate(), C->coordinate()});

    // The same walk backwards is the same course backwards.
    auto back = sequence->sequenceReversed();
    auto forwards = coordinates(sequence->courseLocations());
    std::reverse(forwards.begin(), forwards.end());
    expectSameCoordinates(coordinates(back->courseLocations()), forwards);
}

TEST_F(TNSequenceTest, endDistanceAndRegionFollowTheProfiles)
{
    auto sequence = walk(A, {p1, p2, p3});
    EXPECT_EQ(sequence->endNode(), E);
    const double expected = *p1->path()->distance() + *p2->path()->distance() + *p3->path()->distance();
    EXPECT_GT(expected, 3000);
    EXPECT_DOUBLE_EQ(sequence->distance(), expected);
    const auto region = sequence->region();
    EXPECT_TRUE(GeoLocactionRegionContainsCoordinate(region, A->coordinate()));
    EXPECT_TRUE(GeoLocactionRegionContainsCoordinate(region, E->coordinate()));
    EXPECT_FALSE(GeoLocactionRegionContainsCoordinate(region, F->coordinate()));

    // Walking a loop twice counts each of its profiles twice.
    auto loops = walk(A, {toH, loopBack})->sequenceByAppendingPathProfile(toH)->sequenceByAppendingPathProfile(loopBack);
    EXPECT_EQ(loops->endNode(), A);
    EXPECT_EQ(loops->countOfPathProfile(toH), 2);
    EXPECT_EQ(loops->countOfPathProfile(p1), 0);
}

// Each derived walk must carry its source's computed values over instead of walking all profiles
// again. The paths' courses are changed after the values were computed: a recomputation would
// show the new lengths.
TEST_F(TNSequenceTest, derivedWalksTakeOverWhatTheirSourcesComputed)
{
    auto first = walk(A, {p1});
    auto second = walk(B, {p2});
    const double firstDistance = first->distance();
    const double secondDistance = second->distance();
    EXPECT_NEAR(firstDistance, 1200, 20);
    EXPECT_NEAR(secondDistance, 800, 20);
    const auto firstRegion = first->region();
    ASSERT_EQ(first->countOfPathProfile(p1), 1);
    ASSERT_EQ(second->countOfPathProfile(p2), 1);
    ASSERT_EQ(first->endNode(), B);
    ASSERT_EQ(second->endNode(), C);

    for (const auto &profile : {p1, p2, p3})
        profile->path()->setCourseLocations({profile->path()->startNode()->location(), at(47.5, 8.5),
                                             profile->path()->endNode()->location()});
    ASSERT_GT(*p1->path()->distance(), 2 * firstDistance);

    auto joined = first->sequenceByAppendingSequence(second);
    EXPECT_DOUBLE_EQ(joined->distance(), firstDistance + secondDistance);
    EXPECT_NEAR(joined->distance(), 2000, 40);
    EXPECT_EQ(joined->countOfPathProfile(p1), 1);
    EXPECT_EQ(joined->countOfPathProfile(p2), 1);
    EXPECT_EQ(joined->endNode(), C);

    auto reversed = first->sequenceReversed();
    EXPECT_DOUBLE_EQ(reversed->distance(), firstDistance);
    EXPECT_TRUE(GeoLocationRegionEquals(reversed->region(), firstRegion));
    EXPECT_EQ(reversed->startNode(), B);
    EXPECT_EQ(reversed->endNode(), A);

    // Appending one profile adds that profile's current length only.
    auto longer = first->sequenceByAppendingPathProfile(p2);
    EXPECT_DOUBLE_EQ(longer->distance(), firstDistance + *p2->path()->distance());
    EXPECT_EQ(longer->endNode(), C);

    // A walk that never computed its distance computes it from the paths as they are now.
    EXPECT_DOUBLE_EQ(walk(A, {p1})->distance(), *p1->path()->distance());
}

TEST_F(TNSequenceTest, extendingJoinsWalksThatOverlapAtTheEnd)
{
    auto walked = walk(A, {p1, p2, p3});
    struct Case
    {
        const char *name;
        std::shared_ptr<TNLocation> from;
        Profiles profiles;
        std::optional<Profiles> expected;
    };
    const QList<Case> cases = {
        {"retraces the tail, then goes on", B, {p2, p3, p4}, Profiles{p1, p2, p3, p4}},
        {"leaves the tail before it ends", B, {p2, p5}, std::nullopt},
        {"starts at the end", E, {p4}, Profiles{p1, p2, p3, p4}},
        {"lies within the tail", B, {p2}, Profiles{p1, p2, p3}},
        {"starts at no node of the walk", F, {p4}, std::nullopt},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        auto result = walked->sequenceByExtendingWithSequence(walk(test.from, test.profiles));
        if (!test.expected) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(result->startNode(), A);
        EXPECT_EQ(result->pathProfiles(), *test.expected);
    }
    // What the other walk adds nothing to is the walk itself.
    EXPECT_EQ(walked->sequenceByExtendingWithSequence(walk(B, {p2})), walked);
}

TEST_F(TNSequenceTest, aSubWalkIsFoundOnlyInItsOwnDirection)
{
    auto walked = walk(A, {p1, p2, p3, p4});
    struct Case
    {
        const char *name;
        std::shared_ptr<TNSequence> walk;
        std::shared_ptr<TNSequence> sub;
        TNSequence::IndexRange expected;
    };
    const QList<Case> cases = {
        {"in the middle", walked, walk(B, {p2, p3}), {1, 2}},
        {"the same profiles backwards", walked, walk(B, {p2, p3})->sequenceReversed(), {0, 0}},
        {"one profile entered from its far end", walked, walk(C, {p2}), {0, 0}},
        {"one profile", walked, walk(B, {p2}), {1, 1}},
        {"the whole walk", walked, walked, {0, 4}},
        {"longer than the walk", walk(A, {p1}), walked, {0, 0}},
        {"not in it", walked, walk(C, {p5}), {0, 0}},
        {"within an empty walk", TNSequence::sequenceWithStartNode(A), walk(A, {p1}), {0, 0}},
        // The loop is travelled twice before going on: the first try matches two profiles and
        // breaks off, and the walk is found where it really begins.
        {"after a partial match", walk(A, {toH, loopBack, toH, loopBack, p1}), walk(A, {toH, loopBack, p1}), {2, 3}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const auto found = test.walk->indexRangeForSubSequence(test.sub);
        EXPECT_EQ(found.location, test.expected.location);
        EXPECT_EQ(found.length, test.expected.length);
    }
}

TEST_F(TNSequenceTest, equalWalksShareStartAndProfiles)
{
    EXPECT_TRUE(walk(A, {p1, p2})->isEqual(walk(A, {p1, p2}).get()));
    EXPECT_FALSE(walk(A, {p1, p2})->isEqual(walk(A, {p1}).get()));
    EXPECT_FALSE(walk(A, {p1, p2})->isEqual(walk(A, {p1, q1}).get()));
    // The same profile from either of its ends is two different walks.
    EXPECT_FALSE(walk(B, {p2})->isEqual(walk(C, {p2}).get()));
    EXPECT_FALSE(walk(A, {p1})->isEqual(nullptr));
    EXPECT_FALSE(walk(A, {p1})->isEqual(A.get()));
    EXPECT_EQ(walk(A, {p1, p2})->hash(), walk(A, {p1, p2})->hash());
}

TEST_F(TNSequenceTest, brokenWalksAreReportedAndStillAnswered)
{
    struct Case
    {
        const char *name;
        std::function<void()> call;
        const char *report;
    };
    const QList<Case> cases = {
        {"first profile away from the start", [&] { EXPECT_EQ(walk(C, {p1})->count(), 1); },
         "#ensure failed for firstProfile.path.startNode == node || firstProfile.path.endNode == node"},
        {"a missing profile", [&] { EXPECT_EQ(walk(A, {p1, nullptr})->count(), 2); },
         "profiles contains object not of class [TNPathProfile class]"},
        {"walks that do not meet", [&] { EXPECT_EQ(walk(A, {p1})->sequenceByAppendingSequence(walk(C, {p3}))->count(), 2); },
         "#ensure failed for self.endNode == sequence.startNode"},
        {"an empty walk reversed", [&] { EXPECT_EQ(TNSequence::sequenceWithStartNode(A)->sequenceReversed()->startNode(), A); },
         "#ensure failed for self.count > 0"},
        {"an empty list", [&] { EXPECT_EQ(walk(A, {})->endNode(), A); }, "#ensure failed for profiles.count > 0"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        OutputCapture capture;
        test.call();
        const QByteArray reports = capture.standardError();
        EXPECT_TRUE(reports.contains(test.report)) << reports.constData();
    }

    // Missing arguments answer the values at hand.
    OutputCapture capture;
    auto walked = walk(A, {p1});
    EXPECT_EQ(walked->sequenceByAppendingPathProfile(nullptr), walked);
    EXPECT_EQ(walked->sequenceByAppendingSequence(nullptr), walked);
    EXPECT_EQ(walked->sequenceByExtendingWithSequence(nullptr), nullptr);
    EXPECT_EQ(walked->countOfPathProfile(nullptr), 0);
    EXPECT_EQ(manager->localRegisteredSequenceForSequence(nullptr), nullptr);
}

TEST_F(TNSequenceTest, disposingLetsGoOfEverything)
{
    auto walked = walk(A, {p1, p2});
    ASSERT_EQ(walked->endNode(), C);
    ASSERT_GT(walked->distance(), 0);
    EXPECT_FALSE(walked->description().contains(QStringLiteral("DISPOSED")));
    EXPECT_TRUE(walked->description().contains(QStringLiteral("startNode: <")));
    walked->dispose();
    EXPECT_TRUE(walked->isDisposed());
    EXPECT_EQ(walked->startNode(), nullptr);
    EXPECT_EQ(walked->count(), 0);
    EXPECT_EQ(walked->distance(), 0.0);
    EXPECT_TRUE(walked->description().contains(QStringLiteral(" DISPOSED ")));
}

TEST_F(TNSequenceTest, aWalkIsRebuiltWithTheObjectsOfAnotherContext)
{
    platform::Error error;
    ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();
    auto walked = walk(A, {p1, p2, p3});

    auto otherContext = newContext();
    auto other = std::make_shared<TrackNetworkModelManager>();
    other->setManagedObjectContext(otherContext);
    auto local = other->localRegisteredSequenceForSequence(walked);
    ASSERT_TRUE(local);
    ASSERT_EQ(local->count(), 3);
    EXPECT_NE(local->startNode(), A);
    EXPECT_EQ(local->startNode()->managedObjectContext(), otherContext.get());
    EXPECT_EQ(local->startNode()->identifier(), A->identifier());
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(local->pathProfiles()[i]->managedObjectContext(), otherContext.get());
        EXPECT_EQ(local->pathProfiles()[i]->identifier(), walked->pathProfiles()[i]->identifier());
    }
    EXPECT_EQ(local->endNode()->identifier(), E->identifier());
    EXPECT_DOUBLE_EQ(local->distance(), walked->distance());

    // Within its own context a walk is rebuilt from the same objects.
    EXPECT_TRUE(manager->localRegisteredSequenceForSequence(walked)->isEqual(walked.get()));
    other->dispose();
}

} // namespace TNSequenceTests
