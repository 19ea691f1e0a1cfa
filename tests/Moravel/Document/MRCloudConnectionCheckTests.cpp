// The connection check of the sync preferences against the tests' CouchDB-compatible server
// behind its fault proxy: each way the sign-in can end, and nothing sent where the login must
// not go.
#include "Document/MRCloudConnectionCheck.h"

#include "CloudServerTest.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Cloud/CloudDatabase.h"
#include "Platform/Cloud/CloudError.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/SecretStore.h"

#include <gtest/gtest.h>

#include <optional>

namespace MRCloudConnectionCheckTests {

using Outcome = MRCloudConnectionCheck::Outcome;

class CloudConnectionCheckTest : public CloudServerTest
{
protected:
    MRCloudConnectionCheck::Result check()
    {
        std::optional<MRCloudConnectionCheck::Result> result;
        MRCloudConnectionCheck::check(database(), zone, [&](const MRCloudConnectionCheck::Result &done) {
            EXPECT_FALSE(result.has_value()) << "one answer";
            result = done;
        });
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return result.has_value(); }, 15000));
        return result.value_or(MRCloudConnectionCheck::Result());
    }

    static std::shared_ptr<platform::CloudDatabase> database()
    {
        return platform::CloudContainer::containerWithIdentifier(QStringLiteral("test.container"))->privateCloudDatabase();
    }

    const platform::CloudRecordZoneID zone{QStringLiteral("Test Zone")};
};

TEST_F(CloudConnectionCheckTest, SaysHowFarTheSignInGot)
{
    // The sync's zone is not there yet: signed in, and the first sync will make it.
    MRCloudConnectionCheck::Result result = check();
    EXPECT_EQ(result.outcome, Outcome::NoDatabase);
    EXPECT_EQ(result.user, server->user());
    EXPECT_EQ(result.host, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(result.error.isNull());

    bool made = false;
    database()->saveRecordZone(zone, [&](const std::optional<platform::CloudRecordZoneID> &saved, const platform::Error &) {
        platform::DispatchQueue::main()->async([&made, ok = saved.has_value()] { made = ok; });
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return made; }, 15000));
    EXPECT_EQ(check().outcome, Outcome::DatabasePresent);

    // The server's refusal comes in its own words.
    platform::SecretStore::shared().writePassword(platform::CloudContainer::SecretService, server->user(), QStringLiteral("wrong"));
    result = check();
    EXPECT_EQ(result.outcome, Outcome::Refused);
    EXPECT_EQ(result.error.code(), platform::CloudError::NotAuthenticated);
    EXPECT_EQ(result.error.userInfo().value(platform::CloudError::ServerReasonKey).toString(),
              QStringLiteral("Name or password is incorrect."));
    platform::SecretStore::shared().writePassword(platform::CloudContainer::SecretService, server->user(), server->password());

    // A server that answers with something else than a login's refusal.
    proxy->failNext(QStringLiteral("GET /_session"), 500, R"({"error":"internal","reason":"The disk is full."})");
    result = check();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.error.userInfo().value(platform::CloudError::ServerReasonKey).toString(), QStringLiteral("The disk is full."));

    // A server that answers but takes no login.
    proxy->failNext(QStringLiteral("GET /_session"), 200, R"({"ok":true,"userCtx":{"name":null,"roles":[]}})");
    EXPECT_EQ(check().outcome, Outcome::NotSignedIn);

    proxy->setNetworkOff(true);
    result = check();
    EXPECT_EQ(result.outcome, Outcome::Unreachable);
    EXPECT_EQ(result.error.code(), platform::CloudError::NetworkUnavailable);
}

TEST_F(CloudConnectionCheckTest, NothingIsSentWithoutAnAccountOrInTheClear)
{
    struct Case
    {
        const char *what;
        QString address;
        QString user;
        Outcome outcome;
    };
    const Case cases[] = {
        {"no address", QString(), server->user(), Outcome::NotConfigured},
        {"no user", proxy->address().toString(), QString(), Outcome::NotConfigured},
        {"plain http to another computer", QStringLiteral("http://192.0.2.7:5984/"), server->user(), Outcome::InsecureAddress},
        {"another scheme", QStringLiteral("ftp://127.0.0.1/"), server->user(), Outcome::InsecureAddress},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaultScope address(platform::CloudContainer::AddressDefaultsKey, c.address);
        UserDefaultScope user(platform::CloudContainer::UserDefaultsKey, c.user);
        EXPECT_EQ(check().outcome, c.outcome);
    }
    // An address and a user but no password (the secret store keeps none): not tried, since the
    // server could only call the missing password incorrect.
    ASSERT_TRUE(platform::SecretStore::shared().deletePassword(platform::CloudContainer::SecretService, server->user()));
    const MRCloudConnectionCheck::Result missing = check();
    EXPECT_EQ(missing.outcome, Outcome::PasswordMissing);
    EXPECT_EQ(missing.user, server->user());
    EXPECT_EQ(missing.host, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(proxy->requests().isEmpty()) << proxy->requests().join(QLatin1Char(' ')).toStdString();
    platform::SecretStore::shared().writePassword(platform::CloudContainer::SecretService, server->user(), server->password());

    // https to anywhere and http to this computer by name may carry the login.
    UserDefaultScope address(platform::CloudContainer::AddressDefaultsKey,
                             QStringLiteral("http://localhost:%1/").arg(proxy->address().port()));
    EXPECT_EQ(check().outcome, Outcome::NoDatabase);
}

} // namespace MRCloudConnectionCheckTests
