/*
 * Follows view controllers through opening, appearing, closing and disposal, alone, on a
 * navigation stack and in a context. Controllers register with a context, contexts are pushed on a
 * coordinator, and a controller reaches the coordinator through its context. The recording classes
 * append to one shared string log, so a comparison of the log checks the order of calls across
 * objects. Failed checks do not stop the program: capturedReports gathers their text and the tests
 * then look at the state that is left. The last tests cover error alerts and a grid cell.
 */
#include "HVViewController.h"

#include "HVGridLayoutViewCell.h"
#include "HVNavigationController.h"
#include "HVStringLocalizer.h"
#include "HVViewControllerContext.h"
#include "HVViewControllerContextCoordinator.h"
#include "HVViewStyle.h"
#include "UXDispatchingAlertView.h"
#include "ViewControllerTestSupport.h"

#include "Platform/Foundation/Bundle.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace HVViewControllerTests {

using viewcontrollertest::capturedReports;
using viewcontrollertest::RecordingController;

// A context that logs what the coordinator and the controllers tell it.
class RecordingContext : public HVViewControllerContext
{
public:
    // The log is borrowed, not owned, and has to outlive the context. With no log the context only
    // keeps what awoke it.
    explicit RecordingContext(QStringList *log = nullptr)
        : _log(log)
    {
    }
    void willCloseViewController(HVViewController *viewController) override
    {
        if (_log)
            _log->append(QStringLiteral("context willClose %1").arg(viewController->identifier()));
    }
    void awakeFromContext(const std::shared_ptr<HVViewControllerContext> &context, qint64 state) override
    {
        // Holds a shared reference, so the popped context can still be compared and examined after
        // it has left the coordinator's stack.
        awokenFrom = context;
        awokenState = state;
        if (_log)
            _log->append(QStringLiteral("context awake %1").arg(state));
    }

    std::shared_ptr<HVViewControllerContext> awokenFrom;
    qint64 awokenState = 0;

protected:
    // Supplies the object for clone(), which is why a clone can be cast back to RecordingContext.
    // The new context writes to the same log.
    std::shared_ptr<HVViewControllerContext> makeContext() const override
    {
        return std::make_shared<RecordingContext>(_log);
    }

private:
    QStringList *_log;
};

// Adds nothing but a distinct type, so that a dynamic cast can tell which class the shared
// coordinator was made from.
class SpecialCoordinator : public HVViewControllerContextCoordinator
{
};

// Returns the concrete type, so tests can read awokenFrom and awokenState without a cast.
std::shared_ptr<RecordingContext> makeContext(QStringList *log = nullptr)
{
    return std::make_shared<RecordingContext>(log);
}


TEST(HVViewController, ANewControllerIsClosedAndDisposesQuietly)
{
    QString reports;
    {
        HVViewController controller;
        EXPECT_TRUE(controller.isClosed());
        EXPECT_FALSE(controller.isVisible());
        EXPECT_FALSE(controller.isCancelled());
        EXPECT_TRUE(controller.isInitialized());
        // Expects canClose() to be true for a controller that is on no navigation stack.
        EXPECT_FALSE(controller.canClose() == false);
        reports = capturedReports([&] { controller.dispose(); });
        EXPECT_TRUE(controller.isDisposed());
        // The qualified call asks the base class itself, so both levels have to agree that dispose
        // has happened.
        EXPECT_TRUE(controller.UXViewController::isDisposed());
        // Disposing a second time must be as quiet as the first; both captures are joined and have
        // to be empty.
        reports += capturedReports([&] { controller.dispose(); });
    }
    EXPECT_TRUE(reports.isEmpty()) << reports.toStdString();
}

TEST(HVViewController, OpenCancelAndAppearanceStates)
{
    QStringList log;
    auto *controller = new RecordingController(QStringLiteral("a"), &log);
    int appearances = 0;
    controller->setViewDidAppearBlock([&appearances] { ++appearances; });

    controller->open();
    EXPECT_FALSE(controller->isClosed());
    // Appearance calls are not merged: two calls run the block twice and leave two entries in the
    // log.
    controller->viewDidAppear(false);
    controller->viewDidAppear(false);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(appearances, 2);
    // Disappearing only ends the visible state. The controller stays open until it is cancelled or
    // closed.
    controller->viewWillDisappear(false);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(controller->isClosed());

    // Cancelling also closes and disposes: the bindings are torn down and the appearance block is
    // dropped.
    controller->cancel();
    EXPECT_TRUE(controller->isCancelled());
    EXPECT_TRUE(controller->isClosed());
    EXPECT_TRUE(controller->isDisposed());
    EXPECT_FALSE(controller->viewDidAppearBlock());
    // The 0 at the end of the appearance entries goes with the false passed to those calls; an
    // animated change logs 1.
    EXPECT_EQ(log, QStringList({"a didAppear 0", "a didAppear 0", "a willDisappear 0", "a teardownBindings"}));

    // open clears the cancelled mark again.
    controller->open();
    EXPECT_FALSE(controller->isCancelled());
    // Closed before the delete, because destroying a controller that is still open is reported.
    controller->close();
    delete controller;
}

TEST(HVViewController, ShowingTheWidgetMakesItVisibleAndOpen)
{
    HVViewController controller;
    controller.resize(50, 50);
    // There is no call to open() here: showing the widget opens the controller, so it has to be
    // closed again before the scope ends.
    controller.show();
    EXPECT_TRUE(controller.isVisible());
    EXPECT_FALSE(controller.isClosed());
    EXPECT_TRUE(controller.isVisibleView(controller.view()));
    controller.close();
    EXPECT_TRUE(controller.isClosed());
}

TEST(HVViewController, DestroyingAnOpenControllerIsReported)
{
    auto *controller = new HVViewController;
    controller->open();
    const QString reports = capturedReports([&] { delete controller; });
    // The report quotes the failed condition, so the test depends on the exact wording of that
    // check.
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for _isClosed"))) << reports.toStdString();
}

TEST(HVViewController, BindingsAreSetUpWhenTheViewIsBuiltOrAtAwakeInAContext)
{
    QStringList log;
    RecordingController plain(QStringLiteral("plain"), &log);
    // Without a context, building the view sets up the bindings. The awake() that follows must not
    // set them up again, hence a single entry.
    plain.view();
    plain.awake();
    EXPECT_EQ(log, QStringList({"plain setupBindings"}));
    EXPECT_TRUE(plain.isAwake());

    log.clear();
    RecordingController inContext(QStringLiteral("context"), &log);
    inContext.usesContext = true;
    bool configured = false;
    // In a context the order is: load the view, run this block, set up the bindings. Inside the
    // block the view is there and the log is still empty, so the block can prepare the controller
    // before any binding reads from it.
    inContext.configureForAwake([&] {
        configured = true;
        EXPECT_TRUE(inContext.UXViewController::isViewLoaded());
        EXPECT_TRUE(log.isEmpty());
    });
    EXPECT_TRUE(configured);
    EXPECT_EQ(log, QStringList({"context setupBindings"}));
    EXPECT_TRUE(inContext.isAwake());
}

TEST(HVViewController, TheViewIsLocalisedWhenItLoads)
{
    struct LocalizingController : HVViewController
    {
        QString localizedStringForKey(const QString &key) override
        {
            // Only "nameKey" is answered here. Other keys go on to the base class, which the last
            // check of this test relies on.
            return key == QLatin1String("nameKey") ? QStringLiteral("Name") : HVViewController::localizedStringForKey(key);
        }
        void loadView() override
        {
            auto *view = new QWidget;
            auto *field = new QLineEdit(view);
            // Puts the key itself into the field. Loading the view replaces it with the text that
            // localizedStringForKey gives for it.
            field->setPlaceholderText(QStringLiteral("nameKey"));
            field->setObjectName(QStringLiteral("field"));
            setView(view);
        }
    };
    LocalizingController controller;
    // The first call of view() loads the view, so the placeholder is already translated when the
    // field is found.
    auto *field = controller.view()->findChild<QLineEdit *>(QStringLiteral("field"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Name"));
    // A key the framework's table does not know comes back as it is.
    EXPECT_EQ(controller.localizedStringForKey(QStringLiteral("noSuchKeyAnywhere")), QStringLiteral("noSuchKeyAnywhere"));
}

TEST(HVViewController, ClosingOnANavigationController)
{
    QStringList log;
    QWidget container;
    container.resize(200, 100);
    auto *root = new RecordingController(QStringLiteral("root"), &log);
    root->setIdentifier(QStringLiteral("root"));
    HVNavigationController navigation(root);
    navigation.setContainerView(&container);
    navigation.viewWillAppear(false);
    auto *middle = new RecordingController(QStringLiteral("middle"), &log);
    middle->setIdentifier(QStringLiteral("middle"));
    auto *top = new RecordingController(QStringLiteral("top"), &log);
    top->setIdentifier(QStringLiteral("top"));
    // Together with the next push this makes the stack root, middle, top, which the closing steps
    // below start from.
    navigation.pushViewController(middle, false);
    navigation.pushViewController(top, false);

    // The only controller cannot close; here, the root while it is alone is shown by a second
    // navigation controller.
    auto *lonely = new RecordingController(QStringLiteral("lonely"), &log);
    {
        // The inner scope ends this navigation controller before its only controller is deleted,
        // so lonely outlives it and is deleted by hand.
        HVNavigationController alone(lonely);
        EXPECT_FALSE(lonely->canClose());
        // As canClose() is false, close() does nothing: lonely is neither disposed nor taken off
        // the stack.
        lonely->close();
        EXPECT_FALSE(lonely->isDisposed());
        EXPECT_EQ(alone.viewControllers().count(), 1);
    }
    delete lonely;

    // Below the top: closed and disposed, nothing popped.
    log.clear();
    // A QPointer becomes null when its object is deleted, so the two guards show at the end which
    // controller is gone.
    QPointer<RecordingController> middleGuard = middle;
    middle->open();
    middle->close();
    EXPECT_TRUE(middle->isDisposed());
    // The closed controller keeps its place: the count is still 3, and middle can become the top
    // controller later although it is disposed.
    EXPECT_EQ(navigation.viewControllers().count(), 3);
    EXPECT_EQ(navigation.topViewController(), top);
    EXPECT_EQ(log, QStringList({"middle teardownBindings"}));

    // On top: popped (animated, so the appearance ends later), the new top told before and after
    // the teardown, then disposed.
    log.clear();
    QPointer<RecordingController> topGuard = top;
    // Here close() works through the navigation controller. Although middle was disposed above, it
    // is the next one down and so gets the appearance and closing calls of a new top.
    top->close();
    EXPECT_EQ(navigation.topViewController(), middle);
    EXPECT_EQ(log, QStringList({"top willDisappear 1", "middle willAppear 1", "middle willClose top",
                                "top teardownBindings", "middle didClose top"}));
    EXPECT_TRUE(top->isDisposed());
    EXPECT_TRUE(top->isClosed());
    // Closing does not cut this link at once; the object exists until its deferred deletion is
    // carried out.
    EXPECT_EQ(top->navigationController(), &navigation);
    QApplication::processEvents();
    // Objects passed to deleteLater() wait for an event loop, and a test has none running. Sending
    // the DeferredDelete events by hand deletes top now. The controller closed below the top is
    // not deleted by this.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(topGuard.isNull());
    EXPECT_TRUE(middleGuard);
}

TEST(HVViewController, ClosingInAContextTellsTheContext)
{
    QStringList log;
    auto context = makeContext(&log);
    RecordingController controller(QStringLiteral("c"), &log);
    controller.setIdentifier(QStringLiteral("c"));
    controller.usesContext = true;
    // Registering also sets the controller's link to the context, and through that link close()
    // finds whom to tell.
    context->registerViewController(&controller);
    EXPECT_EQ(controller.controllerContext(), context);
    controller.open();
    controller.close();
    // The context is told before the bindings are torn down, so it still meets a working
    // controller.
    EXPECT_EQ(log, QStringList({"context willClose c", "c teardownBindings"}));
    context->dispose();
}

TEST(HVViewController, TheFocusLeavesAClosingView)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *controller = new HVViewController(&window);
    controller->view();
    auto *inner = new QLineEdit(controller);
    window.show();
    // QApplication::focusWidget() answers only for the active window, so the window is shown and
    // activated before the inner field takes the focus.
    QApplication::setActiveWindow(&window);
    inner->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), inner);
    controller->close();
    EXPECT_NE(QApplication::focusWidget(), inner);
    // A window remembers its focus widget by itself and gives it the focus again when it is
    // activated. Clearing only the application's focus would let the closed view get it back.
    EXPECT_NE(window.focusWidget(), inner);
    field->setFocus();
    // The focus is now on a field outside the controller, and closing the controller again must
    // leave it there.
    controller->close();
    EXPECT_EQ(QApplication::focusWidget(), field);

    // The window's own focus counts, also while another window is active.
    QWidget other;
    auto *second = new HVViewController(&other);
    second->view();
    auto *secondField = new QLineEdit(second);
    // This window is never shown, so setFocus() only records the field as the window's own focus
    // widget. Closing has to clear that record too.
    secondField->setFocus();
    EXPECT_EQ(other.focusWidget(), secondField);
    second->close();
    EXPECT_NE(other.focusWidget(), secondField);
}

TEST(HVViewController, ContextCoordinatorNeedsAContext)
{
    HVViewController controller;
    std::shared_ptr<HVViewControllerContextCoordinator> coordinator;
    // Without a context the lookup is reported and answers null.
    const QString reports = capturedReports([&] { coordinator = controller.contextCoordinator(); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for self.controllerContext != nil")));
    EXPECT_FALSE(coordinator);

    auto owner = std::make_shared<HVViewControllerContextCoordinator>();
    auto context = makeContext();
    // Pushing gives the context its coordinator and registering gives the controller its context.
    // The lookup follows these two links, so both steps are needed before it can succeed.
    owner->pushContext(context);
    context->registerViewController(&controller);
    EXPECT_EQ(controller.contextCoordinator(), owner);
    // Deregistering clears the controller's link to the context, which disposing the context does
    // not do.
    context->deregisterViewController(&controller);
    EXPECT_FALSE(controller.controllerContext());
    owner->dispose();
}

TEST(HVViewControllerContext, RegistrationTable)
{
    auto context = makeContext();
    HVViewController a;
    HVViewController b;
    context->registerViewController(&a);
    // A second registration is reported and ignored: the table still holds one entry for the
    // controller.
    const QString twice = capturedReports([&] { context->registerViewController(&a); });
    EXPECT_TRUE(twice.contains(QStringLiteral("#ensure failed for !([_viewControllers containsObject:aViewController])")));
    EXPECT_EQ(context->viewControllers().count(), 1);
    EXPECT_TRUE(context->hasRegisteredViewController(&a));
    EXPECT_FALSE(context->hasRegisteredViewController(&b));

    const QString unknown = capturedReports([&] { context->deregisterViewController(&b); });
    EXPECT_TRUE(unknown.contains(QStringLiteral("#ensure failed for [_viewControllers containsObject:aViewController]")));
    const QString none = capturedReports([&] { context->registerViewController(nullptr); });
    EXPECT_TRUE(none.contains(QStringLiteral("#ensure failed for aViewController != nil")));

    // Disposing forgets the controllers; their link to the context stays.
    context->dispose();
    EXPECT_EQ(a.controllerContext(), context);
    // Asking a disposed context is itself reported and answers false, so the query has to run
    // inside the capture.
    const QString disposed = capturedReports([&] { EXPECT_FALSE(context->hasRegisteredViewController(&a)); });
    EXPECT_TRUE(disposed.contains(QStringLiteral("#ensure failed for !([self isDisposed])")));
    // Dispose left the controller pointing at the context, so the link is cut by hand here.
    a.setControllerContext(nullptr);
}

TEST(HVViewControllerContext, CloneKeepsTheCoordinatorAndTheClass)
{
    auto coordinator = std::make_shared<HVViewControllerContextCoordinator>();
    auto context = makeContext();
    // The state, the cleanup block and the registered controller are set so that the clone can be
    // seen to start without them: its state is 0, its block is empty and it has no controllers.
    context->setState(7);
    context->setRollbackCleanupBlock([] {});
    coordinator->pushContext(context);
    HVViewController controller;
    context->registerViewController(&controller);

    const auto copy = context->clone();
    EXPECT_TRUE(std::dynamic_pointer_cast<RecordingContext>(copy));
    // The clone gets the coordinator directly, without having been pushed on the stack.
    EXPECT_EQ(copy->contextCoordinator(), coordinator);
    EXPECT_EQ(copy->state(), 0u);
    EXPECT_FALSE(copy->rollbackCleanupBlock());
    EXPECT_TRUE(copy->viewControllers().isEmpty());

    // The base class only reports these two calls, once each, which gives the count of 2.
    // Execution goes on, and the undo manager is null.
    const QString abstract = capturedReports([&] {
        EXPECT_EQ(context->undoManager(), nullptr);
        context->migrateFromContext(copy, QVariant());
    });
    EXPECT_EQ(abstract.count(QStringLiteral("ABSTRACT")), 2);

    auto orphan = makeContext();
    // A context takes the clone's coordinator from its own, so cloning one that was never pushed
    // is reported.
    const QString noCoordinator = capturedReports([&] { orphan->clone(); });
    EXPECT_TRUE(noCoordinator.contains(QStringLiteral("#ensure failed for self.contextCoordinator != nil")));
    context->deregisterViewController(&controller);
    coordinator->dispose();
}

TEST(HVViewControllerContextCoordinator, StateStack)
{
    auto coordinator = std::make_shared<HVViewControllerContextCoordinator>();
    // The answer for an empty stack is -1 and comes without popping anything.
    EXPECT_EQ(coordinator->topState(), -1);
    coordinator->pushState(5);
    EXPECT_EQ(coordinator->topState(), 5);
    qint64 popped = 0;
    // Popping the only number is reported, with the count in the text (1 > 1), yet the number is
    // still removed and returned: 5 comes back and the stack is empty.
    const QString reports = capturedReports([&] { popped = coordinator->popState(); });
    EXPECT_TRUE(reports.contains(QStringLiteral("[_stateStack count] > 1 (1 > 1)"))) << reports.toStdString();
    EXPECT_EQ(popped, 5);
    EXPECT_EQ(coordinator->topState(), -1);

    coordinator->pushState(1);
    coordinator->pushState(2);
    // With two numbers on the stack the pop is quiet and leaves the 1 below.
    const QString quiet = capturedReports([&] { EXPECT_EQ(coordinator->popState(), 2); });
    EXPECT_TRUE(quiet.isEmpty());
    // Numbers are kept as 32-bit integers.
    coordinator->pushState(0x100000003LL);
    // 0x100000003 is 2^32 + 3; the low 32 bits, 3, are what remains.
    EXPECT_EQ(coordinator->topState(), 3);
}

TEST(HVViewControllerContextCoordinator, ContextStack)
{
    QStringList log;
    auto coordinator = std::make_shared<HVViewControllerContextCoordinator>();
    EXPECT_FALSE(coordinator->hasContext());
    auto bottom = makeContext(&log);
    auto top = makeContext(&log);
    coordinator->pushContext(bottom);
    // One number goes with each context, 10 with bottom and 11 with top, so that the combined pop
    // can take one entry from both stacks.
    coordinator->pushState(10);
    coordinator->pushContext(top);
    coordinator->pushState(11);
    EXPECT_TRUE(coordinator->hasContext());
    EXPECT_EQ(coordinator->topContext(), top);
    EXPECT_EQ(top->contextCoordinator(), coordinator);

    // A context that has a coordinator already is reported.
    const QString owned = capturedReports([&] { coordinator->pushContext(top); });
    EXPECT_TRUE(owned.contains(QStringLiteral("#ensure failed for aContext.contextCoordinator == nil")));
    // The refused push leaves the stack as it was, with two contexts.
    EXPECT_EQ(coordinator->contextCount(), 2);

    bool blockRan = false;
    // The block runs first. Then the context below is awoken with the popped context and the
    // popped number, 11, rather than with the 10 that is now on top. The popped context ends up
    // disposed and without a coordinator.
    coordinator->popContextAndStateWithBlock([&] {
        blockRan = true;
        log.append(QStringLiteral("block"));
    });
    EXPECT_TRUE(blockRan);
    EXPECT_EQ(log, QStringList({"block", "context awake 11"}));
    EXPECT_EQ(bottom->awokenFrom, top);
    EXPECT_EQ(bottom->awokenState, 11);
    EXPECT_TRUE(top->isDisposed());
    EXPECT_FALSE(top->contextCoordinator());
    EXPECT_EQ(coordinator->topContext(), bottom);
    EXPECT_EQ(coordinator->topState(), 10);

    // Popping the last context is reported and still removes it.
    std::shared_ptr<HVViewControllerContext> last;
    const QString reports = capturedReports([&] { last = coordinator->popContext(); });
    EXPECT_TRUE(reports.contains(QStringLiteral("[_contextsStack count] > 1 (1 > 1)"))) << reports.toStdString();
    EXPECT_EQ(last, bottom);
    EXPECT_FALSE(coordinator->hasContext());
    // Asking an empty stack for its top is reported and answers null; hasContext() is the quiet
    // way to find out.
    const QString empty = capturedReports([&] { EXPECT_FALSE(coordinator->topContext()); });
    EXPECT_TRUE(empty.contains(QStringLiteral("[_contextsStack count] > 0 (0 > 0)")));
}

TEST(HVViewControllerContextCoordinator, NamedContextsAndDispose)
{
    auto coordinator = std::make_shared<HVViewControllerContextCoordinator>();
    auto named = makeContext();
    auto other = makeContext();
    // Naming a context gives it the coordinator, just as pushing does, so a named context cannot
    // be pushed without a report.
    coordinator->setContextForName(named, QStringLiteral("editor"));
    EXPECT_EQ(coordinator->contextForName(QStringLiteral("editor")), named);
    EXPECT_EQ(named->contextCoordinator(), coordinator);
    EXPECT_FALSE(coordinator->contextForName(QStringLiteral("nothing")));
    // A name that is taken is not replaced: the call is reported and the first context stays under
    // "editor".
    const QString taken = capturedReports([&] { coordinator->setContextForName(other, QStringLiteral("editor")); });
    EXPECT_TRUE(taken.contains(QStringLiteral("#ensure failed for [_contextsDict objectForKey:aName] == nil")));
    EXPECT_EQ(coordinator->contextForName(QStringLiteral("editor")), named);

    auto stacked = makeContext();
    coordinator->pushContext(stacked);
    // Dispose treats the two collections differently: contexts on the stack are disposed, while
    // named ones are only forgotten and stay usable for whoever still holds them.
    coordinator->dispose();
    EXPECT_TRUE(coordinator->isDisposed());
    EXPECT_TRUE(stacked->isDisposed());
    EXPECT_FALSE(named->isDisposed());
    EXPECT_FALSE(coordinator->hasContext());
    EXPECT_FALSE(coordinator->contextForName(QStringLiteral("editor")));
}

TEST(HVViewControllerContextCoordinator, RollbackRunsTheCleanupAndAbstractsReport)
{
    auto coordinator = std::make_shared<HVViewControllerContextCoordinator>();
    auto context = makeContext();
    int cleanups = 0;
    context->setRollbackCleanupBlock([&cleanups] { ++cleanups; });
    // Committing leaves the cleanup block alone; only the rollback below runs it, once.
    coordinator->performCommitContext(context);
    EXPECT_EQ(cleanups, 0);
    coordinator->performRollbackContext(context);
    EXPECT_EQ(cleanups, 1);

    // The base class has no answer for these two calls: each adds one report and gives an empty
    // result.
    const QString reports = capturedReports([&] {
        EXPECT_FALSE(coordinator->pushContextForState(3, context));
        EXPECT_EQ(coordinator->undoManager(), nullptr);
    });
    EXPECT_EQ(reports.count(QStringLiteral("ABSTRACT")), 2);
}

TEST(HVViewControllerContextCoordinator, TheFirstClassToAskMakesTheSharedCoordinator)
{
    // The class of the first request decides the type. An earlier request in the same process for
    // a shared coordinator of another class would make the cast below fail.
    const auto first = HVViewControllerContextCoordinator::sharedCoordinatorOfClass<SpecialCoordinator>();
    EXPECT_TRUE(std::dynamic_pointer_cast<SpecialCoordinator>(first));
    EXPECT_EQ(HVViewControllerContextCoordinator::sharedCoordinator(), first);
}

TEST(HVViewControllerContextCoordinator, Errors)
{
    auto coordinator = std::make_shared<HVViewControllerContextCoordinator>();
    const platform::Error error = coordinator->errorWithDescription(QStringLiteral("someDescription"),
                                                                    QStringLiteral("someSuggestion"));
    // The domain is the last part of the bundle identifier between dots: "a.b.c" would give "c".
    EXPECT_EQ(error.domain(), platform::Bundle::main().bundleIdentifier().split(QLatin1Char('.')).last());
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.userInfo().value(platform::Error::LocalizedDescriptionKey).toString(), QStringLiteral("someDescription"));
    EXPECT_EQ(error.userInfo().value(platform::Error::LocalizedRecoverySuggestionKey).toString(),
              QStringLiteral("someSuggestion"));

    // Collects the non-empty label texts of an alert, so the checks do not depend on which label
    // shows which text.
    auto labelTexts = [](const std::shared_ptr<UXDispatchingAlertView> &alert) {
        QStringList texts;
        for (QLabel *label : alert->alert()->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts.append(label->text());
        return texts;
    };

    // With a description only, the description is the title.
    auto plain = coordinator->alertViewForError(error);
    EXPECT_TRUE(labelTexts(plain).contains(QStringLiteral("someDescription")));
    EXPECT_TRUE(labelTexts(plain).contains(QStringLiteral("someSuggestion")));
    plain->dispose();

    // Neither a failure reason nor a description: the generic title and every text there is.
    const platform::Error bare(QStringLiteral("Domain"), 4,
                               {{platform::Error::LocalizedDescriptionKey, QString()},
                                {platform::Error::LocalizedRecoverySuggestionKey, QStringLiteral("Try again.")}});
    // The description key is present but holds an empty string, which counts as having no
    // description, so the generic title is chosen.
    auto generic = coordinator->alertViewForError(bare);
    const QStringList texts = labelTexts(generic);
    // Looks the title up by its key instead of spelling it out, so the check holds in any
    // language. The cast gives the null delegate its type.
    const QString genericTitle = HVStringLocalizer::localize(QStringLiteral("errorOccured"),
                                                             static_cast<HVStringLocalizerDelegate *>(nullptr));
    EXPECT_TRUE(texts.contains(genericTitle)) << texts.join(QLatin1Char('|')).toStdString();
    // Where nothing matches, value(0) gives an empty string, so a missing message fails the checks
    // below instead of reading past the list.
    const QString message = texts.filter(QStringLiteral("Try again.")).value(0);
    // The empty description still takes its place at the start, so the text opens with the blank
    // line that would have followed it. Then come the suggestion and, in braces, the user info
    // with its key names.
    EXPECT_TRUE(message.startsWith(QStringLiteral("\n\nTry again.\n\n{"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("NSLocalizedRecoverySuggestion")));
    generic->dispose();
}

TEST(HVGridLayoutViewCell, OwnsALayoutAndDropsItsStyleOnDispose)
{
    HVGridLayoutViewCell cell(QRectF(0, 0, 120, 30));
    ASSERT_TRUE(cell.viewLayout());
    EXPECT_EQ(cell.viewLayout()->columnCount(), 1);
    EXPECT_TRUE(cell.isInitialized());
    EXPECT_EQ(cell.size(), QSize(120, 30));
    cell.setViewStyle(HVViewStyle::sharedDefaultStyle());
    cell.setCellWidth(80);
    EXPECT_EQ(cell.cellWidth(), 80);

    // A weak pointer does not keep the layout alive, so the last check proves that the layout is
    // still held elsewhere after dispose and reset.
    const std::weak_ptr<HVViewLayout> layout = cell.viewLayout();
    cell.dispose();
    EXPECT_TRUE(cell.isDisposed());
    EXPECT_EQ(cell.viewStyle(), nullptr);
    // Resetting a disposed cell is allowed and leaves it initialized.
    cell.reset();
    EXPECT_TRUE(cell.isInitialized());
    EXPECT_FALSE(layout.expired());
}

} // namespace HVViewControllerTests
