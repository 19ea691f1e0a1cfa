// Workouts from the Garmin Connect service as a user brings them in: with Garmin Connect chosen
// as the device source, the workout import window shows the service's login pane; the user signs
// in (against a TLS server on 127.0.0.1 playing the service), the pane downloads the new activity
// into its folder, and the window then lists what that folder holds.

#include "WindowSuite.h"

#include "ActivityStoreController.h"
#include "Diary/DiaryWindowController.h"
#include "Document/MyDocument.h"
#include "HVDownloadManager3.h"
#include "HVDownloadManager3Scheduler.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "HVNetworkMonitor.h"
#include "HVPlatformURLSessionConfiguration.h"
#include "LocalHttpServer.h"
#include "ShotSupport.h"
#include "TBDispatchQueue.h"
#include "UserDefaultScope.h"
#include "Workouts/FITActivityFixture.h"
#include "ImportExport/GarminConnectImportController.h"
#include "Converter/GarminConnectImporter.h"
#include "Workouts/MRImportItem.h"
#include "ImportExport/WorkoutCourseImportController.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Net/NetworkReachability.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <cmath>

using namespace windowsuite;

namespace GarminConnectWindowTests {

// A run of ten minutes yesterday as the service keeps it: a FIT file, two laps, a record every 10 s.
QByteArray runFIT(const platform::Date &start)
{
    using namespace fitactivityfixture;
    // The second lap starts at second 300 and lasts 300, so it ends at 600 with the run. The 61
    // records need one more than the 60 ten-second steps, so both second 0 and second 600 have
    // one.
    return activity(start.toDateTime(), {{0, 600, 1}}, {{0, 300, 900}, {300, 300, 900}}, records(0, 61));
}

// Gives each test a local TLS server, an in-memory secret store and its own download manager. The
// secret store, simulated reachability, diary and download folder are process-wide, so what one
// test leaves there would be seen by the next.
class GarminConnectWindowTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::Clock::install(nullptr);
        secrets = std::make_shared<platform::MemorySecretStore>();
        // The password the pane saves on sign-in lands in this store, where the test reads it back
        // at the end.
        platform::SecretStore::setShared(secrets);
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        // The monitor may pick up the simulated flags with a delay, so nothing that depends on the
        // network starts before it reports the service as reachable.
        ASSERT_TRUE(waitUntil([] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        manager = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
        const auto scheduler = manager->scheduler();
        // The configuration is changed on the scheduler's own queue, and synchronously, so the
        // certificate is in place before any request and the block's references to locals stay
        // valid.
        scheduler->dispatchQueue()->synchronouslyDispatchBlock([&] {
            const auto configuration = std::dynamic_pointer_cast<HVPlatformURLSessionConfiguration>(
                scheduler->downloadHTTPQueueForPriority(0)->sessionConfiguration());
            // The cast gives null for any other kind of configuration; the assertion then leaves
            // the block before the pointer is used.
            ASSERT_TRUE(configuration);
            configuration->platformConfiguration().additionalCACertificates.append(server.caCertificate());
        });
        // Files or a cache from an earlier run could add entries to the list, and the test waits
        // for exactly one.
        QDir(GarminConnectImporter::downloadImportPath()).removeRecursively();
        QFile::remove(GarminConnectImporter::cachePath());
    }

    void TearDown() override
    {
        const auto diary = DiaryWindowController::sharedInstance();
        for (const auto &entry : diary->diaryEntries())
            diary->removeEntry(entry);
        // Saving comes after the entries are removed, so that the store is written without them.
        // There may be no shared store, hence the check.
        if (const auto store = ActivityStoreController::sharedStoreController())
            store->save();
        manager->cancel();
        manager->count();
        // This drops only the fixture's reference; any other holder of the manager keeps it alive.
        manager.reset();
        platform::SecretStore::setShared(nullptr);
        QDir(GarminConnectImporter::downloadImportPath()).removeRecursively();
        QFile::remove(GarminConnectImporter::cachePath());
        WindowSuiteTest::TearDown();
    }

    // Members are destroyed in reverse order, so the server, declared first, outlives the manager
    // that talks to it.
    LocalHttpServer server{LocalHttpServer::Security::Tls};
    std::shared_ptr<HVDownloadManager3> manager;
    std::shared_ptr<platform::MemorySecretStore> secrets;
    QTemporaryDir folder;
};

// Follows one activity from the service to the list. All routes are set before the window opens,
// and the same start time and the id 31337 tie together the activity list, the FIT file and the
// download address.
TEST_F(GarminConnectWindowTest, SigningInDownloadsTheActivityAndTheWindowListsIt)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const QString base = server.address(QString());
    // Sign-in and web addresses both point at the one server, which tells them apart by path. The
    // scopes are locals, so the overrides last until the test ends.
    const UserDefaultScope sso(GarminConnectImporter::SSOBaseAddressKey, base);
    const UserDefaultScope web(GarminConnectImporter::WebBaseAddressKey, base);
    const UserDefaultScope login(GarminConnectImportController::UsernameDefaultsKey, QVariant());
    const UserDefaultScope helper(QStringLiteral("MRSelectedHelperApplicationForlaunch"),
                                  WorkoutCourseImportController::GarminConnectIdentifier);
    // The service: a sign-in that sets a session, one activity of yesterday, its archive.
    LocalHttpServer::Route signIn;
    // A Secure cookie is sent back only over TLS, and Path=/ makes it apply to the /modern pages
    // as well as to /sso/login.
    signIn.headers = {{"Set-Cookie", "SESSIONID=w1nd0w; Path=/; Secure; HttpOnly"}};
    signIn.body = "<html>welcome</html>";
    server.setRoute(QStringLiteral("/sso/login"), signIn);
    server.setPage(QStringLiteral("/modern"), "<script>VIEWER_DASHBOARDS</script>");
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    // Rounding down to a whole minute removes fractions that the text date in the JSON cannot
    // carry, so the final date comparison can be exact. For example, now = 1000000030 becomes
    // 1000000020, and a day earlier is 999913620.
    const platform::Date start(std::floor(now / 60.0) * 60.0 - 86400);
    const QJsonArray list{QJsonObject{
        {QStringLiteral("activityId"), 31337},
        {QStringLiteral("activityName"), QStringLiteral("Lake run")},
        {QStringLiteral("startTimeGMT"), start.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("activityType"), QJsonObject{{QStringLiteral("typeKey"), QStringLiteral("running")}}}}};
    server.setPage(QStringLiteral("/modern/proxy/activitylist-service/activities/search/activities"),
                   QJsonDocument(list).toJson(QJsonDocument::Compact));
    const QString fitPath = folder.filePath(QStringLiteral("31337.fit"));
    {
        // The inner scope closes the file, which flushes its data before Python reads it.
        QFile file(fitPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(runFIT(start));
    }
    const QString zipPath = folder.filePath(QStringLiteral("31337.zip"));
    // The second entry's name climbs two folders: unpacked under Activities, it would land beside
    // the download folder. A script that fails or cannot start gives a nonzero result and stops
    // the test here.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                                "z.write(sys.argv[2], '31337.fit')\nz.writestr('../../evil.sh', 'x')\nz.close()"),
                                 zipPath, fitPath}),
              0);
    QFile zip(zipPath);
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    server.setRoute(QStringLiteral("/modern/proxy/download-service/files/activity/31337"),
                    LocalHttpServer::Route{200, {{"Content-Type", "application/zip"}}, zip.readAll()});

    ASSERT_TRUE(choose(QStringLiteral("importWorkoutsWithDeviceSync:")));
    std::shared_ptr<WorkoutCourseImportController> window;
    // The window and its pane may not exist yet, so each pointer is checked before use; the lambda
    // also stores the window for the steps below.
    ASSERT_TRUE(waitUntil([&] {
        window = document->panelHost().workoutCourseImportController();
        return window && window->garminConnectImportController() && window->garminConnectImportController()->isVisible();
    }));
    const auto pane = window->garminConnectImportController();
    // This must precede the click, because only this manager's configuration was given the
    // server's certificate.
    pane->setDownloadManager(manager);
    auto *username = pane->findChild<QLineEdit *>(QStringLiteral("usernameField"));
    auto *password = pane->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    auto *connect = pane->findChild<QPushButton *>(QStringLiteral("connectButton"));
    // findChild returns null when no child has that name and type.
    ASSERT_TRUE(username && password && connect);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    username->setText(QStringLiteral("ann@example.com"));
    password->setText(QStringLiteral("lake-run-22"));
    moraveltest::saveShot(pane->window(), QStringLiteral("garmin-connect-login-pane"));

    connect->click();
    // Waits for the whole chain: sign-in, download, import and listing. The size is checked before
    // first(), which needs a non-empty list, and the workout must have been loaded too.
    ASSERT_TRUE(waitUntil([&] {
        return window->ibTableView && window->ibTableView->isVisible() && !window->importScheduled()
               && window->routeItems().size() == 1 && window->routeItems().first()->workout();
    }, 20000));
    // The device-folder importer read the downloaded FIT file.
    const QString downloads = GarminConnectImporter::downloadImportPath();
    EXPECT_TRUE(QFile::exists(QDir(downloads).filePath(QStringLiteral("Activities/31337.fit"))));
    // From the download folder, ../evil.sh is where the archive's ../../evil.sh would end up if
    // unpacked from Activities.
    EXPECT_FALSE(QFile::exists(QDir(downloads).filePath(QStringLiteral("../evil.sh"))));
    EXPECT_EQ(window->routeItems().first()->workout()->date(), start);
    EXPECT_FALSE(pane->isVisible());
    // The secret is filed under the user name typed into the pane.
    EXPECT_EQ(secrets->readPassword(GarminConnectImportController::SecretService, QStringLiteral("ann@example.com")),
              QStringLiteral("lake-run-22"));
    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(window->ibImportPane->window(), QStringLiteral("garmin-connect-downloaded-list"));
}

} // namespace GarminConnectWindowTests
