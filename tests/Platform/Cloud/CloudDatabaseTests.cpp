/*
 * Runs the cloud database and account calls against a test server reached through a proxy, which
 * counts requests, cuts the network, injects failures and holds back answers. The calls are
 * asynchronous, so the fixture's helpers wrap each in a wait: the completion handler copies its
 * results into locals, then posts a flag to the main queue while the main thread keeps its loop
 * running. Tests that touch records save the zone first, because neither reading nor writing
 * creates one. Change tokens and change tags from one answer are fed into later calls, so the
 * order of the steps within a test matters.
 */
#include "CloudServerTest.h"
#include "LocalHttpServer.h"
#include "NoSecretServiceStore.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Cloud/CloudDatabase.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Cloud/CloudError.h"
#include "Platform/Net/URLError.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

using namespace platform;
using moraveltest::runMainLoopUntil;

namespace {

// What one change fetch delivered, gathered from its three callbacks. It is a single page: when
// moreComing is set, the caller has to fetch again with the token.
struct Fetched
{
    QList<CloudRecord> records;
    QList<CloudRecordID> deletions;
    // Empty when the fetch gave no token, as after an expired one.
    std::optional<CloudServerChangeToken> token;
    bool moreComing = false;
    Error error;
};

class CloudDatabaseTest : public CloudServerTest
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only the most derived SetUp, so the base's has to be called by hand.
        // The server and proxy the tests use come from there.
        CloudServerTest::SetUp();
        database = CloudContainer::containerWithIdentifier(QStringLiteral("test.container"))->privateCloudDatabase();
    }

    // Returns the saved zone, or nothing if the save failed; the reason goes to error when the
    // caller passes one. Saving a zone that exists succeeds too, so a test may call this
    // repeatedly.
    std::optional<CloudRecordZoneID> saveZone(const QString &name, Error *error = nullptr)
    {
        // Set and read on the main thread only. The results are written before the block that sets
        // it is posted, so they are complete once the wait sees it.
        bool done = false;
        std::optional<CloudRecordZoneID> zone;
        database->saveRecordZone(CloudRecordZoneID{name}, [&](const std::optional<CloudRecordZoneID> &saved, const Error &e) {
            zone = saved;
            if (error)
                *error = e;
            // Answers come on the database's queue; the waiting main thread hears of them there.
            DispatchQueue::main()->async([&done] { done = true; });
        });
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function that returns one. The other waiting helpers do the same for this reason.
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }, 15000));
        return zone;
    }

    // Returns a null error when the zone exists and ZoneNotFound when it does not; the zone itself
    // is not handed on.
    Error fetchZone(const QString &name)
    {
        bool done = false;
        Error error;
        database->fetchRecordZone(CloudRecordZoneID{name}, [&](const std::optional<CloudRecordZoneID> &zone, const Error &e) {
            error = e;
            // The handler gets either a zone or an error, not both and not neither.
            EXPECT_EQ(zone.has_value(), e.isNull());
            // Answers come on the database's queue; the waiting main thread hears of them there.
            DispatchQueue::main()->async([&done] { done = true; });
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }, 15000));
        return error;
    }

    // Returns a null error on success. Deleting a zone that is not there is reported as
    // ZoneNotFound, unlike deleting a missing record, which counts as done.
    Error deleteZone(const QString &name)
    {
        bool done = false;
        Error error;
        database->deleteRecordZone(CloudRecordZoneID{name}, [&](const Error &e) {
            error = e;
            // Answers come on the database's queue; the waiting main thread hears of them there.
            DispatchQueue::main()->async([&done] { done = true; });
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }, 15000));
        return error;
    }

    // The outcome of one modify. After a partial failure error is set and saved still holds the
    // records that went through, so the two have to be checked separately.
    struct Modified
    {
        QList<CloudRecord> saved;
        QList<CloudRecordID> deleted;
        Error error;
        // One entry for each record that was to be saved, failed ones included, with a null error
        // for success. It can therefore be longer than saved.
        QList<std::pair<CloudRecord, Error>> perRecord;
    };

    // Saves and deletes in one operation and waits for its end. Names to delete become record IDs
    // in the same zone as the operation. The default policy compares change tags; tests that want
    // to write regardless of the server's revision pass ChangedKeys.
    Modified modify(const QList<CloudRecord> &save, const QList<QString> &deleteNames,
                    CloudModifyRecordsOperation::SavePolicy policy = CloudModifyRecordsOperation::IfServerRecordUnchanged,
                    const QString &zoneName = QStringLiteral("Test Zone"))
    {
        auto operation = std::make_shared<CloudModifyRecordsOperation>();
        operation->recordZoneID = CloudRecordZoneID{zoneName};
        operation->recordsToSave = save;
        for (const QString &name : deleteNames)
            operation->recordIDsToDelete.append(CloudRecordID{name, operation->recordZoneID});
        operation->savePolicy = policy;
        Modified result;
        bool done = false;
        // Fills up while the operation runs. The tests read it only after the completion block, so
        // the per-record calls have to come before that one.
        operation->perRecordCompletionBlock = [&](const CloudRecord &record, const Error &error) {
            result.perRecord.append({record, error});
        };
        operation->modifyRecordsCompletionBlock = [&](const QList<CloudRecord> &saved, const QList<CloudRecordID> &deleted,
                                                      const Error &error) {
            result.saved = saved;
            result.deleted = deleted;
            result.error = error;
            // Answers come on the database's queue; the waiting main thread hears of them there.
            DispatchQueue::main()->async([&done] { done = true; });
        };
        database->addOperation(operation);
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }, 30000));
        return result;
    }

    // Fetches one page of changes. Without a token the reading starts at the beginning. Without
    // desiredKeys the records come with their fields and assets, while an empty list leaves both
    // out. With continuing set, the fetch trusts the token's epoch and does not ask the server for
    // the current one.
    Fetched fetchChanges(const std::optional<CloudServerChangeToken> &since, int limit = 0,
                         std::optional<QStringList> desiredKeys = std::nullopt,
                         const QString &zoneName = QStringLiteral("Test Zone"), bool continuing = false)
    {
        auto operation = std::make_shared<CloudFetchRecordChangesOperation>();
        operation->recordZoneID = CloudRecordZoneID{zoneName};
        operation->previousServerChangeToken = since;
        operation->continuesEarlierFetch = continuing;
        operation->resultsLimit = limit;
        operation->desiredKeys = desiredKeys;
        Fetched fetched;
        bool done = false;
        operation->recordChangedBlock = [&](const CloudRecord &record) { fetched.records.append(record); };
        operation->recordWithIDWasDeletedBlock = [&](const CloudRecordID &recordID) { fetched.deletions.append(recordID); };
        operation->fetchRecordChangesCompletionBlock = [&](const std::optional<CloudServerChangeToken> &token, bool more,
                                                           const Error &error) {
            fetched.token = token;
            fetched.moreComing = more;
            fetched.error = error;
            // Answers come on the database's queue; the waiting main thread hears of them there.
            DispatchQueue::main()->async([&done] { done = true; });
        };
        database->addOperation(operation);
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }, 30000));
        return fetched;
    }

    // Makes a record without a change tag, that is, one the server has not answered for yet. Its
    // zone is the one the helpers use by default.
    static CloudRecord record(const QString &name, const QString &title, const QByteArray &data = {})
    {
        CloudRecord record;
        record.recordName = name;
        record.recordType = QStringLiteral("Landmark");
        record.zoneID = CloudRecordZoneID{QStringLiteral("Test Zone")};
        record.setObject(title, QStringLiteral("name"));
        // Tests for null and not for empty: the default argument is a null array and adds no
        // field, whereas an empty array that is not null would be stored as one.
        if (!data.isNull())
            record.setObject(data, QStringLiteral("data"));
        return record;
    }

    std::shared_ptr<CloudDatabase> database;
};

// Asks for the status with whatever address, user and password are set at that moment, so a test
// changes those first and then calls this.
std::pair<CloudContainer::AccountStatus, Error> accountStatus()
{
    bool done = false;
    // Starts with a status no test here expects, so an answer that does not come cannot pass for a
    // right one.
    std::pair<CloudContainer::AccountStatus, Error> result{CloudContainer::AccountStatusRestricted, Error()};
    CloudContainer::containerWithIdentifier(QStringLiteral("test.container"))
        ->accountStatus([&](CloudContainer::AccountStatus status, const Error &error) {
            result = {status, error};
            // Answers come on the database's queue; the waiting main thread hears of them there.
            DispatchQueue::main()->async([&done] { done = true; });
        });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }, 15000));
    return result;
}

} // namespace

TEST_F(CloudDatabaseTest, ZoneNamesBecomeValidDatabaseNames)
{
    // CouchDB takes no capitals or spaces in a database name, so "Production Zone" is lowered, its
    // space becomes a hyphen and the prefix goes in front. Slash and dot turn into hyphens as
    // well.
    EXPECT_EQ(CloudDatabase::databaseNameForZone(QStringLiteral("Production Zone")), QStringLiteral("moravel-production-zone"));
    EXPECT_EQ(CloudDatabase::databaseNameForZone(QStringLiteral("a/b.c")), QStringLiteral("moravel-a-b-c"));
}

TEST_F(CloudDatabaseTest, AccountStatusFollowsAddressLoginAndNetwork)
{
    // The untouched setup has to work first; otherwise the refusals below would prove nothing.
    EXPECT_EQ(accountStatus(), std::make_pair(CloudContainer::AccountStatusAvailable, Error()));

    struct Case
    {
        const char *what;
        QString address;
        QString user;
        QString password;
        CloudContainer::AccountStatus status;
        // Zero stands for no error: a missing address or user is an ordinary state without an
        // account, not a failure.
        qint64 code;
    };
    const QString proxyAddress = proxy->address().toString();
    const Case cases[] = {
        {"no address", QString(), server->user(), server->password(), CloudContainer::AccountStatusNoAccount, 0},
        {"no user", proxyAddress, QString(), QString(), CloudContainer::AccountStatusNoAccount, 0},
        {"wrong password", proxyAddress, server->user(), QStringLiteral("wrong"), CloudContainer::AccountStatusCouldNotDetermine,
         CloudError::NotAuthenticated},
        {"login in the clear to another host", QStringLiteral("http://cloud.example/"), server->user(), server->password(),
         CloudContainer::AccountStatusCouldNotDetermine, CloudError::NotAuthenticated},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaultScope address(CloudContainer::AddressDefaultsKey, c.address);
        UserDefaultScope user(CloudContainer::UserDefaultsKey, c.user);
        // Written under the server's user even in the round whose user setting is empty, so the
        // line at the end of the loop can put the right password back under the same name.
        SecretStore::shared().writePassword(CloudContainer::SecretService, server->user(), c.password);
        const int requestsBefore = int(proxy->requests().size());
        const auto [status, error] = accountStatus();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(error.code(), c.code);
        if (c.code) {
            EXPECT_EQ(error.domain(), CloudError::Domain);
        }
        // Three of the four rounds are decided before a request goes out: without an address,
        // without a user, and with a password that would travel unencrypted to another host. Only
        // the wrong password has to reach the server to be found out.
        if (c.status == CloudContainer::AccountStatusNoAccount || c.address.contains(QLatin1String("example"))) {
            EXPECT_EQ(proxy->requests().size(), requestsBefore) << "nothing may be sent";
        }
        SecretStore::shared().writePassword(CloudContainer::SecretService, server->user(), server->password());
    }

    // The settings and the password are back in place by now, so the missing network is the only
    // cause left. The status is the same as for a wrong password; only the code tells the two
    // apart.
    proxy->setNetworkOff(true);
    const auto [status, error] = accountStatus();
    EXPECT_EQ(status, CloudContainer::AccountStatusCouldNotDetermine);
    EXPECT_EQ(error.code(), CloudError::NetworkUnavailable);
}

TEST_F(CloudDatabaseTest, APasswordNoSecretStoreKeepsServesThisRunAndNeverReachesAFile)
{
    const QString user = server->user();
    // Whatever the test leaves, the next one starts without a kept password.
    struct Forget
    {
        QString user;
        // A destructor does this so that it also happens when the ASSERT further down leaves the
        // test early. Storing an empty password is the way to forget one.
        ~Forget() { CloudContainer::storePassword(user, QString()); }
    } forget{user};
    const QByteArray secret = server->password().toUtf8();

    // A machine with a secret service: the password goes there, and nothing is kept beside it.
    auto memory = std::make_shared<MemorySecretStore>();
    // The test keeps its own pointer to the store, so that it can look inside and change the
    // password without going through CloudContainer.
    SecretStore::setShared(memory);
    Error error;
    EXPECT_TRUE(CloudContainer::storePassword(user, server->password(), &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(memory->readPassword(CloudContainer::SecretService, user), server->password());
    EXPECT_EQ(accountStatus().first, CloudContainer::AccountStatusAvailable);
    // Changes the password behind the container's back. If the container had kept a copy from the
    // successful save, the next line would still see the old one.
    memory->writePassword(CloudContainer::SecretService, user, QStringLiteral("changed elsewhere"));
    EXPECT_EQ(CloudContainer::currentAccount().password, QStringLiteral("changed elsewhere")) << "the store is read each time";

    // None runs: the store says why, and the login works until the program quits.
    SecretStore::setShared(std::make_shared<moraveltest::NoSecretServiceStore>());
    // False means only that the password was not stored for good. It is still held in memory for
    // this user, as the account below shows.
    EXPECT_FALSE(CloudContainer::storePassword(user, server->password(), &error));
    EXPECT_EQ(error.domain(), SecretStore::ErrorDomain);
    EXPECT_EQ(error.code(), SecretStore::Unavailable);
    EXPECT_EQ(CloudContainer::currentAccount().password, server->password());
    EXPECT_EQ(accountStatus(), std::make_pair(CloudContainer::AccountStatusAvailable, Error()));
    // Has the defaults written out before the files are searched; a password still waiting to be
    // written would otherwise escape the search.
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    EXPECT_EQ(moraveltest::filesHolding(moraveltest::privateHome(), secret), QStringList());

    // Another user name does not borrow it.
    {
        // The password held in memory belongs to the user name it was given for, so changing the
        // user setting must leave the account without one.
        UserDefaultScope otherUser(CloudContainer::UserDefaultsKey, QStringLiteral("someone-else"));
        EXPECT_TRUE(CloudContainer::currentAccount().password.isEmpty());
    }

    // An empty password forgets it, as the program's end does: the login is then not tried (the
    // server could only call the missing password incorrect), and the refusal says it is missing.
    CloudContainer::storePassword(user, QString());
    EXPECT_TRUE(CloudContainer::currentAccount().password.isEmpty());
    const int requestsBefore = int(proxy->requests().size());
    const auto [status, refusal] = accountStatus();
    EXPECT_EQ(status, CloudContainer::AccountStatusCouldNotDetermine);
    EXPECT_EQ(refusal.code(), CloudError::NotAuthenticated);
    EXPECT_TRUE(refusal.userInfo().value(CloudError::PasswordMissingKey).toBool());
    EXPECT_EQ(refusal.userInfo().value(CloudError::UserKey).toString(), user);
    // No request was made, so there can be neither an HTTP status nor a reason from the server.
    // Their absence tells a missing password from a rejected one, although both carry the code
    // NotAuthenticated.
    EXPECT_FALSE(refusal.userInfo().contains(CloudError::HTTPStatusKey));
    EXPECT_FALSE(refusal.userInfo().contains(CloudError::ServerReasonKey));
    EXPECT_TRUE(refusal.localizedDescription().contains(QStringLiteral("No password"))) << refusal.localizedDescription().toStdString();
    EXPECT_TRUE(refusal.localizedDescription().contains(user)) << refusal.localizedDescription().toStdString();
    EXPECT_EQ(proxy->requests().size(), requestsBefore) << "nothing may be sent";
}

TEST_F(CloudDatabaseTest, ZonesAreMadeFoundAndDeleted)
{
    EXPECT_EQ(fetchZone(QStringLiteral("Test Zone")).code(), CloudError::ZoneNotFound);
    Error error;
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone"), &error)) << error.description().toStdString();
    EXPECT_TRUE(fetchZone(QStringLiteral("Test Zone")).isNull());
    ASSERT_TRUE(modify({record(QStringLiteral("TNLandmark_1"), QStringLiteral("Kept"))}, {}).error.isNull());

    // Saving a zone that exists keeps its records.
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone")));
    // One record shows that the second save neither emptied the database nor made a new one.
    EXPECT_EQ(fetchChanges(std::nullopt).records.size(), 1);

    EXPECT_TRUE(deleteZone(QStringLiteral("Test Zone")).isNull());
    EXPECT_EQ(fetchZone(QStringLiteral("Test Zone")).code(), CloudError::ZoneNotFound);
    // With the zone gone, deleting, reading and writing report the same code. The modify in
    // particular must not create the zone by itself.
    EXPECT_EQ(deleteZone(QStringLiteral("Test Zone")).code(), CloudError::ZoneNotFound);
    EXPECT_EQ(fetchChanges(std::nullopt).error.code(), CloudError::ZoneNotFound);
    EXPECT_EQ(modify({record(QStringLiteral("TNLandmark_2"), QStringLiteral("Lost"))}, {}).error.code(),
              CloudError::ZoneNotFound);
}

TEST_F(CloudDatabaseTest, RecordsComeBackWithTheirFieldsBytesAndAssets)
{
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone")));
    // The name holds a space, a slash and an umlaut, which have to be escaped in a URL. The data
    // starts with a zero byte, so its length is given: 11 characters and the literal's closing
    // zero make 12. Without the length the array would end up empty.
    CloudRecord saved = record(QStringLiteral("TNLandmark_a b/ü"), QStringLiteral("Gipfel “ä”"), QByteArray("\x00\x01\xff payload", 12));
    // The fraction of a second has to survive as well; the fields are compared for equality below.
    saved.setObject(QVariant::fromValue(Date(800000000.123456)), QStringLiteral("when"));
    // A number, a string and a boolean in one list: each has to come back as the type it went in
    // with.
    saved.setObject(QVariantList{1.5, QStringLiteral("x"), true}, QStringLiteral("list"));
    // Assets are kept in a map apart from the fields, so they are compared separately further
    // down.
    saved.assets.insert(QStringLiteral("preview"), QByteArray(3000, 'p'));

    const Modified modified = modify({saved}, {});
    ASSERT_TRUE(modified.error.isNull()) << modified.error.description().toStdString();
    ASSERT_EQ(modified.saved.size(), 1);
    EXPECT_FALSE(modified.saved[0].changeTag.isEmpty());
    ASSERT_EQ(modified.perRecord.size(), 1);
    EXPECT_TRUE(modified.perRecord[0].second.isNull());

    const Fetched fetched = fetchChanges(std::nullopt);
    ASSERT_TRUE(fetched.error.isNull()) << fetched.error.description().toStdString();
    ASSERT_EQ(fetched.records.size(), 1);
    const CloudRecord &back = fetched.records[0];
    EXPECT_EQ(back.recordName, saved.recordName);
    EXPECT_EQ(back.recordType, QStringLiteral("Landmark"));
    // The feed gives the same tag as the save did, so a record from either can be changed and
    // saved again without a conflict.
    EXPECT_EQ(back.changeTag, modified.saved[0].changeTag);
    EXPECT_EQ(back.fields, saved.fields);
    EXPECT_EQ(back.assets, saved.assets);
    EXPECT_EQ(back.modificationDate, modified.saved[0].modificationDate);
    EXPECT_GT(back.modificationDate, Date(0));
    EXPECT_FALSE(fetched.moreComing);
    ASSERT_TRUE(fetched.token);

    // Names and types only, as a poll asks.
    const Fetched headers = fetchChanges(std::nullopt, 0, QStringList());
    ASSERT_EQ(headers.records.size(), 1);
    // The empty list is not the same as no list: it asks for no field at all, while the type,
    // which is not a field, still comes.
    EXPECT_TRUE(headers.records[0].fields.isEmpty());
    EXPECT_TRUE(headers.records[0].assets.isEmpty());
    EXPECT_EQ(headers.records[0].recordType, QStringLiteral("Landmark"));

    // Nothing new after the token.
    EXPECT_TRUE(fetchChanges(fetched.token).records.isEmpty());
}

TEST_F(CloudDatabaseTest, AStaleChangeTagIsAConflictAndTheRestIsSaved)
{
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone")));
    const Modified first = modify({record(QStringLiteral("TNLandmark_1"), QStringLiteral("One"))}, {});
    ASSERT_EQ(first.saved.size(), 1);
    // Copies the saved record together with its change tag, so this save matches the server and
    // succeeds. It gives the record a new tag, which makes the copy in first outdated.
    CloudRecord newer = first.saved[0];
    newer.setObject(QStringLiteral("Newer"), QStringLiteral("name"));
    ASSERT_TRUE(modify({newer}, {}).error.isNull());

    // The first change tag is stale now.
    CloudRecord stale = first.saved[0];
    stale.setObject(QStringLiteral("Stale"), QStringLiteral("name"));
    // The second record is new and has nothing to conflict with. It goes along to show that one
    // conflict does not hold back the rest of the batch.
    const Modified conflicted = modify({stale, record(QStringLiteral("TNLandmark_2"), QStringLiteral("Two"))}, {});
    EXPECT_EQ(conflicted.error.domain(), CloudError::Domain);
    EXPECT_EQ(conflicted.error.code(), CloudError::PartialFailure);
    const QVariantMap partial = conflicted.error.userInfo().value(CloudError::PartialErrorsByItemIDKey).toMap();
    // Only the failed record is listed, under its name; the saved one does not appear with a null
    // error.
    ASSERT_EQ(partial.size(), 1);
    EXPECT_EQ(partial.value(QStringLiteral("TNLandmark_1")).value<Error>().code(), CloudError::ServerRecordChanged);
    ASSERT_EQ(conflicted.saved.size(), 1);
    EXPECT_EQ(conflicted.saved[0].recordName, QStringLiteral("TNLandmark_2"));
    // Both records were reported, though only one was saved. The conflicted one comes first, as it
    // did in the list to save.
    ASSERT_EQ(conflicted.perRecord.size(), 2);
    EXPECT_EQ(conflicted.perRecord[0].second.code(), CloudError::ServerRecordChanged);

    // The changed-keys policy writes over whatever the server has and keeps the fields it lacks.
    CloudRecord overwrite;
    overwrite.recordName = QStringLiteral("TNLandmark_1");
    overwrite.recordType = QStringLiteral("Landmark");
    overwrite.zoneID = CloudRecordZoneID{QStringLiteral("Test Zone")};
    // Sets no "name" and no change tag. With ChangedKeys the missing tag is no conflict and the
    // missing field is no deletion, so the merged record holds "Newer" from the server beside the
    // new bytes.
    overwrite.setObject(QByteArray("bytes"), QStringLiteral("data"));
    ASSERT_TRUE(modify({overwrite}, {}, CloudModifyRecordsOperation::ChangedKeys).error.isNull());
    const Fetched fetched = fetchChanges(std::nullopt);
    ASSERT_EQ(fetched.records.size(), 2);
    // Picks the record by name, so the test does not depend on the order in which the feed lists
    // the two.
    const CloudRecord &merged = fetched.records[0].recordName == QLatin1String("TNLandmark_1") ? fetched.records[0] : fetched.records[1];
    EXPECT_EQ(merged.objectForKey(QStringLiteral("name")), QVariant(QStringLiteral("Newer")));
    EXPECT_EQ(merged.objectForKey(QStringLiteral("data")), QVariant(QByteArray("bytes")));
}

// A record the server does not hold yet is stored the same whether its save looked up the server's
// revisions first or went without: the sync saves new records without the look-up.
TEST_F(CloudDatabaseTest, ANewRecordIsStoredTheSameWithAndWithoutTheRevisionLookUp)
{
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone")));
    const QByteArray bytes("\x00\x01\xff payload", 12);
    CloudRecord looked = record(QStringLiteral("TNLandmark_looked"), QStringLiteral("Gipfel"), bytes);
    // The asset has the same key as the field set above, so the test also shows that the two do
    // not overwrite each other.
    looked.assets.insert(QStringLiteral("data"), QByteArray(3000, 'p'));
    CloudRecord direct = looked;
    direct.recordName = QStringLiteral("TNLandmark_direct");
    // The same content is saved under two names and two policies: ChangedKeys looks up the
    // server's revision first, while the unchanged-record policy relies on the record's own tag,
    // which is missing here.
    ASSERT_TRUE(modify({looked}, {}, CloudModifyRecordsOperation::ChangedKeys).error.isNull());
    ASSERT_TRUE(modify({direct}, {}, CloudModifyRecordsOperation::IfServerRecordUnchanged).error.isNull());

    const Fetched fetched = fetchChanges(std::nullopt);
    ASSERT_TRUE(fetched.error.isNull()) << fetched.error.description().toStdString();
    ASSERT_EQ(fetched.records.size(), 2);
    const CloudRecord &first = fetched.records[0];
    const CloudRecord &second = fetched.records[1];
    // Makes sure that the comparisons below are between two different records.
    EXPECT_NE(first.recordName, second.recordName);
    EXPECT_EQ(first.recordType, second.recordType);
    EXPECT_EQ(first.fields, second.fields);
    EXPECT_EQ(first.assets, second.assets);
    // Both are the first revision of their document.
    EXPECT_TRUE(first.changeTag.startsWith(QLatin1String("1-")));
    EXPECT_TRUE(second.changeTag.startsWith(QLatin1String("1-")));
}

TEST_F(CloudDatabaseTest, DeletionsTravelThroughTheChangeFeed)
{
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone")));
    ASSERT_TRUE(modify({record(QStringLiteral("TNLandmark_1"), QStringLiteral("One")),
                        record(QStringLiteral("TNLandmark_2"), QStringLiteral("Two"))},
                       {})
                    .error.isNull());
    // Its token marks the point before the deletion; the fetch after it returns only what happened
    // since.
    const Fetched before = fetchChanges(std::nullopt);
    ASSERT_EQ(before.records.size(), 2);

    // A record nobody has is deleted as well: it is gone, as asked.
    const Modified deleted = modify({}, {QStringLiteral("TNLandmark_1"), QStringLiteral("TNLandmark_never")},
                                    CloudModifyRecordsOperation::ChangedKeys);
    ASSERT_TRUE(deleted.error.isNull()) << deleted.error.description().toStdString();
    // Both names count as deleted, but only the one that existed leaves a trace in the feed below.
    EXPECT_EQ(deleted.deleted.size(), 2);

    const Fetched after = fetchChanges(before.token);
    EXPECT_TRUE(after.records.isEmpty());
    ASSERT_EQ(after.deletions.size(), 1);
    EXPECT_EQ(after.deletions[0].recordName, QStringLiteral("TNLandmark_1"));

    // A deleted record can be saved anew.
    const Modified again = modify({record(QStringLiteral("TNLandmark_1"), QStringLiteral("Back"))}, {},
                                  CloudModifyRecordsOperation::ChangedKeys);
    EXPECT_TRUE(again.error.isNull()) << again.error.description().toStdString();
    // The token was taken after the deletion, so the record shows up as changed, under the name
    // that was deleted before.
    EXPECT_EQ(fetchChanges(after.token).records.size(), 1);
}

TEST_F(CloudDatabaseTest, MoreThanFourHundredChangesAreRefusedBeforeSending)
{
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone")));
    QList<CloudRecord> records;
    for (int index = 0; index < 300; ++index)
        records.append(record(QStringLiteral("TNLandmark_%1").arg(index), QStringLiteral("L")));
    QList<QString> deletions;
    for (int index = 0; index < 101; ++index)
        deletions.append(QStringLiteral("TNLandmark_d%1").arg(index));
    // Saves and deletions count together: 300 and 101 are each below the limit but make 401. The
    // number of requests must stay the same, because nothing may be applied in part.
    const int requestsBefore = int(proxy->requests().size());
    const Modified refused = modify(records, deletions, CloudModifyRecordsOperation::ChangedKeys);
    EXPECT_EQ(refused.error.code(), CloudError::LimitExceeded);
    EXPECT_EQ(proxy->requests().size(), requestsBefore);

    // One deletion fewer makes 300 + 100 = 400, which is just allowed. The names to delete do not
    // exist on the server, which is no error.
    deletions.removeLast();
    const Modified accepted = modify(records, deletions, CloudModifyRecordsOperation::ChangedKeys);
    EXPECT_TRUE(accepted.error.isNull()) << accepted.error.description().toStdString();
    EXPECT_EQ(accepted.saved.size(), 300);
}

TEST_F(CloudDatabaseTest, ChangesArePagedWithMoreComing)
{
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone")));
    QList<CloudRecord> records;
    for (int index = 0; index < 25; ++index)
        records.append(record(QStringLiteral("TNLandmark_%1").arg(index), QStringLiteral("L%1").arg(index)));
    ASSERT_TRUE(modify(records, {}).error.isNull());

    std::optional<CloudServerChangeToken> token;
    QSet<QString> seen;
    QList<qsizetype> batches;
    QList<bool> more;
    // Three rounds are enough for 25 records at 10 a page. The bound keeps a feed that goes on
    // reporting more from running forever, and leaves room for an empty last page.
    for (int round = 0; round < 6; ++round) {
        const Fetched page = fetchChanges(token, 10);
        ASSERT_TRUE(page.error.isNull()) << page.error.description().toStdString();
        batches.append(page.records.size());
        more.append(page.moreComing);
        // The page is checked against the earlier ones before its own names are added, so a record
        // delivered again by a later page is caught.
        for (const CloudRecord &r : page.records)
            EXPECT_FALSE(seen.contains(r.recordName)) << r.recordName.toStdString();
        for (const CloudRecord &r : page.records)
            seen.insert(r.recordName);
        // Each page has to start from the token of the one before; with the old token the same ten
        // records would come again.
        token = page.token;
        if (!page.moreComing)
            break;
    }
    EXPECT_EQ(seen.size(), 25);
    // Only the first three sizes are compared, since an empty page may follow the one with five.
    EXPECT_EQ(batches.mid(0, 3), (QList<qsizetype>{10, 10, 5}));
    EXPECT_TRUE(more[0]);
    EXPECT_TRUE(more[1]);
    EXPECT_FALSE(more.last());
}

// A reading's later pages take the epoch of the token the page before gave, without asking; a
// zone deleted meanwhile still shows at the feed, and one made again in between at the next
// reading's first page.
TEST_F(CloudDatabaseTest, AZoneMadeAgainExpiresEarlierTokens)
{
    // The document in which a zone keeps its epoch. Counting requests for it shows whether a fetch
    // asked for the epoch or took it from the token.
    const QString epochRequest = QStringLiteral("/moravel-test-zone/_local/moravel-zone");
    // Fetches as a later page of the same reading does. A plain fetchChanges is a reading's first
    // page and checks the epoch.
    const auto next = [this](const std::optional<CloudServerChangeToken> &token) {
        return fetchChanges(token, 0, std::nullopt, QStringLiteral("Test Zone"), true);
    };
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone")));
    ASSERT_TRUE(modify({record(QStringLiteral("TNLandmark_1"), QStringLiteral("One"))}, {}).error.isNull());
    const Fetched first = fetchChanges(std::nullopt);
    ASSERT_TRUE(first.token);
    EXPECT_TRUE(fetchChanges(first.token).error.isNull());
    const int epochsAsked = proxy->countRequests(epochRequest);
    const Fetched continued = next(first.token);
    EXPECT_TRUE(continued.error.isNull());
    // Nothing has changed in the zone, so the token is the same and can be used again.
    EXPECT_EQ(continued.token, first.token);
    EXPECT_EQ(proxy->countRequests(epochRequest), epochsAsked);

    ASSERT_TRUE(deleteZone(QStringLiteral("Test Zone")).isNull());
    EXPECT_EQ(fetchChanges(first.token).error.code(), CloudError::ZoneNotFound);
    // Skipping the epoch does not hide a deleted zone, because the feed itself is missing.
    EXPECT_EQ(next(first.token).error.code(), CloudError::ZoneNotFound);
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone")));
    // The zone exists again, and this fetch does not ask for its epoch, so it succeeds with the
    // old token. The token it returns still carries the old epoch, and therefore the next first
    // page refuses it.
    const Fetched inBetween = next(first.token);
    EXPECT_TRUE(inBetween.error.isNull());
    ASSERT_TRUE(inBetween.token);
    EXPECT_EQ(fetchChanges(inBetween.token).error.code(), CloudError::ChangeTokenExpired);
    const Fetched expired = fetchChanges(first.token);
    EXPECT_EQ(expired.error.code(), CloudError::ChangeTokenExpired);
    // An expired token is not replaced by a usable one: the caller has to start again without a
    // token, as the next line does.
    EXPECT_FALSE(expired.token);
    EXPECT_TRUE(fetchChanges(std::nullopt).error.isNull());

    // Tokens survive being archived.
    CloudServerChangeToken restored;
    ASSERT_TRUE(CloudServerChangeToken::fromData(first.token->data(), &restored));
    EXPECT_EQ(restored, *first.token);
    // Valid JSON is not enough; data that does not have the form of a token is refused.
    EXPECT_FALSE(CloudServerChangeToken::fromData("[1]", &restored));
}

TEST_F(CloudDatabaseTest, NetworkFaultsBecomeCloudErrors)
{
    ASSERT_TRUE(saveZone(QStringLiteral("Test Zone")));

    proxy->setNetworkOff(true);
    // Reading and writing both have to report the missing network with its own code, different
    // from that of a server that answers with a failure.
    EXPECT_EQ(fetchChanges(std::nullopt).error.code(), CloudError::NetworkUnavailable);
    EXPECT_EQ(modify({record(QStringLiteral("TNLandmark_1"), QStringLiteral("One"))}, {}).error.code(),
              CloudError::NetworkUnavailable);
    proxy->setNetworkOff(false);

    // The two injected answers differ in what the caller can do: a 500 becomes a network failure,
    // while a 401 means that the login has to be put right.
    proxy->failNext(QStringLiteral("_changes"), 500, R"({"error":"unknown","reason":"boom"})");
    EXPECT_EQ(fetchChanges(std::nullopt).error.code(), CloudError::NetworkFailure);
    proxy->failNext(QStringLiteral("_changes"), 401, R"({"error":"unauthorized","reason":"session ended"})");
    EXPECT_EQ(fetchChanges(std::nullopt).error.code(), CloudError::NotAuthenticated);

    // A latency changes nothing but the time.
    proxy->setLatency(200);
    EXPECT_TRUE(fetchChanges(std::nullopt).error.isNull());
    proxy->setLatency(0);

    // The server applies a modify whose answer never arrives: the caller hears of a failure (the
    // network layer may send the request again, which then finds the record changed), and the
    // record is there all the same.
    proxy->holdNextModify();
    // Built by hand and not with modify, which would wait for the completion and so not return
    // before the held answer can be dropped.
    auto operation = std::make_shared<CloudModifyRecordsOperation>();
    operation->recordZoneID = CloudRecordZoneID{QStringLiteral("Test Zone")};
    operation->recordsToSave = {record(QStringLiteral("TNLandmark_held"), QStringLiteral("Held"))};
    // Empty until the completion block has run, which is not the same as a null error, the sign of
    // success.
    std::optional<Error> answer;
    operation->modifyRecordsCompletionBlock = [&](const QList<CloudRecord> &, const QList<CloudRecordID> &,
                                                  const Error &error) {
        DispatchQueue::main()->async([&answer, error] { answer = error; });
    };
    database->addOperation(operation);
    ASSERT_TRUE(runMainLoopUntil([&] { return proxy->hasHeldAnswer(); }, 15000));
    // The server has handled the save, but its answer is held at the proxy, so the caller must not
    // have heard anything yet.
    EXPECT_FALSE(answer);
    proxy->dropHeldAnswer();
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }, 15000));
    EXPECT_FALSE(answer->isNull());
    EXPECT_EQ(answer->domain(), CloudError::Domain);
    const Fetched fetched = fetchChanges(std::nullopt);
    ASSERT_EQ(fetched.records.size(), 1);
    // The caller was told of a failure, yet the record is stored. Code that reacts to such an
    // error must not conclude that nothing was saved.
    EXPECT_EQ(fetched.records[0].recordName, QStringLiteral("TNLandmark_held"));
}

// A server whose answer never ends (here to the login check; every request goes the same way)
// is cut off at the bound, and the caller hears of a network failure, not of a full memory.
TEST_F(CloudDatabaseTest, AnEndlessAnswerStopsAtTheBoundAsANetworkFailure)
{
    LocalHttpServer endless;
    LocalHttpServer::Route answer;
    answer.headers = {{"Content-Type", "application/json"}};
    // A complete and valid login answer. The failure can then come only from the data that follows
    // without end, not from the content.
    answer.body = R"({"ok":true,"userCtx":{"name":"runner","roles":[]}})";
    answer.endless = true;
    endless.setRoute(QStringLiteral("/_session"), answer);
    // The database was made in SetUp, but its request goes to this address, so the setting is read
    // when the call is made.
    UserDefaultScope address(CloudContainer::AddressDefaultsKey, endless.address(QStringLiteral("/")));

    bool done = false;
    Error error;
    database->fetchSessionUser([&](const QString &, bool configured, const Error &e) {
        // An address and a login are set, so the account counts as configured even though the
        // check fails.
        EXPECT_TRUE(configured);
        // The error is copied into the block, which runs later on the main thread, when the
        // handler's reference may no longer be valid.
        DispatchQueue::main()->async([&done, &error, e] {
            error = e;
            done = true;
        });
    });
    // Longer than the other waits, because data up to the bound has to come over before the
    // request is cut off.
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 60000));
    // The request is not sent again after the cut; each new try would load the same amount once
    // more.
    EXPECT_EQ(endless.requests().size(), 1);
    EXPECT_EQ(error.domain(), CloudError::Domain);
    EXPECT_EQ(error.code(), CloudError::NetworkFailure);
    // The cloud error says only that the network failed. The cause, too much data, is kept in the
    // underlying error.
    EXPECT_EQ(error.underlyingError().code(), URLError::DataLengthExceedsMaximum);
    // 128 MiB: a page of 400 documents with long routes' attachments, and no more.
    EXPECT_TRUE(error.underlyingError().description().contains(QStringLiteral("134217728")))
        << error.underlyingError().description().toStdString();
}
