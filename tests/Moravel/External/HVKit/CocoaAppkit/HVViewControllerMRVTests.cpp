/*
 * Checks the life of a view controller: building its view on demand, showing and hiding, closing,
 * cancelling and disposing, and looking up localised texts. A recording subclass builds the view
 * in code and logs its hooks in one list, from which the tests read the order and number of calls.
 * Closed, visible and disposed are separate states here, and the tests check how they move apart.
 */
#include "External/HVKit/CocoaAppkit/CocoaAppkitTestBundle.h"
#include "HVViewControllerMRV.h"

#include "TestSupport.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

class RecordingViewController : public HVViewControllerMRV
{
public:
    RecordingViewController()
        : HVViewControllerMRV(QStringLiteral("Window"), &platform::Bundle::named(QStringLiteral("CocoaAppkitTests")))
    {
    }

    // One list for the different hooks, so their relative order can be compared as well as their
    // number.
    QStringList calls;
    QLabel *label = nullptr;

    void viewDidLoad() override
    {
        calls << QStringLiteral("viewDidLoad");
        HVViewControllerMRV::viewDidLoad();
    }
    // The two binding hooks only log and do not call the base, so the counts reflect how often the
    // base class invokes them.
    void setupBindings() override { calls << QStringLiteral("setupBindings"); }
    void teardownBindings() override { calls << QStringLiteral("teardownBindings"); }

protected:
    // The layout is created on the view, so adding the label also makes the view its parent, and
    // label is valid just as long as the view. Its text is a lookup key that localisation
    // replaces.
    void loadView() override
    {
        calls << QStringLiteral("loadView");
        auto *view = new QWidget;
        auto *layout = new QVBoxLayout(view);
        label = new QLabel(QStringLiteral("Failed"));
        layout->addWidget(label);
        setView(view);
    }
};

class HVViewControllerMRVTest : public CocoaAppkitTestBundle
{
};

TEST_F(HVViewControllerMRVTest, BuildsLocalisesAndBindsItsViewOnce)
{
    RecordingViewController controller;
    EXPECT_TRUE(controller.isInitialized());
    EXPECT_TRUE(controller.isClosed());
    QWidget *view = controller.view();
    // The second request returns the same widget, and the list below shows that no hook ran again
    // for it.
    EXPECT_EQ(controller.view(), view);
    EXPECT_EQ(controller.calls,
              (QStringList{QStringLiteral("loadView"), QStringLiteral("viewDidLoad"), QStringLiteral("setupBindings")}));
    // Looked up through the controller, which asks the default table.
    EXPECT_EQ(controller.label->text(), QStringLiteral("It failed"));
    controller.awake();
    EXPECT_TRUE(controller.isInitialized());
}

TEST_F(HVViewControllerMRVTest, AppearingOpensAndDisappearingHides)
{
    RecordingViewController controller;
    controller.view();
    controller.show();
    EXPECT_TRUE(controller.isVisible());
    EXPECT_FALSE(controller.isClosed());
    EXPECT_TRUE(controller.isVisibleView(controller.label));
    controller.hide();
    // Hiding is not closing: the controller is no longer visible but still counts as open.
    EXPECT_FALSE(controller.isVisible());
    EXPECT_FALSE(controller.isClosed());
    EXPECT_FALSE(controller.isVisibleView(nullptr));
    // A widget outside the controller's view, to contrast with the label inside it that was
    // reported visible above.
    QWidget loose;
    EXPECT_FALSE(controller.isVisibleView(&loose));
}

TEST_F(HVViewControllerMRVTest, CancelClosesAndDisposesAndOpenReopensButStaysDisposed)
{
    RecordingViewController controller;
    controller.open(nullptr);
    EXPECT_FALSE(controller.isClosed());
    controller.cancel(nullptr);
    EXPECT_TRUE(controller.isCancelled());
    EXPECT_TRUE(controller.isClosed());
    EXPECT_FALSE(controller.isVisible());
    EXPECT_TRUE(controller.isDisposed());
    // The teardown ran for the close and again for the disposal.
    EXPECT_EQ(controller.calls.count(QStringLiteral("teardownBindings")), 2);

    // Opening again clears the cancelled and closed states, while disposal is one-way and stays
    // set.
    controller.open(nullptr);
    EXPECT_FALSE(controller.isCancelled());
    EXPECT_FALSE(controller.isClosed());
    EXPECT_TRUE(controller.isDisposed());
}

TEST_F(HVViewControllerMRVTest, DisposeDropsTheParentController)
{
    RecordingViewController parent;
    RecordingViewController child;
    child.setParentViewController(&parent);
    child.setIdentifier(QStringLiteral("child"));
    // Closing leads to disposal, which clears the link to the parent but leaves the identifier.
    // The child is declared after the parent and so is destroyed before it.
    child.closeView(nullptr);
    EXPECT_EQ(child.parentViewController(), nullptr);
    EXPECT_EQ(child.identifier(), QStringLiteral("child"));
}

TEST_F(HVViewControllerMRVTest, ErrorsAreLookedUpThroughTheController)
{
    RecordingViewController controller;
    const platform::Error error = controller.errorWithDescription(QStringLiteral("Failed"), QStringLiteral("Retry"));
    EXPECT_EQ(error.domain(), QStringLiteral("CocoaAppkitTests"));
    EXPECT_EQ(error.code(), 0);
    // The controller's own lookup (the default table) answers first.
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("It failed"));
    EXPECT_EQ(error.localizedRecoverySuggestion(), QStringLiteral("Try again"));
    // A view made from a widget given at creation.
    auto *given = new QLabel(QStringLiteral("Name"));
    // The tag argument selects the constructor that takes a finished widget; the view counts as
    // loaded and is handed back unchanged.
    HVViewControllerMRV withView(HVViewControllerMRV::WithView{}, given);
    EXPECT_EQ(withView.view(), given);
    EXPECT_TRUE(withView.isViewLoaded());
}

} // namespace
