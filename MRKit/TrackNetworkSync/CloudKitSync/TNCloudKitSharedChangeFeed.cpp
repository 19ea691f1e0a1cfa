/*
 * Lets several readers of one zone share the pages of its change feed: a request is reduced to a
 * key, which decides whether it goes to the database, joins a fetch under way or is answered from
 * a finished page. A page starts incomplete, collects changes and waiters, and leaves the list
 * once the named readers have been served or its fetch has failed. The mutex guards the list, the
 * waiters and the counters. The operations' own handlers run outside it, so one of them can ask
 * for the next page without a deadlock.
 */
#include "TNCloudKitSharedChangeFeed.h"

#include "Platform/Cloud/CloudDatabase.h"

#include <utility>

std::shared_ptr<TNCloudKitSharedChangeFeed> TNCloudKitSharedChangeFeed::create(std::shared_ptr<platform::CloudDatabase> database,
                                                                               QStringList readers)
{
    return std::shared_ptr<TNCloudKitSharedChangeFeed>(new TNCloudKitSharedChangeFeed(std::move(database), std::move(readers)));
}

TNCloudKitSharedChangeFeed::TNCloudKitSharedChangeFeed(std::shared_ptr<platform::CloudDatabase> database, QStringList readers)
    : _database(std::move(database))
    , _readers(std::move(readers))
    , _replayQueue(platform::DispatchQueue::createSerial(QStringLiteral("TNCloudKitSharedChangeFeed")))
{
}

// Two requests share a page only if zone, token, limit and wanted keys all agree. Zone "Z" without
// a token, with limit 100 and no key list, gives "Z\n-\n100\n*". An empty key list gives "[]" and
// so differs from no list, and the same keys in another order make another page.
QByteArray TNCloudKitSharedChangeFeed::keyOfOperation(const platform::CloudFetchRecordChangesOperation &operation)
{
    QByteArray key = operation.recordZoneID.zoneName.toUtf8() + '\n';
    key += operation.previousServerChangeToken ? operation.previousServerChangeToken->data() : QByteArray("-");
    key += '\n' + QByteArray::number(operation.resultsLimit) + '\n';
    key += operation.desiredKeys ? "[" + operation.desiredKeys->join(QLatin1Char(',')).toUtf8() + "]" : QByteArray("*");
    return key;
}

void TNCloudKitSharedChangeFeed::addOperation(const std::shared_ptr<platform::CloudFetchRecordChangesOperation> &operation,
                                              const QString &reader)
{
    const QByteArray key = keyOfOperation(*operation);
    std::shared_ptr<Page> page;
    std::shared_ptr<Page> kept;
    {
        std::lock_guard lock(_mutex);
        for (const auto &candidate : std::as_const(_pages)) {
            if (candidate->key == key) {
                page = candidate;
                break;
            }
        }
        if (page && !page->servedReaders.contains(reader)) {
            if (!page->complete) {
                // The operation gets no answer yet; the completion in fetch replays the page to it
                // or sends it to the server.
                page->waiters.append(Waiter{operation, reader});
                return;
            }
            // This may drop the page from the list; the local pointer keeps it alive for the
            // replay below.
            p_served(page, reader);
            ++_sharedPageCount;
        } else if (page) {
            // Had it already: this reader starts over, and wants the server's answer of now.
            page.reset();
        } else {
            // Entered before the reading starts, so that another reader waits for it.
            kept = std::make_shared<Page>();
            kept->key = key;
            _pages.append(kept);
        }
    }
    // For a reader that starts over both pointers are null: its fetch is passed through
    // unrecorded, and the kept page stays for readers still owed it.
    if (page)
        replay(page, operation);
    else
        fetch(operation, reader, kept);
}

void TNCloudKitSharedChangeFeed::fetch(const std::shared_ptr<platform::CloudFetchRecordChangesOperation> &operation,
                                       const QString &reader, const std::shared_ptr<Page> &kept)
{
    {
        std::lock_guard lock(_mutex);
        ++_fetchedPageCount;
    }
    // A second operation carries the request, because its handlers have to record the changes as
    // well as forward them to the caller's.
    auto inner = std::make_shared<platform::CloudFetchRecordChangesOperation>();
    inner->recordZoneID = operation->recordZoneID;
    inner->previousServerChangeToken = operation->previousServerChangeToken;
    inner->desiredKeys = operation->desiredKeys;
    inner->resultsLimit = operation->resultsLimit;
    inner->continuesEarlierFetch = operation->continuesEarlierFetch;
    // The database calls these one after another on its queue and the completion last, so the
    // page's changes are complete before anyone else sees them.
    inner->recordChangedBlock = [operation, kept](const platform::CloudRecord &record) {
        if (kept)
            kept->changes.append(record);
        if (operation->recordChangedBlock)
            operation->recordChangedBlock(record);
    };
    inner->recordWithIDWasDeletedBlock = [operation, kept](const platform::CloudRecordID &recordID) {
        if (kept)
            kept->changes.append(recordID);
        if (operation->recordWithIDWasDeletedBlock)
            operation->recordWithIDWasDeletedBlock(recordID);
    };
    // The database may answer after the feed is gone; the requesting operation still gets its
    // completion then.
    const std::weak_ptr<TNCloudKitSharedChangeFeed> weakSelf = weak_from_this();
    inner->fetchRecordChangesCompletionBlock = [weakSelf, operation, reader, kept](
                                                   const std::optional<platform::CloudServerChangeToken> &token,
                                                   bool moreComing, const platform::Error &error) {
        const std::shared_ptr<TNCloudKitSharedChangeFeed> self = weakSelf.lock();
        QList<Waiter> waiters;
        if (self && kept) {
            std::lock_guard lock(self->_mutex);
            // Emptied under the same lock that completes or removes the page, so a later reader
            // finds a finished page or none and cannot queue on a list already taken.
            waiters = std::exchange(kept->waiters, {});
            if (error) {
                // With the page gone, the next request for this key goes to the server.
                self->_pages.removeOne(kept);
            } else {
                kept->complete = true;
                kept->serverChangeToken = token;
                kept->moreComing = moreComing;
                self->p_served(kept, reader);
                // With readers A and B, A fetching and B waiting, A's mark leaves the page listed
                // and B's removes it: one page fetched, one shared. `kept` still holds it for the
                // replay.
                for (const Waiter &waiter : std::as_const(waiters)) {
                    self->p_served(kept, waiter.reader);
                    ++self->_sharedPageCount;
                }
            }
        }
        operation->moreComing = moreComing;
        if (operation->fetchRecordChangesCompletionBlock)
            operation->fetchRecordChangesCompletionBlock(token, moreComing, error);
        // Done without the lock, since fetch takes the same mutex, which is not recursive.
        for (const Waiter &waiter : std::as_const(waiters)) {
            // A failed reading is not handed on: each waiter asks the server itself.
            if (error)
                self->fetch(waiter.operation, waiter.reader, nullptr);
            else
                self->replay(kept, waiter.operation);
        }
    };
    _database->addOperation(inner);
}

void TNCloudKitSharedChangeFeed::replay(const std::shared_ptr<Page> &page,
                                        const std::shared_ptr<platform::CloudFetchRecordChangesOperation> &operation)
{
    // The block owns the page, so it survives removal from the list. Its changes are read without
    // the lock because nothing is appended after completion.
    _replayQueue->async([page, operation] {
        for (const Change &change : std::as_const(page->changes)) {
            if (const auto *record = std::get_if<platform::CloudRecord>(&change)) {
                if (operation->recordChangedBlock)
                    operation->recordChangedBlock(*record);
            } else if (operation->recordWithIDWasDeletedBlock) {
                operation->recordWithIDWasDeletedBlock(std::get<platform::CloudRecordID>(change));
            }
        }
        operation->moreComing = page->moreComing;
        if (operation->fetchRecordChangesCompletionBlock)
            operation->fetchRecordChangesCompletionBlock(page->serverChangeToken, page->moreComing, platform::Error());
    });
}

// Leaves the page listed as long as one name in `_readers` is missing from its served set. A
// reader under a name outside that list is marked but does not bring the removal nearer.
void TNCloudKitSharedChangeFeed::p_served(const std::shared_ptr<Page> &page, const QString &reader)
{
    page->servedReaders.insert(reader);
    for (const QString &name : _readers) {
        if (!page->servedReaders.contains(name))
            return;
    }
    _pages.removeOne(page);
}

// Counted when a fetch starts, so failed fetches and the waiters' own retries are included.
int TNCloudKitSharedChangeFeed::fetchedPageCount() const
{
    std::lock_guard lock(_mutex);
    return _fetchedPageCount;
}

// Counted per handover, whether the reader waited for the page or found it finished.
int TNCloudKitSharedChangeFeed::sharedPageCount() const
{
    std::lock_guard lock(_mutex);
    return _sharedPageCount;
}
