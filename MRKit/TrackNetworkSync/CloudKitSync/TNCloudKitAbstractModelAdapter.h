#pragma once

#include "TNCloudKitModelAdapter.h"
#include "TNModelSerialisation.h"

#include <QSet>

#include <memory>
#include <mutex>

class TrackNetworkModelManager;

// What the landmark and route adapters share: the visits that turn objects into records and
// records into objects, deletion by identifier, saving, the deletion records and the session
// tokens. The operations that need a concrete type do nothing here.
//
// The visits touch the model one object after another, in the order given, on the model's
// queue; the payloads, which need only what was read there or only the record, are encoded or
// decoded side by side on worker threads in between (a first sync brings thousands of them, and
// each costs far more than its model step). The results keep the order of the objects or
// records, as one visit after another would give them.
//
// An adapter has no queue or lock of its own: the model manager's queue owns the model and
// every call, and the visits step back onto it before touching their lists.
class TNCloudKitAbstractModelAdapter : public TNCloudKitModelAdapter,
                                       public std::enable_shared_from_this<TNCloudKitAbstractModelAdapter>
{
public:
    using ModelObjectCompletionHandler = std::function<void(const ModelObjectPtr &modelObject, const platform::Error &error)>;
    // The record of an object as far as the model's queue must make it, and the encoder of its
    // payload, which needs nothing of the model any more and so runs on a worker thread.
    struct PreparedRecord
    {
        platform::CloudRecord record;
        TNModelSerialisation::PayloadEncoder encodePayload;
    };
    // What remains of applying a record once its payload is decoded: run on the model's queue.
    using RecordApplication = std::function<void(const ModelObjectCompletionHandler &completionHandler)>;

    // The settings category of the session tokens.
    static inline const QString SessionTokensCategory = QStringLiteral("TNCloudKitModelAdapter");
    // The class name under which a server change token may stand in a stored token dictionary:
    // the only class the stored tokens are read with.
    static inline const QString ServerChangeTokenClassName = QStringLiteral("CKServerChangeToken");

    explicit TNCloudKitAbstractModelAdapter(std::shared_ptr<TrackNetworkModelManager> modelManager);
    ~TNCloudKitAbstractModelAdapter() override;

    const std::shared_ptr<TrackNetworkModelManager> &modelManager() const { return _modelManager; }
    // Drops the model manager; later calls find none and do nothing.
    void dispose();

    // ---- TNCloudKitModelAdapter ----
    ModelObjectList modelObjectsModifiedSince(const std::optional<platform::Date> &date) override;
    QStringList modelObjectIDsDeletedSince(const std::optional<platform::Date> &date) override;
    void modelObjectsToRecordsMapped(const ModelObjectList &modelObjects, const QString &zoneID,
                                     RecordsCompletionHandler completionHandler) override;
    ModelObjectPtr modelObjectWithIdentifier(const QString &identifier) override;
    platform::ManagedObjectPtr modelDeletionObjectWithIdentifier(const QString &identifier) override;
    void updateModelWithRecords(const RecordList &records, ModelObjectsCompletionHandler completionHandler) override;
    void prepareRecords(const RecordList &records) override;
    void deleteModelObjectsWithIdentifiers(const QStringList &identifiers) override;
    void saveModelObjects() override;
    void storeSessionTokens(const QVariant &tokens, const QString &key) override;
    QVariant restoreSessionTokensForKey(const QString &key) override;
    void resetSessionTokensForKey(const QString &key) override;
    std::shared_ptr<TBDispatchQueue> dispatchQueue() const override;
    // None here.
    QString recordType() const override { return {}; }
    QString identifierPrefix() const override { return {}; }

    // The record of the object in the zone ("name" the title; the payload, left out when it
    // cannot be made, is encoded on a worker thread), read on the model's queue; nothing when
    // the object has no record (reported). Nothing here.
    virtual std::optional<PreparedRecord> preparedRecordForModelObject(const ModelObjectPtr &modelObject, const QString &zoneID);
    // Applies one record to the model.
    virtual void modelObjectForRecord(const platform::CloudRecord &record, ModelObjectCompletionHandler completionHandler);
    // The part of modelObjectForRecord() that needs only the record (decoding its payload), on a
    // worker thread, many records at once: it must not touch the adapter or the model. Answers
    // the rest. Here: nothing is decoded ahead, the rest is modelObjectForRecord().
    virtual RecordApplication decodedRecord(const platform::CloudRecord &record);
    // Deletes the object with the identifier when there is one.
    virtual void deleteModelObjectWithIdentifier(const QString &identifier);

protected:
    // Reports a call off the model's queue; the call goes on.
    void ensureOnDispatchQueue(const char *function) const;
    // The empty record of an object: its type, name and zone, and "name" set to the title.
    platform::CloudRecord makeRecord(const ModelObjectPtr &modelObject, const QString &zoneID) const;
    // The record's "data" when it is a payload; a null QByteArray (reported) when absent.
    static QByteArray payloadOfRecord(const platform::CloudRecord &record);

private:
    // The records of one visit as the worker threads decode them.
    class DecodedRecords;
    std::shared_ptr<DecodedRecords> decodedRecords(const RecordList &records);

    std::shared_ptr<TrackNetworkModelManager> _modelManager;
    // The decoding prepareRecords() started, and the names of its records.
    std::mutex _preparedMutex;
    std::shared_ptr<DecodedRecords> _prepared;
    QStringList _preparedNames;
};
