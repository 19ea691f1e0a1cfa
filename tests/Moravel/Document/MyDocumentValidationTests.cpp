#include "Document/MyDocument.h"

#include "SidePanelDoubles.h"

#include "ASActivity.h"
#include "HVExtendedArrayController.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRWayPoint.h"
#include "ManualClockScope.h"
#include "MapView.h"
#include "MenuItem+HVKitAdditions.h"
#include "RouteNetworkFixture.h"
#include "ImportExport/MRSidePanelFactory.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace MyDocumentValidationTests {

using sidepaneldoubles::SourceControllerDouble;

// The document with a sources pane the tests fill.
class ValidatedDocument : public MyDocument
{
public:
    static std::shared_ptr<ValidatedDocument> make()
    {
        auto document = std::make_shared<ValidatedDocument>();
        document->init();
        document->sources = std::make_shared<SourceControllerDouble>();
        document->panelHost().setSourceController(document->sources);
        return document;
    }

    std::shared_ptr<SourceControllerDouble> sources;
};

// A selected diary entry, which the diary browser can delete.
class DiaryEntry : public ASActivity
{
public:
    std::shared_ptr<MRWorkout> workout() const override { return nullptr; }
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return nullptr; }
    platform::Date date() const override { return {}; }
};

// What the document is showing when an item is validated.
enum class State {
    Empty,         // no network, nothing shown
    Route,         // the routes browser shows a route of the network
    Uncalibrated,  // a network without coordinates
    SectionChosen, // a section of the network is selected, no route shown
    ImportOpen,    // the workout import panel is open
    TrackShown,    // the active track controller shows points
    DiaryDeletes,  // the diary browser shows and can delete its selection
};

const char *name(State state)
{
    switch (state) {
    case State::Empty:
        return "empty";
    case State::Route:
        return "route";
    case State::Uncalibrated:
        return "uncalibrated";
    case State::SectionChosen:
        return "section";
    case State::ImportOpen:
        return "import panel";
    case State::TrackShown:
        return "track";
    case State::DiaryDeletes:
        return "diary";
    }
    return "?";
}

// A document window with a map view, a toolbar and the side panels made by the test factory.
class MyDocumentValidationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        MRSidePanelFactory::setFactory(factory);
        window = std::make_unique<QMainWindow>();
        mapView = new MapView(window.get());
        window->setCentralWidget(mapView);
        makeDocument();
    }

    void TearDown() override
    {
        disposeDocument();
        window.reset();
        MRSidePanelFactory::setFactory(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(
            QStringLiteral("NSToolbar Configuration My Document Toolbar Identifier"));
        platform::Bundle::setMainBundleName({});
    }

    // The model decides once whether its network has coordinates: an uncalibrated network is given
    // before anything asks.
    void makeDocument(bool uncalibrated = false)
    {
        document = ValidatedDocument::make();
        // A way point in the pixels of a scanned map, as files of old versions hold them; the model
        // takes such points only from a file, so it is put straight into the content.
        if (uncalibrated)
            document->wayPointsController()->setContent(
                platform::ObjectList{routetest::wayPointAt(500, 300, QStringLiteral("U"))});
        document->setDocumentWindow(window.get());
        document->setMapView(mapView);
        document->panelHost().setPaneController(std::make_shared<sidepaneldoubles::PaneStackDouble>());
        for (const auto &controller :
             {document->wayPointsController(), document->sectionsController(), document->routesController()}) {
            controller->setSelectsInsertedObjects(false);
            controller->setAvoidsEmptySelection(false);
        }
    }

    void disposeDocument()
    {
        // Each document puts a toolbar of its own on the window: it goes with the document, while
        // the window its items' views return to still stands.
        delete document->documentToolbar().toolbar();
        if (const auto pane = document->panelHost().workoutImportController())
            pane->close();
        document->dispose();
        document.reset();
    }

    // A fresh document in the state.
    void enter(State state)
    {
        disposeDocument();
        makeDocument(state == State::Uncalibrated);
        routetest::RouteNetwork net;
        net.add(QStringLiteral("A"), 8.50, 47.30);
        net.add(QStringLiteral("B"), 8.51, 47.30);
        net.add(QStringLiteral("C"), 8.52, 47.30);
        const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        const auto model = document->modelController();
        if (state != State::Empty && state != State::Uncalibrated) {
            model->addSections(route->sections());
            model->addRoute(route);
        }
        switch (state) {
        case State::Empty:
            break;
        case State::Route:
            document->sources->shown = SourceControllerDouble::Shown::Routes;
            document->sources->routesBrowserDouble.route = route;
            break;
        case State::Uncalibrated:
            break;
        case State::SectionChosen:
            model->setSelectedSections({route->sections().first()});
            break;
        case State::ImportOpen:
            ASSERT_NE(document->panelHost().showImportWorkoutWithMergePaneWithFilePath(QStringLiteral("/data/run.hrm")), nullptr);
            break;
        case State::TrackShown: {
            const MRTrack::TrackPoints points = route->sections().first()->trackPoints();
            document->hiliteTrackController()->setContent(platform::ObjectList(points.begin(), points.end()));
            break;
        }
        case State::DiaryDeletes:
            document->sources->shown = SourceControllerDouble::Shown::Diary;
            document->sources->diaryBrowserDouble.activity = std::make_shared<DiaryEntry>();
            break;
        }
    }

    // A menu item sending the action, in a menu.
    QAction *menuItem(const QString &action)
    {
        QAction *item = menu.addAction(action);
        platform::ResponderChain::setItemAction(item, action);
        return item;
    }

    std::shared_ptr<sidepaneldoubles::PanelFactoryDouble> factory =
        std::make_shared<sidepaneldoubles::PanelFactoryDouble>();
    ManualClockScope clock;
    std::unique_ptr<QMainWindow> window;
    MapView *mapView = nullptr;
    std::shared_ptr<ValidatedDocument> document;
    QMenu menu;
};

// ---- The rule table ----

TEST_F(MyDocumentValidationTest, TheTableDecidesItsActionsByTheDocumentsState)
{
    struct Case
    {
        const char *action;
        State state;
        bool decided;
        bool enabled;
    };
    const Case cases[] = {
        {"printDocument:", State::Empty, true, true},
        {"showRoutesBrowser:", State::Uncalibrated, true, true},
        {"showActivitiesBrowser:", State::ImportOpen, true, true},
        {"importWorkoutsFromGPSUnit:", State::Empty, true, true},
        {"importWorkoutsFromiPhone:", State::ImportOpen, true, false},
        {"importWorkoutsWithDeviceSync:", State::ImportOpen, true, false},
        {"exportWayPointsAsGPX:", State::Route, true, true},
        {"exportWayPointsAsGPX:", State::Uncalibrated, true, false},
        {"sendGPXToGPSUnit:", State::Uncalibrated, true, false},
        {"showLocationsBrowser:", State::Empty, true, true},
        {"importFromFile:", State::Uncalibrated, true, false},
        {"trimSelectionFromActiveTrackController:", State::Route, true, false},
        {"exportRouteCheckpointsAsText:", State::Route, true, true},
        {"exportRouteAsPDF:", State::Empty, true, false},
        {"editRoute:", State::SectionChosen, true, false},
        {"addRunLogEntry:", State::Route, true, true},
        {"playbackRoute:", State::TrackShown, true, true},
        {"playbackRoute:", State::Route, true, false},
        {"playbackCourse:", State::TrackShown, true, true},
        {"playbackCourse:", State::Empty, true, false},
        {"removeRedundant:", State::SectionChosen, true, true},
        {"removeElevationForSelection:", State::Route, true, true},
        {"removeElevationForSelection:", State::Empty, true, false},
        // Left to the callers, with the flag telling whether there is a track to export.
        {"exportRouteAsGPX:", State::Route, false, true},
        {"exportRouteAsKML:", State::Empty, false, false},
        {"delete:", State::Route, false, false},
        {"zoomIn:", State::Route, false, false},
    };
    for (const Case &c : cases) {
        enter(c.state);
        bool enabled = !c.enabled;
        const bool decided = document->documentToolbar().validateAction(QString::fromLatin1(c.action), &enabled);
        EXPECT_EQ(decided, c.decided) << c.action << " " << name(c.state);
        if (c.decided || QString::fromLatin1(c.action).startsWith(QStringLiteral("exportRouteAs"))) {
            EXPECT_EQ(enabled, c.enabled) << c.action << " " << name(c.state);
        }
    }
}

TEST_F(MyDocumentValidationTest, MenuItemsAddTheirOwnRulesToTheTable)
{
    struct Case
    {
        const char *action;
        State state;
        bool enabled;
    };
    const Case cases[] = {
        {"delete:", State::Empty, false},
        {"duplicate:", State::Empty, false},
        {"delete:", State::Route, true},
        {"duplicate:", State::DiaryDeletes, true},
        {"compressSelection:", State::SectionChosen, true},
        {"compressSelection:", State::Empty, false},
        {"setSectionRating:", State::SectionChosen, true},
        {"setSectionRating:", State::Route, false},
        {"revertDocumentToSaved:", State::Route, false},
        {"lookupRouteDebugMode:", State::Empty, true},
        {"debugGenerateRoutes:", State::Empty, false},
        {"showWayPointInInternet:", State::Empty, false},
        {"synchronize:", State::Route, false},
        // The table's own answers hold for menus too.
        {"exportRouteAsPDF:", State::Route, true},
        {"exportWayPointsAsGPX:", State::Uncalibrated, false},
        // The platform's rule: what the document performs is enabled, also when the table's flag
        // says there is no track to export.
        {"exportRouteAsGPX:", State::Empty, true},
        {"exportRouteAsKML:", State::Empty, true},
        {"zoomIn:", State::Empty, true},
    };
    for (const Case &c : cases) {
        enter(c.state);
        QAction *item = menuItem(QString::fromLatin1(c.action));
        EXPECT_EQ(document->validateMenuItem(item), c.enabled) << c.action << " " << name(c.state);
    }

    enter(State::Empty);
    QAction *revert = menuItem(QStringLiteral("revertDocumentToSaved:"));
    document->updateChangeCount(MyDocument::ChangeDone);
    EXPECT_TRUE(document->validateMenuItem(revert));

    const auto wayPoint = routetest::wayPointAt(8.5, 47.3, QStringLiteral("W"));
    document->modelController()->addWayPoint(wayPoint);
    document->modelController()->setSelectedWayPoint(wayPoint);
    EXPECT_TRUE(document->validateMenuItem(menuItem(QStringLiteral("debugGenerateRoutes:"))));
    EXPECT_TRUE(document->validateMenuItem(menuItem(QStringLiteral("showWayPointInInternet:"))));
}

// ---- Toolbar ----

TEST_F(MyDocumentValidationTest, ToolbarItemsFollowTheTableOrTheirIdentifiers)
{
    using D = MRDocumentToolbar;
    struct Case
    {
        QString identifier;
        State state;
        bool enabled;
    };
    const Case cases[] = {
        {D::ActivitiesToolbarItemIdentifier, State::Uncalibrated, true},
        {D::RoutesToolbarItemIdentifier, State::ImportOpen, true},
        {D::TracksToolbarItemIdentifier, State::Empty, true},
        {D::AthleteSettingsToolbarItemIdentifier, State::Uncalibrated, true},
        {D::LocationsToolbarItemIdentifier, State::Route, true},
        {D::LocationsToolbarItemIdentifier, State::Uncalibrated, false},
        {D::RoutesNearbyToolbarItemIdentifier, State::Empty, true},
        {D::RoutesNearbyToolbarItemIdentifier, State::Uncalibrated, false},
        {D::ExportToGPSToolbarItemIdentifier, State::Route, true},
        {D::ExportToGPSToolbarItemIdentifier, State::Uncalibrated, false},
        {D::ImportWorkoutDataFromIphoneToolbarItemIdentifier, State::Empty, true},
        {D::ImportWorkoutDataFromIphoneToolbarItemIdentifier, State::ImportOpen, false},
        {D::ImportFromGPSToolbarItemIdentifier, State::Route, true},
        {D::ImportFromGPSToolbarItemIdentifier, State::ImportOpen, false},
        {D::RunLogToolbarItemIdentifier, State::Uncalibrated, true},
        {D::TrainingPlanToolbarItemIdentifier, State::Empty, true},
        {D::AppStoreToolbarItemIdentifier, State::Empty, true},
        // Neither in the table nor named: disabled.
        {D::WayPointSearchToolbarItemIdentifier, State::Route, false},
        {D::ScaleSliderToolbarItemIdentifier, State::Route, false},
    };
    for (const Case &c : cases) {
        enter(c.state);
        document->documentToolbar().setupToolbar();
        platform::ToolbarItem *item = document->documentToolbar().toolbar()->itemWithIdentifier(c.identifier);
        std::unique_ptr<platform::ToolbarItem> madeItem;
        if (!item) {
            // Items with a view of their own are made only when the window gives the view.
            madeItem = std::make_unique<platform::ToolbarItem>(c.identifier);
            madeItem->setItemAction(QStringLiteral("searchWayPointUsingToolbarSearchField:"));
            item = madeItem.get();
        }
        ASSERT_NE(item, nullptr) << c.identifier.toStdString();
        EXPECT_EQ(document->validateToolbarItem(item), c.enabled) << c.identifier.toStdString() << " " << name(c.state);
    }
}

TEST_F(MyDocumentValidationTest, TheToolbarEnablesItsItemsThroughTheDocument)
{
    // A network without coordinates: nothing can be sent to a GPS unit.
    disposeDocument();
    makeDocument(true);
    document->documentToolbar().setupToolbar();
    platform::Toolbar *toolbar = document->documentToolbar().toolbar();
    ASSERT_NE(toolbar, nullptr);
    platform::ToolbarItem *routes = toolbar->itemWithIdentifier(MyDocument::RoutesToolbarItemIdentifier);
    platform::ToolbarItem *exportToGPS = toolbar->itemWithIdentifier(MyDocument::ExportToGPSToolbarItemIdentifier);
    ASSERT_NE(routes, nullptr);
    ASSERT_NE(exportToGPS, nullptr);
    toolbar->validateVisibleItems();
    EXPECT_TRUE(routes->isEnabled());
    EXPECT_FALSE(exportToGPS->isEnabled());

    // An empty network takes any import. After a user's click the toolbar validates by itself.
    document->wayPointsController()->setContent(platform::ObjectList());
    window->show();
    QTest::mouseClick(mapView, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return exportToGPS->isEnabled(); }));
    EXPECT_TRUE(routes->isEnabled());
}

// ---- Rating, section label and background map menus ----

TEST_F(MyDocumentValidationTest, TheRatingMenuChecksTheSelectedSectionsRating)
{
    enter(State::SectionChosen);
    const auto section = document->modelController()->selectedSection();
    ASSERT_NE(section, nullptr);
    section->setRating(3);
    QMenu ratings;
    for (int tag = 0; tag <= 5; ++tag) {
        QAction *item = ratings.addAction(QString::number(tag));
        HVKitAdditions::setTag(item, tag);
        platform::ResponderChain::setItemAction(item, QStringLiteral("setSectionRating:"));
    }
    const auto checkedTags = [&] {
        QList<int> tags;
        for (QAction *item : ratings.actions())
            if (item->isChecked())
                tags.append(HVKitAdditions::tag(item));
        return tags;
    };
    // Validating one item checks the whole menu.
    EXPECT_TRUE(document->validateMenuItem(ratings.actions().first()));
    EXPECT_EQ(checkedTags(), QList<int>{3});

    document->documentToolbar().setSectionRating(ratings.actions().at(5));
    EXPECT_EQ(section->rating(), 5);
    EXPECT_EQ(mapView->settings().sectionLabelDisplayType(), 1u);
    document->documentToolbar().updateRatingForMenu(&ratings);
    EXPECT_EQ(checkedTags(), QList<int>{5});

    document->modelController()->setSelectedSections({});
    document->documentToolbar().updateRatingForMenu(&ratings);
    EXPECT_TRUE(checkedTags().isEmpty());
    // Without a selected section nothing is rated.
    document->documentToolbar().setSectionRating(ratings.actions().at(2));
    EXPECT_EQ(section->rating(), 5);
}

TEST_F(MyDocumentValidationTest, TheSectionLabelMenuChecksTheMapsLabelType)
{
    QMenu labels;
    for (int tag = 0; tag <= 4; ++tag) {
        QAction *item = labels.addAction(QString::number(tag));
        HVKitAdditions::setTag(item, tag);
        platform::ResponderChain::setItemAction(item, QStringLiteral("setSectionLabelDisplay:"));
    }
    const auto checkedTags = [&] {
        QList<int> tags;
        for (QAction *item : labels.actions())
            if (item->isChecked())
                tags.append(HVKitAdditions::tag(item));
        return tags;
    };
    document->documentToolbar().setSectionLabelDisplay(labels.actions().at(2));
    EXPECT_EQ(mapView->settings().sectionLabelDisplayType(), 2u);
    EXPECT_EQ(checkedTags(), QList<int>{2});
    document->documentToolbar().setSectionLabelDisplay(labels.actions().at(3));
    EXPECT_EQ(checkedTags(), QList<int>{3});

    // The map changes its labels by itself; validating the items brings the marks in step.
    mapView->settings().setSectionLabelDisplayType(0);
    for (QAction *item : labels.actions())
        EXPECT_TRUE(document->validateMenuItem(item));
    EXPECT_EQ(checkedTags(), QList<int>{0});
}

TEST_F(MyDocumentValidationTest, ChangingBackgroundMapsStepsRoundTheSourcesThatShowTiles)
{
    UserDefaultScope quality(MyDocument::MapDownloadQualityDefault, 1);
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    QList<qint64> seen;
    for (int step = 0; step < 5; ++step) {
        document->documentToolbar().changeBackgroundMaps(nullptr);
        seen.append(defaults.integerForKey(MyDocument::MapDownloadQualityDefault));
    }
    // The terrain maps (4) ship without their key and are passed over.
    EXPECT_EQ(seen, (QList<qint64>{2, 3, 5, 1, 2}));
    {
        UserDefaultScope key(QStringLiteral("GeoTileSource googleAPIKey"), QStringLiteral("k"));
        defaults.setInteger(3, MyDocument::MapDownloadQualityDefault);
        document->documentToolbar().changeBackgroundMaps(nullptr);
        EXPECT_EQ(defaults.integerForKey(MyDocument::MapDownloadQualityDefault), 4) << "the street layer serves then";
    }
    // Hidden maps come back with the first source.
    defaults.setInteger(0, MyDocument::MapDownloadQualityDefault);
    document->documentToolbar().changeBackgroundMaps(nullptr);
    EXPECT_EQ(defaults.integerForKey(MyDocument::MapDownloadQualityDefault), 1);
}

TEST_F(MyDocumentValidationTest, TheQualityMenuChecksTheSourceInUse)
{
    UserDefaultScope quality(MyDocument::MapDownloadQualityDefault, 1);
    QMenu sources;
    for (int tag = 1; tag <= 5; ++tag) {
        QAction *item = sources.addAction(QString::number(tag));
        HVKitAdditions::setTag(item, tag);
    }
    document->windowSetup().setMapQualityLayerSelectionMenu(&sources);
    const auto checkedTags = [&] {
        QList<int> tags;
        for (QAction *item : sources.actions())
            if (item->isChecked())
                tags.append(HVKitAdditions::tag(item));
        return tags;
    };
    const auto visibleTags = [&] {
        QList<int> tags;
        for (QAction *item : sources.actions())
            if (item->isVisible())
                tags.append(HVKitAdditions::tag(item));
        return tags;
    };
    document->updateCheckedMapSource();
    EXPECT_EQ(checkedTags(), QList<int>{1});
    // The terrain maps ship without their key: not offered.
    EXPECT_EQ(visibleTags(), (QList<int>{1, 2, 3, 5}));
    document->documentToolbar().setBackgroundMapSource(sources.actions().at(2));
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(MyDocument::MapDownloadQualityDefault), 3);
    EXPECT_EQ(checkedTags(), QList<int>{3});
    // A stored choice that cannot show tiles (an older version's terrain default) shows the
    // default map, checked as such; the choice stays stored.
    document->documentToolbar().setBackgroundMapSource(sources.actions().at(3));
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(MyDocument::MapDownloadQualityDefault), 4);
    EXPECT_EQ(checkedTags(), QList<int>{5});
    // A change of the default from elsewhere moves the mark as well.
    document->documentToolbar().changeBackgroundMaps(nullptr);
    document->userDefaultsDidChange();
    EXPECT_EQ(checkedTags(), QList<int>{1});
    document->windowSetup().setMapQualityLayerSelectionMenu(nullptr);
}

} // namespace MyDocumentValidationTests
