#pragma once

#include "Platform/Cloud/CloudAccount.h"
#include "Platform/Cloud/CloudFetchRecordChangesOperation.h"
#include "Platform/Cloud/CloudModifyRecordsOperation.h"
#include "Platform/Cloud/CloudRecord.h"
#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class URLSession;

// The user's private cloud database: a client of a CouchDB server's HTTP API. A zone is a
// database named "moravel-" and the zone's name (lowered, other characters than letters, digits
// and "_$()+-" made "-"); a record is a document; a change token is a position in the
// database's change feed together with the zone's epoch, a random value kept in the database's
// local document "_local/moravel-zone" when the zone is made, so that a zone deleted and made
// again (by this or another device) expires the tokens of its former life.
//
// Every call answers exactly once, on the database's own serial network queue. Failures are
// CloudError codes: no answer from the server NetworkUnavailable, a broken or odd answer
// NetworkFailure, a refused login (or no login, or an address that would send it in the clear)
// NotAuthenticated, a missing zone ZoneNotFound. An account without a password is not tried:
// NotAuthenticated with CloudError::PasswordMissingKey.
class CloudDatabase : public std::enable_shared_from_this<CloudDatabase>
{
public:
    // Reads the account anew for every request and hands it on (on any thread).
    using AccountSource = std::function<void(std::function<void(const CloudAccount &)>)>;

    static std::shared_ptr<CloudDatabase> create(AccountSource accountSource);
    ~CloudDatabase();

    static QString databaseNameForZone(const QString &zoneName);

    // The largest answer taken, so that a broken or hostile server cannot fill the memory: a
    // change-feed page holds up to 400 documents with their attachments in base64 (a third
    // larger than the data), and a long route's data runs to a few hundred KiB; 128 MiB leaves
    // room for a page of such routes. Larger answers fail as a NetworkFailure.
    static constexpr qint64 maximumAnswerLength = 128 * 1024 * 1024;
    // Seconds one request may take however steadily bytes arrive: a full page at about 2 Mbit/s.
    // The 60 s idle time-out alone lets a server that drips bytes hold the sync for ever.
    static constexpr double requestDeadline = 600;

    // The zone, or ZoneNotFound.
    void fetchRecordZone(const CloudRecordZoneID &zoneID,
                         std::function<void(const std::optional<CloudRecordZoneID> &zone, const Error &error)> handler);
    // Makes the zone when it is missing (an existing one is kept as it is).
    void saveRecordZone(const CloudRecordZoneID &zoneID,
                        std::function<void(const std::optional<CloudRecordZoneID> &zone, const Error &error)> handler);
    // Deletes the zone and every record in it; ZoneNotFound when there is none.
    void deleteRecordZone(const CloudRecordZoneID &zoneID, std::function<void(const Error &error)> handler);

    void addOperation(std::shared_ptr<CloudFetchRecordChangesOperation> operation);
    void addOperation(std::shared_ptr<CloudModifyRecordsOperation> operation);

    // The server's "_session": the name of the user the server took the login for (empty when
    // it took none), or the error.
    void fetchSessionUser(std::function<void(const QString &user, bool configured, const Error &error)> handler);

    // One HTTP exchange as the requests above make it: the status (0 when no answer came), the
    // body parsed as JSON, and a transport error when there was no answer.
    struct Reply
    {
        int status = 0;
        QJsonDocument json;
        Error error;
    };

private:
    explicit CloudDatabase(AccountSource accountSource);

    void send(const QByteArray &method, const QByteArray &encodedPath, const QUrlQuery &query, const QByteArray &body,
              std::function<void(const Reply &reply)> done);
    std::shared_ptr<URLSession> session();
    // The zone's epoch, or ZoneNotFound when the database or its epoch is missing.
    void fetchEpoch(const QString &database, std::function<void(const QString &epoch, const Error &error)> handler);
    void fetchChanges(const std::shared_ptr<CloudFetchRecordChangesOperation> &operation);
    void modify(const std::shared_ptr<CloudModifyRecordsOperation> &operation);

    AccountSource _accountSource;
    std::mutex _mutex;
    std::shared_ptr<URLSession> _session;
};

} // namespace platform
