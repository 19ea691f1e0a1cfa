/*
 * Exercises how a merge controller swaps way points, sections and sequences in a small route
 * network, and how it later answers what became of a replaced object. Each test works on the
 * fixture's shared model, controller and undo manager: it performs an exchange, then checks the
 * routes, the membership of the model and the mapping. Changes that must be reversible run through
 * expectUndoRoundTrip, with the operation first and the expected state second. The applying and
 * replacing calls remove the old section and record its successor, while exchangeSection only
 * rewrites routes. The last tests cover raised expectations and the nesting guard around
 * mutations.
 */
#include "MRModelMergeController.h"
#include "MRModelSnapshot.h"
#include "MergeNetworkFixture.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace MRModelMergeControllerExchangeTestsFile {

using namespace routetest;

// The reason of the internal-inconsistency failure the call raises; empty when it raises none.
QString failureOf(const std::function<void()> &call)
{
    // Only the internal-inconsistency exception is caught, so any other type passes through to the
    // test. An empty result therefore means that the call returned normally, or that the exception
    // carried an empty reason.
    try {
        call();
    } catch (const platform::InternalInconsistencyException &exception) {
        return exception.reason();
    }
    return QString();
}

// The merge network with the sequences that take the place of its sections.
class MRModelMergeControllerExchangeTest : public modeltest::MergeNetworkFixture
{
public:
    // The sequence from the first way point over new sections through the others.
    MRSequencePtr detour(const QStringList &names, double offset)
    {
        // Each neighbouring pair of names gives one section, so A, E, B yields A-E and E-B. A
        // single name yields a sequence with no sections; an empty list is not allowed, because
        // the start is read from the first name.
        MRSequence::Sections path;
        for (qsizetype i = 1; i < names.size(); ++i)
            path.append(sectionBetween(net.at(names.at(i - 1)), net.at(names.at(i)), offset));
        return MRSequence::sequenceWithStart(net.at(names.first()), path);
    }
};

// ---- Following the mapping ----

TEST_F(MRModelMergeControllerExchangeTest, ObjectsNeverReplacedStandForThemselvesOrForNothing)
{
    EXPECT_EQ(merge->modelController(), model);
    EXPECT_EQ(merge->snapshotLevel(), 0u);
    EXPECT_EQ(merge->uiDelegate(), nullptr);
    EXPECT_EQ(merge->mappedWayPoint(wp("A")), wp("A"));
    EXPECT_EQ(merge->mappedSection(section("A", "B")), section("A", "B"));
    EXPECT_EQ(merge->mappedRoute(forward), forward);
    // A null way point is a valid question and maps to null, so callers can pass on an optional
    // object unchecked.
    EXPECT_EQ(merge->mappedWayPoint(nullptr), nullptr);

    // Removed without a replacement: gone.
    model->undoableDeleteObject(wp("E"));
    EXPECT_FALSE(model->containsWayPoint(wp("E").get()));
    EXPECT_EQ(merge->mappedWayPoint(wp("E")), nullptr);
    EXPECT_TRUE(merge->mappedWayPoints({wp("E")}).isEmpty());
    // The deleted E drops out and the second A is folded into the first: four entries become A, B,
    // in order of first appearance.
    EXPECT_EQ(merge->mappedWayPoints({wp("A"), wp("E"), wp("A"), wp("B")}), (MRModelController::WayPoints{wp("A"), wp("B")}));

    // Routes keep their repetitions; a route outside the model is dropped.
    const auto outside = net.route({QStringLiteral("A"), QStringLiteral("B")});
    // The route outside was built by the network helper but never added to the model. Unlike way
    // points and sections, routes are not made unique, so forward appears twice in the answer.
    EXPECT_EQ(merge->mappedRoutes({forward, outside, forward}), (MRModelController::Routes{forward, forward}));
    expectInvariants();
}

// Replacements are recorded one step at a time, first to second and second to third, and a lookup
// has to follow them to the end. A section still in the model stands for itself.
TEST_F(MRModelMergeControllerExchangeTest, ChainsOfReplacementsLeadToTheNewestOrToNothing)
{
    const auto first = section("A", "B");
    const auto second = parallel("A", "B", 0.0003);
    const auto third = parallel("A", "B", 0.0005);
    // The new section need not be in the model beforehand: parallel only builds it, and
    // applyExhangeSection brings it in. exchangeSection, by contrast, raises for a new section
    // outside the model.
    merge->applyExhangeSection(first, second);
    merge->applyExhangeSection(second, third);
    expectInvariants();
    EXPECT_EQ(merge->mappedSection(first), third);
    EXPECT_EQ(merge->mappedSection(second), third);
    EXPECT_EQ(merge->mappedSection(third), third);
    // All three members map to third, and the collection keeps a single entry for it.
    EXPECT_EQ(merge->mappedSections({first, second, third}), (MRModelController::Sections{third}));
    EXPECT_EQ(forward->sections().first(), third);

    // The newest is replaced by a sequence: it has no single replacement, so the whole chain
    // now leads nowhere.
    merge->applyExhangeSection(third, detour({QStringLiteral("A"), QStringLiteral("E"), QStringLiteral("B")}, 0.0001));
    expectInvariants();
    EXPECT_EQ(merge->mappedSection(first), nullptr);
    EXPECT_EQ(merge->mappedSection(third), nullptr);
    EXPECT_TRUE(merge->mappedSections({first, second, third}).isEmpty());
    // The route itself is still intact although the mapping is empty: A-B has become A-E and E-B,
    // and the rest of the way is untouched.
    EXPECT_EQ(walk(forward), (QStringList{"A", "E", "B", "C", "D"}));
}

TEST_F(MRModelMergeControllerExchangeTest, ALongCollectionMapsAsItsMembersDoOneByOne)
{
    // Longer collections are mapped against a set of the network's sections taken once; the
    // answer must be that of mapping member by member: replacements, gaps and the order of
    // first appearance.
    const auto first = section("A", "B");
    const auto second = parallel("A", "B", 0.0003);
    merge->applyExhangeSection(first, second);
    const auto gone = section("C", "D");
    merge->applyExhangeSection(gone, detour({QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("D")}, 0.0001));
    const auto outside = parallel("B", "C", 0.0004);
    // Five entries repeated twelve times make 60 members. They cover an untouched section, a
    // replaced one, one without a single successor, one that was never in the model, and a
    // replacement given directly.
    MRModelController::Sections members;
    for (int i = 0; i < 12; ++i)
        members << section("B", "C") << first << gone << outside << second;
    MRModelController::Sections oneByOne;
    for (const auto &member : members)
        if (const auto mapped = merge->mappedSection(member); mapped && !oneByOne.contains(mapped))
            oneByOne.append(mapped);
    // Pins the reference answer to known values before it is used for comparison. B-C maps to
    // itself, first and second both to second, gone and outside to nothing, so 60 members shrink
    // to two. Without this, two equally wrong lists would count as a match.
    ASSERT_EQ(oneByOne, (MRModelController::Sections{section("B", "C"), second}));
    EXPECT_EQ(merge->mappedSections(members), oneByOne);
    // The settled sections go through the same mapping, so the same members must give the same two
    // sections there.
    merge->setSettledSections(members);
    EXPECT_EQ(merge->mappedSettledSections(), oneByOne);
}

// The lookup has to come to an end even when the recorded replacements form a circle. Code that
// simply followed them until none was left would never return here.
TEST_F(MRModelMergeControllerExchangeTest, AChainThatComesBackOnItselfEndsWithNothing)
{
    const auto first = section("A", "B");
    const auto second = parallel("A", "B", 0.0003);
    merge->applyExhangeSection(first, second);
    // The replaced section comes back (as an undo in the middle of a merge could bring it) and
    // takes the place of its own replacement: first -> second -> first.
    model->undoableAddSection(first);
    merge->applyExhangeSection(second, first);
    EXPECT_EQ(merge->mappedSection(second), first);
    // Since first is in the model again, it is the answer for both sections, although a
    // replacement was once recorded for it.
    EXPECT_EQ(merge->mappedSection(first), first);
    // Now both leave the network with no single replacement: the chain circles.
    merge->applyExhangeSection(first, detour({QStringLiteral("A"), QStringLiteral("E"), QStringLiteral("B")}, 0.0001));
    expectInvariants();
    // Neither section is in the model any more, so no point on the circle can be the answer and
    // the result is null for both.
    EXPECT_EQ(merge->mappedSection(first), nullptr);
    EXPECT_EQ(merge->mappedSection(second), nullptr);
    EXPECT_TRUE(merge->mappedSections({first, second}).isEmpty());
}

TEST_F(MRModelMergeControllerExchangeTest, SettledSectionsFollowTheirReplacements)
{
    const auto settled = section("A", "B");
    const auto replacement = parallel("A", "B", 0.0003);
    merge->setSettledSections({settled, settled, section("C", "D")});
    // Three sections were passed in, but A-B was given twice and counts once.
    EXPECT_EQ(merge->settledSections().size(), 2);
    EXPECT_TRUE(merge->isSettledSection(settled));
    merge->applyExhangeSection(settled, replacement);
    EXPECT_TRUE(merge->isSettledSection(replacement));
    // The replacement takes the position of the section it replaced, and C-D stays second. The
    // exchange alone brings this about; the settled sections are not set again.
    EXPECT_EQ(merge->settledSections(), (MRModelController::Sections{replacement, section("C", "D")}));
    EXPECT_FALSE(merge->isSettledSection(section("B", "C")));
}

// ---- Exchanges under the undo oracle ----

TEST_F(MRModelMergeControllerExchangeTest, WayPointExchangeRewritesSectionsAndARouteThatStartsAndEndsThere)
{
    const auto roundTrip = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")});
    model->addRoute(roundTrip);
    const auto newA = net.add(QStringLiteral("A2"), 8.5001, 47.3001);
    model->addWayPoint(newA);
    // Kept in a variable because the exchange takes this section out of the model, and the checks
    // afterwards need the old object to ask for its successor.
    const auto oldAB = section("A", "B");
    expectUndoRoundTrip([&] { merge->exchangeWayPoint(wp("A"), newA); },
                        [&] {
                            EXPECT_EQ(roundTrip->startWayPoint(), newA);
                            EXPECT_EQ(roundTrip->lastWayPoint(), newA);
                            EXPECT_EQ(walk(roundTrip), (QStringList{"A2", "B", "C", "B", "A2"}));
                            EXPECT_EQ(walk(forward), (QStringList{"A2", "B", "C", "D"}));
                            // Exchanging a way point moves the sections and routes to the new one
                            // but leaves the old way point in the model. Removing it is part of
                            // replaceWayPointsMatchingWayPoint, tested further down.
                            EXPECT_TRUE(model->containsWayPoint(wp("A").get()));
                            EXPECT_FALSE(model->containsSection(oldAB.get()));
                            const auto copy = merge->mappedSection(oldAB);
                            // A null copy would pass the inequality that follows. The assertion
                            // leaves only this lambda, not the whole test.
                            ASSERT_NE(copy, nullptr);
                            EXPECT_NE(copy, oldAB);
                            // The round trip uses A-B at its start and at its end. Both places
                            // must hold the same new section, not one copy each.
                            EXPECT_EQ(roundTrip->sections().first(), copy);
                            EXPECT_EQ(roundTrip->sections().last(), copy);
                            // The old A is still in the model, yet it maps to the new way point:
                            // here the replacement counts more than the membership.
                            EXPECT_EQ(merge->mappedWayPoint(wp("A")), newA);
                        });
}

TEST_F(MRModelMergeControllerExchangeTest, SectionExchangeReplacesEveryOccurrenceInEveryRoute)
{
    const auto old = section("B", "C");
    const auto replacement = parallel("B", "C", 0.0004);
    // The replacement is already in the model this time, so applyExhangeSection must not add it
    // again. The count taken below includes it, and only the old section may leave, hence one less
    // afterwards.
    model->addSection(replacement);
    const auto identifier = forward->identifier();
    const qsizetype sections = model->sections().size();
    expectUndoRoundTrip([&] { merge->applyExhangeSection(old, replacement); },
                        [&] {
                            EXPECT_EQ(model->sections().size(), sections - 1) << "the new section was added twice";
                            EXPECT_EQ(forward->sections().at(1), replacement);
                            // B-C has index 1 in both routes: it is the middle section of A, B, C,
                            // D and the last one of D, C, B.
                            EXPECT_EQ(backward->sections().at(1), replacement);
                            EXPECT_EQ(walk(backward), (QStringList{"D", "C", "B"}));
                            // The rewritten route must keep its identity; an identifier taken from
                            // a working copy would show up here.
                            EXPECT_EQ(forward->identifier(), identifier);
                            EXPECT_FALSE(model->containsSection(old.get()));
                            EXPECT_EQ(merge->mappedSection(old), replacement);
                        });
}

TEST_F(MRModelMergeControllerExchangeTest, SequenceExchangeRunsBothWaysAndAddsTheSequence)
{
    const auto old = section("B", "C");
    const auto sequence = detour({QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("C")}, 0.0001);
    expectUndoRoundTrip([&] { merge->applyExhangeSection(old, sequence); },
                        [&] {
                            EXPECT_EQ(walk(forward), (QStringList{"A", "B", "E", "C", "D"}));
                            // The backward route passes the sequence from its far end, so B, E, C
                            // is read as C, E, B.
                            EXPECT_EQ(walk(backward), (QStringList{"D", "C", "E", "B"}));
                            EXPECT_TRUE(model->containsFullSequence(sequence.get()));
                            EXPECT_FALSE(model->containsSection(old.get()));
                            // Two sections took the place of one, so there is no single section to
                            // name as the successor.
                            EXPECT_EQ(merge->mappedSection(old), nullptr);
                        });
    // Once the section has gone, the same exchange changes nothing.
    const QVariantMap after = dictionaryForm();
    // A repeated call with a sequence is accepted silently. The overload taking a section raises
    // when the old section is outside the model, as the cases of broken expectations show.
    merge->applyExhangeSection(old, sequence);
    EXPECT_TRUE(dictionaryForm() == after);
    expectInvariants();
}

TEST_F(MRModelMergeControllerExchangeTest, RoutesFollowTheRatingsOfTheSectionsAnExchangeGaveThem)
{
    // The exchange rewrites copies of the routes that follow no ratings; the routes themselves
    // must follow those of their new sections afterwards.
    const auto sequence = detour({QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("C")}, 0.0001);
    merge->applyExhangeSection(section("B", "C"), sequence);
    // The first piece, B-E, lies on both routes now, so a change of its rating must reach each of
    // them.
    const MRSectionPtr piece = sequence->path().first();
    for (const MRRoutePtr &route : {forward, backward}) {
        SCOPED_TRACE(route->name().toStdString());
        // Read anew for each route, because the change made for forward has already altered the
        // rating of backward.
        const double before = route->rating();
        // The new rating always differs from the present one: a piece rated 2 goes to 4 for the
        // first route and then to 1 for the second.
        piece->setRating(piece->rating() == 4 ? 1 : 4);
        EXPECT_NE(route->rating(), before);
    }
}

TEST_F(MRModelMergeControllerExchangeTest, ASequenceGivenFromTheOtherEndIsMatchedToTheSection)
{
    // The sequence runs C to B, against the section's own direction.
    const auto sequence = detour({QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("B")}, 0.0001);
    model->addSections(sequence->path());
    expectUndoRoundTrip([&] { merge->exchangeSection(section("B", "C"), sequence); },
                        [&] {
                            // The sequence has to be turned round for the forward route, giving B,
                            // E, C, while the backward route takes it as given.
                            EXPECT_EQ(walk(forward), (QStringList{"A", "B", "E", "C", "D"}));
                            EXPECT_EQ(walk(backward), (QStringList{"D", "C", "E", "B"}));
                            // exchanges alone neither remove nor map.
                            EXPECT_TRUE(model->containsSection(section("B", "C").get()));
                        });
}

TEST_F(MRModelMergeControllerExchangeTest, ASequenceWithoutSectionsTakesALoopOutOfEveryRoute)
{
    // A loop starts and ends at B, which is why a sequence with the start B and no sections can
    // take its place: both lead from B to B.
    const auto loop = loopAt(wp("B"));
    model->addSection(loop);
    const auto detouring = routeWith(wp("A"), {section("A", "B"), loop, section("B", "C")});
    model->addRoute(detouring);
    expectUndoRoundTrip([&] { merge->applyExhangeSection(loop, MRSequence::sequenceWithStart(wp("B"))); },
                        [&] {
                            // Three sections become two. The ends still meet at B, so the route
                            // stays connected without the loop.
                            EXPECT_EQ(walk(detouring), (QStringList{"A", "B", "C"}));
                            EXPECT_FALSE(model->containsSection(loop.get()));
                            EXPECT_EQ(merge->mappedSection(loop), nullptr);
                        });
}

// ---- Replace operations ----

TEST_F(MRModelMergeControllerExchangeTest, ReplaceSectionsMergesPropertiesAndSkipsTheNewSection)
{
    const auto keeper = parallel("A", "B", 0.0004);
    const auto other = parallel("A", "B", 0.0006);
    model->addSections({keeper, other});

    const QVariantMap before = dictionaryForm();
    // The new section is skipped in the list of old ones. With only keeper in it nothing remains
    // to be replaced, and the answer is false, just as for an empty list.
    EXPECT_FALSE(merge->replaceSections({keeper}, keeper));
    EXPECT_FALSE(merge->replaceSections({}, keeper));
    EXPECT_TRUE(dictionaryForm() == before);
    // Adding the two sections above registers no undo step, so a step found here could only come
    // from the refused calls.
    EXPECT_FALSE(undo->canUndo());

    // The list names keeper among the old sections on purpose: it must survive while A-B and other
    // give way to it.
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->replaceSections({section("A", "B"), keeper, other}, keeper)); },
                        [&] {
                            EXPECT_EQ(forward->sections().first(), keeper);
                            EXPECT_FALSE(model->containsSection(other.get()));
                            EXPECT_EQ(merge->mappedSections({section("A", "B"), other}), (MRModelController::Sections{keeper}));
                        });
}

TEST_F(MRModelMergeControllerExchangeTest, ReplacedSectionsHandTheirNamesAndMarksToTheNewOne)
{
    const auto keeper = parallel("C", "D", 0.0004);
    model->addSection(keeper);
    // The properties are set on the old section only; keeper can have them afterwards solely by
    // taking them over.
    section("C", "D")->setComment(QStringLiteral("river path"));
    section("C", "D")->setMultiuse(true);
    EXPECT_TRUE(merge->replaceSections({section("C", "D")}, keeper));
    EXPECT_EQ(keeper->comment(), QStringLiteral("river path"));
    EXPECT_TRUE(keeper->multiuse());
    EXPECT_EQ(forward->sections().last(), keeper);
    expectInvariants();
}

TEST_F(MRModelMergeControllerExchangeTest, MatchingWayPointsAreReplacedAndRemoved)
{
    // No match: nothing changes.
    const QVariantMap before = dictionaryForm();
    merge->replaceWayPointsMatchingWayPoint(wp("C"));
    EXPECT_TRUE(dictionaryForm() == before);
    // Without a match not even an empty undo step may be left behind.
    EXPECT_FALSE(undo->canUndo());

    // A way point a few metres beside C, with a section to E and a route over it.
    const auto nearC = net.add(QStringLiteral("C2"), 8.52003, 47.30002);
    model->addSection(section("C2", "E"));
    const auto spur = net.route({QStringLiteral("C2"), QStringLiteral("E")});
    model->addRoute(spur);
    expectUndoRoundTrip([&] { merge->replaceWayPointsMatchingWayPoint(wp("C")); },
                        [&] {
                            EXPECT_FALSE(model->containsWayPoint(nearC.get()));
                            EXPECT_EQ(walk(spur), (QStringList{"C", "E"}));
                            EXPECT_EQ(merge->mappedWayPoint(nearC), wp("C"));
                            // B-C and C-D were there before; the third is the section to E, which
                            // started at C2 and now starts at C.
                            EXPECT_EQ(model->sectionsContainingWayPoint(wp("C").get()).size(), 3);
                        });
}

TEST_F(MRModelMergeControllerExchangeTest, BrokenExpectationsRaiseWithTheirTexts)
{
    // Never added to the model, so the cases below can use it as a valid parallel section that
    // fails only on membership.
    const auto outside = parallel("A", "B", 0.0004);
    const auto sequence = MRSequence::sequenceWithStart(wp("B"), {section("B", "C")});
    struct Case
    {
        const char *name;
        std::function<void()> call;
        // A part of the expected reason. It identifies which expectation failed, so a case cannot
        // pass because an earlier, different check raised.
        const char *text;
    };
    // The calls capture by reference and run only in the loop below, while the locals they use
    // still exist.
    const std::vector<Case> cases = {
        {"section with itself", [&] { merge->exchangeSection(section("A", "B"), section("A", "B")); }, "oldSection != newSection"},
        {"section not parallel", [&] { merge->exchangeSection(section("A", "B"), section("B", "C")); }, "isParallelWith"},
        {"new section outside", [&] { merge->exchangeSection(section("A", "B"), outside); }, "containsSection(newSection.get())"},
        {"way point outside", [&] { merge->exchangeWayPoint(wp("A"), net.add(QStringLiteral("F"), 8.6, 47.4)); }, "containsWayPoint(newWayPoint.get())"},
        {"equal sequences", [&] { merge->exchangeSequence(sequence, MRSequence::sequenceWithStart(wp("B"), {section("B", "C")})); }, "isEqual"},
        {"no old sequence", [&] { merge->exchangeSequence(nullptr, sequence); }, "oldSequence"},
        {"section not parallel to sequence", [&] { merge->exchangeSection(section("A", "B"), sequence); }, "isParallelWith"},
        {"apply from outside", [&] { merge->applyExhangeSection(outside, section("A", "B")); }, "containsSection(oldSection.get())"},
        {"replace with nothing", [&] { merge->replaceSections({section("A", "B")}, nullptr); }, "newSection"},
        {"replace with an outsider", [&] { merge->replaceSections({section("A", "B")}, outside); }, "containsSection(newSection.get())"},
        {"matching an outsider", [&] { merge->replaceWayPointsMatchingWayPoint(net.add(QStringLiteral("G"), 8.7, 47.4)); }, "containsWayPoint"},
    };
    for (const auto &c : cases) {
        const QVariantMap before = dictionaryForm();
        const QString reason = failureOf(c.call);
        // When nothing is raised the reason is empty and contains none of the texts, so a missing
        // exception fails here too.
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.text))) << c.name << ": " << reason.toStdString();
        // Expectations must be checked before the first change: a call that raises leaves the
        // model exactly as it was.
        EXPECT_TRUE(dictionaryForm() == before) << c.name;
        expectInvariants();
    }
}

// ---- The mutation snapshot guard ----

TEST_F(MRModelMergeControllerExchangeTest, TheGuardRecordsTheMutationAndRestoresItsLevelOnEveryWayOut)
{
    const auto target = section("B", "C");
    int snapshotsTaken = 0;
    std::shared_ptr<MRModelSnapshot> taken;
    // Builds the record for one guarded call. Its snapshot function refers to locals of the test
    // and not to the parameters here, so it can still be called after this function has returned.
    const auto record = [&](const QString &action, bool debugFile) {
        MRModelMergeController::MutationRecord r;
        r.action = action;
        r.object = target->serializedObjectID();
        r.extraKey = QStringLiteral("otherSection");
        r.extraValue = section("C", "D")->serializedObjectID();
        r.writesDebugFile = debugFile;
        r.takeSnapshot = [&] {
            ++snapshotsTaken;
            taken = model->modelSnapShotForSection(target);
            return taken;
        };
        return r;
    };

    // Nested three deep: the outer two levels take a snapshot, the third does not.
    unsigned innermost = 0;
    // The level rises from 0 to 1, 2 and 3. Snapshots are taken on entering levels 1 and 2, which
    // gives two in all, and each return takes the level down by one until it is 0 again.
    merge->performMutation(record(QStringLiteral("collapseSection:"), false), [&] {
        merge->performMutation(record(QStringLiteral("collapseSection:"), false), [&] {
            merge->performMutation(record(QStringLiteral("collapseSection:"), false), [&] { innermost = merge->snapshotLevel(); });
        });
    });
    EXPECT_EQ(innermost, 3u);
    EXPECT_EQ(snapshotsTaken, 2);
    EXPECT_EQ(merge->snapshotLevel(), 0u);
    ASSERT_NE(taken, nullptr);
    // The guard puts its record into the snapshot's user info as a nested map. The extra key of
    // the record becomes a key of that map, beside target, action and object.
    const QVariantMap mutation = taken->userInfo().value(MRModelSnapshot::MutationKey).toMap();
    EXPECT_EQ(mutation.value(QStringLiteral("target")).toString(), QStringLiteral("MRModelMergeController"));
    EXPECT_EQ(mutation.value(QStringLiteral("action")).toString(), QStringLiteral("collapseSection:"));
    EXPECT_EQ(mutation.value(QStringLiteral("object")).toString(), target->serializedObjectID());
    EXPECT_EQ(mutation.value(QStringLiteral("otherSection")).toString(), section("C", "D")->serializedObjectID());

    // An exception in the middle of real changes: the level comes back, the snapshot is saved
    // and written to the debug file, the exception reaches the caller, the changes stay undoable.
    const QString path = MRModelMergeController::mutationDebugFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // A file left by an earlier run would make the later check for its existence meaningless.
    QFile::remove(path);
    const QVariantMap before = dictionaryForm();
    // The group gathers the changes made before the exception, so that one undo takes them all
    // back. EXPECT_THROW catches the exception, which lets the group be closed below.
    undo->beginUndoGrouping();
    EXPECT_THROW(merge->performMutation(record(QStringLiteral("splitSection:atWayPoint:"), true),
                                        [&] {
                                            merge->performMutation(record(QStringLiteral("collapseSection:"), false), [&] {
                                                merge->applyExhangeSection(target, parallel("B", "C", 0.0004));
                                                // Two guarded calls are open at this point, so the
                                                // exception has to pass through both and each must
                                                // restore its level.
                                                EXPECT_EQ(merge->snapshotLevel(), 2u);
                                                throw std::runtime_error("failure in the middle");
                                            });
                                        }),
                 std::runtime_error);
    undo->endUndoGrouping();
    EXPECT_EQ(merge->snapshotLevel(), 0u);
    // This is the snapshot of the inner call, the last one taken. Its state must be saved although
    // its record asks for no debug file; only the outer record does.
    EXPECT_FALSE(taken->savedSerializedState().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));
    expectInvariants();
    // The guard does not roll back by itself. The exchange made before the exception stays in
    // place until this undo.
    undo->undo();
    expectInvariants();
    EXPECT_TRUE(dictionaryForm() == before);

    // An expectation failing inside the guard leaves the level as it was, too.
    EXPECT_FALSE(failureOf([&] {
                     // A reason that is not empty shows that the guard lets the failed expectation
                     // through to its caller instead of swallowing it.
                     merge->performMutation(record(QStringLiteral("collapseSection:"), false),
                                            [&] { merge->exchangeSection(section("A", "B"), section("A", "B")); });
                 }).isEmpty());
    EXPECT_EQ(merge->snapshotLevel(), 0u);
    QFile::remove(path);
}

} // namespace MRModelMergeControllerExchangeTestsFile
