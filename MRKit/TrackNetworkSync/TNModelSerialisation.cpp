/*
 * Turns landmarks and routes into compressed archives and back, and applies what was read to the
 * model. Writing first copies the model object into an import item on the calling thread, then
 * archives and compresses that copy on a private serial queue. Reading inflates and decodes on the
 * same queue and then moves to the model manager's queue, where the object is looked up by
 * identifier and either merged with a newer item or added. Import items captured by the queued
 * blocks carry the data from step to step; the queue is the only state the steps share.
 */
#include "TNModelSerialisation.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "TBDispatchQueue.h"
#include "TNCollection.h"
#include "TNImportCollection.h"
#include "TNImportLandmark.h"
#include "TNImportRoute.h"
#include "TNLandmark.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Compress/Compression.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Object.h"

namespace {

const QString IdentifierInvalidReason = QStringLiteral("identifier is invalid");

// Information entries whose value is absent are left out.
platform::Error serialisationError(qint64 code, const QString &description, const QString &reason,
                                   const QList<QPair<QString, QVariant>> &entries)
{
    QVariantMap userInfo{{platform::Error::LocalizedDescriptionKey, description},
                         {platform::Error::LocalizedFailureReasonKey, reason}};
    // QVariantMap::insert replaces an existing key, so an entry using the description or reason
    // key would override the text set above.
    for (const auto &[key, value] : entries)
        if (value.isValid())
            userInfo.insert(key, value);
    return platform::Error(TNModelSerialisation::errorDomain(), code, userInfo);
}

// A null item gives an invalid variant, which serialisationError then omits, so callers can pass
// an item without checking it first.
QVariant itemVariant(const std::shared_ptr<platform::Object> &item)
{
    return item ? platform::toVariant(item) : QVariant();
}

// Runs the block at once when the caller is on the queue, else asynchronously there.
void performOnQueue(const std::shared_ptr<TBDispatchQueue> &queue, TBDispatchBlock block)
{
    // A caller already on the queue gets its result before this function returns, others get it
    // later. Code that passes a completion handler through here must cope with both.
    if (queue->isCurrentDispatchQueue())
        block();
    else
        queue->asynchronouslyDispatchBlock(std::move(block));
}

// The compressed archive of one object graph; empty (and traced) when it cannot be archived.
QByteArray payloadOf(const QVariant &root, const QString &what)
{
    platform::Error error;
    // Empty data is the sign of failure here; the error only supplies the traced reason. The
    // emptiness is passed on as it is, and it is all a caller of dataForLandmark or dataForRoute
    // has to go by, because both hand over a null error in either case.
    const QByteArray archive = platform::ObjectGraphCoder::archivedData(root, &error);
    if (archive.isEmpty()) {
        HVTrace(QStringLiteral("%1 not archived: %2").arg(what, error.localizedFailureReason()));
        return {};
    }
    return TNModelSerialisation::compressedData(archive);
}

} // namespace

QString TNModelSerialisation::errorDomain()
{
    const QString identifier = platform::Bundle::main().bundleIdentifier();
    // An error without domain would read as no error at all.
    return identifier.isEmpty() ? QStringLiteral("com.halvern.MRKit") : identifier;
}

// Created on the first call and kept for the life of the process. Being serial, it handles one
// payload at a time, in the order the blocks were queued.
std::shared_ptr<TBSerialDispatchQueue> TNModelSerialisation::dispatchQueue()
{
    static const std::shared_ptr<TBSerialDispatchQueue> queue =
        TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("TNModelSerialisation.private"));
    return queue;
}

// ---- Writing ----

void TNModelSerialisation::dataForLandmark(const std::shared_ptr<TNLandmark> &landmark,
                                           DataCompletionHandler completionHandler)
{
    if (!HVEnsureNotNil(completionHandler))
        return;
    // The handler is still called, immediately and on the caller's thread, with empty data and a
    // null error.
    if (!HVEnsureNotNil(landmark)) {
        completionHandler(QByteArray(), platform::Error());
        return;
    }
    // Made before the switch of queue, because this step reads the landmark. The queued block only
    // sees the copy, so an edit made after this call is not in the payload.
    PayloadEncoder encoder = payloadEncoderForLandmark(landmark);
    performOnQueue(dispatchQueue(), [encoder, completionHandler] { completionHandler(encoder(), platform::Error()); });
}

void TNModelSerialisation::dataForRoute(const std::shared_ptr<TNRoute> &route, DataCompletionHandler completionHandler)
{
    if (!HVEnsureNotNil(completionHandler))
        return;
    if (!HVEnsureNotNil(route)) {
        completionHandler(QByteArray(), platform::Error());
        return;
    }
    // Same split as for landmarks: the route is copied here, and only the archiving is queued.
    PayloadEncoder encoder = payloadEncoderForRoute(route);
    performOnQueue(dispatchQueue(), [encoder, completionHandler] { completionHandler(encoder(), platform::Error()); });
}

// Separates the two halves of writing. The copy is taken now, so call this where the landmark may
// be read; the returned function holds only the copy and can run later on another thread. A null
// landmark gives a function that returns empty data, so the result can be called without a check.
TNModelSerialisation::PayloadEncoder TNModelSerialisation::payloadEncoderForLandmark(const std::shared_ptr<TNLandmark> &landmark)
{
    if (!HVEnsureNotNil(landmark))
        return [] { return QByteArray(); };
    std::shared_ptr<TNImportLandmark> item = TNImportLandmark::importLandmarkWithLandmark(landmark.get());
    return [item] { return dataFromImportLandmark(item); };
}

TNModelSerialisation::PayloadEncoder TNModelSerialisation::payloadEncoderForRoute(const std::shared_ptr<TNRoute> &route)
{
    if (!HVEnsureNotNil(route))
        return [] { return QByteArray(); };
    // The item is captured by shared pointer, so it lives as long as the encoder, independent of
    // the route.
    std::shared_ptr<TNImportRoute> item = TNImportRoute::importRouteWithRoute(route.get());
    return [item] { return dataFromImportRoute(item); };
}

QByteArray TNModelSerialisation::dataFromImportLandmark(const std::shared_ptr<TNImportLandmark> &item)
{
    if (!HVEnsureNotNil(item))
        return {};
    return payloadOf(QVariant::fromValue(objectForImportLandmark(*item)), QStringLiteral("landmark"));
}

QByteArray TNModelSerialisation::dataFromImportRoute(const std::shared_ptr<TNImportRoute> &item)
{
    if (!HVEnsureNotNil(item))
        return {};
    return payloadOf(QVariant::fromValue(objectForImportRoute(*item)), QStringLiteral("route"));
}

// Data that is already gzip passes through unchanged, so calling this twice does not compress
// twice. Empty input stays empty and is not wrapped in a gzip header, which would hide the failure
// that payloadOf signals with it.
QByteArray TNModelSerialisation::compressedData(const QByteArray &archive)
{
    if (archive.isEmpty() || platform::Compression::isGzip(archive))
        return archive;
    return platform::Compression::gzip(archive);
}

// ---- Reading ----

QByteArray TNModelSerialisation::decompressedData(const QByteArray &payload, platform::Error *error)
{
    // Payloads without a gzip header are taken as plain archives, so both forms can be read.
    if (!platform::Compression::isGzip(payload))
        return payload;
    platform::DecompressionLimits limits;
    // A small gzip payload can inflate to a very large one; the limit bounds the inflated size. It
    // does not apply to the uncompressed payloads returned above.
    limits.maxSize = MaximumPayloadSize;
    return platform::Compression::gunzip(payload, error, limits);
}

QVariant TNModelSerialisation::decodedRoot(const QByteArray &data, const QSet<QString> &allowedClasses)
{
    platform::Error error;
    const QByteArray archive = decompressedData(data, &error);
    // Both conditions are needed. Null data with an error means inflating failed, whereas null
    // input that was never compressed comes back null without an error and is left for the decoder
    // to judge.
    if (archive.isNull() && !error.isNull()) {
        HVTrace(QStringLiteral("payload not inflated: %1").arg(error.localizedFailureReason()));
        return {};
    }
    const QVariant root = platform::ObjectGraphCoder::unarchivedObject(archive, allowedClasses, &error);
    if (!root.isValid())
        HVTrace(QStringLiteral("payload not decoded: %1").arg(error.localizedFailureReason()));
    return root;
}

std::shared_ptr<TNImportLandmark> TNModelSerialisation::importLandmarkFromData(const QByteArray &data)
{
    if (!HVEnsureNotNil(data))
        return nullptr;
    const QVariant root = decodedRoot(data, landmarkPayloadClasses());
    const auto object = root.value<platform::ObjectGraphObjectPtr>();
    // A root that is not an object gives a null pointer, and undecodable data an invalid root with
    // the same result, so all failures end in a null item.
    if (!object || object->className() != QLatin1String("TNImportLandmark"))
        return nullptr;
    return importLandmarkFromObject(*object);
}

std::shared_ptr<TNImportRoute> TNModelSerialisation::importRouteFromData(const QByteArray &data)
{
    if (!HVEnsureNotNil(data))
        return nullptr;
    const QVariant root = decodedRoot(data, routePayloadClasses());
    const auto object = root.value<platform::ObjectGraphObjectPtr>();
    // The allowed set also contains the nested classes, so a payload whose root is a collection
    // could decode without complaint. This check turns it away.
    if (!object || object->className() != QLatin1String("TNImportRoute"))
        return nullptr;
    return importRouteFromObject(*object);
}

TNModelSerialisation::DecodedRoute TNModelSerialisation::decodedRouteFromData(const QByteArray &data)
{
    // Both members may stay null: the item when the data is unreadable, the track when the course
    // has fewer than two locations. A course of one location gives an item without a track.
    DecodedRoute decoded;
    decoded.item = importRouteFromData(data);
    const QList<platform::Location> course = decoded.item ? decoded.item->courseLocations().value_or(QList<platform::Location>())
                                                          : QList<platform::Location>();
    // The route keeps a course of two or more locations only, and measures it with its title.
    if (course.size() >= 2) {
        decoded.measuredTrack = GeoLocationTrack::trackWithLocations(course, decoded.item->title());
        // The result is dropped on purpose: the call makes the track work out its points here,
        // before it is handed to applyImportRoute for the model.
        decoded.measuredTrack->trackPoints();
    }
    return decoded;
}

void TNModelSerialisation::landmarkFromData(const QByteArray &data, const QString &title,
                                            const std::optional<platform::Date> &mofificationDate,
                                            const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                                            LandmarkCompletionHandler completionHandler)
{
    Q_UNUSED(title);
    Q_UNUSED(mofificationDate);
    if (!HVEnsureNotNil(completionHandler))
        return;
    if (!HVEnsureNotNil(modelManager)) {
        completionHandler(nullptr, platform::Error());
        return;
    }
    // Only reports. Null data still runs through both queues, becomes a null item and ends as an
    // ImportInvalidError, so the handler is called in this case too.
    HVEnsureNotNil(data);
    // Queued even when the caller is already on this queue, so the handler does not run inside
    // this call. routeFromData differs there.
    dispatchQueue()->asynchronouslyDispatchBlock([data, modelManager, completionHandler] {
        std::shared_ptr<TNImportLandmark> item = importLandmarkFromData(data);
        HVEnsureNotNil(item);
        // The second hop is needed because applying reads and changes the model. The handler is
        // called from that queue as well.
        modelManager->dispatchQueue()->asynchronouslyDispatchBlock(
            [item, modelManager, completionHandler] { applyImportLandmark(item, modelManager, completionHandler); });
    });
}

void TNModelSerialisation::routeFromData(const QByteArray &data, const QString &title,
                                         const std::optional<platform::Date> &mofificationDate,
                                         const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                                         RouteCompletionHandler completionHandler)
{
    Q_UNUSED(mofificationDate);
    if (!HVEnsureNotNil(completionHandler))
        return;
    if (!HVEnsureNotNil(modelManager)) {
        completionHandler(nullptr, platform::Error());
        return;
    }
    HVEnsureNotNil(data);
    // Runs at once for a caller already on the queue, so decoding, and possibly applying too, can
    // finish before this method returns.
    performOnQueue(dispatchQueue(), [data, title, modelManager, completionHandler] {
        std::shared_ptr<TNImportRoute> item = importRouteFromData(data);
        performOnQueue(modelManager->dispatchQueue(), [item, title, modelManager, completionHandler] {
            applyImportRoute(item, title, modelManager, completionHandler);
        });
    });
}

// ---- Applying to the model ----

void TNModelSerialisation::applyImportLandmark(const std::shared_ptr<TNImportLandmark> &item,
                                               const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                                               const LandmarkCompletionHandler &completionHandler)
{
    // A null item and an item without an identifier take the same exit; the error carries the item
    // only when there is one.
    const QString identifier = item ? item->identifier() : QString();
    if (identifier.isEmpty()) {
        completionHandler(nullptr, serialisationError(ImportInvalidError, QStringLiteral("cannot import remote landmark"),
                                                      IdentifierInvalidReason,
                                                      {{QStringLiteral("decodeLandmark"), itemVariant(item)}}));
        return;
    }
    const CLLocationCoordinate2D coordinate = item->coordinate();
    // A position that is no number would be stored as some other place, or move the stored
    // landmark there.
    if (!TrackNetworkModelManager::isStorableCoordinate(coordinate)) {
        completionHandler(nullptr, serialisationError(ImportInvalidError, QStringLiteral("cannot import remote landmark"),
                                                      QStringLiteral("the landmark has no valid position"),
                                                      {{QStringLiteral("decodeLandmark"), itemVariant(item)}}));
        return;
    }
    // An object found under the identifier but of another class counts as not found, and the code
    // goes on to add a landmark.
    auto landmark = std::dynamic_pointer_cast<TNLandmark>(modelManager->landmarkWithIdentifier(identifier));
    if (landmark) {
        const auto itemDate = item->modificationDate();
        const auto landmarkDate = landmark->modificationDate();
        // Only a strictly newer item changes the landmark: an equal date is the same edit.
        if (itemDate && (!landmarkDate || *itemDate > *landmarkDate))
            item->mergeTo(landmark.get());
        // Hands over the stored landmark whether or not it was merged. An item dated 10:00 against
        // a landmark dated 10:05 changes nothing and still counts as success.
        completionHandler(landmark, platform::Error());
        return;
    }
    // Returns null when no landmark can be added at the coordinate, which leads to the place-taken
    // error below. On success the landmark is still blank, and migrateTo fills it from the item.
    landmark = modelManager->addLandmarkAtFreeCoordinate(coordinate);
    if (landmark) {
        item->migrateTo(landmark.get());
        completionHandler(landmark, platform::Error());
        return;
    }
    // Looked up only to name the landmark in the error. If none is found, that entry is left out
    // and the error is delivered all the same.
    const std::shared_ptr<TNLandmark> occupant = modelManager->landmarkAtCoordinate(coordinate, 3.0);
    HVEnsureNotNil(occupant);
    completionHandler(nullptr, serialisationError(LandmarkPlaceTakenError, QStringLiteral("cannot add landmark to location"),
                                                  QStringLiteral("a landmark is already existing at the given location"),
                                                  {{QStringLiteral("landmark"), itemVariant(occupant)},
                                                   {QStringLiteral("coordinate"), QVariant::fromValue(coordinate)}}));
}

void TNModelSerialisation::applyImportRoute(const std::shared_ptr<TNImportRoute> &item, const QString &title,
                                            const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                                            const RouteCompletionHandler &completionHandler,
                                            const std::shared_ptr<GeoLocationTrack> &measuredTrack)
{
    if (!item) {
        completionHandler(nullptr, serialisationError(ImportInvalidError, QStringLiteral("cannot import remote route"),
                                                      QStringLiteral("decodeRoute is invalid"),
                                                      {{QStringLiteral("title"), title.isNull() ? QVariant() : QVariant(title)}}));
        return;
    }
    // An empty identifier is not looked up; the item is rejected further down, after its
    // collections have been handled.
    std::shared_ptr<TNRoute> route = item->identifier().isEmpty() ? nullptr : modelManager->routeWithIdentifier(item->identifier());
    // Collections the route names come first, even for a route that then fails: they are
    // independent objects the user made on the other device.
    for (const auto &collectionItem : item->collections().value_or(TNImportCollectionList())) {
        if (!collectionItem || collectionItem->identifier().isEmpty())
            continue;
        // A collection that already exists stays as it is: unlike routes and landmarks, it is not
        // compared by date or merged.
        if (modelManager->collectionWithIdentifier(collectionItem->identifier()))
            continue;
        if (auto collection = modelManager->addCollection())
            collectionItem->migrateTo(collection.get());
    }
    if (item->identifier().isEmpty()) {
        completionHandler(nullptr, serialisationError(ImportInvalidError, QStringLiteral("cannot import remote route"),
                                                      IdentifierInvalidReason,
                                                      {{QStringLiteral("decodeRoute"), itemVariant(item)}}));
        return;
    }
    // If the model gives no new route, the handler receives a null route together with a null
    // error, so a caller has to check both.
    if (!route) {
        route = modelManager->addRoute();
        if (route)
            item->migrateTo(route.get());
    } else if (!route->isEditing()) {
        // Same rule as for landmarks: only a strictly newer item is merged, or any dated item when
        // the route has no date. A route being edited skips this branch, so its open edits are not
        // overwritten, and it is still returned as success.
        const auto itemDate = item->modificationDate();
        const auto routeDate = route->modificationDate();
        if (itemDate && (!routeDate || *itemDate > *routeDate))
            item->mergeTo(route.get());
    }
    // Only the course the track was measured on, shared as it was handed over, and only while
    // the route has no track of its own yet: anything else is measured by the route as usual.
    if (route && measuredTrack && !route->hasCachedTrack() && route->title() == measuredTrack->title()) {
        // Compares the storage address, not the locations. QList shares its data until one copy is
        // modified, so equal pointers and sizes prove the same course without walking it. An equal
        // course held in separate storage does not match, and the route then measures its own
        // track.
        const QList<platform::Location> course = route->courseLocations();
        if (course.size() == measuredTrack->locations().size() && course.constData() == measuredTrack->locations().constData())
            route->setTrack(measuredTrack);
    }
    completionHandler(route, platform::Error());
}
