/*
 * Checks that a sync cut off by SIGKILL loses no edit and leaves a sound store. Each test fills
 * its stores through withStore, starts a helper process that syncs A, waits for a sign in the
 * helper's output or at the proxy, and kills it there. A second helper run then goes to the end, B
 * syncs inside the test process, and expectConverged compares both stores. The test's own main
 * loop serves the proxy, so waiting for a helper has to run that loop. Both kill and runHelper
 * wait for the process to end before A's store is opened again.
 */
#include "CloudServerTest.h"
#include "TNCloudSyncDevice.h"
#include "TestSupport.h"

#include "Platform/Location/Location.h"
#include "Platform/Net/NetworkReachability.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

// Named after the file: unity builds put several test files into one translation unit.
namespace TNCloudKitSyncKillTests {

using namespace platform;
using moraveltest::runMainLoopUntil;

// A machine whose sync runs in a helper process that the test kills: its store file lives in
// the test's folder and is opened by the test only while no helper runs.
class TNCloudKitSyncKill : public CloudServerTest
{
protected:
    void SetUp() override
    {
        NetworkReachability::simulate(kSCNetworkReachabilityFlagsReachable);
        CloudServerTest::SetUp();
        configuration = TNCloudKitConfiguration::create(TNCloudKitZoneProduction);
    }
    void TearDown() override
    {
        configuration->dispose();
        NetworkReachability::simulate(std::nullopt);
    }

    QString storeA() const { return folder.filePath(QStringLiteral("A.sqlite")); }
    QString storeB() const { return folder.filePath(QStringLiteral("B.sqlite")); }

    // Starts the helper over A's store; the main loop keeps serving the proxy meanwhile.
    std::unique_ptr<QProcess> startHelper(const QString &mode)
    {
        auto helper = std::make_unique<QProcess>();
        helper->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/CloudSyncKillHelper"));
        helper->setArguments({storeA(), proxy->address().toString(), server->user(), mode});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the system environment, so the helper keeps the variables this
        // process has.
        environment.insert(QStringLiteral("MORAVEL_CLOUD_PASSWORD"), server->password());
        helper->setProcessEnvironment(environment);
        // Only the error channel is passed through to the test's own; standard output stays
        // readable for waitForOutput, with no diagnostics mixed into the text it counts.
        helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper->start();
        EXPECT_TRUE(helper->waitForStarted(10000));
        return helper;
    }
    // Reads the helper's output until it holds the text (or the helper ended).
    static bool waitForOutput(QProcess &helper, QByteArray &output, const QByteArray &text, int count = 1)
    {
        runMainLoopUntil(
            [&] {
                // Appends to the caller's buffer, so a text split over two reads is still found
                // and earlier occurrences count too.
                output += helper.readAllStandardOutput();
                // A helper that has ended prints nothing more, so the wait stops then instead of
                // using up the 60 seconds.
                return output.count(text) >= count || helper.state() != QProcess::Running;
            },
            60000);
        // Takes in what arrived between the last read and the helper's end; the result rests on
        // this full output, not on why the loop stopped.
        output += helper.readAllStandardOutput();
        return output.count(text) >= count;
    }
    // SIGKILL can't be caught, so the helper gets no chance to finish a write or close its store.
    // Call this only while the helper runs: processId() is 0 otherwise.
    static void kill(QProcess &helper)
    {
        ::kill(pid_t(helper.processId()), SIGKILL);
        EXPECT_TRUE(runMainLoopUntil([&] { return helper.state() == QProcess::NotRunning; }, 10000));
        // Qt reports an end by signal as CrashExit. A helper that had finished by itself would
        // give NormalExit and fail here, which shows that the kill really interrupted it.
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);
    }
    // A whole run of the helper; its "done" line.
    QByteArray runHelper()
    {
        const auto helper = startHelper(QStringLiteral("run"));
        QByteArray output;
        waitForOutput(*helper, output, "done ");
        // The "done" line comes before the process ends, and A's store must not be opened here
        // until it has ended.
        runMainLoopUntil([&] { return helper->state() == QProcess::NotRunning; }, 10000);
        // Without a "done" line indexOf gives -1 and mid returns the whole output, so the caller's
        // failed comparison shows what the helper printed instead.
        return output.mid(output.indexOf("done ")).trimmed();
    }

    // Opens the store for the block and saves what it changed.
    template<typename Block>
    static void withStore(const QString &path, Block block)
    {
        TNCloudSyncDevice device(path);
        // ASSERT needs a void function and leaves only this one. That is why blocks hand results
        // out through captured variables, and why the caller goes on after a failure here.
        ASSERT_TRUE(device.isOpen()) << device.openError.description().toStdString();
        block(device);
        const Error error = device.save();
        ASSERT_TRUE(error.isNull()) << error.description().toStdString();
    }
    static QMap<QString, QString> titlesOf(const QString &path)
    {
        QMap<QString, QString> titles;
        withStore(path, [&](TNCloudSyncDevice &device) { titles = device.titles(); });
        return titles;
    }
    Error syncB()
    {
        Error error;
        // If the store can't be opened, the block doesn't run and the returned error stays null;
        // the test has still failed through the assertion in withStore.
        withStore(storeB(), [&](TNCloudSyncDevice &device) { error = device.sync(configuration); });
        return error;
    }

    // Leaves saving to withStore. The returned identifier stays usable after the device is closed,
    // so later steps find the landmark by it.
    static QString addLandmark(TNCloudSyncDevice &device, const QString &title, double latitude)
    {
        auto landmark = device.manager()->addLandmarkAtCoordinate({latitude, 8.0});
        landmark->setTitle(title);
        landmark->setModificationDate(Date::now());
        return landmark->identifier();
    }
    // The date decides which side's change stays, so "later", in seconds, puts an edit clearly
    // after an earlier one: 1 dates it a second ahead of the clock.
    static void edit(TNCloudSyncDevice &device, const QString &identifier, const QString &title, double later = 0)
    {
        if (auto landmark = std::dynamic_pointer_cast<TNLandmark>(device.manager()->landmarkWithIdentifier(identifier))) {
            landmark->setTitle(title);
            landmark->setModificationDate(Date::now().addingTimeInterval(later));
        } else if (auto route = device.manager()->routeWithIdentifier(identifier)) {
            route->setTitle(title);
            route->setModificationDate(Date::now().addingTimeInterval(later));
        } else {
            ADD_FAILURE() << "no object " << identifier.toStdString();
        }
    }
    int documentsOnServer() const
    {
        // CouchDB leaves _local documents and deleted ones out of _all_docs. A database that
        // doesn't exist yet answers without "rows", which counts as 0.
        const CouchDBTestServer::Answer answer = server->request("GET", QStringLiteral("/moravel-production-zone/_all_docs"));
        return QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("rows")).toArray().size();
    }
    void expectConverged()
    {
        const QMap<QString, QString> a = titlesOf(storeA());
        const QMap<QString, QString> b = titlesOf(storeB());
        // Two empty stores would be equal as well, so the tests also check the number of titles.
        EXPECT_EQ(a, b);
        EXPECT_EQ(TNCloudSyncDevice::integrity(storeA()), QStringLiteral("ok"));
        EXPECT_EQ(TNCloudSyncDevice::integrity(storeB()), QStringLiteral("ok"));
    }

    // Made anew for each test and removed with the fixture, so both stores start out empty.
    QTemporaryDir folder;
    std::shared_ptr<TNCloudKitConfiguration> configuration;
};

TEST_F(TNCloudKitSyncKill, KilledJustBeforeItsUploadTheNextRunSendsEveryEdit)
{
    QStringList ids;
    withStore(storeA(), [&](TNCloudSyncDevice &device) {
        for (int index = 0; index < 3; ++index)
            ids.append(addLandmark(device, QStringLiteral("L%1").arg(index), 47.0 + index * 0.01));
        auto route = device.manager()->addRoute();
        route->setTitle(QStringLiteral("Loop"));
        route->setCourseLocations({Location({47.0, 8.0}, 500, 0, 0, std::nullopt), Location({47.01, 8.02}, 520, 0, 0, std::nullopt)});
        route->setModificationDate(Date::now());
        ids.append(route->identifier());
    });
    const auto helper = startHelper(QStringLiteral("before-modify"));
    QByteArray output;
    ASSERT_TRUE(waitForOutput(*helper, output, "before-modify")) << output.toStdString();
    kill(*helper);
    // No upload request reached the proxy, so the kill came before the upload and A's store holds
    // the only copy of the edits.
    EXPECT_EQ(proxy->countRequests(QStringLiteral("_bulk_docs")), 0);
    EXPECT_EQ(documentsOnServer(), 0);
    EXPECT_EQ(TNCloudSyncDevice::integrity(storeA()), QStringLiteral("ok"));

    // Edited again after the crash, then synced to the end.
    withStore(storeA(), [&](TNCloudSyncDevice &device) { edit(device, ids[1], QStringLiteral("L1 after the crash"), 1); });
    EXPECT_EQ(runHelper(), QByteArray("done none 0"));
    ASSERT_TRUE(syncB().isNull());
    expectConverged();
    const QMap<QString, QString> b = titlesOf(storeB());
    // Three landmarks and the route, whose identifier was appended last and so is ids[3].
    EXPECT_EQ(b.size(), 4);
    EXPECT_EQ(b.value(ids[1]), QStringLiteral("L1 after the crash"));
    EXPECT_EQ(b.value(ids[3]), QStringLiteral("Loop"));
}

TEST_F(TNCloudKitSyncKill, KilledAfterTheServerAppliedItsUploadNothingIsLost)
{
    QStringList ids;
    withStore(storeA(), [&](TNCloudSyncDevice &device) {
        for (int index = 0; index < 3; ++index)
            ids.append(addLandmark(device, QStringLiteral("L%1").arg(index), 47.0 + index * 0.01));
    });
    // Must be set before the helper starts, or its upload could be answered before the hold is in
    // place.
    proxy->holdNextModify();
    const auto helper = startHelper(QStringLiteral("run"));
    ASSERT_TRUE(runMainLoopUntil([&] { return proxy->hasHeldAnswer(); }, 60000));
    kill(*helper);
    // Dropped only after the kill: a living helper would see the lost connection as a failed
    // upload and could still react to it.
    proxy->dropHeldAnswer();
    EXPECT_EQ(documentsOnServer(), 3) << "the server applied the upload";
    EXPECT_EQ(TNCloudSyncDevice::integrity(storeA()), QStringLiteral("ok"));

    // Meanwhile B takes the records and edits one; A edits another after its crash.
    ASSERT_TRUE(syncB().isNull());
    // Dated 2 seconds ahead, so it is later than the copy of this landmark in A's store. When A
    // runs again the server's version is the newer one and "L2 by B" stays.
    withStore(storeB(), [&](TNCloudSyncDevice &device) { edit(device, ids[2], QStringLiteral("L2 by B"), 2); });
    ASSERT_TRUE(syncB().isNull());
    // Here A's date is the later one, so this title goes up. The landmark ids[0] has the same date
    // and title on both sides and stays "L0" whichever way it goes.
    withStore(storeA(), [&](TNCloudSyncDevice &device) { edit(device, ids[1], QStringLiteral("L1 by A"), 1); });

    EXPECT_EQ(runHelper(), QByteArray("done none 0"));
    ASSERT_TRUE(syncB().isNull());
    expectConverged();
    const QMap<QString, QString> a = titlesOf(storeA());
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(a.value(ids[0]), QStringLiteral("L0"));
    EXPECT_EQ(a.value(ids[1]), QStringLiteral("L1 by A"));
    EXPECT_EQ(a.value(ids[2]), QStringLiteral("L2 by B"));
}

TEST_F(TNCloudKitSyncKill, KilledWhileApplyingServerRecordsTheNextRunFinishes)
{
    // B puts 400 landmarks on the server; A has an edit of its own.
    withStore(storeB(), [&](TNCloudSyncDevice &device) {
        // More than one batch of 150: 400 records are applied as 150, 150 and 100, which leaves
        // room to kill the helper between batches.
        for (int index = 0; index < 400; ++index)
            addLandmark(device, QStringLiteral("B%1").arg(index), 40.0 + index * 0.01);
    });
    ASSERT_TRUE(syncB().isNull());
    QString own;
    withStore(storeA(), [&](TNCloudSyncDevice &device) { own = addLandmark(device, QStringLiteral("A's own"), 30.0); });

    const auto helper = startHelper(QStringLiteral("progress"));
    QByteArray output;
    // The table's report, then those of the first applied batches.
    ASSERT_TRUE(waitForOutput(*helper, output, "progress ", 3)) << output.toStdString();
    // A run that had already ended would make the kill prove nothing.
    ASSERT_FALSE(output.contains("done")) << "killed before the run ended";
    kill(*helper);
    EXPECT_EQ(TNCloudSyncDevice::integrity(storeA()), QStringLiteral("ok"));

    EXPECT_EQ(runHelper(), QByteArray("done none 0"));
    ASSERT_TRUE(syncB().isNull());
    expectConverged();
    const QMap<QString, QString> b = titlesOf(storeB());
    // B's 400 landmarks and the one A added before its helper was killed.
    EXPECT_EQ(b.size(), 401);
    EXPECT_EQ(b.value(own), QStringLiteral("A's own"));
}

} // namespace TNCloudKitSyncKillTests
