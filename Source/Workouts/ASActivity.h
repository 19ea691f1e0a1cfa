#pragma once

#include "ASWorkoutSummary.h"

#include "ManagedObject+Cloning.h"

#include "Platform/Foundation/Date.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class ASAnnotation;
class ASHistoryPeriod;
class ASSportDiary;
class MRRoute;
class MRWorkout;

// One diary entry: a training of the athlete in one sport diary, with its summary values, its
// recorded workout (kept in its own stored-workout object), annotations, equipment, weather,
// mood and body values. Average speed, calories and fitness are derived from the other values
// and recomputed on read after a change; a value written directly stays. The entry files itself
// into the week period of its diary and date whenever either changes.
//
// An entry that is no store object (a stand-in without entity) answers nothing for every value.
class ASActivity : public ASWorkoutSummary, public Cloning::Cloneable
{
public:
    ASActivity();
    ~ASActivity() override;

    // ---- Content ----

    // The recorded workout, carrying the entry's identifier; nullptr without one.
    virtual std::shared_ptr<MRWorkout> workout() const;
    // Replaces the stored workout (the previous one is deleted) and copies its summary. Undoable:
    // the undo sets the previous workout and the entry's previous values back.
    void setWorkout(const std::shared_ptr<MRWorkout> &workout);
    // Stores the (changed) workout again and refreshes the track values only.
    virtual void updateWithWorkout(const std::shared_ptr<MRWorkout> &workout);
    void updateWorkout();
    // The summary copy, then the body weight (the diary athlete's when the workout has none).
    void updateFromWorkout(const std::shared_ptr<MRWorkout> &workout) override;
    // The track values; the speed and calories are not recomputed for the copied distance.
    void updateFromTrack(const std::shared_ptr<MRTrack> &track) override;

    virtual std::shared_ptr<ASSportDiary> belongsToSportDiary() const;
    virtual platform::Date date() const;
    virtual QString title() const;
    // Numbers as the store keeps them, or nothing.
    virtual QVariant distance() const;
    virtual QVariant duration() const;
    virtual QVariant movingDuration() const;
    virtual void setMovingDuration(double seconds);
    // "ASActivity_<last component of the entry's URI>", made on first read and kept.
    virtual QString identifier() const;
    virtual QString storedRouteIdentifier() const;
    // The route followed: the one last set, or one rebuilt from the stored route's track.
    virtual std::shared_ptr<MRRoute> route() const;
    // Links the entry to a route with a track; its track values replace the entry's.
    void setRoute(const std::shared_ptr<MRRoute> &route);
    // Links (and fills) the stored route of the route's identifier; nullptr unlinks.
    void updateStoredRouteWithRoute(const std::shared_ptr<MRRoute> &route);
    // A workout with coordinates, merged from the workout and the route when needed.
    std::shared_ptr<MRWorkout> mergedWorkout();
    std::shared_ptr<MRRoute> mergedRoute();
    // The text the diary's search looks in; null when the entry has none.
    QString searchable() const;
    QString routeName() const;
    void setRouteName(const QString &name);

    // ---- Derived values ----

    QSet<QString> keysRequiringUpdateOnChangedValues() const override;
    virtual QVariant avgSpeed() const;
    void updateAvgSpeed();
    QVariant calculatedCalories() const;
    void setCalculatedCalories(const QVariant &calories);
    void updateCalculatedCalories();
    void updateFitness();
    double hardness() const;
    // The localized name of the speed zone, "-" without speed or diary.
    QString avgSpeedZone() const;

    QString bloodPressure() const;
    void setBloodPressure(const QString &pressure);
    QVariant bodyMassIndex() const;
    void setBodyMassIndex(const QVariant &index);
    QString mood() const;
    // A mood must be one of the controller's mood words (raises otherwise).
    void setMood(const QString &mood);

    // ---- Relations ----

    virtual QList<std::shared_ptr<ASHistoryPeriod>> historyPeriods() const;
    std::shared_ptr<ASHistoryPeriod> historyPeriodWithType(std::uint64_t type) const;
    // Moves the entry into the week period of its diary and date, making the period when missing.
    void updateForHistoryPeriods();
    void didChangeValueForKey(const QString &key) override;

    QList<std::shared_ptr<ASAnnotation>> sortedAnnotations() const;
    std::shared_ptr<ASAnnotation> firstAnnotation() const;
    std::shared_ptr<ASAnnotation> addAnnotation();
    QImage image() const;
    void setImage(const QImage &image);
    QString comment() const;
    void setComment(const QString &comment);
    bool annotationsArePublic() const;
    void setAnnotationsArePublic(bool isPublic);

    QString equipmentTitle() const;
    // Links the equipment of the title (made when missing); a null title unlinks.
    void setEquipmentTitle(const QString &title);

    // A copy made by the clone operation takes the source's diary first, so that its week
    // period is found at once; the attributes and shared relationships are copied afterwards.
    void willCloneFrom(const platform::ManagedObjectPtr &source) override;
    // The copy makes an identifier of its own: two entries of one identifier would make every
    // look-up by identifier fail.
    void didCloneFrom(const platform::ManagedObjectPtr &source) override;

    void flushCaches();
    // Drops the caches only: the derived-value bookkeeping survives the entry turning into a fault.
    void dispose() override;
    QString description() const override;

private:
    // The entry's values (all but the identifier) and stale derived keys, as an undo of
    // setWorkout restores them.
    struct UndoValues
    {
        QList<std::pair<QString, QVariant>> attributes;
        QSet<QString> staleKeys;
    };
    UndoValues valuesForUndo() const;
    void restoreValuesForUndo(const UndoValues &values);

    QVariant stored(const QString &key) const;
    double number(const QString &key) const;
    std::shared_ptr<ASAnnotation> firstOrNewAnnotation();

    mutable std::shared_ptr<MRRoute> _cachedRoute;
    std::shared_ptr<MRWorkout> _cachedMergedWorkout;
    std::shared_ptr<MRRoute> _cachedMergedRoute;
};
