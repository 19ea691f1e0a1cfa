/*
 * Runs HVNavigationController through pushes, pops, appearances and disposal, and compares the
 * exact order of the calls it makes. Controllers and delegate write into one shared log, so an
 * entry's place shows who was told first, and the digit at its end is the animated flag. Before
 * the navigation controller has appeared, only the stack and the delegate take part; after
 * appear(), views are exchanged and controllers are told as well. Animated changes finish on the
 * main loop, so those tests must let it run before they check the end.
 */
#include "HVNavigationController.h"

#include "ViewControllerTestSupport.h"

#include "TestSupport.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace HVNavigationControllerTests {

using viewcontrollertest::capturedReports;
using viewcontrollertest::RecordingController;
using viewcontrollertest::RecordingDelegate;

// A navigation controller in a 200 × 100 container, with a root "root" and a logging delegate.
struct Fixture
{
    // The delegate is set last, after the root is already on the stack, so the log holds no
    // delegate entry for the root.
    Fixture()
    {
        container.resize(200, 100);
        root = make(QStringLiteral("root"));
        navigation = std::make_unique<HVNavigationController>(root);
        navigation->setContainerView(&container);
        delegate = std::make_shared<RecordingDelegate>(&log);
        navigation->setDelegate(delegate);
    }

    ~Fixture()
    {
        // Closed off the stack, so that destroying them reports nothing.
        for (HVViewController *controller : navigation->viewControllers()) {
            controller->setNavigationController(nullptr);
            controller->close();
        }
        navigation->close();
    }

    RecordingController *make(const QString &name)
    {
        auto *controller = new RecordingController(name, &log, &container);
        controller->setIdentifier(name);
        // Shown by the navigation controller only.
        controller->hide();
        // Built now, so that the logs hold the navigation alone.
        controller->view();
        // Removes just this one entry instead of clearing the log, so a controller made in the
        // middle of a test leaves earlier entries in place.
        log.removeAll(name + QStringLiteral(" setupBindings"));
        return controller;
    }

    // Names from the bottom of the stack to the top: the root comes first and the top controller
    // last.
    QStringList identifiers() const
    {
        QStringList names;
        for (HVViewController *controller : navigation->viewControllers())
            names.append(controller->identifier());
        return names;
    }

    // The container is shown first, since a Qt child widget counts as visible only when its
    // parents are visible too.
    void appear()
    {
        container.show();
        navigation->viewWillAppear(false);
        navigation->viewDidAppear(false);
    }

    // Controllers and delegate hold a pointer to this log. It is declared first and therefore
    // destroyed last, after everything that might still write to it.
    QStringList log;
    QWidget container;
    RecordingController *root = nullptr;
    std::unique_ptr<HVNavigationController> navigation;
    std::shared_ptr<RecordingDelegate> delegate;
};


TEST(HVNavigationController, CreatedWithItsRoot)
{
    Fixture f;
    EXPECT_EQ(f.identifiers(), QStringList({"root"}));
    EXPECT_EQ(f.navigation->topViewController(), f.root);
    EXPECT_EQ(f.navigation->visibleViewController(), f.root);
    EXPECT_EQ(f.root->navigationController(), f.navigation.get());
    EXPECT_FALSE(f.navigation->canPopViewController());
    EXPECT_EQ(f.navigation->modalTransitionStyle(), 0);
    EXPECT_EQ(f.navigation->modalViewController(), nullptr);
    EXPECT_EQ(f.navigation->pushAnimations().value("subviews").toMap().value("subtype"), QStringLiteral("fromRight"));
    EXPECT_EQ(f.navigation->popAnimations().value("subviews").toMap().value("subtype"), QStringLiteral("fromLeft"));
    EXPECT_EQ(f.navigation->pushAnimations().value("subviews").toMap().value("duration").toDouble(), 0.25);

    // A null root is reported, but the constructor still completes.
    const QString reports = capturedReports([] { HVNavigationController empty(nullptr); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for rootViewController != nil")));
}

TEST(HVNavigationController, BeforeItAppearsOnlyTheStackChanges)
{
    Fixture f;
    auto *second = f.make(QStringLiteral("second"));
    f.navigation->pushViewController(second, false);
    EXPECT_EQ(f.identifiers(), QStringList({"root", "second"}));
    EXPECT_EQ(f.navigation->topViewController(), second);
    // The push was not animated and this pop is, so the delegate entries end in 0 for "second" and
    // in 1 for "root". Each entry names the controller that comes to the top, not the one that
    // leaves. The popped controller keeps its link to the navigation controller.
    EXPECT_EQ(f.navigation->popViewControllerAnimated(true), second);
    EXPECT_EQ(f.navigation->topViewController(), f.root);
    EXPECT_EQ(second->navigationController(), f.navigation.get());
    // The delegate hears of each change; no controller is told of appearances.
    EXPECT_EQ(f.log, QStringList({"delegate willShow second 0", "delegate didShow second 0", "delegate willShow root 1",
                                  "delegate didShow root 1"}));
    EXPECT_TRUE(f.root->isHidden());
    EXPECT_TRUE(second->isHidden());
}

TEST(HVNavigationController, PushingAControllerOnTheStackAgainDoesNothing)
{
    Fixture f;
    // The root is already on the stack, so not even the delegate hears of this push.
    f.navigation->pushViewController(f.root, false);
    EXPECT_TRUE(f.log.isEmpty());
    EXPECT_EQ(f.identifiers(), QStringList({"root"}));
    const QString reports = capturedReports([&] { f.navigation->pushViewController(nullptr, false); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for aViewController != nil")));
}

TEST(HVNavigationController, PoppingTheRootOrAnEmptyStack)
{
    Fixture f;
    f.appear();
    f.log.clear();
    // Starts as the root, so that a null afterwards can only come from the pop.
    HVViewController *popped = f.root;
    const QString quiet = capturedReports([&] { popped = f.navigation->popViewControllerAnimated(false); });
    EXPECT_EQ(popped, nullptr);
    EXPECT_TRUE(f.log.isEmpty());
    EXPECT_TRUE(quiet.isEmpty());

    // Popping a lone root is quietly refused, but an empty stack breaks the count check, and "(0
    // >= 1)" shows the count found. Both answer null.
    f.navigation->setViewControllers({});
    const QString reports = capturedReports([&] { popped = f.navigation->popViewControllerAnimated(false); });
    EXPECT_TRUE(reports.contains(QStringLiteral("[self.viewControllers count] >= 1 (0 >= 1)"))) << reports.toStdString();
    EXPECT_EQ(popped, nullptr);
    // Put back so that the fixture's destructor finds the root on the stack and closes it.
    f.navigation->setViewControllers({f.root});
}

TEST(HVNavigationController, FirstAppearanceShowsTheTopController)
{
    Fixture f;
    f.appear();
    // The second "didAppear" is part of the expected order; dropping or merging it would fail
    // here.
    EXPECT_EQ(f.log, QStringList({"root willAppear 0", "root didAppear 0", "root didAppear 0"}));
    EXPECT_TRUE(f.navigation->hasAppeared());
    EXPECT_EQ(f.root->parentWidget(), &f.container);
    EXPECT_EQ(f.root->geometry(), QRect(0, 0, 200, 100));
    EXPECT_TRUE(f.root->isVisible());

    // Later appearances are passed on to the visible controller.
    f.log.clear();
    f.navigation->viewWillDisappear(false);
    f.navigation->viewDidDisappear(false);
    // Animated this time, to show that the flag is passed on: the entry ends in 1.
    f.navigation->viewWillAppear(true);
    EXPECT_EQ(f.log, QStringList({"root willDisappear 0", "root didDisappear 0", "root willAppear 1"}));
}

TEST(HVNavigationController, PushAndPopExchangeTheViews)
{
    // One row of the table: what to do, the exact log it must leave and the stack from bottom to
    // top. The rows depend on each other, as the pop needs the controller that the push put there.
    struct Step
    {
        const char *action;
        QStringList log;
        QStringList stack;
    };
    Fixture f;
    f.appear();
    auto *second = f.make(QStringLiteral("second"));
    const Step steps[] = {
        {"push",
         {"delegate willShow second 0", "root willDisappear 0", "second willAppear 0", "root didDisappear 0",
          "second didAppear 0", "delegate didShow second 0"},
         {"root", "second"}},
        {"pop",
         {"delegate willShow root 0", "second willDisappear 0", "root willAppear 0", "second didDisappear 0",
          "root didAppear 0", "delegate didShow root 0"},
         {"root"}},
    };
    for (const Step &step : steps) {
        // Cleared in every round, so each expected log covers one exchange only.
        f.log.clear();
        if (QByteArray(step.action) == "push")
            f.navigation->pushViewController(second, false);
        else
            EXPECT_EQ(f.navigation->popViewControllerAnimated(false), second);
        EXPECT_EQ(f.log, step.log) << step.action;
        EXPECT_EQ(f.identifiers(), step.stack) << step.action;
        HVViewController *shown = f.navigation->topViewController();
        // Only two controllers are in play, so the one that is not on top must be the hidden one.
        HVViewController *hidden = shown == second ? static_cast<HVViewController *>(f.root) : second;
        EXPECT_EQ(shown->parentWidget(), &f.container) << step.action;
        EXPECT_FALSE(shown->isHidden()) << step.action;
        EXPECT_TRUE(hidden->isHidden()) << step.action;
        // Hiding is not enough: the view that left must also be out of the container.
        EXPECT_NE(hidden->parentWidget(), &f.container) << step.action;
        // The container's size reaches the shown view through its constraints.
        f.container.resize(240, 120);
        // Qt may put off layout work to posted events. Sending them and activating the layout
        // brings the geometry up to date without running the main loop.
        QApplication::sendPostedEvents();
        f.container.layout()->activate();
        EXPECT_EQ(shown->geometry(), QRect(0, 0, 240, 120)) << step.action;
        f.container.resize(200, 100);
    }
}

TEST(HVNavigationController, AnimatedPushEndsItsAppearanceAfterTheDelegate)
{
    Fixture f;
    f.appear();
    f.log.clear();
    auto *second = f.make(QStringLiteral("second"));
    // Four entries are there when the call returns, "didShow" among them. The two "did" entries of
    // the controllers follow on the main loop.
    f.navigation->pushViewController(second, true);
    EXPECT_EQ(f.log, QStringList({"delegate willShow second 1", "root willDisappear 1", "second willAppear 1",
                                  "delegate didShow second 1"}));
    // Emptied so that the wait below can count to 2, the two entries still to come.
    f.log.clear();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return f.log.size() == 2; }));
    EXPECT_EQ(f.log, QStringList({"root didDisappear 1", "second didAppear 1"}));
    EXPECT_EQ(second->geometry(), QRect(0, 0, 200, 100));
}

TEST(HVNavigationController, RunningTransitionSlidesTheViews)
{
    Fixture f;
    f.appear();
    // A static switch, so it holds for all navigation controllers and not just this one; it is
    // turned off again once the slide has ended.
    HVNavigationController::setTransitionsEnabled(true);
    auto *second = f.make(QStringLiteral("second"));
    f.log.clear();
    f.navigation->pushViewController(second, true);
    // The push returns while the slide is still going on, so this state and the view's starting
    // side can be read before the main loop runs.
    EXPECT_TRUE(f.navigation->isTransitioning());
    // The pushed view comes in from the right.
    EXPECT_GT(second->x(), 0);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !f.navigation->isTransitioning(); }));
    HVNavigationController::setTransitionsEnabled(false);
    // Only the last two entries are compared, to show that the controllers hear the end of the
    // transition in the same order as without a slide.
    EXPECT_EQ(f.log.mid(f.log.size() - 2), QStringList({"root didDisappear 1", "second didAppear 1"}));
    EXPECT_EQ(second->geometry(), QRect(0, 0, 200, 100));
    EXPECT_TRUE(f.root->isHidden());
}

TEST(HVNavigationController, NamedPushRunsTheSetupBlockFirst)
{
    Fixture f;
    f.appear();
    f.log.clear();
    // The delegate makes the controller from its name, the block may then prepare it, and only
    // after that does the push begin.
    f.navigation->pushViewControllerWithName(QStringLiteral("detail"), true, [&](HVViewController *controller) {
        f.log.append(QStringLiteral("setup %1").arg(controller->identifier()));
    });
    // Keeps a short log from being compared; entries after the first three are not looked at.
    ASSERT_GE(f.log.size(), 3);
    EXPECT_EQ(f.log.mid(0, 3),
              QStringList({"delegate make detail", "setup detail", "delegate willShow detail 1"}));
    EXPECT_EQ(f.identifiers(), QStringList({"root", "detail"}));

    // The block may be left out, and the answer is the controller that was pushed.
    HVViewController *pushed = f.navigation->pushViewControllerWithName(QStringLiteral("more"), false);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->identifier(), QStringLiteral("more"));
    EXPECT_EQ(f.navigation->topViewController(), pushed);

    // The delegate supplies no controller for this name, which is reported and answered with null.
    const QString unknown = capturedReports(
        [&] { EXPECT_EQ(f.navigation->pushViewControllerWithName(QStringLiteral("unknown"), false), nullptr); });
    EXPECT_TRUE(unknown.contains(QStringLiteral("#ensure failed for viewController != nil")));
    // With no delegate there is nobody to make a controller from a name. The stack check at the
    // end covers both failures: neither "unknown" nor "x" was added.
    f.navigation->setDelegate(nullptr);
    const QString noDelegate = capturedReports([&] { f.navigation->pushViewControllerWithName(QStringLiteral("x"), false); });
    EXPECT_TRUE(noDelegate.contains(QStringLiteral("#ensure failed for self.delegate != nil")));
    EXPECT_EQ(f.identifiers(), QStringList({"root", "detail", "more"}));
}

TEST(HVNavigationController, WithoutAContainerTheExchangeIsReported)
{
    // Built by hand, because the fixture would set a container view.
    auto *root = new RecordingController(QStringLiteral("root"), nullptr);
    HVNavigationController navigation(root);
    const QString reports = capturedReports([&] { navigation.viewWillAppear(false); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for self.containerView != nil")));
    // The navigation controller is a local, so the root's link to it is cleared before it goes.
    root->setNavigationController(nullptr);
}

TEST(HVNavigationController, DisposeEmptiesTheStackWithoutDisposingTheControllers)
{
    Fixture f;
    auto *second = f.make(QStringLiteral("second"));
    f.navigation->pushViewController(second, false);
    // Only the navigation controller is disposed. Its stack is empty afterwards, so the fixture's
    // destructor has no controllers left to go through.
    f.navigation->dispose();
    EXPECT_TRUE(f.navigation->viewControllers().isEmpty());
    EXPECT_EQ(f.navigation->topViewController(), nullptr);
    EXPECT_TRUE(f.navigation->isDisposed());
    EXPECT_FALSE(second->isDisposed());
}

} // namespace HVNavigationControllerTests
