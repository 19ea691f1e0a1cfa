/*
 * Checks the window controller from opening to destruction: the order of its hooks, the suspension
 * of binding changes, delegate calls, undo clean-up, content view ownership and localised errors.
 * The helper classes record what the controller answers in the middle of an operation, since
 * looking afterwards would miss the temporary states. A controller made through
 * windowControllerWithDelegate is already open, whereas one built directly starts closed. Closing
 * brings teardown and disposal with it, and the checks on failing calls pin down that order.
 */
#include "External/HVKit/CocoaAppkit/CocoaAppkitTestBundle.h"
#include "HVDocument.h"
#include "HVWindowController.h"
#include "HVWindowControllerDelegate.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

using platform::InternalInconsistencyException;

// Records the hooks in the order they run, with what the controller answered meanwhile.
class RecordingWindowController : public HVWindowController
{
public:
    explicit RecordingWindowController(HVWindowControllerDelegate *delegate = nullptr)
        : HVWindowController(delegate)
    {
    }
    // Closing belongs in this destructor: while its body runs, virtual calls still reach the
    // overrides of this class. Once the base destructor runs they no longer do.
    ~RecordingWindowController() override
    {
        // A test may leave a controller open on purpose; the base then reports it.
        if (!isClosed())
            close();
    }

    QString windowNibName() const override { return QStringLiteral("Window"); }
    // Opens the protected base method to the tests. The qualified call skips the override, so
    // nothing is added to calls.
    void teardownBindingsAgain() { HVWindowController::teardownBindings(); }

    QStringList calls;
    // Holds one answer per setup hook that goes through record, in the order the hooks ran.
    QList<bool> handledDuringSetup;
    QLabel *label = nullptr;
    QLineEdit *field = nullptr;

protected:
    // Builds the window in code. Title and Name are lookup keys, which localisation later turns
    // into the shown texts, and the content widget becomes the parent of both child widgets
    // through its layout.
    void loadWindow() override
    {
        calls << QStringLiteral("loadWindow");
        setWindowTitle(QStringLiteral("Title"));
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        label = new QLabel(QStringLiteral("Name"));
        field = new QLineEdit;
        layout->addWidget(label);
        layout->addWidget(field);
        setCentralWidget(content);
    }
    // The setup hooks record before they call the base, so the log shows when a hook was entered
    // and the answer is taken before the base does its part.
    void setupViews() override
    {
        record(QStringLiteral("setupViews"));
        HVWindowController::setupViews();
    }
    void setupLocalisation() override
    {
        record(QStringLiteral("setupLocalisation"));
        HVWindowController::setupLocalisation();
    }
    void setupBindings() override
    {
        record(QStringLiteral("setupBindings"));
        HVWindowController::setupBindings();
    }
    void teardownBindings() override
    {
        calls << QStringLiteral("teardownBindings");
        HVWindowController::teardownBindings();
    }
    void windowDidLoad() override
    {
        calls << QStringLiteral("windowDidLoad");
        HVWindowController::windowDidLoad();
    }

private:
    // Asks during the hook itself, because the suspension is over by the time the opened
    // controller is handed to a test.
    void record(const QString &hook)
    {
        calls << hook;
        handledDuringSetup << shouldHandleBindingChange(nullptr);
    }
};

// Hears the controller's closing and notes what the controller's state was at that moment.
class RecordingWindowDelegate : public HVWindowControllerDelegate
{
public:
    // Writes into the list of the caller, usually the controller's own, so delegate calls and
    // hooks appear in one sequence. The list is borrowed and must outlive the calls.
    explicit RecordingWindowDelegate(QStringList *calls)
        : _calls(calls)
    {
    }
    void windowControllerWillClose(HVWindowController *controller) override
    {
        *_calls << QStringLiteral("willClose");
        disposedAtWillClose = controller->isDisposed();
    }
    void windowControllerDidClose(HVWindowController *controller) override
    {
        *_calls << QStringLiteral("didClose");
        disposedAtDidClose = controller->isDisposed();
    }
    // Both flags start at the opposite of what the close test expects, so a delegate call that
    // never comes fails the test too.
    bool disposedAtWillClose = true;
    bool disposedAtDidClose = false;

private:
    QStringList *_calls;
};

// A document that is also the delegate of its window's controller.
class DelegatingDocument : public HVDocument, public HVWindowControllerDelegate
{
public:
    QString windowNibName() const override { return QStringLiteral("Window"); }
};

// Reports whether its owner handles binding changes while it rearranges.
class ProbingArrayController : public platform::ArrayController
{
public:
    // The question is put before the base rearranges, while the caller is still inside its
    // suspension. Without an owner it behaves like the plain array controller.
    void rearrangeObjects() override
    {
        if (owner)
            handledWhileRearranging = owner->shouldHandleBindingChange(nullptr);
        platform::ArrayController::rearrangeObjects();
    }
    HVWindowController *owner = nullptr;
    // Starts true, so the test cannot pass unless rearranging was really reached with an owner
    // set.
    bool handledWhileRearranging = true;
};

class HVWindowControllerTest : public CocoaAppkitTestBundle
{
};

TEST_F(HVWindowControllerTest, StartsClosedAndUninitialised)
{
    HVWindowController controller;
    EXPECT_TRUE(controller.isClosed());
    EXPECT_FALSE(controller.isCanceled());
    EXPECT_FALSE(controller.isInitialized());
    EXPECT_EQ(controller.disposingState(), 0);
    EXPECT_FALSE(controller.shouldHandleBindingChange(nullptr));
    EXPECT_FALSE(controller.isVisible());
}

TEST_F(HVWindowControllerTest, OpeningRunsTheHooksInOrderWithBindingChangesIgnored)
{
    // Creates and opens the controller in one call; the hooks have already run when it returns,
    // and no separate show is needed.
    const auto controller = HVWindowController::windowControllerWithDelegate<RecordingWindowController>(nullptr);

    EXPECT_EQ(controller->calls, (QStringList{QStringLiteral("loadWindow"), QStringLiteral("setupViews"),
                                              QStringLiteral("setupLocalisation"), QStringLiteral("setupBindings"),
                                              QStringLiteral("windowDidLoad")}));
    // One false for each of the three setup hooks: binding changes are ignored until setup is
    // done, and the check below finds them handled again.
    EXPECT_EQ(controller->handledDuringSetup, (QList<bool>{false, false, false}));
    EXPECT_FALSE(controller->isClosed());
    EXPECT_TRUE(controller->shouldHandleBindingChange(nullptr));
    // The window's texts come from the table named after its layout.
    EXPECT_EQ(controller->windowTitle(), QStringLiteral("Fenêtre"));
    EXPECT_EQ(controller->label->text(), QStringLiteral("Nom"));
    EXPECT_EQ(controller->contentView(), controller->centralWidget());
    EXPECT_TRUE(controller->isVisible());
    // Beginning to close is enough to hide the window and to stop binding changes being handled.
    controller->beginClose();
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(controller->shouldHandleBindingChange(nullptr));
}

TEST_F(HVWindowControllerTest, BindingChangeSuspensionsNestAndCoverRearranging)
{
    const auto controller = HVWindowController::windowControllerWithDelegate<RecordingWindowController>(nullptr);

    // Suspensions are counted, not switched. Two calls with false need two with true: after the
    // first true one suspension is left and the answer is still false, after the second it is
    // true.
    controller->setShouldHandleBindingChange(false);
    controller->setShouldHandleBindingChange(false);
    controller->setShouldHandleBindingChange(true);
    EXPECT_FALSE(controller->shouldHandleBindingChange(nullptr));
    controller->setShouldHandleBindingChange(true);
    EXPECT_TRUE(controller->shouldHandleBindingChange(nullptr));

    ProbingArrayController arrayController;
    arrayController.owner = controller.get();
    controller->updateSortOrderFor(&arrayController);
    // Rearranging ran under a suspension of its own, and the next check shows that it was released
    // again afterwards.
    EXPECT_FALSE(arrayController.handledWhileRearranging);
    EXPECT_TRUE(controller->shouldHandleBindingChange(nullptr));
}

TEST_F(HVWindowControllerTest, CloseTellsTheDelegateAroundTeardownAndDisposalOnce)
{
    const auto controller = HVWindowController::windowControllerWithDelegate<RecordingWindowController>(nullptr);
    RecordingWindowDelegate delegate(&controller->calls);
    controller->setDelegate(&delegate);
    // Drops the entries from opening, so the comparison below sees just the closing sequence.
    controller->calls.clear();

    controller->close();
    EXPECT_EQ(controller->calls, (QStringList{QStringLiteral("willClose"), QStringLiteral("teardownBindings"),
                                              QStringLiteral("didClose")}));
    // The delegate is called on both sides of disposal: at willClose the controller is still
    // usable, at didClose it is already disposed.
    EXPECT_FALSE(delegate.disposedAtWillClose);
    EXPECT_TRUE(delegate.disposedAtDidClose);
    EXPECT_TRUE(controller->isClosed());
    EXPECT_TRUE(controller->isDisposed());
    EXPECT_EQ(controller->delegate(), nullptr);

    // Closing again does nothing.
    controller->setDelegate(&delegate);
    controller->calls.clear();
    controller->close();
    EXPECT_TRUE(controller->calls.isEmpty());
}

TEST_F(HVWindowControllerTest, CancelClosesOnceAndRefusesANewContentView)
{
    const auto controller = HVWindowController::windowControllerWithDelegate<RecordingWindowController>(nullptr);
    controller->calls.clear();
    controller->cancel(nullptr);
    // The second cancel finds the controller already closed, and the single teardown below shows
    // that it is not closed twice.
    controller->cancel(nullptr);
    EXPECT_TRUE(controller->isCanceled());
    EXPECT_EQ(controller->calls.count(QStringLiteral("teardownBindings")), 1);

    QWidget view;
    // A closed controller takes no new content view, and the refused widget must not have been
    // stored before the exception.
    EXPECT_THROW(controller->setContentView(&view), InternalInconsistencyException);
    EXPECT_NE(controller->contentView(), &view);
}

TEST_F(HVWindowControllerTest, FailedChecksRaise)
{
    // No layout name.
    HVWindowController unnamed;
    // The default constructor gives no layout name, so asking for one raises; the next line shows
    // the name passed at construction being returned.
    EXPECT_THROW(unnamed.windowNibName(), InternalInconsistencyException);
    EXPECT_EQ(HVWindowController(QStringLiteral("Window")).windowNibName(), QStringLiteral("Window"));
    // No content view, and none given.
    EXPECT_THROW(unnamed.contentView(), InternalInconsistencyException);
    EXPECT_THROW(unnamed.setContentView(nullptr), InternalInconsistencyException);
    // Tearing the bindings of a closed controller down, and disposing an open one.
    const auto controller = HVWindowController::windowControllerWithDelegate<RecordingWindowController>(nullptr);
    // Disposal requires a closed controller. The refused call does not spoil the close that
    // follows, after which tearing down again is what raises.
    EXPECT_THROW(controller->dispose(), InternalInconsistencyException);
    controller->close();
    EXPECT_THROW(controller->teardownBindingsAgain(), InternalInconsistencyException);
}

TEST_F(HVWindowControllerTest, DestroyingAnOpenControllerReportsAndStillCleansUp)
{
    // The plain class is used on purpose, since the recording subclass closes itself in its
    // destructor and would never reach the base while still open.
    auto controller = std::make_unique<HVWindowController>(QStringLiteral("Window"));
    controller->loadNib();
    ASSERT_FALSE(controller->isClosed());
    int heard = 0;
    // The address is kept as a mere identity, because the controller itself is gone by the time
    // the notification is posted.
    const auto identity = static_cast<const void *>(controller.get());
    platform::NotificationCenter::defaultCenter().addObserver(identity, QStringLiteral("HVWindowControllerTestPing"),
                                                              nullptr, [&heard](const platform::Notification &) { ++heard; });
    // The destructor may not raise; it gives up the registrations made for the controller.
    EXPECT_NO_THROW(controller.reset());
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("HVWindowControllerTestPing"));
    // Zero shows that the registration went with the controller; the block would otherwise have
    // been called for a destroyed object.
    EXPECT_EQ(heard, 0);
}

TEST_F(HVWindowControllerTest, AGivenContentViewStaysWithItsOwner)
{
    QWidget panel;
    // A QPointer turns null when its widget is deleted, so it can be tested after the controller's
    // scope ends without touching freed memory.
    QPointer<QWidget> view = new QWidget(&panel);
    {
        HVWindowController controller(QStringLiteral("Window"));
        controller.setContentView(view);
        EXPECT_EQ(controller.contentView(), view);
    }
    EXPECT_TRUE(view);
    // An unparented view is not the controller's either.
    std::unique_ptr<QWidget> loose = std::make_unique<QWidget>();
    // The unique_ptr still owns the widget. Had the controller deleted it as well, this pointer
    // would be null and the later release would delete it twice.
    QPointer<QWidget> looseView = loose.get();
    {
        HVWindowController controller(QStringLiteral("Window"));
        controller.setContentView(loose.get());
    }
    EXPECT_TRUE(looseView);
}

TEST_F(HVWindowControllerTest, DisposalRemovesTheControllersUndoActionsFromItsDocument)
{
    // Declared before the controller, so the document that serves as its delegate outlives it.
    auto document = std::make_shared<DelegatingDocument>();
    const auto controller = HVWindowController::windowControllerWithDelegate<RecordingWindowController>(document.get());
    // Only a delegate was passed in; the controller finds its document because the delegate is
    // one.
    ASSERT_EQ(controller->document(), document.get());
    EXPECT_EQ(controller->localizedStringForKey(QStringLiteral("Name")), QStringLiteral("Nom"));

    platform::UndoManager *undoManager = document->undoManager();
    // With grouping by event off, the group is opened and closed explicitly and is complete at
    // once, without waiting for the event loop.
    undoManager->setGroupsByEvent(false);
    bool undone = false;
    undoManager->beginUndoGrouping();
    // The cast to HVWindowController before the cast to void pins down which address identifies
    // the target. Undo actions are removed by that address, and with base classes involved a
    // pointer to another part of the object could differ.
    undoManager->registerUndo(static_cast<const void *>(static_cast<HVWindowController *>(controller.get())),
                              [&undone] { undone = true; });
    undoManager->endUndoGrouping();
    controller->close();
    // Removing the actions may leave nothing to undo, so the call is guarded. If a group is left,
    // undoing it must still not run the controller's action.
    if (undoManager->canUndo())
        undoManager->undo();
    EXPECT_FALSE(undone);
}

TEST_F(HVWindowControllerTest, CommitEditingTakesTheFocusFromTheEditedField)
{
    const auto controller = HVWindowController::windowControllerWithDelegate<RecordingWindowController>(nullptr);
    // With no field being edited there is nothing to commit, and that counts as success.
    EXPECT_TRUE(controller->commitEditing());

    controller->show();
    controller->activateWindow();
    controller->field->setFocus();
    // Focus depends on the platform's window system; without it the check below would say nothing
    // about commitEditing, so the test is skipped.
    if (controller->focusWidget() != controller->field)
        GTEST_SKIP() << "the platform gives no focus to the window";
    EXPECT_TRUE(controller->commitEditing());
    // Losing the focus is what makes a field finish its editing, so no widget may hold it
    // afterwards.
    EXPECT_EQ(controller->focusWidget(), nullptr);
}

TEST_F(HVWindowControllerTest, ErrorsCarryTheLocalisedTextsInTheApplicationsDomain)
{
    HVWindowController controller(QStringLiteral("Window"));
    const platform::Error error = controller.errorWithDescription(QStringLiteral("Failed"), QStringLiteral("Retry"));
    EXPECT_EQ(error.domain(), QStringLiteral("CocoaAppkitTests"));
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Échec"));
    EXPECT_EQ(error.localizedRecoverySuggestion(), QStringLiteral("Réessayer"));

    // Without a description the error carries no texts at all, and even the given recovery
    // suggestion is left out.
    EXPECT_TRUE(controller.errorWithDescription(QString(), QStringLiteral("Retry")).userInfo().isEmpty());
    // The other way round the description stands alone, and no empty entry is made for the missing
    // suggestion.
    EXPECT_EQ(controller.errorWithDescription(QStringLiteral("Failed"), QString()).userInfo().keys(),
              QStringList{platform::Error::LocalizedDescriptionKey});
    // A null key gives a null string back, which can be told from a text that is merely empty.
    EXPECT_TRUE(controller.localizedStringForKey(QString()).isNull());
}

} // namespace
