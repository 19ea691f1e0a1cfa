/*
 * Carries routes between the model and their cloud records, with decoding kept apart from applying
 * so that the costly part can run ahead on a worker. A route's record supplies two things, the
 * payload and the title in its "name" field, and both are read before the model is touched. There
 * is no second attempt here: the reader's first answer is the final one.
 */
#include "TNCloudKitRouteModelAdapter.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"
#include "TNModelSerialisation.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

TNCloudKitModelAdapter::ModelObjectList
TNCloudKitRouteModelAdapter::modelObjectsModifiedSince(const std::optional<platform::Date> &date)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    ModelObjectList objects;
    if (!modelManager())
        return objects;
    for (const auto &route : modelManager()->allRoutesModifiedSince(date))
        objects.append(route);
    return objects;
}

QStringList TNCloudKitRouteModelAdapter::modelObjectIDsDeletedSince(const std::optional<platform::Date> &date)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    return modelManager() ? modelManager()->deletedRouteIDsSince(date) : QStringList();
}

TNCloudKitModelAdapter::ModelObjectPtr TNCloudKitRouteModelAdapter::modelObjectWithIdentifier(const QString &identifier)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    return modelManager() ? modelManager()->routeWithIdentifier(identifier) : nullptr;
}

std::optional<TNCloudKitAbstractModelAdapter::PreparedRecord>
TNCloudKitRouteModelAdapter::preparedRecordForModelObject(const ModelObjectPtr &modelObject, const QString &zoneID)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    const auto route = std::dynamic_pointer_cast<TNRoute>(modelObject);
    // Null and objects of another type both end here, without a record.
    if (!HVEnsureNotNil(route))
        return std::nullopt;
    return PreparedRecord{makeRecord(route, zoneID), TNModelSerialisation::payloadEncoderForRoute(route)};
}

TNCloudKitAbstractModelAdapter::RecordApplication TNCloudKitRouteModelAdapter::decodedRecord(const platform::CloudRecord &record)
{
    const QByteArray data = payloadOfRecord(record);
    HVEnsureNotNil(data);
    // The decoded value holds the item and its measured track together. The returned function
    // keeps copies of it and of the title, so it does not need the record any more.
    const TNModelSerialisation::DecodedRoute decoded = TNModelSerialisation::decodedRouteFromData(data);
    // The title comes from the record's field, not from the payload; a record without the field
    // gives an empty title.
    const QString title = record.fields.value(QStringLiteral("name")).toString();
    auto self = std::static_pointer_cast<TNCloudKitRouteModelAdapter>(shared_from_this());
    return [self, decoded, title](const ModelObjectCompletionHandler &completionHandler) {
        self->ensureOnDispatchQueue(Q_FUNC_INFO);
        // Fetched when the function runs, not when the record is decoded: the manager may have
        // gone in between, and decoding may happen off the model's queue.
        const auto manager = self->modelManager();
        if (!HVEnsureNotNil(manager)) {
            // The handler is answered here too, with a null route and an empty error.
            completionHandler(nullptr, platform::Error());
            return;
        }
        TNModelSerialisation::applyImportRoute(
            decoded.item, title, manager,
            [completionHandler](const std::shared_ptr<TNRoute> &route, const platform::Error &error) { completionHandler(route, error); },
            decoded.measuredTrack);
    };
}

void TNCloudKitRouteModelAdapter::modelObjectForRecord(const platform::CloudRecord &record,
                                                       ModelObjectCompletionHandler completionHandler)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    // A null handler ends the call before any decoding, so the record is not applied at all.
    if (!HVEnsureNotNil(completionHandler))
        return;
    // Decoded here, where a batch decodes its records ahead on the workers.
    decodedRecord(record)(completionHandler);
}

void TNCloudKitRouteModelAdapter::deleteModelObjectWithIdentifier(const QString &identifier)
{
    ensureOnDispatchQueue(Q_FUNC_INFO);
    // A foreign prefix is reported but does not stop the call; the lookup below decides whether
    // there is a route to delete.
    if (!identifier.startsWith(identifierPrefix()))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[identifier hasPrefix:self.identifierPrefix]")));
    if (!modelManager())
        return;
    if (const auto route = std::dynamic_pointer_cast<TNRoute>(modelObjectWithIdentifier(identifier)))
        modelManager()->deleteRoute(route);
}
