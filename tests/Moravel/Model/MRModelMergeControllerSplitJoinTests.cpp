#include "MRModelMergeController.h"
#include "MRModelMergeControllerUIDelegate.h"
#include "MRModelSnapshot.h"
#include "MetricNetworkFixture.h"
#include "ModelControllerFixture.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>

namespace MRModelMergeControllerSplitJoinTestsFile {

using namespace routetest;
using namespace modeltest;

using Sections = QList<std::shared_ptr<MRSection>>;
using WayPoints = QList<std::shared_ptr<MRWayPoint>>;

// The network P-Q-R runs north, 1 km from one way point to the next; the route "forward" goes
// P-Q-R, the route "backward" R-Q-P over the same two sections.
class MRModelMergeControllerSplitJoinTest : public modeltest::MetricNetworkFixture
{
public:
    void SetUp() override
    {
        MetricNetworkFixture::SetUp();
        P = place("P", 0, 0);
        Q = place("Q", 1000, 0);
        R = place("R", 2000, 0);
        pq = straight(P, Q);
        qr = straight(Q, R);
        model->addSections({pq, qr});
        forward = routeWith(P, {pq, qr});
        backward = routeWith(R, {qr, pq});
        model->addRoutes({forward, backward});
        merger = MRModelMergeController::modelMergeControllerModelController(model);
        undo = model->undoManager();
        // Each step below is its own undo group, opened and closed by the test.
        undo->setGroupsByEvent(false);
    }

    // A section added to the network from S north to 400 m, back south 3 m east of the way out
    // to 100 m, then away east to T.
    MRSectionPtr addOutAndBack()
    {
        const auto S = place("S", 0, 3000);
        const auto T = place("T", 100, 3300);
        const auto section = sectionOver(S,
                                         {{100, 3000}, {200, 3000}, {300, 3000}, {400, 3000}, {300, 3003},
                                          {200, 3003}, {100, 3003}, {100, 3100}, {100, 3200}},
                                         T);
        model->addSection(section);
        return section;
    }

    // The lines in which the JSON forms of two dictionaries differ, for failure messages.
    static std::string difference(const QVariantMap &a, const QVariantMap &b)
    {
        const QStringList left = QString::fromUtf8(QJsonDocument::fromVariant(a).toJson()).split(QLatin1Char('\n'));
        const QStringList right = QString::fromUtf8(QJsonDocument::fromVariant(b).toJson()).split(QLatin1Char('\n'));
        std::string out;
        for (qsizetype i = 0; i < std::min(left.size(), right.size()) && out.size() < 3000; ++i) {
            if (left.at(i) != right.at(i))
                out += "\n- " + left.at(i).toStdString() + "\n+ " + right.at(i).toStdString();
        }
        return out;
    }

    // The undo oracle: the edit, made as one undo step, leaves the network's rules intact and is
    // undone to the dictionary form before it, then redone to the form after it.
    void expectUndoRoundTrip(const std::function<void()> &edit)
    {
        const QVariantMap before = dictionaryForm();
        undo->beginUndoGrouping();
        edit();
        undo->endUndoGrouping();
        expectInvariants();
        const QVariantMap after = dictionaryForm();
        EXPECT_FALSE(after == before) << "the edit changed nothing";
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        expectInvariants();
        EXPECT_TRUE(dictionaryForm() == before) << "the dictionary form after undo differs" << difference(before, dictionaryForm());
        ASSERT_TRUE(undo->canRedo());
        undo->redo();
        expectInvariants();
        EXPECT_TRUE(dictionaryForm() == after) << "the dictionary form after redo differs";
    }

    std::shared_ptr<MRWayPoint> P, Q, R;
    MRSectionPtr pq, qr;
    MRRoutePtr forward, backward;
    std::shared_ptr<MRModelMergeController> merger;
    platform::UndoManager *undo = nullptr;
};

// ---- Splitting one section ----

TEST_F(MRModelMergeControllerSplitJoinTest, SplitAtAWayPointRewritesRoutesInBothDirections)
{
    const auto M = added("M", 500, 0);
    std::shared_ptr<MRSequence> pieces;
    expectUndoRoundTrip([&] { pieces = merger->splitSection(pq, M); });
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->count(), 2u);
    EXPECT_EQ(pieces->start(), P);
    EXPECT_EQ(pieces->arrangedWayPoints(), (WayPoints{P, M, Q}));
    EXPECT_FALSE(model->containsSection(pq.get()));
    EXPECT_EQ(merger->mappedSection(pq), nullptr);
    EXPECT_TRUE(model->containsSections(pieces->path()));
    EXPECT_EQ(walk(*forward), QStringLiteral("P,M,Q,R"));
    EXPECT_EQ(walk(*backward), QStringLiteral("R,Q,M,P"));
    EXPECT_EQ(forward->sections().first(), pieces->sectionAtIndex(0));
    EXPECT_EQ(backward->sections().last(), pieces->sectionAtIndex(0));
    EXPECT_EQ(merger->snapshotLevel(), 0u);
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitAtAWayPointOffTheSectionOrOutsideTheNetwork)
{
    // A way point 300 m beside the section: the section refuses, nothing changes.
    const auto aside = added("X", 500, 300);
    const QVariantMap before = dictionaryForm();
    EXPECT_EQ(merger->splitSection(pq, aside), nullptr);
    EXPECT_TRUE(dictionaryForm() == before);
    EXPECT_TRUE(model->containsSection(pq.get()));
    // A way point the network does not hold fails the expectation.
    const auto stranger = place("S", 500, 0);
    EXPECT_TRUE(raises([&] { merger->splitSection(pq, stranger); }));
    EXPECT_TRUE(model->containsSection(pq.get()));
    EXPECT_EQ(merger->snapshotLevel(), 0u);
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitAtATrackPoint)
{
    std::shared_ptr<MRSequence> pieces;
    expectUndoRoundTrip([&] { pieces = merger->splitSection(pq, std::size_t(4)); });
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->count(), 2u);
    const auto middle = pieces->arrangedWayPoints().at(1);
    EXPECT_TRUE(model->containsWayPoint(middle.get()));
    EXPECT_NEAR(GeoUtils::distanceBetweenGeoPoint(middle->geoPosition(), metresFromOrigin(400, 0)), 0, 1);
    EXPECT_EQ(forward->sections().mid(0, 2), pieces->path());
    EXPECT_EQ(backward->sections().size(), 3);
    EXPECT_FALSE(model->containsSection(pq.get()));
    // An index beyond the track changes nothing.
    EXPECT_EQ(merger->splitSection(qr, std::size_t(500)), nullptr);
    EXPECT_TRUE(model->containsSection(qr.get()));
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitAtAGeoPoint)
{
    std::shared_ptr<MRSequence> pieces;
    expectUndoRoundTrip([&] { pieces = merger->splitSection(qr, metresFromOrigin(1600, 2)); });
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->count(), 2u);
    const auto made = pieces->arrangedWayPoints().at(1);
    EXPECT_TRUE(model->containsWayPoint(made.get()));
    EXPECT_EQ(walk(*forward), QStringLiteral("P,Q,*,R"));
    EXPECT_EQ(walk(*backward), QStringLiteral("R,*,Q,P"));
    EXPECT_EQ(merger->mappedSection(qr), nullptr);
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitAtAGeoPointWhereAWayPointIsChangesNothing)
{
    const QVariantMap before = dictionaryForm();
    const bool couldUndo = undo->canUndo();
    // 5 m beside Q, the end of the section.
    EXPECT_EQ(merger->splitSection(pq, metresFromOrigin(1000, 5)), nullptr);
    // On the section, 4 m from a way point lying beside it.
    added("N", 300, 6);
    const QVariantMap withN = dictionaryForm();
    EXPECT_EQ(merger->splitSection(pq, metresFromOrigin(300, 2)), nullptr);
    EXPECT_TRUE(dictionaryForm() == withN);
    EXPECT_FALSE(before == withN);
    EXPECT_EQ(undo->canUndo(), couldUndo);
}

// ---- Self-crossing and overlapping sections ----

TEST_F(MRModelMergeControllerSplitJoinTest, SplitASectionRunningOutAndBackAlongItself)
{
    // From S north to 400 m, back south 3 m east of the way out to 100 m, then away east to T.
    const auto outAndBack = addOutAndBack();
    const auto S = outAndBack->startWayPoint();
    const auto T = outAndBack->endWayPoint();
    const auto route = routeWith(T, {outAndBack});
    model->addRoute(route);
    std::shared_ptr<MRSequence> pieces;
    expectUndoRoundTrip([&] { pieces = merger->splitSelfSection(outAndBack); });
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->count(), 3u);
    EXPECT_TRUE(pieces->sectionAtIndex(1)->buildsLoop());
    EXPECT_FALSE(model->containsSection(outAndBack.get()));
    // The route ran the section backwards and now runs the pieces backwards.
    ASSERT_EQ(route->sections().size(), 3);
    EXPECT_EQ(route->startWayPoint(), T);
    EXPECT_EQ(route->sections().first(), pieces->sectionAtIndex(2));
    EXPECT_EQ(route->lastWayPoint(), S);
    // A straight section does not cross itself.
    EXPECT_EQ(merger->splitSelfSection(pq), nullptr);
    EXPECT_TRUE(model->containsSection(pq.get()));
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitTwoOverlappingSections)
{
    // X-Y comes from the west onto P-Q at 300 m, runs 3 m east of it to 700 m, and leaves east.
    const auto X = place("X", 300, -300);
    const auto Y = place("Y", 700, 300);
    const auto xy = sectionOver(X, {{300, -200}, {300, -100}, {300, 3}, {400, 3}, {500, 3}, {600, 3}, {700, 3},
                                    {700, 100}, {700, 200}},
                                Y);
    model->addSection(xy);
    const auto across = routeWith(Y, {xy});
    model->addRoute(across);
    QList<std::shared_ptr<MRSequence>> result;
    expectUndoRoundTrip([&] { result = merger->splitSection(pq, xy); });
    ASSERT_EQ(result.size(), 2);
    const auto &own = result.at(0);
    const auto &theirs = result.at(1);
    ASSERT_EQ(own->count(), 3u);
    ASSERT_EQ(theirs->count(), 3u);
    EXPECT_FALSE(model->containsSection(pq.get()));
    EXPECT_FALSE(model->containsSection(xy.get()));
    EXPECT_TRUE(model->containsSections(own->path()));
    EXPECT_TRUE(model->containsSections(theirs->path()));
    // Both sections are cut at the same two new way points.
    EXPECT_EQ(own->arrangedWayPoints().mid(1, 2), theirs->arrangedWayPoints().mid(1, 2));
    EXPECT_EQ(forward->sections().size(), 4);
    EXPECT_EQ(backward->sections().size(), 4);
    EXPECT_EQ(across->sections().size(), 3);
    EXPECT_EQ(across->startWayPoint(), Y);
    EXPECT_EQ(across->lastWayPoint(), X);
}

TEST_F(MRModelMergeControllerSplitJoinTest, SectionsThatAlreadyMatchAreNotSplit)
{
    const auto twin = sectionOver(P, {{300, 2}, {600, 2}}, Q);
    model->addSection(twin);
    ASSERT_TRUE(pq->matchesSection(twin.get()));
    const QVariantMap before = dictionaryForm();
    const bool couldUndo = undo->canUndo();
    EXPECT_TRUE(merger->splitSection(pq, twin).isEmpty());
    EXPECT_TRUE(dictionaryForm() == before);
    EXPECT_EQ(undo->canUndo(), couldUndo);
    // Sections the network does not hold fail the expectation.
    EXPECT_TRUE(raises([&] { merger->splitSection(pq, straight(Q, P)); }));
}

TEST_F(MRModelMergeControllerSplitJoinTest, WhileDebuggingAnOverlapSplitWritesTheNetworkBeforeAndAfter)
{
    const auto X = place("X", 300, -300);
    const auto Y = place("Y", 700, 300);
    const auto xy = sectionOver(X, {{300, -200}, {300, -100}, {300, 3}, {400, 3}, {500, 3}, {600, 3}, {700, 3},
                                    {700, 100}, {700, 200}},
                                Y);
    model->addSection(xy);
    const QDir folder = QFileInfo(MRModelMergeController::mutationDebugFilePath()).absoluteDir();
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString pattern = QStringLiteral("MRSplitSection-*-") + pq->serializedObjectID() + QStringLiteral("-*.plist");
    const bool wasDebugging = platform::debugEnabled();
    platform::setDebugEnabled(true);
    const auto restore = qScopeGuard([&] { platform::setDebugEnabled(wasDebugging); });
    undo->beginUndoGrouping();
    const auto result = merger->splitSection(pq, xy);
    undo->endUndoGrouping();
    ASSERT_EQ(result.size(), 2);
    const QStringList written = folder.entryList({pattern}, QDir::Files, QDir::Name);
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written.at(0).endsWith(QStringLiteral("-after.plist")));
    EXPECT_TRUE(written.at(1).endsWith(QStringLiteral("-before.plist")));
    for (const auto &name : written)
        EXPECT_GT(QFileInfo(folder.filePath(name)).size(), 0) << name.toStdString();
}

// A section's identifier comes from the document: in a debug file's name it keeps only letters,
// digits, '-', '_' and '.', never "..", and cannot lead the file out of the debug folder.
TEST_F(MRModelMergeControllerSplitJoinTest, DebugFileNamesKeepOnlySafeCharactersOfTheIdentifier)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("C7D1E0A2-55F1-4B0B-9E0B-2E7A4E9C1F00"), QStringLiteral("C7D1E0A2-55F1-4B0B-9E0B-2E7A4E9C1F00")},
        {QStringLiteral("MRSection_3KQ.v2"), QStringLiteral("MRSection_3KQ.v2")},
        {QStringLiteral("../../x/.."), QStringLiteral("____x__")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd")},
        {QStringLiteral(".hidden"), QStringLiteral("_.hidden")},
        {QStringLiteral("a....b"), QStringLiteral("a__b")},
        {QStringLiteral("..."), QStringLiteral("_.")},
        {QStringLiteral("Z\u00fcrich %2\\x"), QStringLiteral("Z_rich__2_x")},
        {QString(), QStringLiteral("_")},
    };
    for (const auto &[identifier, part] : cases)
        EXPECT_EQ(MRModelMergeController::debugFileNamePart(identifier).toStdString(), part.toStdString()) << identifier.toStdString();

    const auto X = place("X", 300, -300);
    const auto Y = place("Y", 700, 300);
    const auto xy = sectionOver(X, {{300, -200}, {300, -100}, {300, 3}, {400, 3}, {500, 3}, {600, 3}, {700, 3},
                                    {700, 100}, {700, 200}},
                                Y);
    model->addSection(xy);
    pq->setIdentifier(QStringLiteral("/../../escaped"));
    QDir folder = QFileInfo(MRModelMergeController::mutationDebugFilePath()).absoluteDir();
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    // The files of this test only: a repeated run finds those of the run before.
    const QStringList pattern{QStringLiteral("MRSplitSection-*-_____escaped-*.plist")};
    auto removeWritten = [&] {
        for (const QString &name : folder.entryList(pattern, QDir::Files))
            folder.remove(name);
    };
    removeWritten();
    const bool wasDebugging = platform::debugEnabled();
    platform::setDebugEnabled(true);
    const auto restore = qScopeGuard([&] { platform::setDebugEnabled(wasDebugging); });
    undo->beginUndoGrouping();
    ASSERT_EQ(merger->splitSection(pq, xy).size(), 2);
    undo->endUndoGrouping();
    EXPECT_EQ(folder.entryList(pattern, QDir::Files).size(), 2);
    removeWritten();
    for (int up = 0; up < 2; ++up) {
        ASSERT_TRUE(folder.cdUp());
        EXPECT_TRUE(folder.entryList({QStringLiteral("*escaped-*.plist")}, QDir::AllEntries | QDir::Hidden).isEmpty())
            << folder.path().toStdString();
    }
}

// ---- Splitting many sections ----

TEST_F(MRModelMergeControllerSplitJoinTest, SplitManySectionsAtManyWayPoints)
{
    const auto M1 = added("M1", 300, 0);
    const auto M2 = added("M2", 700, 0);
    const auto M3 = added("M3", 1500, 0);
    const auto far = added("W", 500, 500);
    modeltest::MergeTaskRecorder recorder;
    merger->setUiDelegate(std::shared_ptr<MRModelMergeControllerUIDelegate>(&recorder, [](auto *) {}));
    Sections produced;
    expectUndoRoundTrip([&] { produced = merger->splitSections({pq, qr}, {M1, M2, M3, far}, 0); });
    merger->setUiDelegate(nullptr);
    EXPECT_EQ(walk(*forward), QStringLiteral("P,M1,M2,Q,M3,R"));
    EXPECT_EQ(walk(*backward), QStringLiteral("R,M3,Q,M2,M1,P"));
    // Every produced section is in the network once; the pieces split again are not among them.
    EXPECT_EQ(produced.size(), 5);
    EXPECT_TRUE(model->containsSections(produced));
    for (const auto &section : forward->sections())
        EXPECT_TRUE(produced.contains(section)) << section->description().toStdString();
    EXPECT_FALSE(model->containsSection(pq.get()));
    EXPECT_FALSE(model->containsSection(qr.get()));
    EXPECT_TRUE(model->containsWayPoint(far.get()));
    // One notice per way point examined.
    EXPECT_FALSE(recorder.tasks.isEmpty());
    EXPECT_EQ(recorder.tasks.count(QStringLiteral("splitSections:atWayPoints:options:")), recorder.tasks.size());
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitPiecesMergeWithSectionsAlongThemOnlyWithTheSectionsOption)
{
    // A way point M on P-Q and a second section from P to M a few metres east of P-Q.
    const auto M = added("M", 500, 0);
    const auto twin = sectionOver(P, {{100, 6}, {200, 6}, {300, 6}, {400, 6}}, M);
    model->addSection(twin);
    const auto sectionCount = model->sections().size();

    undo->beginUndoGrouping();
    EXPECT_FALSE(merger->splitSections({pq}, {M}, 0).isEmpty());
    undo->endUndoGrouping();
    expectInvariants();
    // P-Q became P-M and M-Q; the piece along the twin stays beside it.
    EXPECT_EQ(model->sections().size(), sectionCount + 1);
    EXPECT_TRUE(model->containsSection(twin.get()));
    undo->undo();
    ASSERT_TRUE(model->containsSection(pq.get()));

    expectUndoRoundTrip([&] { merger->splitSections({pq}, {M}, MRModelMergeController::MergeSectionsOption); });
    // The piece and the twin became one section.
    EXPECT_LT(model->sections().size(), sectionCount + 1);
    EXPECT_EQ(walk(*forward).split(QLatin1Char(',')).first(), QStringLiteral("P"));
    EXPECT_EQ(walk(*forward).split(QLatin1Char(',')).last(), QStringLiteral("R"));
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitManySectionsAtTheirOwnEndSplitsWhereTheyCrossThemselves)
{
    // The out-and-back section of S and T: given its own end S, it is split where it runs back
    // along itself, and the pieces are examined again without further splits.
    const auto outAndBack = addOutAndBack();
    const auto S = outAndBack->startWayPoint();
    const auto route = routeWith(S, {outAndBack});
    model->addRoute(route);
    Sections produced;
    expectUndoRoundTrip([&] { produced = merger->splitSections({outAndBack}, {S}, 0); });
    ASSERT_EQ(produced.size(), 3);
    EXPECT_EQ(route->sections(), produced);
    EXPECT_TRUE(produced.at(1)->buildsLoop());
    EXPECT_FALSE(model->containsSection(outAndBack.get()));
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitManySectionsWithNothingToDo)
{
    const auto far = added("W", 500, 500);
    const QVariantMap before = dictionaryForm();
    EXPECT_TRUE(merger->splitSections({pq, qr}, {far}, 0).isEmpty());
    EXPECT_TRUE(merger->splitSections({}, {far}, 0).isEmpty());
    EXPECT_TRUE(merger->splitSections({pq}, WayPoints{}, 0).isEmpty());
    // A section's own end way points split nothing on a section that does not cross itself.
    EXPECT_TRUE(merger->splitSections({pq, qr}, {P, Q, R}, 0).isEmpty());
    EXPECT_TRUE(dictionaryForm() == before);
    EXPECT_TRUE(raises([&] { merger->splitSections({pq}, {place("S", 500, 0)}, 0); }));
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitSectionsAtAPickedLocation)
{
    // P-Q and a parallel section 6 m east of it; the location between them.
    const auto twin = sectionOver(P, {{100, 6}, {200, 6}, {300, 6}, {400, 6}, {500, 6}, {600, 6}, {700, 6}, {800, 6},
                                      {900, 6}},
                                  Q);
    model->addSection(twin);
    const auto wayPointCount = model->wayPoints().size();
    expectUndoRoundTrip([&] { EXPECT_TRUE(merger->splitSections({pq, twin}, metresFromOrigin(450, 3), 0)); });
    EXPECT_EQ(model->wayPoints().size(), wayPointCount + 1);
    EXPECT_FALSE(model->containsSection(pq.get()));
    EXPECT_FALSE(model->containsSection(twin.get()));
    EXPECT_EQ(forward->sections().size(), 3);
    const auto made = forward->sections().at(0)->endWayPoint();
    EXPECT_NEAR(GeoUtils::distanceBetweenGeoPoint(made->geoPosition(), metresFromOrigin(450, 3)), 0, 5);
    EXPECT_EQ(model->sectionsContainingWayPoint(made.get()).size(), 4);
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitSectionsAtALocationNoSectionPasses)
{
    const QVariantMap before = dictionaryForm();
    const bool couldUndo = undo->canUndo();
    EXPECT_FALSE(merger->splitSections({pq, qr}, metresFromOrigin(500, 50), 0));
    EXPECT_FALSE(merger->splitSections({}, metresFromOrigin(500, 0), 0));
    EXPECT_TRUE(dictionaryForm() == before);
    EXPECT_EQ(undo->canUndo(), couldUndo);
    EXPECT_TRUE(raises([&] { merger->splitSections({pq}, HVZeroGeoPoint, 0); }));
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitSectionsAtLocationTooCloseToTheEndAddsAndRemovesTheWayPoint)
{
    // 30 m from Q the section is hit, but a piece that short is refused: the way point that was
    // added for the split goes again, both steps on the undo stack.
    const QVariantMap before = dictionaryForm();
    undo->beginUndoGrouping();
    EXPECT_FALSE(merger->splitSections({pq}, metresFromOrigin(985, 0), 0));
    undo->endUndoGrouping();
    EXPECT_TRUE(dictionaryForm() == before);
    EXPECT_TRUE(undo->canUndo());
    expectInvariants();
}

TEST_F(MRModelMergeControllerSplitJoinTest, SplitTheSectionsNearWayPoints)
{
    const auto M1 = added("M1", 500, 2);
    const auto M2 = added("M2", 1500, -2);
    expectUndoRoundTrip([&] { EXPECT_TRUE(merger->splitSectionsAtWayPoints({M1, M2}, 0)); });
    EXPECT_EQ(walk(*forward), QStringLiteral("P,M1,Q,M2,R"));
    EXPECT_FALSE(merger->splitSectionsAtWayPoints({added("W", 500, 500)}, 0));
    EXPECT_FALSE(merger->splitSectionsAtWayPoints({}, 0));
}

// ---- Joining ----

TEST_F(MRModelMergeControllerSplitJoinTest, JoinAtARedundantWayPoint)
{
    ASSERT_TRUE(merger->canJoinWayPoint(Q));
    std::shared_ptr<MRSection> joined;
    expectUndoRoundTrip([&] { joined = merger->joinSectionsAtWayPoint(Q); });
    ASSERT_TRUE(joined);
    EXPECT_TRUE(model->containsSection(joined.get()));
    EXPECT_FALSE(model->containsWayPoint(Q.get()));
    EXPECT_FALSE(model->containsSection(pq.get()));
    EXPECT_FALSE(model->containsSection(qr.get()));
    EXPECT_EQ(merger->mappedSection(pq), nullptr);
    EXPECT_EQ(merger->mappedWayPoint(Q), nullptr);
    EXPECT_EQ(forward->sections(), Sections{joined});
    EXPECT_EQ(backward->sections(), Sections{joined});
    EXPECT_EQ(walk(*forward), QStringLiteral("P,R"));
    EXPECT_EQ(walk(*backward), QStringLiteral("R,P"));
    EXPECT_EQ(joined->trackPointCount(), pq->trackPointCount() + qr->trackPointCount() - 1);
    EXPECT_EQ(merger->snapshotLevel(), 0u);
}

TEST_F(MRModelMergeControllerSplitJoinTest, WayPointsThatCannotBeJoined)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::function<std::shared_ptr<MRWayPoint>()> wayPoint;
    };
    const std::vector<Case> cases = {
        {"nil", [] {}, [] { return std::shared_ptr<MRWayPoint>(); }},
        {"one section", [] {}, [&] { return P; }},
        {"three sections", [&] { model->addSection(straight(Q, place("S", 1000, 1000))); }, [&] { return Q; }},
        {"a route starts there", [&] { model->addRoute(routeWith(Q, {qr})); }, [&] { return Q; }},
        {"a route ends there", [&] { model->addRoute(routeWith(P, {pq})); }, [&] { return Q; }},
        {"a route turns there", [&] { model->addRoute(routeWith(P, {pq, pq})); }, [&] { return Q; }},
        {"a loop", [&] {
             model->removeRoutes({forward, backward});
             model->removeSection(qr);
             model->addSection(loopAt(Q));
         },
         [&] { return Q; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.arrange();
        const auto wayPoint = c.wayPoint();
        const QVariantMap before = dictionaryForm();
        EXPECT_FALSE(merger->canJoinWayPoint(wayPoint));
        EXPECT_EQ(merger->joinSectionsAtWayPoint(wayPoint), nullptr);
        EXPECT_TRUE(merger->joinSectionsAtWayPoints({wayPoint}).isEmpty());
        EXPECT_TRUE(dictionaryForm() == before);
    }
}

TEST_F(MRModelMergeControllerSplitJoinTest, JoinAtManyWayPoints)
{
    // P-M1-Q-M2-R after splitting; joining every way point but the route ends gives P-R again.
    const auto M1 = added("M1", 500, 0);
    const auto M2 = added("M2", 1500, 0);
    undo->beginUndoGrouping();
    ASSERT_EQ(merger->splitSections({pq, qr}, {M1, M2}, 0).size(), 4);
    undo->endUndoGrouping();
    ASSERT_EQ(walk(*forward), QStringLiteral("P,M1,Q,M2,R"));
    Sections joined;
    expectUndoRoundTrip([&] { joined = merger->joinSectionsAtWayPoints({P, M1, Q, M2, R}); });
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(forward->sections(), joined);
    EXPECT_EQ(walk(*backward), QStringLiteral("R,P"));
    EXPECT_EQ(model->wayPoints(), (WayPoints{P, R}));
    EXPECT_TRUE(merger->joinSectionsAtWayPoints({}).isEmpty());
}

// ---- Failures inside a guarded split ----

TEST_F(MRModelMergeControllerSplitJoinTest, AFailureInsideASplitRestoresTheSnapshotLevelAndKeepsEarlierChanges)
{
    // A section outside the network splits, its pieces go in, and then it cannot be removed.
    const auto M = added("M", 500, 0);
    const auto S = place("S", -500, 0);
    const auto outside = straight(S, Q);
    undo->beginUndoGrouping();
    EXPECT_TRUE(raises([&] { merger->splitSection(outside, M); }));
    undo->endUndoGrouping();
    EXPECT_EQ(merger->snapshotLevel(), 0u);
    EXPECT_FALSE(model->containsSection(outside.get()));
    EXPECT_EQ(model->sectionsContainingWayPoint(M.get()).size(), 2);
    // The change made before the failure is undone like any other.
    undo->undo();
    EXPECT_TRUE(model->sectionsContainingWayPoint(M.get()).isEmpty());
    expectInvariants();
}

} // namespace MRModelMergeControllerSplitJoinTestsFile
