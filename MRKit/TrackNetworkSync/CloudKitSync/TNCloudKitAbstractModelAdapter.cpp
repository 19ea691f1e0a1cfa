#include "TNCloudKitAbstractModelAdapter.h"

#include "HVAbstractManagedObject.h"
#include "HVDebug.h"
#include "HVRange.h"
#include "HVTraceLog.h"
#include "TBDispatchQueue.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObjectGraphCoder.h"
#include "Platform/Store/EntityDescription.h"

namespace {

// The lists a visit fills, touched only on the model's queue.
template<typename T>
struct VisitResults
{
    QList<T> values;
    platform::Error firstError;
};

} // namespace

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
    auto results = std::make_shared<VisitResults<platform::CloudRecord>>();
    auto self = shared_from_this();
    const auto queue = dispatchQueue();
    NSRangeAsynchronouslyEnumerate(
        NSRange{0, std::size_t(modelObjects.size())},
        [self, modelObjects, zoneID, results, queue](std::size_t index, const NSRangeContinuation &next) {
            const ModelObjectPtr &object = modelObjects.at(qsizetype(index));
            // An object on its way out has nothing left to upload.
            if (object && object->isBeingDeleted()) {
                next(false, platform::Error());
                return;
            }
            self->recordForModelObject(object, zoneID, [results, queue, next](const std::optional<platform::CloudRecord> &record,
                                                                              const platform::Error &error) {
                queue->asynchronouslyDispatchBlock([results, next, record, error] {
                    if (record)
                        results->values.append(*record);
                    if (!error.isNull() && results->firstError.isNull())
                        results->firstError = error;
                    next(false, platform::Error());
                });
            });
        },
        [results, completionHandler](bool, const platform::Error &) {
            completionHandler(results->values, results->firstError);
        });
}

void TNCloudKitAbstractModelAdapter::updateModelWithRecords(const RecordList &records,
                                                            ModelObjectsCompletionHandler completionHandler)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    if (!HVEnsureNotNil(completionHandler))
        return;
    auto results = std::make_shared<VisitResults<ModelObjectPtr>>();
    auto self = shared_from_this();
    const auto queue = dispatchQueue();
    NSRangeAsynchronouslyEnumerate(
        NSRange{0, std::size_t(records.size())},
        [self, records, results, queue](std::size_t index, const NSRangeContinuation &next) {
            self->modelObjectForRecord(records.at(qsizetype(index)),
                                       [results, queue, next](const ModelObjectPtr &object, const platform::Error &error) {
                                           queue->asynchronouslyDispatchBlock([results, next, object, error] {
                                               if (object)
                                                   results->values.append(object);
                                               if (!error.isNull() && results->firstError.isNull())
                                                   results->firstError = error;
                                               next(false, platform::Error());
                                           });
                                       });
        },
        [results, completionHandler](bool, const platform::Error &) {
            completionHandler(results->values, results->firstError);
        });
}

void TNCloudKitAbstractModelAdapter::recordForModelObject(const ModelObjectPtr &, const QString &, RecordCompletionHandler)
{
}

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
    if (!tokens.isValid()) {
        resetSessionTokensForKey(key);
        return;
    }
    platform::Error error;
    const QByteArray archive = platform::ObjectGraphCoder::archivedData(tokens, &error);
    if (archive.isEmpty()) {
        HVTrace(QStringLiteral("tokens not archived: %1").arg(error.localizedFailureReason()));
        return;
    }
    const QString text = QString::fromLatin1(archive.toBase64());
    const auto manager = _modelManager;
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
