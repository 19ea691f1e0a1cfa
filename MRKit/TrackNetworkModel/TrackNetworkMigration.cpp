#include "TrackNetworkMigration.h"

#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNLocation.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Array+TBExtensions.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyListValue.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QHash>

namespace TrackNetworkMigrationFile {

const QString LocationEntity = QStringLiteral("TNLocation");
const QString LandmarkEntity = QStringLiteral("TNLandmark");
const QString DeletedObjectEntity = QStringLiteral("TNDeletedObject");
const QString CollectionEntity = QStringLiteral("TNCollection");
const QString ToponymKey = QStringLiteral("toponym");
const QString IsSystemKey = QStringLiteral("isSystem");
const QString CourseKey = QStringLiteral("course");
const QString TransitLocationsKey = QStringLiteral("transitLocations_i");
const QString IdentifierKey = QStringLiteral("identifier");
const QString DurationKey = QStringLiteral("duration");
const QString CreationDateKey = QStringLiteral("creationDate");

void traceException(const void *self, const QString &name, const QString &description)
{
    _TraceLog(QStringLiteral("TrackNetworkMigration"), QStringLiteral("migrate:"), __FILE__, __LINE__,
              QStringLiteral("%1 %2 %3")
                  .arg(name, QStringLiteral("0x%1").arg(quintptr(self), 0, 16), description));
}

// The error a route's failed repair hands to the run: the exception's name as description and
// its reason as failure reason.
platform::Error errorForException(const QString &name, const QString &reason)
{
    return platform::Error(QStringLiteral("TrackNetworkMigration"), 0,
                           {{platform::Error::LocalizedDescriptionKey, name},
                            {platform::Error::LocalizedFailureReasonKey, reason}});
}

} // namespace TrackNetworkMigrationFile

platform::Date TrackNetworkMigration::dateOrReference(const std::optional<platform::Date> &date)
{
    return date.value_or(platform::Date(0.0));
}

void TrackNetworkMigration::migrate(const Completion &completion)
{
    if (!hvdebug::checkNil(_modelManager, false, "self.modelManager", "", HV_CHECK_SITE(true))) {
        if (completion)
            completion(platform::Error::withDescription(QStringLiteral("TrackNetworkMigration"), 0,
                                                        QStringLiteral("No track network to migrate")));
        return;
    }
    const quint64 version = quint64(_modelManager->integerForKey(VersionKey, Category));
    const platform::Date lastDate = dateOrReference(_modelManager->dateForKey(LastDateKey, Category));
    _results.storedVersion = qint64(version);

    // Listed unread: reading every route at once would hold this turn as long as the walk spares
    // the windows. The steps before the walk add or remove no route, so the list is the walk's.
    const QList<std::shared_ptr<TNRoute>> routes = _modelManager->allPrimitiveRoutesUnread();
    // Reading the routes changes some (derived values): the collections would follow them, and
    // the first to do so would set the system collections up at once, from every route.
    _modelManager->beginSystemCollectionsInSteps();
    const auto self = shared_from_this();
    runPieces(piecesForVersion(version, routes),
              [self, routes, lastDate, completion] { self->walk(routes, lastDate, completion); });
}

QList<TrackNetworkMigration::Piece> TrackNetworkMigration::piecesForVersion(quint64 version,
                                                                            const QList<std::shared_ptr<TNRoute>> &routes)
{
    QList<Piece> pieces;
    const auto once = [&pieces](const std::function<void()> &step) {
        pieces << [step] {
            step();
            return true;
        };
    };
    if (version < 1)
        once([this] {
            platform::Error error;
            fixRemoveLocationsWithoutPath(&error);
        });
    if (version < 4)
        once([this] {
            platform::Error error;
            fixLandmarksWithoutIdentifier(&error);
        });
    if (version < 5)
        once([this] {
            platform::Error error;
            removeDeleteEntriesWithoutIdentifier(&error);
        });
    if (version < 9)
        once([this] {
            removeSystemCollections();
            _modelManager->beginSystemCollectionsInSteps();
        });
    // The system collections (made anew by step 4, or at every later opening met for the first
    // time) fill themselves from every route: the routes are read for them a slice per turn, and
    // they are set up one per turn. Done here, before the walk, the first route the walk changes
    // does not set them up all at once.
    addSlicePieces(pieces, routes, RoutesPerSlice, [this](const QList<std::shared_ptr<TNRoute>> &slice) {
        _persistentRoutes += _modelManager->persistentRoutesAmong(slice);
    });
    pieces << [this] {
        if (!_modelManager->ensureNextSystemCollection(_persistentRoutes))
            return false;
        _persistentRoutes.clear();
        // What waited for them.
        _modelManager->updateCollectionsForGatheredRoutes();
        return true;
    };
    if (version < 9)
        once([this] { restoreSystemCollectionRoutes(); });
    if (version < 8) {
        once([this] { migrateToponymForLandmarks(); });
        addSlicePieces(pieces, routes, RoutesPerSave, [this](const QList<std::shared_ptr<TNRoute>> &slice) {
            migrateToponymForRoutes(_modelManager->persistentRoutesAmong(slice));
            saveAlongTheWay();
        });
    }
    return pieces;
}

void TrackNetworkMigration::addSlicePieces(QList<Piece> &pieces, const QList<std::shared_ptr<TNRoute>> &routes,
                                           qsizetype sliceSize,
                                           const std::function<void(const QList<std::shared_ptr<TNRoute>> &)> &block)
{
    for (qsizetype from = 0; from < routes.size(); from += sliceSize) {
        const QList<std::shared_ptr<TNRoute>> slice = routes.mid(from, sliceSize);
        pieces << [slice, block] {
            block(slice);
            return true;
        };
    }
}

void TrackNetworkMigration::runPieces(QList<Piece> pieces, const std::function<void()> &then)
{
    const auto self = shared_from_this();
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([self, pieces, then]() mutable {
        if (pieces.isEmpty()) {
            then();
            return;
        }
        if (pieces.first()())
            pieces.removeFirst();
        // What the piece changed is reported now, so that the manager answers it in the next
        // turn, for this piece alone.
        if (const auto context = self->_modelManager->managedObjectContext())
            context->processPendingChanges();
        self->runPieces(std::move(pieces), then);
    });
}

void TrackNetworkMigration::walk(const QList<std::shared_ptr<TNRoute>> &routes, const platform::Date &lastDate,
                                 const Completion &completion)
{
    const auto self = shared_from_this();
    const TBExtensions::TBVisitBlock<std::shared_ptr<TNRoute>> visit =
        [self, lastDate](const std::shared_ptr<TNRoute> &route,
                         const std::function<void(bool, const platform::Error &)> &next) {
            // One route per turn of the main loop: the windows stay responsive between two.
            TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([self, route, lastDate, next] {
                platform::Error error;
                if (route && !route->isDisposed()) {
                    error = self->repairRoute(route, lastDate);
                    // The collections follow this route now: a repair that leaves the stored
                    // values as they were brings no change report, and the routes gathered over
                    // the whole walk would all wait for the report at its end.
                    self->_modelManager->updateCollectionsForGatheredRoutes();
                    // System collections made anew take their members here, with the saves
                    // along the walk, rather than all at once.
                    if (self->_modelManager->systemCollectionsAwaitTheirRoutes())
                        self->_modelManager->updateCollectionsForChangedRoute(route);
                    if (++self->_routesSinceSave >= RoutesPerSave)
                        self->saveAlongTheWay();
                    if (const auto context = self->_modelManager->managedObjectContext())
                        context->processPendingChanges();
                }
                next(false, error);
            });
        };
    TBExtensions::asynchronouslyEnumerateObjectsUsingBlock<std::shared_ptr<TNRoute>>(
        routes, visit, [self, completion](bool, const platform::Error &error) { self->finish(error, completion); });
}

void TrackNetworkMigration::saveAlongTheWay()
{
    _routesSinceSave = 0;
    const auto context = _modelManager->managedObjectContext();
    if (!context || !context->hasChanges())
        return;
    // A failure here is no failure of the run: the changes stay in the context, and the save at
    // the end writes them or reports why it cannot.
    platform::Error error;
    if (!_modelManager->save(&error) && error)
        platform::systemLog(QStringLiteral("%1:%2 %3").arg(QString::fromUtf8(__FILE__)).arg(__LINE__).arg(error.description()));
}

platform::Error TrackNetworkMigration::repairRoute(const std::shared_ptr<TNRoute> &route, const platform::Date &lastDate)
{
    ++_results.routesVisited;
    try {
        platform::Error unused;
        if (fixNonPersistentRoute(route))
            ++_results.routesRemoved;
        if (fixRouteWithInvalidCourse(route, &unused, lastDate))
            ++_results.routesRemoved;
        if (fixRouteWithDuplicateIdentifier(route, &unused))
            ++_results.identifiersReplaced;
        if (fixRouteChangedBeforeDate(route, lastDate, &unused))
            ++_results.ratingsRemoved;
        if (fixRouteChangedAfterDate(route, lastDate, &unused))
            ++_results.timingsUpdated;
        if (migrateCollectionsForRoute(route))
            ++_results.collectionsMigrated;
        if (fixMandatoryPropertiesForRoute(route))
            ++_results.mandatoryPropertiesSet;
    } catch (const platform::Exception &exception) {
        TrackNetworkMigrationFile::traceException(this, QStringLiteral("exception"), exception.name() + QLatin1Char(' ') + exception.reason());
        return TrackNetworkMigrationFile::errorForException(exception.name(), exception.reason());
    } catch (const std::exception &exception) {
        const QString reason = QString::fromUtf8(exception.what());
        TrackNetworkMigrationFile::traceException(this, QStringLiteral("exception"), reason);
        return TrackNetworkMigrationFile::errorForException(QStringLiteral("std::exception"), reason);
    }
    return {};
}

void TrackNetworkMigration::finish(const platform::Error &walkError, const Completion &completion)
{
    // Written whatever happened: a store that failed one route must not run the old steps again.
    _modelManager->endWaitOfSystemCollectionsForTheirRoutes();
    _modelManager->setInteger(CurrentVersion, VersionKey, Category);
    _modelManager->setDate(platform::Date::now(), LastDateKey, Category);
    // The manager hears of the context's changes in a later turn and then brings the collections
    // in step with the repaired routes. Saving and clearing the undo history before that would
    // leave those updates unsaved and undoable: the run ends once they are done.
    const auto self = shared_from_this();
    afterChangeReports(2, [self, walkError, completion] { self->complete(walkError, completion); });
}

void TrackNetworkMigration::afterChangeReports(int rounds, const std::function<void()> &then)
{
    if (const auto context = _modelManager->managedObjectContext())
        context->processPendingChanges();
    const auto self = shared_from_this();
    // Reports go out on the main queue in order: this block runs after the one just queued.
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([self, rounds, then] {
        if (rounds > 1)
            self->afterChangeReports(rounds - 1, then);
        else
            then();
    });
}

void TrackNetworkMigration::complete(const platform::Error &walkError, const Completion &completion)
{
    // The steps by version report no error of their own: the run's error is the walk's.
    platform::Error error = walkError;
    _modelManager->save(&error);
    if (error)
        platform::systemLog(QStringLiteral("%1:%2 %3").arg(QString::fromUtf8(__FILE__)).arg(__LINE__).arg(error.description()));
    // Nothing the migration did belongs to the user's undo history.
    if (platform::UndoManager *undo = _modelManager->undoManager())
        undo->removeAllActions();
    if (completion)
        completion(error);
}

// ---- Steps by stored version ----

bool TrackNetworkMigration::fixRemoveLocationsWithoutPath(platform::Error *error)
{
    Q_UNUSED(error)
    const auto context = _modelManager->managedObjectContext();
    if (!context)
        return false;
    // Only plain locations: a landmark is a location too, and a landmark without paths is what
    // users place on their own. The older step took them with it.
    platform::FetchRequest request(TrackNetworkMigrationFile::LocationEntity);
    request.includesSubentities = false;
    bool changed = false;
    for (const auto &object : context->fetchObjects(request)) {
        const auto location = std::dynamic_pointer_cast<TNLocation>(object);
        if (!location || location->entity()->name() != TrackNetworkMigrationFile::LocationEntity)
            continue;
        if (!location->objectsForKey(QStringLiteral("paths")).isEmpty())
            continue;
        _modelManager->deleteLocation(location);
        ++_results.locationsRemoved;
        changed = true;
    }
    return changed;
}

bool TrackNetworkMigration::fixLandmarksWithoutIdentifier(platform::Error *error)
{
    Q_UNUSED(error)
    bool changed = false;
    for (const auto &object : _modelManager->allLandmarks()) {
        const auto landmark = std::dynamic_pointer_cast<TNLandmark>(object);
        if (!landmark || !landmark->identifier().isEmpty())
            continue;
        landmark->setIdentifier(HVAbstractManagedObject::createUniqueIdentifier(TNLandmark::entityName()));
        landmark->setModificationDate(platform::Date::now());
        ++_results.landmarksGivenIdentifier;
        changed = true;
    }
    return changed;
}

bool TrackNetworkMigration::removeDeleteEntriesWithoutIdentifier(platform::Error *error)
{
    Q_UNUSED(error)
    const auto context = _modelManager->managedObjectContext();
    if (!context)
        return false;
    bool changed = false;
    for (const auto &entry : context->fetchObjects(platform::FetchRequest(TrackNetworkMigrationFile::DeletedObjectEntity))) {
        if (!entry->valueForKey(TrackNetworkMigrationFile::IdentifierKey).toString().isEmpty())
            continue;
        context->deleteObject(entry);
        ++_results.deletionRecordsRemoved;
        changed = true;
    }
    return changed;
}

bool TrackNetworkMigration::resetSystemCollections()
{
    removeSystemCollections();
    _modelManager->allCollections();
    restoreSystemCollectionRoutes();
    return true;
}

void TrackNetworkMigration::removeSystemCollections()
{
    const auto context = _modelManager->managedObjectContext();
    if (!context)
        return;
    // The routes of each system collection, by identifier: the collections made anew take them
    // over, so that the imported and flagged routes stay where the user finds them.
    _systemCollectionRoutes.clear();
    for (const auto &object : context->fetchObjects(platform::FetchRequest(TrackNetworkMigrationFile::CollectionEntity))) {
        const auto collection = std::dynamic_pointer_cast<TNCollection>(object);
        if (!collection)
            continue;
        if (!collection->isSystem().toBool() && !collection->additionalProperties().contains(TrackNetworkMigrationFile::IsSystemKey))
            continue;
        if (!collection->identifier().isEmpty())
            _systemCollectionRoutes[collection->identifier()] += collection->routes();
        // The manager refuses to delete a system collection: the flag goes first.
        collection->setIsSystem(QVariant());
        _modelManager->deleteCollection(collection);
        ++_results.systemCollectionsReset;
    }
    context->processPendingChanges();
    _modelManager->resetCachedAllCollections();
}

void TrackNetworkMigration::restoreSystemCollectionRoutes()
{
    // Fetches the collections afresh and makes the system collections still missing.
    for (const auto &collection : _modelManager->allCollections()) {
        const auto routes = _systemCollectionRoutes.value(collection->identifier());
        QList<std::shared_ptr<TNRoute>> kept;
        for (const auto &route : routes)
            if (route && !route->isDisposed() && !kept.contains(route))
                kept << route;
        if (!kept.isEmpty())
            collection->addRoutesFromArray(kept);
    }
    _systemCollectionRoutes.clear();
}

bool TrackNetworkMigration::migrateToponymForLandmarks()
{
    bool changed = false;
    for (const auto &object : _modelManager->allLandmarks()) {
        const auto landmark = std::dynamic_pointer_cast<TNLandmark>(object);
        if (!landmark)
            continue;
        const QVariant toponym = landmark->additionalProperties().value(TrackNetworkMigrationFile::ToponymKey);
        const auto modified = landmark->modificationDate();
        if (landmark->toponym().isEmpty() && !toponym.toString().isEmpty()) {
            landmark->setToponym(toponym.toString());
            ++_results.toponymsMoved;
            changed = true;
        }
        landmark->removeAdditionalPropertyForKey(TrackNetworkMigrationFile::ToponymKey);
        landmark->setModificationDate(modified);
    }
    return changed;
}

bool TrackNetworkMigration::migrateToponymForRoutes()
{
    return migrateToponymForRoutes(_modelManager->allRoutes());
}

bool TrackNetworkMigration::migrateToponymForRoutes(const QList<std::shared_ptr<TNRoute>> &routes)
{
    bool changed = false;
    for (const auto &route : routes) {
        const QVariant toponym = route->additionalProperties().value(TrackNetworkMigrationFile::ToponymKey);
        const auto modified = route->modificationDate();
        if (route->toponym().isEmpty() && !toponym.toString().isEmpty()) {
            route->setToponym(toponym.toString());
            ++_results.toponymsMoved;
            changed = true;
        }
        route->removeAdditionalPropertyForKey(TrackNetworkMigrationFile::ToponymKey);
        route->setModificationDate(modified);
    }
    return changed;
}

// ---- Route repairs ----

void TrackNetworkMigration::deleteRouteWithoutCourse(const std::shared_ptr<TNRoute> &route)
{
    const auto context = route->managedObjectContext();
    _modelManager->undoRegistrationDisabled([&] {
        // The course objects are cut off unread, so that the deletion does not walk into what an
        // interrupted edit left behind; they go with the route all the same, leaving no orphan
        // rows in the store.
        const auto course = platform::objectFromVariant<platform::ManagedObject>(route->primitiveValueForKey(TrackNetworkMigrationFile::CourseKey));
        const auto transit =
            platform::objectFromVariant<platform::ManagedObject>(route->primitiveValueForKey(TrackNetworkMigrationFile::TransitLocationsKey));
        route->setPrimitiveValueForKey(QVariant(), TrackNetworkMigrationFile::CourseKey);
        route->setPrimitiveValueForKey(QVariant(), TrackNetworkMigrationFile::TransitLocationsKey);
        _modelManager->deleteRoute(route);
        if (context) {
            if (course && !course->isDeleted())
                context->deleteObject(course);
            if (transit && !transit->isDeleted())
                context->deleteObject(transit);
        }
    });
}

bool TrackNetworkMigration::fixNonPersistentRoute(const std::shared_ptr<TNRoute> &route)
{
    if (!route || route->isDisposed())
        return false;
    try {
        const bool valid = route->isValid();
        if (valid && !route->isEditing())
            return false;
        if (valid && route->courseLocations().size() >= 2 && route->transitLocations().size() >= 2) {
            // An edit that was not finished but left a whole route: only the mark goes.
            route->setEditing(false);
            ++_results.editingMarksCleared;
            return false;
        }
    } catch (const platform::Exception &exception) {
        TrackNetworkMigrationFile::traceException(this, QStringLiteral("exception"), exception.name() + QLatin1Char(' ') + exception.reason());
    } catch (const std::exception &exception) {
        TrackNetworkMigrationFile::traceException(this, QStringLiteral("exception"), QString::fromUtf8(exception.what()));
    }
    deleteRouteWithoutCourse(route);
    return true;
}

bool TrackNetworkMigration::fixRouteWithInvalidCourse(const std::shared_ptr<TNRoute> &route, platform::Error *error,
                                                      const platform::Date &afterDate)
{
    Q_UNUSED(error)
    if (!route || route->isDisposed())
        return false;
    if (dateOrReference(route->modificationDate()) < afterDate)
        return false;
    try {
        route->transitLocations();
        if (!route->isValid())
            _modelManager->deleteRoute(route);
        return false;
    } catch (const platform::Exception &exception) {
        TrackNetworkMigrationFile::traceException(this, QStringLiteral("e"), exception.name() + QLatin1Char(' ') + exception.reason());
    } catch (const std::exception &exception) {
        TrackNetworkMigrationFile::traceException(this, QStringLiteral("e"), QString::fromUtf8(exception.what()));
    }
    deleteRouteWithoutCourse(route);
    return true;
}

bool TrackNetworkMigration::fixRouteWithDuplicateIdentifier(const std::shared_ptr<TNRoute> &route, platform::Error *error)
{
    Q_UNUSED(error)
    if (!route || route->isDisposed())
        return false;
    if (!_routeIdentifiers)
        _routeIdentifiers.emplace();
    bool replaced = false;
    while (_routeIdentifiers->contains(route->identifier()))
        route->resetIdentifier();
    if (route->identifier().isEmpty()) {
        // Through the change path, so that the stored hash the look-ups use follows; a new
        // identifier is no edit of the user's, so the modification date stays.
        const auto modified = route->modificationDate();
        route->setIdentifier(HVAbstractManagedObject::createUniqueIdentifier(TNRoute::entityName()));
        route->setModificationDate(modified);
        replaced = true;
    }
    _routeIdentifiers->insert(route->identifier());
    return replaced;
}

bool TrackNetworkMigration::fixRouteChangedBeforeDate(const std::shared_ptr<TNRoute> &route, const platform::Date &date,
                                                      platform::Error *error)
{
    Q_UNUSED(error)
    if (!route || route->isDisposed() || dateOrReference(route->modificationDate()) > date)
        return false;
    return fixAttributesForRoute(route);
}

bool TrackNetworkMigration::fixRouteChangedAfterDate(const std::shared_ptr<TNRoute> &route, const platform::Date &date,
                                                     platform::Error *error)
{
    Q_UNUSED(error)
    if (!route || route->isDisposed() || dateOrReference(route->modificationDate()) < date)
        return false;
    return fixUpdateTimingForRoute(route);
}

bool TrackNetworkMigration::fixAttributesForRoute(const std::shared_ptr<TNRoute> &route)
{
    bool changed = false;
    const QVariant rating = route->rating();
    if (rating.isValid() && !rating.isNull() && rating.toDouble() < 1.0) {
        route->setRating(QVariant());
        changed = true;
    }
    // An activity type that no longer exists becomes the general one.
    if (route->activityType().isValid() && route->activityType().toLongLong() == 100)
        route->setActivityType(qint64(12));
    return changed;
}

bool TrackNetworkMigration::fixUpdateTimingForRoute(const std::shared_ptr<TNRoute> &route)
{
    if (route->isRecording())
        return false;
    const auto track = route->track();
    if (!track || !track->hasHistogramForSpeed())
        return false;
    route->setRequiresUpdateForKey(TrackNetworkMigrationFile::DurationKey);
    route->immediateUpdateForKey(TrackNetworkMigrationFile::DurationKey);
    if (platform::debugEnabled() && !route->hasTiming())
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [route hasTiming]");
    return true;
}

bool TrackNetworkMigration::migrateCollectionsForRoute(const std::shared_ptr<TNRoute> &route)
{
    const QString name = route->collection();
    if (name.isEmpty())
        return false;
    const QString identifier = TNCollection::identifierFromTitleString(name);
    auto collection = _modelManager->collectionWithIdentifier(identifier);
    if (!collection) {
        collection = _modelManager->addCollection();
        if (!collection)
            return false;
        collection->setIdentifier(identifier);
        collection->setTitle(name);
    }
    collection->addRoutesFromArray({route});
    route->setCollection(QString());
    return true;
}

bool TrackNetworkMigration::fixMandatoryPropertiesForRoute(const std::shared_ptr<TNRoute> &route)
{
    bool changed = false;
    auto modified = route->modificationDate();
    if (!modified) {
        modified = platform::Date::now();
        route->setModificationDate(modified);
        changed = true;
    }
    if (!route->creationDate()) {
        route->setPrimitiveValueForKey(QVariant::fromValue(*modified), TrackNetworkMigrationFile::CreationDateKey);
        changed = true;
    }
    const QVariant duration = route->primitiveValueForKey(TrackNetworkMigrationFile::DurationKey);
    if (duration.isValid() && !duration.isNull() && !platform::PropertyListValue::isNumber(duration)) {
        route->setPrimitiveValueForKey(QVariant(), TrackNetworkMigrationFile::DurationKey);
        changed = true;
    }
    // The repairs above are no change of the user's: the date stays what it was.
    route->setModificationDate(modified);
    return changed;
}
