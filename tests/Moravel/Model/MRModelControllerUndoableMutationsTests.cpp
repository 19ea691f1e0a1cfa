/*
 * Checks the undoable edits of MRModelController by making each one as a single undo step, undoing
 * it and redoing it. The fixture starts from a small known model, and expectUndoRoundTrip compares
 * two pictures of it at each stage: state, which records elements by identity together with the
 * selection, and the dictionary form, which records content. Other tests cover edits that must
 * register nothing, the names shown for undo and redo, and insertions that fail part of the way.
 * Those use RefusingArrayController to make the sections controller throw on a chosen object.
 */
#include "MRModelSnapshot.h"
#include "ModelControllerFixture.h"

#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace MRModelControllerUndoableMutationsTestsFile {

using namespace routetest;

// The address as text, which lets identity take part in sorted and compared lines. An equal
// element rebuilt at another address counts as different.
QString identity(const void *object)
{
    return QString::asprintf("%p", object);
}

// Start and end names joined by a hyphen, as in A-B, to make failure messages readable.
QString sectionName(const MRSection &section)
{
    return section.startWayPoint()->name() + QLatin1Char('-') + section.endWayPoint()->name();
}

// An array controller that refuses to take one object, as a failing observer of its content
// would: the insertion stops half-way through.
class RefusingArrayController : public platform::ArrayController
{
public:
    // Starts with an empty list as content, and with the same selection behaviour as the fixture
    // wants from its own controllers.
    RefusingArrayController()
        : platform::ArrayController(platform::ObjectList())
    {
        setSelectsInsertedObjects(false);
        setAvoidsEmptySelection(false);
    }

    void addObject(const platform::ObjectPtr &object) override
    {
        // Thrown before the base class is called, so the refused object never enters the content,
        // while objects added earlier in the same operation are already in.
        if (object == refused)
            throw platform::InternalInconsistencyException(QStringLiteral("refused to take the object"));
        platform::ArrayController::addObject(object);
    }

    // Chosen by the test. While it is null, any object that is not null is taken as usual.
    platform::ObjectPtr refused;
};

// The model holds A-B-C with its two sections, D alone, and the route A-B-C. The array
// controllers neither select what is added nor fill an empty selection, so that the selection
// is only what the operations themselves choose.
class MRModelControllerUndoableMutationsTest : public modeltest::ModelControllerFixture
{
public:
    void SetUp() override
    {
        ModelControllerFixture::SetUp();
        // Has to come before the first addition, or the added elements could end up selected and
        // appear in every later snapshot.
        leaveSelectionToOperations();
        // Brings A, B and C along, so D is the one way point added by itself.
        model->addSections({section("A", "B"), section("B", "C")});
        model->addWayPoint(wp("D"));
        route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        model->addRoute(route);
        // Borrowed from the model, which the base fixture has set up by now.
        undo = model->undoManager();
    }

    // The model's content and selection: every element by identity and name, each route's path,
    // in an order that does not depend on the order of the arrays.
    QStringList state() const
    {
        // Each line starts with the kind of element, so a way point, a section and their
        // selections cannot be mistaken for one another.
        QStringList lines;
        for (const auto &wayPoint : model->wayPoints())
            lines << QStringLiteral("way point %1 %2").arg(wayPoint->name(), identity(wayPoint.get()));
        for (const auto &section : model->sections())
            lines << QStringLiteral("section %1 %2").arg(sectionName(*section), identity(section.get()));
        for (const auto &route : model->routes()) {
            // The walk gives the names along the route and this list the identities of its
            // sections. A path rebuilt from new sections with the same names would match the first
            // but not the second.
            QStringList path;
            for (const auto &section : route->sections())
                path << identity(section.get());
            lines << QStringLiteral("route %1 %2 %3 from %4 over %5")
                         .arg(route->identifier(), RouteNetwork::walk(*route).join(QLatin1Char(',')),
                              identity(route.get()), identity(route->startWayPoint().get()), path.join(QLatin1Char(',')));
        }
        for (const auto &wayPoint : model->selectedWayPoints())
            lines << QStringLiteral("selected way point %1").arg(identity(wayPoint.get()));
        for (const auto &section : model->selectedSections())
            lines << QStringLiteral("selected section %1").arg(identity(section.get()));
        if (const auto selected = model->selectedRoute())
            lines << QStringLiteral("selected route %1").arg(identity(selected.get()));
        // Undo may put an element back at another place in its array. Sorting makes such a
        // difference invisible, as it is no part of what is checked.
        lines.sort();
        return lines;
    }

    // The undo oracle: the edit, made as one undo step, is undone to the state before it and
    // redone to the state after it; the model keeps its rules at every stage.
    void expectUndoRoundTrip(const std::function<void()> &edit)
    {
        // Both pictures are taken before the edit, so a selection that should come back with undo
        // must be made before this call.
        const QStringList before = state();
        const QVariantMap formBefore = dictionaryForm();
        step(edit);
        expectInvariants();
        const QStringList after = state();
        const QVariantMap formAfter = dictionaryForm();
        // Without this check an edit that does nothing would pass all the comparisons that follow.
        EXPECT_NE(after, before) << "the edit changed nothing";
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        expectInvariants();
        EXPECT_EQ(state(), before);
        EXPECT_TRUE(dictionaryForm() == formBefore) << "the dictionary form after undo differs";
        ASSERT_TRUE(undo->canRedo());
        // The round trip ends with the edit in place. A caller that needs the starting state again
        // has to undo once more.
        undo->redo();
        expectInvariants();
        EXPECT_EQ(state(), after);
        EXPECT_TRUE(dictionaryForm() == formAfter) << "the dictionary form after redo differs";
    }

    // Puts everything the edit registers into one group, so one undo takes it back. An exception
    // that left the edit would skip the closing call, so edits that are expected to raise catch it
    // inside the lambda.
    void step(const std::function<void()> &edit)
    {
        undo->beginUndoGrouping();
        edit();
        undo->endUndoGrouping();
    }

    MRRoutePtr route;
    platform::UndoManager *undo = nullptr;
};

TEST_F(MRModelControllerUndoableMutationsTest, EveryUndoableAdditionUndoesAndRedoes)
{
    // The name goes into the trace, so a failure in the loop tells which addition it belongs to.
    struct Case
    {
        const char *name;
        std::function<void()> edit;
    };
    const std::vector<Case> cases = {
        {"way point", [&] { model->undoableAddWayPoint(wp("E")); }},
        {"section with a new way point", [&] { model->undoableAddSection(section("C", "E")); }},
        {"sections", [&] { model->undoableAddSections({section("C", "D"), section("D", "E")}); }},
        {"section tracked between way points", [&] { model->addSectionFrom(wp("D"), wp("E")); }},
        {"section over points",
         [&] {
             // A free point between two way points: A is in the model already and E is new, so the
             // addition has to bring E as well as the section.
             const auto middle = MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(8.52, 47.33));
             const auto made = model->addSectionWithTrackPoints({wp("A"), middle, wp("E")});
             EXPECT_TRUE(made && model->containsSection(made.get()));
         }},
        {"sequence",
         [&] { model->undoableAddSequence(MRSequence::sequenceWithStart(wp("C"), {section("C", "D"), section("D", "E")})); }},
        {"sequences",
         [&] {
             model->undoableAddSequences({MRSequence::sequenceWithStart(wp("E"), {section("D", "E")}),
                                          MRSequence::sequenceWithStart(wp("A"), {section("A", "D")})});
         }},
        {"route over old and new sections",
         [&] { model->undoableAddRoute(net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E")})); }},
        {"route of old sections only",
         [&] { model->undoableAddRoute(net.route({QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")})); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectUndoRoundTrip(c.edit);
        // Takes the edit back and clears the stacks, so the next case starts from the fixture's
        // model and cannot undo into this one.
        undo->undo();
        undo->removeAllActions();
    }
}

TEST_F(MRModelControllerUndoableMutationsTest, WayPointsThatMatchTheModelAreNotAdded)
{
    // F is a metre or so from E: of the two only the first goes in; A is in the model already.
    const auto nearE = wayPointAt(wp("E")->longitude() + 0.00001, wp("E")->latitude(), QStringLiteral("F"));
    MRModelController::WayPoints added;
    // Of the four entries the first E goes in. F is too close to it, A is in the model, and the
    // second E is a repeat, so the returned list holds E alone.
    expectUndoRoundTrip([&] { added = model->undoableAddWayPoints({wp("E"), nearE, wp("A"), wp("E")}); });
    EXPECT_EQ(added, MRModelController::WayPoints{wp("E")});
    EXPECT_FALSE(model->containsWayPoint(nearE.get()));
    undo->undo();
    // Both way points are in the model, so the step stays empty. Closing an empty group must not
    // leave anything to undo.
    step([&] { EXPECT_TRUE(model->undoableAddWayPoints({wp("A"), wp("B")}).isEmpty()); });
    EXPECT_FALSE(undo->canUndo());

    // At the position of a way point of the model nothing is added; elsewhere a new one is.
    step([&] {
        EXPECT_EQ(model->undoableAddWayPointAtGeoPoint(wp("B")->geoPosition()), nullptr);
        // The zero position is refused even with a name given, and nothing is returned.
        EXPECT_EQ(model->undoableAddWayPointAtGeoPoint(HVZeroGeoPoint, QStringLiteral("Nowhere")), nullptr);
    });
    EXPECT_FALSE(undo->canUndo());
    std::shared_ptr<MRWayPoint> made;
    expectUndoRoundTrip(
        [&] { made = model->undoableAddWayPointAtGeoPoint(modeltest::geoPoint(8.6, 47.4), QStringLiteral("Summit")); });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), QStringLiteral("Summit"));
    EXPECT_TRUE(model->containsWayPoint(made.get()));
    // The same addition without a name, which must still yield a way point that the model holds.
    expectUndoRoundTrip([&] { made = model->undoableAddWayPointAtGeoPoint(modeltest::geoPoint(8.7, 47.4)); });
    EXPECT_TRUE(made && model->containsWayPoint(made.get()));
}

TEST_F(MRModelControllerUndoableMutationsTest, OneUndoTakesANewRouteOutWithItsNewElementsOnly)
{
    // A-B and D are in the model already, whereas B-E, E-D and E are new. That mix lets the test
    // tell what undo takes out from what it must leave.
    const auto detour = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("D")});
    step([&] { model->undoableAddRoute(detour); });
    expectInvariants();
    EXPECT_TRUE(model->containsRoute(detour.get()));
    EXPECT_TRUE(model->containsSection(section("B", "E").get()));
    EXPECT_TRUE(model->containsWayPoint(wp("E").get()));

    // A single undo, although the step brought in a route, two sections and a way point.
    undo->undo();
    expectInvariants();
    EXPECT_FALSE(model->containsRoute(detour.get()));
    EXPECT_FALSE(model->containsSection(section("B", "E").get()));
    EXPECT_FALSE(model->containsSection(section("E", "D").get()));
    EXPECT_FALSE(model->containsWayPoint(wp("E").get()));
    EXPECT_EQ(detour->modelController(), nullptr);
    // What was there before stays.
    EXPECT_TRUE(model->containsSection(section("A", "B").get()));
    EXPECT_TRUE(model->containsWayPoint(wp("D").get()));
}

TEST_F(MRModelControllerUndoableMutationsTest, WithoutRegistrationElementsAreAddedPlainly)
{
    // C is in the model, so this route brings the section C-E and the way point E.
    const auto detour = net.route({QStringLiteral("C"), QStringLiteral("E")});
    // With registration off the additions below still take effect, but none of them is recorded.
    undo->disableUndoRegistration();
    step([&] {
        model->undoableAddRoute(detour);
        model->undoableAddSection(section("D", "E"));
        model->undoableAddWayPoint(wayPointAt(8.6, 47.4, QStringLiteral("F")));
    });
    undo->enableUndoRegistration();
    expectInvariants();
    EXPECT_TRUE(model->containsRoute(detour.get()));
    EXPECT_TRUE(model->containsSection(section("D", "E").get()));
    // A, B, C and D from the setup, E from the route and F from the last addition make 6.
    EXPECT_EQ(model->wayPoints().size(), 6);
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(MRModelControllerUndoableMutationsTest, EveryUndoableDeletionUndoesAndRedoesWithTheSelection)
{
    // The route does not use C-D and E ends no section, so both can be deleted as they are.
    model->addSection(section("C", "D"));
    model->addWayPoint(wp("E"));
    // The selection is kept apart from the edit, because it has to be in place before the first
    // snapshot. Undo is then measured against a state that includes it.
    struct Case
    {
        const char *name;
        std::function<void()> select;
        std::function<void()> edit;
    };
    const std::vector<Case> cases = {
        {"way point", [] {}, [&] { model->undoableDeleteObject(wp("E")); }},
        {"selected way point", [&] { model->setSelectedWayPoint(wp("E")); }, [&] { model->undoableDeleteObject(wp("E")); }},
        {"selected section", [&] { model->setSelectedSection(section("C", "D")); },
         [&] { model->undoableDeleteObject(section("C", "D")); }},
        {"route", [] {}, [&] { model->undoableDeleteObject(route); }},
        {"selected route", [&] { model->setSelectedRoute(route); }, [&] { model->undoableDeleteObject(route); }},
        {"route, its sections and a way point",
         [&] {
             model->setSelectedRoute(route);
             model->setSelectedSection(section("A", "B"));
             model->setSelectedWayPoint(wp("E"));
         },
         [&] {
             // A can go only when A-B is gone, and A-B only when the route is gone. Its absence
             // afterwards shows that the whole chain was released within one call.
             model->undoableDeleteObjects({route, section("A", "B"), section("B", "C"), wp("A"), wp("E")});
             EXPECT_FALSE(model->containsWayPoint(wp("A").get()));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the selection left by the case before, so each case starts with just what it
        // selects itself.
        model->setSelectionToNone();
        c.select();
        expectUndoRoundTrip(c.edit);
        undo->undo();
        undo->removeAllActions();
    }
}

TEST_F(MRModelControllerUndoableMutationsTest, ElementsThatMayNotGoAreLeftAlone)
{
    const QStringList before = state();
    // D ends no section here and could otherwise be deleted, so the state is the one thing that
    // holds it back.
    wp("D")->setState(1);
    step([&] {
        model->undoableDeleteObject(wp("B"));           // ends a section
        model->undoableDeleteObject(section("A", "B")); // used by the route
        model->undoableDeleteObject(wp("D"));           // of state 1
        model->undoableDeleteObject(wp("E"));           // not in the model
        model->undoableDeleteObject(section("C", "D"));
    });
    // Put back before the model is checked again, as the state was changed by the test and not by
    // the deletions.
    wp("D")->setState(0);
    expectInvariants();
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(undo->canUndo()) << "nothing registered";
    // A refused deletion must not leave an action name behind either.
    EXPECT_TRUE(undo->undoActionName().isEmpty());

    // A section the model holds already is not inserted again and names no action.
    step([&] { model->undoableInsertObject(section("A", "B")); });
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(state(), before);
}

TEST_F(MRModelControllerUndoableMutationsTest, ActionNamesComeFromTheApplicationsStrings)
{
    // The main bundle's name is shared by the whole process, so it is remembered here and restored
    // after the loop. The checks between do not leave the function when they fail.
    const QString previousMain = platform::Bundle::main().name();
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    struct Case
    {
        const char *undoName;
        std::function<void()> edit;
    };
    // The cases build on one another, since each edit is redone and stays. The section B-C can be
    // deleted at the end because the route that used it went in the case before.
    const std::vector<Case> cases = {
        {"Add Way Point", [&] { model->undoableAddWayPoint(wp("E")); }},
        {"Add Section", [&] { model->undoableAddSection(section("C", "E")); }},
        {"Add Route", [&] { model->undoableAddRoute(net.route({QStringLiteral("B"), QStringLiteral("E")})); }},
        {"Delete Way Point", [&] { model->undoableDeleteObject(wp("D")); }},
        {"Delete Route", [&] { model->undoableDeleteObject(route); }},
        {"Delete Section", [&] { model->undoableDeleteObject(section("B", "C")); }},
    };
    for (const Case &c : cases) {
        step(c.edit);
        EXPECT_EQ(undo->undoActionName(), QString::fromUtf8(c.undoName));
        // Undoing names nothing: the name goes with the step to the redo stack.
        undo->undo();
        // The name is read from the redo side after undo, so it must have moved along with the
        // step.
        EXPECT_EQ(undo->redoActionName(), QString::fromUtf8(c.undoName));
        undo->redo();
    }
    platform::Bundle::setMainBundleName(previousMain);

    // Without a translation the key is the name.
    step([&] { model->undoableAddWayPoint(wayPointAt(8.6, 47.4, QStringLiteral("F"))); });
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("addWayPoint"));
}

TEST_F(MRModelControllerUndoableMutationsTest, ProgrammingErrorsRaise)
{
    // A track is a proper object but neither a way point, a section nor a route, so insertion and
    // deletion both reject it.
    const auto gpx = std::make_shared<MRTrack>();
    EXPECT_TRUE(modeltest::failureText([&] { model->undoableInsertObject(gpx); })
                    .contains("attempt to insert unknown object class"));
    EXPECT_TRUE(modeltest::failureText([&] { model->undoableDeleteObject(gpx); })
                    .contains("attempt to remove unknown object class"));
    EXPECT_TRUE(raises([&] { model->undoableAddWayPoint(nullptr); }));
    EXPECT_TRUE(raises([&] { model->undoableAddSection(nullptr); }));
    EXPECT_TRUE(raises([&] { model->undoableAddRoute(nullptr); }));
    EXPECT_TRUE(raises([&] { model->undoableAddSequence(nullptr); }));
    EXPECT_TRUE(raises([&] { model->undoableInsertObject(nullptr); }));
    EXPECT_TRUE(raises([&] { model->undoableDeleteObject(nullptr); }));
    EXPECT_TRUE(raises([&] { model->undoableReplacePathOfRoute(route, nullptr); }));
    // A sequence without a start is no sequence to add.
    EXPECT_TRUE(raises([&] { model->undoableAddSequence(MRSequence::sequence()); }));
    // An empty list of points is no programming error: the call returns null and raises nothing.
    EXPECT_EQ(model->addSectionWithTrackPoints({}), nullptr);
    expectInvariants();
    // None of the rejected calls may have left anything half added.
    EXPECT_FALSE(model->containsWayPoint(wp("E").get()));
}

// A route whose insertion fails half-way (here the second of its new sections is refused) is
// taken out again with everything it brought, and the caller hears of the failure.
TEST_F(MRModelControllerUndoableMutationsTest, AFailedInsertionIsRolledBackAndReported)
{
    auto refusing = std::make_shared<RefusingArrayController>();
    // The new controller starts empty. The sections are noted and the route is taken out before
    // the swap, then both are put back, so the model has its old content but adds sections through
    // the refusing controller.
    const MRModelController::Sections kept = model->sections();
    model->removeRoute(route);
    model->setSectionsController(refusing);
    model->addSections(kept);
    model->addRoute(route);
    // Taken after the swap, so the comparison covers the failed insertion and nothing else.
    const QStringList before = state();

    // C-E, E-D and D-A are all new to the model and so is the way point E, which gives the
    // rollback several things to take out.
    const auto detour = net.route({QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("D"), QStringLiteral("A")});
    refusing->refused = section("E", "D");
    step([&] {
        // Sections of a route go in from the last, so C-E is in when E-D is refused.
        const QString failure = modeltest::failureText([&] { model->undoableInsertObject(detour); });
        EXPECT_TRUE(failure.contains("refused to take the object")) << failure.toStdString();
    });
    expectInvariants();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(detour->modelController(), nullptr);
    // Sections that had gone in must lose their pointer to the model again, and those that never
    // went in must not have gained one.
    for (const auto &section : detour->sections())
        EXPECT_EQ(section->modelController(), nullptr) << sectionName(*section).toStdString();
    EXPECT_FALSE(undo->canUndo());

    // The same refusal inside an undoable addition of a single section.
    step([&] { EXPECT_TRUE(raises([&] { model->undoableInsertObject(section("E", "D")); })); });
    expectInvariants();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(section("E", "D")->modelController(), nullptr);

    // A route the plain addition declines (it has no start) is a failed insertion as well.
    step([&] {
        // The plain addition declines such a route without raising. The undoable insertion must
        // notice that the route is not in the model and report it.
        const QString failure = modeltest::failureText([&] { model->undoableInsertObject(MRRoute::route()); });
        EXPECT_TRUE(failure.contains("object not inserted into the model")) << failure.toStdString();
    });
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(undo->canUndo());

    // Once the controller takes it, the route goes in whole and undoes cleanly.
    refusing->refused.reset();
    expectUndoRoundTrip([&] { model->undoableAddRoute(detour); });
}

TEST_F(MRModelControllerUndoableMutationsTest, ReplacingARoutesPathUndoesAndMarksTheSections)
{
    // The new path runs over C-D, so that section is put in the model first and the replacement
    // changes the path alone.
    model->addSections({section("C", "D")});
    // The path A-B-C-D-C passes C-D there and back, so that section must be marked as used
    // repeatedly.
    const auto longer = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                   QStringLiteral("C")});
    // Each key holds two one-letter way point names: AB stands for the section from A to B.
    const auto expectStates = [&](const QList<std::pair<const char *, std::uint64_t>> &states) {
        for (const auto &[name, expected] : states) {
            const QString pair = QString::fromUtf8(name);
            // The temporary strings behind qPrintable live until the end of this statement, which
            // is long enough for the lookup.
            EXPECT_EQ(section(qPrintable(pair.left(1)), qPrintable(pair.right(1)))->interactionState(), expected) << name;
        }
    };
    expectUndoRoundTrip([&] { model->undoableReplacePathOfRoute(route, longer); });
    EXPECT_EQ(RouteNetwork::walk(*route), (QStringList{"A", "B", "C", "D", "C"}));
    expectStates({{"AB", MRSectionInteractionStateUsed}, {"CD", MRSectionInteractionStateUsedRepeatedly}});

    // The section selection is cleared both ways; it is no part of what undo restores.
    model->setSelectedSection(section("A", "B"));
    undo->undo();
    EXPECT_EQ(model->selectedSection(), nullptr);
    EXPECT_EQ(RouteNetwork::walk(*route), (QStringList{"A", "B", "C"}));
    // Back on A-B-C no route runs over C-D, so it has to return to idle, while A-B and B-C are
    // each passed once.
    expectStates({{"AB", MRSectionInteractionStateUsed},
                  {"BC", MRSectionInteractionStateUsed},
                  {"CD", MRSectionInteractionStateIdle}});
    // Replacing a path keeps the route object itself in the model, through the edit as well as its
    // undo.
    EXPECT_TRUE(model->containsRoute(route.get()));
    expectInvariants();
}

} // namespace MRModelControllerUndoableMutationsTestsFile
