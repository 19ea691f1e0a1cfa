#include "CloudServerTest.h"
#include "ManualClockScope.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "TBDispatchMainQueue.h"
#include "TNCloudKitConfiguration.h"

#include "Platform/Cloud/CloudError.h"
#include "Platform/Net/NetworkReachability.h"

#include <gtest/gtest.h>

using namespace platform;
using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

QStringList reportsDuring(const std::function<void()> &block)
{
    testing::internal::CaptureStderr();
    block();
    const QString output = QString::fromStdString(testing::internal::GetCapturedStderr());
    QStringList reports;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("#ensure failed")))
            reports.append(line);
    }
    return reports;
}

class TNCloudKitConfigurationTest : public CloudServerTest
{
protected:
    void SetUp() override
    {
        NetworkReachability::simulate(std::nullopt);
        CloudServerTest::SetUp();
    }
    void TearDown() override
    {
        for (const auto &configuration : made)
            configuration->dispose();
        NetworkReachability::simulate(std::nullopt);
    }

    std::shared_ptr<TNCloudKitConfiguration> configuration()
    {
        made.append(TNCloudKitConfiguration::create(TNCloudKitZoneProduction));
        return made.last();
    }

    static std::pair<long, Error> accountStatus(const std::shared_ptr<TNCloudKitConfiguration> &configuration)
    {
        std::optional<std::pair<long, Error>> result;
        configuration->accountStatusWithMainQueueCompletionHandler([&](long status, const Error &error) {
            EXPECT_TRUE(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
            result = {status, error};
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 15000));
        return result.value_or(std::pair<long, Error>{-1, Error()});
    }

    static Error ensureZone(const std::shared_ptr<TNCloudKitConfiguration> &configuration)
    {
        std::optional<Error> result;
        // The handler runs on the database's queue: the answer goes to the main thread, which waits.
        configuration->ensureRecordZoneWithCompletionHandler([&](const Error &error) {
            TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([&result, error] { result = error; });
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 15000));
        return result.value_or(Error());
    }

    static void reachable() { NetworkReachability::simulate(kSCNetworkReachabilityFlagsReachable); }

    QList<std::shared_ptr<TNCloudKitConfiguration>> made;
};

} // namespace

TEST_F(TNCloudKitConfigurationTest, ZonesAndAccountStatesHaveTheirMeaning)
{
    EXPECT_EQ(TNCloudKitConfiguration::zoneNameForZone(0), QStringLiteral("Production Zone"));
    EXPECT_EQ(TNCloudKitConfiguration::zoneNameForZone(1), QStringLiteral("Develop Zone"));
    EXPECT_EQ(TNCloudKitConfiguration::zoneNameForZone(2), QStringLiteral("Test Zone"));
    EXPECT_TRUE(TNCloudKitConfiguration::zoneNameForZone(3).isNull());

    auto config = configuration();
    EXPECT_EQ(config->containerIdentifier(), QStringLiteral("iCloud.com.halvern.moravelmini"));
    EXPECT_EQ(config->zoneID().zoneName, QStringLiteral("Production Zone"));
    EXPECT_EQ(config->database(), config->container()->privateCloudDatabase());

    const bool valid[] = {false, true, true, false};
    for (long status = 0; status < 4; ++status)
        EXPECT_EQ(config->isValidAccountStatus(status), valid[status]) << status;

    const Error given(QStringLiteral("Some"), 7);
    EXPECT_EQ(config->errorForAccountStatus(0, given), given);
    EXPECT_TRUE(config->errorForAccountStatus(0, Error()).isNull());
    EXPECT_TRUE(config->errorForAccountStatus(1, given).isNull());
    EXPECT_TRUE(config->errorForAccountStatus(2, given).isNull());
    const Error noAccount = config->errorForAccountStatus(3, Error());
    EXPECT_EQ(noAccount.domain(), CloudError::Domain);
    EXPECT_EQ(noAccount.code(), 9);
    EXPECT_EQ(noAccount.userInfo().value(QStringLiteral("CKAccountStatus")).toInt(), 3);
    // The texts come from the strings table, not the keys.
    EXPECT_FALSE(noAccount.localizedDescription().startsWith(QLatin1String("cloudkit.")));
    EXPECT_FALSE(noAccount.localizedFailureReason().startsWith(QLatin1String("cloudkit.")));
    EXPECT_TRUE(noAccount.localizedRecoverySuggestion().contains(QLatin1String("Sign in")));
}

TEST_F(TNCloudKitConfigurationTest, WithoutAnAccountNoZoneIsTouched)
{
    UserDefaultScope noUser(CloudContainer::UserDefaultsKey, QString());
    auto config = configuration();
    const auto [status, error] = accountStatus(config);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(error.code(), 9);
    EXPECT_TRUE(proxy->requests().isEmpty());
    EXPECT_FALSE(config->hasRemoteRecordZone());
}

TEST_F(TNCloudKitConfigurationTest, TheZoneIsMadeOnceAndFoundZonesAreAskedForAgain)
{
    auto config = configuration();
    const auto [status, error] = accountStatus(config);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(error.isNull()) << error.description().toStdString();
    EXPECT_TRUE(config->hasRemoteRecordZone());
    EXPECT_EQ(server->request("GET", QStringLiteral("/moravel-production-zone")).status, 200);

    // Saved by this instance: answered without the network.
    const qsizetype before = proxy->requests().size();
    EXPECT_TRUE(ensureZone(config).isNull());
    EXPECT_EQ(proxy->requests().size(), before);

    // Another instance finds the zone and keeps asking.
    auto other = configuration();
    EXPECT_TRUE(ensureZone(other).isNull());
    EXPECT_FALSE(other->hasRemoteRecordZone());
    const qsizetype afterFirst = proxy->requests().size();
    EXPECT_TRUE(ensureZone(other).isNull());
    EXPECT_GT(proxy->requests().size(), afterFirst);

    // A failed save is reported and tried again by the next call.
    server->deleteMoravelDatabases();
    auto third = configuration();
    proxy->failNext(QStringLiteral("PUT /moravel-production-zone"), 500, R"({"error":"x","reason":"disk full"})");
    EXPECT_EQ(ensureZone(third).code(), CloudError::NetworkFailure);
    EXPECT_FALSE(third->hasRemoteRecordZone());
    EXPECT_TRUE(ensureZone(third).isNull());
    EXPECT_TRUE(third->hasRemoteRecordZone());
}

TEST_F(TNCloudKitConfigurationTest, PollsReportChangesOnlyWhileReachableAndWhenTheTokenMoves)
{
    auto config = configuration();
    int reported = 0;
    config->subscribeToRemoteChangesWithDistatchQueue(TBDispatchQueue::mainQueue(), [&] {
        EXPECT_TRUE(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
        ++reported;
    });
    EXPECT_TRUE(config->hasChangeUpdateTimer());

    // While the network monitor says the network is unreachable nothing is asked.
    NetworkReachability::simulate(0);
    ASSERT_TRUE(runMainLoopUntil([&] { return config->isSubscriptionSuspended(); }));
    // A poll the subscription sent before it was suspended may still be arriving (a loaded
    // machine): count only what is asked from here on.
    runMainLoopFor(300);
    const qsizetype askedBefore = proxy->requests().size();
    config->checkHasRemoteChanges();
    runMainLoopFor(300);
    EXPECT_EQ(proxy->requests().size(), askedBefore);

    reachable();
    ASSERT_TRUE(runMainLoopUntil([&] { return !config->isSubscriptionSuspended(); }));
    // A poll that should report is waited for, however busy the machine; one that should not
    // is given time to.
    auto poll = [&](int expected) {
        const qsizetype changes = proxy->countRequests(QStringLiteral("_changes"));
        config->checkHasRemoteChanges();
        EXPECT_TRUE(runMainLoopUntil([&] { return proxy->countRequests(QStringLiteral("_changes")) > changes; }, 15000));
        EXPECT_TRUE(runMainLoopUntil([&] { return reported >= expected; }, 15000));
        runMainLoopFor(200);
    };
    // The first poll starts without a token and always finds changes.
    poll(1);
    EXPECT_EQ(reported, 1);
    poll(1);
    EXPECT_EQ(reported, 1) << "the same token is no change";

    // Another device saves a record.
    server->request("POST", QStringLiteral("/moravel-production-zone/_bulk_docs"),
                    R"({"docs":[{"_id":"TNLandmark_x","recordType":"Landmark","fields":{}}]})");
    poll(2);
    EXPECT_EQ(reported, 2);

    // A failed poll forgets the token, so the next one reports changes.
    proxy->failNext(QStringLiteral("_changes"), 500);
    poll(2);
    EXPECT_TRUE(runMainLoopUntil([&] { return !config->lastServerChangeToken(); }));
    EXPECT_EQ(reported, 2);
    poll(3);
    EXPECT_EQ(reported, 3);

    // Unreachable again: polls stop.
    NetworkReachability::simulate(0);
    ASSERT_TRUE(runMainLoopUntil([&] { return config->isSubscriptionSuspended(); }));
    const qsizetype before = proxy->requests().size();
    config->checkHasRemoteChanges();
    runMainLoopFor(300);
    EXPECT_EQ(proxy->requests().size(), before);
}

TEST_F(TNCloudKitConfigurationTest, TheTimerPollsEveryFiveSecondsUntilUnsubscribed)
{
    ManualClockScope clock;
    reachable();
    auto config = configuration();
    ASSERT_TRUE(runMainLoopUntil([&] { return !config->isSubscriptionSuspended(); }));
    int reported = 0;
    config->subscribeToRemoteChangesWithDistatchQueue(TBDispatchQueue::mainQueue(), [&] { ++reported; });
    runMainLoopFor(200);
    EXPECT_TRUE(proxy->requests().isEmpty());
    clock.advanceSeconds(4.9);
    runMainLoopFor(200);
    EXPECT_TRUE(proxy->requests().isEmpty());
    clock.advanceSeconds(0.2);
    EXPECT_TRUE(runMainLoopUntil([&] { return reported == 1; }, 15000));

    // A second subscriber is reported and replaces the first.
    int second = 0;
    const QStringList reports = reportsDuring(
        [&] { config->subscribeToRemoteChangesWithDistatchQueue(TBDispatchQueue::mainQueue(), [&] { ++second; }); });
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QLatin1String("_recordsChangedBlock == nil"))) << reports[0].toStdString();

    config->subscribeToRemoteChangesWithDistatchQueue(TBDispatchQueue::mainQueue(), nullptr);
    EXPECT_FALSE(config->hasChangeUpdateTimer());
    const qsizetype before = proxy->requests().size();
    clock.advanceSeconds(30);
    runMainLoopFor(300);
    EXPECT_EQ(proxy->requests().size(), before);
    EXPECT_EQ(second, 0);
}
