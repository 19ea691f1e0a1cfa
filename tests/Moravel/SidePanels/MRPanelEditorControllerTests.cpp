/*
 * Drives a panel controller through opening, closing, disposing and its smaller services, against
 * two kinds of delegate: the fixture's document and a host that logs what it is told. With the
 * document, the panel's view lands in the pane stack and the panel reaches the map, the model
 * controller and error presentation through it; with a host, the view goes into the host's content
 * area and the panel has no document. Tests make their panels mostly through makePanel(), which
 * keeps them for TearDown() to close. Time does not pass by itself for queued work: a test that
 * waits for it has to advance the fixture's clock and run the main queue.
 */
#include "SidePanelTestSupport.h"
#include "Document/MRDocumentMap.h"

#include "Document/MRDocumentMessages.h"
#include "TestSupport.h"
#include "VisibleDialog.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Exception.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QPushButton>

#include <gtest/gtest.h>

namespace MRPanelEditorControllerTestsFile {

using namespace sidepaneltest;

// The order of the fields matters. C++ destroys members in reverse order of declaration, so
// panels, declared last, goes first, while host and switchPanel still exist. A new delegate field
// belongs above panels.
class MRPanelEditorControllerTest : public ::testing::Test, public DocumentFixture
{
public:
    // Closes what a test left open, so that no panel goes away open.
    void TearDown() override
    {
        // Many tests have closed their panel by now. Closing again is allowed and does not repeat
        // the delegate's notices, so no check of isClosed() is needed here.
        for (const auto &panel : panels)
            panel->close();
    }

    // The list holds a second reference to the panel. A test's own pointer is gone when its body
    // ends, which is before TearDown() runs, so without the list the panel would be destroyed
    // while still open.
    std::shared_ptr<TestPanel> makePanel(HVWindowControllerDelegate *delegate)
    {
        auto panel = MRPanelEditorController::paneControllerWithDelegate<TestPanel>(delegate);
        panels.append(panel);
        return panel;
    }

    // The delegates outlive the panels: closing in TearDown still talks to them.
    RecordingHost host;
    TestSwitch switchPanel;
    QList<std::shared_ptr<TestPanel>> panels;
};

// The application's delegate as far as help buttons go: the senders it was handed.
class HelpDelegate : public platform::Object, public platform::Responder
{
public:
    bool respondsToAction(const QString &action) const override
    {
        // Says yes to the help action alone, so that any other action looks unhandled by this
        // delegate.
        return action == MRPanelEditorController::ShowHelpForHelpButtonAction;
    }
    // Keeps the pointer itself, which lets a test tell whether the button or something else, such
    // as the panel, arrived as the sender.
    void performAction(const QString &, QObject *sender) override { senders.append(sender); }

    QList<QObject *> senders;
};

// A panel with texts of its own, recording the keys it is asked for.
class TextPanel : public TestPanel
{
public:
    using TestPanel::TestPanel;

    // A key without an entry in texts comes back as its own text, so a test fills in just the
    // texts it looks for. Each request is recorded, repeated ones included, in the order of
    // asking.
    QString localizedStringForKey(const QString &key) override
    {
        asked.append(key);
        return texts.value(key, key);
    }

    QHash<QString, QString> texts;
    QStringList asked;
};

} // namespace MRPanelEditorControllerTestsFile

using namespace MRPanelEditorControllerTestsFile;

TEST_F(MRPanelEditorControllerTest, OpeningForTheDocumentMakesTheViewTheRootPane)
{
    const auto panel = makePanel(document.get());
    // A new panel counts as closed until open() has run; it already knows its document by then,
    // since that comes from the delegate.
    EXPECT_TRUE(panel->isClosed());
    EXPECT_FALSE(panel->isWindowLoaded()); // the layout waits for the first open
    EXPECT_EQ(panel->document(), document.get());

    panel->open(nullptr);
    EXPECT_FALSE(panel->isClosed());
    // Has to be an ASSERT: first() on an empty list is undefined, so the test must stop here when
    // no pane was added.
    ASSERT_EQ(stack->panes.size(), 1);
    EXPECT_EQ(stack->panes.first(), panel->contentView());
    EXPECT_EQ(panel->routeDocument().document, document.get());
    EXPECT_EQ(panel->mapView(), &map);
    EXPECT_EQ(panel->modelController(), document->modelController());
}

// A panel sees the route document through each of its narrow interfaces, each answered by the one
// document or by the object the document names for it (the window's panels: its panel host); a
// document of another kind is no route document at all, not one with some interfaces missing.
TEST_F(MRPanelEditorControllerTest, TheRouteDocumentIsSeenThroughEachInterfaceAndAnotherDocumentNotAtAll)
{
    const MRRouteDocumentInterfaces route(document.get());
    ASSERT_TRUE(route);
    EXPECT_EQ(route.document, document.get());
    // The cast yields the address of the interface part of the object, which may differ from the
    // address of the object itself when a class has several bases. The same holds for the casts
    // below.
    EXPECT_EQ(route.model, static_cast<MRDocumentModelAccess *>(&document->model()));
    // Messages and progress are answered by the document's messages object.
    EXPECT_EQ(route.messages, static_cast<MRDocumentMessaging *>(&document->messages()));
    EXPECT_EQ(route.map, static_cast<MRDocumentMapDisplay *>(&document->map()));
    EXPECT_EQ(route.window, static_cast<MRDocumentWindowPanels *>(&document->panelHost()));
    EXPECT_EQ(route.progress, static_cast<MRProgressIndicating *>(&document->messages()));
    // Built from a shared pointer instead of a raw one, the set of interfaces compares equal, so
    // callers may use either form.
    EXPECT_EQ(route, MRRouteDocumentInterfaces(std::static_pointer_cast<platform::Document>(document)));

    const auto plain = std::make_shared<platform::Document>();
    const MRRouteDocumentInterfaces other(plain);
    EXPECT_FALSE(other);
    // Even the document field stays null, although a document was passed in. Code that holds such
    // a value can test it once as a whole and need not check the fields one by one.
    EXPECT_EQ(other.document, nullptr);
    EXPECT_EQ(other.model, nullptr);
    EXPECT_EQ(other.messages, nullptr);
    EXPECT_EQ(other.map, nullptr);
    EXPECT_EQ(other.window, nullptr);
    // The cast selects the raw pointer form; a bare nullptr would convert to a shared pointer just
    // as well.
    EXPECT_FALSE(MRRouteDocumentInterfaces(static_cast<platform::Document *>(nullptr)));
}

TEST_F(MRPanelEditorControllerTest, OpeningForAHostShowsTheViewInItsContentArea)
{
    const auto panel = makePanel(&host);
    EXPECT_EQ(panel->document(), nullptr);
    panel->open(nullptr);
    EXPECT_EQ(host.installed, panel->contentView());
    EXPECT_TRUE(stack->panes.isEmpty());

    // A switch panel is such a host: the view fills the switch panel's content area.
    switchPanel.view();
    const auto nested = makePanel(&switchPanel);
    nested->open(nullptr);
    EXPECT_EQ(nested->contentView()->parentWidget(), switchPanel.contentArea());
    // A child's geometry is given in its parent's coordinates, so being equal to the parent's
    // rect() means starting at 0,0 and covering the whole area.
    EXPECT_EQ(nested->contentView()->geometry(), switchPanel.contentArea()->rect());
}

TEST_F(MRPanelEditorControllerTest, ClosingTellsTheDelegateInOrderAndOnlyOnce)
{
    const auto panel = makePanel(&host);
    panel->open(nullptr);
    // Drops whatever opening has logged, so that the comparison below covers the closing steps
    // alone.
    host.log.clear();

    panel->close();
    EXPECT_TRUE(panel->isClosed());
    // The view leaves the host before willClose is sent, and didClose comes last. A host may
    // therefore count on the view being out of its content area when it hears of the closing.
    EXPECT_EQ(host.log, (QStringList{"removeEditorController", "willClose", "didClose"}));

    // Closed already: the closing steps do not repeat, and the disposed panel has let go of its
    // delegate, so nobody hears of it.
    host.log.clear();
    panel->close();
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_EQ(panel->delegate(), nullptr);
}

TEST_F(MRPanelEditorControllerTest, ClosingClearsTheDocumentsPreviewRoute)
{
    const auto panel = makePanel(document.get());
    panel->open(nullptr);
    document->map().setPreviewRoute(straightRoute());
    // Without this check the null after closing would prove nothing, as the preview might never
    // have been set.
    ASSERT_NE(document->map().previewRoute(), nullptr);

    panel->close();
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    // A closed panel clears it again when it is asked to close once more.
    document->map().setPreviewRoute(straightRoute());
    panel->close();
    EXPECT_EQ(document->map().previewRoute(), nullptr);
}

// Cancelling differs from a plain close by the canceled flag; the host sees the same three notices
// in the same order.
TEST_F(MRPanelEditorControllerTest, CancelClosesThroughTheSameSteps)
{
    const auto panel = makePanel(&host);
    panel->open(nullptr);
    host.log.clear();
    panel->cancel(nullptr);
    EXPECT_TRUE(panel->isCanceled());
    EXPECT_TRUE(panel->isClosed());
    EXPECT_EQ(host.log, (QStringList{"removeEditorController", "willClose", "didClose"}));
}

TEST_F(MRPanelEditorControllerTest, TheActionToolbarIsShownOverTheMapWhileThePanelIsOpen)
{
    const auto panel = makePanel(document.get());
    // Must be set before open(), which is where the toolbar is installed.
    panel->installsToolbar = true;
    panel->open(nullptr);
    HVActionToolbar *toolbar = panel->toolbarView();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->parentWidget(), &map);
    // Each installation loads the items once: 1 after opening, 2 after the explicit call further
    // down.
    EXPECT_EQ(panel->toolbarReloads, 1);
    EXPECT_EQ(toolbar->items().size(), 1);

    // A second installation replaces the toolbar.
    panel->installActionToolbar();
    EXPECT_NE(panel->toolbarView(), nullptr);
    EXPECT_EQ(panel->toolbarView()->parentWidget(), &map);
    EXPECT_EQ(panel->toolbarReloads, 2);

    // Closing disposes the panel, which takes the toolbar off the map.
    QPointer<HVActionToolbar> last = panel->toolbarView();
    panel->close();
    EXPECT_EQ(panel->toolbarView(), nullptr);
    // QPointer turns null when its object is deleted, so either outcome passes: the toolbar is
    // gone, or it lives on under another parent.
    EXPECT_TRUE(!last || last->parentWidget() != &map);
    // A toolbar may still be a direct child of the map at this point, provided that it is hidden.
    EXPECT_TRUE(map.findChildren<HVActionToolbar *>(Qt::FindDirectChildrenOnly).isEmpty()
                || !map.findChildren<HVActionToolbar *>(Qt::FindDirectChildrenOnly).first()->isVisible());
}

// The panel is made without a delegate and without the factory, so the answer cannot come from a
// document or a host.
TEST_F(MRPanelEditorControllerTest, TheBaseEnablesNoToolbarItem)
{
    MRPanelEditorController panel;
    HVActionToolbarItem item(QStringLiteral("item"));
    EXPECT_FALSE(panel.validateUserInterfaceItem(&item));
}

// An item without a target is judged by the panel itself, one with a target by that target.
// "export:" shows the difference: it is registered on this one panel, so it is enabled without a
// target and disabled when the other panel is the target. "advance:" is enabled both ways because
// the other panel performs it too, and "bogus:" is known to nobody.
TEST_F(MRPanelEditorControllerTest, AMenuItemIsEnabledWhenItsTargetPerformsItsAction)
{
    const auto panel = makePanel(document.get());
    panel->registerAction(QStringLiteral("export:"), [](QObject *) {});
    struct Case
    {
        const char *action;
        bool withOtherTarget;
        bool enabled;
    };
    // The host performs no actions.
    const auto other = makePanel(&host);
    for (const Case &c : {Case{"export:", false, true}, Case{"advance:", false, true},
                          Case{"showHelpForHelpButton:", false, true}, Case{"bogus:", false, false},
                          Case{"export:", true, false}, Case{"advance:", true, true}}) {
        // A fresh action for each case, so that a target set in one round cannot carry over into
        // the next.
        QAction item;
        platform::ResponderChain::setItemAction(&item, QString::fromLatin1(c.action));
        if (c.withOtherTarget)
            platform::ResponderChain::setItemTarget(&item, other.get());
        EXPECT_EQ(panel->validateMenuItem(&item), c.enabled) << c.action << " " << c.withOtherTarget;
    }
}

// The panel passes on the document's answer as its own result: false at first, true once answer is
// set. The code 42 is recorded twice, so the document was asked both times.
TEST_F(MRPanelEditorControllerTest, ErrorsArePresentedByTheDocument)
{
    const auto panel = makePanel(document.get());
    const platform::Error error(QStringLiteral("test"), 42, {});
    EXPECT_FALSE(panel->presentError(error));
    document->answer = true;
    EXPECT_TRUE(panel->presentError(error));
    EXPECT_EQ(document->errors, (QList<qint64>{42, 42}));

    // A host is no document, so there is nobody to present the error and the result is false.
    EXPECT_FALSE(makePanel(&host)->presentError(error));
}

TEST_F(MRPanelEditorControllerTest, InstallingNoPanelIsAFailedExpectation)
{
    // The panel is never opened here; installPanel() works without that.
    const auto panel = makePanel(document.get());
    EXPECT_THROW(panel->installPanel(nullptr), platform::InternalInconsistencyException);

    // Another pane becomes the content view and goes to the document.
    auto *step = new QWidget(&map);
    panel->installPanel(step);
    EXPECT_EQ(panel->contentView(), step);
    // The list holds the one pane, which also shows that the rejected null call before it added
    // nothing.
    EXPECT_EQ(stack->panes, QList<QWidget *>{step});
}

// The two views share a fixed space: what the label gains, the view below loses. If the label grew
// from 20 to 56, gained would be 36, and a lower view of 200 would shrink to 164 with its bottom
// edge unmoved.
TEST_F(MRPanelEditorControllerTest, FittingALabelKeepsItsTopEdgeAndGivesTheHeightToTheViewBelow)
{
    const auto panel = makePanel(document.get());
    // Opening comes first because it loads the layout, and with it the label and the view below
    // that the test measures.
    panel->open(nullptr);
    QLabel *label = panel->label;
    label->setProperty("controlSize", MRPanelEditorController::SmallControlSize);
    label->setText(QStringLiteral("A long explanation that needs more than one line in a narrow label, "
                                  "three lines at least, so that the label grows downwards."));
    const QRect labelBefore = label->geometry();
    const QRect belowBefore = panel->below->geometry();

    panel->updateLayoutDependencyForTextView(label, panel->below, MRPanelEditorController::ViewMaxYMargin);
    const QRect labelAfter = label->geometry();
    const QRect belowAfter = panel->below->geometry();
    const int gained = labelAfter.height() - labelBefore.height();
    // Guards the comparisons that follow: with no growth, unchanged edges and heights would hold
    // trivially.
    EXPECT_GT(gained, 20);
    EXPECT_EQ(labelAfter.top(), labelBefore.top());
    EXPECT_EQ(labelAfter.x(), labelBefore.x());
    EXPECT_EQ(labelAfter.width(), labelBefore.width());
    EXPECT_EQ(belowAfter.bottom(), belowBefore.bottom());
    EXPECT_EQ(belowAfter.height(), belowBefore.height() - gained);

    // Only a label pinned at its top edge can be fitted, and not one of the mini size.
    EXPECT_THROW(panel->updateLayoutDependencyForTextView(label, panel->below, 8), platform::InternalInconsistencyException);
    // The margin passed next is the accepted one again, so the exception can only stem from the
    // control size.
    label->setProperty("controlSize", MRPanelEditorController::MiniControlSize);
    EXPECT_THROW(panel->updateLayoutDependencyForTextView(label, panel->below, MRPanelEditorController::ViewMaxYMargin),
                 platform::InternalInconsistencyException);
}

// close() has already disposed the panel, toolbar included, so the explicit call finds nothing
// left to release. Owners may thus call dispose() without knowing whether the panel was closed
// before.
TEST_F(MRPanelEditorControllerTest, ASecondDisposeIsIgnored)
{
    const auto panel = makePanel(document.get());
    panel->installsToolbar = true;
    panel->open(nullptr);
    panel->close(); // disposes
    EXPECT_EQ(panel->disposingState(), HVDisposing::HVDisposingStateDisposed);
    EXPECT_NO_THROW(panel->dispose());
}

// The sender must stay the button, not the panel that forwards the action, because the receiver
// reads the button's tag to tell which help is wanted.
TEST_F(MRPanelEditorControllerTest, AHelpButtonReachesTheApplicationDelegateUnchanged)
{
    const auto panel = makePanel(document.get());
    QPushButton button;
    button.setProperty("tag", 3);

    // Without a delegate that shows help nothing happens.
    EXPECT_NO_THROW(panel->performAction(MRPanelEditorController::ShowHelpForHelpButtonAction, &button));

    const auto delegate = std::make_shared<HelpDelegate>();
    platform::Application::setDelegate(delegate);
    panel->performAction(MRPanelEditorController::ShowHelpForHelpButtonAction, &button);
    // The delegate belongs to the application, not to this test, and would otherwise stay for
    // later tests. It is taken back before the ASSERT, which leaves the function when it fails.
    platform::Application::setDelegate(nullptr);
    ASSERT_EQ(delegate->senders, QList<QObject *>{&button});
    EXPECT_EQ(delegate->senders.first()->property("tag").toInt(), 3);
}

// One key yields two texts: the message under the key itself and the detail under the key with
// "Detail" appended. The panel is made directly, so TearDown() does not close it; it is never
// opened either.
TEST_F(MRPanelEditorControllerTest, AnAlertTellsTheMessageAndItsDetailWithOneButton)
{
    const auto panel = std::make_shared<TextPanel>(document.get());
    panel->texts.insert(QStringLiteral("cannotCalculateFromEmptyRoute"), QStringLiteral("The route is empty"));
    panel->texts.insert(QStringLiteral("cannotCalculateFromEmptyRouteDetail"),
                        QStringLiteral("Draw a route before calculating it."));
    panel->showAlertWithMessage(QStringLiteral("cannotCalculateFromEmptyRoute"));
    // Sorting makes the check independent of the order in which the two texts are fetched. The
    // plain key sorts before the longer one that starts with it.
    panel->asked.sort();
    EXPECT_EQ(panel->asked, (QStringList{QStringLiteral("cannotCalculateFromEmptyRoute"),
                                         QStringLiteral("cannotCalculateFromEmptyRouteDetail")}));

    QDialog *shown = nullptr;
    // The alert appears through queued work, so each poll moves the clock on by 0.2 s and runs the
    // main queue. The assignment inside the condition keeps the dialog that ended the wait.
    moraveltest::runMainLoopUntil([&] {
        clock.advanceSeconds(0.2);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
        return (shown = moraveltest::visibleDialogShowing(QStringLiteral("The route is empty"))) != nullptr;
    });
    ASSERT_NE(shown, nullptr);
    // Searching by the detail must find the very same dialog, which proves that both texts are
    // shown together.
    EXPECT_EQ(moraveltest::visibleDialogShowing(QStringLiteral("Draw a route before calculating it.")), shown);
    int buttons = 0;
    // Counts visible buttons only, as a dialog can own hidden ones that the user never sees.
    for (QPushButton *button : shown->findChildren<QPushButton *>())
        buttons += button->isVisible() ? 1 : 0;
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(shown->isModal());
    // Ends the dialog and then waits until it is off the screen, so that it cannot be found by a
    // later test.
    shown->done(QDialog::Accepted);
    moraveltest::runMainLoopUntil(
        [&] { return moraveltest::visibleDialogShowing(QStringLiteral("The route is empty")) == nullptr; });
}
