#include "MRSequence.h"
#include "MRSection.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace MRSequenceTestsFile {

using modeltest::geoPoint;

std::shared_ptr<MRWayPoint> wayPointAt(double lon, double lat, const QString &name)
{
    auto wayPoint = MRWayPoint::wayPointWithGeoPoint(geoPoint(lon, lat));
    wayPoint->setName(name);
    return wayPoint;
}

// A closed section from one way point to the other over two inner points.
MRSectionPtr sectionBetween(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to)
{
    MRTrack::TrackPoints points{from};
    for (double f : {1.0 / 3, 2.0 / 3}) {
        points.append(MRTrackPoint::trackPointWithGeoPosition(geoPoint(from->longitude() + f * (to->longitude() - from->longitude()),
                                                                       from->latitude() + f * (to->latitude() - from->latitude()) + 0.0001)));
    }
    points.append(to);
    auto section = MRSection::sectionWithTrackPoints(points);
    EXPECT_EQ(section->startWayPoint(), from);
    EXPECT_EQ(section->endWayPoint(), to);
    return section;
}

bool raises(const std::function<void()> &call)
{
    try {
        call();
    } catch (const platform::InternalInconsistencyException &) {
        return true;
    }
    return false;
}

using Sections = MRSequence::Sections;

// A small network: A - B - C - D along a line, a second section from B back to A, a detour
// B - E - C, and F near nothing.
struct SequenceTest : ::testing::Test
{
    std::shared_ptr<MRWayPoint> A = wayPointAt(10.000, 50, QStringLiteral("A"));
    std::shared_ptr<MRWayPoint> B = wayPointAt(10.010, 50, QStringLiteral("B"));
    std::shared_ptr<MRWayPoint> C = wayPointAt(10.020, 50, QStringLiteral("C"));
    std::shared_ptr<MRWayPoint> D = wayPointAt(10.030, 50, QStringLiteral("D"));
    std::shared_ptr<MRWayPoint> E = wayPointAt(10.015, 50.01, QStringLiteral("E"));
    std::shared_ptr<MRWayPoint> F = wayPointAt(9.990, 49.99, QStringLiteral("F"));
    std::shared_ptr<MRWayPoint> G = wayPointAt(9.990, 50.01, QStringLiteral("G"));
    MRSectionPtr AB = sectionBetween(A, B);
    MRSectionPtr BA = sectionBetween(B, A);
    MRSectionPtr BC = sectionBetween(B, C);
    MRSectionPtr CD = sectionBetween(C, D);
    MRSectionPtr BE = sectionBetween(B, E);
    MRSectionPtr EC = sectionBetween(E, C);
    MRSectionPtr FB = sectionBetween(F, B);
    MRSectionPtr AG = sectionBetween(A, G);

    MRSequencePtr seq(const std::shared_ptr<MRWayPoint> &start, const Sections &sections)
    {
        return MRSequence::sequenceWithStart(start, sections);
    }
};

// ---- Building and walking ----

TEST_F(SequenceTest, StartWithoutSections)
{
    auto sequence = MRSequence::sequenceWithStart(A);
    EXPECT_EQ(sequence->end(), A);
    EXPECT_EQ(sequence->arrangedWayPoints(), QList<std::shared_ptr<MRWayPoint>>{A});
    EXPECT_EQ(sequence->count(), 0u);
    EXPECT_EQ(sequence->geoBounds(), HVZeroGeoRect);
    EXPECT_EQ(sequence->sequenceWithReverse(), nullptr);
    EXPECT_EQ(sequence->assertValid(), sequence);

    auto empty = MRSequence::sequence();
    EXPECT_EQ(empty->start(), nullptr);
    EXPECT_TRUE(empty->arrangedWayPoints().isEmpty());
    EXPECT_EQ(empty->assertValid(), nullptr);
    EXPECT_EQ(MRSequence::sequenceWithStart(nullptr, {AB}), nullptr);
}

TEST_F(SequenceTest, WalkDecidesDirection)
{
    // C-D is stored from C, B-C from B: walked from D both run backwards.
    auto sequence = seq(D, {CD, BC, AB});
    EXPECT_EQ(sequence->end(), A);
    EXPECT_EQ(sequence->arrangedWayPoints(), (QList<std::shared_ptr<MRWayPoint>>{D, C, B, A}));
    EXPECT_EQ(sequence->count(), 3u);
    EXPECT_EQ(sequence->indexOfLastSection(), 2u);
    EXPECT_EQ(sequence->sectionAtIndex(1), BC);
    EXPECT_EQ(sequence->indexOfSection(AB.get()), 2u);
    EXPECT_EQ(sequence->indexOfSection(BE.get()), NSNotFound);
    EXPECT_EQ(sequence->indexOfWayPoint(B.get()), 2u);
    EXPECT_EQ(sequence->indexOfWayPoint(E.get()), NSNotFound);

    // The bounds reach from A's section to D's.
    const GeoRect bounds = sequence->geoBounds();
    EXPECT_EQ(bounds.botLeft.lon, AB->geoBounds().botLeft.lon);
    EXPECT_EQ(bounds.topRight.lon, CD->geoBounds().topRight.lon);
    EXPECT_EQ(bounds.topRight.lat, BC->geoBounds().topRight.lat);
    EXPECT_LT(bounds.botLeft.lon, 10.000);
    EXPECT_GT(bounds.topRight.lon, 10.030);
}

TEST_F(SequenceTest, OutAndBackListsTheStartTwice)
{
    auto sequence = seq(A, {AB, AB});
    EXPECT_EQ(sequence->arrangedWayPoints(), (QList<std::shared_ptr<MRWayPoint>>{A, B, A}));
    EXPECT_EQ(sequence->indexOfWayPoint(A.get()), 0u);
    EXPECT_EQ(sequence->end(), A);
}

TEST_F(SequenceTest, ConstructionChecksTheWalk)
{
    EXPECT_TRUE(raises([&] { seq(A, {BC}); }));      // the first section does not hold the start
    EXPECT_TRUE(raises([&] { seq(A, {AB, CD}); }));  // C-D does not continue from B
    auto open = MRSection::sectionWithStartWayPoint(D);
    EXPECT_TRUE(raises([&] { seq(C, {CD, open}); })); // the walk ends at D, which an open section cannot pass
    EXPECT_TRUE(raises([&] { MRSequence::sequence()->initWithStart(nullptr, {}); }));
    EXPECT_TRUE(raises([&] { MRSequence::sequence()->initWithStart(A, {nullptr}); }));
}

TEST_F(SequenceTest, Appending)
{
    auto sequence = seq(A, {AB});
    sequence->appendSection(BC);
    EXPECT_EQ(sequence->end(), C);
    sequence->appendSections({CD});
    EXPECT_EQ(sequence->end(), D);

    EXPECT_TRUE(raises([&] { sequence->appendSection(AB); }));   // does not hold D
    EXPECT_TRUE(raises([&] { sequence->appendSection(nullptr); }));
    auto open = MRSection::sectionWithStartWayPoint(D);
    EXPECT_TRUE(raises([&] { sequence->appendSections({open}); }));
    EXPECT_EQ(sequence->count(), 3u);

    // Several at once, each continuing from where the one before left off, backwards, forwards
    // and back the same way; one that does not continue stops the appending there.
    auto walk = MRSequence::sequenceWithStart(D);
    walk->appendSections({CD, BC, AB, AB, BE});
    EXPECT_EQ(walk->end(), E);
    EXPECT_EQ(walk->arrangedWayPoints(), (QList<std::shared_ptr<MRWayPoint>>{D, C, B, A, B, E}));
    auto broken = MRSequence::sequenceWithStart(D);
    EXPECT_TRUE(raises([&] { broken->appendSections({CD, BC, CD, BC}); }));
    EXPECT_EQ(broken->path(), (Sections{CD, BC}));

    // Sequences: the other must start at the end; one without sections changes nothing.
    auto joined = seq(A, {AB});
    joined->appendSequence(MRSequence::sequenceWithStart(B).get());
    EXPECT_EQ(joined->count(), 1u);
    joined->appendSequence(seq(B, {BC, CD}).get());
    EXPECT_EQ(joined->path(), (Sections{AB, BC, CD}));
    EXPECT_TRUE(raises([&] { joined->appendSequence(seq(A, {AB}).get()); }));
    EXPECT_TRUE(raises([&] { joined->appendSequence(nullptr); }));

    auto base = seq(A, {AB});
    auto longer = base->sequenceByAppendingSequence(seq(B, {BC}).get());
    EXPECT_EQ(longer->path(), (Sections{AB, BC}));
    EXPECT_EQ(base->path(), (Sections{AB}));
}

TEST_F(SequenceTest, EqualityAndParallels)
{
    auto sequence = seq(A, {AB, BC});
    EXPECT_TRUE(sequence->isEqual(seq(A, {AB, BC}).get()));
    EXPECT_FALSE(sequence->isEqual(seq(A, {AB}).get()));
    EXPECT_FALSE(sequence->isEqual(seq(A, {AB, BE}).get()));
    EXPECT_FALSE(seq(A, {AB, BA})->isEqual(seq(B, {BA, AB}).get()));
    EXPECT_EQ(sequence->hash(), seq(A, {AB, BC})->hash());

    auto reversed = sequence->sequenceWithReverse();
    EXPECT_TRUE(sequence->isParallelWith(reversed.get()));
    EXPECT_TRUE(sequence->isParallelWith(seq(A, {AB, BE, EC}).get()));
    EXPECT_FALSE(sequence->isParallelWith(seq(A, {AB}).get()));
    EXPECT_FALSE(sequence->isParallelWith(nullptr));
}

TEST_F(SequenceTest, Reverse)
{
    auto sequence = seq(A, {AB, BC, CD});
    auto reversed = sequence->sequenceWithReverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed->start(), D);
    EXPECT_EQ(reversed->path(), (Sections{CD, BC, AB}));
    EXPECT_EQ(reversed->end(), A);
    EXPECT_EQ(sequence->path(), (Sections{AB, BC, CD}));
}

// ---- Sub-sequences ----

TEST_F(SequenceTest, IndexRangeForSubSequence)
{
    auto sequence = seq(A, {AB, BC, CD});
    struct Case
    {
        const char *what;
        MRSequencePtr sub;
        NSRange expected;
    };
    const Case cases[] = {
        {"one inner section", seq(B, {BC}), NSMakeRange(1, 1)},
        {"from the start", seq(A, {AB, BC}), NSMakeRange(0, 2)},
        {"the whole walk", seq(A, {AB, BC, CD}), NSMakeRange(0, 3)},
        {"the last section", seq(C, {CD}), NSMakeRange(2, 1)},
        {"walked backwards only", seq(C, {BC}), HVZeroRange},
        {"backwards over two", seq(C, {BC, AB}), HVZeroRange},
        {"not contained", seq(B, {BE}), HVZeroRange},
        {"no sections", MRSequence::sequenceWithStart(B), HVZeroRange},
        {"longer than the walk", seq(A, {AB, BC, CD, CD}), HVZeroRange},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sequence->indexRangeForSubSequence(c.sub.get()), c.expected) << c.what;

    EXPECT_EQ(MRSequence::sequenceWithStart(A)->indexRangeForSubSequence(seq(A, {AB}).get()), HVZeroRange);

    // Over X, Y, X, Y, Z (X and Y both joining A and B) the run X, Y, Z begins where an earlier
    // attempt broke off; it is found all the same.
    auto twice = seq(A, {AB, BA, AB, BA, AG});
    EXPECT_EQ(twice->indexRangeForSubSequence(seq(A, {AB, BA, AG}).get()), NSMakeRange(2, 3));
    EXPECT_EQ(twice->indexRangeForSubSequence(seq(B, {BA, AB}).get()), NSMakeRange(1, 2));
}

TEST_F(SequenceTest, SequenceFromWayPointAtIndex)
{
    auto sequence = seq(A, {AB, BC, CD});
    auto whole = sequence->sequenceFromWayPointAtIndex(0, 3);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->isEqual(sequence.get()));
    EXPECT_NE(whole, sequence);

    auto middle = sequence->sequenceFromWayPointAtIndex(1, 3);
    EXPECT_EQ(middle->start(), B);
    EXPECT_EQ(middle->path(), (Sections{BC, CD}));

    auto backwards = seq(D, {CD, BC, AB})->sequenceFromWayPointAtIndex(1, 2);
    EXPECT_EQ(backwards->start(), C);
    EXPECT_EQ(backwards->end(), B);

    EXPECT_EQ(sequence->sequenceFromWayPointAtIndex(2, 2), nullptr);
    EXPECT_TRUE(raises([&] { sequence->sequenceFromWayPointAtIndex(2, 1); }));
    EXPECT_TRUE(raises([&] { sequence->sequenceFromWayPointAtIndex(0, 4); }));
}

TEST_F(SequenceTest, ReplaceSubSequence)
{
    auto sequence = seq(A, {AB, BC, CD});

    auto detour = sequence->sequenceWithReplaceSubSequence(seq(B, {BC}).get(), seq(B, {BE, EC}).get());
    EXPECT_EQ(detour->start(), A);
    EXPECT_EQ(detour->path(), (Sections{AB, BE, EC, CD}));
    EXPECT_EQ(sequence->path(), (Sections{AB, BC, CD}));

    // A replacement at the first section takes the new sub-sequence's start.
    auto moved = sequence->sequenceWithReplaceSubSequence(seq(A, {AB}).get(), seq(F, {FB}).get());
    EXPECT_EQ(moved->start(), F);
    EXPECT_EQ(moved->path(), (Sections{FB, BC, CD}));

    // An empty new sub-sequence removes the run.
    auto outAndBack = seq(A, {AB, BA, AB, BC});
    auto shortened = outAndBack->sequenceWithReplaceSubSequence(seq(A, {AB, BA}).get(), MRSequence::sequenceWithStart(A).get());
    EXPECT_EQ(shortened->start(), A);
    EXPECT_EQ(shortened->path(), (Sections{AB, BC}));

    // Every run is replaced; B-A is the other way and stays.
    auto both = seq(A, {AB, BA, AB, BC})->sequenceWithReplaceSubSequence(seq(A, {AB}).get(), seq(A, {AG, sectionBetween(G, B)}).get());
    ASSERT_EQ(both->count(), 6u);
    EXPECT_EQ(both->sectionAtIndex(2), BA);
    EXPECT_EQ(both->sectionAtIndex(5), BC);
    EXPECT_EQ(both->indexRangeForSubSequence(seq(A, {AB}).get()), HVZeroRange);

    // Not found: the receiver itself. Equal sub-sequences are refused.
    EXPECT_EQ(sequence->sequenceWithReplaceSubSequence(seq(B, {BE}).get(), seq(B, {BC}).get()), sequence);
    EXPECT_TRUE(raises([&] { sequence->sequenceWithReplaceSubSequence(seq(B, {BC}).get(), seq(B, {BC}).get()); }));
}

TEST_F(SequenceTest, ReplacementThatContainsTheReplacedPartEnds)
{
    // B, C replaced by B, A, B, C: the result contains B, C again, and must not be searched again.
    auto sequence = seq(A, {AB, BC, CD});
    auto result = sequence->sequenceWithReplaceSubSequence(seq(B, {BC}).get(), seq(B, {BA, AB, BC}).get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->path(), (Sections{AB, BA, AB, BC, CD}));
    EXPECT_EQ(result->end(), D);

    // Two runs of the original, each replaced once.
    auto twice = seq(B, {BC, BC, BC})->sequenceWithReplaceSubSequence(seq(B, {BC}).get(), seq(B, {BC, BC, BC}).get());
    EXPECT_EQ(twice->count(), 7u);
    EXPECT_EQ(twice->end(), C);
}

// ---- Sections and track points ----

TEST_F(SequenceTest, AsSectionRunsAlongTheWholeWalk)
{
    // B-C is stored from B, C-D from C: walked from D, both are taken backwards.
    auto sequence = seq(D, {CD, BC});
    auto section = sequence->asSection();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->startWayPoint(), D);
    EXPECT_EQ(section->endWayPoint(), B);
    EXPECT_EQ(section->modelController(), nullptr);
    // The joint at C is kept once.
    EXPECT_EQ(section->trackPointCount(), CD->trackPointCount() + BC->trackPointCount() - 1);
    EXPECT_TRUE(section->validateForConsistencyWithError(nullptr));
    for (std::size_t i = 1; i < section->trackPointCount(); ++i)
        EXPECT_LT(section->trackPointAtIndex(i)->longitude(), section->trackPointAtIndex(i - 1)->longitude()) << i;
    EXPECT_NEAR(section->distance(), CD->distance() + BC->distance(), 1e-6);
    // New points: the sections keep theirs.
    EXPECT_EQ(CD->trackPointAtIndex(1)->owner(), CD->track());
    EXPECT_EQ(section->indexOfTrackPoint(CD->trackPointAtIndex(1).get()), NSNotFound);

    auto viaSection = MRSection::sectionWithSequence(seq(A, {AB}));
    EXPECT_EQ(viaSection->trackPointCount(), AB->trackPointCount());
    EXPECT_EQ(viaSection->endWayPoint(), B);
    EXPECT_TRUE(raises([&] { MRSection::sectionWithSequence(nullptr); }));
    EXPECT_TRUE(raises([&] { MRSequence::sequence()->asSection(); }));
}

TEST_F(SequenceTest, UpdatePathForStart)
{
    // A start way point at A's place (within a centimetre) takes A's place in the path.
    auto start = MRWayPoint::wayPointWithGeoPoint(geoPoint(A->longitude() + 1e-8, A->latitude()));
    auto sequence = MRSequence::sequence();
    sequence->setStart(start);
    sequence->setPath({AB, BC});
    sequence->updatePathForStart();
    EXPECT_EQ(AB->startWayPoint(), start);
    EXPECT_EQ(BC->startWayPoint(), B);
    EXPECT_EQ(sequence->assertValid(), sequence);
}

TEST_F(SequenceTest, SequenceForTrackPoints)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < 7; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(geoPoint(10 + 0.001 * i, 50)));
    const auto copyOf = [&](int i) { return points.at(i)->copy(); };

    auto two = MRSequence::sequenceForTrackPoints(points, {copyOf(0), copyOf(3)});
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->count(), 2u);
    EXPECT_EQ(two->sectionAtIndex(0)->trackPointCount(), 4u);
    EXPECT_EQ(two->sectionAtIndex(1)->trackPointCount(), 4u);
    EXPECT_NEAR(two->start()->longitude(), 10.000, 1e-9);
    EXPECT_EQ(two->sectionAtIndex(0)->endWayPoint(), two->sectionAtIndex(1)->startWayPoint());
    EXPECT_NEAR(two->end()->longitude(), 10.006, 1e-9);
    EXPECT_EQ(two->assertValid(), two);
    // The sections hold copies; the given points keep their track.
    EXPECT_EQ(two->sectionAtIndex(0)->indexOfTrackPoint(points.at(1).get()), NSNotFound);

    auto one = MRSequence::sequenceForTrackPoints(points, {copyOf(0)});
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->count(), 1u);
    EXPECT_EQ(one->sectionAtIndex(0)->trackPointCount(), 7u);

    EXPECT_EQ(MRSequence::sequenceForTrackPoints({}, {copyOf(0)}), nullptr);
    EXPECT_EQ(MRSequence::sequenceForTrackPoints({points.at(0)}, {copyOf(0)}), nullptr);
    EXPECT_TRUE(raises([&] { MRSequence::sequenceForTrackPoints(points, {}); }));
    EXPECT_TRUE(raises([&] { MRSequence::sequenceForTrackPoints(points, {copyOf(1)}); }));
}

TEST_F(SequenceTest, Description)
{
    const QString text = seq(A, {AB})->description();
    EXPECT_TRUE(text.contains(QStringLiteral("MRSequence"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("MRWayPoint"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral(" A\n"))) << qPrintable(text);
}

} // namespace MRSequenceTestsFile
