/*
 * Drives a RouteEditorSwitchPane between two route editors: the routing-service editor working on
 * the map, and a LocalEditor that logs the calls it gets. The fixture installs a SwitchFactory
 * before a pane is made, because the pane gets its local editor from there. A switch or a close
 * either goes through or, while the shown editor refuses canClose, puts an error in the document's
 * `presented` list; the tests answer it with attemptRecovery. After each step they compare the
 * buttons, the view in the content area, the map's state and the stored panel index, which have to
 * agree.
 */
#include "DefaultsFileReader.h"
#include "RouteEditorTestSupport.h"

#include "SidePanels/MRLayoutRoutePanelController.h"
#include "SidePanels/MRRoutingServiceController.h"
#include "ImportExport/MRSidePanelFactory.h"
#include "SidePanels/RouteEditorSwitchPane.h"

#include "GeoViewPackage/MapViewTouch.h"
#include "HVBackgroundView.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace RouteEditorSwitchPaneTestsFile {

using namespace routeeditortest;
using Pane = RouteEditorSwitchPane;

// The layout route editor as the switch sees it: it tells what it was asked, and is in the middle
// of an edit while `editing` is set.
class LocalEditor : public MRLayoutRoutePanelController
{
public:
    QString windowNibName() const override { return QStringLiteral("LocalEditor"); }
    // Keeps the raw pointer for comparing and hands the base class a weak one. The weak pointer is
    // locked first because static_pointer_cast takes a shared_ptr. A null document, or one that no
    // shared_ptr owns, gives the base an empty pointer.
    void setDocument(platform::Document *document) override
    {
        shownFor = document;
        platform::WindowController::setDocument(
            document ? std::static_pointer_cast<platform::Document>(document->weak_from_this().lock())
                     : std::weak_ptr<platform::Document>());
    }
    // Only records the call, so that a test can check that the mode comes before "open" in the
    // log.
    void setMode(unsigned long newMode) override
    {
        mode = newMode;
        log << QStringLiteral("mode %1").arg(newMode);
    }
    void setModifyRoute(const std::shared_ptr<MRRoute> &) override {}
    void open(QObject *sender) override
    {
        log << QStringLiteral("open");
        MRPanelEditorController::open(sender);
    }
    bool canClose() override { return !editing; }
    // The flag is cleared before the base class runs, so canClose already answers true for
    // whatever the base call sets off.
    void discardEditing() override
    {
        log << QStringLiteral("discard");
        editing = false;
        MRPanelEditorController::discardEditing();
    }
    // The hook runs last, after the base class has closed, but still inside the call of whoever
    // closed the editor. A test can so change ownership in the middle of a pane's close.
    void close() override
    {
        log << QStringLiteral("close");
        MRPanelEditorController::close();
        if (afterClose)
            afterClose();
    }

    platform::Document *shownFor = nullptr;
    unsigned long mode = 99;
    bool editing = false;
    // Calls in the order they came. Tests clear it before the step they look at, since showing the
    // editor already leaves "mode 0" and "open" in it.
    QStringList log;
    std::function<void()> afterClose;

protected:
    // A plain label is content enough: the tests compare the view by its pointer and never look
    // inside.
    void loadWindow() override { setCentralWidget(new QLabel(QStringLiteral("local"))); }
    void setupViews() override {}
};

// Makes the switch and the local editor (unless told not to), and counts the sources panes the
// document asks for: it asks for one each time it is told that its switch closed.
class SwitchFactory : public MRSidePanelFactory
{
public:
    std::shared_ptr<RouteEditorSwitchPane> routeEditorSwitchPaneWithNibName(const QString &) override
    {
        return std::make_shared<RouteEditorSwitchPane>();
    }
    std::shared_ptr<MRLayoutRoutePanelController> layoutRoutePanelControllerWithDelegate(
        HVWindowControllerDelegate *delegate) override
    {
        // The null return plays a program without a local editor. The flag has to be changed
        // before the pane first asks.
        if (!makesLocalEditor)
            return nullptr;
        auto made = std::make_shared<LocalEditor>();
        made->setDelegate(delegate);
        // Held weakly so that the factory does not keep the editor alive: its life depends on the
        // pane, and `local` expires with it.
        local = made;
        return made;
    }
    std::shared_ptr<DocumentSourceController> documentSourceControllerWithNibName(const QString &) override
    {
        // Counting is all that is needed; the null return means that no sources pane appears.
        ++sourcesAsked;
        return nullptr;
    }

    bool makesLocalEditor = true;
    std::weak_ptr<LocalEditor> local;
    int sourcesAsked = 0;
};

// googletest makes a new fixture object for each test, so the factory's counter and flag start
// afresh. The user defaults outlive the object, which is why the stored index is removed both
// before and after a test.
class RouteEditorSwitchPaneTest : public ::testing::Test, public EditorDocumentFixture
{
public:
    void SetUp() override
    {
        platform::UserDefaults::standard().removeObjectForKey(Pane::DefaultPanelIndexKey);
        MRSidePanelFactory::setFactory(factory);
        centerMap(place);
    }
    void TearDown() override
    {
        // The pane is closed while the factory is still set, because closing it makes the document
        // ask the factory for a sources pane. A test may already have closed the pane or let it
        // go, hence both checks.
        if (pane && !pane->isClosed())
            pane->closeView(nullptr);
        pane.reset();
        MRSidePanelFactory::setFactory(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(Pane::DefaultPanelIndexKey);
    }

    // The switch as the document opens it: view loaded, document set, opened.
    std::shared_ptr<Pane> openPane()
    {
        // Replaces the pane of an earlier call without closing it. A test that opens several
        // closes each one first, as TearDown sees only the last.
        pane = std::make_shared<Pane>();
        pane->view();
        pane->setDocument(document.get());
        pane->open(nullptr);
        return pane;
    }
    // One click on the map: the routing-service editor places a pin there and is editing.
    void clickWorld(const GeoPoint &where = place)
    {
        // Needs the routing-service editor to exist, so the world panel must have been shown
        // before.
        pane->worldController()->mapViewDidMouseDown(&map, MapViewTouch::mapViewTouchWithLocation(where, nullptr));
        // A click can leave an undo group open. One level is ended here, so that the next step
        // does not fall into the same group.
        if (undoManager()->groupingLevel() > 0)
            undoManager()->endUndoGrouping();
    }
    std::shared_ptr<LocalEditor> local() const { return factory->local.lock(); }
    // Gives the view only when the content area has exactly one direct child; none or two give
    // null. A match therefore also proves that the other editor's view was taken out. Deeper
    // children are left out because an editor's view may have widgets of its own.
    QWidget *shownView() const
    {
        const auto views = pane->contentArea()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        return views.size() == 1 ? views.first() : nullptr;
    }
    static qint64 storedIndex()
    {
        const QVariant stored = platform::UserDefaults::standard().objectForKey(Pane::DefaultPanelIndexKey);
        // An invalid QVariant would convert to 0, which is the routing service's index. -100 is no
        // panel's index, so a missing value cannot pass for a stored one.
        return stored.isValid() ? stored.toLongLong() : -100;
    }

    // Static because clickWorld uses it as a default argument, which cannot name a non-static
    // member.
    static inline const GeoPoint place = HVMakeGeoPoint(0, 0, 8.5, 47.3);
    std::shared_ptr<SwitchFactory> factory = std::make_shared<SwitchFactory>();
    std::shared_ptr<Pane> pane;
};

} // namespace RouteEditorSwitchPaneTestsFile

using namespace RouteEditorSwitchPaneTestsFile;

TEST_F(RouteEditorSwitchPaneTest, TheDefaultPanelIsTheOneStoredWhenValidElseTheRoutingService)
{
    struct Case
    {
        QVariant stored;
        unsigned long shown;
    };
    // The indexes in use are 0 for the routing service and 1 for the local editor. 5 and -1 lie on
    // either side of that range and fall back to 0, as does an absent value.
    for (const Case &c : {Case{QVariant(), Pane::WorldPanelIndex}, Case{qint64(5), Pane::WorldPanelIndex},
                          Case{qint64(-1), Pane::WorldPanelIndex}, Case{qint64(1), Pane::LocalPanelIndex},
                          Case{qint64(0), Pane::WorldPanelIndex}}) {
        const std::string label = c.stored.isValid() ? c.stored.toString().toStdString() : "absent";
        if (c.stored.isValid())
            platform::UserDefaults::standard().setInteger(c.stored.toLongLong(), Pane::DefaultPanelIndexKey);
        else
            platform::UserDefaults::standard().removeObjectForKey(Pane::DefaultPanelIndexKey);
        openPane()->showDefaultPanel(nullptr);
        EXPECT_EQ(pane->currentPanelIndex(), c.shown) << label;
        // The panel shown is written back, so a bad value is repaired: a stored 5 shows panel 0
        // and leaves 0 in the defaults.
        EXPECT_EQ(storedIndex(), qint64(c.shown)) << label;
        EXPECT_EQ(pane->worldButton()->isChecked(), c.shown == Pane::WorldPanelIndex) << label;
        EXPECT_EQ(pane->localButton()->isChecked(), c.shown == Pane::LocalPanelIndex) << label;
        if (c.shown == Pane::WorldPanelIndex) {
            ASSERT_NE(pane->worldController(), nullptr) << label;
            // Only the editor that is shown gets made; the other stays null until it is asked for.
            EXPECT_EQ(pane->localController(), nullptr) << label;
            EXPECT_EQ(pane->worldController()->delegate(), static_cast<HVWindowControllerDelegate *>(pane.get()));
            EXPECT_EQ(pane->worldController()->routeDocument().document, document.get()) << label;
            EXPECT_EQ(shownView(), pane->worldController()->contentView()) << label;
            // Showing the routing-service editor also makes it the one that receives the map's
            // interaction.
            EXPECT_EQ(map.modeState().interactionModeDelegate().get(),
                      static_cast<MapViewInteractionDelegate *>(pane->worldController()));
        } else {
            ASSERT_NE(local(), nullptr) << label;
            EXPECT_EQ(pane->worldController(), nullptr) << label;
            EXPECT_EQ(local()->shownFor, document.get());
            // The whole list is compared, so a second "open" or a mode set after opening would
            // fail too.
            EXPECT_EQ(local()->log, (QStringList{QStringLiteral("mode 0"), QStringLiteral("open")}));
            EXPECT_EQ(shownView(), local()->contentView()) << label;
        }
        pane->closeView(nullptr);
    }
    // Another program reads the panel used last from the defaults file.
    EXPECT_EQ(sidepaneltest::defaultsFileAsPythonReadsIt(QStringLiteral("d['RouteEditorSwitchPane defaultPanelIndex']")),
              QStringLiteral("0"));
}

TEST_F(RouteEditorSwitchPaneTest, TheSwitchBarHasABorderOnTopOnlyAndTheRoutingServiceButtonOn)
{
    openPane();
    HVBackgroundView *bar = pane->switchBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->gradientType(), 1u);
    EXPECT_EQ(bar->borderWidth(), 1.0);
    EXPECT_EQ(bar->borderEdges(), 32u);
    EXPECT_TRUE(pane->worldButton()->isChecked());
    EXPECT_FALSE(pane->localButton()->isChecked());
    // The buttons' keys are replaced by the route editors' texts.
    EXPECT_EQ(pane->worldButton()->text(), QStringLiteral("Routing Service"));
    EXPECT_EQ(pane->localButton()->text(), QStringLiteral("My Network"));
}

TEST_F(RouteEditorSwitchPaneTest, SwitchingWithoutAnEditDiscardsNothingToLoseAndShowsTheOtherEditor)
{
    openPane()->showWorldPanel(nullptr);
    MRRoutingServiceController *world = pane->worldController();
    ASSERT_NE(world, nullptr);
    // Kept because the view is soon taken out of the content area, and must be the same widget
    // when the editor comes back.
    QWidget *worldView = world->contentView();

    pane->localButton()->click();
    ASSERT_NE(local(), nullptr);
    EXPECT_TRUE(document->presented.isEmpty());
    EXPECT_EQ(pane->currentPanelIndex(), Pane::LocalPanelIndex);
    EXPECT_EQ(shownView(), local()->contentView());
    EXPECT_TRUE(pane->localButton()->isChecked());
    EXPECT_FALSE(pane->worldButton()->isChecked());
    EXPECT_EQ(storedIndex(), 1);
    // The routing-service editor stays, without its view and without the map.
    EXPECT_FALSE(world->isClosed());
    // Without a parent widget, Qt no longer deletes the view along with the content area; the
    // editor has to keep it for the way back.
    EXPECT_EQ(worldView->parentWidget(), nullptr);
    EXPECT_EQ(map.interactionMode(), MapView::MVSelectionMode);

    local()->log.clear();
    pane->worldButton()->click();
    EXPECT_EQ(pane->currentPanelIndex(), Pane::WorldPanelIndex);
    EXPECT_EQ(pane->worldController(), world);
    EXPECT_EQ(shownView(), worldView);
    // Leaving an editor discards even when there is no edit, and does not close it: "close" would
    // show up in this list.
    EXPECT_EQ(local()->log, QStringList{QStringLiteral("discard")});
    EXPECT_FALSE(local()->isClosed());
    EXPECT_EQ(map.modeState().interactionModeDelegate().get(), static_cast<MapViewInteractionDelegate *>(world));
    EXPECT_EQ(storedIndex(), 0);
}

TEST_F(RouteEditorSwitchPaneTest, LeavingAnEditorMidEditAsksFirstAndDiscardSwitches)
{
    openPane()->showWorldPanel(nullptr);
    MRRoutingServiceController *world = pane->worldController();
    clickWorld();
    ASSERT_EQ(world->transitLocations().size(), 1);
    ASSERT_FALSE(world->canClose());

    pane->localButton()->click();
    ASSERT_EQ(document->presented.size(), 1);
    // A copy, not a reference: `presented` grows later in the test, which could move its elements.
    const platform::Error error = document->presented.first();
    EXPECT_EQ(error.domain(), QStringLiteral("RouteEditorSwitchPane"));
    EXPECT_EQ(error.code(), 1001);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The route you are laying out has not been added yet."));
    EXPECT_EQ(error.localizedRecoverySuggestion(), QStringLiteral("Discard the route to go on, or cancel and finish it first."));
    EXPECT_EQ(error.localizedRecoveryOptions(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard")}));
    EXPECT_NE(error.recoveryAttempter(), nullptr);
    // The error carries the panel the user wanted, here 1, so that a later "discard" knows where
    // to go.
    EXPECT_EQ(error.userInfo().value(Pane::TargetPanelIndexKey).toULongLong(), 1u);
    // Refused: the buttons show the editor still shown, and nothing of the edit is lost.
    EXPECT_EQ(pane->currentPanelIndex(), Pane::WorldPanelIndex);
    EXPECT_TRUE(pane->worldButton()->isChecked());
    EXPECT_FALSE(pane->localButton()->isChecked());
    EXPECT_EQ(world->transitLocations().size(), 1);
    // The local editor has been made although the switch was refused: the pane finds out whether
    // the target exists before it offers to give up an edit for it. It has been neither opened nor
    // given a mode, so its log is empty.
    ASSERT_NE(local(), nullptr);
    EXPECT_TRUE(local()->log.isEmpty());
    EXPECT_TRUE(local()->isClosed());

    // "cancel" changes nothing.
    error.attemptRecovery(Pane::CancelRecoveryOption);
    EXPECT_EQ(world->transitLocations().size(), 1);
    EXPECT_EQ(pane->currentPanelIndex(), Pane::WorldPanelIndex);

    // "discard" discards the edit and switches.
    EXPECT_TRUE(error.attemptRecovery(Pane::DiscardRecoveryOption));
    EXPECT_TRUE(world->transitLocations().isEmpty());
    EXPECT_TRUE(world->canClose());
    ASSERT_NE(local(), nullptr);
    EXPECT_EQ(pane->currentPanelIndex(), Pane::LocalPanelIndex);
    EXPECT_EQ(shownView(), local()->contentView());
    EXPECT_TRUE(pane->localButton()->isChecked());
    EXPECT_EQ(sidepaneltest::defaultsFileAsPythonReadsIt(QStringLiteral("d['RouteEditorSwitchPane defaultPanelIndex']")),
              QStringLiteral("1"));

    // The local editor mid-edit is not left unasked either.
    local()->editing = true;
    // The same rule the other way round: the local editor refuses canClose, and the target in the
    // new error is 0.
    pane->worldButton()->click();
    ASSERT_EQ(document->presented.size(), 2);
    EXPECT_EQ(document->presented.last().userInfo().value(Pane::TargetPanelIndexKey).toULongLong(), 0u);
    EXPECT_EQ(pane->currentPanelIndex(), Pane::LocalPanelIndex);
    EXPECT_TRUE(local()->editing);
}

TEST_F(RouteEditorSwitchPaneTest, TheDocumentAskingToCloseMidEditGetsTheSheetAndDiscardSwitchesNowhere)
{
    openPane()->showWorldPanel(nullptr);
    MRRoutingServiceController *world = pane->worldController();
    clickWorld();
    // NotFound names no panel: the caller only asks whether the pane may give way. The refusal
    // still presents the sheet, but discarding then has no panel to switch to, and no local editor
    // is made for it.
    EXPECT_FALSE(pane->canTogglePanelViewToIndex(MRSwitchPanelController::NotFound));
    ASSERT_EQ(document->presented.size(), 1);
    const platform::Error error = document->presented.first();
    EXPECT_EQ(error.code(), 1001);
    EXPECT_TRUE(error.attemptRecovery(Pane::DiscardRecoveryOption));
    EXPECT_TRUE(world->transitLocations().isEmpty());
    EXPECT_EQ(pane->currentPanelIndex(), Pane::WorldPanelIndex);
    EXPECT_EQ(local(), nullptr);
    // Now the switch may give way.
    EXPECT_TRUE(pane->canTogglePanelViewToIndex(MRSwitchPanelController::NotFound));
    EXPECT_EQ(document->presented.size(), 1);

    // Another error, another option, or a sheet answered after the pane closed: nothing happens.
    clickWorld();
    // The user info is that of the real error and only the code differs, so it is the code that
    // makes the pane refuse. The new pin survives.
    EXPECT_FALSE(platform::Error(Pane::ErrorDomain, 1002, error.userInfo()).attemptRecovery(1));
    EXPECT_EQ(world->transitLocations().size(), 1);
    pane->closeView(nullptr);
    EXPECT_FALSE(error.attemptRecovery(Pane::DiscardRecoveryOption));
    // The sheet does not keep the pane.
    const std::weak_ptr<Pane> weakPane = pane;
    // `error` is still in scope here and holds its recovery attempter. If that held the pane
    // strongly, the pane would not expire.
    pane.reset();
    EXPECT_TRUE(weakPane.expired());
    EXPECT_FALSE(error.attemptRecovery(Pane::DiscardRecoveryOption));
}

// A command may ask more than once before it gives up: the user gets one sheet, until it is
// answered or gone.
TEST_F(RouteEditorSwitchPaneTest, TheSheetIsShownOnceUntilItIsAnsweredOrGone)
{
    openPane()->showWorldPanel(nullptr);
    clickWorld();
    EXPECT_FALSE(pane->canTogglePanelViewToIndex(MRSwitchPanelController::NotFound));
    EXPECT_FALSE(pane->canTogglePanelViewToIndex(MRSwitchPanelController::NotFound));
    // The third request has another target, panel 1, and still adds no second sheet.
    pane->localButton()->click();
    EXPECT_EQ(document->presented.size(), 1);
    // Another window stored the local editor: the default panel asks too.
    platform::UserDefaults::standard().setInteger(1, Pane::DefaultPanelIndexKey);
    // Emptying the list is the sheet going away unanswered, after which the pane may present
    // again.
    document->presented.clear();
    pane->showDefaultPanel(nullptr);
    ASSERT_EQ(document->presented.size(), 1);
    EXPECT_EQ(pane->currentPanelIndex(), Pane::WorldPanelIndex);
    // The stored 1 is set back to 0, because the refused switch leaves the routing service shown.
    EXPECT_EQ(storedIndex(), 0);
    // The sheet closed without a choice.
    document->presented.clear();
    EXPECT_FALSE(pane->canTogglePanelViewToIndex(MRSwitchPanelController::NotFound));
    ASSERT_EQ(document->presented.size(), 1);
    // Answered: the next refusal asks again.
    EXPECT_FALSE(document->presented.first().attemptRecovery(Pane::CancelRecoveryOption));
    // The list is not cleared this time: the answer alone ends the wait, so the count goes from 1
    // to 2.
    EXPECT_FALSE(pane->canTogglePanelViewToIndex(MRSwitchPanelController::NotFound));
    EXPECT_EQ(document->presented.size(), 2);
    EXPECT_EQ(pane->worldController()->transitLocations().size(), 1);
}

TEST_F(RouteEditorSwitchPaneTest, ClosingOneEditorClosesTheOtherAndThePaneTellingTheDocumentOnce)
{
    // Opened through the document instead of openPane, so that the document holds the pane and can
    // be seen to drop it when told of the close.
    document->panelHost().showRouteEditorDefaultPane(nullptr);
    const auto installed = document->panelHost().routeEditorSwitchPanelController();
    ASSERT_NE(installed, nullptr);
    pane = installed;
    EXPECT_EQ(stack->panes, QList<QWidget *>{pane->view()});
    MRRoutingServiceController *world = pane->worldController();
    ASSERT_NE(world, nullptr);
    pane->localButton()->click();
    ASSERT_NE(local(), nullptr);
    pane->worldButton()->click();
    clickWorld();

    // Closes the editor that is not shown, past the pane. The news reaches the pane as its
    // delegate; the pane closes the other editor despite its edit, then itself, and the document
    // asks for one sources pane, not one for each editor.
    local()->close();
    EXPECT_TRUE(local()->isClosed());
    EXPECT_TRUE(world->isClosed());
    EXPECT_TRUE(world->transitLocations().isEmpty());
    EXPECT_TRUE(pane->isClosed());
    EXPECT_EQ(factory->sourcesAsked, 1);
    EXPECT_EQ(document->panelHost().routeEditorSwitchPanelController(), nullptr);
    EXPECT_EQ(map.interactionMode(), MapView::MVSelectionMode);
    // The closed editors are kept with the pane, and report to it no longer.
    EXPECT_EQ(pane->localController(), local().get());
    EXPECT_EQ(local()->delegate(), nullptr);
}

TEST_F(RouteEditorSwitchPaneTest, ClosingThePaneClosesBothEditorsDiscardingTheirEdits)
{
    openPane()->showLocalPanel(nullptr);
    pane->worldButton()->click();
    clickWorld();
    // Removes what opening and leaving the editor logged, so that the "discard" found below comes
    // from the close.
    local()->log.clear();
    pane->closeView(nullptr);
    EXPECT_TRUE(pane->isClosed());
    EXPECT_TRUE(pane->worldController()->isClosed());
    EXPECT_TRUE(pane->worldController()->transitLocations().isEmpty());
    // "discard" has to come first, so that the editor no longer has an edit when it is closed.
    EXPECT_EQ(local()->log.first(), QStringLiteral("discard"));
    EXPECT_TRUE(local()->log.contains(QStringLiteral("close")));
    EXPECT_TRUE(local()->isClosed());
    // Told once, and a second close tells no one.
    EXPECT_EQ(factory->sourcesAsked, 1);
    pane->closeView(nullptr);
    EXPECT_EQ(factory->sourcesAsked, 1);
}

// The pane's owner may let it go when it is told the pane closed, while the close is still under
// way in the pane: the pane must stay until its own call is done.
TEST_F(RouteEditorSwitchPaneTest, AnOwnerLettingGoDuringTheCloseDoesNotEndThePaneInsideIt)
{
    openPane()->showLocalPanel(nullptr);
    pane->worldButton()->click();
    const std::weak_ptr<Pane> weakPane = pane;
    bool aliveAfterRelease = false;
    local()->afterClose = [&] {
        // Drops the test's only strong reference while closeView is still running further up the
        // stack. The pane can then stay alive only through a reference that closeView itself
        // holds.
        pane.reset();
        aliveAfterRelease = !weakPane.expired();
    };
    // Called as the owner's close is: without a reference of the caller's own.
    Pane *raw = pane.get();
    raw->closeView(nullptr);
    EXPECT_TRUE(aliveAfterRelease);
    EXPECT_TRUE(weakPane.expired());
}

TEST_F(RouteEditorSwitchPaneTest, WithoutALocalEditorTheUserIsToldAndTheRoutingServiceStays)
{
    factory->makesLocalEditor = false;
    // The local editor used last in a version that had it.
    platform::UserDefaults::standard().setInteger(1, Pane::DefaultPanelIndexKey);
    openPane()->showDefaultPanel(nullptr);
    // The stored 1 asks for the local editor, the factory gives null, and the pane tells the user
    // before it falls back to panel 0.
    EXPECT_EQ(document->assistanceMessages, QStringList{MyDocument::PanelNotAvailableMessageKey});
    ASSERT_NE(pane->worldController(), nullptr);
    EXPECT_EQ(pane->currentPanelIndex(), Pane::WorldPanelIndex);
    EXPECT_EQ(shownView(), pane->worldController()->contentView());
    EXPECT_TRUE(pane->worldButton()->isChecked());

    // Mid-edit, the user is not offered to discard the edit for an editor that cannot come.
    clickWorld();
    pane->localButton()->click();
    EXPECT_TRUE(document->presented.isEmpty());
    // One message came from showDefaultPanel and one from the click.
    EXPECT_EQ(document->assistanceMessages.size(), 2);
    EXPECT_EQ(pane->currentPanelIndex(), Pane::WorldPanelIndex);
    // The click itself may turn the button on, so the pane has to set both buttons back to the
    // editor still shown.
    EXPECT_FALSE(pane->localButton()->isChecked());
    EXPECT_EQ(pane->worldController()->transitLocations().size(), 1);
    EXPECT_EQ(storedIndex(), 0);
}

TEST_F(RouteEditorSwitchPaneTest, InstallingWithoutDocumentOrForAnUnknownPanelOrOverAnEditFails)
{
    Pane bare;
    bare.view();
    // With no document set the call throws before an editor is made, so the pane is not left half
    // installed.
    EXPECT_THROW(bare.showWorldPanel(nullptr), platform::InternalInconsistencyException);
    EXPECT_EQ(bare.worldController(), nullptr);

    openPane()->showWorldPanel(nullptr);
    // 2 is the first index past the two panels.
    EXPECT_THROW(pane->installControllerForPanelIndex(2), platform::InternalInconsistencyException);
    clickWorld();
    // Installing directly presents no sheet: over an edit it throws and keeps the pin. Callers
    // have to ask canTogglePanelViewToIndex first.
    EXPECT_THROW(pane->installControllerForPanelIndex(Pane::LocalPanelIndex), platform::InternalInconsistencyException);
    EXPECT_EQ(pane->worldController()->transitLocations().size(), 1);
    EXPECT_EQ(pane->currentPanelIndex(), Pane::WorldPanelIndex);
}

TEST_F(RouteEditorSwitchPaneTest, TextsComeFromTheDefaultTableThenTheRouteEditorHelpAndDocumentTables)
{
    struct Case
    {
        const char *key;
        const char *text;
    };
    // Looking up a text needs neither a loaded view nor a document.
    Pane texts;
    // Each key is found in a different table, so the cases together walk the whole chain. A key
    // found nowhere comes back unchanged, which leaves a missing text visible on screen.
    for (const Case &c : {
             Case{"cancel", "Cancel"},                                                  // default table
             Case{"worldPlaceStartLocation", "Click on the map where the route starts."}, // route editors
             Case{"cannotCloseEditorDetail", "Finish or cancel the change in the open editor first."}, // help
             Case{"completedDownload", "Download Completed"},                             // document
             Case{"noSuchTextAnywhere", "noSuchTextAnywhere"},                            // none: the key
         })
        EXPECT_EQ(texts.localizedStringForKey(QString::fromUtf8(c.key)), QString::fromUtf8(c.text)) << c.key;
}
