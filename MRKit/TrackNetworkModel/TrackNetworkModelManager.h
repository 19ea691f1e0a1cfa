#pragma once

#include "HVAbstractModelManager.h"
#include "TrackNetworkModelChange.h"
#include "TrackNetworkModelManager+ActivityTypes.h"
#include "TrackNetworkModelManager+Landmarks.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationIndexCoordinate.h"
#include "GeoLocationRegion.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/Predicate.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class TBDispatchQueue;
class TBDispatchNotificationObserver;
class GeoLocationTrack;
class TNAbstractPath;
class TNLocation;
class TNPath;
class TNPathProfile;
class TNRegion;
class TNRoute;
class TNSequence;
class TNLandmark;
class TNCollection;
class HVKeyValueCollectionObserver;
class HVAbstractManagedObject;
template<typename T>
class HVCollectionMatrix;
template<typename T>
class HVMatrix;

// Posted on the main queue, with the manager as object and {"change": TrackNetworkModelChange}
// as user info, after each change report of the manager's context that touched routes.
inline const QString TNModelDidChangeNotification = QStringLiteral("TNModelDidChangeNotification");

// The one interface through which the track network's store is queried and changed. A manager
// belongs to one dispatch queue (the main queue unless given one) and its operations run there;
// its change notifications are heard on the main queue.
//
// While read-only (setReadOnly nests) nothing is saved and the changing operations refuse to
// change anything: a read-only network is not edited behind its owner's back.
class TrackNetworkModelManager : public HVAbstractModelManager,
                                 public TrackNetworkModelManagerActivityTypes,
                                 public TrackNetworkModelManagerLandmarks
{
public:
    static inline const QString DefaultsVersionKey = QStringLiteral("TrackNetworkModelManager defaultsVersion");
    static inline const QString AscentThresholdKey = QStringLiteral("GeoLocationTrackDefaultAscentThreshold");

    // The name of the store model ("TrackNetwork"), which is described in code.
    static QString modelPath();
    // The finished store model.
    static platform::ManagedObjectModelPtr managedObjectModel();
    // Registers the defaults once per process (the first manager made does it).
    static void initialize();
    // The defaults step itself: drops a threshold stored before this defaults version, registers
    // 12.0 for it and notes the version.
    static void registerDefaults();

    // On the main queue.
    TrackNetworkModelManager();
    // On the given queue (initWithDispatchQueue:).
    explicit TrackNetworkModelManager(std::shared_ptr<TBDispatchQueue> dispatchQueue);
    ~TrackNetworkModelManager() override;

    const std::shared_ptr<TBDispatchQueue> &dispatchQueue() const { return _dispatchQueue; }
    // A clone (see clonedModelManager) that belongs to the given queue: long work on the stored
    // network runs there, away from the receiver's queue. Changes the receiver has not saved are
    // not seen by it.
    std::shared_ptr<TrackNetworkModelManager> clonedModelManagerOnDispatchQueue(std::shared_ptr<TBDispatchQueue> queue) const;

    void dispose() override;
    void flush() override;
    void updateAfterManagedObjectContextObjectsDidChange(const platform::Notification &notification) override;
    // Posts TNModelDidChangeNotification (on the main queue) when the change holds routes.
    void notifyChange(const std::shared_ptr<TrackNetworkModelChange> &change);
    // An observer of this manager's change notifications; the caller keeps and disposes it.
    std::shared_ptr<TBDispatchNotificationObserver>
    createObserverForModelDidChange(std::function<void(const std::shared_ptr<TrackNetworkModelChange> &)> block);

    // ---- Save token: the main thread ----
    bool canSave() const;
    bool tryGetSaveToken() const { return canSave(); }
    bool isFreeSaveToken() const { return canSave(); }
    bool tryPassSaveTokenTo(const QVariant &) const { return false; }
    void revokeSaveToken();

    bool save(platform::Error *error) override;

    // ---- Lookup by identifier ----
    bool hasObjectWithIdentifier(const QString &identifier, const QString &entityName) const;
    // The object with the identifier (unsaved ones included). Duplicates of a path or location
    // found on the way are deleted in the context; nothing is saved here.
    platform::ManagedObjectPtr objectWithIdentifier(const QString &identifier, const QString &entityName);
    // The objects whose identifier begins with the prefix, by identifier; empty when none.
    platform::ManagedObjectList objectsWithIdentifierPrefix(const QString &prefix, const QString &entityName) const;
    // The first object of each identifier; later paths and locations (without paths) of the same
    // identifier are deleted in the context, unsaved. Off the main thread, or while read-only,
    // nothing is deleted and the objects are answered as given.
    platform::ManagedObjectList deleteModelItemsWithDuplicateIdentifiers(const platform::ManagedObjectList &objects);

    // ---- Routes ----
    // Not under edit, no via point standing for the current location, and a course or via points.
    bool isPersistentRoute(const std::shared_ptr<TNRoute> &route) const;
    // Every route record in store order; the first call starts observing them all.
    QList<std::shared_ptr<TNRoute>> allPrimitiveRoutes();
    // The same list without reading the routes: each reads its values when it is first used, so
    // that a walk over a large network pays for every route in the turn that visits it.
    QList<std::shared_ptr<TNRoute>> allPrimitiveRoutesUnread();
    // The routes of the list that allRoutes keeps, in list order; their values and collections
    // are read in a few queries. A slice of allPrimitiveRoutes gives a slice of allRoutes.
    QList<std::shared_ptr<TNRoute>> persistentRoutesAmong(const QList<std::shared_ptr<TNRoute>> &routes);
    // The persistent routes, store order kept.
    QList<std::shared_ptr<TNRoute>> allRoutes();
    // nil: allRoutes; else those modified strictly later.
    QList<std::shared_ptr<TNRoute>> allRoutesModifiedSince(const std::optional<platform::Date> &date);
    // Every route record, persistent or not.
    qint64 countOfRoutes() const;
    std::shared_ptr<TNRoute> routeWithIdentifier(const QString &identifier);
    // While observed, a change of the route's course relinks it to its region tiles.
    void observeRoute(const std::shared_ptr<TNRoute> &route);
    void unobserveRoute(const std::shared_ptr<TNRoute> &route);
    bool isObservingRoute(const std::shared_ptr<TNRoute> &route) const;
    // A new, observed route; undoing its insertion stops the observation.
    virtual std::shared_ptr<TNRoute> addRoute();
    bool canDeleteRoute(const std::shared_ptr<TNRoute> &route) const;
    // Unobserves (undo observes again) and deletes; nothing for a route already going.
    void deleteRoute(const std::shared_ptr<TNRoute> &route);
    // The deletion itself: a record unless the route is under edit, collections at once.
    void primitive_deleteRoute(const std::shared_ptr<TNRoute> &route);
    QStringList deletedRouteIDsSince(const std::optional<platform::Date> &date);
    // Sent by a route after each change of one of its values: its collections follow at the
    // next change report.
    void didChangeValueForRoute(const std::shared_ptr<TNRoute> &route, const QString &key);
    void resetRouteToLandmarksNearbyRelation();

    // ---- Landmarks ----
    bool canAddLandmarkAtCoordinate(CLLocationCoordinate2D coordinate);
    // Indexed and cached like any location; every route then recomputes its nearby landmarks.
    std::shared_ptr<TNLandmark> addLandmarkAtCoordinate(CLLocationCoordinate2D coordinate);
    // As addLandmarkAtCoordinate where canAddLandmarkAtCoordinate allows it, else null: the
    // place is looked at once, where asking first and then adding looked twice.
    std::shared_ptr<TNLandmark> addLandmarkAtFreeCoordinate(CLLocationCoordinate2D coordinate);
    // The landmarks (in allLandmarks order) whose box of perimeter + accuracy metres touches
    // the region.
    QList<std::shared_ptr<TNLandmark>> landmarksWithinGeoLocationRegion(const GeoLocationRegion &region, double accuracy);
    // The nearest landmark among the locations at the coordinate (the first of equally near ones).
    std::shared_ptr<TNLandmark> landmarkAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy);
    QList<std::shared_ptr<TNLandmark>> allLandmarksModifiedSince(const std::optional<platform::Date> &date);
    qint64 countOfLandmarks() const;
    // A landmark that ends no path.
    bool canDeleteLandmark(const std::shared_ptr<TNLandmark> &landmark) const;
    // Deletes the landmark's paths first (those that may go); a landmark still ending a path stays.
    void deleteLandmark(const std::shared_ptr<TNLandmark> &landmark);
    void primitive_deleteLandmark(const std::shared_ptr<TNLandmark> &landmark);
    QStringList deletedLandmarkIDsSince(const std::optional<platform::Date> &date);

    // ---- Deletion records (tombstones for synchronisation) ----
    // One record for an object with an identifier; none without.
    void insertDeletionForObject(const std::shared_ptr<HVAbstractManagedObject> &object);
    // Identifiers of the entity's records (deleted strictly after the date, when given), in fetch
    // order, duplicates included; empty when the fetch fails.
    QStringList deletedObjectsIDsOfEntity(const QString &entityName, const std::optional<platform::Date> &date);
    platform::ManagedObjectPtr deletedObjectEntryWithIdentifier(const QString &identifier);

    // ---- Collections ----
    static inline const QString UnassignedCollectionIdentifier = QStringLiteral("TNCollection_system.unassigned");
    static inline const QString ImportCollectionIdentifier = QStringLiteral("TNCollection_system.import");
    static inline const QString FlaggedCollectionIdentifier = QStringLiteral("TNCollection_system.flagged");
    static inline const QString RegionCollectionIdentifier = QStringLiteral("TNCollection_system.region");
    // Every collection, the system collections made on first use included; cached.
    QList<std::shared_ptr<TNCollection>> allCollections();
    void resetCachedAllCollections();
    qint64 countOfCollections();
    std::shared_ptr<TNCollection> collectionWithIdentifier(const QString &identifier);
    std::shared_ptr<TNCollection> uncachedCollectionWithIdentifier(const QString &identifier);
    // Unassigned, import, flagged, in that order.
    void ensureSystemCollections();
    // The system collections set up step by step, for callers that must not hold the main loop
    // as long as ensureSystemCollections does. From the begin until all three are set up, the
    // gathered collection updates wait: each would set them all up at once. Each
    // ensureNextSystemCollection sets up the next one still missing, taking the given routes for
    // allRoutes (read beforehand, bit by bit, through persistentRoutesAmong), and answers whether
    // all three are set up.
    void beginSystemCollectionsInSteps();
    bool ensureNextSystemCollection(const QList<std::shared_ptr<TNRoute>> &routes);
    // Whether a dynamic system collection was made anew step by step, without members: it then
    // takes them as the caller updates the collections for every route (a collection that took
    // every route at once changed them all, and the next save wrote them all in one turn).
    // The caller ends the wait once it has visited every route.
    bool systemCollectionsAwaitTheirRoutes() const { return _systemCollectionsAwaitTheirRoutes; }
    void endWaitOfSystemCollectionsForTheirRoutes() { _systemCollectionsAwaitTheirRoutes = false; }
    std::shared_ptr<TNCollection> unassignedCollection();
    std::shared_ptr<TNCollection> importCollection();
    std::shared_ptr<TNCollection> flaggedCollection();
    std::shared_ptr<TNCollection> regionCollection();
    std::shared_ptr<TNCollection> addCollection();
    std::shared_ptr<TNCollection> addDynamicCollectionWithPredicate(const platform::PredicatePtr &predicate);
    void deleteCollection(const std::shared_ptr<TNCollection> &collection);
    // The union of the routes' collections, in order of first appearance.
    QList<std::shared_ptr<TNCollection>> collectionsContainingRoutes(const QList<std::shared_ptr<TNRoute>> &routes);
    // The collections every route is in, in the first route's order; nothing for no routes.
    std::optional<QList<std::shared_ptr<TNCollection>>>
    collectionsContainedInAllRoutes(const QList<std::shared_ptr<TNRoute>> &routes);
    QList<std::shared_ptr<TNCollection>> collectionsNotContainedInAllRoutes(const QList<std::shared_ptr<TNRoute>> &routes);
    // Gathers the route; its collections are updated once at the next change report.
    void coalescedUpdateCollectionsForChangedRoute(const std::shared_ptr<TNRoute> &route);
    // Updates the collections for the routes gathered so far now, rather than at the next change
    // report: a change that leaves the stored values as they were brings no report, and routes
    // gathered over a long walk would all wait for the next one.
    void updateCollectionsForGatheredRoutes();
    // Every collection, the unassigned one last.
    void updateCollectionsForChangedRoute(const std::shared_ptr<TNRoute> &route);

    // ---- Location cache: exact repeats of a coordinate find their location without a fetch ----
    // Holds the locations inserted or looked up since the last flush; moving a location does
    // not move its entry.
    void cacheLocation(const std::shared_ptr<TNLocation> &location);
    std::shared_ptr<TNLocation> cachedLocationAtCoordinate(CLLocationCoordinate2D coordinate) const;
    void uncacheLocation(const std::shared_ptr<TNLocation> &location);

    // ---- Locations (accuracies in metres; the best-accuracy constant -1 reads as 3 m) ----
    QList<std::shared_ptr<TNLocation>> allLocations();
    std::shared_ptr<TNLocation> locationWithIdentifier(const QString &identifier);
    bool hasLocationWithIdentifier(const QString &identifier) const;
    // The locations of the box of at least 200 m around the coordinate (and within the accuracy
    // of its border), oldest first.
    QList<std::shared_ptr<TNLocation>> locationsAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy);
    QList<std::shared_ptr<TNLocation>> locationsWithinGeoLocationRegion(const GeoLocationRegion &region, double accuracy);
    // The cached location at exactly the coordinate, else the nearest candidate (the older of
    // equally near ones), which is then cached.
    std::shared_ptr<TNLocation> locationAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy);
    bool canAddLocationAtCoordinate(CLLocationCoordinate2D coordinate);
    // Whether both parts of the coordinate are numbers: neither not-a-number nor infinite. No
    // location or path point is stored at any other.
    static bool isStorableCoordinate(CLLocationCoordinate2D coordinate);
    std::shared_ptr<TNLocation> addLocationAtCoordinate(CLLocationCoordinate2D coordinate);
    // A new location of the entity ("TNLocation" or a sub-entity) at the coordinate, indexed and
    // cached; null while the manager is read-only, and for a coordinate that is not storable
    // (which is reported).
    std::shared_ptr<TNLocation> addLocationTypeAtCoordinate(CLLocationCoordinate2D coordinate, const QString &entityName);
    // The same at a coordinate the caller has just found free.
    std::shared_ptr<TNLocation> addLocationTypeAtFreeCoordinate(CLLocationCoordinate2D coordinate, const QString &entityName);
    // A new location without coordinate, neither indexed nor cached.
    std::shared_ptr<TNLocation> addLocation();
    // Writable, and the location ends no path.
    bool canDeleteLocation(const std::shared_ptr<TNLocation> &location) const;
    void deleteLocation(const std::shared_ptr<TNLocation> &location);

    // ---- Region index: zoom-13 tiles and what lies in them, cached by tile ----
    QList<std::shared_ptr<TNRegion>> allRegions();
    // Loads the cache once: one fetch of every region; regions found empty are deleted (unless
    // the manager is read-only).
    void ensureCachedRegions();
    std::shared_ptr<TNRegion> cachedRegionAtIndexCoordinate(GeoLocationIndexCoordinate index);
    void cacheRegion(const std::shared_ptr<TNRegion> &region);
    std::size_t cachedRegionsCount() const;
    std::shared_ptr<TNRegion> regionForIndexCoordinate(GeoLocationIndexCoordinate index);
    std::shared_ptr<TNRegion> regionForCoordinate(CLLocationCoordinate2D coordinate);
    // A new region for the tile, or null when it has one already (or the manager is read-only).
    std::shared_ptr<TNRegion> addRegionForIndexCoordinate(GeoLocationIndexCoordinate index);
    // Links the location to every tile its perimeter box touches, and to no other.
    void updateRegionsForLocation(const std::shared_ptr<TNLocation> &location);
    // The existing regions covering the area; below 1000 tiles found tile by tile, above by a
    // scan of the cached regions. Never creates one.
    QList<std::shared_ptr<TNRegion>> regionsForCoordinateRegion(const GeoLocationRegion &region);
    // The region widened by `metres` on every side, in location units as the store keeps
    // coordinates (lowest latitude and longitude, highest latitude and longitude) and a unit more
    // each way for rounding; none where it would reach a pole or the 180th meridian.
    struct IndexBox
    {
        qint64 minLatitude, minLongitude, maxLatitude, maxLongitude;
    };
    static std::optional<IndexBox> indexBoxAroundRegion(const GeoLocationRegion &region, double metres);
    // Links a path or route to the tiles holding at least one of its course points, and to no
    // other; one without a course stays unlinked.
    void updateRegionsForPathObject(const std::shared_ptr<TNAbstractPath> &object);
    void updateRegionsForPath(const std::shared_ptr<TNPath> &path);
    void updateRegionsForRoute(const std::shared_ptr<TNAbstractPath> &route);

    // ---- Paths (accuracies in metres) ----
    // Deletes every other path of the same course as a path of the list (in the context only:
    // the next save writes it) and answers the list less the deleted ones, oldest first.
    QList<std::shared_ptr<TNPath>> deleteCourseDuplicates(const QList<std::shared_ptr<TNPath>> &paths);
    // Paths of the region tiles covering the region whose box intersects it, oldest first;
    // duplicates met on the way are deleted as above.
    QList<std::shared_ptr<TNPath>> pathsIntersectingRegion(const GeoLocationRegion &region);
    QList<std::shared_ptr<TNPath>> allPaths();
    std::shared_ptr<TNPath> pathWithIdentifier(const QString &identifier);
    bool hasPathWithIdentifier(const QString &identifier) const;
    QList<std::shared_ptr<TNPath>> pathsWithIdentifierPrefix(const QString &prefix) const;
    // Paths found through their end nodes within 200 m whose box lies within the accuracy.
    QList<std::shared_ptr<TNPath>> pathsAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy);
    bool hasPathWithCourseLocations(const QList<platform::Location> &locations);
    std::shared_ptr<TNPath> pathWithCourseLikePath(const std::shared_ptr<TNPath> &path, double accuracy);
    std::shared_ptr<TNPath> addPath();
    // Nothing for a course under two locations or with a point that is not storable (then no end
    // node is added either).
    std::shared_ptr<TNPath> addPathWithCourseLocations(const QList<platform::Location> &locations);
    // Nothing for a course under two locations, with a point that is not storable, or other than
    // two nodes.
    std::shared_ptr<TNPath> addPathWithCourseLocations(const QList<platform::Location> &locations,
                                                       const QList<std::shared_ptr<TNLocation>> &nodes);
    bool canDeletePath(const std::shared_ptr<TNPath> &path) const;
    // The block gets the paths not deleted, in their order, or an empty list.
    void attemptToDeletePaths(const QList<std::shared_ptr<TNPath>> &paths,
                              const std::function<void(const QList<std::shared_ptr<TNPath>> &)> &resultBlock);
    void deletePath(const std::shared_ptr<TNPath> &path);

    // ---- Path network along a route (accuracies in metres) ----
    // Replaces the path by its two halves at an inner course location, which becomes their shared
    // node; answers [left, right], or nothing (the path kept) for an index that leaves a half
    // under two locations. A half whose course already existed keeps its own properties.
    QList<std::shared_ptr<TNPath>> splitPath(const std::shared_ptr<TNPath> &path, qsizetype index);
    // Told when a path is about to be replaced by the arranged ones; nothing here.
    virtual void updateForExchangePath(const std::shared_ptr<TNPath> &path, const QList<std::shared_ptr<TNPath>> &arrangedPaths);
    // The paths from the first location to the second (that direction only) with a profile sharing
    // a bit with the mask; nil when none.
    std::optional<QList<std::shared_ptr<TNPath>>> pathsBetweenLocation(const std::shared_ptr<TNLocation> &firstLocation,
                                                                        const std::shared_ptr<TNLocation> &secondLocation,
                                                                        quint64 activityTypeMask);
    // The landmarks the route's via points stand on (round trip included) that suit its
    // activity, repeats kept; nil when none.
    std::optional<QList<std::shared_ptr<TNLandmark>>> landmarksAlongTransitLocationsOfRoute(const std::shared_ptr<TNRoute> &route,
                                                                                            double accuracy);
    // The same within 100 m, each landmark once (first occurrence); nil when none.
    std::optional<QList<std::shared_ptr<TNLandmark>>> waypointsAlongTransitLocationsOfRoute(const std::shared_ptr<TNRoute> &route);
    // Makes the direct paths between consecutive way points of the route follow its track.
    void updatePathNetworkAlongWaypointsOfRoute(const std::shared_ptr<TNRoute> &route);

    // ---- Path profiles ----
    QList<std::shared_ptr<TNPathProfile>> pathProfilesAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy);
    // The profiles that can be travelled from the location.
    QList<std::shared_ptr<TNPathProfile>> pathProfilesForLocation(const std::shared_ptr<TNLocation> &location);
    std::shared_ptr<TNPathProfile> addPathProfileForPath(const std::shared_ptr<TNPath> &path);
    QList<std::shared_ptr<TNPathProfile>> addProfilesForPath(const std::shared_ptr<TNPath> &path, qint64 accessibility);
    bool canDeletePathProfile(const std::shared_ptr<TNPathProfile> &profile) const;
    void deletePathProfile(const std::shared_ptr<TNPathProfile> &profile);
    void copyPathProfilesFrom(const std::shared_ptr<TNPath> &oldPath, const std::shared_ptr<TNPath> &newPath);

    // ---- Sequences ----
    // The same walk over this manager's context's objects (null, reported, when its start node or
    // one of its profiles is not found there).
    std::shared_ptr<TNSequence> localRegisteredSequenceForSequence(const std::shared_ptr<TNSequence> &sequence) const;

    // ---- Settings: small values of the store, by key and category ----
    platform::ManagedObjectPtr settingObjectForKey(const QString &key, const QString &category);
    void setString(const QString &string, const QString &key, const QString &category);
    QString stringForKey(const QString &key, const QString &category);
    void setNumber(const QVariant &number, const QString &key, const QString &category);
    // The stored text read as a number: with "." a double, else an integer; nil when missing.
    QVariant numberForKey(const QString &key, const QString &category);
    void setInteger(qint64 value, const QString &key, const QString &category);
    qint64 integerForKey(const QString &key, const QString &category);
    void setDate(const platform::Date &date, const QString &key, const QString &category);
    std::optional<platform::Date> dateForKey(const QString &key, const QString &category);
    void removeSettingForKey(const QString &key, const QString &category);
    void removeAllSettingsForCategory(const QString &category);
    // The djb2 hash (64-bit) of "key_category", kept in each record's "index".
    static quint64 settingsIndex(const QString &key, const QString &category);

protected:
    std::shared_ptr<HVAbstractModelManager> newModelManager() const override;
    void deliverContextChange(Block delivery) override;
    // Landmarks are looked up in the manager's own context.
    platform::ManagedObjectContextPtr landmarkLookupContext() const override { return managedObjectContext(); }
    // Whether the call runs on the manager's queue (logged when not).
    bool checkQueue() const;
    // Whether the manager may change the network (logged when not).
    bool checkWritable() const;

private:
    std::shared_ptr<TNCollection> systemCollection(const QString &identifier, bool cached);
    // The locations whose distance to the region is at most the accuracy and that are linked to a
    // tile covering the region (what the region's tiles would list), through the store's index on
    // the coordinate integers and the unsaved locations placed in those tiles.
    QList<std::shared_ptr<TNLocation>> locationsNearRegionThroughStoreIndex(const GeoLocationRegion &region, double accuracy);
    // The locations of the entity (sub-entities included) whose coordinate lies in the box: the
    // store's rows through its index on the coordinate integers, and the unsaved ones this
    // manager placed in the box's tiles.
    QList<std::shared_ptr<TNLocation>> locationsWithCoordinateInBox(const GeoLocationRegion &box, const QString &entityName);
    // Placed (inserted or moved) locations stay listed until they are saved: the store cannot find
    // them by their coordinate before.
    void notePlacedLocationInTile(const std::shared_ptr<TNLocation> &location, GeoLocationIndexCoordinate tile);

    std::shared_ptr<TBDispatchQueue> _dispatchQueue;
    // Observes "courseChangeCount" of every observed route.
    std::shared_ptr<HVKeyValueCollectionObserver> _routesObserver;
    std::optional<QList<std::shared_ptr<TNCollection>>> _cachedAllCollections;
    std::shared_ptr<TNCollection> _unassignedCollection;
    std::shared_ptr<TNCollection> _importCollection;
    std::shared_ptr<TNCollection> _flaggedCollection;
    // The routes while the system collections are set up: each of them reads every route to find
    // its members, and nothing in between adds or removes one, so they share one reading.
    std::optional<QList<std::shared_ptr<TNRoute>>> _routesForSystemCollections;
    // While the system collections are set up step by step.
    bool _systemCollectionsInSteps = false;
    bool _systemCollectionsAwaitTheirRoutes = false;
    // Routes waiting for their collection update.
    std::optional<QList<std::shared_ptr<TNRoute>>> _updateRoutesForCollections;
    // Cells by index coordinate (row longitude index, column latitude index, both offset by 2^31).
    std::shared_ptr<HVCollectionMatrix<platform::ManagedObjectPtr>> _cachedLocationsMatrix;
    // Regions by tile (row x, column y).
    std::shared_ptr<HVMatrix<platform::ManagedObjectPtr>> _cachedRegionsMatrix;
    // Unsaved locations linked to a tile since the last look-up found them saved, by tile.
    QHash<QPair<qint64, qint64>, QList<std::weak_ptr<TNLocation>>> _placedLocationsByTile;
};
