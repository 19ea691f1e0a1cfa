/*
 * Turns track network objects into cloud records and records back into objects, splitting each
 * visit between the model's queue and worker threads. Going up, objects are read on the queue,
 * runOnWorkers() encodes their payloads, and the finished records return to the queue in one list.
 * Going down, workers fill a DecodedRecords by position while an enumeration on the queue takes
 * the entries in order and applies them one by one. Decoding can be started early by
 * prepareRecords() and is picked up by the next updateModelWithRecords(). Session tokens are kept
 * as Base64 text in the model manager's settings.
 */
#include "TNCloudKitAbstractModelAdapter.h"

#include "HVAbstractManagedObject.h"
#include "HVDebug.h"
#include "HVRange.h"
#include "HVTraceLog.h"
#include "TBDispatchQueue.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkerPool.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObjectGraphCoder.h"
#include "Platform/Store/EntityDescription.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The lists a visit fills, touched only on the model's queue.
template<typename T>
struct VisitResults
{
    QList<T> values;
    // The first failure of the visit. If records 2 and 4 of five fail, the error of record 2 stays
    // here and the records after it are still visited.
    platform::Error firstError;
};

// Runs the block for every index on worker threads of the global queue, the lower indexes
// first, and then `done` on that queue. One worker fewer than the pool keeps busy (the
// processors the process may use; at least one): the model's queue, which takes the results
// one after another, keeps a processor to itself, and so does the server while it takes an
// upload.
void runOnWorkers(std::size_t count, std::function<void(std::size_t)> block, std::function<void()> done)
{
    const auto queue = platform::DispatchQueue::global();
    const auto group = platform::DispatchGroup::create();
    // With a limit of 8 threads and 100 items this gives min(100, 7) = 7 workers. With a limit of
    // 1 it gives one worker rather than none, and with no items it gives none, so the block is not
    // called.
    const std::size_t workers =
        std::min<std::size_t>(count, std::size_t(std::max(1, platform::DispatchWorkerPool::shared().threadLimit() - 1)));
    // The counter and the block live on the heap because the workers go on after this function has
    // returned. They share one block, so it has to bear being called by several threads at once.
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    auto shared = std::make_shared<std::function<void(std::size_t)>>(std::move(block));
    for (std::size_t worker = 0; worker < workers; ++worker)
        group->async(queue, [next, shared, count] {
            // The atomic increment hands an index to one worker alone, and a worker that is done
            // early simply takes the next. With 3 workers and 5 items the counter ends at 8, since
            // each worker takes one index past the end before it stops.
            for (std::size_t index = (*next)++; index < count; index = (*next)++)
                (*shared)(index);
        });
    group->notify(queue, std::move(done));
}

// The names in record order, by which updateModelWithRecords() recognises the batch that
// prepareRecords() was given.
QStringList namesOf(const TNCloudKitModelAdapter::RecordList &records)
{
    QStringList names;
    names.reserve(records.size());
    for (const platform::CloudRecord &record : records)
        names.append(record.recordName);
    return names;
}

} // namespace

// The model's queue waits here for the next record in order while the workers decode.
class TNCloudKitAbstractModelAdapter::DecodedRecords
{
public:
    using Application = RecordApplication;

    // Both lists get their full size here and are not resized later, so an index has to be below
    // the count.
    explicit DecodedRecords(std::size_t count)
        : _applications(count)
        , _waiting(count)
    {
    }

    // From a worker thread.
    void decoded(std::size_t index, Application application)
    {
        Waiting waiting;
        {
            std::lock_guard lock(_mutex);
            // Under one lock the worker either takes the block that waits for this index or leaves
            // the application for whenDecoded() to find. Splitting the two steps could let both
            // sides miss each other, and the visit would then stand still.
            waiting = std::exchange(_waiting[index], {});
            if (!waiting.block)
                _applications[index] = std::move(application);
        }
        // The application was moved away only when nobody waited, so it is still intact here. The
        // block changes the model and therefore runs on its queue, not on this worker.
        if (waiting.block)
            waiting.queue->asynchronouslyDispatchBlock([block = waiting.block, application] { block(application); });
    }

    // On the model's queue: at once when the record is decoded, else on that queue as soon as it is.
    void whenDecoded(std::size_t index, const std::shared_ptr<TBDispatchQueue> &queue,
                     std::function<void(const Application &)> block)
    {
        Application application;
        {
            std::lock_guard lock(_mutex);
            // Taking the application out empties the slot, so a result can be used once. An empty
            // function means "not decoded yet"; decodedRecord() must therefore answer a callable
            // one, or the visit would wait for a result that has already come.
            application = std::exchange(_applications[index], {});
            if (!application)
                _waiting[index] = Waiting{queue, std::move(block)};
        }
        // Called after the lock is released, so that workers can deliver further records while
        // this one is applied to the model.
        if (application)
            block(application);
    }

private:
    // A visit that reached a record before its worker did. An empty block means that nobody waits.
    struct Waiting
    {
        std::shared_ptr<TBDispatchQueue> queue;
        std::function<void(const Application &)> block;
    };
    // Guards both lists. For one index at most one of them holds something: the finished
    // application or the block waiting for it.
    std::mutex _mutex;
    std::vector<Application> _applications;
    std::vector<Waiting> _waiting;
};

TNCloudKitAbstractModelAdapter::TNCloudKitAbstractModelAdapter(std::shared_ptr<TrackNetworkModelManager> modelManager)
    : _modelManager(std::move(modelManager))
{
    HVEnsureNotNil(_modelManager);
}

TNCloudKitAbstractModelAdapter::~TNCloudKitAbstractModelAdapter() = default;

void TNCloudKitAbstractModelAdapter::dispose()
{
    _modelManager.reset();
}

std::shared_ptr<TBDispatchQueue> TNCloudKitAbstractModelAdapter::dispatchQueue() const
{
    // A disposed adapter still names a queue, so that callers hopping onto it do not fail.
    return _modelManager ? _modelManager->dispatchQueue() : TBDispatchQueue::mainQueue();
}

void TNCloudKitAbstractModelAdapter::ensureOnDispatchQueue(const char *function) const
{
    if (!dispatchQueue()->isCurrentDispatchQueue())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 (%2)")
                         .arg(QStringLiteral("self.dispatchQueue.isCurrentQueue"), QString::fromUtf8(function)));
}

TNCloudKitModelAdapter::ModelObjectList
TNCloudKitAbstractModelAdapter::modelObjectsModifiedSince(const std::optional<platform::Date> &)
{
    return {};
}

QStringList TNCloudKitAbstractModelAdapter::modelObjectIDsDeletedSince(const std::optional<platform::Date> &)
{
    return {};
}

TNCloudKitModelAdapter::ModelObjectPtr TNCloudKitAbstractModelAdapter::modelObjectWithIdentifier(const QString &)
{
    return nullptr;
}

platform::ManagedObjectPtr TNCloudKitAbstractModelAdapter::modelDeletionObjectWithIdentifier(const QString &identifier)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    if (!_modelManager)
        return nullptr;
    platform::ManagedObjectPtr deletion = _modelManager->deletedObjectEntryWithIdentifier(identifier);
    if (deletion) {
        // The sync manager reads and moves the deletion's date and pairs it by identifier.
        HVEnsure(deletion->entity() && deletion->entity()->hasProperty(QStringLiteral("modificationDate")));
        HVEnsure(deletion->entity() && deletion->entity()->hasProperty(QStringLiteral("identifier")));
    }
    return deletion;
}

void TNCloudKitAbstractModelAdapter::modelObjectsToRecordsMapped(const ModelObjectList &modelObjects, const QString &zoneID,
                                                                 RecordsCompletionHandler completionHandler)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    if (!HVEnsureNotNil(completionHandler))
        return;
    // Filled here on the model's queue and from then on only read, which is why the workers need
    // no lock for it.
    auto prepared = std::make_shared<QList<PreparedRecord>>();
    for (const ModelObjectPtr &object : modelObjects) {
        // An object on its way out has nothing left to upload.
        if (object && object->isBeingDeleted())
            continue;
        // The result can be shorter than the input: of five objects, one being deleted and one
        // without a record leave three records, in their old order. A null object is not skipped
        // above, so an override of preparedRecordForModelObject() has to expect one.
        if (std::optional<PreparedRecord> record = preparedRecordForModelObject(object, zoneID))
            prepared->append(std::move(*record));
    }
    // Held from here on, because dispatchQueue() would answer the main queue if the adapter were
    // disposed while the workers are encoding.
    const auto queue = dispatchQueue();
    // One slot for each prepared record, sized in advance: the workers write to different elements
    // of a vector that does not grow, so they need no lock.
    auto payloads = std::make_shared<std::vector<QByteArray>>(std::size_t(prepared->size()));
    runOnWorkers(
        payloads->size(), [prepared, payloads](std::size_t index) { (*payloads)[index] = prepared->at(qsizetype(index)).encodePayload(); },
        [prepared, payloads, queue, completionHandler] {
            RecordList records;
            records.reserve(prepared->size());
            for (qsizetype index = 0; index < prepared->size(); ++index) {
                platform::CloudRecord record = prepared->at(index).record;
                // An empty payload leaves the record without its "data" asset. The record is still
                // handed over, and the error given to the completion handler is null in that case
                // too.
                if (!payloads->at(std::size_t(index)).isEmpty())
                    record.assets.insert(QStringLiteral("data"), payloads->at(std::size_t(index)));
                records.append(std::move(record));
            }
            queue->asynchronouslyDispatchBlock([completionHandler, records] { completionHandler(records, platform::Error()); });
        });
}

void TNCloudKitAbstractModelAdapter::updateModelWithRecords(const RecordList &records,
                                                            ModelObjectsCompletionHandler completionHandler)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    if (!HVEnsureNotNil(completionHandler))
        return;
    auto results = std::make_shared<VisitResults<ModelObjectPtr>>();
    const auto queue = dispatchQueue();
    std::shared_ptr<DecodedRecords> decoded;
    {
        // The lock covers the decoding and its names together, since prepareRecords() replaces
        // both. Results are found by position, so the same records in another order do not match:
        // prepared as A, B and asked for as B, A, they are decoded again. Names alone are
        // compared, so the caller must pass the contents it prepared.
        std::lock_guard lock(_preparedMutex);
        if (_prepared && _preparedNames == namesOf(records))
            decoded = _prepared;
        // Dropped whether it matched or not. A visit empties the slots as it goes, so a second
        // visit could not use the same decoding.
        _prepared.reset();
        _preparedNames.clear();
    }
    if (!decoded)
        decoded = decodedRecords(records);
    // The enumeration moves on when `next` is called, and that happens after the outcome of the
    // current record is stored. This keeps the model steps one after another and the results in
    // record order, however the workers finish.
    NSRangeAsynchronouslyEnumerate(
        NSRange{0, std::size_t(records.size())},
        [decoded, results, queue](std::size_t index, const NSRangeContinuation &next) {
            decoded->whenDecoded(index, queue, [results, queue, next](const RecordApplication &application) {
                application([results, queue, next](const ModelObjectPtr &object, const platform::Error &error) {
                    // The application may report from any thread, so the lists are touched after a
                    // step back onto the model's queue. A failed record continues just as a good
                    // one does; its error is kept in the results.
                    queue->asynchronouslyDispatchBlock([results, next, object, error] {
                        if (object)
                            results->values.append(object);
                        if (!error.isNull() && results->firstError.isNull())
                            results->firstError = error;
                        next(false, platform::Error());
                    });
                });
            });
        },
        [results, completionHandler](bool, const platform::Error &) {
            completionHandler(results->values, results->firstError);
        });
}

void TNCloudKitAbstractModelAdapter::prepareRecords(const RecordList &records)
{
    // The decoding starts before the lock is taken, so the lock is held just for the exchange. An
    // earlier preparation that was not picked up is replaced; its workers finish into their own
    // DecodedRecords, which their blocks keep alive.
    std::shared_ptr<DecodedRecords> decoded = decodedRecords(records);
    std::lock_guard lock(_preparedMutex);
    _prepared = std::move(decoded);
    _preparedNames = namesOf(records);
}

std::shared_ptr<TNCloudKitAbstractModelAdapter::DecodedRecords> TNCloudKitAbstractModelAdapter::decodedRecords(const RecordList &records)
{
    auto decoded = std::make_shared<DecodedRecords>(std::size_t(records.size()));
    // Keeps the adapter alive until the workers are done, as decodedRecord() is called on it from
    // their threads. The adapter must be owned by a shared_ptr, or this call throws.
    auto self = shared_from_this();
    // Returns while the decoding is still going on. Nothing is left to do at the end, since
    // whenDecoded() picks up the results singly.
    runOnWorkers(
        std::size_t(records.size()),
        [self, records, decoded](std::size_t index) { decoded->decoded(index, self->decodedRecord(records.at(qsizetype(index)))); },
        [] {});
    return decoded;
}

std::optional<TNCloudKitAbstractModelAdapter::PreparedRecord>
TNCloudKitAbstractModelAdapter::preparedRecordForModelObject(const ModelObjectPtr &, const QString &)
{
    return std::nullopt;
}

TNCloudKitAbstractModelAdapter::RecordApplication TNCloudKitAbstractModelAdapter::decodedRecord(const platform::CloudRecord &record)
{
    // The rest runs later, so it holds the adapter and a copy of the record rather than the
    // reference.
    auto self = shared_from_this();
    return [self, record](const ModelObjectCompletionHandler &completionHandler) {
        self->modelObjectForRecord(record, completionHandler);
    };
}

// An override must call the completion handler for the record, with or without an object:
// updateModelWithRecords() waits for that call before it goes on to the next one.
void TNCloudKitAbstractModelAdapter::modelObjectForRecord(const platform::CloudRecord &, ModelObjectCompletionHandler)
{
}

void TNCloudKitAbstractModelAdapter::deleteModelObjectWithIdentifier(const QString &)
{
}

void TNCloudKitAbstractModelAdapter::deleteModelObjectsWithIdentifiers(const QStringList &identifiers)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    for (const QString &identifier : identifiers)
        deleteModelObjectWithIdentifier(identifier);
}

void TNCloudKitAbstractModelAdapter::saveModelObjects()
{
    const auto manager = _modelManager;
    if (!HVEnsureNotNil(manager))
        return;
    // Read now, because the block holds the manager but not the adapter. The save thus goes
    // through even if the adapter is disposed or gone by then; a failure is logged and not passed
    // to the caller.
    const QString recordType = this->recordType();
    manager->dispatchQueue()->asynchronouslyDispatchBlock([manager, recordType] {
        TBLog(QStringLiteral("Save %1...").arg(recordType));
        platform::Error error;
        manager->save(&error);
        TBLogn(QStringLiteral(" done."));
        if (!error.isNull())
            TBLogn(error.localizedDescription());
    });
}

platform::CloudRecord TNCloudKitAbstractModelAdapter::makeRecord(const ModelObjectPtr &modelObject, const QString &zoneID) const
{
    platform::CloudRecord record;
    record.recordName = modelObject->identifier();
    record.recordType = recordType();
    record.zoneID = platform::CloudRecordZoneID{zoneID};
    const QString title = modelObject->title();
    // Tests for null, not for empty: an object with an empty title still gets a "name" field, one
    // without a title gets none. The object itself must not be null.
    if (!title.isNull())
        record.fields.insert(QStringLiteral("name"), title);
    if (platform::debugEnabled()) {
        QStringList history;
        for (const QVariantMap &change : modelObject->dbg_changeHistory())
            history.append(QVariant(change).toString());
        const auto date = modelObject->modificationDate();
        HVTrace(QStringLiteral("Serialize local>remote: %1 %2 %3")
                    .arg(modelObject->identifier(),
                         date ? QString::number(date->timeIntervalSinceReferenceDate(), 'f', 3) : QStringLiteral("(null)"),
                         history.join(QStringLiteral(", "))));
    }
    return record;
}

QByteArray TNCloudKitAbstractModelAdapter::payloadOfRecord(const platform::CloudRecord &record)
{
    const QVariant data = record.objectForKey(QStringLiteral("data"));
    // An absent value is an invalid QVariant and fails this test, as does a value of another type.
    // An empty QByteArray passes and is returned as it is.
    if (data.metaType().id() != QMetaType::QByteArray) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("record[\"data\"]")));
        return {};
    }
    return data.toByteArray();
}

// ---- Session tokens ----

void TNCloudKitAbstractModelAdapter::storeSessionTokens(const QVariant &tokens, const QString &key)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    if (!HVEnsureNotNil(key) || !_modelManager)
        return;
    // An invalid value means that there are no tokens any more, so the stored entry is removed
    // instead of being overwritten.
    if (!tokens.isValid()) {
        resetSessionTokensForKey(key);
        return;
    }
    platform::Error error;
    const QByteArray archive = platform::ObjectGraphCoder::archivedData(tokens, &error);
    // When archiving fails, the tokens stored before stay in place.
    if (archive.isEmpty()) {
        HVTrace(QStringLiteral("tokens not archived: %1").arg(error.localizedFailureReason()));
        return;
    }
    // The setting is a string and the archive is raw bytes, so it is written as Base64, which is
    // pure ASCII and survives the Latin-1 conversion both ways.
    const QString text = QString::fromLatin1(archive.toBase64());
    const auto manager = _modelManager;
    // The caller is expected to be on this queue already, so this relies on a synchronous dispatch
    // running at once there instead of waiting for itself.
    manager->dispatchQueue()->synchronouslyDispatchBlock([&] { manager->setString(text, key, SessionTokensCategory); });
}

QVariant TNCloudKitAbstractModelAdapter::restoreSessionTokensForKey(const QString &key)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    if (!HVEnsureNotNil(key) || !_modelManager)
        return {};
    const auto manager = _modelManager;
    QString text;
    manager->dispatchQueue()->synchronouslyDispatchBlock([&] { text = manager->stringForKey(key, SessionTokensCategory); });
    if (text.isEmpty())
        return {};
    // Without the abort flag Qt skips characters that are not Base64 and would give back altered
    // bytes. With it, damaged text is refused and the caller sees the same invalid value as when
    // nothing is stored.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        HVTrace(QStringLiteral("tokens of %1 are no Base64 text").arg(key));
        return {};
    }
    platform::Error error;
    const QVariant tokens = platform::ObjectGraphCoder::unarchivedObject(*decoded, {ServerChangeTokenClassName}, &error);
    if (!tokens.isValid())
        HVTrace(QStringLiteral("tokens of %1 not decoded: %2").arg(key, error.localizedFailureReason()));
    return tokens;
}

void TNCloudKitAbstractModelAdapter::resetSessionTokensForKey(const QString &key)
{
    const auto manager = _modelManager;
    if (!HVEnsureNotNil(key) || !manager)
        return;
    manager->dispatchQueue()->synchronouslyDispatchBlock([&] { manager->removeSettingForKey(key, SessionTokensCategory); });
}
