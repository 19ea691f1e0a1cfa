// Workouts from phone applications on the local network as a user brings them in: File ▸ Import
// from iPhone opens the window of the phone application chosen in the preferences; a recording
// that the phone (a peer on 127.0.0.1) streams appears in the list and Import enters it into the
// diary; for the trails application the window reads its tracks from the phone's web service.

#include "WindowSuite.h"

#include "ActivityStoreController.h"
#include "ImportExport/BonjourTrailsAppImportController/BonjourTrailsAppImportController.h"
#include "Diary/DiaryWindowController.h"
#include "Document/MyDocument.h"
#include "External/BonjourTrailSyncService/SyncPeer.h"
#include "IOSTrailsImporter.h"
#include "LocalHttpServer.h"
#include "MRWorkout.h"
#include "ShotSupport.h"
#include "UserDefaultScope.h"
#include "ImportExport/BonjourTrailImportController.h"
#include "Workouts/DesktopStreamManager.h"
#include "Workouts/MRImportItem.h"

#include "NetServiceRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <cmath>

using namespace windowsuite;

namespace CompanionAppWindowTests {

// The import command picks its window by this preference, so each test sets it to a helper
// application's identifier before it opens a document.
const QString SelectedBonjourHelperKey = QStringLiteral("MRSelectedHelperApplicationForbonjour");
const QString IRamblaIdentifier = QStringLiteral("com.irambla.iRambla");

// A walk of ten minutes that started a day ago (recent enough to start checked).
QByteArray walkGPX(const QString &name, double startOffset)
{
    // The start is rounded down to a whole minute, then moved back a day and by startOffset
    // seconds. With 7200 the walk starts about 26 hours ago.
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const double start = std::floor(now / 60.0) * 60.0 - 86400 - startOffset;
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"phone\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>"
                     + name.toUtf8() + "</name><trkseg>\n";
    // Both ends count: eleven points, minutes 0 to 10, span the ten minutes. The latitude runs
    // from 47.3700 to 47.3850, and startOffset shifts it too, by 0.0072 degrees for 7200, so that
    // walks with different offsets differ in place as well as in time.
    for (int minute = 0; minute <= 10; ++minute)
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"8.5400\"><ele>410</ele><time>%2</time></trkpt>\n")
                   .arg(47.3700 + minute * 0.0015 + startOffset / 1e6, 0, 'f', 6)
                   .arg(platform::Date(start + minute * 60.0).toDateTime().toString(Qt::ISODate))
                   .toUtf8();
    return gpx + "</trkseg></trk></gpx>\n";
}

// Gives each test a service registry of its own and leaves the shared diary empty afterwards,
// since what a test imports would otherwise still be there for the next one.
class CompanionAppWindowTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        // The phone's services come from an in-process registry, not from the machine's daemon.
        platform::NetServiceDiscovery::setCurrent(registry);
    }
    void TearDown() override
    {
        // Every entry goes, not just those the test imported. The store is saved after the
        // removals, so that it is the emptied diary that gets written.
        const auto diary = DiaryWindowController::sharedInstance();
        for (const auto &entry : diary->diaryEntries())
            diary->removeEntry(entry);
        if (const auto store = ActivityStoreController::sharedStoreController())
            store->save();
        WindowSuiteTest::TearDown();
        // The registry stays current while the base class tears down; only then does the
        // process-wide setting let go of it.
        platform::NetServiceDiscovery::setCurrent(nullptr);
    }

    // GoogleTest builds a new fixture object for each test, so nothing published in one test can
    // be discovered in another.
    std::shared_ptr<platform::NetServiceRegistry> registry = std::make_shared<platform::NetServiceRegistry>();
};

TEST_F(CompanionAppWindowTest, ARecordingStreamedByThePhoneIsListedAndImported)
{
    const UserDefaultScope helper(SelectedBonjourHelperKey, IRamblaIdentifier);
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    const qsizetype before = diary->diaryEntries().size();

    ASSERT_TRUE(choose(QStringLiteral("importWorkoutsFromiPhone:")));
    std::shared_ptr<BonjourTrailImportController> window;
    ASSERT_TRUE(waitUntil([&] {
        // The cast gives null while there is no import controller or one of another kind, so the
        // wait goes on until the right window shows. The last value assigned stays in the variable
        // for the steps below.
        window = std::dynamic_pointer_cast<BonjourTrailImportController>(document->panelHost().workoutCourseImportController());
        return window && window->ibLaunchPane && window->ibLaunchPane->isVisible();
    }, 10000));
    auto *title = window->ibLaunchPane->findChild<QLabel *>(QStringLiteral("launchTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().contains(QStringLiteral("iRambla"))) << title->text().toStdString();
    EXPECT_EQ(window->ibLaunchActionButton->text(), QStringLiteral("Get iRambla"));
    moraveltest::saveShot(window->ibLaunchPane->window(), QStringLiteral("companion-app-launch-pane"));

    // The phone connects to the listener the window opened and sends a recording.
    const auto receiver = std::dynamic_pointer_cast<DesktopStreamManager>(window->streamManager());
    ASSERT_TRUE(receiver && receiver->server());
    // A weak pointer, so that the test itself does not keep the listener alive: a shared one would
    // make the expired() check at the end meaningless.
    const std::weak_ptr<platform::TCPListener> listener = receiver->server();
    // The port is read from the listener, so the test depends on no fixed number.
    SyncPeer phone({QStringLiteral("connect"), QString::number(receiver->server()->port()), QStringLiteral("--no-ack")});
    // The recording travels as one message: START, the file name and the GPX text, parted by bars,
    // with TERMINATED directly after the text.
    phone.send("START|Uetliberg.gpx|" + walkGPX(QStringLiteral("Uetliberg"), 0) + "TERMINATED");
    ASSERT_TRUE(waitUntil([&] {
        return window->ibTableView && window->ibTableView->isVisible() && window->ibTableView->model()
               && window->ibTableView->model()->rowCount() == 1;
    }, 15000));
    EXPECT_FALSE(window->ibLaunchPane->isVisible());
    const auto item = window->routeItems().first();
    ASSERT_NE(item->workout(), nullptr);
    EXPECT_EQ(item->workout()->name(), QStringLiteral("Uetliberg"));
    // Nothing below ticks the item, so the import relies on it being checked from the start.
    EXPECT_TRUE(item->checked());
    // The import pane slides in over the launch pane.
    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(window->ibImportPane->window(), QStringLiteral("companion-app-received"));

    window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 1; }));
    EXPECT_TRUE(waitUntil([&] { return window->isClosed(); }));
    // The phone can reach the desktop only while the window is open.
    EXPECT_TRUE(waitUntil([&] { return listener.expired() || !listener.lock()->isListening(); }));
    EXPECT_EQ(window->streamManager(), nullptr);
}

TEST_F(CompanionAppWindowTest, TheTrailsApplicationsTracksAreReadFromThePhone)
{
    const UserDefaultScope helper(SelectedBonjourHelperKey, BonjourTrailsAppImportController::HelperApplicationIdentifier);
    LocalHttpServer phone;
    QJsonArray tracks;
    // The first track is Pilatus with id 30 at /track0.gpx; the second is Rigi with id 31 at
    // /track1.gpx, two hours earlier.
    for (int i = 0; i < 2; ++i) {
        const QString path = QStringLiteral("/track%1.gpx").arg(i);
        LocalHttpServer::Route route;
        route.body = walkGPX(i == 0 ? QStringLiteral("Pilatus") : QStringLiteral("Rigi"), i * 7200.0);
        phone.setRoute(path, route);
        tracks.append(QJsonObject{{"trackIdStr", QString::number(30 + i)},
                                  {"activityType", 1000},
                                  {"downloads", QJsonArray{QJsonObject{{"type", "GPX"}, {"url", phone.address(path)}}}}});
    }
    LocalHttpServer::Route list;
    list.body = QJsonDocument(tracks).toJson();
    phone.setRoute(QStringLiteral("/tracks"), list);
    // Published only after the track list and both files have their routes, so whoever discovers
    // the service can fetch all of them at once. The port is that of the local server.
    registry->publish({IOSTrailsImporter::ServiceName, IOSTrailsImporter::ServiceType, QStringLiteral("local."),
                       QStringLiteral("127.0.0.1."), phone.port()});

    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("importWorkoutsFromiPhone:")));
    std::shared_ptr<BonjourTrailsAppImportController> window;
    ASSERT_TRUE(waitUntil([&] {
        window = std::dynamic_pointer_cast<BonjourTrailsAppImportController>(document->panelHost().workoutCourseImportController());
        return window && window->ibTableView && window->ibTableView->isVisible() && window->ibTableView->model()
               && window->ibTableView->model()->rowCount() == 2;
    }, 20000));
    // Identifiers hold the service identifier and then the track id, so the ids 30 and 31 both
    // match the pattern ending in "_3".
    for (const auto &item : window->routeItems())
        EXPECT_TRUE(item->workout()->identifier().contains(QStringLiteral("_%1_3").arg(IOSTrailsImporter::serviceIdentifier())));
    // The result is not checked: the wait only lets the progress indicator go before the picture
    // is taken.
    waitUntil([&] { return window->progressIndicator()->isHidden(); }, 15000);
    moraveltest::saveShot(window->ibImportPane->window(), QStringLiteral("trails-app-import"));
    // Closed without importing, so this test adds nothing to the diary.
    window->close();
}

} // namespace CompanionAppWindowTests
