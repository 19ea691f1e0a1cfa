#pragma once

#include "Platform/Cloud/CloudFetchRecordChangesOperation.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace platform {
class CloudDatabase;
}

// The zone's change feed as the sync managers of one sync read it. Landmarks and routes share
// the zone, so each manager's reading brings the other's records too, attachments and all, and
// drops them; read twice, every route's bytes came down twice. Here a page one reader fetched
// is kept and handed to the other reader when it asks for the same page (the same previous
// token and page size), and a reader that asks while that page is still on its way waits for
// it. The CouchDB replication API can filter the feed on the server (`filter=_selector`), but
// not every server offers it (pouchdb-server dies on the request), whereas a shared reading
// works with all of them and reads each document once per sync.
//
// A page is served from here once per reader: a reader asking for a page it had already (a
// run that starts over) reads it from the server again. Failed readings are not kept. A page
// goes once every reader named at creation has had it. Thread-safe; the replayed handlers run
// one after another on a queue of the feed's own, as the database's do on its network queue.
class TNCloudKitSharedChangeFeed : public std::enable_shared_from_this<TNCloudKitSharedChangeFeed>
{
public:
    // `readers`: the names (record types) of everyone who reads through this feed.
    static std::shared_ptr<TNCloudKitSharedChangeFeed> create(std::shared_ptr<platform::CloudDatabase> database,
                                                              QStringList readers);

    // Reads the page the operation asks for, for `reader`, from the server or from what another
    // reader fetched of it.
    void addOperation(const std::shared_ptr<platform::CloudFetchRecordChangesOperation> &operation, const QString &reader);

    // Pages fetched from the server and pages handed over from the kept ones (for tests).
    int fetchedPageCount() const;
    int sharedPageCount() const;

private:
    using Change = std::variant<platform::CloudRecord, platform::CloudRecordID>;
    struct Waiter
    {
        std::shared_ptr<platform::CloudFetchRecordChangesOperation> operation;
        QString reader;
    };
    struct Page
    {
        QByteArray key;
        bool complete = false;
        QList<Change> changes;
        std::optional<platform::CloudServerChangeToken> serverChangeToken;
        bool moreComing = false;
        QSet<QString> servedReaders;
        QList<Waiter> waiters;
    };

    TNCloudKitSharedChangeFeed(std::shared_ptr<platform::CloudDatabase> database, QStringList readers);

    static QByteArray keyOfOperation(const platform::CloudFetchRecordChangesOperation &operation);
    // Reads from the server; with `kept`, the page is recorded as it comes and handed to its
    // waiters when complete.
    void fetch(const std::shared_ptr<platform::CloudFetchRecordChangesOperation> &operation, const QString &reader,
               const std::shared_ptr<Page> &kept);
    void replay(const std::shared_ptr<Page> &page, const std::shared_ptr<platform::CloudFetchRecordChangesOperation> &operation);
    // Under the lock: marks the page served to the reader and forgets it once all had it.
    void p_served(const std::shared_ptr<Page> &page, const QString &reader);

    std::shared_ptr<platform::CloudDatabase> _database;
    const QStringList _readers;
    platform::DispatchQueuePtr _replayQueue;
    mutable std::mutex _mutex;
    QList<std::shared_ptr<Page>> _pages;
    int _fetchedPageCount = 0;
    int _sharedPageCount = 0;
};
