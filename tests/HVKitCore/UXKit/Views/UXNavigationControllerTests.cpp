/*
 * Checks the navigation and transition controllers mainly by the exact order of the calls they
 * make. Logged controllers and the two delegates append to one string list owned by the test,
 * which is compared with the expected sequence after each step. Tests that need a shown controller
 * call appear() first and then clear the log, so that just the step under test is recorded.
 * Controllers that are popped, removed or left out of a stack belong to the test, which holds them
 * in a unique_ptr or deletes them.
 */
#include "UXNavigationController.h"
#include "UXTransitionViewController.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QCoreApplication>

#include <memory>

namespace UXNavigationControllerTestsSupport {

// One log for every controller and delegate of a test, so that the order across them shows.
class Logged : public UXViewController
{
public:
    // The log is borrowed. Each test declares it before its controllers, so it outlives them and
    // can still take an entry made during their destruction. The name becomes the prefix of the
    // entries.
    Logged(const QString &name, QStringList *log)
        : _log(log)
    {
        setObjectName(name);
    }

    void viewWillAppear(bool animated) override
    {
        // Of the four appearance overrides, this one alone calls the base class.
        UXViewController::viewWillAppear(animated);
        // The flag is formatted as a number, so an entry reads "second willAppear:0" or "second
        // willAppear:1".
        add(QStringLiteral("willAppear:%1").arg(animated));
    }
    void viewDidAppear(bool animated) override { add(QStringLiteral("didAppear:%1").arg(animated)); }
    void viewWillDisappear(bool animated) override { add(QStringLiteral("willDisappear:%1").arg(animated)); }
    void viewDidDisappear(bool animated) override { add(QStringLiteral("didDisappear:%1").arg(animated)); }
    void willMoveToParentViewController(platform::ViewController *parent) override
    {
        // A null parent means the controller is leaving its parent and is logged as nil. A parent
        // without an object name would leave the entry empty after the colon.
        add(QStringLiteral("willMove:%1").arg(parent ? parent->objectName() : QStringLiteral("nil")));
    }
    void didMoveToParentViewController(platform::ViewController *parent) override
    {
        add(QStringLiteral("didMove:%1").arg(parent ? parent->objectName() : QStringLiteral("nil")));
    }
    void dispose() override
    {
        // Logged before the base call, so this entry comes ahead of whatever the base class does
        // while disposing.
        add(QStringLiteral("dispose"));
        UXViewController::dispose();
    }

private:
    void add(const QString &entry) { _log->append(objectName() + QLatin1Char(' ') + entry); }

    QStringList *_log;
};

// Writes to the same list as the controllers, which makes it visible whether a delegate call falls
// before, between or after the appearance calls.
class NavigationDelegate : public UXNavigationControllerDelegate
{
public:
    explicit NavigationDelegate(QStringList *log)
        : _log(log)
    {
    }
    void navigationControllerWillShowViewController(UXNavigationController *, UXViewController *controller,
        bool animated) override
    {
        _log->append(QStringLiteral("delegate willShow %1:%2").arg(name(controller)).arg(animated));
    }
    void navigationControllerDidShowViewController(UXNavigationController *, UXViewController *controller,
        bool animated) override
    {
        _log->append(QStringLiteral("delegate didShow %1:%2").arg(name(controller)).arg(animated));
    }

private:
    static QString name(UXViewController *controller)
    {
        // Accepts null, so a call without a controller can be logged too.
        return controller ? controller->objectName() : QStringLiteral("nil");
    }
    QStringList *_log;
};

// The handlers read the controller's name directly and so need a non-null controller. Showing
// nothing is expected to produce a willRemove for the old child and no display calls, which keeps
// null out of them.
class TransitionDelegate : public UXTransitionViewControllerDelegate
{
public:
    explicit TransitionDelegate(QStringList *log)
        : _log(log)
    {
    }
    void transitionViewWillRemoveViewController(UXTransitionViewController *, UXViewController *controller) override
    {
        _log->append(QStringLiteral("delegate willRemove ") + controller->objectName());
    }
    void transitionViewWillDisplayViewController(UXTransitionViewController *, UXViewController *controller) override
    {
        _log->append(QStringLiteral("delegate willDisplay ") + controller->objectName());
    }
    void transitionViewDidDisplayViewController(UXTransitionViewController *, UXViewController *controller) override
    {
        _log->append(QStringLiteral("delegate didDisplay ") + controller->objectName());
    }

private:
    QStringList *_log;
};

// The views shown in the content view, in child order.
QList<QWidget *> shownViews(UXNavigationController &navigation)
{
    // Direct children only, because the controllers' views may have child widgets of their own
    // that must not be counted.
    return navigation.contentView()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
}

// Shows the navigation controller at 200 by 100 and lays it out: its first appearance.
void appear(UXNavigationController &navigation)
{
    // Sized before it is shown, so the first layout already has the width of 200 that the slide
    // test measures against.
    navigation.resize(200, 100);
    navigation.show();
    // Lets the pending show and layout events run before the caller looks at geometry or clears
    // the log.
    QCoreApplication::processEvents();
}

} // namespace UXNavigationControllerTestsSupport

using namespace UXNavigationControllerTestsSupport;

TEST(UXNavigationControllerTests, PushesBeforeTheFirstAppearanceOnlyChangeTheStack)
{
    QStringList log;
    auto *root = new Logged(QStringLiteral("root"), &log);
    auto *second = new Logged(QStringLiteral("second"), &log);
    UXNavigationController navigation(root);
    NavigationDelegate delegate(&log);
    navigation.setDelegate(&delegate);
    navigation.pushViewController(second, false);
    EXPECT_EQ(navigation.viewControllers(), (QList<UXViewController *>{root, second}));
    // Neither controller is told anything: before an appearance there is no view to swap, so the
    // delegate gets both of its calls straight from the push.
    EXPECT_EQ(log, (QStringList{"delegate willShow second:0", "delegate didShow second:0"}));
    log.clear();

    // The first appearance shows the top inside the will-appear call; the own did-appear
    // reaches it a second time.
    navigation.view()->resize(200, 100);
    // The appearance is driven by hand instead of through show(), so the effect of the will-call
    // and of the did-call can be checked one at a time.
    navigation.viewWillAppear(false);
    EXPECT_EQ(log, (QStringList{"second willAppear:0", "second didAppear:0"}));
    navigation.viewDidAppear(false);
    EXPECT_EQ(log, (QStringList{"second willAppear:0", "second didAppear:0", "second didAppear:0"}));
    EXPECT_EQ(shownViews(navigation), (QList<QWidget *>{second->view()}));
    // The next appearance is forwarded to the visible controller only.
    log.clear();
    navigation.viewWillDisappear(true);
    navigation.viewDidDisappear(true);
    navigation.viewWillAppear(true);
    // The will-call yields a single entry this time. The top is already in place, so there is no
    // swap that would add a didAppear as in the first round.
    EXPECT_EQ(log, (QStringList{"second willDisappear:1", "second didDisappear:1", "second willAppear:1"}));
}

TEST(UXNavigationControllerTests, PushAndPopWithoutAnimationSwapAtOnceBetweenTheDelegateCalls)
{
    QStringList log;
    auto *root = new Logged(QStringLiteral("root"), &log);
    auto *second = new Logged(QStringLiteral("second"), &log);
    UXNavigationController navigation(root);
    appear(navigation);
    NavigationDelegate delegate(&log);
    navigation.setDelegate(&delegate);
    // Drops the entries of root's first appearance.
    log.clear();

    navigation.pushViewController(second, false);
    // Both will-calls come before both did-calls, the outgoing controller goes first in each pair,
    // and the delegate's two calls enclose them all.
    EXPECT_EQ(log, (QStringList{"delegate willShow second:0", "root willDisappear:0", "second willAppear:0",
                       "root didDisappear:0", "second didAppear:0", "delegate didShow second:0"}));
    EXPECT_EQ(navigation.topViewController(), second);
    EXPECT_EQ(navigation.visibleViewController(), second);
    EXPECT_EQ(shownViews(navigation), (QList<QWidget *>{second->view()}));
    // The shown view fills the content view once laid out.
    navigation.resize(240, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigation.contentView()->size(), QSize(240, 120));
    EXPECT_EQ(second->view()->geometry(), navigation.contentView()->rect());

    // Pushing a controller already on the stack changes nothing and tells nobody.
    log.clear();
    // Root lies below second, and pushing it again does not bring it to the top either.
    navigation.pushViewController(root, false);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(navigation.viewControllers().size(), 2);

    // The pop hands the controller to the caller, hence the unique_ptr.
    std::unique_ptr<UXViewController> popped(navigation.popViewControllerAnimated(false));
    EXPECT_EQ(popped.get(), second);
    EXPECT_EQ(log, (QStringList{"delegate willShow root:0", "second willDisappear:0", "root willAppear:0",
                       "second didDisappear:0", "root didAppear:0", "delegate didShow root:0"}));
    EXPECT_EQ(navigation.viewControllers(), (QList<UXViewController *>{root}));
    EXPECT_EQ(shownViews(navigation), (QList<QWidget *>{root->view()}));
    // The popped controller comes back usable and without a parent widget, so no widget parent
    // will delete it as well.
    EXPECT_FALSE(popped->isDisposed());
    EXPECT_EQ(popped->parentWidget(), nullptr);
    // The delegate was declared after the navigation controller and is destroyed before it, so it
    // is detached while both are alive.
    navigation.setDelegate(nullptr);
}

TEST(UXNavigationControllerTests, AnimatedSlidesComeFromTheRightOnPushAndFromTheLeftOnPop)
{
    QStringList log;
    auto *root = new Logged(QStringLiteral("root"), &log);
    auto *second = new Logged(QStringLiteral("second"), &log);
    UXNavigationController navigation(root);
    appear(navigation);
    NavigationDelegate delegate(&log);
    navigation.setDelegate(&delegate);
    log.clear();
    ASSERT_EQ(navigation.contentView()->width(), 200);

    EXPECT_EQ(navigation.pushAnimation().value("subviews").subtype, UXViewTransition::FromRight);
    EXPECT_EQ(navigation.popAnimation().value("subviews").subtype, UXViewTransition::FromLeft);
    // In seconds, while the running animation below counts in milliseconds.
    EXPECT_DOUBLE_EQ(navigation.pushAnimation().value("subviews").duration, 0.25);

    navigation.pushViewController(second, true);
    // The delegate hears did-show as soon as the slide starts; the controllers hear their
    // did-calls when the group ends.
    EXPECT_EQ(log, (QStringList{"delegate willShow second:1", "root willDisappear:1", "second willAppear:1",
                       "delegate didShow second:1"}));
    QAbstractAnimation *slide = navigation.runningTransition();
    // Stops the test here on null, since the following lines use the pointer.
    ASSERT_NE(slide, nullptr);
    // The whole group lasts 500 ms, twice the configured 0.25 s. The views have arrived at 250,
    // but the group, and with it the did-calls, ends at 500.
    EXPECT_EQ(slide->totalDuration(), 500);
    // Moves the animation by hand, so the test does not wait for real time. At 125 of the 250 ms
    // the views are under way; only ranges are checked, which leaves the easing curve free.
    slide->setCurrentTime(125);
    EXPECT_GT(second->view()->x(), 0);
    EXPECT_LT(second->view()->x(), 200);
    EXPECT_LT(root->view()->x(), 0);
    slide->setCurrentTime(250);
    EXPECT_EQ(second->view()->x(), 0);
    // Still the four entries from the start of the push: arriving in place does not yet count as
    // having appeared.
    EXPECT_EQ(log.size(), 4);
    slide->setCurrentTime(500);
    // Skips those four entries and looks at what the end of the group added.
    EXPECT_EQ(log.mid(4), (QStringList{"root didDisappear:1", "second didAppear:1"}));
    EXPECT_EQ(navigation.runningTransition(), nullptr);
    EXPECT_EQ(shownViews(navigation), (QList<QWidget *>{second->view()}));

    log.clear();
    // The caller owns second from here on although its view is still sliding. The push of third
    // below ends that slide before the unique_ptr lets go.
    std::unique_ptr<UXViewController> popped(navigation.popViewControllerAnimated(true));
    slide = navigation.runningTransition();
    ASSERT_NE(slide, nullptr);
    slide->setCurrentTime(125);
    // The mirror image of the push: root comes in from negative x while second leaves to the
    // right.
    EXPECT_LT(root->view()->x(), 0);
    EXPECT_GT(second->view()->x(), 0);
    // A swap that starts while a slide runs ends that slide first.
    auto *third = new Logged(QStringLiteral("third"), &log);
    navigation.pushViewController(third, false);
    // The delegate first hears of third. Then the interrupted pop is completed with its own flag
    // of 1, and after that the unanimated swap from root to third runs with flag 0. Root thus gets
    // its didAppear before its willDisappear.
    EXPECT_EQ(log, (QStringList{"delegate willShow root:1", "second willDisappear:1", "root willAppear:1",
                       "delegate didShow root:1", "delegate willShow third:0", "second didDisappear:1",
                       "root didAppear:1", "root willDisappear:0", "third willAppear:0", "root didDisappear:0",
                       "third didAppear:0", "delegate didShow third:0"}));
    EXPECT_EQ(shownViews(navigation), (QList<QWidget *>{third->view()}));
    navigation.setDelegate(nullptr);
}

TEST(UXNavigationControllerTests, PoppingTheLastControllerLeavesAnEmptyStackAndNoView)
{
    QStringList log;
    auto *root = new Logged(QStringLiteral("root"), &log);
    UXNavigationController navigation(root);
    appear(navigation);
    log.clear();

    std::unique_ptr<UXViewController> popped(navigation.popViewControllerAnimated(false));
    EXPECT_EQ(popped.get(), root);
    EXPECT_TRUE(navigation.viewControllers().isEmpty());
    EXPECT_EQ(navigation.topViewController(), nullptr);
    EXPECT_TRUE(shownViews(navigation).isEmpty());
    // With no controller to follow, just the outgoing half of the swap is left.
    EXPECT_EQ(log, (QStringList{"root willDisappear:0", "root didDisappear:0"}));

    // Must exist before the second pop, whose report it is to catch.
    OutputCapture capture;
    // Popping an empty stack returns null and reports the failed condition with its values, here a
    // count of 0 against the required 1.
    EXPECT_EQ(navigation.popViewControllerAnimated(false), nullptr);
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("self.viewControllers.count >= 1 (0 >= 1)")) << reports.constData();
}

TEST(UXNavigationControllerTests, DisposeDisposesOnlyTheStackAndStopsSwapping)
{
    QStringList log;
    auto *root = new Logged(QStringLiteral("root"), &log);
    auto *second = new Logged(QStringLiteral("second"), &log);
    UXNavigationController navigation(root);
    appear(navigation);
    navigation.pushViewController(second, false);
    // Takes second off the stack again, so that there is a live controller outside it when the
    // stack is disposed.
    std::unique_ptr<UXViewController> popped(navigation.popViewControllerAnimated(false));
    log.clear();

    navigation.dispose();
    EXPECT_EQ(log, (QStringList{"root dispose"}));
    EXPECT_TRUE(navigation.viewControllers().isEmpty());
    EXPECT_FALSE(popped->isDisposed());

    log.clear();
    OutputCapture capture;
    // The stack owns what is pushed onto it, so the unique_ptr has to give the controller up or it
    // would have two owners.
    navigation.pushViewController(popped.release(), false);
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for !(self.isDisposed)")) << reports.constData();
    // The stack changed, but no view was swapped.
    EXPECT_EQ(navigation.viewControllers(), (QList<UXViewController *>{second}));
    EXPECT_TRUE(log.isEmpty());
}

TEST(UXTransitionViewControllerTests, ASwapRunsWillMoveAddDidMoveWithTheDelegateAtEachStage)
{
    QStringList log;
    UXTransitionViewController transition;
    // The name appears in the expected willMove and didMove entries.
    transition.setObjectName(QStringLiteral("transition"));
    TransitionDelegate delegate(&log);
    transition.setDelegate(&delegate);
    transition.view();
    EXPECT_TRUE(transition.isViewLoaded());

    auto *first = new Logged(QStringLiteral("first"), &log);
    int completions = 0;
    // Shown with animated set to true, yet the checks below run without processing events: the
    // completion has been called by the time this returns.
    transition.displayViewController(first, true, [&completions] { ++completions; });
    // The containment operations announce the move themselves, so the shown child hears
    // did-move twice.
    EXPECT_EQ(log, (QStringList{"first willMove:transition", "first didMove:transition",
                       "delegate willDisplay first", "first didMove:transition", "delegate didDisplay first"}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(transition.visibleViewController(), first);
    EXPECT_EQ(first->parentViewController(), &transition);
    EXPECT_EQ(first->view()->parentWidget(), transition.view());

    // The visible child again: nothing, not even the completion.
    log.clear();
    transition.displayViewController(first, false, [&completions] { ++completions; });
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(completions, 1);

    auto *second = new Logged(QStringLiteral("second"), &log);
    transition.displayViewController(second, false, [&completions] { ++completions; });
    // Second is moved in before first is taken out. First hears willMove:nil twice, once as the
    // swap begins and once from the removal itself, just as second hears didMove twice.
    EXPECT_EQ(log, (QStringList{"delegate willRemove first", "first willMove:nil", "second willMove:transition",
                       "second didMove:transition", "delegate willDisplay second", "first willMove:nil",
                       "first didMove:nil", "second didMove:transition", "delegate didDisplay second"}));
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(first->parentViewController(), nullptr);
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(transition.childViewControllers(), (QList<platform::ViewController *>{second}));
    // After the removal it has neither a parent controller nor a parent widget, so the test has to
    // delete it.
    delete first;

    // Showing nothing removes the visible child.
    log.clear();
    transition.displayViewController(nullptr, false);
    // There is no incoming child, so neither display call is made and the removal entries stand
    // alone.
    EXPECT_EQ(log, (QStringList{"delegate willRemove second", "second willMove:nil", "second willMove:nil",
                       "second didMove:nil"}));
    EXPECT_EQ(transition.visibleViewController(), nullptr);
    EXPECT_TRUE(transition.childViewControllers().isEmpty());
    EXPECT_TRUE(transition.view()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty());
    delete second;
    transition.setDelegate(nullptr);
}

TEST(UXNavigationControllerTests, ControllersLeftOutOfANewStackOutliveTheNavigationController)
{
    QStringList log;
    auto *root = new Logged(QStringLiteral("root"), &log);
    auto *kept = new Logged(QStringLiteral("kept"), &log);
    // QPointer watches without owning and turns null when the object is destroyed, which is how
    // the end of each controller is observed after the scope below.
    QPointer<UXViewController> rootAlive = root;
    QPointer<UXViewController> keptAlive = kept;
    {
        UXNavigationController navigation(root);
        navigation.setViewControllers({kept});
        EXPECT_EQ(navigation.viewControllers(), (QList<UXViewController *>{kept}));
        EXPECT_EQ(navigation.topViewController(), kept);
    }
    // The stack's controller went with the navigation controller; the one left out is the caller's.
    EXPECT_TRUE(keptAlive.isNull());
    // Has to stop the test on failure, because the delete below would otherwise free root a second
    // time.
    ASSERT_FALSE(rootAlive.isNull());
    delete root;
}
