#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TNRoute;
class TrackNetworkModelManager;

// Repairs and upgrades what older versions of the program left in the track-network store, each
// time the store opens. The data version lives in the store's own settings (category
// "migration"), so a store carried to another machine is repaired by what it holds, not by the
// machine's defaults. The steps for older data versions run first, in order; then every route
// passes the route repairs; at the end version 9 and the run's date are stored and the store is
// saved.
//
// The windows are up while this runs, so no turn of the main loop may take long enough to show
// (a frame, 16 ms) however large the network: the steps run one per turn, those that touch every
// route a slice of routes per turn, the route repairs one route per turn; the routes are listed
// unread and read where they are used; the system collections are set up one per turn from
// routes read slice by slice; the collections follow each repaired route in its own turn, and the
// changes are saved every few dozen routes rather than all at the end.
//
// One object serves one run; the walk's blocks keep it alive until the completion ran.
class TrackNetworkMigration : public std::enable_shared_from_this<TrackNetworkMigration>
{
public:
    using Completion = std::function<void(const platform::Error &error)>;

    static inline const QString Category = QStringLiteral("migration");
    static inline const QString VersionKey = QStringLiteral("version");
    static inline const QString LastDateKey = QStringLiteral("lastDate");
    static constexpr qint64 CurrentVersion = 9;

    const std::shared_ptr<TrackNetworkModelManager> &modelManager() const { return _modelManager; }
    void setModelManager(const std::shared_ptr<TrackNetworkModelManager> &manager) { _modelManager = manager; }

    // Runs the whole migration on the main queue; the completion gets the error of the run (null
    // on success). It is called in a later turn of the main loop, after the manager handled the
    // change reports of the run, so that what they change is saved too and cannot be undone.
    void migrate(const Completion &completion);

    // Routes read, or changed and saved, per turn of the main loop where a step touches them all.
    static constexpr qsizetype RoutesPerSlice = 100;
    static constexpr qsizetype RoutesPerSave = 25;

    // ---- Steps by stored version (each answers whether it changed something) ----
    // Step 1: plain locations (never landmarks, which are locations too) that end no path.
    bool fixRemoveLocationsWithoutPath(platform::Error *error);
    // Step 2: landmarks without identifier get one, and now as modification date.
    bool fixLandmarksWithoutIdentifier(platform::Error *error);
    // Step 3: deletion records without identifier go.
    bool removeDeleteEntriesWithoutIdentifier(platform::Error *error);
    // Step 4: the system collections are made anew. Always true.
    bool resetSystemCollections();
    // Step 5: the older place of the toponym, an additional property, moves into the attribute.
    bool migrateToponymForLandmarks();
    bool migrateToponymForRoutes();

    // ---- Route repairs, in the order the walk runs them ----
    bool fixNonPersistentRoute(const std::shared_ptr<TNRoute> &route);
    bool fixRouteWithInvalidCourse(const std::shared_ptr<TNRoute> &route, platform::Error *error,
                                   const platform::Date &afterDate);
    bool fixRouteWithDuplicateIdentifier(const std::shared_ptr<TNRoute> &route, platform::Error *error);
    bool fixRouteChangedBeforeDate(const std::shared_ptr<TNRoute> &route, const platform::Date &date,
                                   platform::Error *error);
    bool fixRouteChangedAfterDate(const std::shared_ptr<TNRoute> &route, const platform::Date &date,
                                  platform::Error *error);
    bool fixAttributesForRoute(const std::shared_ptr<TNRoute> &route);
    bool fixUpdateTimingForRoute(const std::shared_ptr<TNRoute> &route);
    bool migrateCollectionsForRoute(const std::shared_ptr<TNRoute> &route);
    bool fixMandatoryPropertiesForRoute(const std::shared_ptr<TNRoute> &route);

    // What the steps and repairs of this run did, for the log and for tests.
    struct Results
    {
        qint64 storedVersion = 0;
        qint64 locationsRemoved = 0;
        qint64 landmarksGivenIdentifier = 0;
        qint64 deletionRecordsRemoved = 0;
        qint64 systemCollectionsReset = 0;
        qint64 toponymsMoved = 0;
        qint64 routesVisited = 0;
        qint64 routesRemoved = 0;
        qint64 editingMarksCleared = 0;
        qint64 identifiersReplaced = 0;
        qint64 ratingsRemoved = 0;
        qint64 timingsUpdated = 0;
        qint64 collectionsMigrated = 0;
        qint64 mandatoryPropertiesSet = 0;
    };
    const Results &results() const { return _results; }

private:
    // One turn's share of the work before the walk; answers whether its part is done.
    using Piece = std::function<bool()>;
    // The steps the stored version still needs, in order, cut into pieces of a turn each, and the
    // set-up of the system collections.
    QList<Piece> piecesForVersion(quint64 version, const QList<std::shared_ptr<TNRoute>> &routes);
    // Runs the pieces, one per turn of the main loop, then the block.
    void runPieces(QList<Piece> pieces, const std::function<void()> &then);
    // Pieces that run the block on the routes a slice per turn.
    void addSlicePieces(QList<Piece> &pieces, const QList<std::shared_ptr<TNRoute>> &routes, qsizetype sliceSize,
                        const std::function<void(const QList<std::shared_ptr<TNRoute>> &)> &block);
    // The route repairs, one route per turn, then the end of the run.
    void walk(const QList<std::shared_ptr<TNRoute>> &routes, const platform::Date &lastDate, const Completion &completion);
    // Step 4 in parts: the system collections go (their routes remembered), are made anew, and
    // take their routes back.
    void removeSystemCollections();
    void restoreSystemCollectionRoutes();
    bool migrateToponymForRoutes(const QList<std::shared_ptr<TNRoute>> &routes);
    // Saves what the run changed so far, so that no single save at the end writes every route.
    void saveAlongTheWay();
    // Repairs 1 to 7 of one route; an exception ends that route's repairs and is answered as
    // the error.
    platform::Error repairRoute(const std::shared_ptr<TNRoute> &route, const platform::Date &lastDate);
    // Deletes the route without undo, its course objects first cut off (an interrupted edit may
    // have left them broken) and then deleted with it.
    void deleteRouteWithoutCourse(const std::shared_ptr<TNRoute> &route);
    // Stores version and date, then completes once the change reports of the run were handled.
    void finish(const platform::Error &walkError, const Completion &completion);
    // Reports the context's changes and runs the block after `rounds` such reports were handled.
    void afterChangeReports(int rounds, const std::function<void()> &then);
    // Saves, clears the undo history and calls the completion.
    void complete(const platform::Error &walkError, const Completion &completion);
    static platform::Date dateOrReference(const std::optional<platform::Date> &date);

    std::shared_ptr<TrackNetworkModelManager> _modelManager;
    std::optional<QSet<QString>> _routeIdentifiers;
    // The routes of the system collections that step 4 removed, by collection identifier.
    QHash<QString, QList<std::shared_ptr<TNRoute>>> _systemCollectionRoutes;
    // The persistent routes, read slice by slice for the set-up of the system collections.
    QList<std::shared_ptr<TNRoute>> _persistentRoutes;
    qsizetype _routesSinceSave = 0;
    Results _results;
};
