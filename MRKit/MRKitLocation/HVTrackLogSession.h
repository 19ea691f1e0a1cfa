#pragma once

#include "HVAbstractManagedObject.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Location/Location.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class GeoLocationTrack;

// One recorded course: the entries ("dataPoints"), one per recorded location, each with its time,
// lap, location and an optional event mark ("startSession", "startLap", "endSignal",
// "endSession"). Derived values (duration, distance, date, last event) are cached in the
// additional properties, so that listing sessions need not read their entries; the track, the
// first and last location and the count are cached in memory under the session's own lock.
// Used on the queue of its manager; nothing here saves.
class HVTrackLogSession : public HVAbstractManagedObject
{
public:
    static QString entityName() { return QStringLiteral("HVTrackLogSession"); }
    static QString entryEntityName() { return QStringLiteral("HVTrackLogEntry"); }

    static QString startSessionEvent() { return QStringLiteral("startSession"); }
    static QString startLapEvent() { return QStringLiteral("startLap"); }
    static QString endSignalEvent() { return QStringLiteral("endSignal"); }
    static QString endSessionEvent() { return QStringLiteral("endSession"); }

    QString source() const;
    void setSource(const QString &source);

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void didChangeValueForKey(const QString &key) override;
    // A refaulted session forgets what it cached of its entries.
    void willTurnIntoFault() override;
    // Clears the in-memory caches.
    void flush();
    // Removes and deletes every entry (once).
    void dispose() override;

    // The entries, oldest first.
    platform::ManagedObjectList trackPoints() const;
    quint64 count() const;
    bool hasCachedTrack() const;
    // The track of the entries' locations (titled like the session, its "toponym" the region's),
    // built once and cached; null for an empty session.
    std::shared_ptr<GeoLocationTrack> track();
    double duration();
    double distance();
    std::optional<platform::Date> date();
    quint64 currentLap();

    void appendLocation(const std::optional<platform::Location> &location);
    void appendLocations(const QList<platform::Location> &locations);
    void close();
    bool isClosed();
    std::optional<platform::Location> firstLocation() const;
    std::optional<platform::Location> lastLocation() const;
    std::optional<QList<platform::Location>> locations() const;
    void tagLastLocation(const QVariant &tag);
    void pauseContinuousSignalSequence();
    void startLap();
    void beginPause();
    void endPause();
    void updateTimingWithStartDate(platform::Date startDate);

    QString regionToponym() const;
    void setRegionToponym(const QString &toponym);

private:
    platform::ManagedObjectPtr lastEntry() const;
    void markLastEntry(const QString &event);
    void traceChangeOutsideContext(const char *operation) const;

    quint64 _currentLap = 0;
    bool _didDispose = false;
    mutable std::recursive_mutex _cacheLock;
    std::shared_ptr<GeoLocationTrack> _cachedTrack;
    mutable std::optional<platform::Location> _cachedLastLocation;
    mutable std::optional<platform::Location> _cachedFirstLocation;
    mutable std::optional<quint64> _cachedCount;
    // The newest entry, so that marking it needs no sort of all entries.
    mutable platform::ManagedObjectPtr _cachedLastEntry;
};

using HVTrackLogSessionPtr = std::shared_ptr<HVTrackLogSession>;
