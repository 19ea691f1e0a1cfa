#pragma once

#include "GeoUtils.h"
#include "HVObservableObject.h"

#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/OrderedSet.h"
#include "Platform/XML/XMLDocument.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class ASSportDiary;
class MRRoute;
class MRWorkout;

// One row of an import list: a workout, a route or both, found in some source and offered for
// import, with its check box, the raw data an importer decodes later and the extra fields that
// go into the diary entry. The route-portal panels list their routes with it too.
//
// Importers create and fill items on their worker threads while the import windows observe
// them on the main thread. So every property is guarded by a lock of its own, and a change
// announced off the main thread is only remembered; it is replayed on the main thread soon
// after, once per key in the order of first change, so observers always run on the main thread
// and see the new value. An observer of a dotted key path whose first object is still missing
// waits in a pending list until a replay finds that object.
class MRImportItem : public HVObservableObject
{
public:
    // A dotted key path observation that waits for its first object. Its dictionary form has
    // the keys "observer" (the address), "keyPath", "options" and "context" (the address).
    struct PendingObservation
    {
        std::shared_ptr<platform::KeyValueObserver::Anchor> anchor;
        QString keyPath;
        unsigned options = 0;
        void *context = nullptr;

        platform::KeyValueObserver *observer() const { return anchor ? anchor->observer.load() : nullptr; }
        QVariantMap dictionary() const;
    };

    static std::shared_ptr<MRImportItem> importItem();
    MRImportItem();
    ~MRImportItem() override;

    // ---- Lifecycle ----

    // State 99; from then on changes are neither queued nor replayed.
    void dispose() override;
    // Drops both queues (under the item's lock).
    void flush() override;

    // ---- Change announcements ----

    // On the main thread as the base does; elsewhere the key is queued for the replay.
    void willChangeValueForKey(const QString &key) override;
    // As willChangeValueForKey, then schedules the replay on the main queue.
    void didChangeValueForKey(const QString &key) override;

    // ---- Observers (main thread only) ----

    void addObserver(platform::KeyValueObserver *observer, const QString &keyPath, unsigned options = 0,
                     void *context = nullptr) override;
    bool removeObserver(platform::KeyValueObserver *observer, const QString &keyPath) override;

    // The dotted observations still waiting, in the order they were added.
    QList<PendingObservation> pendingObservations() const;

    static bool isKeyPath(const QString &keyPath) { return keyPath.contains(QLatin1Char('.')); }
    // The part before the first "."; a key without "." unchanged.
    static QString prefixKeyForKeyPath(const QString &keyPath);

    // ---- Properties ----

    bool checked() const;
    void setChecked(bool checked);
    QVariant decodeData() const;
    void setDecodeData(const QVariant &decodeData);
    QString dataType() const;
    void setDataType(const QString &dataType);
    QString identifier() const;
    void setIdentifier(const QString &identifier);
    std::optional<platform::Date> date() const;
    void setDate(const std::optional<platform::Date> &date);
    QString dbg_description() const;
    void setDbg_description(const QString &text);
    QString title() const;
    void setTitle(const QString &title);
    QString comment() const;
    void setComment(const QString &comment);
    std::shared_ptr<MRWorkout> workout() const;
    void setWorkout(const std::shared_ptr<MRWorkout> &workout);
    std::shared_ptr<MRRoute> route() const;
    void setRoute(const std::shared_ptr<MRRoute> &route);
    double distance() const;
    void setDistance(double distance);
    std::shared_ptr<MRWorkout> savedWorkout() const;
    void setSavedWorkout(const std::shared_ptr<MRWorkout> &workout);
    QList<std::shared_ptr<MRWorkout>> importWorkouts() const;
    void setImportWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts);
    std::shared_ptr<ASSportDiary> targetSportDiary() const;
    void setTargetSportDiary(const std::shared_ptr<ASSportDiary> &diary);
    QString sportDiaryTitle() const;
    void setSportDiaryTitle(const QString &title);
    QString weather() const;
    void setWeather(const QString &weather);
    QString mood() const;
    void setMood(const QString &mood);
    QString workoutType() const;
    void setWorkoutType(const QString &workoutType);
    QString equipmentTitle() const;
    void setEquipmentTitle(const QString &title);
    double weight() const;
    void setWeight(double weight);
    bool selected() const;
    void setSelected(bool selected);
    GeoPoint geoLocation() const;
    void setGeoLocation(const GeoPoint &location);
    double distanceToCenter() const;
    void setDistanceToCenter(double distance);
    // Type name → flag. There is no setter: the dictionary is filled in place, one type at a
    // time, each change announced as a change of "trackTypes".
    QVariantMap trackTypes() const;
    void setTrackType(const QString &type, bool flag);
    bool isPublic() const;
    void setIsPublic(bool isPublic);
    QString htmlDescription() const;
    void setHtmlDescription(const QString &html);
    platform::AttributedString attributedComment() const;
    void setAttributedComment(const platform::AttributedString &comment);
    platform::XMLDocument xmlDocument() const;
    void setXmlDocument(const platform::XMLDocument &document);
    QString urlString() const;
    void setUrlString(const QString &urlString);
    QString importer() const;
    void setImporter(const QString &importer);
    std::optional<platform::Date> loadScheduled() const;
    void setLoadScheduled(const std::optional<platform::Date> &date);

private:
    // Announces the change of the key around the assignment, which runs under the property lock.
    template<typename Member, typename Value>
    void setProperty(const QString &key, Member &member, Value &&value);
    template<typename Member>
    Member property(const Member &member) const
    {
        std::lock_guard lock(_propertyLock);
        return member;
    }

    void s_flush();
    void s_scheduleProcessQueues();
    void s_processQueues();
    void s_addKeyToQueue(const QString &key);
    void s_processKVOQueue();
    void s_processPendingObservations();
    bool mayAddPendingObserver(platform::KeyValueObserver *observer, const QString &keyPath, unsigned options,
                               void *context);
    bool mayRemovePendingObserver(platform::KeyValueObserver *observer, const QString &keyPath);
    bool hasValueForPrefixOfKeyPath(const QString &keyPath) const;

    // The item's monitor: guards the change queue.
    mutable std::recursive_mutex _monitor;
    std::unique_ptr<platform::OrderedSet<QString>> _changeQueue;
    // Touched on the main thread only.
    std::unique_ptr<QList<PendingObservation>> _pendingObservations;

    mutable std::mutex _propertyLock;
    bool _checked = false;
    QVariant _decodeData;
    QString _dataType;
    QString _identifier;
    std::optional<platform::Date> _date;
    QString _dbgDescription;
    QString _title;
    QString _comment;
    std::shared_ptr<MRWorkout> _workout;
    std::shared_ptr<MRRoute> _route;
    double _distance = 0;
    std::shared_ptr<MRWorkout> _savedWorkout;
    QList<std::shared_ptr<MRWorkout>> _importWorkouts;
    std::shared_ptr<ASSportDiary> _targetSportDiary;
    QString _sportDiaryTitle;
    QString _weather;
    QString _mood;
    QString _workoutType;
    QString _equipmentTitle;
    double _weight = 0;
    bool _selected = false;
    GeoPoint _geoLocation;
    double _distanceToCenter = 0;
    QVariantMap _trackTypes;
    bool _isPublic = false;
    QString _htmlDescription;
    platform::AttributedString _attributedComment;
    platform::XMLDocument _xmlDocument;
    QString _urlString;
    QString _importer;
    std::optional<platform::Date> _loadScheduled;
};

using MRImportItemPtr = std::shared_ptr<MRImportItem>;
