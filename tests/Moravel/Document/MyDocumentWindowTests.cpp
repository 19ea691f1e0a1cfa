/*
 * Tests a document together with its window: set-up from a file, reactions to edits, saving,
 * reverting, closing and print margins. The document subclass records alerts, zoom commands and
 * how many way points were listed whenever a file was read, so the tests can see steps that leave
 * no other trace. The fixture writes a small network into a temporary directory and opens it
 * without showing the window. A manual clock drives the delayed tasks of the main task queue, so a
 * delay of a second passes only when a test advances it. Documents are kept in a list, and the
 * ones still open are closed before the user defaults are put back.
 */
#include "Document/MRDocumentMessages.h"
#include "DocumentMessagesDouble.h"
#include "ZoomRecordingMap.h"
#include "Document/MyDocument.h"
#include "Document/MRDocumentMap.h"
#include "Document/MyDocumentWindow.h"

#include "SidePanelDoubles.h"

#include "HVButtonArray.h"
#include "HVExtendedArrayController.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"
#include "ManualClockScope.h"
#include "MapView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "ModelTestSupport.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/AppKit/Button.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace MyDocumentWindowTestsFile {

// The document with its alerts recorded, its zoom commands counted and its reads watched.
class WindowedDocument : public MyDocument
{
public:
    // The source pane's double is added after init() and is kept in the document as well as in the
    // panel host, so a test can set its answers and still read its counters after the host has let
    // go of it.
    static std::shared_ptr<WindowedDocument> make()
    {
        auto document = std::make_shared<WindowedDocument>();
        document->init();
        document->sources = std::make_shared<sidepaneldoubles::SourceControllerDouble>();
        document->panelHost().setSourceController(document->sources);
        return document;
    }

    // What the user would be told is recorded instead of shown.
    std::unique_ptr<MRDocumentMessages> makeMessages() override
    {
        auto recording = std::make_unique<DocumentMessagesDouble>(*this);
        // Only the title is kept. The other two texts of the alert are dropped.
        recording->onModalAlert = [this](const QString &title, const QString &, const QString &) { alerts << title; };
        recording->onAlertWithException = [this](std::exception_ptr exception) {
            try {
                // An exception_ptr can't be read directly, so it is thrown again to get at its
                // text. A std::exception is recorded as "exception: " and its message, any other
                // type as "exception" alone.
                std::rethrow_exception(exception);
            } catch (const std::exception &caught) {
                alerts << QStringLiteral("exception: ") + QString::fromUtf8(caught.what());
            } catch (...) {
                alerts << QStringLiteral("exception");
            }
        };
        return recording;
    }
    // The map display records the zoom commands it is given.
    std::unique_ptr<MRDocumentMap> makeMap() override { return std::make_unique<ZoomRecordingMap>(*this, zooms); }
    // Counts instead of calling the base class, so the map source menu stays untouched. The flag
    // stays true after a single call off the main thread, however many correct calls follow.
    void updateCheckedMapSource() override
    {
        ++checkedMapSourceUpdates;
        updatedOffMainThread = updatedOffMainThread || !platform::DispatchQueue::isMainThread();
    }
    bool readFromURL(const QUrl &url, const QString &typeName, platform::Error *error) override
    {
        // Taken before the base class reads, so the number tells what the controller still showed
        // when reading began: 0 if it was emptied first, 3 if the old network of the fixture was
        // still there.
        wayPointsShownWhenRead << wayPointsController()->arrangedObjects().size();
        return MyDocument::readFromURL(url, typeName, error);
    }

    // Null as long as no window controller has been made, and also if the first one is of another
    // class.
    MyDocumentWindow *window() const
    {
        const auto controllers = windowControllers();
        return controllers.isEmpty() ? nullptr : qobject_cast<MyDocumentWindow *>(controllers.first());
    }

    std::shared_ptr<sidepaneldoubles::SourceControllerDouble> sources;
    QStringList alerts;
    QStringList zooms;
    int checkedMapSourceUpdates = 0;
    bool updatedOffMainThread = false;
    QList<qsizetype> wayPointsShownWhenRead;
};

const QString FixtureScript = QStringLiteral("Document/RouteDocumentFixture.py");

// A small network: A-B-C in a row, two sections and a route over both.
QJsonObject network()
{
    // Way points are longitude, latitude and height. A section is either a pair of way point
    // indexes, or its ends with the points between them. The route's path holds section indexes,
    // while start and end are way point indexes: sections 0 and 1 lead from way point 0 to way
    // point 2.
    return QJsonDocument::fromJson(R"({
        "wayPoints": [[8.50, 47.30, 410.0], [8.51, 47.31, 420.0], [8.52, 47.30, 430.0]],
        "sections": [[0, 1], {"ends": [1, 2], "points": [[8.515, 47.305, 425.0], [8.517, 47.303, 426.0]]}],
        "routes": [{"path": [0, 1], "start": 0, "end": 2, "name": "Loop One", "identifier": "route-one"}]
    })").object();
}

class MyDocumentWindowTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The set-up and saving store these; the next tests find them as they were.
        const QVariantMap stored = platform::UserDefaults::standard().persistentDomain();
        // Read from the stored values, not from the effective ones, so a built-in default isn't
        // mistaken for something the user stored. A key without a stored value is kept as an
        // invalid variant.
        for (const QString &key : {MyDocument::MapDownloadQualityDefault, MyDocument::LastDocumentVersionSavedDefault,
                                   MyDocument::PathToLastOpenedDocumentDefault})
            storedDefaults.insert(key, stored.value(key));
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // The last document's path and the saved window frame are cleared, so what an earlier run
        // left behind can't influence the window made here.
        platform::UserDefaults::standard().removeObjectForKey(MyDocument::PathToLastOpenedDocumentDefault);
        platform::UserDefaults::standard().removeObjectForKey(
            MyDocumentWindow::frameDefaultsKey(MyDocument::WindowFrameAutosaveName));
    }

    // Closing comes first, then a turn of the main loop for work that was put off, and the
    // defaults last: what closing writes must not outlast the test.
    void TearDown() override
    {
        for (const auto &document : documents) {
            // Some tests close or dispose their document themselves; those are passed over.
            if (!document->isDisposed())
                document->close();
        }
        documents.clear();
        moraveltest::runMainLoopFor(1);
        platform::UserDefaults::standard().removeObjectForKey(
            MyDocumentWindow::frameDefaultsKey(MyDocument::WindowFrameAutosaveName));
        for (auto stored = storedDefaults.cbegin(); stored != storedDefaults.cend(); ++stored)
            platform::UserDefaults::standard().setObject(stored.value(), stored.key());
        platform::Bundle::setMainBundleName(previousMainBundle);
    }

    // Runs the fixture script with the target path and the network as compact JSON, and returns
    // the path. The file goes away with the temporary directory, and a second call with the same
    // name targets the same path.
    QString fixture(const QString &name = QStringLiteral("Route.trail"))
    {
        const QString path = dir.filePath(name);
        modeltest::runFixtureScript(FixtureScript,
                                    {path, QString::fromUtf8(QJsonDocument(network()).toJson(QJsonDocument::Compact))});
        return path;
    }

    // A document read from the file (or untitled) with its window made and set up, not shown.
    std::shared_ptr<WindowedDocument> openWindowed(const QString &path = {})
    {
        auto made = WindowedDocument::make();
        // Listed before the file is read, so TearDown closes the document even when the reading
        // fails.
        documents.append(made);
        if (!path.isEmpty()) {
            platform::Error error;
            // The ASSERT macros need a function returning void. A failed read is therefore
            // reported here, and the caller still gets its document.
            EXPECT_TRUE(made->initWithContentsOfURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, &error))
                << error.localizedDescription().toStdString();
        } else {
            made->initWithType(MRDefaultDocumentType, nullptr);
        }
        made->makeWindowControllers();
        return made;
    }

    // Advances the test clock in small steps, letting the main task queue run after each.
    void advance(double seconds)
    {
        // 0.05 has no exact binary form, so the sum can end slightly below the target; the
        // tolerance prevents an extra step then. advance(0.3) takes 6 steps and advance(0.6) takes
        // 12. With one big jump, a task due halfway would run only at the end.
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.05) {
            clock.advanceSeconds(0.05);
            moraveltest::runMainLoopFor(1);
        }
    }

    // The signature begins with the document's address, followed by "_" and the operation, so the
    // tasks of other documents don't count. The parameter is a MyDocument so that the address is
    // that of the base class part, whatever subclass a test uses.
    static bool hasPendingTask(const MyDocument &document, const QString &operation)
    {
        return HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(
            QString::asprintf("%p_", static_cast<const void *>(&document)) + operation);
    }

    // Declared first and so destroyed last: the manual clock is still in force while the other
    // members are destroyed.
    ManualClockScope clock;
    QTemporaryDir dir;
    QString previousMainBundle;
    QVariantMap storedDefaults;
    QList<std::shared_ptr<WindowedDocument>> documents;
};

} // namespace MyDocumentWindowTestsFile

using namespace MyDocumentWindowTestsFile;

// ---- Set-up ----

TEST_F(MyDocumentWindowTest, SetUpWiresTheWindowAndAppliesTheFileWithoutMarkingIt)
{
    const auto diary = std::make_shared<sidepaneldoubles::DiaryWindowDouble>();
    DiaryWindowController::setSharedInstance(diary);
    // Set before the document is opened, because the window's set-up is what looks at this flag.
    HVUserDefaults::standardUserDefaults()->setBool(true, DiaryWindowController::DiaryWindowIsFrontKey);
    const auto doc = openWindowed(fixture());
    MyDocumentWindow *window = doc->window();
    ASSERT_TRUE(window);
    // The diary window comes back if the user left it open: a second later, through the task queue.
    const QString reopen = DiaryWindowController::openDiaryWindowIfNeededTaskSignature();
    EXPECT_TRUE(HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(reopen));
    // The task is taken out before the double is removed as shared instance. Left in the queue, it
    // would come due in a later step of the test.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(reopen);
    HVUserDefaults::standardUserDefaults()->setBool(false, DiaryWindowController::DiaryWindowIsFrontKey);
    DiaryWindowController::setSharedInstance(nullptr);

    // Toolbar, tools and the sources pane.
    ASSERT_TRUE(doc->documentToolbar().toolbar());
    // The tools exist twice over, as the window's control and as the document's reference to it;
    // both must be the same object, with segment 0 showing the selection tool.
    EXPECT_EQ(doc->windowSetup().mapViewModeTools(), window->mapViewModeTools());
    EXPECT_EQ(doc->documentToolbar().selectedTool(), MyDocument::SelectionTool);
    EXPECT_EQ(window->mapViewModeTools()->selectedSegment(), 0);
    ASSERT_TRUE(doc->panelHost().paneController());

    // The map: its identity, model and the bound network as the file has it.
    MapView *map = doc->mapView();
    ASSERT_EQ(map, window->mapView());
    EXPECT_EQ(map->identifier(), MyDocument::MainDocumentMapViewIdentifier);
    // One object serves as both delegates. Each cast gives the address of the matching interface
    // part, which is the one the map holds.
    EXPECT_EQ(map->userDelegate().get(), static_cast<MapViewUserDelegate *>(&doc->mapViewDelegate()));
    EXPECT_EQ(map->modelMutationDelegate().get(), static_cast<MapViewModelMutationDelegate *>(&doc->mapViewDelegate()));
    // The counts come from network(): three way points, two sections and one route.
    EXPECT_EQ(map->bindings().wayPoints().size(), 3);
    EXPECT_EQ(map->bindings().sections().size(), 2);
    EXPECT_EQ(doc->modelController()->routes().size(), 1);

    // The zoom bar, in the order of its buttons.
    HVButtonArray *bar = doc->map().buttonArray();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parentWidget(), map);
    // A tag names a command and not a place in the bar: tag 1 stands last, and tag 6 comes second.
    QList<int> tags;
    for (const auto &button : bar->buttons())
        tags << button->tag();
    EXPECT_EQ(tags, (QList<int>{0, 6, 2, 3, 4, 5, 1}));
    EXPECT_EQ(bar->buttons().first()->toolTip(), QStringLiteral("Zoom in"));

    // Loading is not an edit.
    EXPECT_EQ(doc->changeCount(), 0);
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(doc->alerts.isEmpty()) << doc->alerts.join(QStringLiteral("; ")).toStdString();
}

TEST_F(MyDocumentWindowTest, ADefaultChangedOnAnotherThreadIsAnsweredOnTheMainThread)
{
    // A map source's probe records its answer in the defaults from its own queue; the document
    // and its window answer such a change on the main thread, once.
    const auto doc = openWindowed();
    doc->userDefaultsDidChange(); // the first answer takes the defaults' snapshot
    const int before = doc->checkedMapSourceUpdates;
    // One more than the current value is sure to be a different value; writing the same number
    // again might not count as a change.
    const qint64 quality = platform::UserDefaults::standard().integerForKey(MyDocument::MapDownloadQualityDefault);
    std::atomic<bool> changed = false;
    std::thread changer([quality, &changed] {
        platform::UserDefaults::standard().setInteger(quality + 1, MyDocument::MapDownloadQualityDefault);
        changed = true;
    });
    // The main thread keeps running its events meanwhile, as it does in the application.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return doc->checkedMapSourceUpdates > before; }));
    // The answer can arrive before the setter has returned on the other thread. The loop therefore
    // runs on until the flag is set, and join() then has next to nothing to wait for.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return changed.load(); }));
    changer.join();
    // Gives a second, unwanted answer the time to arrive; only after that does the exact count
    // below mean "once".
    moraveltest::runMainLoopFor(50);
    EXPECT_EQ(doc->checkedMapSourceUpdates, before + 1);
    EXPECT_FALSE(doc->updatedOffMainThread);
}

TEST_F(MyDocumentWindowTest, ZoomBarButtonsSendTheirTagToTheDocument)
{
    const auto doc = openWindowed();
    HVButtonArray *bar = doc->map().buttonArray();
    ASSERT_TRUE(bar);
    // Buttons are looked up by tag, so the test doesn't depend on their order in the bar. Tag 0
    // must arrive as zoomIn and tag 2 as zoomToFit.
    bar->buttonWithTag(0)->sendAction();
    bar->buttonWithTag(2)->sendAction();
    EXPECT_EQ(doc->zooms, (QStringList{QStringLiteral("zoomIn"), QStringLiteral("zoomToFit")}));
}

TEST_F(MyDocumentWindowTest, ModeToolTipsShowTheToolKeys)
{
    // No window is made. The set-up step runs directly on a control that belongs to the test, so
    // nothing else has touched its tool tips.
    const auto doc = WindowedDocument::make();
    documents.append(doc);
    platform::SegmentedControl tools;
    tools.setSegmentCount(7);
    for (int segment = 0; segment < 7; ++segment)
        tools.segmentButton(segment)->setToolTip(QStringLiteral("tip%1").arg(segment));
    doc->setMapViewModeTools(&tools);
    doc->windowSetup().setupModeToolTips();
    // The key is added in brackets to the tip already there. Segment 5 has no key and keeps its
    // text unchanged, without empty brackets.
    const QStringList expected{QStringLiteral("tip0 [s]"), QStringLiteral("tip1 [h]"), QStringLiteral("tip2 [z]"),
                               QStringLiteral("tip3 [w]"), QStringLiteral("tip4 [t]"), QStringLiteral("tip5"),
                               QStringLiteral("tip6 [?]")};
    // The map's keys of the selection, scroll, zoom, place and lay-out modes.
    for (int segment = 0; segment < 7; ++segment)
        EXPECT_EQ(tools.segmentButton(segment)->toolTip(), expected.at(segment)) << segment;
    // The control is destroyed at the end of this test, but the document only in TearDown, so the
    // document must drop its pointer first.
    doc->setMapViewModeTools(nullptr);
}

TEST_F(MyDocumentWindowTest, ContextMenuItemsTakeActionsFromTheirTitlesAndTheLayerMenu)
{
    const auto doc = WindowedDocument::make();
    documents.append(doc);
    QMenu menu;
    QMenu layers;
    // Titles start out as keys. The set-up turns "zoomIn" into the action "zoomIn:" and then
    // replaces the title by the text for that key, so the action has to be taken from the title
    // before it is translated.
    layers.addAction(QStringLiteral("osmBackgroundMaps"));
    QAction *maps = menu.addAction(QStringLiteral("backgroundMaps"));
    QAction *zoomIn = menu.addAction(QStringLiteral("zoomIn"));
    QAction *fit = menu.addAction(QStringLiteral("zoomToFit"));
    doc->windowSetup().setMapViewContextMenu(&menu);
    doc->windowSetup().setMapQualityLayerSelectionMenu(&layers);
    doc->windowSetup().setupContextMenu();

    EXPECT_EQ(maps->menu(), &layers);
    // An item that opens a submenu gets no action of its own.
    EXPECT_TRUE(platform::ResponderChain::itemAction(maps).isEmpty());
    EXPECT_EQ(maps->text(), QStringLiteral("Background Maps"));
    EXPECT_EQ(layers.actions().first()->text(), QStringLiteral("OpenStreetMap"));

    EXPECT_EQ(platform::ResponderChain::itemAction(zoomIn), QStringLiteral("zoomIn:"));
    // The target is held as a platform::Object, so the document is cast to that base before the
    // addresses are compared.
    EXPECT_EQ(platform::ResponderChain::itemTarget(zoomIn).object(), static_cast<platform::Object *>(doc.get()));
    EXPECT_EQ(zoomIn->text(), QStringLiteral("Zoom In"));
    // No text of its own under "zoomInToolTip": the item keeps no tool tip but its title.
    EXPECT_EQ(zoomIn->toolTip(), zoomIn->text());
    EXPECT_EQ(fit->toolTip(), QStringLiteral("Show the whole network, or the selected route"));

    // Triggering the items follows the whole path, from the item's action to the document and on
    // to the recording map.
    zoomIn->trigger();
    fit->trigger();
    EXPECT_EQ(doc->zooms, (QStringList{QStringLiteral("zoomIn"), QStringLiteral("zoomToFit")}));
}

TEST_F(MyDocumentWindowTest, TextsComeFromTheDocumentThenTheMainMenuThenTheKit)
{
    const auto doc = WindowedDocument::make();
    documents.append(doc);
    // Each row is found one table later than the row before it. The last key is in none of them
    // and comes back unchanged, so a missing text shows up as its key.
    const std::pair<const char *, const char *> cases[] = {
        {"noName", "No Name"},                 // the document's own table
        {"zoomToFit", "Zoom to Fit"},          // the main menu's table
        {"nordicWalking", "Nordic Walking"},   // the kit's tables
        {"noSuchKeyAnywhere", "noSuchKeyAnywhere"},
    };
    for (const auto &[key, text] : cases)
        EXPECT_EQ(doc->localizedStringForKey(QString::fromLatin1(key)), QString::fromUtf8(text)) << key;
}

// ---- Change reactions ----

TEST_F(MyDocumentWindowTest, RenamingAWayPointShowsItAndMarksAChange)
{
    const auto doc = openWindowed(fixture());
    const auto wayPoint = doc->modelController()->wayPoints().at(1);
    wayPoint->setName(QStringLiteral("Summit Cross"));
    EXPECT_TRUE(doc->messages().statusTextField()->text().contains(QStringLiteral("Summit Cross")))
        << doc->messages().statusTextField()->text().toStdString();
    // Only a rise is checked, since a rename may mark more than one change.
    EXPECT_GT(doc->changeCount(), 0);
    EXPECT_TRUE(doc->window()->isWindowModified());
}

TEST_F(MyDocumentWindowTest, ADoubleClickOnTheMapsSelectionOpensTheInspector)
{
    const auto doc = openWindowed(fixture());
    const auto inspector = std::make_shared<sidepaneldoubles::InspectorDouble>();
    ModelInspectorController::setSharedController(inspector);
    // Notifications are matched by the address of their sender, so the test posts with the map's
    // own pointer, as if the map had sent them.
    const void *map = static_cast<const void *>(doc->mapView());
    auto &center = platform::NotificationCenter::defaultCenter();
    // With nothing selected there is nothing to inspect, and the double click must have no effect.
    doc->wayPointsController()->setSelectedObjects({});
    center.post(MapView::WayPointDoubleClickedNotification, map);
    EXPECT_TRUE(inspector->shownFor.isEmpty());
    doc->modelController()->setSelectedWayPoint(doc->modelController()->wayPoints().first());
    center.post(MapView::WayPointDoubleClickedNotification, map);
    EXPECT_EQ(inspector->shownFor.size(), 1);
    // Another map's double clicks are not the document's.
    MapView other;
    center.post(MapView::WayPointDoubleClickedNotification, static_cast<const void *>(&other));
    EXPECT_EQ(inspector->shownFor.size(), 1);
    ModelInspectorController::setSharedController(nullptr);
}

TEST_F(MyDocumentWindowTest, WayPointsNamedWhileTheDocumentIsOpenedMarkNothing)
{
    // A revert reads the file into the open window: every way point is new and observed (and
    // named) while the document counts as being opened.
    const QString path = fixture();
    const auto doc = openWindowed(path);
    platform::Error error;
    ASSERT_TRUE(doc->revertToContentsOfURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, &error));
    // Longer than the one second that a location update waits. An update started by the revert
    // would have run by now and raised the change count.
    advance(1.5);
    EXPECT_EQ(doc->modelController()->wayPoints().size(), 3);
    EXPECT_EQ(doc->changeCount(), 0);
    EXPECT_FALSE(hasPendingTask(*doc, MyDocument::WayPointLocationUpdateOperation));
}

TEST_F(MyDocumentWindowTest, AddingAWayPointIsShownAndMarkedAsChanged)
{
    const auto doc = openWindowed(fixture());
    ASSERT_EQ(doc->changeCount(), 0);
    // The braces set every field to zero, so whatever is not assigned below has a defined value.
    GeoPoint point{};
    point.lon = 8.53;
    point.lat = 47.31;
    doc->modelController()->addWayPoint(MRWayPoint::wayPointWithGeoPoint(point));
    // The three way points of the file and the new one. The controller and the map's bindings are
    // checked separately because each has to follow the model.
    EXPECT_EQ(doc->wayPointsController()->arrangedObjects().size(), 4);
    EXPECT_EQ(doc->mapView()->bindings().wayPoints().size(), 4);
    // The way-point count and the new way point's two observed keys each mark a change.
    EXPECT_EQ(doc->changeCount(), 3);
}

TEST_F(MyDocumentWindowTest, ABurstOfWayPointMovesGivesOneUpdateASecondAfterTheLast)
{
    const auto doc = openWindowed(fixture());
    const auto wayPoint = doc->modelController()->wayPoints().at(0);
    // Each move marks a change at once (the routes through the way point mark theirs); the
    // update waits until the moves stop.
    for (int move = 1; move <= 3; ++move) {
        const int before = doc->changeCount();
        wayPoint->setLatitude(47.30 + 0.001 * move);
        EXPECT_GT(doc->changeCount(), before);
        advance(0.3);
        EXPECT_TRUE(hasPendingTask(*doc, MyDocument::WayPointLocationUpdateOperation)) << move;
    }
    advance(0.6); // 0.9 s after the last move
    EXPECT_TRUE(hasPendingTask(*doc, MyDocument::WayPointLocationUpdateOperation));
    // Taken just before the update is due, so the difference below is the update's own single
    // change and not those of the moves.
    const int beforeUpdate = doc->changeCount();
    advance(0.2);
    EXPECT_FALSE(hasPendingTask(*doc, MyDocument::WayPointLocationUpdateOperation));
    EXPECT_EQ(doc->changeCount(), beforeUpdate + 1);
}

TEST_F(MyDocumentWindowTest, SectionEditsSwitchTheSectionLabels)
{
    const auto doc = openWindowed(fixture());
    const auto section = doc->modelController()->sections().at(0);
    // The cases run in order on the same section. A comment switches the labels to 3, a rating to
    // 1, and the second comment back to 3, which shows that the last edit decides and not only the
    // first.
    struct Case
    {
        const char *name;
        std::function<void()> edit;
        unsigned long labels;
    } cases[] = {
        {"comment", [&] { section->setComment(QStringLiteral("steep")); }, 3},
        {"rating", [&] { section->setRating(4); }, 1},
        {"comment again", [&] { section->setComment(QStringLiteral("very steep")); }, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = doc->changeCount();
        c.edit();
        EXPECT_EQ(doc->mapView()->settings().sectionLabelDisplayType(), c.labels);
        // Exactly one change for each edit; switching the labels must not add another.
        EXPECT_EQ(doc->changeCount(), before + 1);
    }
}

TEST_F(MyDocumentWindowTest, EditsWhileTheWindowIsHiddenAreCountedAndSavingClearsThem)
{
    const QString path = fixture();
    const auto doc = openWindowed(path);
    // The window has been made but never shown, so the change tracking can't depend on its being
    // visible.
    ASSERT_FALSE(doc->window()->isVisible());
    doc->modelController()->wayPoints().at(2)->setName(QStringLiteral("Hidden Edit"));
    EXPECT_TRUE(doc->isDocumentEdited());
    platform::Error error;
    // Saves over the file the document was read from, as a plain save and not as a copy; this kind
    // of save sets the count back to 0.
    ASSERT_TRUE(doc->saveToURL(QUrl::fromLocalFile(path), MRDefaultDocumentType,
                               platform::SaveOperationType::SaveOperation, &error));
    EXPECT_EQ(doc->changeCount(), 0);
}

// ---- Save and revert ----

TEST_F(MyDocumentWindowTest, SavingADocumentOpenedFromAnExchangeFileAsksForANewFile)
{
    const QString gpx = dir.filePath(QStringLiteral("Track.gpx"));
    {
        QFile file(gpx);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<gpx/>");
    }
    // The document is untitled and only gets the address and type of the exchange file. Nothing
    // reads the file, so its short content is enough.
    const auto doc = openWindowed();
    doc->setFileURL(QUrl::fromLocalFile(gpx));
    doc->setFileType(MRGPXDocumentType);
    doc->saveDocument(nullptr);
    // The cast gives null for any other kind of dialog, so the assertion also checks that a file
    // panel was presented and not an alert.
    auto *panel = qobject_cast<QFileDialog *>(doc->presentedDialog());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    panel->reject();
    // After a cancelled save, the file must hold the same bytes and the document must keep its
    // address.
    QFile file(gpx);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("<gpx/>"));
    EXPECT_EQ(doc->fileURL(), QUrl::fromLocalFile(gpx));
}

TEST_F(MyDocumentWindowTest, RevertEmptiesTheControllersFirstAndSelectsTheFirstTool)
{
    const auto doc = openWindowed(fixture());
    // Another tool than the first, so the check at the end can tell a reset from a tool that was
    // never changed.
    doc->documentToolbar().setSelectedTool(MyDocument::HandTool);
    doc->modelController()->wayPoints().at(0)->setName(QStringLiteral("Changed"));
    // Drops what was recorded while the document was opened, so the list holds the revert's
    // reading alone.
    doc->wayPointsShownWhenRead.clear();

    doc->revertDocumentToSaved(nullptr);
    QWidget *question = doc->presentedDialog();
    ASSERT_TRUE(question);
    // The call above returns while its question is still open. The test answers by clicking the
    // button with the text "Revert", and the revert runs from that click.
    for (QAbstractButton *button : question->findChildren<QAbstractButton *>()) {
        if (button->text() == QLatin1String("Revert"))
            button->click();
    }
    // One entry means one reading, and its value 0 means the controller had been emptied before.
    // The map has its three way points back afterwards.
    EXPECT_EQ(doc->wayPointsShownWhenRead, (QList<qsizetype>{0}));
    EXPECT_EQ(doc->mapView()->bindings().wayPoints().size(), 3);
    EXPECT_NE(doc->modelController()->wayPoints().at(0)->name(), QStringLiteral("Changed"));
    EXPECT_EQ(doc->documentToolbar().selectedTool(), MyDocument::SelectionTool);
    EXPECT_EQ(doc->changeCount(), 0);
}

TEST_F(MyDocumentWindowTest, AFailedRevertShowsTheNetworkThatStays)
{
    const QString path = fixture();
    const auto doc = openWindowed(path);
    // The file is removed only after it has been opened, so the revert fails while reading and the
    // document still has its old network.
    ASSERT_TRUE(QFile::remove(path));
    platform::Error error;
    EXPECT_FALSE(doc->revertToContentsOfURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, &error));
    EXPECT_FALSE(error.isNull());
    // The controllers are emptied before a revert reads, so a failed one has to fill them again
    // from the model that was kept: 3 way points, 2 sections and 1 route.
    EXPECT_EQ(doc->wayPointsController()->arrangedObjects().size(), 3);
    EXPECT_EQ(doc->sectionsController()->arrangedObjects().size(), 2);
    EXPECT_EQ(doc->routesController()->arrangedObjects().size(), 1);
}

// ---- Close and disposal ----

TEST_F(MyDocumentWindowTest, APanelThatRefusesKeepsTheDocumentOpen)
{
    const auto doc = openWindowed(fixture());
    // The window must really be on screen here, because the refusal is judged by its still being
    // visible.
    doc->showWindows();
    doc->sources->closed = false; // the sources pane is open
    // The open pane is asked whether it may be left. While it says no, closing the window must
    // change nothing: window, document and pane all stay.
    doc->sources->canLeave = false;
    doc->window()->close();
    ASSERT_TRUE(doc->window());
    EXPECT_TRUE(doc->window()->isVisible());
    EXPECT_FALSE(doc->isClosed());
    EXPECT_FALSE(doc->isDisposed());

    doc->sources->canLeave = true;
    // The same call goes through once the pane agrees, which shows that the earlier refusal left
    // the document able to close.
    doc->window()->close();
    EXPECT_TRUE(doc->isDocumentClosed());
    EXPECT_TRUE(doc->isDisposed());
}

TEST_F(MyDocumentWindowTest, ClosingRemovesThePendingStatusUpdate)
{
    const auto doc = openWindowed(fixture());
    // Selecting and deselecting a way point leaves a status update waiting in the queue. The clock
    // isn't advanced, so the update can't run before the close.
    doc->wayPointsController()->setSelectionIndexes({0});
    doc->wayPointsController()->setSelectionIndexes({});
    // Without this check the last line would also pass if no update had ever been queued.
    ASSERT_TRUE(hasPendingTask(*doc, QStringLiteral("updateStatusText")));
    doc->close();
    EXPECT_FALSE(hasPendingTask(*doc, QStringLiteral("updateStatusText")));
}

TEST_F(MyDocumentWindowTest, ASecondCloseOnlyTracesThatTheDocumentIsClosed)
{
    const auto doc = openWindowed(fixture());
    QByteArray first;
    {
        // The capture lives only in this block, and its text is copied out before it ends. The
        // second close then gets a capture of its own, without the first one's output.
        OutputCapture capture;
        doc->close();
        first = capture.standardError();
    }
    EXPECT_TRUE(first.contains("closed: 0")) << first.constData();
    EXPECT_TRUE(doc->isDisposed());
    // The number of cancels after the first close. If it hasn't moved after the second, the panels
    // were not gone through again.
    const int cancels = doc->sources->cancelCalls;
    OutputCapture capture;
    doc->close();
    const QByteArray second = capture.standardError();
    EXPECT_TRUE(second.contains("closed: 1")) << second.constData();
    EXPECT_EQ(doc->sources->cancelCalls, cancels);
}

TEST_F(MyDocumentWindowTest, PanelsAreDisposedOnCloseAndRemovedOnRelease)
{
    // Either way the sources pane is closed and let go of; a close removes it with the other
    // panels before the document is disposed, so the disposal finds none left to cancel.
    struct Case
    {
        const char *name;
        bool close;
    } cases[] = {
        {"closed", true},
        {"released without close", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row opens a document of its own, since a disposed one can't serve for the second
        // case.
        const auto doc = openWindowed(fixture());
        const auto sources = doc->sources;
        if (c.close)
            doc->close();
        else
            doc->dispose();
        EXPECT_TRUE(doc->isDisposed());
        EXPECT_TRUE(sources->isClosed());
        // Zero in both cases: the pane counts as closed without having been asked to cancel.
        EXPECT_EQ(sources->cancelCalls, 0);
        EXPECT_EQ(doc->panelHost().sourceController(), nullptr);
        EXPECT_EQ(doc->panelHost().paneController()->activePane(), nullptr);
    }
}

// ---- Printing ----

TEST_F(MyDocumentWindowTest, PrintMarginsFollowThePrintableAreaWithTheLeftMarginRepeatedOnTheRight)
{
    const auto doc = WindowedDocument::make();
    documents.append(doc);
    platform::PrintInfo given;
    // The margins are given as left, top, right, bottom. The right one, 20, is replaced by the
    // left one, 36, so the page of 595 points keeps a width of 595 - 36 - 36 = 523. Top 50 and
    // bottom 40 stay as given. All four values differ, so a mix-up of sides would show.
    given.pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 50, 20, 40),
                                   QPageLayout::Point);
    doc->setPrintInfo(given);

    // The margins are checked on what the document hands out, and not on the value that was passed
    // in.
    const platform::PrintInfo info = doc->printInfo();
    const QMarginsF margins = info.pageLayout.margins(QPageLayout::Point);
    EXPECT_DOUBLE_EQ(margins.left(), 36);
    EXPECT_DOUBLE_EQ(margins.right(), 36);
    EXPECT_DOUBLE_EQ(margins.top(), 50);
    EXPECT_DOUBLE_EQ(margins.bottom(), 40);
    // Pages are divided automatically in both directions and the content is not centred, so the
    // margins alone fix where it begins.
    EXPECT_EQ(info.horizontalPagination, platform::PrintInfo::Pagination::Automatic);
    EXPECT_EQ(info.verticalPagination, platform::PrintInfo::Pagination::Automatic);
    EXPECT_FALSE(info.horizontallyCentered);
    EXPECT_FALSE(info.verticallyCentered);
}
