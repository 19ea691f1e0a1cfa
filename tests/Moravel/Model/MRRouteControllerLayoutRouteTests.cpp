/*
 * Checks how MRRouteController names routes and how it lays out, undoes, concludes and aborts a
 * route. The naming tests call static functions on a route scaled to a given length, with the unit
 * system fixed wherever the figure in the name matters. Tests on LayoutRouteFixture start from a
 * small network in a model and a layout route that has a start but no sections. They click way
 * points or sections, then compare the walk of way point names, the interaction states and the
 * notifications heard. The states belong to the model's sections and not to the route, so a walk
 * can be right while the marks are wrong.
 */
#include "MRRouteController.h"

#include "HVUserDefaults.h"
#include "ModelControllerFixture.h"
#include "RouteTestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace MRRouteControllerLayoutRouteTestsFile {

using namespace routetest;

// Sets the user's unit system for one test and puts the default back afterwards.
class UnitsScope
{
public:
    explicit UnitsScope(bool metric)
    {
        HVUserDefaults::standardUserDefaults()->setObject(
            metric ? QStringLiteral("Centimeters") : QStringLiteral("Inches"), QStringLiteral("MRMeasurementUnits"));
        // The reset has to follow the write: a unit system cached before this scope could
        // otherwise still be used when the test names a route.
        HVUserDefaultsResetCaches();
    }
    // Removes the key instead of writing an earlier value back, so scopes must not be nested: the
    // end of the inner one would take away the setting of the outer one. The caches go too, or the
    // next test could still see this scope's units.
    ~UnitsScope()
    {
        HVUserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("MRMeasurementUnits"));
        HVUserDefaultsResetCaches();
    }
};

// A route of one section from a way point with the given name, scaled to the length in metres.
MRRoutePtr routeOfLength(double metres, const QString &startName)
{
    auto start = wayPointAt(8.50, 47.30, startName);
    auto end = wayPointAt(8.51, 47.31);
    auto section = sectionBetween(start, end);
    // Works because a new section's distance is its length at scale 1. If that is 1000 m and 5300
    // m are wanted, the scale becomes 5.3. The expectation below fails if the section did not
    // start at scale 1.
    section->setScale(metres / section->distance());
    auto route = routeWith(start, {section});
    EXPECT_NEAR(route->distance(), metres, 1e-6);
    return route;
}

TEST(MRRouteControllerDefaultNames, NamesTakeInitialsOrOneWordAndTheDistanceInTenths)
{
    UnitsScope metric(true);
    // The name reaches the function in two ways: wayPointName is put on the route's start, while
    // name is passed as the argument that may override it.
    struct Case
    {
        const char *what;
        double metres;
        QString wayPointName;
        QString name;
        QString expected;
    };
    // The figure counts tenths of a kilometre, rounded: 12460 m are 124.6 tenths and give 125,
    // 5300 m give 53, 1049 m are 10.49 and give 10, 1051 m are 10.51 and give 11. At 40 m the 0.4
    // rounds to 0, and the 0 is still written. Two or more words shrink to their initials, while a
    // single word is kept whole.
    const Case cases[] = {
        {"three words of the start way point", 12460, QStringLiteral("Old Mill Road"), QString(), QStringLiteral("OMR125")},
        {"one word stays whole", 5300, QStringLiteral("Harbour"), QString(), QStringLiteral("Harbour53")},
        {"no name at all: the figure follows the word for an unnamed route", 5300, QString(), QString(),
         QStringLiteral("Untitled 53")},
        {"the given name wins over the way point's", 5300, QStringLiteral("Harbour"), QStringLiteral("Lake Shore"),
         QStringLiteral("LS53")},
        {"an empty given name falls back to the way point", 5300, QStringLiteral("Harbour"), QStringLiteral(""),
         QStringLiteral("Harbour53")},
        {"blanks around and between words: empty parts are skipped", 5300, QString(), QStringLiteral("  Old  Mill  "),
         QStringLiteral("OM53")},
        {"initials are upper-cased", 5300, QStringLiteral("old mill road"), QString(), QStringLiteral("OMR53")},
        {"line breaks and control characters at the ends go", 5300, QStringLiteral("\n\tHarbour\u0007\r\n"), QString(),
         QStringLiteral("Harbour53")},
        {"rounded to the nearest tenth, down", 1049, QStringLiteral("Harbour"), QString(), QStringLiteral("Harbour10")},
        {"rounded to the nearest tenth, up", 1051, QStringLiteral("Harbour"), QString(), QStringLiteral("Harbour11")},
        {"short routes", 40, QStringLiteral("Harbour"), QString(), QStringLiteral("Harbour0")},
    };
    for (const Case &c : cases) {
        const auto route = routeOfLength(c.metres, c.wayPointName);
        EXPECT_EQ(MRRouteController::defaultNameForRoute(route, c.name), c.expected) << c.what;
    }
}

TEST(MRRouteControllerDefaultNames, ImperialUnitsCountTenthsOfMiles)
{
    // The same 5300 m that give 53 in metric units are 32.93 tenths of a mile here, which round to
    // 33.
    UnitsScope imperial(false);
    // 5.3 km are 3.293 miles.
    EXPECT_EQ(MRRouteController::defaultNameForRoute(routeOfLength(5300, QStringLiteral("Harbour")), QString()),
              QStringLiteral("Harbour33"));
}

TEST(MRRouteControllerDefaultNames, NoRouteHasNoName)
{
    // isNull asks for more than isEmpty would: an empty but non-null string fails here. The units
    // are left alone because no distance gets formatted without a route.
    EXPECT_TRUE(MRRouteController::defaultNameForRoute(nullptr, QStringLiteral("Harbour")).isNull());
    EXPECT_FALSE(MRRouteController::routeHasDefaultName(nullptr));
    MRRouteController::setDefaultNameForRoute(nullptr); // nothing to name
}

TEST(MRRouteControllerDefaultNames, SettingAndRecognisingTheDefaultName)
{
    UnitsScope metric(true);
    const auto route = routeOfLength(12460, QStringLiteral("Old Mill Road"));
    EXPECT_FALSE(MRRouteController::routeHasDefaultName(route));

    MRRouteController::setDefaultNameForRoute(route);
    EXPECT_EQ(route->name(), QStringLiteral("OMR125"));
    // Recognition takes no name argument, so it compares the route's name with the one built from
    // its start way point and its present length. LS125 below therefore does not count as a
    // default name, although the same class made it.
    EXPECT_TRUE(MRRouteController::routeHasDefaultName(route));

    MRRouteController::setDefaultNameForRoute(route, QStringLiteral("Lake Shore"));
    EXPECT_EQ(route->name(), QStringLiteral("LS125"));
    EXPECT_FALSE(MRRouteController::routeHasDefaultName(route)) << "made from another name than the way point's";

    // A longer route no longer carries its default name.
    MRRouteController::setDefaultNameForRoute(route);
    // Twice the scale makes 24920 m, so the default name would now end in 249, while the route
    // still carries OMR125.
    route->sections().first()->setScale(route->sections().first()->scale() * 2);
    // The scale was changed on the section behind the route's back. Without the flush the route
    // could answer with its old distance, and OMR125 would still match.
    route->flushCaches();
    EXPECT_FALSE(MRRouteController::routeHasDefaultName(route));
}

using LayoutRouteTest = modeltest::ModelControllerFixture;

// Counts the route controller's notifications posted with the controller as object.
class NotificationCounter
{
public:
    // Passing the controller as the observed object keeps notifications of other controllers out
    // of the counts. The callbacks capture this, so the counter has to stay at one address while
    // it is registered; the fixture holds it through a unique_ptr.
    explicit NotificationCounter(const MRRouteController *controller)
    {
        for (const QString &name : {MRRouteController::RouteControllerRouteChangedNotification,
                                    MRRouteController::RouteControllerCannotAddWayPointNotification,
                                    MRRouteController::RouteControllerRouteLayoutAbortedNotification}) {
            _tokens.append(platform::NotificationCenter::defaultCenter().addObserver(
                name, controller, [this](const platform::Notification &notification) {
                    // Each of the three notifications is expected to come without user info, and
                    // this is checked in every test that uses the fixture.
                    EXPECT_TRUE(notification.userInfo.isEmpty());
                    heard.append(notification.name);
                }));
        }
    }
    // The notification center would otherwise keep callbacks that point to a destroyed counter.
    ~NotificationCounter()
    {
        for (const auto token : _tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    int changed() const { return int(heard.count(MRRouteController::RouteControllerRouteChangedNotification)); }
    int cannotAdd() const { return int(heard.count(MRRouteController::RouteControllerCannotAddWayPointNotification)); }
    int aborted() const { return int(heard.count(MRRouteController::RouteControllerRouteLayoutAbortedNotification)); }

    // Names in the order of arrival, with repeats. Tests clear the list after their preparation so
    // that the counts start at zero, or compare it whole to show that nothing else was posted.
    QStringList heard;

private:
    QList<platform::NotificationCenter::Token> _tokens;
};

// The row A-B-C-D in the model and E on its own, and a route controller laying out a route from A.
class LayoutRouteFixture : public LayoutRouteTest
{
public:
    void SetUp() override
    {
        LayoutRouteTest::SetUp();
        for (const auto &[a, b] : {std::pair{"A", "B"}, std::pair{"B", "C"}, std::pair{"C", "D"}})
            model->addSection(section(a, b));
        // E gets no section, so no path leads to it from A. Tests use it as the unreachable
        // destination.
        model->addWayPoint(wp("E"));
        controller = MRRouteController::routeControllerWithModel(model);
        layout = MRRoute::routeFromWayPoint(wp("A"));
        // The controller has no layout route yet, so it adopts this very object. Later tests rely
        // on layout and controller->layoutRoute() being the same pointer.
        controller->setLayoutRoute(layout);
        // Created last, so that nothing posted while the layout route is being set gets into the
        // counts.
        notifications = std::make_unique<NotificationCounter>(controller.get());
    }

    void TearDown() override
    {
        // The counter goes first, because it was registered for this controller, and both go
        // before the base fixture takes down what they were built on.
        notifications.reset();
        controller.reset();
        LayoutRouteTest::TearDown();
    }

    // Dereferences the layout route, so it must not be called after the controller has let go of
    // it. Such tests walk the route through their own pointer.
    QStringList walk() const { return RouteNetwork::walk(*controller->layoutRoute()); }

    std::uint64_t state(const char *a, const char *b) { return section(a, b)->interactionState(); }

    void expectAllIdle()
    {
        for (const auto &modelSection : model->sections())
            EXPECT_EQ(modelSection->interactionState(), std::uint64_t(MRSectionInteractionStateIdle));
    }

    std::shared_ptr<MRRouteController> controller;
    // The test's own reference to the route, which keeps it readable after close, conclude or the
    // end of the controller.
    MRRoutePtr layout;
    std::unique_ptr<NotificationCounter> notifications;
};

TEST_F(LayoutRouteFixture, FirstWayPointClickMakesThePathTheContentLaterClicksAppend)
{
    EXPECT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("C")));
    EXPECT_EQ(controller->layoutRoute(), layout) << "the same route object throughout";
    EXPECT_EQ(walk(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(notifications->changed(), 1);

    EXPECT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("D")));
    EXPECT_EQ(walk(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(notifications->changed(), 2);
    EXPECT_EQ(notifications->cannotAdd(), 0);
    // Turning back is a path too.
    EXPECT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("B")));
    EXPECT_EQ(walk(), QStringList({"A", "B", "C", "D", "C", "B"}));
    // A click on a way point leaves its sections idle even though the route now runs over them. A
    // click on a section marks that section, as the section tests below show.
    expectAllIdle();
    expectInvariants();
}

TEST_F(LayoutRouteFixture, ClickOnTheRoutesEndOrOnAnUnreachableWayPointAddsNothing)
{
    ASSERT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("B")));
    notifications->heard.clear();

    // B is already the route's end, so there is no way to append. This refusal is reported, while
    // the one for the unreachable E further down returns false in silence.
    EXPECT_FALSE(controller->performLayoutRouteOperationToWayPoint(wp("B")));
    EXPECT_EQ(notifications->heard, QStringList{MRRouteController::RouteControllerCannotAddWayPointNotification});

    notifications->heard.clear();
    EXPECT_FALSE(controller->performLayoutRouteOperationToWayPoint(wp("E")));
    EXPECT_TRUE(notifications->heard.isEmpty()) << "another part of the network is no failure to report";

    EXPECT_EQ(walk(), QStringList({"A", "B"}));
    expectAllIdle();
}

TEST_F(LayoutRouteFixture, ClickOnASectionBringsTheRouteToItsNearerEndThenAppendsIt)
{
    // C lies nearer to the start A than D does: the route goes to C and takes C-D.
    EXPECT_TRUE(controller->performLayoutRouteOperationToSection(section("C", "D")));
    EXPECT_EQ(walk(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(notifications->changed(), 2) << "one for the way there, one for the section";
    // Just the clicked section is marked. A-B and B-C were brought in by the path to C, which
    // leaves its sections idle like a way point click.
    EXPECT_EQ(state("C", "D"), std::uint64_t(MRSectionInteractionStateUsed));
    EXPECT_EQ(state("A", "B"), std::uint64_t(MRSectionInteractionStateIdle));
}

TEST_F(LayoutRouteFixture, ClickOnASectionTheRouteEndsOnAppendsItAtOnce)
{
    // The route ends at A, one end of the section, so no path has to be found first and a single
    // change is posted.
    EXPECT_TRUE(controller->performLayoutRouteOperationToSection(section("A", "B")));
    EXPECT_EQ(walk(), QStringList({"A", "B"}));
    EXPECT_EQ(notifications->changed(), 1);
    // Used now, but the route ends on it: back over it.
    EXPECT_TRUE(controller->performLayoutRouteOperationToSection(section("A", "B")));
    EXPECT_EQ(walk(), QStringList({"A", "B", "A"}));
    EXPECT_EQ(state("A", "B"), std::uint64_t(MRSectionInteractionStateUsedRepeatedly));
}

TEST_F(LayoutRouteFixture, UsedSectionAwayFromTheRouteIsRefusedUnlessMultiuse)
{
    ASSERT_TRUE(controller->performLayoutRouteOperationToSection(section("A", "B")));
    // C-D is marked by hand, without being on the route. The route ends at B and does not touch
    // C-D, so the click would first need a way to C, and it is refused before that way is
    // appended.
    model->setSectionToState(section("C", "D"), MRSectionInteractionStateUsed);
    notifications->heard.clear();

    EXPECT_FALSE(controller->performLayoutRouteOperationToSection(section("C", "D")));
    EXPECT_TRUE(notifications->heard.isEmpty());
    EXPECT_EQ(walk(), QStringList({"A", "B"}));

    section("C", "D")->setMultiuse(true);
    // The state is set again after the flag has changed, so the second click follows the same
    // preparation as the refused one, with multiuse as the difference.
    model->setSectionToState(section("C", "D"), MRSectionInteractionStateUsed);
    EXPECT_TRUE(controller->performLayoutRouteOperationToSection(section("C", "D")));
    EXPECT_EQ(walk(), QStringList({"A", "B", "C", "D"}));
}

TEST_F(LayoutRouteFixture, BlockedSectionAwayFromAnEmptyRouteIsRefusedWithoutBreakingTheRoute)
{
    // The serialized form is compared because a refusal must not leave half an operation behind,
    // such as the way to C without the section itself.
    const QVariantMap before = layout->serialize();
    model->setSectionToState(section("C", "D"), MRSectionInteractionStateBlocked);
    EXPECT_FALSE(controller->performLayoutRouteOperationToSection(section("C", "D")));
    EXPECT_EQ(layout->serialize(), before);
    EXPECT_TRUE(layout->validateForConsistency());
    EXPECT_TRUE(notifications->heard.isEmpty());

    // A blocked section at the start is still taken.
    model->setSectionToState(section("A", "B"), MRSectionInteractionStateBlocked);
    // The route stands at A, an end of this section. The mark that stopped the click on the
    // distant C-D does not stop a section which the route already touches.
    EXPECT_TRUE(controller->performLayoutRouteOperationToSection(section("A", "B")));
    EXPECT_EQ(walk(), QStringList({"A", "B"}));
}

TEST_F(LayoutRouteFixture, SectionThatCannotBeReachedIsRefused)
{
    auto f = net.add(QStringLiteral("F"), 8.60, 47.40);
    // E-F is in the model but has no connection to A-B-C-D. Neither of its ends can be reached, so
    // the click changes nothing and posts nothing.
    model->addSection(section("E", "F"));
    EXPECT_FALSE(controller->performLayoutRouteOperationToSection(section("E", "F")));
    EXPECT_EQ(walk(), QStringList({"A"}));
    EXPECT_TRUE(notifications->heard.isEmpty());
}

TEST_F(LayoutRouteFixture, RemovingTheLastSectionKeepsTheRestMarked)
{
    // Two clicks give A-B-C-D-C, with C-D run over twice. Taking back the last section leaves one
    // pass over it, hence Used and not UsedRepeatedly.
    ASSERT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("D")));
    ASSERT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("C")));
    notifications->heard.clear();

    controller->removeLastSectionFromLayoutRoute();
    EXPECT_EQ(walk(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(notifications->changed(), 1);
    // The way point clicks had left these sections idle. Taking a section back marks what remains
    // of the route, so the states change here although A-B was not touched.
    EXPECT_EQ(state("A", "B"), std::uint64_t(MRSectionInteractionStateUsed));
    EXPECT_EQ(state("C", "D"), std::uint64_t(MRSectionInteractionStateUsed));

    controller->removeLastSectionFromLayoutRoute();
    controller->removeLastSectionFromLayoutRoute();
    controller->removeLastSectionFromLayoutRoute();
    EXPECT_EQ(walk(), QStringList({"A"}));
    EXPECT_EQ(notifications->changed(), 4);
    // The walk is down to its start. A further call is allowed, does nothing and posts nothing, so
    // the count stays at 4.
    controller->removeLastSectionFromLayoutRoute();
    EXPECT_EQ(notifications->changed(), 4) << "nothing left to take back";
    expectAllIdle();
}

TEST_F(LayoutRouteFixture, SettingTheLayoutRouteAdoptsTheFirstAndCopiesLaterOnes)
{
    EXPECT_EQ(controller->layoutRoute(), layout);
    const auto other = net.route({"D", "C"});
    // A layout route is in place already, so the controller keeps its object and takes over the
    // content of the other one. Holders of the old pointer see the new walk D-C. After null has
    // been set there is nothing to keep, and the next route is adopted itself.
    controller->setLayoutRoute(other);
    EXPECT_EQ(controller->layoutRoute(), layout);
    EXPECT_EQ(walk(), QStringList({"D", "C"}));

    controller->setLayoutRoute(nullptr);
    EXPECT_EQ(controller->layoutRoute(), nullptr);
    controller->setLayoutRoute(other);
    EXPECT_EQ(controller->layoutRoute(), other);
}

TEST_F(LayoutRouteFixture, CloseDropsTheLayoutAndResetsTheMarks)
{
    ASSERT_TRUE(controller->performLayoutRouteOperationToSection(section("A", "B")));
    controller->close();
    EXPECT_EQ(controller->layoutRoute(), nullptr);
    // One change comes from the click on A-B, the other from closing.
    EXPECT_EQ(notifications->changed(), 2);
    expectAllIdle();
}

TEST_F(LayoutRouteFixture, MultiuseMarksTheLayoutSectionsOnTheWayBack)
{
    ASSERT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("C")));
    // The search runs from the route's end, C, back to A. Sections on that way which the layout
    // route already uses become multiuse, so they may be passed again; C-D is not on the way and
    // stays as it was.
    EXPECT_TRUE(controller->setSectionsToMultiuseFromLayoutRouteToWayPoint(wp("A")));
    EXPECT_TRUE(section("A", "B")->multiuse());
    EXPECT_TRUE(section("B", "C")->multiuse());
    EXPECT_FALSE(section("C", "D")->multiuse());

    // Forward from the end: no section of the layout route lies on the way.
    section("A", "B")->setMultiuse(false);
    section("B", "C")->setMultiuse(false);
    // The result tells whether a way was found, not whether a flag was changed: the way to D
    // exists but holds no section of the route, and the call still returns true. For E it returns
    // false.
    EXPECT_TRUE(controller->setSectionsToMultiuseFromLayoutRouteToWayPoint(wp("D")));
    EXPECT_FALSE(section("C", "D")->multiuse());
    EXPECT_FALSE(section("B", "C")->multiuse());

    EXPECT_FALSE(controller->setSectionsToMultiuseFromLayoutRouteToWayPoint(wp("E")));
    expectAllIdle();

    EXPECT_TRUE(raises([&] { controller->setSectionsToMultiuseFromLayoutRouteToWayPoint(nullptr); }));
    controller->setLayoutRoute(nullptr);
    EXPECT_TRUE(raises([&] { controller->setSectionsToMultiuseFromLayoutRouteToWayPoint(wp("A")); }));
}

TEST_F(LayoutRouteFixture, MissingArgumentsFailTheirAssertions)
{
    EXPECT_TRUE(raises([&] { controller->performLayoutRouteOperationToWayPoint(nullptr); }));
    EXPECT_TRUE(raises([&] { controller->undobalePerformLayoutRouteOperationToWayPoint(nullptr); }));
    // An undo record made before the check would stay behind after the failed call and offer to
    // undo something that never happened.
    EXPECT_FALSE(model->hvUndoManager()->canUndo()) << "the assertion comes before the undo record";
    controller->setLayoutRoute(nullptr);
    EXPECT_TRUE(raises([&] { controller->performLayoutRouteOperationToWayPoint(wp("B")); }));
    EXPECT_TRUE(raises([&] { controller->performLayoutRouteOperationToSection(section("A", "B")); }));
}

// ---- Undo ----

TEST_F(LayoutRouteFixture, UndoAndRedoOfAWayPointClick)
{
    ASSERT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("B")));
    const QVariantMap before = layout->serialize();
    auto undoManager = model->hvUndoManager();
    // Leaves out the preparing click to B, so the counts below are 1 for the click to D, 2 after
    // the undo and 3 after the redo.
    notifications->heard.clear();

    ASSERT_TRUE(controller->undobalePerformLayoutRouteOperationToWayPoint(wp("D")));
    EXPECT_EQ(walk(), QStringList({"A", "B", "C", "D"}));

    undoManager->undo();
    EXPECT_EQ(walk(), QStringList({"A", "B"}));
    EXPECT_EQ(layout->serialize(), before);
    EXPECT_EQ(controller->layoutRoute(), layout);
    EXPECT_EQ(notifications->changed(), 2) << "the click, then the undo";
    // A-B was idle before the undo, because a way point click does not mark. Restoring the content
    // marks its sections, so the undo brings back the route exactly but not the earlier states.
    EXPECT_EQ(state("A", "B"), std::uint64_t(MRSectionInteractionStateUsed)) << "the restored sections are marked";
    EXPECT_EQ(state("C", "D"), std::uint64_t(MRSectionInteractionStateIdle));

    ASSERT_TRUE(undoManager->canRedo());
    undoManager->redo();
    EXPECT_EQ(walk(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(notifications->changed(), 3);
    undoManager->undo();
    EXPECT_EQ(walk(), QStringList({"A", "B"}));
}

TEST_F(LayoutRouteFixture, UndoOfTheFirstClickEmptiesTheRouteAgain)
{
    // The route has no sections at this point, so the restored state is a bare start, which must
    // survive the round trip too.
    const QVariantMap before = layout->serialize();
    ASSERT_TRUE(controller->undobalePerformLayoutRouteOperationToWayPoint(wp("C")));
    model->hvUndoManager()->undo();
    EXPECT_EQ(walk(), QStringList({"A"}));
    EXPECT_EQ(layout->serialize(), before);
}

TEST_F(LayoutRouteFixture, UndoOfSectionClickAndOfTakingBack)
{
    auto undoManager = model->hvUndoManager();
    // The click appends in two steps, the way to C and then C-D, yet one undo takes back both and
    // one redo brings both again.
    ASSERT_TRUE(controller->undobalePerformLayoutRouteOperationToSection(section("C", "D")));
    undoManager->undo();
    EXPECT_EQ(walk(), QStringList({"A"}));
    undoManager->redo();
    EXPECT_EQ(walk(), QStringList({"A", "B", "C", "D"}));

    controller->undobaleRemoveLastSectionFromLayoutRoute();
    EXPECT_EQ(walk(), QStringList({"A", "B", "C"}));
    undoManager->undo();
    EXPECT_EQ(walk(), QStringList({"A", "B", "C", "D"}));
}

TEST_F(LayoutRouteFixture, RefusedClickStillLeavesItsUndoRecord)
{
    auto undoManager = model->hvUndoManager();
    const QVariantMap before = layout->serialize();
    // The record is made before the outcome is known, so a refused click leaves an undo step too.
    // Undoing it restores content equal to the present one.
    EXPECT_FALSE(controller->undobalePerformLayoutRouteOperationToWayPoint(wp("E")));
    ASSERT_TRUE(undoManager->canUndo());
    undoManager->undo();
    EXPECT_EQ(layout->serialize(), before);
}

TEST_F(LayoutRouteFixture, ReplacingUndoablyNeedsALayoutRoute)
{
    auto undoManager = model->hvUndoManager();
    controller->undoableReplaceLayoutRouteWithRoute(net.route({"A", "B", "C"}));
    EXPECT_EQ(walk(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(notifications->changed(), 1);
    // The sections of the incoming route are marked, and the undo must clear them again, since the
    // restored route holds nothing but its start.
    EXPECT_EQ(state("B", "C"), std::uint64_t(MRSectionInteractionStateUsed));
    undoManager->undo();
    EXPECT_EQ(walk(), QStringList({"A"}));
    EXPECT_EQ(state("B", "C"), std::uint64_t(MRSectionInteractionStateIdle));

    controller->setLayoutRoute(nullptr);
    notifications->heard.clear();
    // With no layout route there is nothing to replace: the given route is not adopted, unlike
    // with setLayoutRoute, and no change is posted.
    controller->undoableReplaceLayoutRouteWithRoute(net.route({"A", "B"}));
    EXPECT_EQ(controller->layoutRoute(), nullptr);
    EXPECT_TRUE(notifications->heard.isEmpty());
}

// ---- Concluding and aborting ----

TEST_F(LayoutRouteFixture, ConcludingNamesAddsAndHandsOutTheRoute)
{
    // The name is built when the route is concluded and built again when it is checked, so both
    // must happen under the same unit system.
    UnitsScope metric(true);
    ASSERT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("C")));
    const auto route = controller->concludeLayoutRouteOperation();
    ASSERT_EQ(route, layout);
    EXPECT_EQ(controller->layoutRoute(), nullptr);
    EXPECT_TRUE(model->containsRoute(route.get()));
    EXPECT_TRUE(MRRouteController::routeHasDefaultName(route));
    EXPECT_TRUE(route->name().startsWith(QStringLiteral("A")));
    // The way point click had left A-B idle. Concluding marks the sections of the route, while
    // C-D, which is not part of it, remains idle.
    EXPECT_EQ(state("A", "B"), std::uint64_t(MRSectionInteractionStateUsed)) << "the route's sections stay marked";
    EXPECT_EQ(state("C", "D"), std::uint64_t(MRSectionInteractionStateIdle));
    expectInvariants();

    model->hvUndoManager()->undo();
    EXPECT_FALSE(model->containsRoute(route.get())) << "the route was added undoably";
    expectInvariants();
}

TEST_F(LayoutRouteFixture, ConcludingARouteOfTheModelDoesNotAddItAgain)
{
    ASSERT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("B")));
    // The layout route can belong to the model before it is concluded. Adding it again would list
    // it twice, hence the size of 1.
    model->addRoute(layout);
    EXPECT_EQ(controller->concludeLayoutRouteOperation(), layout);
    EXPECT_EQ(model->routes().size(), 1);
}

TEST_F(LayoutRouteFixture, ConcludingWithoutSectionsGivesNothing)
{
    // A route without sections is dropped by the controller instead of being added. The pointer
    // held by the fixture still allows a look at its name.
    EXPECT_EQ(controller->concludeLayoutRouteOperation(), nullptr);
    EXPECT_EQ(controller->layoutRoute(), nullptr);
    EXPECT_TRUE(model->routes().isEmpty());
    EXPECT_EQ(layout->name(), QString()) << "not named either";
    // Without a layout at all.
    EXPECT_EQ(controller->concludeLayoutRouteOperation(), nullptr);
}

TEST(LayoutRouteWithoutModel, ConcludingNeedsAModelController)
{
    // This controller has neither a model nor a layout route. With a model, a missing layout route
    // merely gives null, so the failure here shows that the model is checked first.
    const auto controller = std::make_shared<MRRouteController>();
    EXPECT_TRUE(modeltest::failureText([&] { controller->concludeLayoutRouteOperation(); })
                    .contains(QStringLiteral("no map-controller to add route to")));
}

TEST_F(LayoutRouteFixture, AbortingEmptiesAnUnsavedLayoutAndSelectsItsStart)
{
    ASSERT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("C")));
    // Marked by hand, since the click left the sections idle and the reset of the marks could not
    // be seen otherwise.
    model->setSectionToState(section("A", "B"), MRSectionInteractionStateUsed);
    notifications->heard.clear();

    controller->abortLayoutRouteOperation();
    EXPECT_EQ(controller->layoutRoute(), layout) << "the object stays with the controller";
    EXPECT_EQ(walk(), QStringList({"A"}));
    EXPECT_EQ(model->selectedWayPoint(), wp("A"));
    // Comparing the whole list shows that the emptying of the route is not posted as a change as
    // well.
    EXPECT_EQ(notifications->heard, QStringList{MRRouteController::RouteControllerRouteLayoutAbortedNotification});
    expectAllIdle();
}

TEST_F(LayoutRouteFixture, AbortingKeepsARouteOfTheModelAndDropsItsUndoActions)
{
    ASSERT_TRUE(controller->performLayoutRouteOperationToWayPoint(wp("C")));
    model->addRoute(layout);
    auto undoManager = model->hvUndoManager();
    // Gives the route an undo action of its own. Aborting removes that action but does not carry
    // it out, so the walk stays at A-B and does not return to A-B-C.
    layout->undoableSetRoute(net.route({"A", "B"}), undoManager.get());
    ASSERT_TRUE(undoManager->canUndo());

    controller->abortLayoutRouteOperation();
    EXPECT_FALSE(undoManager->canUndo()) << "the route's own undo actions are gone";
    EXPECT_EQ(walk(), QStringList({"A", "B"}));
    EXPECT_EQ(notifications->aborted(), 1);

    controller->setLayoutRoute(nullptr);
    controller->abortLayoutRouteOperation();
    EXPECT_EQ(notifications->aborted(), 2) << "told also without a layout";
}

TEST_F(LayoutRouteFixture, UndoAfterTheControllerWentDoesNothing)
{
    ASSERT_TRUE(controller->undobalePerformLayoutRouteOperationToWayPoint(wp("C")));
    // The counter was registered for the controller and goes before it.
    notifications.reset();
    controller.reset();
    model->hvUndoManager()->undo();
    // The walk is read from the route itself, because the controller is gone. The undo record is
    // still there, but with no controller left to act on, running it must leave the route
    // unchanged and not crash.
    EXPECT_EQ(RouteNetwork::walk(*layout), QStringList({"A", "B", "C"}));
}

} // namespace MRRouteControllerLayoutRouteTestsFile
