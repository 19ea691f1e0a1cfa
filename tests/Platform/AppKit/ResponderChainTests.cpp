/*
 * Checks how actions find their target, how items are enabled and how windows become main, using
 * recorders in place of real views. The usual path runs from the focus widget up through its
 * parents to the window, then to the document, the application delegate and the shared document
 * controller. Most tests build a ChainFixture, activate it so that the chain has a focus widget to
 * start from, fill the `handled` sets, and then read `performed` and `senders` to see who acted.
 * The application's delegate, main window, beep handler and uncaught exception handler are global
 * state, so the fixture and helper structs put them back in their destructors.
 */
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace platform;
using moraveltest::runMainLoopUntil;

namespace ResponderChainTests {

// A responder that performs the actions it is given, records what it performed, and validates
// through the block it is given (or, without one, has no validator of that kind).
class ActionRecorder : public Responder
{
public:
    // Names this object claims to perform. It starts empty, so a fresh recorder is passed over by
    // the chain until a test fills it.
    QSet<QString> handled;
    QStringList performed;
    // Runs parallel to `performed`: both grow together, so index i in one belongs to index i in
    // the other. A null sender is recorded as null.
    QList<QObject *> senders;

    bool respondsToAction(const QString &action) const override { return handled.contains(action); }
    void performAction(const QString &action, QObject *sender) override
    {
        // Throws before anything is recorded, so a failed action leaves `performed` and `senders`
        // as they were. The name must still be in `handled` for the chain to get this far.
        if (action == QLatin1String("fail:"))
            throw std::runtime_error("the action failed");
        performed.append(action);
        senders.append(sender);
    }
};

// Joins a QWidget with a responder. Tests cast such widgets to QObject * when they build an
// ActionTarget, because the object has two unrelated bases and the target must be made from the
// QObject side to compare equal with what the chain reports.
class ActionWidget : public QWidget, public ActionRecorder
{
public:
    explicit ActionWidget(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // A plain QWidget has the policy Qt::NoFocus; this one accepts focus by Tab and by click.
        setFocusPolicy(Qt::StrongFocus);
    }
};

// Has separate answers and counters for menu and toolbar validation, so a test can tell which of
// the two questions was asked and how often. Both answers start as true.
class ValidatingWidget : public ActionWidget, public MenuItemValidation, public ToolbarItemValidation
{
public:
    using ActionWidget::ActionWidget;
    bool menuAnswer = true;
    bool toolbarAnswer = true;
    int menuQuestions = 0;
    int toolbarQuestions = 0;
    bool validateMenuItem(QAction *) override
    {
        ++menuQuestions;
        return menuAnswer;
    }
    bool validateToolbarItem(QObject *) override
    {
        ++toolbarQuestions;
        return toolbarAnswer;
    }
};

// Implements only the general validation interface, so the answer for a menu item or a toolbar
// item has to come from here. It starts as false, because a target without a validator enables its
// items and a true answer would look the same.
class GeneralValidatingWidget : public ActionWidget, public UserInterfaceValidations
{
public:
    using ActionWidget::ActionWidget;
    bool answer = false;
    bool validateUserInterfaceItem(QObject *) override { return answer; }
};

// Claims actions like any ActionWidget but fails when asked about a menu item, which separates an
// error in validation from an error in performing.
class ThrowingValidator : public ActionWidget, public MenuItemValidation
{
public:
    using ActionWidget::ActionWidget;
    bool validateMenuItem(QAction *) override { throw std::runtime_error("the validator failed"); }
};

// A window that can also perform actions. An empty `handled` lets the search go on to its
// document.
class RecordingWindow : public WindowController, public ActionRecorder
{
public:
    using WindowController::WindowController;
};

// Takes part in the chain as an Object rather than a QObject, which is why targets for it are
// built with static_cast<Object *>.
class RecordingDocument : public Document, public ActionRecorder
{
};

// The application's delegate answers by named operations, as the application controller does.
class Delegate : public Object
{
public:
    // Filled by the registered operations below, not by performAction, since this class is no
    // Responder.
    QStringList performed;
    QList<QObject *> senders;
};

// The registration is a namespace-scope constant, so it runs during static initialization, ahead
// of the tests. Operations are looked up by name: `about:` and `save:` are the two that this class
// adds, and any other name falls through to the next responder.
const auto delegateRegistration =
    ClassRegistration<Delegate, Object>(QStringLiteral("ResponderChainTestsDelegate"))
        .operation(QStringLiteral("about:"), [](Delegate &self, const QVariant &sender) {
            // The sender arrives wrapped in a QVariant and is unwrapped to QObject *, so that a
            // test can compare it with the item it sent.
            self.performed.append(QStringLiteral("about:"));
            self.senders.append(sender.value<QObject *>());
        })
        .operation(QStringLiteral("save:"), [](Delegate &self, const QVariant &) {
            // Leaves `senders` alone, so after a `save:` the two lists no longer match index by
            // index.
            self.performed.append(QStringLiteral("save:"));
        });

// A document window: window → central → panel → field (the focus widget), with a document and
// the application delegate behind it.
struct ChainFixture
{
    // Builds the whole chain but shows nothing. Until activate() has succeeded no widget here has
    // the focus, so a test must call it before relying on the chain's start.
    ChainFixture()
    {
        document = std::make_shared<RecordingDocument>();
        delegate = std::make_shared<Delegate>();
        Application::setDelegate(delegate);
        window.setDocument(document);
        // Created without a parent; setCentralWidget() below hands it to the window, which then
        // deletes it together with panel and field.
        auto *central = new ActionWidget;
        panel = new ActionWidget(central);
        field = new ValidatingWidget(panel);
        // Passing panel to the constructor installs the layout there, so the field keeps panel as
        // its parent and the parent walk goes from field to panel to central.
        auto *layout = new QVBoxLayout(panel);
        layout->addWidget(field);
        window.setCentralWidget(central);
        centralWidget = central;
        window.resize(300, 200);
    }
    // The body runs while the members still exist, so the global delegate and main window are
    // cleared before the objects they refer to are destroyed.
    ~ChainFixture()
    {
        Application::setDelegate({});
        Application::setMainWindow(nullptr);
    }

    // Returns false when the platform never activates the window or the field never gets the
    // focus. Callers wrap it in ASSERT_TRUE, because the rest of a chain test means nothing
    // without a focus widget.
    bool activate()
    {
        // The window is shown and active before the focus is set: setFocus() on a widget whose
        // window is not active only marks it to receive the focus later, and hasFocus() would stay
        // false until then.
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        field->setFocus();
        // The focus change may need events to be processed, so the main loop runs until it has
        // taken effect.
        return runMainLoopUntil([&] { return field->hasFocus(); });
    }

    // Declared first and therefore destroyed last, after the fixture's own references to the
    // document and the delegate are gone.
    RecordingWindow window;
    // The three widget pointers do not own anything; the window deletes the widgets through Qt's
    // parent tree.
    ActionWidget *centralWidget = nullptr;
    ActionWidget *panel = nullptr;
    ValidatingWidget *field = nullptr;
    std::shared_ptr<RecordingDocument> document;
    std::shared_ptr<Delegate> delegate;
};

// Replaces the process-wide handler for uncaught exceptions while it lives and keeps each report
// as text. The handler captures `this`, so the recorder must stay in place until its destructor
// has restored the earlier handler.
struct UncaughtRecorder
{
    UncaughtRecorder()
    {
        // Saved before the replacement; read afterwards, it would be the recorder's own handler.
        previous = uncaughtExceptionHandler();
        setUncaughtExceptionHandler([this](std::exception_ptr exception) { reports.append(describeException(exception)); });
    }
    ~UncaughtRecorder() { setUncaughtExceptionHandler(previous); }
    UncaughtExceptionHandler previous;
    QStringList reports;
};

// Counts beeps while it lives. setBeepHandler() returns the handler it replaces, which the
// destructor installs again so that the lambda holding `this` does not outlast the counter.
struct BeepCounter
{
    BeepCounter() { previous = Application::setBeepHandler([this] { ++beeps; }); }
    ~BeepCounter() { Application::setBeepHandler(previous); }
    std::function<void()> previous;
    int beeps = 0;
};

} // namespace ResponderChainTests

using namespace ResponderChainTests;

TEST(ResponderChainTests, ChainRunsFromFocusWidgetThroughWindowAndDocumentToDelegateAndDocumentController)
{
    ChainFixture f;
    ASSERT_TRUE(f.activate());

    const std::vector<ActionTarget> chain = ResponderChain::responders();
    const std::vector<ActionTarget> expected = {ActionTarget(static_cast<QObject *>(f.field)),
                                                ActionTarget(static_cast<QObject *>(f.panel)),
                                                ActionTarget(static_cast<QObject *>(f.centralWidget)),
                                                ActionTarget(static_cast<QObject *>(&f.window)),
                                                ActionTarget(static_cast<Object *>(f.document.get())),
                                                ActionTarget(f.delegate),
                                                ActionTarget(std::static_pointer_cast<Object>(
                                                    DocumentController::sharedDocumentController()))};
    // The window's own parts (its layout's widgets) may stand between the central widget and
    // the window; what matters is the order of the responders the system adds.
    std::vector<ActionTarget> ours;
    // Keeps the chain's own order and drops targets that are not expected. A missing, repeated or
    // misplaced responder still shows up, because the filtered list must equal `expected` as a
    // whole.
    for (const ActionTarget &target : chain)
        if (std::find(expected.begin(), expected.end(), target) != expected.end())
            ours.push_back(target);
    EXPECT_EQ(ours, expected);
    // Both ends are checked on the unfiltered chain: nothing may stand before the focus widget or
    // after the document controller.
    EXPECT_EQ(chain.front(), expected.front());
    EXPECT_EQ(chain.back(), expected.back());

    // Each action goes to the first responder that performs it.
    f.field->handled = {"copy:"};
    // Neighbours share a name on purpose. `copy:` is known to field and panel and must stop at the
    // field; `zoomIn:` is known to panel and window and must stop at the panel; `closeWindow:` is
    // known to window and document and must stop at the window.
    f.panel->handled = {"copy:", "zoomIn:"};
    f.window.handled = {"zoomIn:", "closeWindow:"};
    f.document->handled = {"closeWindow:", "export:"};
    // The last two rows expect the null target: a name that nobody performs and an empty name both
    // find no one.
    const struct
    {
        const char *action;
        ActionTarget target;
    } cases[] = {
        {"copy:", ActionTarget(static_cast<QObject *>(f.field))},
        {"zoomIn:", ActionTarget(static_cast<QObject *>(f.panel))},
        {"closeWindow:", ActionTarget(static_cast<QObject *>(&f.window))},
        {"export:", ActionTarget(static_cast<Object *>(f.document.get()))},
        {"about:", ActionTarget(f.delegate)},
        {"fly:", ActionTarget()},
        {"", ActionTarget()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResponderChain::targetForAction(QString::fromLatin1(c.action)), c.target) << c.action;

    // Only its address matters here; the action is never connected or triggered, and serves to
    // show that the sender reaches the performer unchanged.
    QAction sender(QStringLiteral("Export"));
    // The empty target `{}` means "search the chain".
    EXPECT_TRUE(ResponderChain::sendAction(QStringLiteral("export:"), {}, &sender));
    EXPECT_EQ(f.document->performed, QStringList{"export:"});
    EXPECT_EQ(f.document->senders, QList<QObject *>{&sender});
    EXPECT_TRUE(ResponderChain::sendAction(QStringLiteral("about:"), {}, &sender));
    // The delegate is reached through its registered operation, and it receives the sender just as
    // a Responder does.
    EXPECT_EQ(f.delegate->performed, QStringList{"about:"});
    EXPECT_EQ(f.delegate->senders, QList<QObject *>{&sender});
    // With no target for the name, sendAction() returns false, and so the result tells whether the
    // action was performed.
    EXPECT_FALSE(ResponderChain::sendAction(QStringLiteral("fly:"), {}, &sender));
}

TEST(ResponderChainTests, ExplicitTargetIsUsedOnlyWhenItPerformsTheAction)
{
    ChainFixture f;
    ASSERT_TRUE(f.activate());
    f.field->handled = {"copy:"};
    // Stands outside the window and is never shown, so it can be reached only by naming it as the
    // target.
    ActionWidget other;
    other.handled = {"paste:"};

    EXPECT_EQ(ResponderChain::targetForAction("paste:", static_cast<QObject *>(&other)),
              ActionTarget(static_cast<QObject *>(&other)));
    // The focused field does perform `copy:`, so a fallback to the chain would give a non-null
    // target here.
    EXPECT_TRUE(ResponderChain::targetForAction("copy:", static_cast<QObject *>(&other)).isNull())
        << "a target that lacks the action is not replaced by the chain";
    // An explicit target need not be a Responder: an Object with a registered operation of that
    // name counts as well.
    EXPECT_EQ(ResponderChain::targetForAction("save:", ActionTarget(f.delegate)), ActionTarget(f.delegate));

    QAction item(QStringLiteral("Paste"));
    ResponderChain::setItemAction(&item, QStringLiteral("paste:"));
    ResponderChain::setItemTarget(&item, static_cast<QObject *>(&other));
    ResponderChain::connectItem(&item);
    // trigger() emits the signal synchronously, so the result can be read on the next line without
    // running the event loop.
    item.trigger();
    EXPECT_EQ(other.performed, QStringList{"paste:"});
    // The field is the focus widget and would be first in a chain search; its empty list shows
    // that the item went straight to its target.
    EXPECT_TRUE(f.field->performed.isEmpty());
}

TEST(ResponderChainTests, ItemTargetsAreHeldWeakly)
{
    QAction item(QStringLiteral("Item"));
    {
        // The only shared_ptr to this delegate, so leaving the block destroys it and whatever the
        // item stored has to expire.
        auto delegate = std::make_shared<Delegate>();
        ResponderChain::setItemTarget(&item, ActionTarget(delegate));
        EXPECT_EQ(ResponderChain::itemTarget(&item), ActionTarget(delegate));
    }
    EXPECT_TRUE(ResponderChain::itemTarget(&item).isNull()) << "the item does not keep its target alive";
    {
        // The same rule for a QObject target, whose lifetime is ended by delete rather than by a
        // reference count.
        auto *widget = new ActionWidget;
        ResponderChain::setItemTarget(&item, static_cast<QObject *>(widget));
        delete widget;
    }
    EXPECT_TRUE(ResponderChain::itemTarget(&item).isNull());
    // An item that is its own target is a case of its own, marked by itemPerformsItself(); the
    // item is alive here, so the null result above does not apply.
    ResponderChain::setItemTarget(&item, static_cast<QObject *>(&item));
    EXPECT_TRUE(ResponderChain::itemPerformsItself(&item));
}

TEST(ResponderChainTests, ItemsAreEnabledByTheTargetTheirActionReaches)
{
    ChainFixture f;
    ASSERT_TRUE(f.activate());
    f.field->handled = {"copy:"};
    f.panel->handled = {"zoomIn:"};

    // The menu is validated directly and never opened, so no popup takes the focus away from the
    // field.
    QMenu menu;
    QAction *copy = menu.addAction(QStringLiteral("Copy"));
    QAction *zoom = menu.addAction(QStringLiteral("Zoom In"));
    QAction *missing = menu.addAction(QStringLiteral("Fly"));
    QAction *about = menu.addAction(QStringLiteral("About"));
    QAction *plain = menu.addAction(QStringLiteral("Plain"));
    menu.addSeparator();
    ResponderChain::setItemAction(copy, QStringLiteral("copy:"));
    ResponderChain::setItemAction(zoom, QStringLiteral("zoomIn:"));
    ResponderChain::setItemAction(missing, QStringLiteral("fly:"));
    ResponderChain::setItemAction(about, QStringLiteral("about:"));
    // Disabled beforehand, because an untouched QAction is enabled and a pass that enabled
    // everything would go unnoticed.
    plain->setEnabled(false);

    f.field->menuAnswer = false;
    ResponderChain::validateMenu(&menu);
    EXPECT_FALSE(copy->isEnabled()) << "the target's validator says no";
    // One item reaches the field, so one question is expected. `zoomIn:` goes to the panel and the
    // others do not concern the field.
    EXPECT_EQ(f.field->menuQuestions, 1);
    EXPECT_TRUE(zoom->isEnabled()) << "a target without a validator enables the item";
    EXPECT_FALSE(missing->isEnabled()) << "no target, no command";
    EXPECT_TRUE(about->isEnabled()) << "the delegate's action";
    EXPECT_FALSE(plain->isEnabled()) << "an item without an action keeps its state";

    f.field->menuAnswer = true;
    // The result is both returned and applied to the item, which had been disabled by the pass
    // above.
    EXPECT_TRUE(ResponderChain::validateMenuItem(copy));
    EXPECT_TRUE(copy->isEnabled());

    // A toolbar item asks validateToolbarItem.
    QToolButton button;
    // The button has no explicit target, so like the menu item it reaches the field through the
    // chain.
    ResponderChain::setItemAction(&button, QStringLiteral("copy:"));
    f.field->toolbarAnswer = false;
    EXPECT_FALSE(ResponderChain::validateItem(&button));
    // The menu counter would have moved instead if the button had been treated as a menu item.
    EXPECT_EQ(f.field->toolbarQuestions, 1);
    f.field->toolbarAnswer = true;
    EXPECT_TRUE(ResponderChain::validateItem(&button));

    // Without the specific validators the general one answers, for either kind of item.
    GeneralValidatingWidget general;
    // This widget lies outside the fixture's window, so both items below name it as their explicit
    // target.
    general.handled = {"print:"};
    QAction print(QStringLiteral("Print"));
    ResponderChain::setItemAction(&print, QStringLiteral("print:"));
    ResponderChain::setItemTarget(&print, static_cast<QObject *>(&general));
    // Renames the action of the same button; from here on the field is no longer asked about it.
    ResponderChain::setItemAction(&button, QStringLiteral("print:"));
    ResponderChain::setItemTarget(&button, static_cast<QObject *>(&general));
    EXPECT_FALSE(ResponderChain::validateMenuItem(&print));
    EXPECT_FALSE(ResponderChain::validateItem(&button));
    general.answer = true;
    EXPECT_TRUE(ResponderChain::validateMenuItem(&print));
    EXPECT_TRUE(ResponderChain::validateItem(&button));
}

TEST(ResponderChainTests, ExceptionsOfActionsAreReportedAndStopAtTheChain)
{
    ChainFixture f;
    ASSERT_TRUE(f.activate());
    f.field->handled = {"fail:", "copy:"};
    // Created after the fixture and so destroyed before it; the earlier handler is back in place
    // when the windows go.
    UncaughtRecorder uncaught;

    // A target was found and called, yet the result is false: an exception counts as not
    // performed. It goes to the uncaught exception handler and does not reach this caller.
    EXPECT_FALSE(ResponderChain::sendAction(QStringLiteral("fail:"), {}, nullptr));
    ASSERT_EQ(uncaught.reports.size(), 1);
    EXPECT_TRUE(uncaught.reports.first().contains("the action failed"));

    // Triggered from the event loop, the exception is reported and the loop goes on.
    QAction item(QStringLiteral("Fail"));
    ResponderChain::setItemAction(&item, QStringLiteral("fail:"));
    ResponderChain::connectItem(&item);
    // A second connection would make one trigger report twice, taking the count from 1 to 3 and
    // past the size of 2 awaited below.
    ResponderChain::connectItem(&item); // connected once
    // Queued, so the trigger runs from within the event loop, where an exception escaping into Qt
    // would be the real danger.
    QMetaObject::invokeMethod(&item, [&] { item.trigger(); }, Qt::QueuedConnection);
    ASSERT_TRUE(runMainLoopUntil([&] { return uncaught.reports.size() == 2; }));
    // The same field that threw still performs its next action, and its list holds only `copy:`,
    // since `fail:` was never recorded.
    EXPECT_TRUE(ResponderChain::sendAction(QStringLiteral("copy:"), {}, nullptr));
    EXPECT_EQ(f.field->performed, QStringList{"copy:"});

    // A validator that throws as its menu opens disables the item and is reported.
    ThrowingValidator validator;
    validator.handled = {"print:"};
    QMenu menu;
    QAction *print = menu.addAction(QStringLiteral("Print"));
    ResponderChain::setItemAction(print, QStringLiteral("print:"));
    ResponderChain::setItemTarget(print, static_cast<QObject *>(&validator));
    // Must return normally although the validator throws. The report it makes is the third, after
    // one from sendAction() and one from the triggered item.
    ResponderChain::validateMenu(&menu);
    EXPECT_FALSE(print->isEnabled());
    ASSERT_EQ(uncaught.reports.size(), 3);
    EXPECT_TRUE(uncaught.reports.last().contains("the validator failed"));
}

TEST(ResponderChainTests, TriggeredItemsSendTheirActionsAndBeepWithoutTarget)
{
    ChainFixture f;
    ASSERT_TRUE(f.activate());
    f.panel->handled = {"zoomIn:"};
    BeepCounter beeper;

    QAction zoom(QStringLiteral("Zoom In"));
    // Connected while it has no action name yet, so the name must be looked up at the moment of
    // triggering.
    ResponderChain::connectItem(&zoom);
    // The action may be named after the item was connected.
    ResponderChain::setItemAction(&zoom, QStringLiteral("zoomIn:"));
    zoom.trigger();
    EXPECT_EQ(f.panel->performed, QStringList{"zoomIn:"});
    // The item itself is passed as the sender, which lets a performer find out what triggered it.
    EXPECT_EQ(f.panel->senders, QList<QObject *>{&zoom});

    QAction fly(QStringLiteral("Fly"));
    ResponderChain::setItemAction(&fly, QStringLiteral("fly:"));
    ResponderChain::connectItem(&fly);
    fly.trigger();
    // The counter was already in place when `zoomIn:` was triggered, so a total of 1 also shows
    // that an action that finds its target does not beep.
    EXPECT_EQ(beeper.beeps, 1);

    // An item that is its own target runs its action itself: the chain neither sends nor
    // validates it.
    QAction own(QStringLiteral("Own"));
    // Given a name the panel performs, so that a send through the chain would be seen as a second
    // entry in the panel's list.
    ResponderChain::setItemAction(&own, QStringLiteral("zoomIn:"));
    ResponderChain::setItemTarget(&own, static_cast<QObject *>(&own));
    ResponderChain::connectItem(&own);
    own.trigger();
    EXPECT_EQ(f.panel->performed.size(), 1);
    own.setEnabled(false);
    // The panel would have enabled the item. Since the item is its own target, validation leaves
    // its state alone and returns it, here false.
    EXPECT_FALSE(ResponderChain::validateMenuItem(&own));
}

TEST(ResponderChainTests, ActiveWindowsBecomeMainAndPanelsLeaveTheMainWindow)
{
    // `posts` and `objects` grow together, so equal indexes describe one notification: its name
    // and the window it is about.
    QStringList posts;
    QList<const void *> objects;
    auto &center = NotificationCenter::defaultCenter();
    auto record = [&](const Notification &n) {
        posts.append(n.name);
        objects.append(n.object);
    };
    // Both observers share one lambda, which keeps the two kinds of notification in the order they
    // were posted. The null object accepts notifications about any window.
    auto becomeToken = center.addObserver(WindowController::WindowDidBecomeMainNotification, nullptr, record);
    auto resignToken = center.addObserver(WindowController::WindowDidResignMainNotification, nullptr, record);

    RecordingWindow first;
    RecordingWindow second;
    first.resize(200, 100);
    second.resize(200, 100);
    first.show();
    first.activateWindow();
    // Waits for the platform to activate the window, since activateWindow() is only a request and
    // the main window follows the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    EXPECT_EQ(Application::mainWindow(), &first);
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    EXPECT_EQ(Application::mainWindow(), &second);

    // A tool window takes the keys but the document window stays main, and stays in the chain.
    RecordingWindow panel(&second);
    panel.setWindowFlags(Qt::Tool);
    panel.resize(100, 100);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_EQ(Application::mainWindow(), &second);
    second.handled = {"closeWindow:"};
    // The panel is active and has an empty `handled`, so the action can only be found by going on
    // to the main window.
    EXPECT_EQ(ResponderChain::targetForAction("closeWindow:"), ActionTarget(static_cast<QObject *>(&second)));

    panel.close();
    second.close();
    EXPECT_NE(Application::mainWindow(), &second) << "a closed window is main no more";

    // (Another window may become main at once as the platform activates it.)
    const QString become = WindowController::WindowDidBecomeMainNotification;
    const QString resign = WindowController::WindowDidResignMainNotification;
    // In sequence: `first` becomes main, resigns when `second` is activated, `second` becomes
    // main, then resigns on closing. The panel adds nothing in between, and later entries are cut
    // off by mid(0, 4).
    EXPECT_EQ(posts.mid(0, 4), (QStringList{become, resign, become, resign}));
    EXPECT_EQ(objects.mid(0, 4), (QList<const void *>{&first, &first, &second, &second}));
    // The lambda refers to local variables, so both observers are removed before those go out of
    // scope.
    center.removeObserver(becomeToken);
    center.removeObserver(resignToken);
}
