/*
 * Keeps a recorded course as a managed object: appendLocation() turns a location into an entry
 * under "dataPoints", and the readers work from those entries in time order. Results that need a
 * walk over the entries are kept in two places: members guarded by _cacheLock (track, count, last
 * entry, first and last location) and additional properties (duration, distance, date, last
 * event). flush() drops the members, while didChangeValueForKey() drops distance, date and last
 * event once the entries change. Events are written on the last entry, where isClosed() finds the
 * end event. Nothing here saves; that is left to the manager.
 */
#include "HVTrackLogSession.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace HVTrackLogSessionFile {

// These must match the names in HVTrackLogModelDescription::buildModel(), since entries are read
// and written by key.
const QString DataPointsKey = QStringLiteral("dataPoints");
const QString TimestampKey = QStringLiteral("timestamp");
const QString LapKey = QStringLiteral("lap");
const QString LocationKey = QStringLiteral("location");
const QString EventKey = QStringLiteral("event");
const QString TagKey = QStringLiteral("tag");
const QString SourceKey = QStringLiteral("source");

// These are no attributes of the model; they are kept through the additional properties of the
// base class.
const QString CachedDurationKey = QStringLiteral("cachedDuration");
const QString CachedLastTrackPointEventKey = QStringLiteral("cachedLastTrackPointEvent");
const QString CachedDateKey = QStringLiteral("cachedDate");
const QString CachedDistanceKey = QStringLiteral("cachedDistance");
const QString RegionToponymKey = QStringLiteral("regionToponym");

bool sessionKeyIsAdditional(HVTrackLogSession &)
{
    return true;
}

// Each operation name is a property key followed by "IsAdditionalProperty"; the five keys above
// are all among them.
const auto registration =
    platform::ClassRegistration<HVTrackLogSession, HVAbstractManagedObject>(QStringLiteral("HVTrackLogSession"))
        .operation(QStringLiteral("cachedDurationIsAdditionalProperty"), &sessionKeyIsAdditional)
        .operation(QStringLiteral("cachedLastTrackPointEventIsAdditionalProperty"), &sessionKeyIsAdditional)
        .operation(QStringLiteral("cachedDateIsAdditionalProperty"), &sessionKeyIsAdditional)
        .operation(QStringLiteral("cachedDistanceIsAdditionalProperty"), &sessionKeyIsAdditional)
        .operation(QStringLiteral("ApplicationStateModesIsAdditionalProperty"), &sessionKeyIsAdditional)
        .operation(QStringLiteral("regionToponymIsAdditionalProperty"), &sessionKeyIsAdditional);

// Asks the password database first, then the USER variable, then takes the name of the home
// folder. The result of getpwuid() lies in static storage, so the name is copied out at once.
QString userLoginName()
{
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QDir::home().dirName() : user;
}

// The entry must not be null, unlike in entryLocation(), which accepts the null that lastEntry()
// gives for an empty session.
platform::Date entryTimestamp(const platform::ManagedObjectPtr &entry)
{
    return entry->valueForKey(TimestampKey).value<platform::Date>();
}

std::optional<platform::Location> entryLocation(const platform::ManagedObjectPtr &entry)
{
    const QVariant value = entry ? entry->valueForKey(LocationKey) : QVariant();
    if (value.metaType() != QMetaType::fromType<platform::Location>())
        return std::nullopt;
    return value.value<platform::Location>();
}

} // namespace HVTrackLogSessionFile

using namespace HVTrackLogSessionFile;

QString HVTrackLogSession::source() const
{
    return valueForKey(SourceKey).toString();
}

void HVTrackLogSession::setSource(const QString &source)
{
    setValueForKey(source, SourceKey);
}

void HVTrackLogSession::awakeFromInsert()
{
    HVAbstractManagedObject::awakeFromInsert();
    // A new session starts in lap 1; the 0 set in willTurnIntoFault() means "not known" and makes
    // currentLap() look it up.
    _currentLap = 1;
    setSource(QStringLiteral("%1/%2").arg(entityName(), userLoginName()));
}

void HVTrackLogSession::awakeFromFetch()
{
    HVAbstractManagedObject::awakeFromFetch();
}

void HVTrackLogSession::didChangeValueForKey(const QString &key)
{
    HVAbstractManagedObject::didChangeValueForKey(key);
    if (key != DataPointsKey)
        return;
    // The entries changed: what was derived from them is stale; the duration stays until asked
    // for anew, as a running recording reads it often.
    removeAdditionalPropertyForKey(CachedDistanceKey);
    removeAdditionalPropertyForKey(CachedDateKey);
    removeAdditionalPropertyForKey(CachedLastTrackPointEventKey);
}

// After a refault the entries may differ, for example when a recording thread has saved more of
// them through its own context. Count, track and lap from before would then be stale, so they are
// dropped here.
void HVTrackLogSession::willTurnIntoFault()
{
    HVAbstractManagedObject::willTurnIntoFault();
    flush();
    _currentLap = 0;
}

// Silent for a session that is in a context and not deleted.
void HVTrackLogSession::traceChangeOutsideContext(const char *operation) const
{
    if (!managedObjectContext() || isDeleted())
        HVTrace(QStringLiteral("%1 %2").arg(entityName(), QString::fromLatin1(operation)));
}

void HVTrackLogSession::flush()
{
    HVAbstractManagedObject::flush();
    // All five go under one lock, so no reader finds some dropped and others still kept. The lap
    // is not among them.
    std::lock_guard lock(_cacheLock);
    _cachedTrack.reset();
    _cachedLastLocation.reset();
    _cachedFirstLocation.reset();
    _cachedCount.reset();
    _cachedLastEntry.reset();
}

void HVTrackLogSession::dispose()
{
    if (_didDispose)
        return;
    // Set before the work starts, so that a second or nested call returns at once.
    _didDispose = true;
    if (platform::ManagedObjectContext *context = managedObjectContext()) {
        // The list is taken before the entries are detached, as they could not be reached through
        // the session afterwards.
        const platform::ManagedObjectList entries = objectsForKey(DataPointsKey);
        removeObjects(entries, DataPointsKey);
        for (const auto &entry : entries)
            context->deleteObject(entry);
    }
    // The caches may still point at entries deleted above.
    flush();
    HVAbstractManagedObject::dispose();
}

// Gives the entries in time order without relying on the order in which the relationship returns
// them. It takes no lock, so that lastEntry() and firstLocation() can call it while holding
// _cacheLock.
platform::ManagedObjectList HVTrackLogSession::trackPoints() const
{
    const platform::ManagedObjectList entries = objectsForKey(DataPointsKey);
    // Each time is read once: reading it in every comparison of a sort of 100k entries costs
    // more than the sort.
    std::vector<std::pair<platform::Date, qsizetype>> order;
    order.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        order.emplace_back(entryTimestamp(entries[i]), i);
    // Only times are compared, and the stable sort leaves entries of equal time in the order they
    // were read: times 12, 10, 12 at indices 0, 1, 2 come out as indices 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    platform::ManagedObjectList sorted;
    sorted.reserve(entries.size());
    for (const auto &[time, index] : order)
        sorted.append(entries[index]);
    return sorted;
}

quint64 HVTrackLogSession::count() const
{
    std::lock_guard lock(_cacheLock);
    if (!_cachedCount)
        _cachedCount = quint64(objectsForKey(DataPointsKey).size());
    return *_cachedCount;
}

bool HVTrackLogSession::hasCachedTrack() const
{
    std::lock_guard lock(_cacheLock);
    return _cachedTrack != nullptr;
}

// Builds the track from the entries when it is first asked for and keeps it until an append or a
// flush. The answer is null for a session without entries, or when no entry holds a location.
std::shared_ptr<GeoLocationTrack> HVTrackLogSession::track()
{
    if (!hasCachedTrack() && count() > 0) {
        const QList<platform::Location> list = locations().value_or(QList<platform::Location>());
        // The lock was not held while the locations were read, so the cache is checked again
        // before it is filled.
        std::lock_guard lock(_cacheLock);
        if (!list.isEmpty() && HVEnsureNil(_cachedTrack))
            _cachedTrack = GeoLocationTrack::trackWithLocations(list, title());
        else if (list.isEmpty())
            HVDebugBreak(QStringLiteral("%1 not empty").arg(QStringLiteral("locations")));
    }
    std::lock_guard lock(_cacheLock);
    // Set on each call, not just when the track is built, because the toponym can change while the
    // track stays cached.
    if (_cachedTrack)
        _cachedTrack->setProperty(regionToponym(), QStringLiteral("toponym"));
    return _cachedTrack;
}

double HVTrackLogSession::duration()
{
    const QVariant cached = additionalPropertyForKey(CachedDurationKey);
    if (cached.isValid())
        return cached.toDouble();
    // This 0 is not kept: didChangeValueForKey() leaves the duration in place, so a kept 0 would
    // still be returned after entries were added.
    if (count() == 0)
        return 0;
    const auto sessionTrack = track();
    const double value = sessionTrack ? sessionTrack->duration() : 0;
    setAdditionalProperty(value, CachedDurationKey);
    return value;
}

double HVTrackLogSession::distance()
{
    const QVariant cached = additionalPropertyForKey(CachedDistanceKey);
    if (cached.isValid())
        return cached.toDouble();
    const auto sessionTrack = track();
    const double value = sessionTrack ? sessionTrack->distance() : 0;
    // Here a 0 may be kept, since the next change of the entries removes it.
    setAdditionalProperty(value, CachedDistanceKey);
    return value;
}

std::optional<platform::Date> HVTrackLogSession::date()
{
    const QVariant cached = additionalPropertyForKey(CachedDateKey);
    if (cached.metaType() == QMetaType::fromType<platform::Date>())
        return cached.value<platform::Date>();
    if (const auto sessionTrack = track())
        if (const auto trackDate = sessionTrack->date()) {
            setAdditionalProperty(QVariant::fromValue(*trackDate), CachedDateKey);
            return trackDate;
        }
    // The creation date is a fallback and is not kept, so "cachedDate" holds nothing but dates
    // taken from a track.
    return creationDate();
}

// Answers the known lap, else the one stored on the last entry: a refetched session whose last
// entry has lap 3 goes on in lap 3. A session without entries is in lap 1.
quint64 HVTrackLogSession::currentLap()
{
    if (_currentLap != 0)
        return _currentLap;
    if (count() > 0) {
        const auto entry = lastEntry();
        _currentLap = entry ? quint64(entry->valueForKey(LapKey).toULongLong()) : 0;
    } else {
        _currentLap = 1;
    }
    return _currentLap;
}

// Adds one entry and carries the caches forward instead of rebuilding them, as a live recording
// calls this again and again. Without a location or a context nothing changes.
void HVTrackLogSession::appendLocation(const std::optional<platform::Location> &location)
{
    if (!location) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("aLocation")));
        return;
    }
    platform::ManagedObjectContext *context = managedObjectContext();
    if (!context) {
        traceChangeOutsideContext("appendLocation");
        return;
    }
    traceChangeOutsideContext("appendLocation");
    // Both are read before the new entry exists; afterwards the count would no longer be 0 for the
    // first one.
    const bool isFirst = count() == 0;
    const quint64 lap = currentLap();
    willChangeValueForKey(DataPointsKey);
    const platform::ManagedObjectPtr entry = context->insertNewObjectForEntityForName(entryEntityName());
    // The entry needs a time, so a location without one is filed under the present moment.
    const platform::Date timestamp = location->timestamp().value_or(platform::Date::now());
    entry->setValueForKey(QVariant::fromValue(timestamp), TimestampKey);
    entry->setValueForKey(qint64(lap), LapKey);
    entry->setValueForKey(QVariant::fromValue(*location), LocationKey);
    if (isFirst) {
        entry->setValueForKey(startSessionEvent(), EventKey);
        setAdditionalProperty(startSessionEvent(), CachedLastTrackPointEventKey);
    }
    {
        std::lock_guard lock(_cacheLock);
        _cachedTrack.reset();
        addObject(entry, DataPointsKey);
        // A known count of 41 becomes 42 without reading the relationship again. If a flush
        // emptied it in between, it stays empty and count() reads it anew.
        const std::optional<quint64> oldCount = _cachedCount;
        _cachedCount.reset();
        // The last entry and location follow the new entry when it is the newest; otherwise
        // they are looked up again when next asked for.
        if (isFirst || (_cachedLastEntry && entryTimestamp(_cachedLastEntry) <= timestamp)) {
            _cachedLastEntry = entry;
            _cachedLastLocation = *location;
        } else {
            _cachedLastEntry.reset();
            _cachedLastLocation.reset();
        }
        if (isFirst)
            _cachedFirstLocation = *location;
        else if (_cachedFirstLocation && _cachedFirstLocation->timestamp() && *_cachedFirstLocation->timestamp() > timestamp)
            _cachedFirstLocation.reset();
        if (oldCount)
            _cachedCount = *oldCount + 1;
    }
    // Called after the lock is released; it closes the willChangeValueForKey() above and lets the
    // override drop the values derived from the entries.
    didChangeValueForKey(DataPointsKey);
    platform::Error error;
    // A failed validation is reported, but the new entry stays in the session.
    if (!validateForUpdate(&error)) {
        HVLogError(error);
        HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("error")));
    }
}

void HVTrackLogSession::appendLocations(const QList<platform::Location> &locations)
{
    for (const auto &location : locations)
        appendLocation(location);
}

platform::ManagedObjectPtr HVTrackLogSession::lastEntry() const
{
    std::lock_guard lock(_cacheLock);
    // A kept entry may have been deleted meanwhile, so it is used only while it is alive. With no
    // entries the result is null.
    if (!_cachedLastEntry || _cachedLastEntry->isDeleted()) {
        const platform::ManagedObjectList entries = trackPoints();
        _cachedLastEntry = entries.isEmpty() ? nullptr : entries.last();
    }
    return _cachedLastEntry;
}

// An entry holds one event, so the new one replaces what was there. The copy in the additional
// properties lets isClosed() answer without loading the entries. An empty session is left
// unchanged, so close() has no effect on it.
void HVTrackLogSession::markLastEntry(const QString &event)
{
    const auto entry = lastEntry();
    if (!entry)
        return;
    entry->setValueForKey(event, EventKey);
    setAdditionalProperty(event, CachedLastTrackPointEventKey);
}

void HVTrackLogSession::close()
{
    markLastEntry(endSessionEvent());
}

// Uses the kept event if there is one, else that of the last entry. Appending a newer location to
// a closed session drops the kept copy and leaves a last entry without an event, so the session
// counts as open again.
bool HVTrackLogSession::isClosed()
{
    QString event = additionalPropertyForKey(CachedLastTrackPointEventKey).toString();
    if (event.isEmpty())
        if (const auto entry = lastEntry())
            event = entry->valueForKey(EventKey).toString();
    if (event.isEmpty())
        return false;
    setAdditionalProperty(event, CachedLastTrackPointEventKey);
    return event == endSessionEvent();
}

std::optional<platform::Location> HVTrackLogSession::firstLocation() const
{
    std::lock_guard lock(_cacheLock);
    if (!_cachedFirstLocation) {
        const platform::ManagedObjectList entries = trackPoints();
        // An entry without a location leaves the cache empty, and the next call looks again.
        if (!entries.isEmpty())
            _cachedFirstLocation = entryLocation(entries.first());
    }
    return _cachedFirstLocation;
}

std::optional<platform::Location> HVTrackLogSession::lastLocation() const
{
    std::lock_guard lock(_cacheLock);
    if (!_cachedLastLocation)
        _cachedLastLocation = entryLocation(lastEntry());
    return _cachedLastLocation;
}

// Entries without a location are skipped, so the list can be shorter than count(). When nothing is
// left the answer is nil, not an empty list.
std::optional<QList<platform::Location>> HVTrackLogSession::locations() const
{
    QList<platform::Location> list;
    for (const auto &entry : trackPoints())
        if (const auto location = entryLocation(entry))
            list.append(*location);
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

void HVTrackLogSession::tagLastLocation(const QVariant &tag)
{
    const auto entry = lastEntry();
    if (!entry) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("lastEntry")));
        return;
    }
    entry->setValueForKey(tag, TagKey);
}

void HVTrackLogSession::pauseContinuousSignalSequence()
{
    const auto entry = lastEntry();
    // Only an entry without an event is marked; otherwise the start event of a session with a
    // single entry would be lost.
    if (!entry || !entry->valueForKey(EventKey).toString().isEmpty())
        return;
    markLastEntry(endSignalEvent());
}

void HVTrackLogSession::startLap()
{
    markLastEntry(startLapEvent());
}

void HVTrackLogSession::beginPause()
{
    HVDebugBreak(QStringLiteral("beginPause not yet implemented"));
}

void HVTrackLogSession::endPause()
{
    HVDebugBreak(QStringLiteral("endPause not yet implemented"));
}

void HVTrackLogSession::updateTimingWithStartDate(platform::Date startDate)
{
    const platform::ManagedObjectList entries = trackPoints();
    if (entries.isEmpty()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("firstEntry")));
        return;
    }
    // Taken once before the loop, which moves the first entry too. With the first entry at 100 s
    // and a start date of 160 s the offset is 60, so an entry at 130 s moves to 190 s and the gaps
    // stay as they were.
    const double offset = startDate.timeIntervalSinceDate(entryTimestamp(entries.first()));
    for (const auto &entry : entries)
        entry->setValueForKey(QVariant::fromValue(entryTimestamp(entry).addingTimeInterval(offset)), TimestampKey);
    flush();
    platform::Error error;
    if (!validateForUpdate(&error)) {
        HVLogError(error);
        HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("error")));
    }
}

QString HVTrackLogSession::regionToponym() const
{
    return additionalPropertyForKey(RegionToponymKey).toString();
}

void HVTrackLogSession::setRegionToponym(const QString &toponym)
{
    // A null toponym is stored as an invalid value, an empty one as an empty string.
    setAdditionalProperty(toponym.isNull() ? QVariant() : QVariant(toponym), RegionToponymKey);
}
