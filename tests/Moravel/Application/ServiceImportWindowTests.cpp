// Workouts from the online running service and from an iPod, brought in as a user does: the
// Devices menu opens the service import window; the service's login panel signs in to a local
// HTTPS service and downloads the runs; the iPod's runs, read from a folder tree that stands in
// for the mounted volume, are listed and imported into the diary.

#include "WindowSuite.h"

#include "ActivityStoreController.h"
#include "Diary/DiaryWindowController.h"
#include "Document/MyDocument.h"
#include "HVDownloadManager3.h"
#include "HVDownloadManager3Scheduler.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "TBDispatchQueue.h"
#include "HVPlatformURLSessionConfiguration.h"
#include "LocalHttpServer.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "ShotSupport.h"
#include "UserDefaultScope.h"
#include "ImportExport/NikePlusLoginViewController.h"
#include "Workouts/NikePlusWorkoutImporter.h"
#include "Converter/SportKitWorkoutImporter.h"
#include "ImportExport/WorkoutImportController.h"

#include "Bundle+HVKitAdditions.h"

#include "Platform/Foundation/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

using namespace windowsuite;

namespace ServiceImportWindowTests {

// Turns nested variant maps and lists into the body of a server reply. The compact format adds no
// line breaks or indentation.
QByteArray json(const QVariant &value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
}

class ServiceImportWindowTest : public WindowSuiteTest
{
protected:
    // Runs after either test, also when a failed ASSERT has left the test body early, so the
    // cleanup that must not be missed sits here. Both tests share the diary, and the replacements
    // reset below are static state that would otherwise reach the next test.
    void TearDown() override
    {
        const auto diary = DiaryWindowController::sharedInstance();
        for (const auto &entry : diary->diaryEntries())
            diary->removeEntry(entry);
        // Comes after the removals, so the save sees the diary without the test's entries.
        if (const auto store = ActivityStoreController::sharedStoreController())
            store->save();
        // The source set by the iPod test names a path inside this fixture's temporary folder,
        // which disappears with the fixture.
        SportKitWorkoutImporter::setVolumesSource(nullptr);
        NikePlusWorkoutImporter::setSharedDownloadManager(nullptr);
        platform::SecretStore::setShared(nullptr);
        WindowSuiteTest::TearDown();
    }

    // May give null while the window is not there yet, so the callers poll it and check the
    // result.
    std::shared_ptr<WorkoutImportController> serviceWindow(const std::shared_ptr<MyDocument> &document)
    {
        return document->panelHost().workoutImportController();
    }

    // Each test gets a fixture object of its own and so a new, empty folder, removed together with
    // it.
    QTemporaryDir folder;
};

// The order matters: the trusted certificate, the shared manager, the secret store, the hosts and
// the server's replies are all in place before the menu item opens the window.
TEST_F(ServiceImportWindowTest, TheOnlineServiceSignsInAndDownloadsTheRunsFromItsLoginPanel)
{
    LocalHttpServer server{LocalHttpServer::Security::Tls};
    // A download service of its own, whose session trusts the local service from the start.
    auto manager = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
    const auto scheduler = manager->scheduler();
    // The configuration is changed on the scheduler's own queue. The call is synchronous, so the
    // certificate is in the list before the manager is handed to the importer, and capturing
    // locals by reference is sound.
    scheduler->dispatchQueue()->synchronouslyDispatchBlock([&] {
        const auto configuration = std::dynamic_pointer_cast<HVPlatformURLSessionConfiguration>(
            scheduler->downloadHTTPQueueForPriority(0)->sessionConfiguration());
        ASSERT_TRUE(configuration);
        configuration->platformConfiguration().additionalCACertificates.append(server.caCertificate());
    });
    NikePlusWorkoutImporter::setSharedDownloadManager(manager);
    platform::SecretStore::setShared(std::make_shared<platform::MemorySecretStore>());
    // These three are named locals because they have to live until the test ends; an unnamed
    // temporary would be gone at the end of its own statement.
    const UserDefaultScope signIn(NikePlusWorkoutImporter::SignInHostDefaultsKey, server.address(QString()));
    const UserDefaultScope activities(NikePlusWorkoutImporter::ActivityHostDefaultsKey, server.address(QString()));
    const UserDefaultScope login(NikePlusWorkoutImporter::LoginDefaultsKey, QVariant());
    // The reply carries the screen name "runner1", which is part of the path of the activity list
    // below. The login typed into the panel is a different string, so the list is reached only
    // with the name from this reply.
    server.setHandler(QStringLiteral("/nsl/services/user/login"), [](const QString &) {
        LocalHttpServer::Route route;
        route.body = json(QVariantMap{{QStringLiteral("serviceResponse"),
                                       QVariantMap{{QStringLiteral("body"), QVariantMap{{QStringLiteral("User"),
                                                                                         QVariantMap{{QStringLiteral("screenName"), QStringLiteral("runner1")}}}}}}}});
        return route;
    });
    // The list comes in pages. A target with "indexStart=0&" gets the one run; a later start, say
    // "indexStart=10&", does not contain that text and gets an empty page, which marks the end of
    // the list.
    server.setHandler(QStringLiteral("/plus/activity/running/runner1/lifetime/activities"), [](const QString &target) {
        LocalHttpServer::Route route;
        const bool first = target.contains(QStringLiteral("indexStart=0&"));
        QVariantList page;
        if (first)
            page.append(QVariantMap{{QStringLiteral("activity"), QVariantMap{{QStringLiteral("activityId"), QStringLiteral("run42")}}}});
        route.body = json(QVariantMap{{QStringLiteral("activities"), page}});
        return route;
    });
    LocalHttpServer::Route detail;
    detail.body = R"({"activity":{"activityId":"run42","distance":5.2}})";
    server.setRoute(QStringLiteral("/plus/running/ajax/run42"), detail);
    const QString downloads = QDir(HVKitAdditions::applicationSupportFolder()).filePath(NikePlusWorkoutImporter::LocalFolderName);
    // This folder lies outside the fixture's temporary one and can hold files of an earlier run.
    // Without the removal, the checks for existing files below could pass with nothing downloaded.
    QDir(downloads).removeRecursively();

    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("importWorkoutsFromNikePlus:")));
    std::shared_ptr<WorkoutImportController> window;
    NikePlusLoginViewController *panel = nullptr;
    // The poll fills both variables as a side effect, so after it succeeds they refer to the
    // window and its visible login panel.
    ASSERT_TRUE(waitUntil([&] {
        window = serviceWindow(document);
        panel = window ? window->nikePlusLoginViewController() : nullptr;
        return panel && panel->isVisible();
    }));
    panel->ibLoginField->setText(QStringLiteral("runner@example.org"));
    panel->ibPasswordField->setText(QStringLiteral("secret pass"));
    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(panel->window(), QStringLiteral("service-import-login"));

    panel->ibLoginContinueButton->click();
    // The import pane appearing is the sign that sign-in and downloads are over: the files are
    // checked right after it with no further wait.
    ASSERT_TRUE(waitUntil([&] { return window->ibImportPane && window->ibImportPane->isVisible(); }, 15000));
    EXPECT_TRUE(QFile::exists(QDir(downloads).filePath(QStringLiteral("run42.json"))));
    EXPECT_TRUE(QFile::exists(QDir(downloads).filePath(NikePlusWorkoutImporter::ActivitiesListFileName)));
    // The password has to be found under the login as typed, and the next check requires that the
    // user defaults hold no value for it.
    EXPECT_EQ(platform::SecretStore::shared().readPassword(NikePlusWorkoutImporter::SecretService, QStringLiteral("runner@example.org")),
              QStringLiteral("secret pass"));
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(NikePlusWorkoutImporter::PasswordDefaultsKey).isValid());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(window->ibImportPane->window(), QStringLiteral("service-import-after-download"));
    QDir(downloads).removeRecursively();
    manager->cancel();
    manager->count();
}

TEST_F(ServiceImportWindowTest, TheIPodsRunsAreListedAndImportedIntoTheDiary)
{
    const auto diary = DiaryWindowController::sharedInstance();
    // The result is compared with this count, so entries already in the diary do not disturb the
    // test.
    const qsizetype before = diary->diaryEntries().size();
    const QString volume = folder.filePath(QStringLiteral("Running iPod"));
    const QString device = volume + QStringLiteral("/iPod_Control/Device/Trainer/Workouts/Empeds/2000AB");
    const QDateTime yesterday = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int run = 0; run < 2; ++run) {
        // Run 0 starts one day ago and run 1 86,400 seconds earlier, so the two have different
        // start times, both in the past.
        const QString start = yesterday.addSecs(-3600 * 24 * run).toString(Qt::ISODate);
        QDir().mkpath(device + QStringLiteral("/latest"));
        // The file object ends with each pass of the loop, which flushes and closes the file
        // before the import reads it.
        QFile file(device + QStringLiteral("/latest/run%1.xml").arg(run));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The figures agree with each other: seven distances at steps of 10 s span 60 s, matching
        // the duration of 60000, and the last one, 0.2, equals the total distance.
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sportsData>\n  <runSummary>\n    <time>" + start.toUtf8()
                   + "</time>\n    <duration>60000</duration>\n    <distance unit=\"km\">0.2</distance>\n  </runSummary>\n"
                     "  <extendedDataList>\n    <extendedData dataType=\"distance\" intervalType=\"time\" intervalUnit=\"s\" "
                     "intervalValue=\"10\">0.0, 0.03, 0.06, 0.1, 0.13, 0.17, 0.2</extendedData>\n  </extendedDataList>\n"
                     "</sportsData>\n");
    }
    // The path is captured by value because the function is kept beyond this statement, until
    // TearDown resets it.
    SportKitWorkoutImporter::setVolumesSource([volume] { return QStringList{volume}; });
    const QString local = QDir(HVKitAdditions::applicationSupportFolder()).filePath(SportKitWorkoutImporter::LocalFolderName);
    QDir(local).removeRecursively();

    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("importWorkoutsFromiPod:")));
    std::shared_ptr<WorkoutImportController> window;
    ASSERT_TRUE(waitUntil([&] {
        window = serviceWindow(document);
        return window && window->ibTableView && window->ibTableView->isVisible() && window->routeItems().size() == 2;
    }));
    // The local copy keeps the device folder "2000AB" but not the "latest" level below it.
    EXPECT_TRUE(QFile::exists(local + QStringLiteral("/2000AB/run0.xml")));
    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(window->ibImportPane->window(), QStringLiteral("service-import-ipod"));
    // Nothing has been ticked by the test: both runs must be checked from the start, and the
    // button then imports the two.
    EXPECT_EQ(window->checkedRouteItems().size(), 2);
    window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 2; }));
    QDir(local).removeRecursively();
}

} // namespace ServiceImportWindowTests
