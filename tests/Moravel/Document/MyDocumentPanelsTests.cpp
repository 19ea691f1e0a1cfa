/*
 * Exercises the panel host of a document: which side panel is open, what a command does to the one
 * already there, and how the toolbar selection and the pane stack follow. The fixture gives a real
 * document a factory of panel doubles and a double of the pane stack, then the tests call panel
 * host commands and compare the state afterwards. Panels and stack write to one shared log, so the
 * order of closing, pushing and opening can be checked as a single list. The factory keeps weak
 * pointers to the doubles, which lets a test see when the document has let go of a panel. Deferred
 * release of closed panels runs on a manual clock that moves when a test advances it.
 */
#include "Document/MyDocument.h"
#include "Document/MRDocumentSelection.h"
#include "Document/MRDocumentMap.h"
#include "DocumentMessagesDouble.h"

#include "SidePanelDoubles.h"

#include "HVTaskQueue.h"
#include "ManualClockScope.h"
#include "PreferenceController.h"
#include "ImportExport/BonjourTrailsAppImportController/BonjourTrailsAppImportController.h"
#include "UserDefaultScope.h"

#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"

#include <QMainWindow>

#include <gtest/gtest.h>

namespace MyDocumentPanelsTestsFile {

using namespace sidepaneldoubles;

// The document with its assistance messages and presented errors recorded instead of shown.
class PanelDocument : public MyDocument
{
public:
    // Creation has two steps because init() needs a finished object: virtual calls made from it
    // reach the overrides below, while calls from the base constructor would not.
    static std::shared_ptr<PanelDocument> make()
    {
        auto document = std::make_shared<PanelDocument>();
        document->init();
        return document;
    }

    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        // The handler captures the document as a plain pointer, so the recorder must not report
        // after the document is gone. Keys are stored as they come, which lets tests compare with
        // message keys and not with displayed text.
        recording->onAssistanceMessage = [this](const QString &key) { assistance << key; };
        return recording;
    }
    bool presentError(const platform::Error &error) override
    {
        // The code alone is kept and the domain is dropped, so a test cannot tell apart equal
        // codes from two domains.
        errors << error.code();
        return false;
    }

    // Both lists grow over a whole test and are not cleared in between, so an expected value has
    // to hold everything reported since the document was made.
    QStringList assistance;
    QList<qint64> errors;
};

// A document window with its toolbar and the pane stack of its left column, the panels made by
// the test factory, and deferred work on the test clock.
class MyDocumentPanelsTest : public ::testing::Test
{
public:
    // The factory is installed before the document exists, and the stack gets its log before the
    // panel host can use it. Nothing is opened here: a test starts with an empty pane stack and
    // opens the sources pane itself if it needs one.
    void SetUp() override
    {
        MRSidePanelFactory::setFactory(factory);
        // The stack writes into the factory's own list. With two separate lists the relative order
        // of "sources closeView" and "stack removeAllPanes" could not be checked.
        stack->log = &factory->log;
        document = PanelDocument::make();
        document->setDocumentWindow(&window);
        document->documentToolbar().setupToolbar();
        document->panelHost().setPaneController(stack);
    }

    // The document is disposed and released while the panel factory is still installed; the
    // factory goes afterwards, since it is set globally and would otherwise reach the next test.
    void TearDown() override
    {
        document->map().setPreviewRoute(nullptr);
        document->dispose();
        document.reset();
        MRSidePanelFactory::setFactory(nullptr);
        // The toolbar configuration lives in the user defaults, outside the fixture, so it is
        // removed to keep one test's toolbar from shaping the next one.
        platform::UserDefaults::standard().removeObjectForKey(
            QStringLiteral("NSToolbar Configuration My Document Toolbar Identifier"));
    }

    // Advances the test clock and lets the main task queue run what is due.
    void advance(double seconds)
    {
        // The queue is updated once, after the whole jump. To look at a state partway through a
        // wait, split it into two calls, as the release test does with 2.9 and 0.2 seconds.
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    // Asks the toolbar and not the panel host, so a test notices when the highlighted item and the
    // open panel disagree.
    QString selectedToolbarItem() const { return document->documentToolbar().toolbar()->selectedItemIdentifier(); }

    // Opens the sources pane and forgets what that wrote to the log.
    std::shared_ptr<SourceControllerDouble> openSources()
    {
        // A non-fatal check, because the fatal ones of GoogleTest need a function returning void.
        // If opening fails the test goes on, and the returned pointer may be null.
        EXPECT_TRUE(document->panelHost().showSourcesSwitchPane());
        factory->log.clear();
        return factory->sources.lock();
    }

    // Members are destroyed in reverse order, so the clock is set up first and removed last, and
    // the factory outlives the stack that points into its log. The window comes before the
    // document, which is handed its address.
    ManualClockScope clock;
    QMainWindow window;
    std::shared_ptr<PanelFactoryDouble> factory = std::make_shared<PanelFactoryDouble>();
    std::shared_ptr<PaneStackDouble> stack = std::make_shared<PaneStackDouble>();
    std::shared_ptr<PanelDocument> document;
};

} // namespace MyDocumentPanelsTestsFile

using namespace MyDocumentPanelsTestsFile;

TEST_F(MyDocumentPanelsTest, TheSourcesPaneOpensOnceAndSelectsTheToolbarItemOfItsBrowser)
{
    ASSERT_TRUE(document->panelHost().showSourcesSwitchPane());
    // Locking the weak pointer gives the test a share in the panel. That is handy for reading it
    // later, but a test about release must not hold such a pointer.
    const auto sources = factory->sources.lock();
    ASSERT_TRUE(sources);
    // The factory notes a name for a panel it makes, so the size of this list tells a newly made
    // pane from a reused one.
    EXPECT_EQ(factory->nibNames, QStringList{DocumentSourceController::NibName});
    EXPECT_EQ(document->panelHost().sourceController(), sources);
    EXPECT_EQ(sources->document, document.get());
    EXPECT_EQ(stack->panes, QList<QWidget *>{&sources->widget});
    EXPECT_EQ(selectedToolbarItem(), MyDocument::RoutesToolbarItemIdentifier);
    EXPECT_EQ(document->panelHost().activePanelControllers(), QList<std::shared_ptr<MRPanelController>>{sources});

    // Open already: nothing new is made.
    EXPECT_TRUE(document->panelHost().showSourcesSwitchPane());
    EXPECT_EQ(factory->nibNames.size(), 1);

    // The browser commands switch the sub-panel and the toolbar follows.
    document->panelHost().showActivitiesBrowser(nullptr);
    EXPECT_EQ(selectedToolbarItem(), MyDocument::ActivitiesToolbarItemIdentifier);
    document->panelHost().showMapModelMergePanelController(nullptr);
    EXPECT_EQ(selectedToolbarItem(), MyDocument::TracksToolbarItemIdentifier);
    document->panelHost().showRoutesBrowser(nullptr);
    EXPECT_EQ(selectedToolbarItem(), MyDocument::RoutesToolbarItemIdentifier);
    // Still one name after three browser commands: they switched inside the open sources pane and
    // did not build another.
    EXPECT_EQ(factory->nibNames.size(), 1);
}

TEST_F(MyDocumentPanelsTest, ARefusingPanelKeepsEveryPanelAsItWas)
{
    openSources();
    // The refusal has to be arranged before the pane is made. It concerns leaving and not opening:
    // the export pane itself opens normally and holds its place until canLeave is set to true
    // further down.
    factory->refusing = {QStringLiteral("routeExport")};
    document->panelHost().showExportRoutesPane(RouteExportController::ExportToFileMode);
    const auto exportPane = factory->routeExport.lock();
    ASSERT_TRUE(exportPane);
    ASSERT_EQ(document->panelHost().routeExportController(), exportPane);
    // The toolbar item and panes are saved once the export pane is open, and the log is emptied,
    // so the comparisons below cover just the four refused commands.
    const QString toolbarItem = selectedToolbarItem();
    const QList<QWidget *> panes = stack->panes;
    factory->log.clear();

    document->panelHost().showLocationsBrowser(nullptr);
    document->panelHost().showCourseImportExportPane(nullptr);
    document->panelHost().installRouteEditorPane();
    // This command answers with the pane it opened, so a refusal shows as null. The other three
    // return nothing and are judged by the state they leave.
    EXPECT_EQ(document->panelHost().showImportRouteCoursePaneWithFilePath(QStringLiteral("/tmp/a.gpx")), nullptr);

    EXPECT_EQ(document->panelHost().activePanelControllers(), QList<std::shared_ptr<MRPanelController>>{exportPane});
    EXPECT_FALSE(exportPane->isClosed());
    EXPECT_EQ(document->panelHost().locationsBrowser(), nullptr);
    EXPECT_EQ(document->panelHost().routeExchangeSwitchPanelController(), nullptr);
    EXPECT_EQ(document->panelHost().routeCourseImportController(), nullptr);
    EXPECT_EQ(selectedToolbarItem(), toolbarItem);
    EXPECT_EQ(stack->panes, panes);
    // Nothing was opened, closed or cancelled; the refused panels went at once.
    EXPECT_EQ(factory->log, QStringList{});
    // An expired pointer means that nobody owns the refused panel, not even the list where closed
    // panels wait for their delayed release.
    EXPECT_TRUE(factory->exchange.expired());
    EXPECT_TRUE(factory->routeEditor.expired());
    EXPECT_TRUE(factory->routeCourseImport.expired());

    // The sources pane is refused too, and the user is told why.
    EXPECT_FALSE(document->panelHost().showSourcesSwitchPane());
    // One message in total: the four refused commands above added none, so just the request for
    // the sources pane explains itself to the user.
    EXPECT_EQ(document->assistance, QStringList{MyDocument::CannotCloseEditorMessageKey});
    EXPECT_EQ(document->panelHost().sourceController(), nullptr);

    // Once the pane lets go, the refused commands work: they were not left holding a panel.
    exportPane->canLeave = true;
    document->panelHost().showLocationsBrowser(nullptr);
    ASSERT_TRUE(document->panelHost().locationsBrowser());
    EXPECT_EQ(selectedToolbarItem(), MyDocument::LocationsToolbarItemIdentifier);
    // The export pane has now left its slot, which shows that the earlier refusals depended on its
    // answer and did not block the host for good.
    EXPECT_EQ(document->panelHost().routeExportController(), nullptr);
}

TEST_F(MyDocumentPanelsTest, ReplacingPanelsClosesTheOldOneBeforeTheNewOneOpens)
{
    const auto sources = openSources();

    // An editor panel replaces the sources pane.
    document->panelHost().showLocationsBrowser(nullptr);
    // Closing and clearing the stack come before opening and pushing, so two panels are never
    // shown together here. An editor panel is opened first and its view pushed second.
    EXPECT_EQ(factory->log, (QStringList{QStringLiteral("sources closeView"), QStringLiteral("stack removeAllPanes"),
                                         QStringLiteral("locations open"), QStringLiteral("stack pushRootPane")}));
    EXPECT_EQ(document->panelHost().sourceController(), nullptr);
    const auto locations = factory->locations.lock();
    ASSERT_TRUE(locations);
    EXPECT_EQ(stack->panes, QList<QWidget *>{&locations->widget});

    // A switch panel replaces the editor panel: the browser closes (and reports it), the
    // exchange pane's view becomes the titled root pane, no sources pane comes back.
    factory->log.clear();
    document->panelHost().showCourseImportExportPane(nullptr);
    // The order differs from that of an editor panel: the view of a switch panel is pushed as a
    // titled root pane before the panel opens. The leaving browser is ended with close, while the
    // sources pane got closeView.
    EXPECT_EQ(factory->log, (QStringList{QStringLiteral("locations close"), QStringLiteral("stack pushRootPane titled"),
                                         QStringLiteral("exchange open")}));
    const auto exchange = factory->exchange.lock();
    ASSERT_TRUE(exchange);
    EXPECT_EQ(document->panelHost().activePanelControllers(), QList<std::shared_ptr<MRPanelController>>{exchange});
    EXPECT_EQ(exchange->document, document.get());
    EXPECT_EQ(document->panelHost().locationsBrowser(), nullptr);

    // A second request for an open pane changes nothing; the upload command shows its panel.
    factory->log.clear();
    document->panelHost().showCourseUploadPane(nullptr);
    EXPECT_EQ(factory->log, QStringList{});
    // The empty log and the changed sub-panel belong together: the open exchange pane was told to
    // show its upload part without being closed, pushed or opened again.
    EXPECT_EQ(exchange->shownPanel, QStringLiteral("upload"));

    // The route editor pane replaces the exchange pane with closeView.
    document->panelHost().showRouteEditorLocalPane(nullptr);
    EXPECT_EQ(factory->log, (QStringList{QStringLiteral("exchange closeView"), QStringLiteral("stack removeAllPanes"),
                                         QStringLiteral("stack pushRootPane titled"), QStringLiteral("routeEditor open")}));
    ASSERT_TRUE(factory->routeEditor.lock());
    EXPECT_EQ(factory->routeEditor.lock()->shownPanel, QStringLiteral("local"));
    EXPECT_EQ(document->panelHost().routeExchangeSwitchPanelController(), nullptr);
    // Opening the local route editor pane also changes the document's selection mode, so the
    // effect is not limited to the pane stack.
    EXPECT_TRUE(document->selection().isInInteractiveLookupRouteMode());
}

TEST_F(MyDocumentPanelsTest, APanelTheUserClosesBringsBackTheSourcesPaneAReplacedOneDoesNot)
{
    openSources();
    document->panelHost().showLocationsBrowser(nullptr);
    const auto locations = factory->locations.lock();
    ASSERT_TRUE(locations);

    // The user's close button.
    locations->close();
    // Looked up afresh, since the pane from the start of the test was replaced by the locations
    // browser. What counts is that the one now held by the factory is open.
    const auto sources = factory->sources.lock();
    ASSERT_TRUE(sources);
    EXPECT_EQ(document->panelHost().sourceController(), sources);
    EXPECT_FALSE(sources->isClosed());
    EXPECT_EQ(document->panelHost().locationsBrowser(), nullptr);
    EXPECT_EQ(stack->panes, QList<QWidget *>{&sources->widget});

    // A browser replaced by the export pane is cancelled, and the sources pane stays away.
    document->panelHost().showLocationsBrowser(nullptr);
    const auto second = factory->locations.lock();
    ASSERT_TRUE(second);
    document->panelHost().showExportRoutesPane(RouteExportController::SendToGPSUnitMode);
    // The browser is closed here too, as it was by the user above, yet no sources pane follows.
    // The host has to tell a close during a replacement from a close by the user, or the sources
    // pane would compete with the export pane.
    EXPECT_TRUE(second->isClosed());
    EXPECT_EQ(document->panelHost().locationsBrowser(), nullptr);
    EXPECT_EQ(document->panelHost().sourceController(), nullptr);
    ASSERT_TRUE(document->panelHost().routeExportController());
    EXPECT_EQ(document->panelHost().activePanelControllers(),
              QList<std::shared_ptr<MRPanelController>>{document->panelHost().routeExportController()});
    // The browser can be opened again at once.
    document->panelHost().showLocationsBrowser(nullptr);
    // No clock time has passed, so the replaced browser has not yet been through the delayed
    // release. Opening another does not wait for that.
    EXPECT_TRUE(document->panelHost().locationsBrowser());
}

TEST_F(MyDocumentPanelsTest, ClosedPanelsAreReleasedTogetherThreeSecondsAfterTheLastClose)
{
    document->panelHost().showLocationsBrowser(nullptr);
    // A weak copy on purpose: a shared pointer kept in the test would hold the browser alive and
    // the release could not be seen.
    const std::weak_ptr<LocationsBrowserDouble> locations = factory->locations;
    document->panelHost().showExportRoutesPane(RouteExportController::ExportToFileMode);
    ASSERT_TRUE(locations.lock());
    EXPECT_TRUE(locations.lock()->isClosed());
    // The first closed panel. The sources pane was not opened in this test, so it does not add to
    // the count.
    EXPECT_EQ(document->panelHost().countOfClosedPanelControllers(), 1);

    advance(1.0);
    const std::weak_ptr<RouteExportDouble> exportPane = factory->routeExport;
    document->panelHost().showCourseImportExportPane(nullptr);
    EXPECT_EQ(document->panelHost().countOfClosedPanelControllers(), 2);

    // The collection waits for the last close: both are alive 2.9 s after it.
    advance(2.9);
    // Counted from the start, the browser closed at 0 s and the export pane at 1 s, and the clock
    // now reads 3.9 s. The browser has waited longer than three seconds and is still alive,
    // because the second close put off the release of both to 4 s.
    EXPECT_FALSE(locations.expired());
    EXPECT_FALSE(exportPane.expired());
    // The clock goes from 3.9 s to 4.1 s and passes the due time at 4 s, so both panels go in the
    // same run.
    advance(0.2);
    EXPECT_TRUE(locations.expired());
    EXPECT_TRUE(exportPane.expired());
    EXPECT_EQ(document->panelHost().countOfClosedPanelControllers(), 0);
    // The release empties the list of closed panels and leaves the open one alone.
    EXPECT_TRUE(document->panelHost().routeExchangeSwitchPanelController());
}

TEST_F(MyDocumentPanelsTest, DocumentSettingsArePushedThenPoppedAndSurviveOtherPanels)
{
    const auto sources = openSources();
    document->panelHost().showDocumentSettings(nullptr);
    const auto settings = factory->mapSettings.lock();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->document, document.get());
    // The list runs from the bottom pane to the top one: settings lie over the sources pane and do
    // not replace it, unlike the editor panels.
    EXPECT_EQ(stack->panes, (QList<QWidget *>{&sources->widget, &settings->widget}));

    document->panelHost().showDocumentSettings(nullptr);
    // The same command works as a toggle, so a second call takes the settings off and uncovers the
    // sources pane.
    EXPECT_EQ(stack->panes, QList<QWidget *>{&sources->widget});

    // Pushed again, it is the same pane; opening a panel leaves it alone.
    document->panelHost().showDocumentSettings(nullptr);
    EXPECT_EQ(stack->activePane(), &settings->widget);
    document->panelHost().showLocationsBrowser(nullptr);
    // One settings pane was made across three commands, so popping it does not discard it. The
    // host still answers with the same controller after another panel has opened.
    EXPECT_EQ(factory->mapSettingsMade, 1);
    EXPECT_EQ(document->panelHost().preferencesEditorPanelController(), settings);
}

TEST_F(MyDocumentPanelsTest, ExportPaneTakesTheBrowsersRoutesAndIgnoresASecondRequest)
{
    const auto sources = openSources();
    const auto first = MRRoute::route();
    const auto second = MRRoute::route();
    // The routes are placed in the browser before the command, since the export pane takes its
    // list from there when it opens.
    sources->routesBrowserDouble.routes = {first, second};
    document->panelHost().showExportRoutesPane(RouteExportController::SendToGPSUnitMode);
    const auto exportPane = factory->routeExport.lock();
    ASSERT_TRUE(exportPane);
    EXPECT_EQ(exportPane->exportMode, RouteExportController::SendToGPSUnitMode);
    EXPECT_EQ(exportPane->exportRoutes, (QList<std::shared_ptr<MRRoute>>{first, second}));

    document->panelHost().showExportRoutesPane(RouteExportController::ExportToFileMode);
    EXPECT_EQ(document->panelHost().routeExportController(), exportPane);
    // The second request asked for export to a file, but the pane keeps the mode it was opened
    // with. Changing the mode therefore means closing the pane first.
    EXPECT_EQ(exportPane->exportMode, RouteExportController::SendToGPSUnitMode);

    // The user closes it and the sources pane comes back; while that refuses to close, a new
    // export pane is disposed at once.
    exportPane->close();
    const auto again = factory->sources.lock();
    ASSERT_TRUE(again);
    EXPECT_EQ(document->panelHost().sourceController(), again);
    // Set on the double itself, because this sources pane already exists; the factory's list of
    // refusing names was used before a panel was made.
    again->canLeave = false;
    document->panelHost().showExportRoutesPane(RouteExportController::ExportToFileMode);
    EXPECT_EQ(document->panelHost().routeExportController(), nullptr);
    // The first export pane is still held by exportPane, so an expired pointer can only belong to
    // a second one that was made, refused and dropped.
    EXPECT_TRUE(factory->routeExport.expired());
}

TEST_F(MyDocumentPanelsTest, ImportPanesTakeFurtherFilesThemselves)
{
    openSources();
    const auto pane = document->panelHost().showImportWorkoutWithMergePaneWithFilePath(QStringLiteral("/data/one.hrm"));
    const auto workoutImport = factory->workoutImport.lock();
    ASSERT_TRUE(workoutImport);
    EXPECT_EQ(pane, workoutImport);
    EXPECT_EQ(workoutImport->importType, QStringLiteral("file"));
    // The first path reaches the pane as its import context. Paths for a pane that is already open
    // arrive in its list of files, which is why one.hrm does not appear there below.
    EXPECT_EQ(workoutImport->importContext, QStringLiteral("/data/one.hrm"));

    // The open pane reads the next file; its failure is presented.
    workoutImport->failure = platform::Error(platform::Error::CocoaDomain, 259);
    // The open pane is returned even though reading the file failed: the failure goes to the
    // document through presentError and the pane stays open.
    EXPECT_EQ(document->panelHost().showImportWorkoutWithMergePaneWithFilePath(QStringLiteral("/data/two.hrm")), workoutImport);
    EXPECT_EQ(workoutImport->files, QStringList{QStringLiteral("/data/two.hrm")});
    EXPECT_EQ(document->errors, QList<qint64>{259});

    // The route import pane replaces it and selects the routes item.
    const auto routeImport = document->panelHost().showImportRouteCoursePaneWithFilePath(QStringLiteral("/data/r.gpx"));
    ASSERT_TRUE(routeImport);
    // The unchecked cast relies on the test factory having made the pane, so the returned
    // controller is known to be the double.
    const auto routeDouble = std::static_pointer_cast<RouteCourseImportDouble>(routeImport);
    EXPECT_EQ(routeDouble->importContext().toString(), QStringLiteral("/data/r.gpx"));
    EXPECT_EQ(routeDouble->importMode(), RouteCourseImportController::FileImportMode);
    EXPECT_EQ(selectedToolbarItem(), MyDocument::RoutesToolbarItemIdentifier);
    // The local shared pointer keeps the replaced pane readable here, although the host no longer
    // names it as its import controller.
    EXPECT_TRUE(workoutImport->isClosed());
    EXPECT_EQ(document->panelHost().workoutImportController(), nullptr);
    EXPECT_EQ(document->panelHost().showImportRouteCoursePaneWithFilePath(QStringLiteral("/data/s.gpx")), routeImport);
    EXPECT_EQ(routeDouble->files, QStringList{QStringLiteral("/data/s.gpx")});

    // The workout course pane from a dictionary: an open one is answered unchanged.
    const auto course = document->panelHost().showImportWorkoutCoursePaneWithImportDict(MRImportResult());
    ASSERT_TRUE(course);
    EXPECT_EQ(selectedToolbarItem(), MyDocument::ActivitiesToolbarItemIdentifier);
    EXPECT_EQ(document->panelHost().showImportWorkoutCoursePaneWithImportDict(MRImportResult()), course);
    EXPECT_EQ(document->panelHost().activeWorkoutImportController(), course);
}

TEST_F(MyDocumentPanelsTest, TheLocalNetworkImportPaneFollowsTheChosenHelper)
{
    struct Case
    {
        QString helper;
        bool forTrailsApp;
    };
    // Just the exact identifier selects the trails app form. Another helper and a null string both
    // give the plain form, so the missing choice needs no case of its own in the host.
    const QList<Case> cases = {
        {BonjourTrailsAppImportController::HelperApplicationIdentifier, true},
        {QStringLiteral("com.example.other"), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.helper.toStdString());
        // Declared inside the loop body, so the setting lasts for one pass and is in place before
        // the command reads it.
        UserDefaultScope helper(QStringLiteral("MRSelectedHelperApplicationForbonjour"), c.helper);
        document->panelHost().showBonjourRouteExchangePane(nullptr);
        const auto bonjour = factory->bonjour.lock();
        ASSERT_TRUE(bonjour);
        EXPECT_EQ(bonjour->forTrailsApp, c.forTrailsApp);
        EXPECT_EQ(bonjour->delegate, document.get());
        EXPECT_EQ(bonjour->startEditingCalls, 1);
        EXPECT_EQ(document->panelHost().workoutCourseImportController(), bonjour);
        // Open: a second request makes nothing.
        document->panelHost().showBonjourRouteExchangePane(nullptr);
        EXPECT_EQ(factory->bonjour.lock(), bonjour);
        // Closing is needed between passes: an open pane is answered as it is, and the next helper
        // would meet the pane made for the previous one.
        bonjour->close();
    }
}

TEST_F(MyDocumentPanelsTest, WithoutPanelsTheCommandsSaySoAndOpenNothing)
{
    MRSidePanelFactory::setFactory(nullptr);
    // Without a factory the sources command reports failure by its return value and gives the user
    // no message. The commands below return nothing and send a message instead.
    EXPECT_FALSE(document->panelHost().showSourcesSwitchPane());
    EXPECT_EQ(document->assistance, QStringList{});

    document->panelHost().showRoutesBrowser(nullptr);
    document->panelHost().showLocationsBrowser(nullptr);
    document->panelHost().showInfoPane(nullptr);
    // One message for each of the three commands, in the same words, and the list also shows that
    // the failed sources request before them added nothing.
    EXPECT_EQ(document->assistance, QStringList(3, QStringLiteral("panelNotAvailable")));
    EXPECT_TRUE(document->panelHost().activePanelControllers().isEmpty());

    // The inspector shows the document once one is there.
    const auto inspector = std::make_shared<InspectorDouble>();
    ModelInspectorController::setSharedController(inspector);
    document->panelHost().showInfoPane(nullptr);
    // The controller is shared by the whole process, so it is taken back before the check, and a
    // failed expectation cannot leave it behind for other tests.
    ModelInspectorController::setSharedController(nullptr);
    EXPECT_EQ(inspector->shownFor, QList<MyDocument *>{document.get()});

    document->panelHost().showPersonalPreferences(nullptr);
    EXPECT_EQ(PreferenceController::sharedInstance()->preferencePane(), QStringLiteral("prefsPersonal"));
    // The shared preferences window would stay shown and become a later test's main window.
    PreferenceController::sharedInstance()->close();
    // Lets Qt handle the events posted by closing the window now, within this test.
    QCoreApplication::processEvents();
}

TEST_F(MyDocumentPanelsTest, TheMapExportPaneOpensAsAnEditorPanel)
{
    // This controller is there before any command is given, so its presence says nothing about the
    // pane being open. The closed flag has to be asked instead.
    ASSERT_TRUE(document->panelHost().mapExportController());
    EXPECT_TRUE(document->panelHost().mapExportController()->isClosed());
    openSources();
    document->panelHost().showMapExportPane(nullptr);
    EXPECT_FALSE(document->panelHost().mapExportController()->isClosed());
    // The sources pane gave way, as it does for the other editor panels, even though the map
    // export controller existed beforehand.
    EXPECT_EQ(document->panelHost().sourceController(), nullptr);
}

TEST_F(MyDocumentPanelsTest, AClickedPanelItemIsNotLeftHighlightedWhenItsPanelDoesNotOpen)
{
    openSources();
    platform::Toolbar *toolbar = document->documentToolbar().toolbar();
    platform::ToolbarItem *routes = toolbar->itemWithIdentifier(MyDocument::RoutesToolbarItemIdentifier);
    platform::ToolbarItem *locations = toolbar->itemWithIdentifier(MyDocument::LocationsToolbarItemIdentifier);
    ASSERT_TRUE(routes && locations);
    ASSERT_TRUE(routes->isChecked());

    // This build has no locations browser: the user is told, and the routes stay highlighted.
    MRSidePanelFactory::setFactory(nullptr);
    // Triggering stands for the user's click. The sources pane was opened while the factory was
    // still installed, so it is the open panel to which the highlight must return.
    locations->trigger();
    EXPECT_EQ(document->assistance, QStringList{MyDocument::PanelNotAvailableMessageKey});
    EXPECT_EQ(selectedToolbarItem(), MyDocument::RoutesToolbarItemIdentifier);
    // The selected identifier and the checked state of the items are compared separately, since a
    // click could leave an item checked while the toolbar names another as selected.
    EXPECT_FALSE(locations->isChecked());
    EXPECT_TRUE(routes->isChecked());

    // With the browser there, the click selects it.
    MRSidePanelFactory::setFactory(factory);
    // The same item is clicked again, which also shows that the failed attempt did not leave it in
    // a state that blocks a later selection.
    locations->trigger();
    ASSERT_TRUE(document->panelHost().locationsBrowser());
    EXPECT_EQ(selectedToolbarItem(), MyDocument::LocationsToolbarItemIdentifier);
    EXPECT_TRUE(locations->isChecked());
    EXPECT_FALSE(routes->isChecked());
}
