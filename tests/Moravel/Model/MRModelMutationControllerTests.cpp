#include "MRModelMutationController.h"

#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MetricNetworkFixture.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <memory>

namespace MRModelMutationControllerTestsFile {

using namespace routetest;
using namespace modeltest;

using WayPoints = QList<std::shared_ptr<MRWayPoint>>;

// Metres north of the origin of each track point (all lie on the meridian through it).
QList<long> northings(const MRSectionPtr &section)
{
    const GeoPoint origin = metresFromOrigin(0, 0);
    QList<long> result;
    for (const auto &point : section->trackPoints()) {
        const double sign = point->geoPosition().lat < origin.lat ? -1 : 1;
        result.append(std::lround(sign * GeoUtils::distanceBetweenGeoPoint(origin, point->geoPosition())));
    }
    return result;
}

// The call raises the internal-inconsistency failure with the text.
void expectFailure(const std::function<void()> &call, const QString &text)
{
    const QString failure = modeltest::failureText(call);
    EXPECT_TRUE(failure.contains(text)) << "raised: " << failure.toStdString() << "\nexpected: " << text.toStdString();
}

// The network P-Q-R runs north, 1 km from one way point to the next, each section with a track
// point every 100 m: the route-point track of a route P-Q-R numbers its points 0 (P), 10 (Q) and
// 20 (R), index i lying i × 100 m north of P.
class MRModelMutationControllerTest : public MetricNetworkFixture
{
public:
    void SetUp() override
    {
        MetricNetworkFixture::SetUp();
        leaveSelectionToOperations();
        P = place("P", 0, 0);
        Q = place("Q", 1000, 0);
        R = place("R", 2000, 0);
        pq = straight(P, Q);
        qr = straight(Q, R);
        mutation = MRModelMutationController::modelMutationController();
        undo = model->undoManager();
        undo->setGroupsByEvent(false);
    }

    void TearDown() override
    {
        mutation->dispose();
        MetricNetworkFixture::TearDown();
    }

    // The route over the sections from the start, added to the model with its sections.
    MRRoutePtr addRoute(const std::shared_ptr<MRWayPoint> &start, const MRRoute::Sections &sections)
    {
        for (const auto &section : sections)
            if (!model->containsSection(section.get()))
                model->addSection(section);
        auto route = routeWith(start, sections);
        model->addRoute(route);
        return route;
    }

    // The undo oracle around the edit, which must answer YES.
    void expectEdit(const std::function<bool()> &edit, const std::function<void()> &checkAfter)
    {
        expectUndoRoundTrip([&] { EXPECT_TRUE(edit()); }, checkAfter);
    }

    // The edit answers NO and leaves the network as it was; what it left on the undo stack (a
    // split's way point added and taken out again) undoes to the same network.
    void expectNoChange(const std::function<bool()> &edit)
    {
        const QVariantMap before = dictionaryForm();
        const bool couldUndo = undo->canUndo();
        undo->beginUndoGrouping();
        EXPECT_FALSE(edit());
        undo->endUndoGrouping();
        expectInvariants();
        EXPECT_TRUE(dictionaryForm() == before) << "the network changed";
        if (undo->canUndo() && !couldUndo) {
            undo->undo();
            expectInvariants();
            EXPECT_TRUE(dictionaryForm() == before) << "undo changed the network";
        }
    }

    std::shared_ptr<MRWayPoint> P, Q, R;
    MRSectionPtr pq, qr;
    std::shared_ptr<MRModelMutationController> mutation;
    platform::UndoManager *undo = nullptr;
};

// ---- Trimming a route ----

TEST_F(MRModelMutationControllerTest, TrimAOneSectionRouteNoOtherRouteUses)
{
    // The route runs over the section alone, in its direction or against it; Q also ends qr,
    // which no route uses, so Q stays where it is left behind.
    struct Case
    {
        const char *start;
        std::size_t index;
        std::size_t edge;
        // What is left of the route, in metres north of P, and which old end way point goes.
        long keptFrom, keptTo;
        const char *gone;
    };
    const Case cases[] = {
        {"P", 4, 0, 400, 1000, "P"},
        {"P", 4, 1, 0, 400, nullptr},
        {"Q", 3, 0, 700, 0, nullptr},
        {"Q", 3, 1, 1000, 700, "P"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << " at " << c.index << " edge " << c.edge);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        model->addSection(qr);
        const auto start = net.at(QString::fromUtf8(c.start));
        const auto route = addRoute(start, {pq});
        expectEdit([&] { return mutation->trimRoute(route, c.index, c.edge); },
                   [&] {
                       ASSERT_EQ(route->sections().size(), 1);
                       const auto kept = route->sections().first();
                       EXPECT_FALSE(model->containsSection(pq.get()));
                       EXPECT_EQ(model->sections().size(), 2) << "the cut-away piece stays";
                       const auto along = northings(kept);
                       const long first = kept->startWayPoint() == route->startWayPoint() ? along.first() : along.last();
                       const long last = kept->startWayPoint() == route->startWayPoint() ? along.last() : along.first();
                       EXPECT_EQ(first, c.keptFrom);
                       EXPECT_EQ(last, c.keptTo);
                       // The new way point is one end of the kept piece.
                       const auto made = c.edge == 0 ? route->startWayPoint() : route->lastWayPoint();
                       EXPECT_TRUE(model->containsWayPoint(made.get()));
                       EXPECT_TRUE(made->name().isEmpty());
                       EXPECT_TRUE(model->containsWayPoint(Q.get()));
                       EXPECT_EQ(model->containsWayPoint(P.get()), c.gone == nullptr);
                   });
    }
}

TEST_F(MRModelMutationControllerTest, TrimAMultiSectionRouteAtBothEdges)
{
    const auto route = addRoute(P, {pq, qr});
    // 300 m north of P, on the first section: the part before goes, P with it.
    expectEdit([&] { return mutation->trimRoute(route, 3, 0); },
               [&] {
                   EXPECT_EQ(walk(*route), QStringLiteral("*,Q,R"));
                   EXPECT_FALSE(model->containsWayPoint(P.get()));
                   EXPECT_FALSE(model->containsSection(pq.get()));
                   EXPECT_EQ(model->sections().size(), 2);
                   EXPECT_EQ(northings(route->firstSection()).first(), 300);
               });
    // Now 1700 m north of P is index 14 of the route's points: the part after goes, R with it.
    ASSERT_EQ(route->routePointProxiesTrack()->count(), 18u);
    expectEdit([&] { return mutation->trimRoute(route, 14, 1); },
               [&] {
                   EXPECT_EQ(walk(*route), QStringLiteral("*,Q,*"));
                   EXPECT_FALSE(model->containsWayPoint(R.get()));
                   EXPECT_FALSE(model->containsSection(qr.get()));
                   EXPECT_EQ(model->sections().size(), 2);
                   EXPECT_EQ(northings(route->lastSection()).last(), 1700);
               });
}

TEST_F(MRModelMutationControllerTest, TrimKeepsWhatOtherRoutesUse)
{
    const auto route = addRoute(P, {pq, qr});
    const auto other = addRoute(R, {qr, pq});
    expectEdit([&] { return mutation->trimRoute(route, 3, 0); },
               [&] {
                   EXPECT_EQ(walk(*route), QStringLiteral("*,Q,R"));
                   // The other route travels both pieces; the piece and P stay.
                   EXPECT_EQ(walk(*other), QStringLiteral("R,Q,*,P"));
                   EXPECT_TRUE(model->containsWayPoint(P.get()));
                   EXPECT_EQ(model->sections().size(), 3);
               });
}

TEST_F(MRModelMutationControllerTest, TrimAtAPointOfAFurtherSectionCutsTheRouteThere)
{
    // A route P-Q-R-S cut 1500 m north of P, on its second section: everything before the cut
    // goes, not only the first section.
    const auto S = place("S", 3000, 0);
    const auto rs = straight(R, S);
    const auto route = addRoute(P, {pq, qr, rs});
    expectEdit([&] { return mutation->trimRoute(route, 15, 0); },
               [&] {
                   EXPECT_EQ(walk(*route), QStringLiteral("*,R,S"));
                   EXPECT_EQ(northings(route->firstSection()).first(), 1500);
                   EXPECT_FALSE(model->containsWayPoint(P.get()));
                   EXPECT_FALSE(model->containsWayPoint(Q.get()));
                   EXPECT_EQ(model->sections().size(), 2);
               });
    expectEdit([&] { return mutation->trimRoute(route, 3, 1); },
               [&] {
                   EXPECT_EQ(walk(*route), QStringLiteral("*,*"));
                   EXPECT_EQ(northings(route->firstSection()), (QList<long>{1500, 1600, 1700, 1800}));
                   EXPECT_FALSE(model->containsWayPoint(R.get()));
                   EXPECT_FALSE(model->containsWayPoint(S.get()));
               });
}

TEST_F(MRModelMutationControllerTest, TrimWhereTheNetworkCannotBeSplitChangesNothing)
{
    const auto route = addRoute(P, {pq, qr});
    // At a way point: the sections are not split there.
    expectNoChange([&] { return mutation->trimRoute(route, 0, 0); });
    expectNoChange([&] { return mutation->trimRoute(route, 10, 1); });
    const auto single = addRoute(R, {qr});
    model->removeRoute(route);
    expectNoChange([&] { return mutation->trimRoute(single, 0, 0); });
    expectNoChange([&] { return mutation->trimRoute(single, 10, 1); });
    // A route point without position.
    auto track = std::make_shared<MRTrack>();
    track->setTrackPoints({MRTrackPoint::trackPointWithGeoPosition(metresFromOrigin(2000, 0)),
                           MRTrackPoint::trackPointWithGeoPosition(HVZeroGeoPoint),
                           MRTrackPoint::trackPointWithGeoPosition(metresFromOrigin(1000, 0))});
    single->setRoutePointProxiesTrack(track);
    expectNoChange([&] { return mutation->trimRoute(single, 1, 0); });
}

TEST_F(MRModelMutationControllerTest, TrimFailures)
{
    const auto route = addRoute(P, {pq, qr});
    expectFailure([&] { mutation->trimRoute(route, 21, 0); },
              QStringLiteral("index < track.trackPoints.count (21 < 21)"));
    expectFailure([&] { mutation->trimRoute(route, std::size_t(-1), 0); },
              QStringLiteral("index < track.trackPoints.count (-1 < 21)"));
    expectFailure([&] { mutation->trimRoute(routeWith(P, {pq}), 3, 0); },
              QStringLiteral("#ensure failed for route && route.modelController"));
    expectFailure([&] { mutation->trimRoute(nullptr, 3, 0); },
              QStringLiteral("#ensure failed for route && route.modelController"));
    // A route without sections has no route-point track.
    const auto empty = MRRoute::routeFromWayPoint(R);
    model->addRoute(empty);
    expectFailure([&] { mutation->trimRoute(empty, 0, 0); }, QStringLiteral("#ensure failed for track != nil"));
    EXPECT_EQ(walk(*route), QStringLiteral("P,Q,R"));
    EXPECT_EQ(model->sections().size(), 2);
}

// ---- Removing track points ----

TEST_F(MRModelMutationControllerTest, RemovingOnlyWayPointIndexesChangesNothing)
{
    const auto route = addRoute(P, {pq, qr});
    for (const HVIndexSet &selection : {HVIndexSet{0}, HVIndexSet{10}, HVIndexSet{20}, HVIndexSet{0, 10, 20},
                                        HVIndexSet{}, HVIndexSet{21, 40}})
        expectNoChange([&] { return mutation->removeTrackPointsWithRoute(route, selection); });
}

TEST_F(MRModelMutationControllerTest, RemoveSelectedPointsAlongTheRoute)
{
    const auto route = addRoute(P, {pq, qr});
    // Points of both sections and the junction between them, which stays.
    expectEdit([&] { return mutation->removeTrackPointsWithRoute(route, {3, 10, 15, 19}); },
               [&] {
                   EXPECT_EQ(northings(pq), (QList<long>{0, 100, 200, 400, 500, 600, 700, 800, 900, 1000}));
                   EXPECT_EQ(northings(qr), (QList<long>{1000, 1100, 1200, 1300, 1400, 1600, 1700, 1800, 2000}));
                   EXPECT_EQ(walk(*route), QStringLiteral("P,Q,R"));
               });
}

TEST_F(MRModelMutationControllerTest, RemovePointsOfSectionsTravelledBackwards)
{
    // R-Q-P travels both sections against their direction: index 2 lies 200 m south of R.
    const auto route = addRoute(R, {qr, pq});
    const auto other = addRoute(P, {pq});
    expectEdit([&] { return mutation->removeTrackPointsWithRoute(route, {2, 13}); },
               [&] {
                   EXPECT_EQ(northings(qr), (QList<long>{1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1900, 2000}));
                   EXPECT_EQ(northings(pq), (QList<long>{0, 100, 200, 300, 400, 500, 600, 800, 900, 1000}));
                   EXPECT_EQ(qr->startWayPoint(), Q);
                   EXPECT_EQ(pq->startWayPoint(), P);
                   // The other route over pq sees the shorter track too.
                   EXPECT_EQ(other->firstSection(), pq);
               });
}

TEST_F(MRModelMutationControllerTest, RemovingEveryInnerPointLeavesTheEnds)
{
    const auto route = addRoute(P, {pq, qr});
    HVIndexSet all;
    for (std::size_t i = 0; i <= 20; ++i)
        all.insert(i);
    expectEdit([&] { return mutation->removeTrackPointsWithRoute(route, all); },
               [&] {
                   EXPECT_EQ(northings(pq), (QList<long>{0, 1000}));
                   EXPECT_EQ(northings(qr), (QList<long>{1000, 2000}));
                   EXPECT_EQ(walk(*route), QStringLiteral("P,Q,R"));
               });
}

TEST_F(MRModelMutationControllerTest, RemovingFromARouteOutsideAModelFails)
{
    expectFailure([&] { mutation->removeTrackPointsWithRoute(routeWith(P, {pq}), {3}); },
              QStringLiteral("#ensure failed for route && route.modelController"));
    EXPECT_EQ(pq->trackPointCount(), 11u);
}

// ---- Splitting at a way point ----

TEST_F(MRModelMutationControllerTest, SplitAtAWayPointAddedOnASection)
{
    // As the split command does it: a way point added at the selected point, then the split.
    const auto route = addRoute(P, {pq, qr});
    const auto other = addRoute(R, {qr});
    std::shared_ptr<MRWayPoint> M;
    expectEdit(
        [&] {
            M = model->undoableAddWayPointAtGeoPoint(metresFromOrigin(1500, 3), QStringLiteral("M"));
            return M && mutation->splitAtWayPoint(M);
        },
        [&] {
            EXPECT_EQ(walk(*route), QStringLiteral("P,Q,M,R"));
            EXPECT_EQ(walk(*other), QStringLiteral("R,M,Q"));
            EXPECT_FALSE(model->containsSection(qr.get()));
            EXPECT_TRUE(model->containsSection(pq.get()));
        });
}

TEST_F(MRModelMutationControllerTest, SplitAtAWayPointWithoutPerimeter)
{
    // A way point without perimeter still finds the sections whose bounds hold its position;
    // they are split where their track passes through it.
    const auto route = addRoute(P, {pq, qr});
    const auto M = place("M", 1500, 0);
    M->setPerimeter(0);
    model->addWayPoint(M);
    EXPECT_EQ(model->sectionsTouchedByWayPoint(M), (QList<MRSectionPtr>{qr}));
    const bool split = mutation->splitAtWayPoint(M);
    expectInvariants();
    EXPECT_EQ(split, !model->containsSection(qr.get()));
    EXPECT_EQ(walk(*route), split ? QStringLiteral("P,Q,M,R") : QStringLiteral("P,Q,R"));
}

TEST_F(MRModelMutationControllerTest, SplitAtAWayPointNoSectionIsNear)
{
    addRoute(P, {pq, qr});
    const auto far = added("F", 1500, 500);
    expectNoChange([&] { return mutation->splitAtWayPoint(far); });
    expectNoChange([&] { return mutation->splitAtWayPoint(nullptr); });
    expectFailure([&] { mutation->splitAtWayPoint(place("G", 1500, 0)); },
              QStringLiteral("#ensure failed for wayPoint.modelController"));
    EXPECT_TRUE(model->containsSection(qr.get()));
}

} // namespace MRModelMutationControllerTestsFile
