/*
 * Drives a view controller through view loading, appearance, parenting and disposal, and compares
 * the hooks it fires with an exact list of strings. A recording subclass appends one string per
 * hook, so the order and the number of calls are checked together. The list is cleared between
 * phases, so a comparison covers just the calls since the last clear. Controllers live on the
 * stack, with parents declared before children, so a child is destroyed before its parents.
 */
#include "UXBaseView.h"
#include "UXViewController.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace UXViewControllerTestsSupport {

// Only viewDidLoad calls on to the base class. The other overrides replace the base hook, so what
// is recorded shows when the hook was called, not what the base class does in it.
class Recorder : public UXViewController
{
public:
    QStringList calls;

    void viewDidLoad() override
    {
        UXViewController::viewDidLoad();
        calls << QStringLiteral("didLoad");
    }
    void viewWillInitiallyAppear(bool animated) override { calls << QStringLiteral("initially:%1").arg(animated); }
    void viewDidAppear(bool animated) override { calls << QStringLiteral("didAppear:%1").arg(animated); }
    void viewWillDisappear(bool animated) override { calls << QStringLiteral("willDisappear:%1").arg(animated); }
    void viewDidDisappear(bool animated) override { calls << QStringLiteral("didDisappear:%1").arg(animated); }
    void willMoveToParentViewController(platform::ViewController *parent) override
    {
        // A null parent is written as "nil" and a parent without an object name as an empty
        // string, so "willMove:nil" and "willMove:" are different results.
        calls << QStringLiteral("willMove:%1").arg(parent ? parent->objectName() : QStringLiteral("nil"));
    }
    void didMoveToParentViewController(platform::ViewController *parent) override
    {
        calls << QStringLiteral("didMove:%1").arg(parent ? parent->objectName() : QStringLiteral("nil"));
    }
};

} // namespace UXViewControllerTestsSupport

using namespace UXViewControllerTestsSupport;

TEST(UXViewControllerTests, ViewDidLoadOnceAndOnlyBaseViewsGetTheDelegate)
{
    Recorder controller;
    EXPECT_FALSE(controller.isViewLoaded());
    auto *first = new UXBaseView;
    controller.setView(first);
    auto *second = new UXBaseView;
    controller.setView(second);
    EXPECT_EQ(controller.calls, (QStringList{"didLoad"}));
    EXPECT_TRUE(controller.isViewLoaded());
    EXPECT_EQ(first->viewDelegate(), &controller);
    // A view that replaces the first one after loading gets no delegate.
    EXPECT_EQ(second->viewDelegate(), nullptr);

    Recorder plain;
    auto *label = new QLabel;
    // A QLabel is no UXBaseView and has no delegate to set, but it must still count as loading the
    // controller.
    plain.setView(label);
    EXPECT_TRUE(plain.isViewLoaded());
    EXPECT_EQ(plain.calls, (QStringList{"didLoad"}));

    // A view built on demand loads the controller too, once.
    Recorder lazy;
    lazy.view();
    lazy.view();
    EXPECT_EQ(lazy.calls, (QStringList{"didLoad"}));
}

TEST(UXViewControllerTests, TheFirstAppearanceHookRunsOnceWithTheFirstFlag)
{
    Recorder controller;
    controller.viewWillAppear(true);
    controller.viewWillAppear(false);
    EXPECT_EQ(controller.calls, (QStringList{"initially:1"}));

    // Shown and hidden by the platform: the hooks see animated false.
    Recorder shown;
    shown.view();
    // Building the view has recorded "didLoad"; dropping it leaves just the calls caused by show
    // and hide.
    shown.calls.clear();
    shown.show();
    shown.hide();
    shown.show();
    EXPECT_EQ(shown.calls, (QStringList{"initially:0", "didAppear:0", "willDisappear:0", "didDisappear:0",
                                        "didAppear:0"}));
}

TEST(UXViewControllerTests, AMoveBetweenParentsAnnouncesItselfOnce)
{
    Recorder first;
    first.setObjectName(QStringLiteral("first"));
    Recorder second;
    second.setObjectName(QStringLiteral("second"));
    Recorder child;

    first.addChildViewController(&child);
    EXPECT_EQ(child.calls, (QStringList{"willMove:first", "didMove:first"}));
    child.calls.clear();

    // The child goes to its new parent without being removed first. No "willMove:nil" may appear
    // in between, and the old parent must let go of it.
    second.addChildViewController(&child);
    EXPECT_EQ(child.calls, (QStringList{"willMove:second", "didMove:second"}));
    EXPECT_EQ(child.parentViewController(), &second);
    EXPECT_TRUE(first.childViewControllers().isEmpty());
    EXPECT_EQ(second.childViewControllers(), (QList<platform::ViewController *>{&child}));
    child.calls.clear();

    child.removeFromParentViewController();
    // The child has no parent by now, yet the call announces itself again, which gives two nil
    // pairs.
    child.removeFromParentViewController();
    EXPECT_EQ(child.calls, (QStringList{"willMove:nil", "didMove:nil", "willMove:nil", "didMove:nil"}));
    EXPECT_EQ(child.parentViewController(), nullptr);
    EXPECT_TRUE(second.childViewControllers().isEmpty());
}

TEST(UXViewControllerTests, FailedExpectationsAreReportedAndTheGateStaysBalanced)
{
    Recorder parent;
    Recorder child;
    OutputCapture capture;
    parent.addChildViewController(nullptr);
    // A "did" without its "will" finds the counter at 0, hence the "0 > 0" in the message.
    child._didMoveToParentViewController(&parent);
    const QByteArray output = capture.standardError();
    EXPECT_TRUE(output.contains("#ensure failed for parameter childController != nil")) << output.toStdString();
    EXPECT_TRUE(output.contains("_moveToParentViewControllerStack > 0 (0 > 0)")) << output.toStdString();
    EXPECT_TRUE(parent.childViewControllers().isEmpty());
    EXPECT_TRUE(child.calls.isEmpty());

    // The unmatched "did" did not swallow the next move's announcements.
    parent.addChildViewController(&child);
    EXPECT_EQ(child.calls, (QStringList{"willMove:", "didMove:"}));
}

TEST(UXViewControllerTests, DisposeKeepsViewAndChildren)
{
    Recorder parent;
    Recorder child;
    auto *view = new UXBaseView;
    parent.setView(view);
    parent.addChildViewController(&child);
    parent.dispose();
    EXPECT_TRUE(parent.isDisposed());
    // The same pointer comes back, so disposing neither drops the view nor makes the getter build
    // another.
    EXPECT_EQ(parent.view(), view);
    EXPECT_EQ(parent.childViewControllers().size(), 1);
}
