// The Route menu's Synchronise command in the running program: it syncs the track network's
// landmarks and routes with the cloud database of the settings (here the tests' local
// CouchDB-compatible server behind its fault proxy), both ways; without an account the user is
// told why nothing happened and led to the preferences' sync pane, where the user signs in.

#include "WindowSuite.h"

#include "CloudServerTest.h"
#include "NoSecretServiceStore.h"
#include "ShotSupport.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Document/PreferenceController.h"

#include "Document/MRDocumentMessages.h"
#include "Document/MyDocument.h"

#include "TBDispatchMainQueue.h"
#include "TNCloudKitConfiguration.h"
#include "TNCloudKitLandmarkModelAdapter.h"
#include "TNCloudKitRouteModelAdapter.h"
#include "TNCloudKitSyncCoordinator.h"
#include "TNCloudKitSyncManager.h"
#include "TNDocument.h"
#include "TNLandmark.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Location/Location.h"
#include "Platform/Net/NetworkReachability.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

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

// A place for a new landmark of this program's network where none is yet. The network is the
// running program's and keeps the landmarks of earlier tests (and of earlier rounds of a
// repeated test); two at one place are one landmark too many for a machine that fetches both,
// which keeps one of them and deletes the other everywhere.
CLLocationCoordinate2D newLandmarkPlace()
{
    static int made = 0;
    ++made;
    return {46.90 + 0.01 * (made / 50), 7.40 + 0.01 * (made % 50)};
}

// The texts of the dialogs that show (each its title and labels), so that a failure names them.
QStringList visibleDialogs()
{
    QStringList shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (!dialog || !dialog->isVisible())
            continue;
        QStringList texts{dialog->windowTitle()};
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts.append(label->text());
        shown.append(texts.join(QStringLiteral(" / ")));
    }
    return shown;
}

QStringList routeTitles(TrackNetworkModelManager &manager)
{
    QStringList titles;
    for (const auto &route : manager.allRoutesModifiedSince(std::nullopt))
        titles.append(route->title());
    titles.sort();
    return titles;
}

// The preferences, opened from the application menu, at the pane the toolbar's Sync button
// shows.
PreferenceController &openSyncPreferences()
{
    const auto preferences = PreferenceController::sharedInstance();
    QWidget *window = preferences.get();
    EXPECT_TRUE(choose(controllerItem(QStringLiteral("showPreferencePanel:"))));
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }));
    platform::Toolbar *toolbar = preferences->preferencesToolbar();
    QWidget *syncButton = toolbar ? toolbar->widgetForAction(toolbar->itemWithIdentifier(MRPreferencesSyncIdentifier)) : nullptr;
    EXPECT_NE(syncButton, nullptr);
    if (syncButton)
        QTest::mouseClick(syncButton, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return preferences->cloudAddressField() && preferences->cloudAddressField()->isVisible(); }));
    return *preferences;
}

// Replaces what the field holds with the text, as typed, and leaves it with Return.
void typeInto(QLineEdit *field, const QString &text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Fills the sync pane's sign-in and presses its check button: the status text once the check
// has answered.
QString signIn(PreferenceController &preferences, const QString &address, const QString &user, const QString &password)
{
    typeInto(preferences.cloudAddressField(), address);
    typeInto(preferences.cloudUserField(), user);
    typeInto(preferences.cloudPasswordField(), password);
    QTest::mouseClick(preferences.cloudCheckButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return preferences.cloudCheckButton()->isEnabled(); }, 15000)) << "the check answers";
    return preferences.cloudStatusField()->text();
}

// The account a test typed into the preferences goes with the test: the settings as they were,
// no password kept, the system's secret store back, the preferences closed.
struct SignInScope
{
    explicit SignInScope(std::shared_ptr<platform::SecretStore> store)
    {
        platform::SecretStore::setShared(std::move(store));
    }
    ~SignInScope()
    {
        platform::CloudContainer::storePassword(platform::UserDefaults::standard().stringForKey(platform::CloudContainer::UserDefaultsKey),
                                                QString());
        platform::SecretStore::setShared(nullptr);
        if (QWidget *window = PreferenceController::sharedInstance().get(); window->isVisible())
            window->close();
    }
    SignInScope(const SignInScope &) = delete;
    SignInScope &operator=(const SignInScope &) = delete;

    UserDefaultScope address{platform::CloudContainer::AddressDefaultsKey, QVariant()};
    UserDefaultScope user{platform::CloudContainer::UserDefaultsKey, QVariant()};
};

// Another machine of the user, with a network of its own: syncs it as its coordinator does,
// landmarks and routes at the same time, without a coordinator (whose switch the test may have
// turned off for this program).
class OtherMachine
{
public:
    OtherMachine() : configuration(TNCloudKitConfiguration::create(TNCloudKitZoneProduction)) {}
    ~OtherMachine()
    {
        configuration->dispose();
        document->dispose();
    }
    OtherMachine(const OtherMachine &) = delete;
    OtherMachine &operator=(const OtherMachine &) = delete;

    platform::Error sync()
    {
        const auto model = document->modelManager();
        const std::shared_ptr<TNCloudKitSyncManager> managers[] = {
            TNCloudKitSyncManager::create(std::make_shared<TNCloudKitLandmarkModelAdapter>(model), TBDispatchQueue::mainQueue(),
                                          configuration),
            TNCloudKitSyncManager::create(std::make_shared<TNCloudKitRouteModelAdapter>(model), TBDispatchQueue::mainQueue(),
                                          configuration)};
        int ended = 0;
        platform::Error error;
        for (const auto &manager : managers)
            manager->synchronizeWithCompletionHandler([&](const platform::Error &e) {
                if (e)
                    error = e;
                ++ended;
            });
        EXPECT_TRUE(waitUntil([&] { return ended == 2; }, 30000));
        for (const auto &manager : managers)
            manager->dispose();
        return error;
    }

    const std::shared_ptr<TNDocument> document = TNDocument::testDocument();
    const std::shared_ptr<TNCloudKitConfiguration> configuration;
};


} // namespace

class CloudSyncWindowTest : public CloudServerSuite<WindowSuiteTest>
{
protected:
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
    auto spring = network().addLandmarkAtCoordinate(newLandmarkPlace());
    spring->setTitle(QStringLiteral("Valley spring"));
    spring->setModificationDate(platform::Date::now());
    ASSERT_TRUE(network().save(&error));
    ASSERT_TRUE(waitUntil([] { return !coordinator()->isSyncing(); }, 30000));
    // The hut may be here already: while the other machine was signed in, this program's poll of
    // the server (every 5 s) may have found it and fetched it. The spring has not gone up.
    EXPECT_NE(server->request("GET", QStringLiteral("/moravel-production-zone/") + spring->identifier()).status, 200);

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
    EXPECT_EQ(visibleDialogs(), QStringList());
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("cloud-sync-after-synchronise"));

    // The other machine gets this one's landmark. Its own poll of the server may start a sync
    // just before the landmark goes up, and a sync asked for while one runs ends with that one:
    // it asks again, once no sync runs, until it has the landmark.
    const auto otherHasSpring = [&] { return landmarkTitles(*other->modelManager()).contains(QStringLiteral("Valley spring")); };
    for (int round = 0; round < 3 && !otherHasSpring(); ++round) {
        ASSERT_TRUE(waitUntil([&] { return !otherSync->isSyncing(); }, 30000));
        otherResult.reset();
        otherSync->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(), [&](const platform::Error &e) { otherResult = e; });
        ASSERT_TRUE(waitUntil([&] { return otherResult.has_value(); }, 30000));
    }
    EXPECT_TRUE(otherHasSpring());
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

    // The alert offers the place where the user signs in.
    ASSERT_TRUE(choose(QStringLiteral("synchronize:")));
    alert = waitForAlertWithButton(QStringLiteral("alternateButton"));
    ASSERT_NE(alert, nullptr);
    auto *offer = alert->findChild<QPushButton *>(QStringLiteral("alternateButton"));
    EXPECT_EQ(offer->text(), QStringLiteral("Sync Preferences…"));
    EXPECT_TRUE(alert->findChild<QLabel *>(QStringLiteral("informativeText"))->text().contains(QStringLiteral("Preferences ▸ Sync")));
    offer->click();
    const auto preferences = PreferenceController::sharedInstance();
    EXPECT_TRUE(waitUntil([&] { return preferences->cloudAddressField() && preferences->cloudAddressField()->isVisible(); }));
    EXPECT_EQ(preferences->preferencePane(), MRPreferencesSyncIdentifier);
    EXPECT_EQ(preferences->preferencesToolbar()->selectedItemIdentifier(), MRPreferencesSyncIdentifier);
    static_cast<QWidget *>(preferences.get())->close();
}

TEST_F(CloudSyncWindowTest, SigningInInTheSyncPreferencesLetsSynchroniseSucceed)
{
    struct Case
    {
        const char *what;
        std::function<std::shared_ptr<platform::SecretStore>()> store;
        QString notice;
    };
    const Case cases[] = {
        {"a secret service keeps the password", [] { return std::make_shared<platform::MemorySecretStore>(); }, QString()},
        {"no secret service runs", [] { return std::make_shared<moraveltest::NoSecretServiceStore>(); },
         QStringLiteral("No password store is running on this computer: the password is kept only until Moravel quits, never "
                        "in a file.")},
    };
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    // The suite deleted the server's databases behind the program's back; a user's database
    // stays where the program made it.
    coordinator()->cloudKitConfiguration()->forgetRemoteRecordZone();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<platform::SecretStore> store = c.store();
        SignInScope scope(store);
        auto spring = network().addLandmarkAtCoordinate(newLandmarkPlace());
        spring->setTitle(QStringLiteral("Valley spring %1").arg(&c - cases));
        spring->setModificationDate(platform::Date::now());
        platform::Error error;
        ASSERT_TRUE(network().save(&error));

        PreferenceController &preferences = openSyncPreferences();
        const QString status = signIn(preferences, proxy->address().toString(), server->user(), server->password());
        // The sync polls once the account is set, and may have made the database already.
        EXPECT_TRUE(status.startsWith(QStringLiteral("Signed in to 127.0.0.1 as %1. The database for landmarks and routes ")
                                          .arg(server->user())))
            << status.toStdString();
        EXPECT_EQ(status.endsWith(c.notice), true) << status.toStdString();
        EXPECT_EQ(status.contains(QStringLiteral("No password store")), !c.notice.isEmpty()) << status.toStdString();
        if (std::dynamic_pointer_cast<platform::MemorySecretStore>(store)) {
            EXPECT_EQ(store->readPassword(platform::CloudContainer::SecretService, server->user()), server->password());
        }
        moraveltest::saveShot(&preferences, QStringLiteral("cloud-sync-signed-in-%1").arg(&c - cases));
        static_cast<QWidget &>(preferences).close();
        ASSERT_TRUE(waitUntil([&] { return !static_cast<QWidget &>(preferences).isVisible(); }));

        // Route ▸ Synchronise: the landmark reaches the user's server, and the sync ends without
        // an error. A request made while a sync runs hears of that sync; the one the landmark's
        // save started before the sign-in fails for want of an account, and on a busy machine it
        // may still run here.
        ASSERT_TRUE(waitUntil([] { return !coordinator()->isSyncing(); }, 30000));
        activate(document);
        ASSERT_TRUE(choose(QStringLiteral("synchronize:")));
        std::optional<platform::Error> result;
        coordinator()->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(), [&](const platform::Error &e) { result = e; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
        EXPECT_TRUE(result->isNull()) << result->description().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return server->request("GET", QStringLiteral("/moravel-production-zone/") + spring->identifier()).status == 200; },
            30000));
        EXPECT_EQ(visibleDialogs(), QStringList());

        // The password is nowhere in the program's files.
        ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
        EXPECT_EQ(moraveltest::filesHolding(moraveltest::privateHome(), server->password().toUtf8()), QStringList());
        waitUntil([] { return !coordinator()->isSyncing(); }, 30000);
    }
}

TEST_F(CloudSyncWindowTest, AWrongPasswordIsRefusedInTheServersWords)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    SignInScope scope(std::make_shared<platform::MemorySecretStore>());
    PreferenceController &preferences = openSyncPreferences();

    struct Case
    {
        const char *what;
        QString address;
        QString status;
    };
    const Case cases[] = {
        {"login in the clear to another computer", QStringLiteral("http://192.0.2.7:5984/"),
         QStringLiteral("The address must begin with https:// (plain http only to this computer), so that your password never "
                        "crosses the network unencrypted.")},
        {"wrong password", proxy->address().toString(),
         QStringLiteral("The server 127.0.0.1 answers but refuses the login: Name or password is incorrect.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(signIn(preferences, c.address, server->user(), QStringLiteral("not-the-password")), c.status);
    }
    moraveltest::saveShot(&preferences, QStringLiteral("cloud-sync-wrong-password"));
    static_cast<QWidget &>(preferences).close();

    // The sync says the same, and offers the way back to the sign-in.
    waitUntil([] { return !coordinator()->isSyncing(); }, 30000);
    activate(document);
    ASSERT_TRUE(choose(QStringLiteral("synchronize:")));
    QDialog *alert = waitForAlertWithButton(QStringLiteral("alternateButton"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->findChild<QLabel *>(QStringLiteral("messageText"))->text().contains(QStringLiteral("Name or password is incorrect.")))
        << alert->findChild<QLabel *>(QStringLiteral("messageText"))->text().toStdString();
    moraveltest::saveShot(alert->window(), QStringLiteral("cloud-sync-refused"));
    alert->findChild<QPushButton *>(QStringLiteral("alternateButton"))->click();
    EXPECT_TRUE(waitUntil([&] { return preferences.cloudPasswordField()->isVisible(); }));
    EXPECT_EQ(preferences.cloudUserField()->text(), server->user());
}

TEST_F(CloudSyncWindowTest, AMissingPasswordIsSaidToBeMissingFromTheMenuAndTheToolbar)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    waitUntil([] { return !coordinator()->isSyncing(); }, 30000);
    // The program starts again on a computer without a secret service: the account is set, the
    // password was kept only by the program that quit.
    SignInScope scope(std::make_shared<moraveltest::NoSecretServiceStore>());
    platform::UserDefaults::standard().setString(proxy->address().toString(), platform::CloudContainer::AddressDefaultsKey);
    platform::UserDefaults::standard().setString(server->user(), platform::CloudContainer::UserDefaultsKey);
    platform::CloudContainer::storePassword(server->user(), QString());
    // The maker's phone application: the toolbar's iPhone button synchronises.
    const UserDefaultScope phone(QStringLiteral("MRSelectedHelperApplicationForbonjour"), QStringLiteral("com.moravix.lorvat"));

    struct Case
    {
        const char *what;
        std::function<bool()> start;
    };
    const Case cases[] = {
        {"Route ▸ Synchronise", [] { return choose(QStringLiteral("synchronize:")); }},
        {"the toolbar's iPhone button",
         [&] { return clickToolbarItem(document, MRDocumentToolbar::ImportWorkoutDataFromIphoneToolbarItemIdentifier); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        waitUntil([] { return !coordinator()->isSyncing(); }, 30000);
        activate(document);
        ASSERT_TRUE(c.start());
        QDialog *alert = waitForAlertWithButton(QStringLiteral("alternateButton"));
        ASSERT_NE(alert, nullptr);
        const QString title = alert->findChild<QLabel *>(QStringLiteral("messageText"))->text();
        const QString detail = alert->findChild<QLabel *>(QStringLiteral("informativeText"))->text();
        EXPECT_EQ(title, QStringLiteral("The password for your cloud database is missing."));
        EXPECT_TRUE(detail.contains(QStringLiteral("“%1”").arg(server->user()))) << detail.toStdString();
        EXPECT_TRUE(detail.contains(QStringLiteral("Enter your password in Preferences ▸ Sync"))) << detail.toStdString();
        EXPECT_FALSE((title + detail).contains(QStringLiteral("incorrect"))) << (title + detail).toStdString();
        moraveltest::saveShot(alert->window(), QStringLiteral("cloud-sync-password-missing"));

        // The preferences it leads to say the same when the user checks before typing it.
        alert->findChild<QPushButton *>(QStringLiteral("alternateButton"))->click();
        const auto preferences = PreferenceController::sharedInstance();
        ASSERT_TRUE(waitUntil([&] { return preferences->cloudPasswordField() && preferences->cloudPasswordField()->isVisible(); }));
        EXPECT_TRUE(preferences->cloudPasswordField()->text().isEmpty());
        QTest::mouseClick(preferences->cloudCheckButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return preferences->cloudCheckButton()->isEnabled(); }, 15000));
        // Its first line; a notice of the password store may follow.
        EXPECT_EQ(preferences->cloudStatusField()->text().section(QLatin1Char('\n'), 0, 0),
                  QStringLiteral("No password is set for %1 on 127.0.0.1 (without a password store on this computer, Moravel "
                                 "keeps it only until it quits). Enter the password and check again.")
                      .arg(server->user()));
        moraveltest::saveShot(static_cast<QWidget *>(preferences.get()), QStringLiteral("cloud-sync-password-missing-preferences"));
        static_cast<QWidget *>(preferences.get())->close();
    }
    // A login without its password never went out, neither from the commands nor from the poll.
    EXPECT_TRUE(proxy->requests().isEmpty()) << proxy->requests().join(QLatin1Char(' ')).toStdString();
}

TEST_F(CloudSyncWindowTest, AfterTheServerWasEmptiedSynchroniseMakesTheZoneAgainUnasked)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    account = std::make_unique<CloudTestAccount>(*server, *proxy);
    auto first = network().addLandmarkAtCoordinate(newLandmarkPlace());
    first->setTitle(QStringLiteral("Before the reset"));
    first->setModificationDate(platform::Date::now());
    platform::Error error;
    ASSERT_TRUE(network().save(&error));
    std::optional<platform::Error> result;
    coordinator()->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(), [&](const platform::Error &e) { result = e; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return server->request("GET", QStringLiteral("/moravel-production-zone/") + first->identifier()).status == 200; },
                          30000));
    ASSERT_TRUE(waitUntil([] { return !coordinator()->isSyncing(); }, 30000));

    // The server is emptied (its owner started afresh) while the program holds the zone for
    // made; no sync runs in between that would find out first.
    std::shared_ptr<TNLandmark> second;
    {
        const UserDefaultScope suspended(TNCloudKitSyncCoordinator::SuspendedDefaultsKey, true);
        server->deleteMoravelDatabases();
        second = network().addLandmarkAtCoordinate(newLandmarkPlace());
        second->setTitle(QStringLiteral("After the reset"));
        second->setModificationDate(platform::Date::now());
        ASSERT_TRUE(network().save(&error));
        ASSERT_TRUE(drainMainQueues());
    }
    const QString secondID = second->identifier();

    activate(document);
    document->messages().setStatusText(QString(), MRDocumentMessaging::StatusStateNone);
    ASSERT_TRUE(choose(QStringLiteral("synchronize:")));
    // Both landmarks are in the zone made again, by the one Synchronise.
    EXPECT_TRUE(waitUntil(
        [&] {
            return server->request("GET", QStringLiteral("/moravel-production-zone/") + first->identifier()).status == 200
                   && server->request("GET", QStringLiteral("/moravel-production-zone/") + secondID).status == 200;
        },
        30000));
    ASSERT_TRUE(waitUntil([&] { return document->messages().statusTextField()->text().startsWith(QStringLiteral("Synchronised: ")); },
                          30000))
        << document->messages().statusTextField()->text().toStdString();
    ASSERT_TRUE(drainMainQueues());
    EXPECT_EQ(visibleDialogs(), QStringList()) << "no alert of a zone that the program made again itself";
}

TEST_F(CloudSyncWindowTest, ASuccessfulSynchroniseSaysWhatItSentAndReceived)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    account = std::make_unique<CloudTestAccount>(*server, *proxy);
    // The program's network in step with the emptied server: whatever it held goes up, until a
    // sync has nothing more to carry.
    const auto settle = [] {
        std::optional<TNCloudKitSyncSummary> summary;
        coordinator()->synchronizeWithCompletionQueue(TBDispatchQueue::mainQueue(),
                                                      [&](const platform::Error &e, const TNCloudKitSyncSummary &s) {
                                                          EXPECT_TRUE(e.isNull()) << e.description().toStdString();
                                                          summary = s;
                                                      });
        EXPECT_TRUE(waitUntil([&] { return summary.has_value(); }, 30000));
        waitUntil([] { return !coordinator()->isSyncing(); }, 30000);
        return summary && summary->landmarks.sent + summary->landmarks.received + summary->routes.sent + summary->routes.received == 0;
    };
    bool settled = false;
    for (int round = 0; round < 4 && !settled; ++round)
        settled = settle();
    ASSERT_TRUE(settled);

    {
        // No sync of this program runs while the other machine and the user make their changes.
        const UserDefaultScope suspended(TNCloudKitSyncCoordinator::SuspendedDefaultsKey, true);
        ASSERT_TRUE(waitUntil([] { return !coordinator()->isSyncing(); }, 30000));
        OtherMachine other;
        auto hut = other.document->modelManager()->addLandmarkAtCoordinate(newLandmarkPlace());
        hut->setTitle(QStringLiteral("Summit hut"));
        hut->setModificationDate(platform::Date::now());
        auto loop = other.document->modelManager()->addRoute();
        loop->setTitle(QStringLiteral("Ridge loop"));
        loop->setCourseLocations({platform::Location({46.95, 7.45}, 2100, 0, 0, std::nullopt),
                                  platform::Location({46.96, 7.47}, 2300, 0, 0, std::nullopt)});
        loop->setModificationDate(platform::Date::now());
        platform::Error error;
        ASSERT_TRUE(other.document->modelManager()->save(&error));
        ASSERT_TRUE(other.sync().isNull());

        auto spring = network().addLandmarkAtCoordinate(newLandmarkPlace());
        spring->setTitle(QStringLiteral("Valley spring"));
        spring->setModificationDate(platform::Date::now());
        ASSERT_TRUE(network().save(&error)) << error.description().toStdString();
        ASSERT_TRUE(drainMainQueues());
    }

    activate(document);
    ASSERT_TRUE(choose(QStringLiteral("synchronize:")));
    EXPECT_TRUE(waitUntil(
        [&] {
            return document->messages().statusTextField()->text()
                   == QStringLiteral("Synchronised: 1 landmark sent, 1 landmark and 1 route received.");
        },
        30000))
        << document->messages().statusTextField()->text().toStdString();
    EXPECT_TRUE(landmarkTitles(network()).contains(QStringLiteral("Summit hut")));
    EXPECT_TRUE(routeTitles(network()).contains(QStringLiteral("Ridge loop")));
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("cloud-sync-status-line"));

    // Nothing left to carry: the line says so.
    ASSERT_TRUE(waitUntil([] { return !coordinator()->isSyncing(); }, 30000));
    document->messages().setStatusText(QString(), MRDocumentMessaging::StatusStateNone);
    ASSERT_TRUE(choose(QStringLiteral("synchronize:")));
    EXPECT_TRUE(waitUntil(
        [&] { return document->messages().statusTextField()->text() == QStringLiteral("Synchronised: nothing sent, nothing received."); },
        30000))
        << document->messages().statusTextField()->text().toStdString();
}

} // namespace CloudSyncWindowTestsFile
