/*
 * Carries landmarks between the model and their cloud records. Outgoing, changed landmarks are
 * listed and each is turned into a record with an encoder for its payload. Incoming, a record is
 * decoded first, away from the model, into a function that later applies the result on the model's
 * queue. Applying may find the place occupied; the occupant is then deleted and the same item goes
 * through once more. The model manager is fetched anew by each operation and may be null: lists
 * then come back empty and deletions do nothing.
 */
#include "TNCloudKitLandmarkModelAdapter.h"

#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"
#include "TBDispatchQueue.h"
#include "TNImportLandmark.h"
#include "TNLandmark.h"
#include "TNModelSerialisation.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Store/ManagedObjectContext.h"

TNCloudKitModelAdapter::ModelObjectList
TNCloudKitLandmarkModelAdapter::modelObjectsModifiedSince(const std::optional<platform::Date> &date)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    ModelObjectList objects;
    if (!modelManager())
        return objects;
    for (const auto &landmark : modelManager()->allLandmarksModifiedSince(date))
        objects.append(landmark);
    return objects;
}

QStringList TNCloudKitLandmarkModelAdapter::modelObjectIDsDeletedSince(const std::optional<platform::Date> &date)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    return modelManager() ? modelManager()->deletedLandmarkIDsSince(date) : QStringList();
}

TNCloudKitModelAdapter::ModelObjectPtr TNCloudKitLandmarkModelAdapter::modelObjectWithIdentifier(const QString &identifier)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    if (!modelManager())
        return nullptr;
    // An object of another type gives nullptr, just as an unknown identifier does, so callers have
    // one case to test.
    return std::dynamic_pointer_cast<TNLandmark>(modelManager()->landmarkWithIdentifier(identifier));
}

std::optional<TNCloudKitAbstractModelAdapter::PreparedRecord>
TNCloudKitLandmarkModelAdapter::preparedRecordForModelObject(const ModelObjectPtr &modelObject, const QString &zoneID)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    // The cast gives null both for a null object and for one that is no landmark; either way no
    // record is made.
    const auto landmark = std::dynamic_pointer_cast<TNLandmark>(modelObject);
    if (!HVEnsureNotNil(landmark))
        return std::nullopt;
    return PreparedRecord{makeRecord(landmark, zoneID), TNModelSerialisation::payloadEncoderForLandmark(landmark)};
}

void TNCloudKitLandmarkModelAdapter::modelObjectForRecord(const platform::CloudRecord &record,
                                                          ModelObjectCompletionHandler completionHandler)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    if (!HVEnsureNotNil(completionHandler))
        return;
    // Decoded here, where a batch decodes its records ahead on the workers.
    decodedRecord(record)(completionHandler);
}

// Unlike its neighbours this has no queue check, since it may run on a worker. It must therefore
// read nothing but the record; whatever needs the model belongs in the returned function.
TNCloudKitAbstractModelAdapter::RecordApplication TNCloudKitLandmarkModelAdapter::decodedRecord(const platform::CloudRecord &record)
{
    const QByteArray data = payloadOfRecord(record);
    HVEnsureNotNil(data);
    std::shared_ptr<TNImportLandmark> item = TNModelSerialisation::importLandmarkFromData(data);
    HVEnsureNotNil(item);
    // The captured pointer keeps the adapter alive until the function has run, however long after
    // decoding that is. It requires the adapter to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<TNCloudKitLandmarkModelAdapter>(shared_from_this());
    return [self, item](const ModelObjectCompletionHandler &completionHandler) {
        self->ensureOnDispatchQueue(Q_FUNC_INFO);
        self->applyItem(item, MaximumReplacements, completionHandler);
    };
}

void TNCloudKitLandmarkModelAdapter::applyItem(const std::shared_ptr<TNImportLandmark> &item, int replacementsLeft,
                                               ModelObjectCompletionHandler completionHandler)
{
    const auto manager = modelManager();
    if (!HVEnsureNotNil(manager)) {
        // Without a manager the handler is still called, with neither object nor error, so a
        // caller waiting for its answer can go on.
        completionHandler(nullptr, platform::Error());
        return;
    }
    auto self = std::static_pointer_cast<TNCloudKitLandmarkModelAdapter>(shared_from_this());
    // The reader leaves the item as it was when the place is taken: it is applied again as it is.
    TNModelSerialisation::applyImportLandmark(
        item, manager,
        [self, manager, item, replacementsLeft, completionHandler](const std::shared_ptr<TNLandmark> &landmark,
                                                                   const platform::Error &error) {
            // Exactly one branch runs, so the handler is answered once. With replacementsLeft 1
            // and the place taken, the occupant goes and the item is applied with 0 left; if the
            // place is taken again, replacedOccupant() returns false and the handler gets that
            // error.
            if (self->replacedOccupant(error, replacementsLeft, manager))
                self->applyItem(item, replacementsLeft - 1, completionHandler);
            else
                completionHandler(landmark, error);
        });
}

bool TNCloudKitLandmarkModelAdapter::replacedOccupant(const platform::Error &error, int replacementsLeft,
                                                      const std::shared_ptr<TrackNetworkModelManager> &manager)
{
    // The domain is compared as well, because an error code has a meaning only within its domain.
    const bool placeTaken =
        error.code() == TNModelSerialisation::LandmarkPlaceTakenError && error.domain() == TNModelSerialisation::errorDomain();
    // A place that stays taken after the replacement (a landmark that cannot go) ends the attempt
    // with the error rather than trying for ever.
    if (!placeTaken || replacementsLeft <= 0)
        return false;
    // The reader names the occupant and the place in the error's user info. The occupant is stored
    // as a platform::ObjectPtr and must be read as that type before the cast; a missing entry
    // gives null.
    const auto existingLandmark =
        std::dynamic_pointer_cast<TNLandmark>(error.userInfo().value(QStringLiteral("landmark")).value<platform::ObjectPtr>());
    const auto coordinate = error.userInfo().value(QStringLiteral("coordinate")).value<CLLocationCoordinate2D>();
    HVEnsureNotNil(existingLandmark);
    HVEnsure(GeoLocationCoordinate2DIsValid(coordinate));
    if (existingLandmark) {
        manager->deleteLandmark(existingLandmark);
        // Carries the deletion through the context now, so that the check below and the next
        // attempt meet the model without the occupant.
        manager->managedObjectContext()->processPendingChanges();
    }
    if (!manager->canAddLandmarkAtCoordinate(coordinate))
        HVDebugBreak(
            QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[self.modelManager canAddLandmarkAtCoordinate:coordinate]")));
    // True even if the place is still not free: the next attempt then fails with no replacements
    // left, and its error reaches the handler.
    return true;
}

void TNCloudKitLandmarkModelAdapter::deleteModelObjectWithIdentifier(const QString &identifier)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    if (!identifier.startsWith(identifierPrefix()))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[identifier hasPrefix:self.identifierPrefix]")));
    if (!modelManager())
        return;
    // Looked up by identifier first, so one that finds no landmark leaves the model unchanged.
    if (const auto landmark = std::dynamic_pointer_cast<TNLandmark>(modelObjectWithIdentifier(identifier)))
        modelManager()->deleteLandmark(landmark);
}
