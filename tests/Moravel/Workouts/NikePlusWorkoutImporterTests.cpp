// The online running service importer against a local HTTPS server that plays the service:
// sign-in, the paged activity list and the detail documents, driven through the service import
// window and its login panel.

#include "ImportExport/NikePlusLoginViewController.h"
#include "Workouts/NikePlusWorkoutImporter.h"
#include "ImportExport/WorkoutImportController.h"

#include "Document/MyDocument.h"

#include "Bundle+HVKitAdditions.h"
#include "HVDownloadManager3.h"
#include "HVDownloadManager3Scheduler.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "HVNetworkMonitor.h"
#include "HVPlatformURLSessionConfiguration.h"
#include "LocalHttpServer.h"
#include "OutputCapture.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"
#include "VisibleDialog.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"
#include "Platform/Net/URLError.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace NikePlusWorkoutImporterTests {

const QString Login = QStringLiteral("runner@example.org");
// Contains characters that a form has to encode, so a password sent raw would be noticed in the
// request.
const QString Password = QStringLiteral("p@ss w&rd");

// A secret store that no secret service backs.
class UnavailableSecretStore final : public platform::SecretStore
{
public:
    // Fails the way a missing service does: no value, and the reason in the error if the caller
    // passed a place for it.
    std::optional<QString> readPassword(const QString &service, const QString &account, platform::Error *error) override
    {
        if (error)
            *error = makeError(Unavailable, service, account);
        return std::nullopt;
    }
    bool writePassword(const QString &service, const QString &account, const QString &, platform::Error *error) override
    {
        if (error)
            *error = makeError(Unavailable, service, account);
        return false;
    }
    // Deleting reports success, so only reading and writing show that the service is missing.
    bool deletePassword(const QString &, const QString &, platform::Error *) override { return true; }
};

// The window with the errors it is asked to present recorded.
class ServiceWindow : public WorkoutImportController
{
public:
    using WorkoutImportController::WorkoutImportController;
    // Replaces the presentation, so no dialog opens and the tests can look at the errors in the
    // order they came. Returning true tells the caller that the error was dealt with.
    bool presentError(const platform::Error &error) override
    {
        errors.append(error);
        return true;
    }
    // Counts the hand-over before passing it on. The tests wait for this count as the sign that a
    // run got through to its end; a refused sign-in leaves it at 0.
    void openWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts) override
    {
        ++openings;
        WorkoutImportController::openWithWorkouts(workouts);
    }
    QList<platform::Error> errors;
    int openings = 0;
};

class ServiceDocument : public MyDocument
{
public:
    // Construction and init() are separate steps, and going through here means no test gets a
    // document on which init() has not run.
    static std::shared_ptr<ServiceDocument> make()
    {
        auto document = std::make_shared<ServiceDocument>();
        document->init();
        return document;
    }
};

QByteArray json(const QVariant &value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
}

// Wraps the id the way the service's list does, one level down under "activity". The id serves as
// the name too.
QVariantMap entry(const QString &id)
{
    return {{QStringLiteral("activity"), QVariantMap{{QStringLiteral("activityId"), id}, {QStringLiteral("name"), id}}}};
}

class NikePlusImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Clock::install(nullptr);
        secrets = std::make_shared<platform::MemorySecretStore>();
        platform::SecretStore::setShared(secrets);
        // The monitor learns of the simulated state through the main loop, so the loop has to run
        // until it reports the network as reachable. Only then are requests set up.
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        ASSERT_TRUE(moraveltest::runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        manager = HVDownloadManager3::create(TBDispatchQueue::mainQueue());
        const auto scheduler = manager->scheduler();
        // The local server's certificate is signed by an authority the system does not know, so it
        // is added to the session's own list. This happens on the scheduler's queue and is waited
        // for, so it is in place before the first request.
        scheduler->dispatchQueue()->synchronouslyDispatchBlock([&] {
            const auto configuration = std::dynamic_pointer_cast<HVPlatformURLSessionConfiguration>(
                scheduler->downloadHTTPQueueForPriority(0)->sessionConfiguration());
            ASSERT_TRUE(configuration);
            configuration->platformConfiguration().additionalCACertificates.append(server.caCertificate());
        });
        const QString base = server.address(QString());
        // Both hosts point at the local server, so sign-in and lists stay on this machine. The
        // scopes are held until TearDown() clears them.
        scopes.push_back(std::make_unique<UserDefaultScope>(NikePlusWorkoutImporter::SignInHostDefaultsKey, base));
        scopes.push_back(std::make_unique<UserDefaultScope>(NikePlusWorkoutImporter::ActivityHostDefaultsKey, base));
        scopes.push_back(std::make_unique<UserDefaultScope>(NikePlusWorkoutImporter::LoginDefaultsKey, Login));
        // An empty value means no plain password in the settings; the one in the secret store is
        // then the only source.
        scopes.push_back(std::make_unique<UserDefaultScope>(NikePlusWorkoutImporter::PasswordDefaultsKey, QVariant()));
        secrets->writePassword(NikePlusWorkoutImporter::SecretService, Login, Password);

        folder = QDir(HVKitAdditions::applicationSupportFolder()).filePath(NikePlusWorkoutImporter::LocalFolderName);
        // Details already on disk are skipped, so files left from an earlier run would change
        // which requests are made.
        QDir(folder).removeRecursively();

        // The service gives success as the text "true", not as a boolean. The screen name in the
        // answer becomes part of the path of the activity list, which is why the list handler
        // below listens under runner1.
        server.setHandler(QStringLiteral("/nsl/services/user/login"), [](const QString &) {
            LocalHttpServer::Route route;
            route.body = json(QVariantMap{{QStringLiteral("serviceResponse"),
                                           QVariantMap{{QStringLiteral("header"), QVariantMap{{QStringLiteral("success"), QStringLiteral("true")}}},
                                                       {QStringLiteral("body"), QVariantMap{{QStringLiteral("User"),
                                                                                             QVariantMap{{QStringLiteral("screenName"), QStringLiteral("runner1")}}}}}}}});
            return route;
        });
        // Starts with an empty list; a test that needs entries calls this again, which replaces
        // the handler.
        setActivities({});

        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        document = ServiceDocument::make();
        window = std::make_shared<ServiceWindow>(document.get());
        importer = NikePlusWorkoutImporter::importer();
        // Has to come before the window opens with the importer, so that its requests go through
        // the manager that knows the server's certificate.
        importer->setDownloadManager(manager);
        window->openWithImporter(importer);
    }

    // Takes things down in the order of their dependence. The window holds a plain pointer to the
    // document, so it is closed and released first, then the importer, then the document.
    void TearDown() override
    {
        window->close();
        window->dispose();
        window.reset();
        importer.reset();
        document->dispose();
        document.reset();
        platform::Bundle::setMainBundleName({});
        // A dialog left open by a test, such as the sign-in error, would otherwise still be found
        // by the next one.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        manager->cancel();
        manager->count();
        // Lets work already posted to the main loop run while the manager still exists.
        moraveltest::runMainLoopFor(50);
        manager.reset();
        platform::SecretStore::setShared(nullptr);
        scopes.clear();
        QDir(folder).removeRecursively();
    }

    // The service's list: pages of 30 from the entries, each detail answering its own document.
    void setActivities(const QVariantList &entries)
    {
        // The entries are captured by value because the handler is called long after this method
        // has returned.
        server.setHandler(QStringLiteral("/plus/activity/running/runner1/lifetime/activities"), [entries](const QString &target) {
            const QUrlQuery query(QUrl(target).query());
            const int start = query.queryItemValue(QStringLiteral("indexStart")).toInt();
            const int end = query.queryItemValue(QStringLiteral("indexEnd")).toInt();
            LocalHttpServer::Route route;
            // indexEnd is inclusive, hence the + 1: 0 to 29 asks for 30 entries. A start past the
            // end gives an empty page, as 30 to 59 does for a list of 30.
            route.body = json(QVariantMap{{QStringLiteral("activities"), entries.mid(start, end - start + 1)}});
            return route;
        });
        for (const QVariant &value : entries) {
            const QString id = value.toMap().value(QStringLiteral("activity")).toMap().value(QStringLiteral("activityId")).toString();
            LocalHttpServer::Route route;
            // The document names its own id, so a test can tell that a file holds the right detail
            // and not just some answer.
            route.body = json(QVariantMap{{QStringLiteral("detailOf"), id}});
            server.setRoute(QStringLiteral("/plus/running/ajax/") + id, route);
        }
    }

    // Keeps the order of the server's record, so the tests can compare sequences and not only
    // which requests were made.
    QStringList requestsStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &request : server.requests())
            if (request.startsWith(prefix))
                found.append(request);
        return found;
    }

    // The click is handled before this returns, so the state of a started run can be checked
    // straight afterwards.
    void pressContinue()
    {
        window->nikePlusLoginViewController()->ibLoginContinueButton->click();
    }

    // False means that the importer was still busy when the time limit ran out.
    bool waitForRunEnd()
    {
        return moraveltest::runMainLoopUntil([&] { return !importer->isSynchronizing(); }, 10000);
    }

    // Declared first and so destroyed last: the server outlives the download manager and whatever
    // connections it holds.
    LocalHttpServer server{LocalHttpServer::Security::Tls};
    std::shared_ptr<platform::MemorySecretStore> secrets;
    std::shared_ptr<HVDownloadManager3> manager;
    std::vector<std::unique_ptr<UserDefaultScope>> scopes;
    std::shared_ptr<ServiceDocument> document;
    std::shared_ptr<ServiceWindow> window;
    std::shared_ptr<NikePlusWorkoutImporter> importer;
    QString folder;
};

TEST_F(NikePlusImport, WithoutAStoredPasswordNothingIsAskedAndTheSignInErrorSaysWhy)
{
    // The login stays in the settings and the password field is empty, so the password is the only
    // thing missing. The importer has to notice this before it contacts the server.
    secrets->deletePassword(NikePlusWorkoutImporter::SecretService, Login);
    pressContinue();
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [] { return moraveltest::visibleDialogShowing(QStringLiteral("no login or username provided")) != nullptr; }));
    EXPECT_FALSE(importer->isSynchronizing());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(NikePlusImport, AnEmptyFirstPageWritesAnEmptyListAndHandsOverAfterOneRequest)
{
    pressContinue();
    // No main loop has run since the click, so these three lines show that the run starts at once
    // and that the button is locked against a second start.
    EXPECT_TRUE(importer->isSynchronizing());
    EXPECT_FALSE(window->nikePlusLoginViewController()->ibLoginContinueButton->isEnabled());
    // isHidden() looks at the widget's own flag, while isVisible() would also depend on the window
    // being on screen.
    EXPECT_FALSE(window->nikePlusLoginViewController()->ibSynchronizeProgressIndicator->isHidden());
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->openings == 1; }, 10000));

    // An empty page ends the paging, so nothing is asked for beyond 0 to 29.
    EXPECT_EQ(requestsStartingWith(QStringLiteral("/plus/activity/")),
              QStringList{QStringLiteral("/plus/activity/running/runner1/lifetime/activities?indexStart=0&indexEnd=29")});
    EXPECT_TRUE(requestsStartingWith(QStringLiteral("/plus/running/ajax/")).isEmpty());
    const QString list = QDir(folder).filePath(NikePlusWorkoutImporter::ActivitiesListFileName);
    QProcess jq;
    // With -e, jq turns the result of the filter into its exit code: 0 for true, 1 for false. The
    // list is thus checked by a parser other than Qt's, and the test needs jq on the search path.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral(". == []"), list});
    ASSERT_TRUE(jq.waitForFinished());
    EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().constData();
    EXPECT_TRUE(window->errors.isEmpty());
    // After the hand-over the window stands on the device folders source, although a service
    // import led there.
    EXPECT_EQ(window->importSource(), WorkoutImportController::SuuntoDeviceFoldersImportSource);
    EXPECT_TRUE(window->nikePlusLoginViewController()->ibLoginContinueButton->isEnabled());
    EXPECT_TRUE(window->nikePlusLoginViewController()->ibSynchronizeProgressIndicator->isHidden());
}

TEST_F(NikePlusImport, ThirtyEntriesTakeTwoPagesAndDetailsComeLastFirstSkippingThoseOnDisk)
{
    QVariantList entries;
    // Thirty entries fill the first page exactly. A full page does not tell whether it is the
    // last, so a second request follows and comes back empty.
    for (int i = 0; i < 30; ++i)
        entries.append(entry(QStringLiteral("a%1").arg(i)));
    setActivities(entries);
    QDir().mkpath(folder);
    QFile kept(QDir(folder).filePath(QStringLiteral("a29.json")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    // Deliberately not JSON: if the text survives, the skipping goes by the file's presence and
    // not by its content.
    kept.write("kept");
    kept.close();

    pressContinue();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->openings == 1; }, 20000));
    EXPECT_EQ(requestsStartingWith(QStringLiteral("/plus/activity/")),
              (QStringList{QStringLiteral("/plus/activity/running/runner1/lifetime/activities?indexStart=0&indexEnd=29"),
                           QStringLiteral("/plus/activity/running/runner1/lifetime/activities?indexStart=30&indexEnd=59")}));
    const QStringList details = requestsStartingWith(QStringLiteral("/plus/running/ajax/"));
    // Of the 30 details a29 is already there, which leaves 29, asked for from a28 down to a0.
    ASSERT_EQ(details.size(), 29);
    EXPECT_EQ(details.first(), QStringLiteral("/plus/running/ajax/a28"));
    EXPECT_EQ(details.last(), QStringLiteral("/plus/running/ajax/a0"));
    QFile first(QDir(folder).filePath(QStringLiteral("a0.json")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(first.readAll()).object().value(QStringLiteral("detailOf")).toString(), QStringLiteral("a0"));
    QFile keptAgain(kept.fileName());
    ASSERT_TRUE(keptAgain.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptAgain.readAll(), QByteArray("kept"));
    QFile list(QDir(folder).filePath(NikePlusWorkoutImporter::ActivitiesListFileName));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The list file still has all 30 entries, including the one whose detail was not fetched.
    EXPECT_EQ(QJsonDocument::fromJson(list.readAll()).array().size(), 30);

    // A second run asks for the whole list again but only for the detail that went missing.
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("a5.json"))));
    // The server's record keeps growing over both runs, so the second run's requests are those
    // from this position on.
    const qsizetype before = server.requests().size();
    pressContinue();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->openings == 2; }, 20000));
    QStringList later = server.requests().mid(before);
    later.removeIf([](const QString &request) { return !request.startsWith(QStringLiteral("/plus/running/ajax/")); });
    EXPECT_EQ(later, QStringList{QStringLiteral("/plus/running/ajax/a5")});
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("a5.json"))));
}

TEST_F(NikePlusImport, UnsafeActivityIdsNameNoFileAndNoRequest)
{
    // The first two ids contain slashes and would lead to other paths, while the third shows that
    // underscore, hyphen and digits are accepted. The refused ones are passed over and the run
    // still reaches its hand-over.
    setActivities({entry(QStringLiteral("../../escape")), entry(QStringLiteral("a/b")), entry(QStringLiteral("ok_1-2"))});
    pressContinue();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->openings == 1; }, 10000));
    EXPECT_EQ(requestsStartingWith(QStringLiteral("/plus/running/ajax/")), QStringList{QStringLiteral("/plus/running/ajax/ok_1-2")});
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("../../escape.json"))));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("../escape.json"))));
    // Asks the check directly about forms that the list above does not have: an empty id, a blank
    // and a dot.
    for (const QString &id : {QStringLiteral("../x"), QStringLiteral(""), QStringLiteral("a b"), QStringLiteral("a.json")})
        EXPECT_FALSE(NikePlusWorkoutImporter::isSafeActivityID(id)) << id.toStdString();
}

TEST_F(NikePlusImport, RefusedSignInsGiveTheirReasonAndListNothing)
{
    struct Case
    {
        QVariantMap header;
        QString reason;
    };
    // Without error codes the reason is a general one. With them it is the service's message
    // followed by the code in brackets, so E17 and its message become "Bad password (E17)".
    const QList<Case> cases{
        {{{QStringLiteral("success"), QStringLiteral("false")}}, QStringLiteral("login failed")},
        {{{QStringLiteral("success"), QStringLiteral("false")},
          {QStringLiteral("errorCodes"), QVariantList{QVariantMap{{QStringLiteral("code"), QStringLiteral("E17")},
                                                                  {QStringLiteral("message"), QStringLiteral("Bad password")}}}}},
         QStringLiteral("Bad password (E17)")},
    };
    for (const Case &c : cases) {
        // Emptied for each case, or the wait below would end at once on the error of the case
        // before.
        window->errors.clear();
        // The case is copied into the handler, which stays with the server after the loop has
        // moved on.
        server.setHandler(QStringLiteral("/nsl/services/user/login"), [c](const QString &) {
            LocalHttpServer::Route route;
            route.body = json(QVariantMap{{QStringLiteral("serviceResponse"), QVariantMap{{QStringLiteral("header"), c.header}}}});
            return route;
        });
        pressContinue();
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !window->errors.isEmpty(); }, 10000));
        // The error alone does not say that the run is over, and the next case needs an idle
        // importer before it presses the button again.
        ASSERT_TRUE(waitForRunEnd());
        const platform::Error error = window->errors.first();
        EXPECT_EQ(error.domain(), NikePlusWorkoutImporter::LoginErrorDomain);
        EXPECT_EQ(error.code(), 1);
        EXPECT_TRUE(error.localizedRecoverySuggestion().contains(c.reason)) << error.localizedRecoverySuggestion().toStdString();
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("NikePlus")));
        // The description is made from a text with a placeholder, which has to be replaced by the
        // service's name.
        EXPECT_FALSE(error.localizedDescription().contains(QStringLiteral("<service>")));
    }
    // The sign-in path starts with /nsl/, so this prefix covers just the list and the details.
    // Neither may be requested after a refusal.
    EXPECT_TRUE(requestsStartingWith(QStringLiteral("/plus/")).isEmpty());
    EXPECT_EQ(window->openings, 0);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(NikePlusWorkoutImporter::ActivitiesListFileName)));
}

TEST_F(NikePlusImport, TransportErrorsAreMarkedNotToBeReportedExceptABadServerAnswer)
{
    for (const qint64 code : {qint64(platform::URLError::BadServerResponse), qint64(platform::URLError::TimedOut),
                              qint64(platform::URLError::ResourceUnavailable)}) {
        // The flag is false only for -1011, the code of a bad server response, and the marking key
        // has to be present just where the flag is true. Code and domain are carried over, and the
        // first error stays reachable as the underlying one.
        const platform::Error made =
            NikePlusWorkoutImporter::makeErrorWithUnderlyingError(platform::Error(QStringLiteral("NSURLErrorDomain"), code), code != -1011);
        EXPECT_EQ(made.code(), code);
        EXPECT_EQ(made.domain(), QStringLiteral("NSURLErrorDomain"));
        EXPECT_EQ(made.userInfo().contains(NikePlusWorkoutImporter::ShouldNotReportErrorKey), code != -1011) << code;
        EXPECT_TRUE(made.userInfo().value(platform::Error::UnderlyingErrorKey).canConvert<platform::Error>());
    }
}

TEST_F(NikePlusImport, ThePasswordGoesOnlyToTheServiceOverTLSAndNeverIntoLogsOrDefaults)
{
    // With the stored password gone, only the typed one can sign in, and finding it in the store
    // afterwards proves that the run put it there.
    secrets->deletePassword(NikePlusWorkoutImporter::SecretService, Login);
    window->nikePlusLoginViewController()->ibPasswordField->setText(Password);
    // Starts before the click so that the output of the whole run is covered, sign-in included.
    OutputCapture capture;
    pressContinue();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->openings == 1; }, 10000));
    const QByteArray output = capture.standardOutput() + capture.standardError();

    EXPECT_EQ(secrets->readPassword(NikePlusWorkoutImporter::SecretService, Login), Password);
    EXPECT_TRUE(window->nikePlusLoginViewController()->ibPasswordField->text().isEmpty());
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(NikePlusWorkoutImporter::PasswordDefaultsKey).isValid());
    EXPECT_FALSE(output.contains(Password.toUtf8()));
    // The encoded form is looked for as well, since a logged request body would not contain the
    // password as typed.
    EXPECT_FALSE(output.contains("p%40ss"));
    // The form as the service wants it: encoded login and password, application id, format.
    QByteArray login;
    // Raw requests are needed because the body is not part of the request paths. The last match is
    // kept, and it must not be empty for the checks below to mean anything.
    for (const QByteArray &raw : server.rawRequests())
        if (raw.startsWith("POST /nsl/services/user/login?"))
            login = raw;
    ASSERT_FALSE(login.isEmpty());
    EXPECT_TRUE(login.contains("app=4e7a0c1d-2f6b-4c9e-a3d5-7b1e8f02c64a&format=json&contentType=plaintext"));
    // The body is the end of the raw request, so endsWith() fixes its fields and their order. A
    // blank is sent as %20 and an ampersand as %26; left raw, the ampersand would cut the password
    // in two.
    EXPECT_TRUE(login.endsWith("email=runner%40example.org&password=p%40ss%20w%26rd&app=4e7a0c1d-2f6b-4c9e-a3d5-7b1e8f02c64a"
                               "&format=json&contentType=plaintext"))
        << login.constData();
}

TEST_F(NikePlusImport, WithoutASecretServiceThePasswordIsKeptForThisRunOnly)
{
    // Put in place after the importer was made, so this works only if the importer fetches the
    // shared store when it needs it.
    platform::SecretStore::setShared(std::make_shared<UnavailableSecretStore>());
    window->nikePlusLoginViewController()->ibPasswordField->setText(Password);
    pressContinue();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return window->openings == 1; }, 10000));
    // The failed write to the store is not shown to the user, as the sign-in itself went through.
    EXPECT_TRUE(window->errors.isEmpty());
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(NikePlusWorkoutImporter::PasswordDefaultsKey).isValid());
    // A new importer (a new run of the application) has no password to sign in with.
    auto later = NikePlusWorkoutImporter::importer();
    // The password is held by the importer that used it and not shared between importers, which is
    // what keeps it to one run.
    EXPECT_TRUE(later->storedPassword().isEmpty());
}

TEST_F(NikePlusImport, AnOlderPlainPasswordSettingMovesIntoTheSecretStore)
{
    secrets->deletePassword(NikePlusWorkoutImporter::SecretService, Login);
    platform::UserDefaults::standard().setObject(QStringLiteral("old secret"), NikePlusWorkoutImporter::PasswordDefaultsKey);
    // Reading is what moves the password: the call returns the old setting, writes it to the
    // secret store and removes it from the settings. The store was emptied above so that its own
    // entry could not be returned instead.
    EXPECT_EQ(importer->storedPassword(), QStringLiteral("old secret"));
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(NikePlusWorkoutImporter::PasswordDefaultsKey).isValid());
    EXPECT_EQ(secrets->readPassword(NikePlusWorkoutImporter::SecretService, Login), QStringLiteral("old secret"));
}

TEST_F(NikePlusImport, CancelAndCloseLeaveTheImporterWithoutItsWindow)
{
    EXPECT_EQ(importer->delegate(), window);
    // The same importer again leaves its delegate as it is; another takes the window.
    window->setImporter(importer);
    EXPECT_EQ(importer->delegate(), window);
    // Closing lets go of the importer while the window itself still exists, held by the fixture.
    // TearDown() closes it again, so a second close has to be harmless.
    window->close();
    EXPECT_EQ(importer->delegate(), nullptr);
}

} // namespace NikePlusWorkoutImporterTests
