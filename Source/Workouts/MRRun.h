#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Store/ManagedObject.h"

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class MRRoute;
class MRTrackPoint;
class MRWorkout;

// One entry of the old run-log diary (entity "Run" of MRRunLogDataStore): the measured values of
// a training, its recorded workout (archived in a related "WorkoutStore" row), a route made from
// that workout, an optional picture and free text. The activity store's migration reads every
// entry through this class; the store's own upgrade reads the older route form (`track`) here.
//
// The accessors give readable names to the stored attributes ("durationSeconds", "avgPulse",
// "kCalories", ...). The decoded workout and the route are cached and never stored themselves.
//
// Main thread only: every change asserts it.
class MRRun : public platform::ManagedObject
{
public:
    // Pictures are kept no larger than this in either direction, in points.
    static constexpr int MaximumImageSize = 500;

    MRRun();
    ~MRRun() override;

    // ---- Stored values ----

    platform::Date date() const;
    double duration() const;
    void setDuration(double duration);
    double distance() const;
    void setDistance(double distance);
    double avgHeartRate() const;
    void setAvgHeartRate(double heartRate);
    double maxHeartRate() const;
    void setMaxHeartRate(double heartRate);
    // Whole kilocalories, the fraction cut off; 0 when none are stored.
    unsigned calories() const;
    void setCalories(unsigned calories);
    double calculatedCalories() const;
    void setCalculatedCalories(double calories);
    bool flagged() const;
    void setFlagged(bool flagged);
    QVariant workoutType() const;
    double weight() const;
    double bodyFat() const;
    double temperature() const;
    QString comment() const;
    QString routeName() const;
    platform::ManagedObjectPtr belongsToSportActivity() const;

    // ---- Derived values ----

    // The text of the entry's object identifier URI.
    QString identifier() const;
    // The stored speed when above 0; else distance over duration (0 for no duration).
    double avgSpeed() const;
    double movingDuration();
    double ascent();
    std::size_t numLaps();
    // The sport tools' hardness of the route's distance at avgSpeed; nil without a route.
    QVariant hardness();
    double fitness() const;
    // "<routeName> <comment> x-workoutType:<type> x-equipment:<equipment>", for searching.
    QString searchable() const;

    // The keys that change with a deferred update of the key path ("workout" only).
    static QSet<QString> keyPathsForValuesAffectByDeferredUpdateValueForKeyPath(const QString &keyPath);

    // ---- Workout and route ----

    // The workout archived in the WorkoutStore row, decoded once and cached; nullptr without
    // data (tried again on the next call) or for an archive that does not decode.
    std::shared_ptr<MRWorkout> workout();
    // Retired: an entry's workout changes through replaceRoute. Every call fails an assertion.
    void setWorkout(const std::shared_ptr<MRWorkout> &workout);
    // Replaces the WorkoutStore row by a new one holding the cached workout (none without one).
    // The old row is only let go of, not deleted.
    void updateStoredWorkout();

    // The route made from the workout (named and dated after the entry), cached.
    std::shared_ptr<MRRoute> route();
    // The route of the older layout, from the archived track points in `track`; it shares the
    // cache with route(). nullptr without points or when the last point has no position.
    std::shared_ptr<MRRoute> route_v2();
    // The track points archived in `track`, as recorded (times included); empty without.
    QList<std::shared_ptr<MRTrackPoint>> trackPoints_v2() const;
    void setRoute(const std::shared_ptr<MRRoute> &route);
    // Name, distance and identifier of the route into the entry; nil clears name and identifier.
    void updateValuesFromRoute(const std::shared_ptr<MRRoute> &route);
    void primitiveSetRoute(const std::shared_ptr<MRRoute> &route);
    // Lays the workout over the new route (or, without one, stretches it to the entry's
    // distance) and stores it; the entry's date and duration stay as they were. An entry without
    // a workout takes one made from the route.
    void replaceRoute(const std::shared_ptr<MRRoute> &route);

    // ---- Picture ----

    // The stored picture; a null image when there is none.
    QImage imageFromData() const;
    // Stores the image data; a picture larger than MaximumImageSize in either direction is
    // scaled down to fit (keeping its proportions) and stored as PNG. Data that is no image is
    // stored as it is; empty data clears the picture.
    void setImage(const QByteArray &data);

    // ---- Key-value coding ----

    // A stored date as the platform writes one into a text ("2009-05-01 10:00:00 +0000"),
    // "(null)" for none.
    static QString dateDescription(const QVariant &date);

    void setNilValueForKey(const QString &key) override;
    void didChangeValueForKey(const QString &key) override;

private:
    double doubleForKey(const QString &key) const;

    std::shared_ptr<MRWorkout> _workout;
    std::shared_ptr<MRRoute> _route;
};
