/*
 * Checks how the model controller keeps three selections (way points, sections and routes) and how
 * they change through plain, extending and undoable setters. The fixture builds one small network,
 * clears the selection and borrows the model's undo manager, so tests begin from an empty
 * selection. Within a test the calls build on each other: expected values depend on the selection
 * left by the call before, so statements can't be reordered freely. Sections carry extra state,
 * the index of their selected track point, which selection changes may reset. Undo tests wrap
 * edits in explicit groups, so that one undo or redo covers a whole group.
 */
#include "ModelControllerFixture.h"

#include "HVRange.h"

#include <gtest/gtest.h>

namespace MRModelControllerSelectionTestsFile {

using namespace routetest;

// The model holds A-B-C-D with its three sections, E alone, and the route A-B-C.
class MRModelControllerSelectionTest : public modeltest::ModelControllerFixture
{
public:
    void SetUp() override
    {
        ModelControllerFixture::SetUp();
        model->addSections({section("A", "B"), section("B", "C"), section("C", "D")});
        model->addWayPoint(wp("E"));
        route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        model->addRoute(route);
        // The second route, B-C-D, is in the model too, so route tests can select either of two
        // members or both.
        other = net.route({QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        model->addRoute(other);
        // Clears whatever the additions above may have left selected; the tests assert an empty
        // selection at their start.
        model->setSelectionToNone();
        undo = model->undoManager();
    }

    // Keeps the order in which the model returns the way points, so comparisons check order as
    // well as membership.
    QStringList selectedNames() const
    {
        QStringList names;
        for (const auto &wayPoint : model->selectedWayPoints())
            names << wayPoint->name();
        return names;
    }

    // One undo step, as one user event makes it.
    void step(const std::function<void()> &edit)
    {
        // Everything edit registers lands in one group, which a single undo() reverts. An
        // exception leaving edit would skip endUndoGrouping() and leave the group open, so
        // expected failures are caught inside edit.
        undo->beginUndoGrouping();
        edit();
        undo->endUndoGrouping();
    }

    MRRoutePtr route;
    MRRoutePtr other;
    // Borrowed from the model in SetUp; the fixture does not delete it.
    platform::UndoManager *undo = nullptr;
};

TEST_F(MRModelControllerSelectionTest, TheSelectedElementIsTheLastOfTheSelection)
{
    EXPECT_EQ(model->selectedWayPoint(), nullptr);
    // Nil does not count as selected, although selectedWayPoint() answers nil here too.
    EXPECT_FALSE(model->isSelectedWayPoint(nullptr));
    EXPECT_FALSE(model->isSelectedWayPoint(wp("A").get()));

    model->setSelectedWayPoints({wp("C"), wp("A")});
    // The controller keeps its selection in arranged order.
    EXPECT_EQ(selectedNames(), (QStringList{"A", "C"}));
    // A was passed last, but C comes last in arranged order, and that order decides.
    EXPECT_EQ(model->selectedWayPoint(), wp("C"));
    EXPECT_TRUE(model->isSelectedWayPoint(wp("A").get()));
    EXPECT_FALSE(model->isSelectedWayPoint(wp("B").get()));

    // Selecting the selected way point alone changes nothing; another one replaces the selection.
    model->setSelectedWayPoint(wp("C"));
    // C is already the selected way point of {A, C}, so the call leaves A selected as well. B is
    // not, so the next call drops both.
    EXPECT_EQ(selectedNames(), (QStringList{"A", "C"}));
    model->setSelectedWayPoint(wp("B"));
    EXPECT_EQ(selectedNames(), QStringList{"B"});
    model->setSelectedWayPoints({});
    EXPECT_EQ(model->selectedWayPoint(), nullptr);

    // The three selections are independent.
    model->setSelectedWayPoint(wp("D"));
    model->setSelectedSection(section("B", "C"));
    model->setSelectedRoute(other);
    EXPECT_EQ(model->selectedWayPoint(), wp("D"));
    EXPECT_EQ(model->selectedSection(), section("B", "C"));
    EXPECT_EQ(model->selectedRoute(), other);
    EXPECT_TRUE(model->isSelectedRoute(other.get()));
    EXPECT_FALSE(model->isSelectedRoute(route.get()));
    EXPECT_TRUE(model->isSelectedSection(section("B", "C").get()));
    EXPECT_FALSE(model->isSelectedSection(section("A", "B").get()));
}

TEST_F(MRModelControllerSelectionTest, ExtendingTogglesAndNilEmpties)
{
    struct Case
    {
        const char *wayPoint; // nullptr: nil
        bool extend;
        QStringList selected;
    };
    // The rows run in order on one model, each starting from the selection the row before left.
    // For example, A with extend gives {C, E} only because the row above ended with {A, C, E}.
    const Case cases[] = {
        {"A", false, {"A"}},
        {"C", true, {"A", "C"}},
        {"E", true, {"A", "C", "E"}},
        {"A", true, {"C", "E"}},     // selected again with extend: taken out, the rest stays
        {"B", false, {"B"}},         // without extend: alone
        {nullptr, true, {}},         // nil empties, whatever the flag
        {"D", true, {"D"}},
        {nullptr, false, {}},
    };
    for (const Case &c : cases) {
        model->setSelectedWayPoint(c.wayPoint ? wp(c.wayPoint) : nullptr, c.extend);
        EXPECT_EQ(selectedNames(), c.selected) << (c.wayPoint ? c.wayPoint : "nil") << " extend " << c.extend;
    }

    // Sections follow the same rule.
    model->setSelectedSection(section("A", "B"), true);
    model->setSelectedSection(section("C", "D"), true);
    model->setSelectedSection(section("A", "B"), true);
    // A-B was added, C-D joined it, and the second A-B call took A-B out again.
    EXPECT_EQ(model->selectedSections(), MRModelController::Sections{section("C", "D")});
    model->setSelectedSection(nullptr, true);
    EXPECT_TRUE(model->selectedSections().isEmpty());
}

TEST_F(MRModelControllerSelectionTest, SectionsThatLoseTheSelectionLoseTheirSelectedTrackPoint)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    const auto cd = section("C", "D");
    // Sets the index on the section itself, without going through the model, so it works for
    // unselected sections too.
    const auto pick = [](const MRSectionPtr &s) { s->setSelectedTrackPointIndex(1); };

    model->setSelectedSections({ab, bc});
    pick(ab);
    pick(bc);
    // A-B leaves the selection, B-C stays and C-D enters, which covers the three ways a section
    // can be affected.
    model->setSelectedSections({bc, cd});
    EXPECT_EQ(ab->selectedTrackPointIndex(), NSNotFound);
    EXPECT_EQ(bc->selectedTrackPointIndex(), 1u) << "a section that stays selected keeps its point";

    // Extending neither clears nor keeps points of other sections.
    pick(ab);
    // The first call adds A-B to {B-C, C-D} and the second takes it out. Its index survives both,
    // unlike the index of a section dropped by setSelectedSections().
    model->setSelectedSection(ab, true);
    model->setSelectedSection(ab, true);
    EXPECT_EQ(ab->selectedTrackPointIndex(), 1u);

    // The single setter clears the sections it deselects, the selected one among them.
    pick(cd);
    // The selection is {B-C, C-D} and C-D is the selected one, so choosing B-C is a real change:
    // C-D is dropped and its index reset, while B-C keeps its own.
    model->setSelectedSection(bc);
    EXPECT_EQ(cd->selectedTrackPointIndex(), NSNotFound);
    EXPECT_EQ(bc->selectedTrackPointIndex(), 1u);
    EXPECT_EQ(model->selectedSections(), MRModelController::Sections{bc});

    // Nil clears the whole selection, and setting the same selection again changes nothing.
    model->setSelectedSections({bc});
    EXPECT_EQ(bc->selectedTrackPointIndex(), 1u);
    model->setSelectedSections({});
    EXPECT_EQ(bc->selectedTrackPointIndex(), NSNotFound);
    EXPECT_EQ(model->selectedSection(), nullptr);
}

// A selected section takes precedence, and the way point answers only while no section is
// selected.
TEST_F(MRModelControllerSelectionTest, TheSelectedTrackPointIsTheSectionsOrElseTheWayPoint)
{
    const auto bc = section("B", "C");
    EXPECT_EQ(model->selectedTrackPoint(), nullptr);
    model->setSelectedWayPoint(wp("E"));
    EXPECT_EQ(model->selectedTrackPoint(), wp("E"));

    // A selected section without a selected point answers nil, even with a way point selected.
    model->setSelectedSection(bc);
    EXPECT_EQ(model->selectedTrackPoint(), nullptr);
    bc->setSelectedTrackPointIndex(2);
    EXPECT_EQ(model->selectedTrackPoint(), bc->trackPoints().at(2));

    model->setSelectionToNone();
    EXPECT_TRUE(model->selectedWayPoints().isEmpty());
    EXPECT_TRUE(model->selectedSections().isEmpty());
    EXPECT_EQ(model->selectedRoute(), nullptr);
    // Clearing the selection also resets the index stored in the section, so selecting it again
    // would not bring the old point back.
    EXPECT_EQ(bc->selectedTrackPointIndex(), NSNotFound);
    EXPECT_EQ(model->selectedTrackPoint(), nullptr);
}

TEST_F(MRModelControllerSelectionTest, AnEqualRouteSelectionChangesNothing)
{
    model->setSelectedRoutes({route, other});
    // Created after the first selection, so that change is not counted.
    KeyRecorder recorder(model->routesController(), {QStringLiteral("selectionIndexes")});
    model->setSelectedRoutes({route, other});
    // The route other is the last of the two selected, so selecting it alone is no change and both
    // routes stay selected.
    model->setSelectedRoute(other);
    EXPECT_TRUE(recorder.heard.isEmpty()) << recorder.heard.join(QLatin1Char(',')).toStdString();

    model->setSelectedRoute(route);
    EXPECT_EQ(model->selectedRoute(), route);
    model->setSelectedRoutes({});
    EXPECT_EQ(model->selectedRoute(), nullptr);
    // One notification for selecting route and one for emptying the selection; the two equal
    // settings before them added none.
    EXPECT_EQ(recorder.heard.size(), 2);
}

// Undoing a selection change selects again what was selected before it, for each kind.
TEST_F(MRModelControllerSelectionTest, UndoableSelectionUndoesAndRedoes)
{
    const auto ab = section("A", "B");
    const auto cd = section("C", "D");
    step([&] { model->undoableSetSelectedWayPoint(wp("A")); });
    // Three kinds of selection change in one group, so the second undo below takes all three back
    // together: D to A, A-B to nil and other to nil.
    step([&] {
        model->undoableSetSelectedWayPoint(wp("D"));
        model->undoableSetSelectedSection(ab);
        model->undoableSetSelectedRoute(other);
    });
    step([&] {
        model->undoableSetSelectedSection(cd);
        // Selecting nil is recorded like any other change, which lets the first undo bring other
        // back.
        model->undoableSetSelectedRoute(nullptr);
    });
    EXPECT_TRUE(undo->undoActionName().isEmpty()) << "selection changes name no action";

    undo->undo();
    EXPECT_EQ(model->selectedSection(), ab);
    EXPECT_EQ(model->selectedRoute(), other);
    undo->undo();
    EXPECT_EQ(model->selectedWayPoint(), wp("A"));
    EXPECT_EQ(model->selectedSection(), nullptr);
    EXPECT_EQ(model->selectedRoute(), nullptr);
    undo->undo();
    EXPECT_TRUE(model->selectedWayPoints().isEmpty());
    // The stack held just the three steps above; nothing from the setup remains to undo.
    EXPECT_FALSE(undo->canUndo());

    undo->redo();
    undo->redo();
    // Two redos lead to the state after the second step, and the third brings back C-D with no
    // route.
    EXPECT_EQ(model->selectedWayPoint(), wp("D"));
    EXPECT_EQ(model->selectedSection(), ab);
    EXPECT_EQ(model->selectedRoute(), other);
    undo->redo();
    EXPECT_EQ(model->selectedSection(), cd);
    EXPECT_EQ(model->selectedRoute(), nullptr);
    EXPECT_FALSE(undo->canRedo());
}

TEST_F(MRModelControllerSelectionTest, UndoableSelectionOfElementsOutsideTheModelFails)
{
    const auto outside = wayPointAt(9.0, 48.0, QStringLiteral("X"));
    // Both ends of this section are in the model but the section was never added, so what counts
    // is the section's own membership.
    const auto loose = sectionBetween(wp("A"), wp("E"));
    const auto foreign = net.route({QStringLiteral("A"), QStringLiteral("E")});
    model->setSelectedWayPoint(wp("B"));
    step([&] {
        EXPECT_TRUE(raises([&] { model->undoableSetSelectedWayPoint(outside); }));
        EXPECT_TRUE(raises([&] { model->undoableSetSelectedSection(loose); }));
        EXPECT_TRUE(raises([&] { model->undoableSetSelectedRoute(foreign); }));
    });
    // The failed calls leave the earlier selection untouched.
    EXPECT_EQ(model->selectedWayPoint(), wp("B"));
    EXPECT_FALSE(undo->canUndo()) << "nothing registered";

    // With registration off, the selection changes and nothing is recorded.
    undo->disableUndoRegistration();
    step([&] { model->undoableSetSelectedWayPoint(wp("C")); });
    // Registration is switched on again before canUndo() is asked, so the answer reflects what was
    // recorded, not the switch.
    undo->enableUndoRegistration();
    EXPECT_EQ(model->selectedWayPoint(), wp("C"));
    EXPECT_FALSE(undo->canUndo());
}

} // namespace MRModelControllerSelectionTestsFile
