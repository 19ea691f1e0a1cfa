#pragma once

#include "Platform/Cloud/CloudRecord.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Store/ManagedObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class HVAbstractManagedObject;
class TBDispatchQueue;

// How the cloud sync manager reaches the track-network model for one record type. The manager
// pairs local and remote changes and decides which side wins; the adapter only lists, converts,
// applies and deletes, and keeps the manager's session tokens with the model.
//
// Queues: every operation except dispatchQueue(), recordType(), identifierPrefix(),
// prepareRecords() and resetSessionTokensForKey() must be called on dispatchQueue() (the queue that owns the model:
// the main queue for the track network). Completion handlers are called exactly once, on that
// same queue. An error argument that isNull() means no error.
class TNCloudKitModelAdapter
{
public:
    using ModelObjectPtr = std::shared_ptr<HVAbstractManagedObject>;
    using ModelObjectList = QList<ModelObjectPtr>;
    using RecordList = QList<platform::CloudRecord>;
    // The records made (one per object that could be converted, possibly without "data") and
    // the first error met.
    using RecordsCompletionHandler = std::function<void(const RecordList &records, const platform::Error &error)>;
    // The model objects inserted or updated from the records and the first error met.
    using ModelObjectsCompletionHandler =
        std::function<void(const ModelObjectList &modelObjects, const platform::Error &error)>;

    // Keys of the token dictionary that the sync manager stores with storeSessionTokens():
    // "localChangeToken" holds a platform::Date, "serverChangeToken" the server's change token.
    static inline const QString LocalChangeTokenKey = QStringLiteral("localChangeToken");
    static inline const QString ServerChangeTokenKey = QStringLiteral("serverChangeToken");

    virtual ~TNCloudKitModelAdapter() = default;

    // The model objects whose modification date is strictly later than the date; all of them
    // when no date is given. Each has an identifier and a modification date.
    virtual ModelObjectList modelObjectsModifiedSince(const std::optional<platform::Date> &date) = 0;
    // Identifiers of the objects of this record type deleted after the date (all recorded
    // deletions when no date is given), from the model's deletion records.
    virtual QStringList modelObjectIDsDeletedSince(const std::optional<platform::Date> &date) = 0;
    // One record per object in the zone, made asynchronously object after object; objects being
    // deleted are passed over. The handler gets every record made and the first error: a record
    // whose payload could not be made comes without "data" and its error is reported.
    virtual void modelObjectsToRecordsMapped(const ModelObjectList &modelObjects, const QString &zoneID,
                                             RecordsCompletionHandler completionHandler) = 0;
    // The model object with the identifier, or nullptr.
    virtual ModelObjectPtr modelObjectWithIdentifier(const QString &identifier) = 0;
    // The model's deletion record with the identifier (it answers "identifier" and a settable
    // "modificationDate"), or nullptr.
    virtual platform::ManagedObjectPtr modelDeletionObjectWithIdentifier(const QString &identifier) = 0;
    // Applies the records to the model (inserting or updating objects; the newer modification
    // date wins inside the payload reader), record after record. A record that cannot be
    // applied adds no object; the handler gets the objects and the first error.
    virtual void updateModelWithRecords(const RecordList &records, ModelObjectsCompletionHandler completionHandler) = 0;
    // Starts at once, on worker threads, what applying the records needs of nothing but the
    // records (decoding their payloads), for the next updateModelWithRecords() with the same
    // records, so that the model's queue does not wait for it; may be called from any queue.
    // Nothing here.
    virtual void prepareRecords(const RecordList &records) { Q_UNUSED(records); }
    // Deletes the model objects with these identifiers, in order; unknown identifiers are passed
    // over.
    virtual void deleteModelObjectsWithIdentifiers(const QStringList &identifiers) = 0;
    // Saves the model, asynchronously on dispatchQueue() (may be called from any queue); a
    // failed save is logged and otherwise ignored.
    virtual void saveModelObjects() = 0;
    // Keeps the token dictionary under the key in the model's settings (saved with the model's
    // next save); an invalid QVariant removes the setting, as resetSessionTokensForKey() does.
    virtual void storeSessionTokens(const QVariant &tokens, const QString &key) = 0;
    // The token dictionary stored under the key; an invalid QVariant when none was stored or the
    // stored text no longer decodes.
    virtual QVariant restoreSessionTokensForKey(const QString &key) = 0;
    // Removes the tokens stored under the key; may be called from any queue.
    virtual void resetSessionTokensForKey(const QString &key) = 0;

    // The queue that owns the model and on which the operations above run.
    virtual std::shared_ptr<TBDispatchQueue> dispatchQueue() const = 0;
    // The record type of this adapter's records ("Landmark", "Route").
    virtual QString recordType() const = 0;
    // The prefix every identifier (and so every record name) of this record type begins with.
    virtual QString identifierPrefix() const = 0;
};
