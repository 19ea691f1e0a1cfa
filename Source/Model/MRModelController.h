#pragma once

#include "GeoUtils.h"
#include "HVKeyHashing.h"
#include "HVRange.h"
#include "MRModelControlling.h"
#include "MRModelSnapshot.h"
#include "MRPositionable.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>

class HVManagedUndoController;
class HVUndoManager;
class MRRoute;
class MRSection;
class MRSequence;
class MRTrackPoint;

// The controller of one route document's network: it holds the way points, sections and routes
// in three array controllers, and every insertion and deletion passes through it so that each
// element names it as its model controller and the network stays closed (a section's way points
// and a route's way points and sections are always in the model too).
class MRModelController : public platform::Object, public MRModelControlling
{
public:
    using WayPoints = QList<std::shared_ptr<MRWayPoint>>;
    using Sections = QList<std::shared_ptr<MRSection>>;
    using Routes = QList<std::shared_ptr<MRRoute>>;
    using ArrayControllerPtr = std::shared_ptr<platform::ArrayController>;

    MRModelController();
    ~MRModelController() override;

    // Takes every element out of the model and lets go of the undo manager and the array
    // controllers; routes go first, then sections, then way points, as the removal rules need.
    void dispose();

    // The document's undo manager; the undo controller is made over it.
    std::shared_ptr<HVUndoManager> hvUndoManager() const;
    void setUndoManager(const std::shared_ptr<HVUndoManager> &undoManager);

    const ArrayControllerPtr &wayPointsController() const { return _wayPointsController; }
    void setWayPointsController(const ArrayControllerPtr &controller);
    const ArrayControllerPtr &sectionsController() const { return _sectionsController; }
    void setSectionsController(const ArrayControllerPtr &controller);
    const ArrayControllerPtr &routesController() const { return _routesController; }
    void setRoutesController(const ArrayControllerPtr &controller);

    // The content of the array controllers, in their order.
    WayPoints wayPoints() const;
    Sections sections() const;
    Routes routes() const;

    bool containsWayPoint(const MRWayPoint *wayPoint) const;
    bool containsSection(const MRSection *section) const;
    bool containsRoute(const MRRoute *route) const;
    std::shared_ptr<MRRoute> routeWithIdentifier(const QString &identifier) const;
    Routes routesContainingSection(const MRSection *section) const;
    bool sectionsContainWayPoint(const MRWayPoint *wayPoint) const;
    // Whether a section of the model other than the given one runs between the same two way
    // points (is parallel with it).
    bool containsSectionParallelWith(const MRSection *section) const;
    // Whether the element is in the model and removing it keeps the network closed: the way
    // point ends no section (and is not a locked one), no route uses the section.
    bool canRemoveWayPoint(const MRWayPoint *wayPoint) const;
    bool canRemoveSection(const MRSection *section) const;

    // Factories; nothing made here is added to the model.
    std::shared_ptr<MRWayPoint> makeWayPointWithGeoPoint(const GeoPoint &geoPoint, const QString &name) const;
    std::shared_ptr<MRWayPoint> makeWayPointWithLongitude(double longitude, double latitude, double height,
                                                          const QString &name) const;
    std::shared_ptr<MRSection> makeSectionFromWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;

    // Replacing the content.
    void setWayPoints(const WayPoints &wayPoints);
    void setSections(const Sections &sections);
    void setRoutes(const Routes &routes);

    void addWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void addWayPoints(const WayPoints &wayPoints);
    void removeWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void removeWayPoints(const WayPoints &wayPoints);

    void addSection(const std::shared_ptr<MRSection> &section);
    void addSections(const Sections &sections);
    void removeSection(const std::shared_ptr<MRSection> &section);
    // With cascade, the routes using the section are removed first.
    void removeSection(const std::shared_ptr<MRSection> &section, bool cascade);
    void removeSections(const Sections &sections);

    void addRoute(const std::shared_ptr<MRRoute> &route);
    void addRoutes(const Routes &routes);
    void removeRoute(const std::shared_ptr<MRRoute> &route);
    void removeRoutes(const Routes &routes);

    // Tying elements to the model: the controller link and the registration with the undo
    // controller, which records undo actions for the elements' undoable keys.
    void observeWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void unobserveWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void observeSection(const std::shared_ptr<MRSection> &section);
    void unobserveSection(const std::shared_ptr<MRSection> &section);
    void observeRoute(const std::shared_ptr<MRRoute> &route);
    void unobserveRoute(const std::shared_ptr<MRRoute> &route);
    void startObservingWayPoints();
    void stopObservingWayPoints();
    void startObservingSections();
    void stopObservingSections();
    // Clears the undo manager, but only inside an open undo group.
    void removeAllUndoActions();

    // Interaction states of sections.
    bool setSectionToState(const std::shared_ptr<MRSection> &section, std::int64_t state);
    bool setSectionsToState(const Sections &sections, std::int64_t state);
    void setSectionsState(std::int64_t state);
    void setSectionsStateForRoute(const std::shared_ptr<MRRoute> &route);
    Sections *reorderSectionsByInteractionState(Sections *sections) const;

    // Whether every track point of the model has coordinates; a YES is remembered.
    bool hasCoordinates();
    // Whether the section is valid and belongs to this model; problems are logged.
    bool validModelSection(const std::shared_ptr<MRSection> &section) const;
    // YES when every section passes validModelSection, stopping at the first that does not.
    bool validModelSections(const Sections &sections) const;

    bool cachedProcess() const { return _cachedProcess; }
    void setCachedProcess(bool cached) { _cachedProcess = cached; }
    void setAllowsRelationCaching(bool allows);
    // Drops the relation caches; every change of the content makes them stale.
    void flushCaches();
    std::int64_t cacheHits() const { return _cacheHits; }
    std::int64_t cacheMisses() const { return _cacheMisses; }
    // The section array as the relation index serves it: during a caching process, while the
    // index still matches the array and the sections' ends; empty otherwise. The answer holds
    // the index and stays the same object until the index is dropped or rebuilt, so tables
    // built from these sections stay valid while the same object is answered.
    std::shared_ptr<const platform::ObjectList> indexedSections() const;
    const GeoPoint &originGeoPoint() const { return _originGeoPoint; }
    // Stores the origin and queues an announcement of "originGeoPoint".
    void setOriginGeoPoint(const GeoPoint &origin);

    // MRModelNotification and MRModelContext (the key-value forms of the root object stay reachable beside them)
    using platform::Object::didChange;
    using platform::Object::willChange;
    bool shouldChange(MRModelChange change, platform::Object *object, const QVariant &context) override;
    void willChange(MRModelChange change, platform::Object *object, const QVariant &context) override;
    void didChange(MRModelChange change, platform::Object *object, const QVariant &context) override;
    double distanceToOriginForWayPoint(const MRWayPoint *wayPoint) const override;
    platform::UndoManager *undoManager() const override;
    void appendChangeNotificationForKeyPath(const QString &keyPath, platform::Object *target) override;
    void handleModelChangeException(const std::exception_ptr &exception) override;

    // ---- Section sequences and containment ----

    // A sections sequence is a list of sections travelled one after the other, each entered at
    // the way point where the previous one was left; it carries no start of its own, so the
    // start is deduced from how the first sections connect. Membership is object identity.

    // Every way point and every track point of every section's track.
    HVSet<std::shared_ptr<MRTrackPoint>> trackPoints() const;
    // No way point (sections and routes are not looked at).
    bool isEmpty() const;
    // At least one section or way point.
    bool containsElements() const;
    // YES when every element is in the model; YES for an empty list.
    bool containsWayPoints(const WayPoints &wayPoints) const;
    bool containsSections(const Sections &sections) const;
    bool containsRoutes(const Routes &routes) const;
    // Every section of the sequence's path is in the model (YES for an empty path or nullptr).
    bool containsFullSequence(const MRSequence *sequence) const;
    // The way point the sequence starts at; nullptr when it cannot be told (an empty list, a
    // single non-loop section, two sections between the same two way points). With
    // ignoringDirection a single non-loop section starts at its own start way point.
    std::shared_ptr<MRWayPoint> startWayPointOfSectionsSequence(const Sections &sections) const;
    std::shared_ptr<MRWayPoint> startWayPointOfSectionsSequence(const Sections &sections, bool ignoringDirection) const;
    // Where a walk from the start (direction respected) ends; nullptr without a start.
    std::shared_ptr<MRWayPoint> endWayPointOfSectionsSequence(const Sections &sections) const;
    // Whether the chain can be walked from its start (direction ignored); YES when empty.
    bool validSectionsSequence(const Sections &sections) const;
    // Whether the section (which must be given) can continue the chain.
    bool sectionExtendsSectionSequence(const MRSection *section, const Sections &sections) const;
    // The distinct start and end way points in order of first appearance; empty for none.
    WayPoints wayPointsForSections(const Sections &sections) const;
    // How often that very section (which must be given and consistent) occurs in the sequence.
    std::size_t countUsesOfSection(const std::shared_ptr<MRSection> &section, const Sections &sections) const;
    // Binary search of the section array within the range (which must lie inside it). Only
    // meaningful while the array is sorted by location, after a relation-cache flush.
    bool binaryContainsSection(const MRSection *section, NSRange range) const;
    // Writes a listing of the section array's range with the sections' locations to the log,
    // marking order breaks and the given section.
    void validateSection(const MRSection *section, NSRange range) const;

    // Makes (without adding it) a route along the sections, starting at the model's way point
    // matching the origin or else at the start of the sections; named after the start way point
    // and the distance in hundreds of metres.
    std::shared_ptr<MRRoute> makeRouteFromSections(const Sections &sections, const std::shared_ptr<MRWayPoint> &origin);

    // ---- Relation queries and caching ----

    // A relation cache: answers keyed by the very object asked about (not an equal one). Each
    // entry holds its key, so no other object can take the key's address while the cache
    // lives; an entry with an empty list records that the answer was "none".
    struct RelationCacheEntry
    {
        std::shared_ptr<const platform::Object> key;
        Sections sections;
    };
    using RelationCache = QHash<const platform::Object *, RelationCacheEntry>;

    // YES while no caching process is open, that is when one may be opened.
    bool allowsRelationCaching() const { return !_cachedProcess; }
    // Drops the sections' connected-section sets and their tracks' caches.
    void flushCachesForSections(const Sections &sections) const;
    // During a caching process: whether the cache holds an entry for the key (an empty answer
    // included), counted as a hit or a miss. Outside one: NO, nothing counted.
    bool hasCachedObjectForKey(const platform::Object *key, const RelationCache *cache) const;
    // The stored answer; empty for none, for no entry and outside a caching process.
    Sections cachedObjectsForKey(const platform::Object *key, const RelationCache *cache) const;
    // Stores the answer (empty for none) during a caching process; the key must be given.
    void setCachedObject(const Sections &sections, const platform::Object *key, RelationCache *cache) const;

    // Relation queries: new lists in the order met, without duplicates, empty for none. Element
    // arguments are raw pointers where the query only reads them.
    // The sections that start or end at the way point (which must be given); cached.
    Sections sectionsContainingWayPoint(const MRWayPoint *wayPoint) const;
    Sections sectionsConnectedToWayPoints(const WayPoints &wayPoints) const;
    // The other ends of the sections at the way point.
    WayPoints wayPointsConnectedToWayPoint(const MRWayPoint *wayPoint) const;
    // The sections sharing a way point with the section (which must be a valid model section),
    // ordered by interaction state: deepness 0 without the section itself, 1 with it, 2 also
    // the sections connected to those, 3 every section of the model.
    Sections sectionsConnectedToSection(const std::shared_ptr<MRSection> &section, std::size_t deepness) const;
    // The sections that can continue the route at its end (the position has no effect).
    Sections sectionsConnectedToRoute(const std::shared_ptr<MRRoute> &route, std::size_t position) const;
    // The other sections joining the same two way points.
    Sections sectionsParallelToSection(const std::shared_ptr<MRSection> &section) const;
    Routes routesContainingSections(const Sections &sections) const;
    Routes routesWithStartWayPoint(const MRWayPoint *wayPoint) const;
    // Routes that start, pass or end at the way point.
    Routes routesContainingWayPoint(const MRWayPoint *wayPoint) const;
    Routes routesContainingWayPoints(const WayPoints &wayPoints) const;
    Sections sectionsContainedInRoutes(const Routes &routes) const;
    // Marks the section multi-use when a route uses it more than once; never clears the mark.
    void updateMultiuseForSection(const std::shared_ptr<MRSection> &section);

    // ---- Spatial, name and matching queries ----
    //
    // Read-only lookups over the way points, sections and routes. "First" is first in the order
    // of the controller's arrays; a query that finds nothing answers an empty list (or nullptr).
    // Way points, sections and the model as a whole bound their extent with these unions; each
    // starts from HVZeroGeoRect, so an empty list gives HVZeroGeoRect.
    GeoRect geoBoundsForTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &trackPoints) const;
    GeoRect geoBoundsForSections(const Sections &sections) const;
    GeoRect geoBoundsForRoutes(const Routes &routes) const;
    // The sections' extent when the model has coordinates, else HVZeroGeoRect; way points on no
    // section do not count.
    GeoRect geoBounds();

    // The nearest way point within 1000 m (1000 m itself included); with named, only way points
    // with a name. Ties keep the earlier way point.
    std::shared_ptr<MRWayPoint> nearestWayPointToLocation(const GeoPoint &location, bool named) const;
    // The first way point within 10 m of the position.
    std::shared_ptr<MRWayPoint> matchingWayPointWithLongitude(double longitude, double latitude) const;
    // The way point itself when it comes first, else the first way point of the model within 10 m
    // of it. The way point must be given.
    std::shared_ptr<MRWayPoint> matchingWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    // The first way point (in array order, not the nearest) closer than the accuracy (metres).
    // The location must be valid and every way point walked consistent; both are asserted.
    std::shared_ptr<MRWayPoint> wayPointNearGeoPoint(const GeoPoint &location, double accuracy) const;
    // As above within 10 m; nullptr for an invalid location.
    std::shared_ptr<MRWayPoint> wayPointAtGeoPoint(const GeoPoint &location) const;
    // Case-insensitive prefix; unnamed way points never match.
    std::shared_ptr<MRWayPoint> wayPointWithNameBeginningWith(const QString &prefix) const;
    std::shared_ptr<MRWayPoint> wayPointWithName(const QString &name) const;
    // Within this distance (metres) a way point is the one at a location, and two way points are
    // the same place.
    static constexpr double WayPointAccuracy = 10.0;
    // The other way points of the model that match the way point within the accuracy (10 m).
    WayPoints wayPointsMatchingWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, double accuracy) const;
    WayPoints wayPointsMatchingWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    // The model's way point at the track point's position, else a new one that is not added.
    std::shared_ptr<MRWayPoint> makeWayPointWithTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint) const;
    // The way points lying inside the rectangle (geographically when the point and the corners
    // have valid coordinates, else by projected x and y; a zero point never).
    WayPoints wayPointsInGeoRect(const GeoRect &geoRect) const;
    // The elements of the set whose bounds intersect the rectangle.
    template<typename T>
    QList<std::shared_ptr<T>> wayPointsIntersectingGeoRect(const GeoRect &geoRect,
                                                           const QList<std::shared_ptr<T>> &set) const
    {
        static_assert(std::is_base_of_v<MRPositionable, T>, "elements must have a place");
        QList<std::shared_ptr<T>> result;
        for (const auto &element : set) {
            if (element && GeoUtils::intersectsGeoRect(element->geoBounds(), geoRect))
                result.append(element);
        }
        return result;
    }

    // The sections whose bounds intersect the rectangle, and of those the ones whose track does.
    Sections sectionsWithGeoBoundsIntersectingGeoRect(const GeoRect &geoRect) const;
    Sections sectionsIntersectingGeoRect(const GeoRect &geoRect) const;
    // The nearest section among those whose bounds, widened a little, hold the location.
    std::shared_ptr<MRSection> sectionNearestToGeoPoint(const GeoPoint &location, const Sections &array) const;
    // The sections whose bounding rectangle (not their track) lies within the accuracy (metres)
    // of a valid location.
    Sections sectionsNearGeoPointFromArray(const GeoPoint &location, const Sections &array, double accuracy) const;
    Sections sectionsNearGeoPointFromSet(const GeoPoint &location, const Sections &set, double accuracy) const;
    Sections sectionsNearGeoPoint(const GeoPoint &location, double accuracy) const;
    Sections sectionsNearGeoPoint(const GeoPoint &location) const;
    // The sections near the way point's position within its perimeter.
    Sections sectionsTouchedByWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    // The other sections whose bounds overlap the section's; kept in the relation cache while
    // caching is on.
    Sections sectionsNearSection(const std::shared_ptr<MRSection> &section) const;
    // The sections whose bounds intersect the sequence's (the sequence's own sections included).
    Sections sectionsNearSequence(const std::shared_ptr<MRSequence> &sequence) const;
    // The sections of the list, other than the section and those that should collapse, that
    // match it. Sections match within 50 m whatever the accuracy given.
    Sections sectionsMatchingSection(const std::shared_ptr<MRSection> &section, const Sections &inSections,
                                     double accuracy) const;
    Sections sectionsMatchingSection(const std::shared_ptr<MRSection> &section) const;
    std::shared_ptr<MRSection> sectionMatchingSection(const std::shared_ptr<MRSection> &section,
                                                      const Sections &inSections, double accuracy) const;
    std::shared_ptr<MRSection> sectionMatchingSection(const std::shared_ptr<MRSection> &section) const;
    std::shared_ptr<MRSection> sectionWithComment(const QString &comment) const;
    // Every section walked must be a valid model section (asserted).
    std::shared_ptr<MRSection> sectionWithSignature(const QString &signature) const;
    std::shared_ptr<MRSection> sectionWithIdentifier(const QString &identifier) const;
    // The sections modified strictly after the date; none for no date.
    Sections sectionsModifiedAfter(const std::optional<platform::Date> &date) const;

    std::shared_ptr<MRRoute> routeWithName(const QString &name) const;
    // The first other route that matches the route within 50 m.
    std::shared_ptr<MRRoute> routeMatchingRoute(const std::shared_ptr<MRRoute> &route) const;

    // Whether a new way point may go there: a valid position where the model has no way point
    // yet (within 10 m).
    bool canAddWayPointAtGeoPoint(const GeoPoint &geoPoint) const;
    // Whether the way point has coordinates, is not in the model and matches none of it.
    bool canAddWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;

    // ---- Selection ----

    // The selection is that of the three array controllers; each is independent of the others.
    // The selected element of a kind is the last of its controller's selected objects.
    WayPoints selectedWayPoints() const;
    std::shared_ptr<MRWayPoint> selectedWayPoint() const;
    bool isSelectedWayPoint(const MRWayPoint *wayPoint) const;
    // An empty list clears the selection.
    void setSelectedWayPoints(const WayPoints &wayPoints);
    void setSelectedWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // With extend, a selected way point is taken out of the selection and any other added to it;
    // without, it becomes the selection alone. Nil empties the selection either way.
    void setSelectedWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, bool extend);
    // Selects the way point (of the model, or nil) and registers the selection it replaces for undo.
    void undoableSetSelectedWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);

    Sections selectedSections() const;
    std::shared_ptr<MRSection> selectedSection() const;
    bool isSelectedSection(const MRSection *section) const;
    // Sections that drop out of the selection lose their selected track point.
    void setSelectedSections(const Sections &sections);
    void setSelectedSection(const std::shared_ptr<MRSection> &section);
    void setSelectedSection(const std::shared_ptr<MRSection> &section, bool extend);
    void undoableSetSelectedSection(const std::shared_ptr<MRSection> &section);
    // The selected section's selected track point when a section is selected, else the selected
    // way point.
    std::shared_ptr<MRTrackPoint> selectedTrackPoint() const;

    bool isSelectedRoute(const MRRoute *route) const;
    std::shared_ptr<MRRoute> selectedRoute() const;
    void setSelectedRoutes(const Routes &routes);
    void setSelectedRoute(const std::shared_ptr<MRRoute> &route);
    void undoableSetSelectedRoute(const std::shared_ptr<MRRoute> &route);

    void setSelectionToNone();

    // ---- Snapshots ----

    // The controller's one scratch snapshot, emptied and filled with the element and all it
    // depends on (supplementModelSnapshot); the same object each time, so a caller uses it (or
    // saves it) before the next call. Nil for a nil element.
    std::shared_ptr<MRModelSnapshot> modelSnapshotForRoute(const std::shared_ptr<MRRoute> &route);
    std::shared_ptr<MRModelSnapshot> modelSnapShotForSection(const std::shared_ptr<MRSection> &section);
    std::shared_ptr<MRModelSnapshot> modelSnapShotForSections(const Sections &sections);
    std::shared_ptr<MRModelSnapshot> modelSnapShotForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Completes the scratch snapshot to a closed piece of network: the sections and routes
    // through its way points, or the routes through its sections and their sections, or the
    // sections of its routes; finally the way points of all its sections.
    void supplementModelSnapshot();
    // The sections' serialized ids, in order.
    QStringList serializedSectionIDsForSections(const Sections &sections) const;
    // Developer commands: the whole model, or the selection with all it depends on, written to
    // the debug snapshot file (writeSnapshot writes the scratch snapshot as it is).
    void writeModelSnapshot();
    void writeModelSnapshotForSelection();
    void writeSnapshot();
    // Where writeSnapshot writes: a fixed file on the user's desktop, overwritten each time.
    static QString debugSnapshotPath();
    // Replaces the model's content by the snapshot in the file and restores the selection and
    // the marks of the mutation it recorded. The snapshot is read and checked whole first: a
    // file that cannot be read, or whose content could not all enter the model, leaves the
    // model as it was and answers nil with the error saying why.
    std::shared_ptr<MRModelSnapshot> replaceContentsByModelSnaphotFromPath(const QString &path,
                                                                           platform::Error *error = nullptr);
    // A new controller holding the snapshot in the file, with array controllers of its own; its
    // content is empty when the file was refused (the error says why).
    static std::shared_ptr<MRModelController> createWithModelSnaphotFromPath(const QString &path,
                                                                            platform::Error *error = nullptr);

    // ---- Change propagation ----

    void appendToChangeNotificationQueue(const MRChangeNotificationEntry &entry) override;
    // Announces the queued changes (a will-change and did-change pair of each entry's key path on
    // its target, in queue order) and empties the queue. The main task queue calls it one second
    // after the first entry of a burst; entries queued while it runs are announced in the same pass.
    void processChangeNotificationQueue();
    // The entries waiting for the next announcement, in queue order.
    QList<MRChangeNotificationEntry> changeNotificationQueue() const;
    // Sets the key path of the object (a way point, section or route must be in the model) and
    // registers the setting of the old value the same way with the undo manager, so undo and redo
    // alternate between the two values.
    void undoableSetValue(const QVariant &value, const QString &keyPath, const std::shared_ptr<platform::Object> &object);

    // ---- Undoable mutations ----

    // Editing goes through these: each adds or removes elements with the plain operations and
    // registers the inverse with the undo manager, one undo action per element (way points,
    // then sections, then the route), so that one undo restores the network and the selection.
    // With undo registration off they add with the plain operations alone. Elements the model
    // holds already are left alone; nil arguments and invalid positions fail as assertions.
    void undoableAddWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Adds, in order, the way points that canAddWayPoint lets in (so of way points matching one
    // another only the first); answers them, each once, or an empty list.
    WayPoints undoableAddWayPoints(const WayPoints &wayPoints);
    // A new way point there, added; nil where canAddWayPointAtGeoPoint refuses.
    std::shared_ptr<MRWayPoint> undoableAddWayPointAtGeoPoint(const GeoPoint &geoPoint, const QString &name);
    std::shared_ptr<MRWayPoint> undoableAddWayPointAtGeoPoint(const GeoPoint &geoPoint);
    void undoableAddSection(const std::shared_ptr<MRSection> &section);
    void undoableAddSections(const Sections &sections);
    void undoableAddRoute(const std::shared_ptr<MRRoute> &route);
    // The section tracked straight from one way point to the other, added.
    std::shared_ptr<MRSection> addSectionFrom(const std::shared_ptr<MRWayPoint> &from,
                                              const std::shared_ptr<MRWayPoint> &toWayPoint);
    // The section over the points, added; nil for no points.
    std::shared_ptr<MRSection> addSectionWithTrackPoints(const QList<std::shared_ptr<MRTrackPoint>> &trackPoints);
    // Adds the sequence's way points in order, then its sections in order.
    void undoableAddSequence(const std::shared_ptr<MRSequence> &sequence);
    void undoableAddSequences(const QList<std::shared_ptr<MRSequence>> &sequences);
    // Adds a way point, section or route and registers its deletion for undo. A failed
    // insertion is rolled back, so the model is as it was, and the failure is raised again.
    void undoableInsertObject(const platform::ObjectPtr &object);
    // Removes a way point, section or route that may go (way points that end no section, sections
    // no route uses), deselecting it undoably first, and registers its insertion for undo.
    // Elements that may not go are left alone; a failure is raised again.
    void undoableDeleteObject(const platform::ObjectPtr &object);
    void undoableDeleteObjects(const platform::ObjectList &objects);
    // Gives the route of the model the path of the other route, marks the section states for it
    // and clears the section selection; undo gives back the earlier path.
    void undoableReplacePathOfRoute(const std::shared_ptr<MRRoute> &route, const std::shared_ptr<MRRoute> &other);

private:
    // A queued announcement; the target is held until it is announced.
    struct ChangeEntry
    {
        platform::ObjectPtr target;
        QVariant context;
        QString callerMethod;
    };

    std::shared_ptr<MRModelControlling> self();
    void sortSectionsByInteractionState();

    std::shared_ptr<HVManagedUndoController> _undoController;
    ArrayControllerPtr _wayPointsController;
    ArrayControllerPtr _sectionsController;
    ArrayControllerPtr _routesController;
    QList<ChangeEntry> _changeNotificationQueue;
    GeoPoint _originGeoPoint = HVZeroGeoPoint;
    bool _hasCoordinates = false;
    bool _cachedProcess = false;
    // The relation caches exist only while a caching process is open.
    mutable std::unique_ptr<RelationCache> _cachedSectionsForWayPoints;
    mutable std::unique_ptr<RelationCache> _cachedSectionsNearSection;
    mutable std::int64_t _cacheHits = 0;
    mutable std::int64_t _cacheMisses = 0;
    // How many way points the last caching process answered for (a capacity hint).
    qsizetype _lastWayPointCacheSize = 0;
    bool _disposed = false;

    // ---- fields: relation caching ----
    // The sections at every way point and the sections' positions in the section array, built
    // on first use during a caching process so that a missed lookup costs no scan of all
    // sections; dropped by every flush and rebuilt when the section array changes.
    struct RelationIndex;
    mutable std::shared_ptr<RelationIndex> _relationIndex;
    // Whether two content lists are the very same list: an array controller's content is
    // implicitly shared, so a copy kept here stays the same list until the content changes.
    static bool isSameContentList(const platform::ObjectList &kept, const platform::ObjectList &content);
    // Whether the index was found valid (or built) in the current caching process.
    mutable bool _relationIndexChecked = false;
    const RelationIndex *relationIndex() const;
    // The members of the section's connected-section set as the relation query fills it.
    Sections connectedSectionMembers(const std::shared_ptr<MRSection> &section) const;
    // Sorts the section array by the sections' start locations (stable, in place).
    void sortSectionsByLocation();
    // Calls visit(object, element) for each element of the controller's content that is a T, in
    // order, until it answers false, without the typed copy of the list that wayPoints() and
    // sections() make: a copy costs a cast and two reference counts per element, and queries
    // made for each way point of a merge run over networks of thousands.
    template<typename T, typename Visit>
    static void visitContent(const ArrayControllerPtr &controller, Visit visit)
    {
        if (!controller || !controller->content())
            return;
        for (const platform::ObjectPtr &object : *controller->content()) {
            // Elements of exactly the class (nearly all) skip the full dynamic cast.
            platform::Object *raw = object.get();
            T *element = raw && typeid(*raw) == typeid(T) ? static_cast<T *>(raw) : dynamic_cast<T *>(raw);
            if (element && !visit(object, element))
                return;
        }
    }
    // ---- fields: containment ----
    // The identities in one array controller's content, for the content version they were taken
    // from (a version rather than a copy of the list: a kept copy would make the controller copy
    // the whole list at its next change). The set is built when a second question comes for the
    // same content; a single question after each change is answered by a scan, which costs less
    // than building the set.
    struct ContentMembers
    {
        quint64 contentVersion = 0;
        QSet<const platform::Object *> identities;
        bool built = false;
    };
    mutable ContentMembers _wayPointMembers;
    mutable ContentMembers _sectionMembers;
    mutable ContentMembers _routeMembers;
    bool controllerContains(const ArrayControllerPtr &controller, ContentMembers &members,
                            const platform::Object *object) const;
    // Keeps a built set in step with one object added to or removed from the controller's
    // content, so that a merge's thousands of changes do not rebuild it after each one. The
    // first call, made before the change, answers the content's size when the set matches the
    // content (−1 otherwise); the second takes the change in when the content changed by
    // exactly that object, and leaves the set to be rebuilt on the next question otherwise.
    // Adds the objects to the controller in one change of its content.
    static void appendToController(const ArrayControllerPtr &controller, const platform::ObjectList &objects);
    static qsizetype membersSizeBeforeChange(const ArrayControllerPtr &controller, const ContentMembers &members);
    static void followContentChange(const ArrayControllerPtr &controller, ContentMembers &members, qsizetype sizeBefore,
                                    const platform::Object *object, bool added);
    // ---- fields: spatial queries ----
    // ---- fields: selection ----
    // ---- fields: snapshots ----
    std::shared_ptr<MRModelSnapshot> _modelSnapshot = std::make_shared<MRModelSnapshot>();
    // ---- fields: change propagation ----
    // ---- fields: undoable mutations ----
};
