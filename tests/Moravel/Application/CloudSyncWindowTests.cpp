// The Route menu's Synchronise command in the running program: it syncs the track network's
// landmarks and routes with the cloud database of the settings (here the tests' local
// CouchDB-compatible server behind its fault proxy), both ways; without an account the user is
// told why nothing happened.

#include "WindowSuite.h"

#include "CloudFaultProxy.h"
#include "CloudTestAccount.h"
#include "CouchDBTestServer.h"
#include "ShotSupport.h"

#include "TBDispatchMainQueue.h"
#include "TNCloudKitSyncCoordinator.h"
#include "TNDocument.h"
#include "TNLandmark.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Location/Location.h"
#include "Platform/Net/NetworkReachability.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace CloudSyncWindowTestsFile {

using namespace windowsuite;

namespace {

QStringList landmarkTitles(TrackNetworkModelManager &manager)
{
    QStringList titles;
    for (const auto &landmark : manager.allLandmarksModifiedSince(std::nullopt))
        titles.append(landmark->title());
    titles.sort();
    return titles;
}

int visibleDialogs()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            ++count;
    return count;
}

QStringList routeTitles(TrackNetworkModelManager &manager)
{
    QStringList titles;
    for (const auto &route : manager.allRoutesModifiedSince(std::nullopt))
        titles.append(route->title());
    titles.sort();
    return titles;
}

} // namespace

class CloudSyncWindowTest : public WindowSuiteTest
{
protected:
    static void SetUpTestSuite() { server = new CouchDBTestServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        server->deleteMoravelDatabases();
        proxy = std::make_unique<CloudFaultProxy>(server->address());
    }
    void TearDown() override
    {
        // The program's syncs end before the account goes.
        waitUntil([] { return !coordinator()->isSyncing(); }, 30000);
        account.reset();
        platform::NetworkReachability::simulate(std::nullopt);
        WindowSuiteTest::TearDown();
    }

    static const std::shared_ptr<TNCloudKitSyncCoordinator> &coordinator() { return TNCloudKitSyncCoordinator::sharedCoordinator(); }
    static TrackNetworkModelManager &network() { return *running().controller->trackNetworkDocument()->modelManager(); }

    static inline CouchDBTestServer *server = nullptr;
    std::unique_ptr<CloudFaultProxy> proxy;
    std::unique_ptr<CloudTestAccount> account;
};

TEST_F(CloudSyncWindowTest, SynchroniseCarriesLandmarksAndRoutesBothWays)
{
    // The launch gave the program's track network to the sync.
    ASSERT_EQ(coordinator()->document(), running().controller->trackNetworkDocument());
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);

    // Another machine of the user has put a landmark and a route into the cloud database.
    account = std::make_unique<CloudTestAccount>(*server, *proxy);
    const auto other = TNDocument::testDocument();
    const auto otherSync = TNCloudKitSyncCoordinator::create();
    otherSync->startWithDocument(other, 3600);
    auto hut = other->modelManager()->addLandmarkAtCoordinate({46.95, 7.45});
    hut->setTitle(QStringLiteral("Summit hut"));
    hut->setModificationDate(platform::Date::now());
    auto loop = other->modelManager()->addRoute();
    loop->setTitle(QStringLiteral("Ridge loop"));
    loop->setCourseLocations({platform::Location({46.95, 7.45}, 2100, 0, 0, std::nullopt),
                              platform::Location({46.96, 7.47}, 2300, 0, 0, std::nullopt),
                              platform::Location({46.95, 7.45}, 2100, 0, 0, std::nullopt)});
    loop->setModificationDate(platform::Date::now());
    platform::Error error;
    ASSERT_TRUE(other->modelManager()->save(&error));
    std::optional<platform::Error> otherResult;
    otherSync->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(), [&](const platform::Error &e) { otherResult = e; });
    ASSERT_TRUE(waitUntil([&] { return otherResult.has_value(); }, 30000));
    ASSERT_TRUE(otherResult->isNull()) << otherResult->description().toStdString();

    // This machine's own landmark, made while no account was set: its sync had nowhere to go.
    account.reset();
    auto spring = network().addLandmarkAtCoordinate({46.90, 7.40});
    spring->setTitle(QStringLiteral("Valley spring"));
    spring->setModificationDate(platform::Date::now());
    ASSERT_TRUE(network().save(&error));
    ASSERT_TRUE(waitUntil([] { return !coordinator()->isSyncing(); }, 30000));
    ASSERT_FALSE(landmarkTitles(network()).contains(QStringLiteral("Summit hut")));

    // The user signs in and chooses Route ▸ Synchronise.
    account = std::make_unique<CloudTestAccount>(*server, *proxy);
    QAction *item = menuItem(QStringLiteral("synchronize:"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Synchronise"));
    activate(document);
    ASSERT_TRUE(choose(item)) << "the command is enabled";
    EXPECT_TRUE(waitUntil(
        [] {
            return landmarkTitles(network()).contains(QStringLiteral("Summit hut"))
                   && routeTitles(network()).contains(QStringLiteral("Ridge loop"));
        },
        30000));
    EXPECT_TRUE(waitUntil([&] { return server->request("GET", QStringLiteral("/moravel-production-zone/") + spring->identifier()).status == 200; },
                          30000));
    waitUntil([] { return !coordinator()->isSyncing(); }, 30000);
    // A successful sync asks nothing of the user. Its completion, and an alert it would show,
    // were queued on the main queue when the sync ended: they have run once that has drained.
    ASSERT_TRUE(drainMainQueues());
    EXPECT_EQ(visibleDialogs(), 0);
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("cloud-sync-after-synchronise"));

    // The other machine gets this one's landmark.
    otherResult.reset();
    otherSync->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(), [&](const platform::Error &e) { otherResult = e; });
    ASSERT_TRUE(waitUntil([&] { return otherResult.has_value(); }, 30000));
    EXPECT_TRUE(landmarkTitles(*other->modelManager()).contains(QStringLiteral("Valley spring")));
    otherSync->dispose();
    waitUntil([&] { return !otherSync->isSyncing(); }, 30000);
    other->dispose();
}

TEST_F(CloudSyncWindowTest, WithoutAnAccountSynchroniseSaysWhy)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    waitUntil([] { return !coordinator()->isSyncing(); }, 30000);
    ASSERT_TRUE(choose(QStringLiteral("synchronize:")));
    QDialog *alert = waitForAlertWithButton(QStringLiteral("defaultButton"));
    ASSERT_NE(alert, nullptr);
    auto *title = alert->findChild<QLabel *>(QStringLiteral("messageText"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("You are not signed in to a cloud database."));
    moraveltest::saveShot(alert->window(), QStringLiteral("cloud-sync-no-account"));
    EXPECT_TRUE(proxy->requests().isEmpty()) << "nothing went out";
    alert->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    EXPECT_TRUE(waitUntil([&] { return !alert->isVisible(); }));
}

} // namespace CloudSyncWindowTestsFile
