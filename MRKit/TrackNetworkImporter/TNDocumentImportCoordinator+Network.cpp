// Turning import items into entities of the track network, and the geographic attributes of
// routes and landmarks.
#include "TNDocumentImportCoordinator.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationRegion.h"
#include "GeoSRTMService.h"
#include "GeoToponym.h"
#include "GeoToponymService.h"
#include "HVDebug.h"
#include "HVDispatchStackSemaphore.h"
#include "HVTraceLog.h"
#include "MRKitLocalizer.h"
#include "TBDispatchQueue.h"
#include "TBMainQueueHandler.h"
#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include <cmath>

namespace TNDocumentImportCoordinatorNetwork {

constexpr double NoAltitude = -9999999.999999;

bool isMissingText(const QString &text)
{
    return text.isEmpty();
}

bool isNewer(const std::optional<platform::Date> &itemDate, const std::optional<platform::Date> &storedDate)
{
    if (!itemDate)
        return false;
    return !storedDate || *storedDate < *itemDate;
}

bool hasValue(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// The item's values over those the entity has now: a value the file lacks keeps the stored one.
void overlayBase(const TNAbstractImportItem &from, TNAbstractImportItem &into)
{
    into.setModificationDate(from.modificationDate());
    if (!from.title().isNull())
        into.setTitle(from.title());
    if (!from.comment().isNull())
        into.setComment(from.comment());
}

void overlayLandmark(const TNImportLandmark &from, TNImportLandmark &into)
{
    overlayBase(from, into);
    into.setCoordinate(from.coordinate());
    if (hasValue(from.altitude()))
        into.setAltitude(from.altitude());
    if (hasValue(from.perimeter()))
        into.setPerimeter(from.perimeter());
    if (!from.toponym().isNull())
        into.setToponym(from.toponym());
    if (hasValue(from.type()))
        into.setType(from.type());
    if (hasValue(from.displayZoomLevel()))
        into.setDisplayZoomLevel(from.displayZoomLevel());
    if (hasValue(from.qualifiedForActivities()))
        into.setQualifiedForActivities(from.qualifiedForActivities());
    if (from.color().isValid())
        into.setColor(from.color());
    if (hasValue(from.flagged()))
        into.setFlagged(from.flagged());
    if (hasValue(from.rating()))
        into.setRating(from.rating());
    if (!from.collectionName().isNull())
        into.setCollectionName(from.collectionName());
}

void overlayCollection(const TNImportCollection &from, TNImportCollection &into)
{
    overlayBase(from, into);
    // A file makes a dynamic collection static only by saying so; a predicate only comes along
    // with a dynamic collection.
    if (hasValue(from.isDynamic()))
        into.setIsDynamic(from.isDynamic());
    if (from.predicate())
        into.setPredicate(from.predicate());
}

} // namespace TNDocumentImportCoordinatorNetwork

using namespace TNDocumentImportCoordinatorNetwork;

bool TNDocumentImportCoordinator::updatesToponym(int options)
{
    return options == GeoAttributesAll || (options & GeoAttributesToponym) != 0;
}

bool TNDocumentImportCoordinator::updatesAltitude(int options)
{
    return options == GeoAttributesAll || (options & GeoAttributesAltitude) != 0;
}

void TNDocumentImportCoordinator::addImportRoute(const TNImportRoutePtr &importRoute,
                                                 const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                                                 const AddCallback &callback)
{
    HVEnsureNotNil(importRoute);
    if (!HVEnsureNotNil(modelManager) || !importRoute) {
        if (callback)
            callback(nullptr, {});
        return;
    }
    HVEnsure(!modelManager->dispatchQueue() || modelManager->dispatchQueue()->isCurrentQueue());

    // A landmark that cannot be placed is told of; the route and the other landmarks come in.
    platform::Error landmarksError;
    if (importRoute->waypoints() && !importRoute->waypoints()->isEmpty())
        landmarksError = addImportLandmarks(*importRoute->waypoints(), modelManager);
    if (importRoute->collections() && !importRoute->collections()->isEmpty())
        addImportCollections(*importRoute->collections(), modelManager);

    const QString identifier = importRoute->identifier();
    if (modelManager->routeWithIdentifier(identifier)
        || !HVAbstractManagedObject::isNativeUniqueIdentifier(identifier, TNRoute::entityName()))
        importRoute->setIdentifier(HVAbstractManagedObject::createUniqueIdentifier(TNRoute::entityName()));

    auto route = modelManager->addRoute();
    if (!HVEnsureNotNil(route)) {
        if (callback)
            callback(nullptr, {});
        return;
    }
    importRoute->migrateTo(route.get());
    if (isMissingText(route->title()))
        route->setTitle(MRKitLocalizer::localizedStringForKey(QStringLiteral("untitled")));

    HVTrace(QStringLiteral("updateIfRequiredToponymForRoute"));
    updateIfRequiredToponymForRoute(route);
    if (callback)
        callback(route, landmarksError);
}

void TNDocumentImportCoordinator::addImportCollections(const TNImportCollectionList &importCollections,
                                                       const std::shared_ptr<TrackNetworkModelManager> &modelManager)
{
    if (!HVEnsureNotNil(modelManager))
        return;
    for (const TNImportCollectionPtr &importCollection : importCollections) {
        if (!HVEnsureNotNil(importCollection))
            continue;
        HVEnsure(!importCollection->isDisposed());
        HVEnsure(!importCollection->identifier().isEmpty());
        if (auto collection = modelManager->collectionWithIdentifier(importCollection->identifier())) {
            // A file merges only what is newer than the stored collection, and only the values it
            // has: an older copy of a collection must not undo later edits.
            if (!isNewer(importCollection->modificationDate(), collection->modificationDate()))
                continue;
            // The stored values, a dynamic collection's predicate included, under the file's.
            auto merged = std::make_shared<TNImportCollection>();
            merged->migrateFrom(collection.get());
            overlayCollection(*importCollection, *merged);
            merged->mergeTo(collection.get());
        } else {
            auto added = modelManager->addCollection();
            if (HVEnsureNotNil(added))
                importCollection->migrateTo(added.get());
        }
    }
}

platform::Error TNDocumentImportCoordinator::addImportLandmarks(const TNImportLandmarkList &importLandmarks,
                                                                const std::shared_ptr<TrackNetworkModelManager> &modelManager)
{
    if (!HVEnsureNotNil(modelManager))
        return {};
    QStringList withoutPosition;
    for (const TNImportLandmarkPtr &importLandmark : importLandmarks) {
        if (!HVEnsureNotNil(importLandmark))
            continue;
        HVEnsure(!importLandmark->isDisposed());
        // A position that is no number would be stored as some other place, or move a stored
        // landmark there.
        if (!TrackNetworkModelManager::isStorableCoordinate(importLandmark->coordinate())) {
            withoutPosition.append(importLandmark->title().isEmpty() ? importLandmark->identifier()
                                                                      : importLandmark->title());
            continue;
        }
        HVEnsure(GeoLocationCoordinate2DIsValid(importLandmark->coordinate()));
        HVEnsure(!importLandmark->identifier().isEmpty());
        if (auto landmark = std::dynamic_pointer_cast<TNLandmark>(
                modelManager->landmarkWithIdentifier(importLandmark->identifier()))) {
            if (!isNewer(importLandmark->modificationDate(), landmark->modificationDate()))
                continue;
            auto merged = TNImportLandmark::importLandmarkWithLandmark(landmark.get());
            overlayLandmark(*importLandmark, *merged);
            merged->mergeTo(landmark.get());
        } else if (modelManager->canAddLandmarkAtCoordinate(importLandmark->coordinate())) {
            auto added = modelManager->addLandmarkAtCoordinate(importLandmark->coordinate());
            if (HVEnsureNotNil(added))
                importLandmark->migrateTo(added.get());
        } else {
            HVTrace(QStringLiteral("cannot add landmark at duplicate location"));
            HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("importLandmark"),
                                                   QString::asprintf("%p", static_cast<const void *>(importLandmark.get())),
                                                   importLandmark->identifier()));
        }
    }
    if (withoutPosition.isEmpty())
        return {};
    for (QString &name : withoutPosition)
        name = QStringLiteral("“%1”").arg(name);
    QVariantMap userInfo;
    userInfo.insert(platform::Error::LocalizedDescriptionKey,
                    MRKitLocalizer::localizedStringForKey(QStringLiteral("landmarksWithoutPosition"))
                        .replace(QLatin1String("%@"), withoutPosition.join(QStringLiteral(", "))));
    return platform::Error(platform::Error::CocoaDomain, FileReadUnknownError, userInfo);
}

void TNDocumentImportCoordinator::updateIfRequiredToponymForRoute(const std::shared_ptr<TNRoute> &route)
{
    if (!HVEnsureNotNil(route))
        return;
    if (isMissingText(route->toponym()))
        updateGeoAttributesForRoute(route, GeoAttributesToponym);
}

void TNDocumentImportCoordinator::updateGeoAttributesForRoute(const std::shared_ptr<TNRoute> &route, int options)
{
    HVEnsureNotNil(route);
    if (updatesToponym(options)) {
        const GeoLocationRegion region = route ? route->coordinateRegion() : GeoLocationRegionZero;
        if (route && GeoLocationCoordinate2DIsValid(region.center)) {
            if (isMissingText(route->toponym())) {
                route->undoRegistrationDisabled(
                    [&] { route->setToponym(MRKitLocalizer::localizedStringForKey(QStringLiteral("unknown"))); });
            }
            std::weak_ptr<TNRoute> weakRoute = route;
            GeoToponymService::sharedInstance()->toponymForCoordinate(
                region.center, nullptr, [weakRoute](const GeoToponymPtr &toponym, const platform::Error &) {
                    HVEnsure(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
                    auto route = weakRoute.lock();
                    if (!route || route->isDisposed() || !toponym || isMissingText(toponym->toponym()))
                        return;
                    if (toponym->toponym() == route->toponym())
                        return;
                    route->undoRegistrationDisabled([&] { route->setToponym(toponym->toponym()); });
                });
        }
    }
    if (updatesAltitude(options) && route) {
        auto updater = altitudeUpdater();
        if (auto track = route->track(); track && updater) {
            updater->cancelUpdates();
            updater->asyncUpdateAltitudeForTrack(track);
        }
    }
}

void TNDocumentImportCoordinator::updateGeoAttributesForLandmark(const std::shared_ptr<TNLandmark> &landmark, int options,
                                                                 const ErrorBlock &block)
{
    if (!HVEnsureNotNil(landmark))
        return;
    auto counter = HVDispatchStackSemaphore::semaphoreWithLabel(QStringLiteral("updateGeoAttributesForLandmark:options:block:"));
    const CLLocationCoordinate2D coordinate = landmark->coordinate();
    if (updatesToponym(options)) {
        if (isMissingText(landmark->toponym())) {
            landmark->undoRegistrationDisabled(
                [&] { landmark->setToponym(MRKitLocalizer::localizedStringForKey(QStringLiteral("unknown"))); });
        }
        counter->push();
        // The landmark is the main thread's: the services hold their handlers only through
        // references that run them, and let them go, on the main queue.
        GeoToponymService::sharedInstance()->toponymForCoordinate(
            coordinate, nullptr,
            TBMainQueueHandler<GeoToponymService::CompletionHandler>(
                [landmark, counter](const GeoToponymPtr &toponym, const platform::Error &) {
                    if (!landmark->isDisposed() && toponym && !isMissingText(toponym->toponym()))
                        landmark->undoRegistrationDisabled([&] { landmark->setToponym(toponym->toponym()); });
                    counter->pop();
                }));
    }
    if (updatesAltitude(options)) {
        counter->push();
        GeoSRTMService::defaultService()->altitudeForCoordinate(
            coordinate, TBMainQueueHandler<GeoSRTMService::AltitudeHandler>([landmark, counter](double altitude,
                                                                                               const platform::Error &) {
                if (std::abs(altitude - NoAltitude) >= 1e-5) {
                    const QVariant stored = landmark->valueForKey(QStringLiteral("altitude"));
                    const double storedAltitude = stored.isValid() && !stored.isNull() ? stored.toDouble() : std::nan("");
                    // NaN on either side makes the comparison fail, and the new value is written.
                    if (!(std::abs(altitude - storedAltitude) < 1e-5))
                        landmark->undoRegistrationDisabled(
                            [&] { landmark->setValueForKey(altitude, QStringLiteral("altitude")); });
                }
                counter->pop();
            }));
    }
    counter->commitWithTimeout(RoutesTimeout, TBDispatchQueue::mainQueue(), [block](bool) {
        if (block)
            block({});
    });
}

void TNDocumentImportCoordinator::asyncUpdateGeoAttributesForLandmark(const std::shared_ptr<TNLandmark> &landmark, int options)
{
    updateGeoAttributesForLandmark(landmark, options, [](const platform::Error &) {});
}
