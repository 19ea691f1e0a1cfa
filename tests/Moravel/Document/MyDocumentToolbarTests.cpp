/*
 * Drives a document's toolbar and its tool control together with a map view and a window, while
 * doubles stand in for the application's delegate, the selection history and the map's mode
 * delegate. The fixture builds the document and brings it to the selection tool. The tool tests
 * then choose a tool, click a segment or report a mode change, and compare the tool, the map's
 * mode, the selected segment and the posted notifications. Part of the work is deferred, so its
 * result can be checked after advance() has moved the manual clock and run the main loop. The
 * toolbar tests call setupToolbar() before they use toolbar().
 */
#include "Document/MRDocumentMessages.h"
#include "Document/MyDocument.h"
#include "Document/MRDocumentMap.h"

#include "GeoViewPackage/ColourTilesServer.h"
#include "HVTaskQueue.h"
#include "MapView.h"
#include "MapViewInteractionDelegate.h"
#include "TestSupport.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <QLabel>

#include <gtest/gtest.h>

namespace MyDocumentToolbarTests {

// The user defaults key of the saved toolbar arrangement. It ends in the toolbar's identifier, "My
// Document Toolbar Identifier", so a change of that identifier has to be made here too, or the
// set-up would clear a key that is no longer in use and an arrangement could leak from one test
// into the next.
const QString ConfigurationKey = QStringLiteral("NSToolbar Configuration My Document Toolbar Identifier");

// Counts the requests to save the selection history: a change of tool asks for one save, choosing
// the current tool again asks for none.
class RecordingHistory : public MRSelectionHistoryControlling
{
public:
    void saveState() override { ++saves; }
    void dispose() override {}
    int saves = 0;
};

// The application's delegate as far as the toolbar and the tools ask it.
class RecordingAppController : public platform::Object, public MRApplicationWindowShowing
{
public:
    void showTrackEditorPanel(platform::Object *sender) override { shown.append({QStringLiteral("trackEditor"), sender}); }
    void showDiaryWindow(QObject *sender) override { shown.append({QStringLiteral("diary"), sender}); }
    void showTrainingPlan(QObject *sender) override { shown.append({QStringLiteral("trainingPlan"), sender}); }
    // The calls in the order they came, each with the address of its sender. A sender is kept as
    // the address of its platform::Object or QObject part, so an expected value has to be cast to
    // the same base where that part may lie at another address than the whole object.
    QList<QPair<QString, const void *>> shown;
};

// Answers no to every request to leave a mode, which makes the map stay in the mode it has when
// this delegate is installed.
class RefusingPanel : public MapViewInteractionDelegate
{
public:
    bool mapViewCanEndInteractionMode(MapView *, unsigned long, unsigned long) override { return false; }
};

// A document with its window as the window set-up makes it: the map, the tool control, the
// scale slider in its holder and the search field in its own. The deferred work runs on a
// manual clock.
class MyDocumentToolbarTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Work queued before this test is finished while the manual clock is not yet installed, so
        // it can't come due in the middle of the test.
        HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
        platform::Clock::install(clock);
        platform::UserDefaults::standard().removeObjectForKey(ConfigurationKey);
        platform::Application::setDelegate(app);
        // The texts and images are the application's.
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));

        document = makeDocument(window);
        view = std::make_unique<MapView>();
        view->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
        document->setMapView(view.get());
        // makeDocument() has to run before this, as it gives the window its central widget. With
        // none, the label would have no parent and nobody would delete it.
        status = new QLabel(window.centralWidget());
        document->messages().setStatusTextField(status);
        document->map().setSelectionHistoryController(history);
        tools = new platform::SegmentedControl(window.centralWidget());
        // A segment's index is the number of its tool: selection shows at 0, hand at 1, zoom at 2,
        // placing way points at 3.
        tools->setSegmentCount(5);
        document->setMapViewModeTools(tools);
        // No sender is named, so changes announced by any document are taken, and the recorded
        // object tells which document it was. The token is kept because the closure writes into
        // this fixture and has to be removed before the fixture goes.
        willChange = platform::NotificationCenter::defaultCenter().addObserver(
            MyDocument::SelectedToolWillChangeNotification, nullptr,
            [this](const platform::Notification &notification) { posted.append(notification.object); });
        // What the view set-up does.
        document->documentToolbar().setModeForMapViewTools(0);
        document->documentToolbar().setSelectedTool(MyDocument::SelectionTool);
        // The set-up may itself have announced a change and saved the history. Starting from an
        // empty list and from 0 lets a test expect exact counts, such as one save for one change.
        posted.clear();
        history->saves = 0;
    }

    void TearDown() override
    {
        // The order matters from here on. The observer goes first so that nothing more is
        // recorded, then the deferred work runs out while the clock, the documents and the map
        // still exist. The documents let go of the map before it is disposed of, and the clock is
        // taken away last of these.
        platform::NotificationCenter::defaultCenter().removeObserver(willChange);
        advance(0.5);
        for (const auto &made : documents) {
            made->setMapView(nullptr);
            made->dispose();
        }
        view->modeState().setInteractionModeDelegate(nullptr);
        view->dispose();
        view.reset();
        platform::Clock::install(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(ConfigurationKey);
        platform::Bundle::setMainBundleName(previousMainBundle);
    }

    // A document whose window holds the slider and the search field, each in a holder view.
    std::shared_ptr<MyDocument> makeDocument(QMainWindow &into)
    {
        auto made = MyDocument::create();
        // TearDown disposes of every document in this list, so a test that makes a second one
        // needn't do it itself.
        documents.append(made);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *sliderHolder = new QWidget(content);
        // The size is checked later: the scale item takes its smallest and largest size, both 140
        // by 24, from this holder and not from the slider.
        sliderHolder->resize(140, 24);
        auto *slider = new QSlider(Qt::Horizontal, sliderHolder);
        auto *searchHolder = new QWidget(content);
        auto *field = new QLineEdit(searchHolder);
        // The search item's smallest size, 150 by 22, comes from here.
        field->resize(150, 22);
        layout->addWidget(sliderHolder);
        layout->addWidget(searchHolder);
        into.setCentralWidget(content);
        made->setDocumentWindow(&into);
        made->windowSetup().setMapViewScaleSliderView(slider);
        made->windowSetup().setWayPointSearchFieldView(field);
        return made;
    }

    // Advances the clock in steps, turning the main run loop after each.
    void advance(double seconds)
    {
        // The tolerance absorbs the rounding of repeated additions of 0.02. For 0.3 seconds 15
        // steps are wanted; a sum that ended a hair below 0.3 would otherwise cause a sixteenth.
        // Small steps with a turn of the loop after each also let work that is scheduled during
        // one step come due in a later one.
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.02) {
            clock->advance(0.02);
            moraveltest::runMainLoopFor(1);
        }
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    QString previousMainBundle;
    ColourTilesServerScope tiles;
    QMainWindow window;
    std::shared_ptr<RecordingAppController> app = std::make_shared<RecordingAppController>();
    // Like the tool control, a child of the window's central widget: the window deletes both, so
    // these are plain pointers.
    QLabel *status = nullptr;
    std::shared_ptr<RecordingHistory> history = std::make_shared<RecordingHistory>();
    std::shared_ptr<MyDocument> document;
    QList<std::shared_ptr<MyDocument>> documents;
    std::unique_ptr<MapView> view;
    platform::SegmentedControl *tools = nullptr;
    platform::NotificationCenter::Token willChange = 0;
    // The senders of the announcements that a tool is about to change, oldest first. They are
    // compared as addresses and not followed.
    QList<const void *> posted;
};

// ---- The tables ----

TEST_F(MyDocumentToolbarTest, ToolsAndModesMapBothWays)
{
    // The answer for a mode that has no tool: the largest signed long, held as an unsigned number.
    // It can't be mistaken for tool 0, which is a valid answer.
    const unsigned long notFound = static_cast<unsigned long>(std::numeric_limits<long>::max());
    // Two tables are needed because the mapping isn't a plain inverse. Mode 3 gives tool 2, and
    // tool 2 gives mode 3 again, but modes 6 and 7 both give tool 0, which leads back to mode 1.
    // Modes 0 and 8 have no tool.
    const QList<QPair<unsigned long, unsigned long>> modeToTool{{0, notFound}, {1, 0}, {2, 1}, {3, 2}, {4, 3},
                                                                {5, 4},        {6, 0}, {7, 0}, {8, notFound}};
    for (const auto &[mode, tool] : modeToTool)
        EXPECT_EQ(document->documentToolbar().toolForMapViewInteractionMode(mode), tool) << "mode " << mode;
    // Tools 5 and 6 have no map mode of their own and give 0, a mode for which the first table
    // finds no tool.
    const QList<QPair<unsigned long, unsigned long>> toolToMode{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {6, 0}};
    for (const auto &[tool, mode] : toolToMode)
        EXPECT_EQ(document->documentToolbar().mapViewInteractionModeForTool(tool), mode) << "tool " << tool;
}

// ---- Choosing a tool ----

TEST_F(MyDocumentToolbarTest, ChoosingAToolSwitchesTheMapShowsItsHintAndAnnouncesTheChangeOnce)
{
    EXPECT_EQ(view->interactionMode(), MapView::MVSelectionMode);
    document->documentToolbar().setSelectedTool(MyDocument::ZoomTool);

    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::ZoomTool);
    EXPECT_EQ(document->documentToolbar().previousTool(), MyDocument::SelectionTool);
    EXPECT_EQ(view->interactionMode(), MapView::MVZoomMode);
    EXPECT_EQ(tools->selectedSegment(), 2);
    EXPECT_EQ(posted, QList<const void *>({document.get()}));
    EXPECT_EQ(status->text(), QStringLiteral("Click into the map to zoom in, or drag a rectangle to zoom to it."));
    EXPECT_EQ(history->saves, 1);

    // The same tool again: nothing at all.
    document->documentToolbar().setSelectedTool(MyDocument::ZoomTool);
    // The counts stay at one, and the previous tool is still the selection tool. Had the second
    // call gone through as a change, zoom would have become its own previous tool and the way back
    // would be lost.
    EXPECT_EQ(posted.size(), 1);
    EXPECT_EQ(history->saves, 1);
    EXPECT_EQ(document->documentToolbar().previousTool(), MyDocument::SelectionTool);

    // Back to the selection tool: the status line describes the document again.
    document->documentToolbar().setSelectedTool(MyDocument::SelectionTool);
    EXPECT_EQ(view->interactionMode(), MapView::MVSelectionMode);
    EXPECT_EQ(status->text(), QString()) << "nothing selected";
}

// Goes the user's way, through the button, where the other tests mostly call setSelectedTool():
// the click has to reach the document's toolbar and from there the map and the status line.
TEST_F(MyDocumentToolbarTest, ClickingASegmentChoosesItsTool)
{
    document->documentToolbar().setModeForMapViewTools(1);
    tools->segmentButton(3)->click();
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::PlaceWayPointsTool);
    EXPECT_EQ(view->interactionMode(), MapView::MVPlaceWaypointsMode);
    EXPECT_EQ(status->text(), QStringLiteral("Click into the map to place a way point."));
}

TEST_F(MyDocumentToolbarTest, ARefusedChangeKeepsToolAndModePostsNothingAndTheControlShowsTheKeptTool)
{
    // The hand tool is chosen before the refusing delegate is installed, since this change would
    // be refused as well. It also makes the kept tool differ from the selection tool, so segment 1
    // at the end can't be mistaken for a fall back to 0.
    document->documentToolbar().setSelectedTool(MyDocument::HandTool);
    posted.clear();
    view->modeState().setInteractionModeDelegate(std::make_shared<RefusingPanel>());

    tools->segmentButton(2)->click();
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::HandTool);
    EXPECT_EQ(document->documentToolbar().previousTool(), MyDocument::SelectionTool);
    EXPECT_EQ(view->interactionMode(), MapView::MVScrollMode);
    EXPECT_TRUE(posted.isEmpty());
    // Bound controls are told again, after the current event, to show the kept tool.
    const QString refresh = QString::asprintf("%p", static_cast<const void *>(static_cast<platform::Object *>(document.get())))
                            + QStringLiteral("_notifyDidChangeSelectedTool");
    // A queued task is found by its signature, here the document's address followed by the name of
    // the work. The address is that of the platform::Object part, which need not equal the address
    // of the whole document, hence the casts.
    EXPECT_TRUE(HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(refresh));
    advance(0.3);
    EXPECT_FALSE(HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(refresh));
    // The click was on segment 2, but the deferred refresh has put the control back on the hand
    // tool's segment.
    EXPECT_EQ(tools->selectedSegment(), 1);
}

// This tool opens a panel instead of giving the map a mode. For a moment it counts as the selected
// tool while the map stays in zoom mode; deferred work then selects the tool held before it.
TEST_F(MyDocumentToolbarTest, TheTrackEditorToolOpensTheEditorAndGivesWayToThePreviousTool)
{
    document->documentToolbar().setSelectedTool(MyDocument::ZoomTool);
    posted.clear();
    document->documentToolbar().setSelectedTool(MyDocument::TrackEditorTool);

    ASSERT_EQ(app->shown.size(), 1);
    EXPECT_EQ(app->shown.first().first, QStringLiteral("trackEditor"));
    EXPECT_EQ(app->shown.first().second, static_cast<const void *>(static_cast<platform::Object *>(document.get())));
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::TrackEditorTool);
    EXPECT_EQ(view->interactionMode(), MapView::MVZoomMode);

    advance(0.3);
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::ZoomTool);
    // Going back is a change of tool like any other, so the track editor tool is now the previous
    // one. The zoom tool returns without the editor being opened a second time.
    EXPECT_EQ(document->documentToolbar().previousTool(), MyDocument::TrackEditorTool);
    EXPECT_EQ(view->interactionMode(), MapView::MVZoomMode);
    EXPECT_EQ(tools->selectedSegment(), 2);
    EXPECT_EQ(app->shown.size(), 1);
}

// ---- The map's changes ----

TEST_F(MyDocumentToolbarTest, TheMapsModeNotificationSelectsTheMatchingToolButLeavesItForRouteLayoutAndTouch)
{
    // The map's key shortcut switches the mode and posts.
    view->modeState().setInteractionMode(MapView::MVScrollMode);
    // The handler is called directly, with the map as the notification's object. That object
    // decides whether the notification concerns this document.
    document->documentToolbar().mapViewDidChangeInteractionMode(
        {MapView::DidChangeInteractionModeNotification, static_cast<const void *>(view.get()), {}, {}});
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::HandTool);
    EXPECT_EQ(tools->selectedSegment(), 1);
    EXPECT_TRUE(posted.isEmpty()) << "the tool follows a mode the map has already taken";

    view->modeState().setInteractionMode(MapView::MVDelegateMode);
    document->documentToolbar().mapViewDidChangeInteractionMode(
        {MapView::DidChangeInteractionModeNotification, static_cast<const void *>(view.get()), {}, {}});
    // This mode has no tool to show, so the last one stays selected. The map must keep its mode
    // too: setting it back to the hand tool's mode would end the route layout.
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::HandTool);
    EXPECT_EQ(view->interactionMode(), MapView::MVDelegateMode);

    // Another map's notification is not this document's.
    view->modeState().setInteractionMode(MapView::MVZoomMode);
    // Any address other than the map's will do. The map really is in zoom mode now, so a handler
    // that ignored the sender would select the zoom tool here.
    int other = 0;
    document->documentToolbar().mapViewDidChangeInteractionMode({MapView::DidChangeInteractionModeNotification, &other, {}, {}});
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::HandTool);
}

// The same rule as for the notification, reached through an observed value: the change carries the
// old and new mode as unsigned numbers, and the map has already taken the new one when it is
// reported.
TEST_F(MyDocumentToolbarTest, AnObservedModeChangeSelectsTheMatchingTool)
{
    view->modeState().setInteractionMode(MapView::MVZoomMode);
    platform::KeyValueChange change;
    change.oldValue = qulonglong(MapView::MVSelectionMode);
    change.newValue = qulonglong(MapView::MVZoomMode);
    document->documentToolbar().updateForMapViewInteractionModeChange(change);
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::ZoomTool);

    // Route layout keeps the tool and the map stays in its mode.
    view->modeState().setInteractionMode(MapView::MVDelegateMode);
    change.oldValue = change.newValue;
    change.newValue = qulonglong(MapView::MVDelegateMode);
    document->documentToolbar().updateForMapViewInteractionModeChange(change);
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::ZoomTool);
    EXPECT_EQ(view->interactionMode(), MapView::MVDelegateMode);
}

// ---- Editing tools ----

TEST_F(MyDocumentToolbarTest, TheControlOffersTheEditingToolsAsTheRouteMenuDoes)
{
    // The map takes the editing modes whichever panel shows, from the menu and its keys: the
    // control greys out neither when the panel that edits the network goes.
    EXPECT_TRUE(tools->isEnabledForSegment(3));
    EXPECT_TRUE(tools->isEnabledForSegment(4));
    document->documentToolbar().setModeForMapViewTools(1);
    document->documentToolbar().setSelectedTool(MyDocument::PlaceWayPointsTool);
    document->documentToolbar().setModeForMapViewTools(0);
    EXPECT_TRUE(tools->isEnabledForSegment(3));
    EXPECT_TRUE(tools->isEnabledForSegment(4));
    EXPECT_EQ(tools->selectedSegment(), 3);
    EXPECT_EQ(view->interactionMode(), MapView::MVPlaceWaypointsMode);

    // Without a map there is no tool to choose: the control falls back to the selection tool.
    document->setMapView(nullptr);
    // Values other than 0 and 1 leave the tools as they are.
    document->documentToolbar().setModeForMapViewTools(2);
    // Taking the map away has not touched the control by itself, and 2 is ignored, so the way
    // point segment is still enabled and selected. The next call, with 0, is what notices that
    // there is no map.
    EXPECT_TRUE(tools->isEnabledForSegment(3));
    EXPECT_EQ(tools->selectedSegment(), 3);
    document->documentToolbar().setModeForMapViewTools(0);
    EXPECT_FALSE(tools->isEnabledForSegment(3));
    EXPECT_FALSE(tools->isEnabledForSegment(4));
    // Just the two editing segments are greyed out; zoom stays enabled even without a map.
    EXPECT_TRUE(tools->isEnabledForSegment(2));
    EXPECT_EQ(tools->selectedSegment(), 0);
    EXPECT_EQ(document->documentToolbar().selectedTool(), MyDocument::SelectionTool);
    document->setMapView(view.get());
}

// ---- The toolbar ----

TEST_F(MyDocumentToolbarTest, TheToolbarShowsTheDefaultItemsWithTheirTextsImagesAndActions)
{
    document->documentToolbar().setupToolbar();
    platform::Toolbar *toolbar = document->documentToolbar().toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->identifier(), QStringLiteral("My Document Toolbar Identifier"));
    EXPECT_TRUE(toolbar->allowsUserCustomization());
    EXPECT_TRUE(toolbar->autosavesConfiguration());
    EXPECT_FALSE(toolbar->showsBaselineSeparator());
    EXPECT_EQ(window.toolBarArea(toolbar), Qt::TopToolBarArea);

    const QString space = platform::Toolbar::SpaceItemIdentifier;
    const QString flexible = platform::Toolbar::FlexibleSpaceItemIdentifier;
    // The whole list is compared, order and repeated spaces included. The identifiers are written
    // out because a saved arrangement consists of these strings: one that is renamed no longer
    // matches what a user has stored. The scale slider and the print item are not among the
    // defaults and have to be inserted.
    EXPECT_EQ(toolbar->itemIdentifiers(),
              QStringList({"MRActivitiesToolbarItemIdentifier", "MRRoutesToolbarItemIdentifier",
                           "MRTracksToolbarItemIdentifier", "MRAthleteSettingsToolbarItemIdentifier", space,
                           "MRImportWorkoutDataFromIphoneToolbarItemIdentifier", "MRImportFromGPSToolbarItemIdentifier",
                           "MRExportToGPSToolbarItemIdentifier", space, "MRRoutesNearbyToolbarItemIdentifier",
                           "MRLocationsToolbarItemIdentifier", space, "MRRunLogToolbarItemIdentifier",
                           "MRTrainingPlanToolbarItemIdentifier", flexible, "MRAppStoreToolbarItemIdentifier", flexible,
                           "MRWayPointSearchToolbarItemIdentifier"}));

    platform::ToolbarItem *routes = toolbar->itemWithIdentifier(MyDocument::RoutesToolbarItemIdentifier);
    EXPECT_EQ(routes->label(), QStringLiteral("Routes"));
    EXPECT_EQ(routes->paletteLabel(), QStringLiteral("My Routes"));
    EXPECT_EQ(routes->toolTip(), QStringLiteral("Show your routes"));
    EXPECT_FALSE(routes->icon().isNull());
    EXPECT_EQ(routes->itemAction(), QStringLiteral("showRoutesBrowser:"));
    EXPECT_EQ(routes->target().object(), static_cast<platform::Object *>(document.get()));
    platform::ToolbarItem *appStore = toolbar->itemWithIdentifier(MRDocumentToolbar::AppStoreToolbarItemIdentifier);
    EXPECT_EQ(appStore->toolTip(),
              QStringLiteral("Find more Software written by me that is available on the Mac and iOS AppStore"));
    EXPECT_EQ(appStore->itemAction(), QStringLiteral("openAppStoreLink:"));

    // The run log and training plan items go on to the application's delegate with their sender.
    platform::ToolbarItem *runLog = toolbar->itemWithIdentifier(MRDocumentToolbar::RunLogToolbarItemIdentifier);
    platform::ToolbarItem *plan = toolbar->itemWithIdentifier(MRDocumentToolbar::TrainingPlanToolbarItemIdentifier);
    runLog->trigger();
    plan->trigger();
    ASSERT_EQ(app->shown.size(), 2);
    // The delegate recorded the address of the sender's QObject part, and here it is compared with
    // the address of the item itself. The two agree as long as QObject is at the start of a
    // toolbar item.
    EXPECT_EQ(app->shown.at(0), qMakePair(QStringLiteral("diary"), static_cast<const void *>(runLog)));
    EXPECT_EQ(app->shown.at(1), qMakePair(QStringLiteral("trainingPlan"), static_cast<const void *>(plan)));
}

TEST_F(MyDocumentToolbarTest, TheViewItemsShowTheSearchFieldAndTheScaleSlidersHolder)
{
    document->documentToolbar().setupToolbar();
    platform::Toolbar *toolbar = document->documentToolbar().toolbar();
    platform::ToolbarItem *search = document->documentToolbar().toolbarSearchItem();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search, toolbar->itemWithIdentifier(MRDocumentToolbar::WayPointSearchToolbarItemIdentifier));
    EXPECT_EQ(search->view(), document->windowSetup().wayPointSearchFieldView());
    EXPECT_EQ(search->minSize(), QSize(150, 22));
    // The field may grow by 10 in width, from 150 to 160, while its height is fixed at 22.
    EXPECT_EQ(search->maxSize(), QSize(160, 22));
    EXPECT_EQ(search->itemAction(), QStringLiteral("searchWayPointUsingToolbarSearchField:"));
    EXPECT_EQ(search->target().object(), static_cast<platform::Object *>(document.get()));

    QSlider *slider = document->windowSetup().mapViewScaleSliderView();
    // The item shows the slider's holder, not the slider, so the slider keeps its parent when the
    // holder moves into the toolbar.
    QWidget *holder = slider->parentWidget();
    platform::ToolbarItem *scale = toolbar->insertItemWithItemIdentifier(MRDocumentToolbar::ScaleSliderToolbarItemIdentifier, 0);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->view(), holder);
    EXPECT_EQ(scale->minSize(), QSize(140, 24));
    EXPECT_EQ(scale->maxSize(), QSize(140, 24));
    // A new QSlider runs from 0 to 99, so the range 1 to 18 has been set by the document's code.
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 18);
    EXPECT_EQ(toolbar->widgetForAction(scale), holder);

    // The platform's print item prints the document.
    platform::ToolbarItem *print = toolbar->insertItemWithItemIdentifier(platform::Toolbar::PrintItemIdentifier, 0);
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->toolTip(), QStringLiteral("Print the map of the selected route"));
    EXPECT_EQ(print->itemAction(), QStringLiteral("printDocument:"));
    EXPECT_EQ(print->target().object(), static_cast<platform::Object *>(document.get()));
}

TEST_F(MyDocumentToolbarTest, TheSearchItemAddedAgainShowsTheSameFieldAndSendsItsActionAgain)
{
    document->documentToolbar().setupToolbar();
    platform::Toolbar *toolbar = document->documentToolbar().toolbar();
    QLineEdit *field = document->windowSetup().wayPointSearchFieldView();
    // The toolbar is now the field's parent, and a Qt parent deletes its children. Removing the
    // item must therefore take the field out of the toolbar and keep it alive, as the document
    // goes on using the same field.
    EXPECT_EQ(field->parentWidget(), toolbar);

    toolbar->removeItemAtIndex(int(toolbar->itemIdentifiers().indexOf(MRDocumentToolbar::WayPointSearchToolbarItemIdentifier)));
    EXPECT_EQ(document->documentToolbar().toolbarSearchItem(), nullptr);
    ASSERT_EQ(document->windowSetup().wayPointSearchFieldView(), field) << "the field outlives its item";
    EXPECT_NE(field->parentWidget(), toolbar);
    EXPECT_TRUE(field->isHidden());

    platform::ToolbarItem *again =
        toolbar->insertItemWithItemIdentifier(MRDocumentToolbar::WayPointSearchToolbarItemIdentifier, 2);
    ASSERT_NE(again, nullptr);
    // The new item has taken the place of the removed one, for which the document had answered
    // null in between.
    EXPECT_EQ(document->documentToolbar().toolbarSearchItem(), again);
    EXPECT_EQ(again->view(), field);
    EXPECT_EQ(toolbar->widgetForAction(again), field);
    EXPECT_EQ(again->itemAction(), QStringLiteral("searchWayPointUsingToolbarSearchField:"));
}

TEST_F(MyDocumentToolbarTest, WithoutASearchFieldTheToolbarGoesWithoutTheSearchItem)
{
    // Has to come before setupToolbar(), which makes the items. A missing field and an unknown
    // identifier are both answered with null, and the toolbar leaves such an item out and still
    // shows the ones after and before it.
    document->windowSetup().setWayPointSearchFieldView(nullptr);
    EXPECT_EQ(document->documentToolbar().toolbarItemForItemIdentifier(nullptr, MRDocumentToolbar::WayPointSearchToolbarItemIdentifier, true),
              nullptr);
    EXPECT_EQ(document->documentToolbar().toolbarItemForItemIdentifier(nullptr, QStringLiteral("NoSuchItem"), true), nullptr);

    document->documentToolbar().setupToolbar();
    const QStringList shown = document->documentToolbar().toolbar()->itemIdentifiers();
    EXPECT_FALSE(shown.contains(MRDocumentToolbar::WayPointSearchToolbarItemIdentifier));
    EXPECT_TRUE(shown.contains(MRDocumentToolbar::AppStoreToolbarItemIdentifier));
    EXPECT_EQ(document->documentToolbar().toolbarSearchItem(), nullptr);
}

TEST_F(MyDocumentToolbarTest, TheUsersToolbarSurvivesARestart)
{
    document->documentToolbar().setupToolbar();
    platform::Toolbar *toolbar = document->documentToolbar().toolbar();
    toolbar->removeItemAtIndex(int(toolbar->itemIdentifiers().indexOf(MRDocumentToolbar::AppStoreToolbarItemIdentifier)));
    toolbar->insertItemWithItemIdentifier(MRDocumentToolbar::ScaleSliderToolbarItemIdentifier, 0);
    const QStringList arranged = toolbar->itemIdentifiers();
    // Nobody asked for a save: removing and inserting an item each change the arrangement, and the
    // toolbar stores it on its own.
    EXPECT_EQ(platform::UserDefaults::standard().dictionaryForKey(ConfigurationKey).value(
                  platform::Toolbar::ItemIdentifiersKey).toStringList(),
              arranged);

    // The next start: a new window and document read the arrangement back.
    QMainWindow nextWindow;
    // Uses makeDocument() and not the whole set-up, which would delete the saved arrangement that
    // is to be read back.
    auto next = makeDocument(nextWindow);
    next->documentToolbar().setupToolbar();
    EXPECT_EQ(next->documentToolbar().toolbar()->itemIdentifiers(), arranged);
    EXPECT_NE(next->documentToolbar().toolbarSearchItem(), nullptr);
    // The arrangement stores identifiers, not views: the restored scale item has to show the
    // holder from the new window, not the one that belongs to the first document.
    EXPECT_EQ(next->documentToolbar().toolbar()->widgetForAction(next->documentToolbar().toolbar()->itemWithIdentifier(
                  MRDocumentToolbar::ScaleSliderToolbarItemIdentifier)),
              next->windowSetup().mapViewScaleSliderView()->parentWidget());
}

} // namespace MyDocumentToolbarTests
