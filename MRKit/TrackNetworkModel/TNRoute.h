#pragma once

#include "TNAbstractPath.h"
#include "TNTransitLocation.h"

#include <QStringList>

#include <functional>

class TNCollection;
class TNLandmark;
class TrackNetworkModelManager;

// A route of the user: a course plus the ordered via points it was planned from, and the route's
// own attributes (place name, sport activity and its speed, rating, accessibility, the activities
// it suits, round-trip and out-and-back flags, an editing flag), the collections holding it, the
// landmarks it uses as way points and those near it.
//
// Via points are stored as a second course object with two small arrays (types, titles) in the
// additional properties, not as entities. Every change of a key is passed to the model manager,
// which keeps the collections in step. Used on the model queue (the main queue) only.
class TNRoute : public TNAbstractPath
{
public:
    static QString entityName() { return QStringLiteral("TNRoute"); }
    static constexpr double LandmarksNearbyAccuracy = 2000.0;
    static constexpr double EditingCloneAccuracy = 500.0;

    QString entityNameForRelation(const QString &relation) const override;
    QString propertyNameForRelation(const QString &relation) const override;
    QString propertyNameForInverseRelation(const QString &relation) const override;

    // ---- Stored fields ----
    QString toponym() const;
    void setToponym(const QString &toponym);
    QVariant qualifiedForActivities() const;
    void setQualifiedForActivities(const QVariant &activities);
    QVariant accessibility() const;
    void setAccessibility(const QVariant &accessibility);
    QVariant rating() const;
    void setRating(const QVariant &rating);
    QList<std::shared_ptr<TNCollection>> collections() const;
    void setCollections(const QList<std::shared_ptr<TNCollection>> &collections);

    // ---- Additional properties ----
    QVariantList transitLocationTypes() const;
    void setTransitLocationTypes(const QVariantList &types);
    QStringList transitLocationTitles() const;
    void setTransitLocationTitles(const QStringList &titles);
    bool roundTrip() const;
    void setRoundTrip(bool roundTrip);
    bool outAndBackTrip() const;
    void setOutAndBackTrip(bool outAndBackTrip);
    QVariant editing_i() const;
    void setEditing_i(const QVariant &editing);
    bool isEditing() const;
    // Nothing when unchanged.
    void setEditing(bool editing);
    QString collection() const;
    void setCollection(const QString &collection);
    QVariant activityType() const;
    void setActivityType(const QVariant &activityType);
    // Metres per second used for planned timing; invalid when none.
    QVariant activitySpeed() const;
    void setActivitySpeed(const QVariant &speed);
    QStringList landmarksNearby_i() const;
    void setLandmarksNearby_i(const QStringList &identifiers);

    // ---- Via points ----
    // Rebuilt from the store on every call; empty when none are stored.
    TNTransitLocationList transitLocations() const;
    // Fewer than two store none (the via-point object goes and both arrays are removed).
    void setTransitLocations(const TNTransitLocationList &transitLocations);
    // A round trip of two or more via points ends with a copy of the first.
    TNTransitLocationList transitLocationsIncludingRoundTrip() const;
    bool containsFreehandTransitLocations() const;
    bool containsLocationTransitLocations() const;

    // ---- Way points and nearby landmarks ----
    // Resolved from the stored identifiers when first used; identifiers without a landmark are
    // dropped from the store.
    QList<std::shared_ptr<TNLandmark>> waypoints();
    void setWaypoints(const QList<std::shared_ptr<TNLandmark>> &waypoints);
    bool usesWaypoint(const std::shared_ptr<TNLandmark> &landmark);
    void updateStoredWaypointIdentifiers();
    // The cached identifiers; an empty cache is filled from the store at once and refreshed
    // asynchronously on the manager's queue.
    QStringList landmarksNearby() const;
    void updateLandmarksNearby();
    void resetLandmarksNearby();

    // ---- Timing and state ----
    // The track's duration when it has timing, else distance / activity speed, else 0; kept in
    // "duration" without notification.
    double duration();
    // Stamps planned times for the activity speed into the course of a planned route.
    void updateDuration();
    bool hasTiming();
    bool isValid() const;
    bool isRecording() const;
    qint64 creationType() const;

    // ---- Collections, identity and text ----
    QList<std::shared_ptr<TNCollection>> userCollections() const;
    std::shared_ptr<TrackNetworkModelManager> modelManager() const;
    QString searchDescription() const;
    QString description() const override;

    // ---- Keys and value types ----
    static QStringList keyPathsForPredicate();
    QSet<QString> keyPathsForValuesNotAffectingModificationDate() const override;
    static QVariant qualifiedForActivitiesValueType();
    static QVariant ratingValueType();
    static QVariant toponymValueType();
    static QVariant roundTripValueType();
    static QVariant outAndBackTripValueType();
    static QVariant isRecordingValueType();
    static QVariant activityTypeValueType();
    static QVariant durationValueType();
    static QVariant creationTypeValueType();
    static QVariant landmarksNearbyValueTypeInContext(const std::shared_ptr<TrackNetworkModelManager> &manager);

    // ---- Awake-from-fetch queue: one block per main-queue turn, newest first ----
    static void appendAwakeFromFetchBlock(std::function<void()> block);
    static void processNextAwakeFromFetchBlock();

    // ---- Editing ----
    // A new route whose via points (of the network type) are the course reduced to the points
    // needed within 500 m.
    std::shared_ptr<TNRoute> cloneAndInsertWithTransitLocationType(quint64 networkType);

    // ---- Lifecycle ----
    void awakeFromFetch() override;
    void updateAfterAwake() override;
    void updateBeforeDelete() override;
    void copyAdditionalProperties(const HVAbstractManagedObject &object) override;
    void didCloneFrom(const platform::ManagedObjectPtr &source) override;
    void didChangeValueForKey(const QString &key) override;
    void setupDependencies() override;

private:
    std::optional<QList<std::shared_ptr<TNLandmark>>> _waypoints;
    mutable QStringList _landmarksNearby;
};
