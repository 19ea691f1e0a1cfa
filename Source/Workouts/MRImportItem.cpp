/*
 * Holds the data of one importable workout as observable properties that may be set from any
 * thread. A setter stores its value under _propertyLock and announces the key: on the main thread
 * at once, elsewhere by putting it into _changeQueue, which _monitor guards. Each change also
 * posts a pass to the main queue, which first registers observers that were waiting for a value
 * and then replays the queued keys. Adding and removing observers is for the main thread only.
 * Disposal drops both queues, after which nothing more is remembered or replayed.
 */
#include "MRImportItem.h"

#include "ASSportDiary.h"
#include "MRRoute.h"
#include "MRWorkout.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"

#include <algorithm>

namespace {

// The setters announce with the same constants the registration uses, so a property's observers
// and its setter cannot drift apart in spelling. They must stay above the registration object:
// globals of one source file are initialized from top to bottom, and the registration reads them
// while it is being built.
const QString CheckedKey = QStringLiteral("checked");
const QString DecodeDataKey = QStringLiteral("decodeData");
const QString DataTypeKey = QStringLiteral("dataType");
const QString IdentifierKey = QStringLiteral("identifier");
const QString DateKey = QStringLiteral("date");
const QString DbgDescriptionKey = QStringLiteral("dbg_description");
const QString TitleKey = QStringLiteral("title");
const QString CommentKey = QStringLiteral("comment");
const QString WorkoutKey = QStringLiteral("workout");
const QString RouteKey = QStringLiteral("route");
const QString ImportDistanceKey = QStringLiteral("distance");
const QString SavedWorkoutKey = QStringLiteral("savedWorkout");
const QString ImportWorkoutsKey = QStringLiteral("importWorkouts");
const QString TargetSportDiaryKey = QStringLiteral("targetSportDiary");
const QString SportDiaryTitleKey = QStringLiteral("sportDiaryTitle");
const QString WeatherKey = QStringLiteral("weather");
const QString MoodKey = QStringLiteral("mood");
const QString WorkoutTypeKey = QStringLiteral("workoutType");
const QString EquipmentTitleKey = QStringLiteral("equipmentTitle");
const QString WeightKey = QStringLiteral("weight");
const QString SelectedKey = QStringLiteral("selected");
const QString GeoLocationKey = QStringLiteral("geoLocation");
const QString DistanceToCenterKey = QStringLiteral("distanceToCenter");
const QString TrackTypesKey = QStringLiteral("trackTypes");
const QString IsPublicKey = QStringLiteral("isPublic");
const QString HtmlDescriptionKey = QStringLiteral("htmlDescription");
const QString AttributedCommentKey = QStringLiteral("attributedComment");
const QString XmlDocumentKey = QStringLiteral("xmlDocument");
const QString UrlStringKey = QStringLiteral("urlString");
const QString ImporterKey = QStringLiteral("importer");
const QString LoadScheduledKey = QStringLiteral("loadScheduled");

// No date becomes an invalid QVariant, so key-value readers can tell it from a real date.
QVariant dateValue(const std::optional<platform::Date> &date)
{
    return date ? QVariant::fromValue(*date) : QVariant();
}

// The counterpart of dateValue for values set by key. It takes a platform date, a QDateTime or a
// number, and a null value clears the date. The type tests compare exactly and must come before
// the last line, which treats whatever is left as a number.
std::optional<platform::Date> dateFromValue(const QVariant &value)
{
    if (platform::isNilOrNull(value))
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<platform::Date>())
        return value.value<platform::Date>();
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return platform::Date::fromDateTime(value.toDateTime());
    return platform::Date(value.toDouble());
}

// Every setter announces its own change (also off the main thread, where the replay needs the
// key even while nobody observes the item yet), so key-value coding must not announce again.
// The location and the XML tree are no key-value values of the platform; they are read through
// their accessors only. The target diary is one, as the details form binds its popup to it.
const auto mrImportItemRegistration =
    platform::ClassRegistration<MRImportItem, HVObservableObject>(QStringLiteral("MRImportItem"))
        .property(CheckedKey, &MRImportItem::checked, &MRImportItem::setChecked)
        .property(DecodeDataKey, &MRImportItem::decodeData, &MRImportItem::setDecodeData)
        .property(DataTypeKey, &MRImportItem::dataType, &MRImportItem::setDataType)
        .property(IdentifierKey, &MRImportItem::identifier, &MRImportItem::setIdentifier)
        .property(
            DateKey, [](const MRImportItem &item) { return dateValue(item.date()); },
            [](MRImportItem &item, const QVariant &value) { item.setDate(dateFromValue(value)); })
        .property(DbgDescriptionKey, &MRImportItem::dbg_description, &MRImportItem::setDbg_description)
        .property(TitleKey, &MRImportItem::title, &MRImportItem::setTitle)
        .property(CommentKey, &MRImportItem::comment, &MRImportItem::setComment)
        .property(WorkoutKey, &MRImportItem::workout, &MRImportItem::setWorkout)
        .property(RouteKey, &MRImportItem::route, &MRImportItem::setRoute)
        .property(ImportDistanceKey, &MRImportItem::distance, &MRImportItem::setDistance)
        .property(SavedWorkoutKey, &MRImportItem::savedWorkout, &MRImportItem::setSavedWorkout)
        .property(ImportWorkoutsKey, &MRImportItem::importWorkouts, &MRImportItem::setImportWorkouts)
        .property(TargetSportDiaryKey, &MRImportItem::targetSportDiary, &MRImportItem::setTargetSportDiary)
        .property(SportDiaryTitleKey, &MRImportItem::sportDiaryTitle, &MRImportItem::setSportDiaryTitle)
        .property(WeatherKey, &MRImportItem::weather, &MRImportItem::setWeather)
        .property(MoodKey, &MRImportItem::mood, &MRImportItem::setMood)
        .property(WorkoutTypeKey, &MRImportItem::workoutType, &MRImportItem::setWorkoutType)
        .property(EquipmentTitleKey, &MRImportItem::equipmentTitle, &MRImportItem::setEquipmentTitle)
        .property(WeightKey, &MRImportItem::weight, &MRImportItem::setWeight)
        .property(SelectedKey, &MRImportItem::selected, &MRImportItem::setSelected)
        .property(DistanceToCenterKey, &MRImportItem::distanceToCenter, &MRImportItem::setDistanceToCenter)
        .property(TrackTypesKey, &MRImportItem::trackTypes)
        .property(IsPublicKey, &MRImportItem::isPublic, &MRImportItem::setIsPublic)
        .property(HtmlDescriptionKey, &MRImportItem::htmlDescription, &MRImportItem::setHtmlDescription)
        .property(AttributedCommentKey, &MRImportItem::attributedComment, &MRImportItem::setAttributedComment)
        .property(UrlStringKey, &MRImportItem::urlString, &MRImportItem::setUrlString)
        .property(ImporterKey, &MRImportItem::importer, &MRImportItem::setImporter)
        .property(
            LoadScheduledKey, [](const MRImportItem &item) { return dateValue(item.loadScheduled()); },
            [](MRImportItem &item, const QVariant &value) { item.setLoadScheduled(dateFromValue(value)); })
        .manualNotification({CheckedKey, DecodeDataKey, DataTypeKey, IdentifierKey, DateKey, DbgDescriptionKey,
                             TitleKey, CommentKey, WorkoutKey, RouteKey, ImportDistanceKey, SavedWorkoutKey,
                             ImportWorkoutsKey, TargetSportDiaryKey, SportDiaryTitleKey, WeatherKey, MoodKey, WorkoutTypeKey,
                             EquipmentTitleKey, WeightKey, SelectedKey, DistanceToCenterKey, IsPublicKey,
                             HtmlDescriptionKey, AttributedCommentKey, UrlStringKey, ImporterKey,
                             LoadScheduledKey});

// Callers have to test the result: off the main thread this reports the failure and returns false,
// and they then leave without touching the observers or queues.
bool ensureMainThread()
{
    if (platform::DispatchQueue::isMainThread())
        return true;
    hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [NSThread isMainThread]");
    return false;
}

} // namespace

// The observer and the context go in as plain address numbers, so the map keeps neither of them
// alive.
QVariantMap MRImportItem::PendingObservation::dictionary() const
{
    return {
        {QStringLiteral("observer"), QVariant::fromValue(reinterpret_cast<quintptr>(observer()))},
        {QStringLiteral("keyPath"), keyPath},
        {QStringLiteral("options"), QVariant::fromValue(options)},
        {QStringLiteral("context"), QVariant::fromValue(reinterpret_cast<quintptr>(context))},
    };
}

std::shared_ptr<MRImportItem> MRImportItem::importItem()
{
    // Shared ownership matters here: the replay reaches the item through weak_from_this, which
    // finds nothing for an item that no shared_ptr owns.
    return std::make_shared<MRImportItem>();
}

// Both queues exist from the start. A null pointer in their place later means that the item has
// been flushed, and the methods below test for it.
MRImportItem::MRImportItem()
    : _changeQueue(std::make_unique<platform::OrderedSet<QString>>())
    , _pendingObservations(std::make_unique<QList<PendingObservation>>())
{
}

MRImportItem::~MRImportItem()
{
    // This has to run here, while the queues still exist: once the base destructor runs, a virtual
    // call no longer reaches this class's flush. If the item was disposed earlier, the test in
    // dispose makes this call do nothing.
    MRImportItem::dispose();
}

// ---- Lifecycle ----

void MRImportItem::dispose()
{
    if (isDisposed())
        return;
    // The base sets the state and calls flush, which reaches this class's queues.
    HVObservableObject::dispose();
}

void MRImportItem::flush()
{
    std::lock_guard lock(_monitor);
    s_flush();
}

// Takes no lock itself, so the caller must hold _monitor, as flush does. Resetting the pointers,
// not just emptying the queues, is what makes later keys be dropped and later observers go
// straight to the base class.
void MRImportItem::s_flush()
{
    if (_changeQueue)
        _changeQueue->clear();
    _changeQueue.reset();
    if (_pendingObservations)
        _pendingObservations->clear();
    _pendingObservations.reset();
}

// ---- Change announcements ----

void MRImportItem::willChangeValueForKey(const QString &key)
{
    // Off the main thread the base class is not told at all at this point; both halves of the
    // announcement are made later by s_processKVOQueue.
    if (platform::DispatchQueue::isMainThread())
        HVObservableObject::willChangeValueForKey(key);
    else
        s_addKeyToQueue(key);
}

void MRImportItem::didChangeValueForKey(const QString &key)
{
    // The key goes in a second time on purpose. A pass posted by an earlier change may run between
    // the two calls and take the key out before the new value is stored; this insertion puts it
    // back for the next pass. Otherwise the set simply keeps one entry.
    if (platform::DispatchQueue::isMainThread())
        HVObservableObject::didChangeValueForKey(key);
    else
        s_addKeyToQueue(key);
    // Needed after changes on the main thread as well, although their key is already announced:
    // the new value may be the one a parked observer waits for, and only the posted pass registers
    // it.
    s_scheduleProcessQueues();
}

void MRImportItem::s_addKeyToQueue(const QString &key)
{
    std::lock_guard lock(_monitor);
    // A flushed (disposed) item has no queue and remembers nothing.
    if (_changeQueue)
        _changeQueue->insert(key);
}

void MRImportItem::s_scheduleProcessQueues()
{
    // The replay holds the item weakly: an item that went away meanwhile has nothing to tell.
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    // Expired while the item is being destroyed, and for an item not owned by a shared_ptr.
    // Nothing is posted then.
    if (weakSelf.expired())
        return;
    // Every change posts its own block; they are not merged. If a worker sets the title, the
    // distance and the title again before the main thread gets to run, three blocks are waiting:
    // the first announces the two keys, the other two find the queue empty and return.
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([weakSelf] {
        // The strong pointer keeps the item alive for the whole pass, even if an observer lets go
        // of the last other reference.
        if (const auto self = std::static_pointer_cast<MRImportItem>(weakSelf.lock()))
            self->s_processQueues();
    });
}

void MRImportItem::s_processQueues()
{
    if (!ensureMainThread())
        return;
    // Observers come first, so that one whose value has just arrived is registered in time to hear
    // the keys replayed next. The other way round it would miss that change.
    s_processPendingObservations();
    s_processKVOQueue();
}

void MRImportItem::s_processKVOQueue()
{
    if (!ensureMainThread())
        return;
    // The keys are taken out under the monitor and announced outside it: an observer may wait
    // for a worker that is about to announce a change of its own, which needs the monitor.
    QList<QString> keys;
    {
        std::lock_guard lock(_monitor);
        if (isDisposed() || !_changeQueue || _changeQueue->isEmpty())
            return;
        // Copying and clearing under one lock means that a key added by a worker falls either into
        // this batch or into the next, and is never lost between them.
        keys = _changeQueue->values();
        _changeQueue->clear();
    }
    for (const QString &key : std::as_const(keys)) {
        // On the main thread both calls go to the base class and queue nothing. The second one
        // posts another pass, but that finds the queue empty unless a worker has added a key
        // meanwhile, so the passes come to an end.
        willChangeValueForKey(key);
        didChangeValueForKey(key);
    }
}

// ---- Observers ----

QString MRImportItem::prefixKeyForKeyPath(const QString &keyPath)
{
    // "workout.title" gives "workout"; a key without a dot is returned whole.
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    return dot < 0 ? keyPath : keyPath.left(dot);
}

bool MRImportItem::hasValueForPrefixOfKeyPath(const QString &keyPath) const
{
    // Only the first key of the path is looked at. For "workout.route.title" it is enough that the
    // workout is there; a missing route does not hold the observer back.
    return !platform::isNilOrNull(valueForKey(prefixKeyForKeyPath(keyPath)));
}

void MRImportItem::addObserver(platform::KeyValueObserver *observer, const QString &keyPath, unsigned options,
                               void *context)
{
    if (!ensureMainThread())
        return;
    // A path that starts at a missing object is parked instead of registered. Observing
    // "workout.title" while there is no workout only adds a record; setWorkout then posts the pass
    // that makes the real registration. Plain keys never wait.
    if (isKeyPath(keyPath) && mayAddPendingObserver(observer, keyPath, options, context))
        return;
    HVObservableObject::addObserver(observer, keyPath, options, context);
}

bool MRImportItem::removeObserver(platform::KeyValueObserver *observer, const QString &keyPath)
{
    if (!ensureMainThread())
        return false;
    // The parked records are searched first, since an observer still waiting there is not yet
    // known to the base class. Only when none matches is the base class asked.
    if (isKeyPath(keyPath) && mayRemovePendingObserver(observer, keyPath))
        return true;
    return HVObservableObject::removeObserver(observer, keyPath);
}

bool MRImportItem::mayAddPendingObserver(platform::KeyValueObserver *observer, const QString &keyPath,
                                         unsigned options, void *context)
{
    // False tells addObserver to register at once, either because the value is there or because
    // the item has been flushed and can park nothing.
    if (!_pendingObservations || hasValueForPrefixOfKeyPath(keyPath))
        return false;
    PendingObservation record;
    // The record holds the observer's anchor instead of the bare pointer, so that a later pass can
    // tell that the observer is gone.
    if (observer)
        record.anchor = observer->anchor();
    record.keyPath = keyPath;
    record.options = options;
    record.context = context;
    _pendingObservations->append(record);
    return true;
}

bool MRImportItem::mayRemovePendingObserver(platform::KeyValueObserver *observer, const QString &keyPath)
{
    if (!_pendingObservations)
        return false;
    // Options and context are not compared: one call takes out every record this observer has
    // parked for the path.
    const qsizetype removed = _pendingObservations->removeIf([&](const PendingObservation &record) {
        return record.observer() == observer && record.keyPath == keyPath;
    });
    return removed > 0;
}

void MRImportItem::s_processPendingObservations()
{
    if (!ensureMainThread())
        return;
    if (isDisposed() || !_pendingObservations || _pendingObservations->isEmpty())
        return;
    // Works on a copy, because the loop removes records from the list and addObserver may append
    // to it, either of which would upset an iteration over the list itself.
    const QList<PendingObservation> records = *_pendingObservations;
    for (const PendingObservation &record : records) {
        platform::KeyValueObserver *observer = record.observer();
        // Passing nullptr below matches each record on this path whose observer is gone, so one
        // call may clear several. Their copies later in the loop then find nothing more to remove.
        if (!observer) {
            // The observer went away without removing itself: nobody is left to register.
            mayRemovePendingObserver(nullptr, record.keyPath);
            continue;
        }
        // Still no value: the record stays parked for a later pass.
        if (!hasValueForPrefixOfKeyPath(record.keyPath))
            continue;
        // The record leaves the list before it is registered. If addObserver had to park it again,
        // removing it afterwards would lose the new record too. Of two identical records the first
        // round removes both, yet each is still registered, as the loop runs over the copy.
        _pendingObservations->removeIf([&](const PendingObservation &pending) {
            return pending.anchor == record.anchor && pending.keyPath == record.keyPath
                   && pending.options == record.options && pending.context == record.context;
        });
        // Goes through the public method, which tests the value once more: present, it reaches the
        // base class; gone again, the observer is parked anew.
        addObserver(observer, record.keyPath, record.options, record.context);
    }
}

QList<MRImportItem::PendingObservation> MRImportItem::pendingObservations() const
{
    // Gives a copy, which does not follow later changes; after a flush it is empty.
    return _pendingObservations ? *_pendingObservations : QList<PendingObservation>();
}

// ---- Properties ----

template<typename Member, typename Value>
void MRImportItem::setProperty(const QString &key, Member &member, Value &&value)
{
    // Announces even when the new value equals the old one, as nothing is compared. The order is
    // fixed: the first call must come before the store, so that on the main thread the base class
    // hears of the change while the old value is still in place.
    willChangeValueForKey(key);
    {
        // The lock covers the assignment alone. Observers run inside the announcements, and
        // holding it there would get in the way of an observer that reads or sets a property of
        // this item.
        std::lock_guard lock(_propertyLock);
        member = std::forward<Value>(value);
    }
    didChangeValueForKey(key);
}

// The accessors return by value, so a result stays as it was when another thread sets the property
// afterwards. For the shared pointers only the pointer is copied; the object behind it is shared.
bool MRImportItem::checked() const { return property(_checked); }
void MRImportItem::setChecked(bool checked) { setProperty(CheckedKey, _checked, checked); }
QVariant MRImportItem::decodeData() const { return property(_decodeData); }
void MRImportItem::setDecodeData(const QVariant &decodeData) { setProperty(DecodeDataKey, _decodeData, decodeData); }
QString MRImportItem::dataType() const { return property(_dataType); }
void MRImportItem::setDataType(const QString &dataType) { setProperty(DataTypeKey, _dataType, dataType); }
QString MRImportItem::identifier() const { return property(_identifier); }
void MRImportItem::setIdentifier(const QString &identifier) { setProperty(IdentifierKey, _identifier, identifier); }
std::optional<platform::Date> MRImportItem::date() const { return property(_date); }
void MRImportItem::setDate(const std::optional<platform::Date> &date) { setProperty(DateKey, _date, date); }
QString MRImportItem::dbg_description() const { return property(_dbgDescription); }
void MRImportItem::setDbg_description(const QString &text) { setProperty(DbgDescriptionKey, _dbgDescription, text); }
QString MRImportItem::title() const { return property(_title); }
void MRImportItem::setTitle(const QString &title) { setProperty(TitleKey, _title, title); }
QString MRImportItem::comment() const { return property(_comment); }
void MRImportItem::setComment(const QString &comment) { setProperty(CommentKey, _comment, comment); }
std::shared_ptr<MRWorkout> MRImportItem::workout() const { return property(_workout); }
void MRImportItem::setWorkout(const std::shared_ptr<MRWorkout> &workout) { setProperty(WorkoutKey, _workout, workout); }
std::shared_ptr<MRRoute> MRImportItem::route() const { return property(_route); }
void MRImportItem::setRoute(const std::shared_ptr<MRRoute> &route) { setProperty(RouteKey, _route, route); }
double MRImportItem::distance() const { return property(_distance); }
void MRImportItem::setDistance(double distance) { setProperty(ImportDistanceKey, _distance, distance); }
std::shared_ptr<MRWorkout> MRImportItem::savedWorkout() const { return property(_savedWorkout); }
void MRImportItem::setSavedWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    setProperty(SavedWorkoutKey, _savedWorkout, workout);
}
// Appending to the returned list changes only the caller's copy. To change the item, and have it
// announced, hand the whole list to the setter.
QList<std::shared_ptr<MRWorkout>> MRImportItem::importWorkouts() const { return property(_importWorkouts); }
void MRImportItem::setImportWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    setProperty(ImportWorkoutsKey, _importWorkouts, workouts);
}
std::shared_ptr<ASSportDiary> MRImportItem::targetSportDiary() const { return property(_targetSportDiary); }
void MRImportItem::setTargetSportDiary(const std::shared_ptr<ASSportDiary> &diary)
{
    setProperty(TargetSportDiaryKey, _targetSportDiary, diary);
}
QString MRImportItem::sportDiaryTitle() const { return property(_sportDiaryTitle); }
void MRImportItem::setSportDiaryTitle(const QString &title) { setProperty(SportDiaryTitleKey, _sportDiaryTitle, title); }
QString MRImportItem::weather() const { return property(_weather); }
void MRImportItem::setWeather(const QString &weather) { setProperty(WeatherKey, _weather, weather); }
QString MRImportItem::mood() const { return property(_mood); }
void MRImportItem::setMood(const QString &mood) { setProperty(MoodKey, _mood, mood); }
QString MRImportItem::workoutType() const { return property(_workoutType); }
void MRImportItem::setWorkoutType(const QString &workoutType) { setProperty(WorkoutTypeKey, _workoutType, workoutType); }
QString MRImportItem::equipmentTitle() const { return property(_equipmentTitle); }
void MRImportItem::setEquipmentTitle(const QString &title) { setProperty(EquipmentTitleKey, _equipmentTitle, title); }
double MRImportItem::weight() const { return property(_weight); }
void MRImportItem::setWeight(double weight) { setProperty(WeightKey, _weight, weight); }
bool MRImportItem::selected() const { return property(_selected); }
void MRImportItem::setSelected(bool selected) { setProperty(SelectedKey, _selected, selected); }
GeoPoint MRImportItem::geoLocation() const { return property(_geoLocation); }
void MRImportItem::setGeoLocation(const GeoPoint &location) { setProperty(GeoLocationKey, _geoLocation, location); }
double MRImportItem::distanceToCenter() const { return property(_distanceToCenter); }
void MRImportItem::setDistanceToCenter(double distance) { setProperty(DistanceToCenterKey, _distanceToCenter, distance); }
QVariantMap MRImportItem::trackTypes() const { return property(_trackTypes); }

// Written out instead of using setProperty because it changes one entry in place. Reading the map,
// adding to it and storing it back would take the lock twice, and two threads adding different
// types could then lose one of the entries. A type already present gets the new flag, and false is
// stored as an entry, not taken as a removal.
void MRImportItem::setTrackType(const QString &type, bool flag)
{
    willChangeValueForKey(TrackTypesKey);
    {
        std::lock_guard lock(_propertyLock);
        _trackTypes.insert(type, flag);
    }
    didChangeValueForKey(TrackTypesKey);
}

bool MRImportItem::isPublic() const { return property(_isPublic); }
void MRImportItem::setIsPublic(bool isPublic) { setProperty(IsPublicKey, _isPublic, isPublic); }
QString MRImportItem::htmlDescription() const { return property(_htmlDescription); }
void MRImportItem::setHtmlDescription(const QString &html) { setProperty(HtmlDescriptionKey, _htmlDescription, html); }
platform::AttributedString MRImportItem::attributedComment() const { return property(_attributedComment); }
void MRImportItem::setAttributedComment(const platform::AttributedString &comment)
{
    setProperty(AttributedCommentKey, _attributedComment, comment);
}
platform::XMLDocument MRImportItem::xmlDocument() const { return property(_xmlDocument); }
void MRImportItem::setXmlDocument(const platform::XMLDocument &document)
{
    setProperty(XmlDocumentKey, _xmlDocument, document);
}
QString MRImportItem::urlString() const { return property(_urlString); }
void MRImportItem::setUrlString(const QString &urlString) { setProperty(UrlStringKey, _urlString, urlString); }
QString MRImportItem::importer() const { return property(_importer); }
void MRImportItem::setImporter(const QString &importer) { setProperty(ImporterKey, _importer, importer); }
std::optional<platform::Date> MRImportItem::loadScheduled() const { return property(_loadScheduled); }
// Passing nullopt takes the date away again; read by key it is then an invalid QVariant, as for
// the item's date.
void MRImportItem::setLoadScheduled(const std::optional<platform::Date> &date)
{
    setProperty(LoadScheduledKey, _loadScheduled, date);
}
