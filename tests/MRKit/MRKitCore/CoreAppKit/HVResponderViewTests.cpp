/*
 * Drives a responder view through a subclass that counts paints, cursor resets and unbinds, and
 * checks that a forwarding view offers the menu of its superview. Most tests act on a fresh view
 * directly, through a bound Model or through its face, then compare the counters and recorded
 * values. Repaints are checked by showing the view and running the main loop, so those tests need
 * a working Qt application. The tests on disposal take the face while the view is alive and go on
 * using it after the view is deleted.
 */
#include "HVForwardingResponderView.h"
#include "HVResponderView.h"

#include "BindingTestModel.h"
#include "HVTaskQueue.h"
#include "TestSupport.h"

#include "Platform/AppKit/ViewMenu.h"
#include "Platform/Foundation/KeyValueBinding.h"
#include "Platform/Foundation/KeyValueObserver.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QScrollArea>

using bindingtest::Model;

namespace HVResponderViewTestsFile {

const QString ContentBindingName = QStringLiteral("content");
const QString FlippedKey = QStringLiteral("flipped");
const QString ModelKey = QStringLiteral("title");

// Returns what call writes to stderr. GoogleTest allows one stderr capture at a time, so call must
// not start another.
QString responderViewReports(const std::function<void()> &call)
{
    testing::internal::CaptureStderr();
    call();
    return QString::fromStdString(testing::internal::GetCapturedStderr());
}

// A responder view that handles "content" itself, as the graph views do, and counts what the
// base does for it.
class ContentView : public HVResponderView
{
public:
    using HVResponderView::HVResponderView;

    void *contextForBinding(const QString &binding) override
    {
        // The address identifies the binding. As contentContext is a member, each view has its own
        // address, and a context from another view does not match.
        return binding == ContentBindingName ? &contentContext : HVResponderView::contextForBinding(binding);
    }
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &,
                                void *context) override
    {
        // The value is read back through the binding instead of taken from the change, so heard
        // holds what valueForBinding answers at the moment of the notice.
        if (context == &contentContext)
            heard.append(valueForBinding(ContentBindingName));
        else
            otherKeyPaths.append(keyPath);
    }
    void unbind(const QString &binding) override
    {
        // Recorded before the base runs, so the list also shows unbinds that the base class makes
        // itself through the virtual call, as when a name is bound a second time.
        unbinds.append(binding);
        HVResponderView::unbind(binding);
    }
    void resetCursorRects() override
    {
        ++cursorResets;
        HVResponderView::resetCursorRects();
    }

    // Serves only as an address; its value is not read.
    int contentContext = 0;
    QVariantList heard;
    QStringList otherKeyPaths;
    QStringList unbinds;
    int cursorResets = 0;
    int paints = 0;

protected:
    void drawRect(const QRectF &dirtyRect) override
    {
        ++paints;
        HVResponderView::drawRect(dirtyRect);
    }
};

// Shows the view and answers whether the call made it paint again.
bool redraws(ContentView &view, const std::function<void()> &call)
{
    // Qt sends no paint events to an empty or hidden widget, so the view gets a size and is shown
    // first.
    view.resize(40, 30);
    view.show();
    if (!moraveltest::runMainLoopUntil([&] { return view.paints > 0; }, 2000))
        return false;
    // Clears the paints caused by showing the view, which would otherwise be taken for the effect
    // of call. If that first paint does not come in time, the function has already returned false
    // and call has not run.
    view.paints = 0;
    call();
    // Qt delivers requested repaints from the event loop, so the count can still be 0 right after
    // call and has to be waited for.
    return moraveltest::runMainLoopUntil([&] { return view.paints > 0; }, 2000);
}

// Hears changes of one key of the view's face.
class FaceObserver : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &change,
                                void *) override
    {
        heard.append({keyPath, change.newValue});
    }
    QList<QPair<QString, QVariant>> heard;
};

} // namespace HVResponderViewTestsFile

using namespace HVResponderViewTestsFile;

TEST(HVResponderViewTests, NewViewTakesFocusAndFirstClicks)
{
    ContentView view(QRectF(10, 20, 40, 30));
    EXPECT_TRUE(view.isInitialized());
    EXPECT_FALSE(view.isFirstResponder());
    EXPECT_TRUE(view.acceptsFirstResponder());
    // There may be no event, so the answer must not depend on reading one.
    EXPECT_TRUE(view.acceptsFirstMouse(nullptr));
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(view.geometry(), QRect(10, 20, 40, 30));
    EXPECT_FALSE(view.documentCursor().has_value());
    // Virtual calls made while the base class is being constructed do not reach ContentView, so
    // this counts only resets after construction.
    EXPECT_EQ(view.cursorResets, 0);
}

TEST(HVResponderViewTests, FocusChangesSetTheFlagAndAlwaysRedraw)
{
    ContentView view;
    struct Step
    {
        const char *name;
        std::function<bool()> call;
        bool flag;
    };
    // The order matters, as each step starts from the flag the one before left. The two repeats do
    // not change the flag, yet must still answer true and repaint.
    const Step steps[] = {
        {"become", [&] { return view.becomeFirstResponder(); }, true},
        {"become again", [&] { return view.becomeFirstResponder(); }, true},
        {"resign", [&] { return view.resignFirstResponder(); }, false},
        {"resign again", [&] { return view.resignFirstResponder(); }, false},
    };
    for (const Step &step : steps) {
        // Starts false, so the check on the answer also fails when redraws gives up before making
        // the call.
        bool answer = false;
        EXPECT_TRUE(redraws(view, [&] { answer = step.call(); })) << step.name;
        EXPECT_TRUE(answer) << step.name;
        EXPECT_EQ(view.isFirstResponder(), step.flag) << step.name;
    }

    // The flag follows the focus events of the window.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    // sendEvent delivers before it returns, so the flag can be read at once. The last step left it
    // false, so true here comes from this event, whether or not the window system gave the view
    // focus.
    QCoreApplication::sendEvent(&view, &focusIn);
    EXPECT_TRUE(view.isFirstResponder());
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&view, &focusOut);
    EXPECT_FALSE(view.isFirstResponder());
}

TEST(HVResponderViewTests, DocumentCursorIsSetOnceAndCoversTheView)
{
    ContentView view;
    view.setDocumentCursor(QCursor(Qt::CrossCursor));
    EXPECT_EQ(view.cursorResets, 1);
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    // The attribute tells a cursor set on the widget itself from one inherited from its parent.
    EXPECT_TRUE(view.testAttribute(Qt::WA_SetCursor));

    // This is a separate QCursor object of the same shape, so the view has to compare cursors by
    // value. The count goes 1, 1, 2 over the three calls.
    view.setDocumentCursor(QCursor(Qt::CrossCursor));
    EXPECT_EQ(view.cursorResets, 1) << "the cursor already set leaves the cursor area alone";

    view.setDocumentCursor(QCursor(Qt::ArrowCursor));
    EXPECT_EQ(view.cursorResets, 2);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST(HVResponderViewTests, EnclosingScrollViewIsTheScrollAreaOrTheViewItself)
{
    ContentView alone;
    // Without a scroll area above it the view answers itself and not null, so the result can be
    // used without a null check.
    EXPECT_EQ(alone.enclosingScrollView(), &alone);

    QScrollArea scrollArea;
    auto *content = new QWidget;
    auto *view = new ContentView(content);
    // setWidget makes the scroll area the owner of content, and with it of the view. It also puts
    // content inside the viewport, so the view is several levels below the scroll area and the
    // search must climb past its direct parent.
    scrollArea.setWidget(content);
    EXPECT_EQ(view->enclosingScrollView(), &scrollArea);
}

TEST(HVResponderViewTests, OwnBindingsAndPlatformBindingsAreRoutedByContext)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    auto flag = Model::withTitle(true);
    ContentView view;

    // A name the view gives a context for is its own: recorded, observed, heard at once.
    EXPECT_TRUE(redraws(view, [&] { view.bind(ContentBindingName, model, ModelKey); }));
    // Nothing has changed the model yet, so this one entry comes from bind itself.
    EXPECT_EQ(view.heard, QVariantList{QStringLiteral("a")});
    ASSERT_TRUE(view.bindingInfoContainer()->contains(ContentBindingName));
    EXPECT_EQ(view.infoForBinding(ContentBindingName)->value(platform::ObservedKeyPathKey), ModelKey);
    model->setTitle(QStringLiteral("b"));
    EXPECT_EQ(view.heard.last(), QVariant(QStringLiteral("b")));
    // The other direction: a value set on the view's binding is written to the model.
    view.setValueForBinding(QStringLiteral("c"), ContentBindingName);
    EXPECT_EQ(model->title(), QVariant(QStringLiteral("c")));

    // Any other name is the platform's binding of the view's key, and still redraws.
    EXPECT_TRUE(redraws(view, [&] { view.bind(FlippedKey, flag, ModelKey); }));
    // The view's own container holds only bindings it handles itself, while infoForBinding,
    // checked below, answers for both kinds.
    EXPECT_FALSE(view.bindingInfoContainer()->contains(FlippedKey));
    EXPECT_TRUE(view.isFlipped());
    flag->setTitle(false);
    EXPECT_FALSE(view.isFlipped());
    ASSERT_TRUE(view.infoForBinding(FlippedKey).has_value()) << "the platform's record answers";
    EXPECT_EQ(platform::objectFromVariant(view.infoForBinding(FlippedKey)->value(platform::ObservedObjectKey)), flag);
    EXPECT_EQ(view.valueClassForBinding(FlippedKey), QMetaType::fromType<bool>());
    EXPECT_FALSE(view.valueClassForBinding(ContentBindingName).isValid()) << "a view that handles a binding gives its type";

    // The view is not flipped at this point, so setting the flag to true afterwards would show if
    // the binding were still alive.
    EXPECT_TRUE(redraws(view, [&] { view.unbind(FlippedKey); }));
    flag->setTitle(true);
    EXPECT_FALSE(view.isFlipped());
    EXPECT_FALSE(view.infoForBinding(FlippedKey).has_value());

    // A name never bound goes to the platform's unbinding and still redraws.
    EXPECT_TRUE(redraws(view, [&] { view.unbind(QStringLiteral("never")); }));

    EXPECT_TRUE(redraws(view, [&] { view.unbind(ContentBindingName); }));
    // Taken after unbind, so only notices from the later model change could make the sizes differ.
    const auto heardBefore = view.heard.size();
    model->setTitle(QStringLiteral("d"));
    EXPECT_EQ(view.heard.size(), heardBefore);
    EXPECT_FALSE(view.infoForBinding(ContentBindingName).has_value());
}

TEST(HVResponderViewTests, BindingANameAgainEndsTheEarlierBindingFirst)
{
    auto first = Model::withTitle(QStringLiteral("first"));
    auto second = Model::withTitle(QStringLiteral("second"));
    ContentView view;
    view.bind(ContentBindingName, first, ModelKey);
    view.bind(ContentBindingName, second, ModelKey);
    // Exactly one entry: the first bind finds nothing to end, and the second ends the first.
    EXPECT_EQ(view.unbinds, QStringList{ContentBindingName}) << "the earlier record goes through the view's own unbind";
    EXPECT_TRUE(first->observersForKeyPath(ModelKey).isEmpty());
    first->setTitle(QStringLiteral("ignored"));
    EXPECT_EQ(view.heard, QVariantList({QStringLiteral("first"), QStringLiteral("second")}));
    view.unbind(ContentBindingName);
}

TEST(HVResponderViewTests, FaceAnswersAndSetsTheViewsKeys)
{
    ContentView view;
    const auto face = view.face();
    FaceObserver observer;
    // The New option asks for the new value in each change, which is what FaceObserver records.
    face->addObserver(&observer, FlippedKey, platform::KeyValueObservingOptionNew);

    face->setValueForKey(true, FlippedKey);
    EXPECT_TRUE(view.isFlipped());
    ASSERT_EQ(observer.heard.size(), 1) << "a key set through the face tells its observers";
    EXPECT_EQ(observer.heard[0].second, QVariant(true));
    // Set on the view and read through the face, so the face must answer from the view's present
    // state.
    view.setFlipped(false);
    EXPECT_EQ(face->valueForKey(FlippedKey), QVariant(false));
    // The observer is a local that is destroyed before the face, so its address must not stay
    // registered.
    face->removeObserver(&observer, FlippedKey);

    // An unknown key gives an invalid value and a report on stderr, and the test goes on.
    QString reports = responderViewReports([&] { EXPECT_FALSE(face->valueForKey(QStringLiteral("nothing")).isValid()); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for [HVResponderView valueForKey:@\"nothing\"]")))
        << reports.toStdString();
    reports = responderViewReports([&] { face->setValueForKey(1, QStringLiteral("nothing")); });
    EXPECT_TRUE(reports.contains(QStringLiteral("setValue:forKey:@\"nothing\""))) << reports.toStdString();
    // The name is that of the base class, though the view is a ContentView.
    EXPECT_TRUE(face->description().startsWith(QStringLiteral("<HVResponderView: 0x")));
}

TEST(HVResponderViewTests, DisposeCancelsQueuedTasksAndEndsTheFace)
{
    // Held by pointer so that the view can be deleted in mid-test while the face is still held.
    auto view = std::make_unique<ContentView>();
    const auto face = view->face();
    const auto &queue = HVTaskQueue::defaultMainQueue();
    int runs = 0;
    // Even with a delay of 0 the task waits for the main loop, which does not run before dispose
    // below.
    queue->dispatchTaskMain(QStringLiteral("responder-view-test-1"), face, 0.0, [&] { ++runs; });
    view->awake();
    EXPECT_TRUE(view->isAwake());
    EXPECT_FALSE(face->isDisposed());

    view->dispose();
    // A second dispose must do no harm and leave the same state.
    view->dispose();
    EXPECT_TRUE(view->isDisposed());
    EXPECT_EQ(view->disposingState(), 99);
    EXPECT_TRUE(face->isDisposed());
    EXPECT_FALSE(queue->containsTaskWithSignature(QStringLiteral("responder-view-test-1")));

    // A task queued for a disposed view does not run; nor does one for a view that is gone.
    queue->dispatchTaskMain(QStringLiteral("responder-view-test-2"), face, 0.0, [&] { ++runs; });
    view.reset();
    EXPECT_TRUE(face->isDisposed());
    EXPECT_FALSE(face->valueForKey(FlippedKey).isValid()) << "a face without its view answers nothing";
    face->setValueForKey(true, FlippedKey);
    // Gives the main loop time to run both tasks, so a count of 0 means that they were dropped and
    // not merely late.
    moraveltest::runMainLoopFor(300);
    EXPECT_EQ(runs, 0);
}

TEST(HVResponderViewTests, ViewGoneWithABindingLeftLeavesNoObservation)
{
    auto model = Model::withTitle(QStringLiteral("a"));
    auto flag = Model::withTitle(true);
    {
        ContentView view;
        view.bind(ContentBindingName, model, ModelKey);
        view.bind(FlippedKey, flag, ModelKey);
        view.dispose();
        EXPECT_FALSE(model->observersForKeyPath(ModelKey).isEmpty()) << "dispose does not end bindings";
    }
    // Destroying the view ends both kinds of binding, the one it handles itself and the
    // platform's.
    EXPECT_TRUE(model->observersForKeyPath(ModelKey).isEmpty());
    EXPECT_TRUE(flag->observersForKeyPath(ModelKey).isEmpty());
    // These changes have no expectation of their own. An observation left behind would call into
    // the destroyed view here.
    model->setTitle(QStringLiteral("b"));
    flag->setTitle(false);
}

TEST(HVResponderViewTests, ForwardingViewShowsTheSuperviewsMenu)
{
    QWidget superview;
    auto *forwarding = new HVForwardingResponderView(QRectF(0, 0, 20, 20), &superview);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    EXPECT_EQ(forwarding->menuForEvent(&event), nullptr) << "a superview without a menu shows none";

    QCoreApplication::sendEvent(forwarding, &event);
    // A new event starts out accepted, so false means that it was turned down on the way.
    EXPECT_FALSE(event.isAccepted()) << "without a menu the gesture goes on to the superview";

    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    platform::setViewMenu(&superview, &menu);
    EXPECT_EQ(forwarding->menuForEvent(&event), &menu);
    EXPECT_EQ(forwarding->menuForEvent(nullptr), &menu) << "whatever the event";

    superview.show();
    // A fresh event, as the first one is already marked ignored. It carries a true screen
    // position, which a menu needs to open in the right place.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), forwarding->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(forwarding, &click);
    EXPECT_TRUE(click.isAccepted());
    // Checked right after sendEvent returns, so the menu has to open without blocking; a call that
    // waited for it to close would hang the test.
    EXPECT_TRUE(menu.isVisible()) << "the click shows the superview's menu";
    // An open popup takes mouse and keyboard input, so it is closed before the test goes on.
    menu.hide();

    {
        // This menu replaces the first and is destroyed while still set, so null is expected
        // below, neither the dead menu nor the earlier one.
        QMenu gone;
        platform::setViewMenu(&superview, &gone);
    }
    EXPECT_EQ(forwarding->menuForEvent(&event), nullptr) << "a menu that is gone is no menu";

    // With no superview there is nobody to ask, and the answer is null.
    HVForwardingResponderView orphan;
    EXPECT_EQ(orphan.menuForEvent(&event), nullptr);
}
