/*
 * Maps landmarks of a real store to cloud records and back, so that a sync manager can run against
 * that store with a payload a test can read. Outgoing landmarks are found by date, turned into
 * records and handed to the completion handler through the main queue. Incoming records are
 * matched by identifier, applied or skipped by date, and the applied landmarks are handed back the
 * same way. Session tokens go into a hash the caller supplies, under a mutex, while a public error
 * and a batch counter let a test force a failure and see how often records arrived.
 */
#pragma once

#include "TBDispatchMainQueue.h"
#include "TNCloudKitModelAdapter.h"
#include "TNLandmark.h"
#include "TrackNetworkModelManager.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

// A landmark adapter for the sync manager's tests over a real track-network store: the record's
// "data" is a small JSON payload (title, coordinate, modification date) in place of the
// object-graph payload, and the tokens stay in memory with the device. A record is applied only
// when it is not older than the landmark it would change, as the payload reader does.
class TNTestLandmarkAdapter : public TNCloudKitModelAdapter
{
public:
    // The hash is kept as a plain pointer and not owned: it must outlive the adapter. The model
    // manager is shared.
    explicit TNTestLandmarkAdapter(std::shared_ptr<TrackNetworkModelManager> manager, QHash<QString, QVariant> *tokens)
        : _manager(std::move(manager)), _tokens(tokens)
    {
    }

    // Makes the next mapping of objects to records answer this error.
    platform::Error failNextMapping;

    ModelObjectList modelObjectsModifiedSince(const std::optional<platform::Date> &date) override
    {
        ModelObjectList objects;
        for (const auto &landmark : _manager->allLandmarksModifiedSince(date))
            objects.append(landmark);
        return objects;
    }

    QStringList modelObjectIDsDeletedSince(const std::optional<platform::Date> &date) override
    {
        return _manager->deletedLandmarkIDsSince(date);
    }

    // The record list can be shorter than the object list, since objects that are not landmarks
    // and landmarks being deleted get no record.
    void modelObjectsToRecordsMapped(const ModelObjectList &modelObjects, const QString &zoneID,
                                     RecordsCompletionHandler completionHandler) override
    {
        RecordList records;
        for (const ModelObjectPtr &object : modelObjects) {
            auto landmark = std::dynamic_pointer_cast<TNLandmark>(object);
            if (!landmark || landmark->isBeingDeleted())
                continue;
            platform::CloudRecord record;
            record.recordName = landmark->identifier();
            record.recordType = recordType();
            record.zoneID = platform::CloudRecordZoneID{zoneID};
            record.setObject(landmark->title(), QStringLiteral("name"));
            // A landmark without a modification date is written with a default-constructed one, so
            // the reader finds a number under this key in either case.
            const QJsonObject payload{{QStringLiteral("title"), landmark->title()},
                                      {QStringLiteral("latitude"), landmark->latitude()},
                                      {QStringLiteral("longitude"), landmark->longitude()},
                                      {QStringLiteral("modified"),
                                       landmark->modificationDate().value_or(platform::Date()).timeIntervalSinceReferenceDate()}};
            record.setObject(QJsonDocument(payload).toJson(QJsonDocument::Compact), QStringLiteral("data"));
            records.append(record);
        }
        // The error is taken and cleared before the answer is queued, so it reaches exactly one
        // mapping. The handler gets the records together with it.
        platform::Error error = failNextMapping;
        failNextMapping = platform::Error();
        // The block runs after this method may have returned, so it holds copies of the handler,
        // the records and the error.
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([completionHandler, records, error] {
            completionHandler(records, error);
        });
    }

    ModelObjectPtr modelObjectWithIdentifier(const QString &identifier) override
    {
        return std::dynamic_pointer_cast<HVAbstractManagedObject>(_manager->landmarkWithIdentifier(identifier));
    }

    platform::ManagedObjectPtr modelDeletionObjectWithIdentifier(const QString &identifier) override
    {
        return _manager->deletedObjectEntryWithIdentifier(identifier);
    }

    void updateModelWithRecords(const RecordList &records, ModelObjectsCompletionHandler completionHandler) override
    {
        ModelObjectList applied;
        for (const platform::CloudRecord &record : records) {
            // Data that does not parse gives an empty object: the title is then empty and the
            // numbers read as 0.
            const QJsonObject payload = QJsonDocument::fromJson(record.objectForKey(QStringLiteral("data")).toByteArray()).object();
            const platform::Date modified(payload.value(QStringLiteral("modified")).toDouble());
            auto landmark = std::dynamic_pointer_cast<TNLandmark>(_manager->landmarkWithIdentifier(record.recordName));
            // Only a strictly older record is skipped: with a landmark dated 100, a record dated
            // 99 is dropped and one dated 100 is applied again. A landmark without a date takes
            // whatever record comes.
            if (landmark && landmark->modificationDate() && modified < *landmark->modificationDate())
                continue;
            if (!landmark) {
                landmark = _manager->addLandmarkAtCoordinate(
                    {payload.value(QStringLiteral("latitude")).toDouble(), payload.value(QStringLiteral("longitude")).toDouble()});
                // The new landmark takes the record's name as its identifier, so the next record
                // of that name finds it instead of adding a second one.
                landmark->setIdentifier(record.recordName);
            }
            landmark->setTitle(payload.value(QStringLiteral("title")).toString());
            // Keeping the record's own date, not the time of arrival, makes the next comparison
            // one between dates of edits.
            landmark->setModificationDate(modified);
            applied.append(landmark);
        }
        // Counts calls, not records: a batch that is empty or skipped as a whole counts too.
        ++appliedBatches;
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([completionHandler, applied] {
            completionHandler(applied, platform::Error());
        });
    }

    void deleteModelObjectsWithIdentifiers(const QStringList &identifiers) override
    {
        for (const QString &identifier : identifiers) {
            // An identifier without a landmark gives a null cast and is passed over.
            if (auto landmark = std::dynamic_pointer_cast<TNLandmark>(_manager->landmarkWithIdentifier(identifier)))
                _manager->deleteLandmark(landmark);
        }
    }

    void saveModelObjects() override
    {
        // The block holds its own reference to the model manager, so it does not depend on the
        // adapter still being there.
        auto manager = _manager;
        TBDispatchQueue::mainQueue()->performDispatchBlock([manager] {
            platform::Error error;
            manager->save(&error);
        });
    }

    // The reset comes from the manager's queue, the others from the model's.
    void storeSessionTokens(const QVariant &tokens, const QString &key) override
    {
        std::lock_guard lock(_tokensMutex);
        // An invalid variant clears the key, after which restoring it gives an invalid variant,
        // just as for a key never stored.
        if (tokens.isValid())
            _tokens->insert(key, tokens);
        else
            _tokens->remove(key);
    }
    QVariant restoreSessionTokensForKey(const QString &key) override
    {
        std::lock_guard lock(_tokensMutex);
        return _tokens->value(key);
    }
    void resetSessionTokensForKey(const QString &key) override
    {
        std::lock_guard lock(_tokensMutex);
        _tokens->remove(key);
    }

    std::shared_ptr<TBDispatchQueue> dispatchQueue() const override { return TBDispatchQueue::mainQueue(); }
    QString recordType() const override { return QStringLiteral("Landmark"); }
    QString identifierPrefix() const override { return QStringLiteral("TNLandmark_"); }

    int appliedBatches = 0;

private:
    std::shared_ptr<TrackNetworkModelManager> _manager;
    QHash<QString, QVariant> *_tokens;
    // Belongs to this adapter, so it orders the token calls made through this one object.
    std::mutex _tokensMutex;
};
