/*
 * Gives stored objects identifiers, dates, a map of additional properties, and derived values that
 * are recomputed in delayed batches. A change runs from willChangeValueForKey(), which notes the
 * old value, to didChangeValueForKey(), which stops if nothing changed and otherwise marks
 * dependent keys, refreshes the identifier hash and stamps the modification date. Marks collect in
 * a history table until a run loop request calls updateForKey() for them. The dependency graph
 * must exist before a change can mark anything, so it is set up on awake, torn down on delete or
 * dispose, and rebuilt when a deletion is undone.
 */
#include "HVAbstractManagedObject.h"

#include "Date+ISO8601.h"
#include "HVDateValueType.h"
#include "HVDebug.h"
#include "HVMapTable.h"
#include "HVStringValueType.h"
#include "HVTraceLog.h"
#include "HVValueType.h"
#include "ManagedObjectContext+HVKitAdditions.h"
#include "String+Crypto.h"
#include "UUID+TBExtensions.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QScopeGuard>

#include <exception>
#include <unordered_set>

namespace {

const QString identifierKey = QStringLiteral("identifier");
const QString identifierHashKey = QStringLiteral("identifierHash");
const QString creationDateKey = QStringLiteral("creationDate");
const QString modificationDateKey = QStringLiteral("modificationDate");
const QString revisionKey = QStringLiteral("revision");
const QString titleKey = QStringLiteral("title");
const QString commentKey = QStringLiteral("comment");
const QString additionalPropertiesKey = QStringLiteral("additionalProperties");
// This key and lastChangeTimestamp have no storage of their own here: their accessors read and
// write the primitive values of creationDate and modificationDate.
const QString creationTimestampKey = QStringLiteral("creationTimestamp");
const QString lastChangeTimestampKey = QStringLiteral("lastChangeTimestamp");
// "<invalidate>" is always a known source of the graph, so that setRequiresUpdateForKey() can
// mark any key.
const QString invalidateKey = QStringLiteral("<invalidate>");
// The placeholder that setupDependencies() files under invalidateKey, so that this source has an
// entry in the graph. It is no property and has no update operation.
const QString allKey = QStringLiteral("<all>");
// Names the batch request on the run loop. Scheduling and cancelling must use the same name, or a
// cancelled batch would still fire.
const QString batchSelector = QStringLiteral("delayedUpdateForAllKeysRequiringUpdate");
constexpr int changeHistoryLimit = 20;
// The wait starts again with each new mark, since scheduling cancels the earlier request: marks
// made at 0.0 and 0.6 share one batch due at 1.6.
constexpr double updateBatchDelay = 1.0;

// Accepts the platform's own date type and QDateTime. Nil, the null object and values of other
// types, such as a string holding a date, give no date instead of a conversion attempt.
std::optional<platform::Date> dateFromVariant(const QVariant &value)
{
    if (!value.isValid() || platform::isNull(value))
        return std::nullopt;
    if (value.canConvert<platform::Date>() && value.metaType() == QMetaType::fromType<platform::Date>())
        return value.value<platform::Date>();
    if (value.metaType().id() == QMetaType::QDateTime)
        return platform::Date::fromDateTime(value.toDateTime());
    return std::nullopt;
}

QVariant variantFromDate(std::optional<platform::Date> date)
{
    return date ? QVariant::fromValue(*date) : QVariant();
}

// Validity is compared first, so a missing value and a present one differ whatever isEqual() makes
// of the pair.
bool sameValue(const QVariant &a, const QVariant &b)
{
    return a.isValid() == b.isValid() && platform::isEqual(a, b);
}

QString pointerText(const void *pointer)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(pointer), 0, 16);
}

// Sorted because QSet has no fixed order; the same keys then give the same trace text each time.
QString setText(const QSet<QString> &keys)
{
    QStringList list(keys.cbegin(), keys.cend());
    list.sort();
    return QStringLiteral("{(%1)}").arg(list.join(QStringLiteral(", ")));
}

// The key with its first character upper-cased behind a prefix: "update" + "course" gives
// "updateCourse". A null string for an empty key.
QString selectorName(const QString &prefix, const QString &key)
{
    if (key.isEmpty())
        return {};
    return prefix + key.left(1).toUpper() + key.mid(1);
}

// Which keys of a class are additional properties, by class name. Objects of several contexts
// (and so several threads) ask it, so it is locked.
using AdditionalKeys = HVMapTable<QString, std::optional<bool>>;
std::mutex additionalPropertyRegistryLock;
HVMapTable<QString, std::shared_ptr<AdditionalKeys>> &additionalPropertyRegistry()
{
    // Created on first use and never destroyed, so it can still be asked while other statics are
    // torn down at exit. Callers hold additionalPropertyRegistryLock while they use the reference.
    static auto *const registry = new HVMapTable<QString, std::shared_ptr<AdditionalKeys>>();
    return *registry;
}

// The objects that passed the modification-date lock check (with debugging enabled).
std::mutex lockCheckedObjectsLock;
std::unordered_set<const void *> &lockCheckedObjects()
{
    // Left allocated on purpose of lifetime: the destructor of an object that dies during exit
    // still erases its address here.
    static auto *const objects = new std::unordered_set<const void *>();
    return *objects;
}

// Makes the two timestamp keys reachable by name. They are declared as manually notified because
// their setters call willChangeValueForKey() and didChangeValueForKey() themselves; automatic
// notification would report one change twice.
const auto hvAbstractManagedObjectRegistration =
    platform::ClassRegistration<HVAbstractManagedObject, platform::ManagedObject>(QStringLiteral("HVAbstractManagedObject"))
        .property(creationTimestampKey,
                  [](const HVAbstractManagedObject &object) { return variantFromDate(object.creationTimestamp()); },
                  [](HVAbstractManagedObject &object, const QVariant &value) {
                      object.setCreationTimestamp(dateFromVariant(value));
                  })
        .property(lastChangeTimestampKey,
                  [](const HVAbstractManagedObject &object) { return variantFromDate(object.lastChangeTimestamp()); },
                  [](HVAbstractManagedObject &object, const QVariant &value) {
                      object.setLastChangeTimestamp(dateFromVariant(value));
                  })
        .manualNotification({creationTimestampKey, lastChangeTimestampKey});

// The value types of the shared attributes, as class operations of the base.
const bool valueTypesRegistered = [] {
    // Runs during static initialisation; the constant exists so that its initialiser does the
    // registering. The operations ignore their argument, as the value types are the same for each
    // object.
    const QString className = QStringLiteral("HVAbstractManagedObject");
    HVValueType::registerClassOperation(className, QStringLiteral("creationDateValueType"),
                                        [](const QVariant &) { return HVAbstractManagedObject::creationDateValueType(); });
    HVValueType::registerClassOperation(className, QStringLiteral("modificationDateValueType"), [](const QVariant &) {
        return HVAbstractManagedObject::modificationDateValueType();
    });
    HVValueType::registerClassOperation(className, QStringLiteral("titleValueType"),
                                        [](const QVariant &) { return HVAbstractManagedObject::titleValueType(); });
    HVValueType::registerClassOperation(className, QStringLiteral("commentValueType"),
                                        [](const QVariant &) { return HVAbstractManagedObject::commentValueType(); });
    return true;
}();

} // namespace

HVAbstractManagedObject::HVAbstractManagedObject() = default;

HVAbstractManagedObject::~HVAbstractManagedObject()
{
    // The pending request is filed under this address, so it is withdrawn before the address can
    // be reused by another object.
    if (_batchRunLoop)
        _batchRunLoop->cancelPerformRequests(this, batchSelector);
    // The set is shared by objects of several threads. Erasing the address lets a later object at
    // the same place get its own lock check.
    std::lock_guard lock(lockCheckedObjectsLock);
    lockCheckedObjects().erase(this);
}

// ---- Stored attributes ----

QVariant HVAbstractManagedObject::storedValue(const QString &key) const
{
    // Calls the base class by name to pass over the override of valueForKey() below, which would
    // first ask whether the key is an additional property.
    return platform::ManagedObject::valueForKey(key);
}

QString HVAbstractManagedObject::identifier() const
{
    return storedValue(identifierKey).toString();
}

void HVAbstractManagedObject::setIdentifier(const QString &identifier)
{
    // A null string is stored as nil, while an empty but non-null string is stored as a string.
    // The title and comment setters keep the same distinction.
    setValueForKey(identifier.isNull() ? QVariant() : QVariant(identifier), identifierKey);
}

std::optional<quint32> HVAbstractManagedObject::identifierHash() const
{
    const QVariant value = storedValue(identifierHashKey);
    if (!value.isValid())
        return std::nullopt;
    // The cast restores the unsigned value even if the store hands back a signed 32-bit number:
    // -294967296 becomes 4000000000.
    return quint32(value.toLongLong());
}

void HVAbstractManagedObject::setIdentifierHash(std::optional<quint32> hash)
{
    // Widened to 64 bits because a hash above 2147483647 would not fit a signed 32-bit number.
    setValueForKey(hash ? QVariant(qint64(*hash)) : QVariant(), identifierHashKey);
}

std::optional<platform::Date> HVAbstractManagedObject::creationDate() const
{
    return dateFromVariant(storedValue(creationDateKey));
}

void HVAbstractManagedObject::setCreationDate(std::optional<platform::Date> date)
{
    setValueForKey(variantFromDate(date), creationDateKey);
}

std::optional<platform::Date> HVAbstractManagedObject::modificationDate() const
{
    return dateFromVariant(storedValue(modificationDateKey));
}

void HVAbstractManagedObject::setModificationDate(std::optional<platform::Date> date)
{
    setValueForKey(variantFromDate(date), modificationDateKey);
}

qint32 HVAbstractManagedObject::revision() const
{
    // A missing revision reads as 0, the same value initiallySetup() gives a new object.
    return storedValue(revisionKey).toInt();
}

void HVAbstractManagedObject::setRevision(qint32 revision)
{
    setValueForKey(revision, revisionKey);
}

QString HVAbstractManagedObject::title() const
{
    return storedValue(titleKey).toString();
}

void HVAbstractManagedObject::setTitle(const QString &title)
{
    setValueForKey(title.isNull() ? QVariant() : QVariant(title), titleKey);
}

QString HVAbstractManagedObject::comment() const
{
    return storedValue(commentKey).toString();
}

void HVAbstractManagedObject::setComment(const QString &comment)
{
    setValueForKey(comment.isNull() ? QVariant() : QVariant(comment), commentKey);
}

QVariantMap HVAbstractManagedObject::additionalProperties() const
{
    return storedValue(additionalPropertiesKey).toMap();
}

void HVAbstractManagedObject::setAdditionalProperties(const QVariantMap &properties)
{
    // An empty map is stored as nil. Readers see no difference, since additionalProperties() turns
    // nil back into an empty map.
    setValueForKey(properties.isEmpty() ? QVariant() : QVariant(properties), additionalPropertiesKey);
}

std::optional<platform::Date> HVAbstractManagedObject::creationTimestamp() const
{
    // The access is announced under the timestamp key, although the value comes from creationDate.
    // The primitive read sends no access notice for creationDate itself.
    willAccessValueForKey(creationTimestampKey);
    const QVariant value = primitiveValueForKey(creationDateKey);
    didAccessValueForKey(creationTimestampKey);
    return dateFromVariant(value);
}

void HVAbstractManagedObject::setCreationTimestamp(std::optional<platform::Date> date)
{
    // The change is announced as creationTimestamp, so dependent keys are looked up under that
    // name and not under creationDate.
    willChangeValueForKey(creationTimestampKey);
    setPrimitiveValueForKey(variantFromDate(date), creationDateKey);
    didChangeValueForKey(creationTimestampKey);
}

std::optional<platform::Date> HVAbstractManagedObject::lastChangeTimestamp() const
{
    willAccessValueForKey(lastChangeTimestampKey);
    const QVariant value = primitiveValueForKey(modificationDateKey);
    didAccessValueForKey(lastChangeTimestampKey);
    return dateFromVariant(value);
}

void HVAbstractManagedObject::setLastChangeTimestamp(std::optional<platform::Date> date)
{
    willChangeValueForKey(lastChangeTimestampKey);
    setPrimitiveValueForKey(variantFromDate(date), modificationDateKey);
    didChangeValueForKey(lastChangeTimestampKey);
}

QVariant HVAbstractManagedObject::creationDateValueType()
{
    return platform::toVariant(HVDateValueType::valueType());
}

QVariant HVAbstractManagedObject::modificationDateValueType()
{
    return platform::toVariant(HVDateValueType::valueType());
}

QVariant HVAbstractManagedObject::titleValueType()
{
    return platform::toVariant(HVStringValueType::valueType());
}

QVariant HVAbstractManagedObject::commentValueType()
{
    return platform::toVariant(HVStringValueType::valueType());
}

// ---- Hooks of the object store ----

void HVAbstractManagedObject::awakeFromInsert()
{
    // Cleared first, because didChangeValueForKey() ignores changes while the flag is set, and
    // initiallySetup() relies on it.
    _isBeingDeleted = false;
    platform::ManagedObject::awakeFromInsert();
    // Defaults are filled in before updateAfterAwake() builds the graph. With no dependencies
    // registered yet, they mark no derived value for update.
    initiallySetup();
    updateAfterAwake();
}

void HVAbstractManagedObject::awakeFromFetch()
{
    platform::ManagedObject::awakeFromFetch();
    updateAfterAwake();
}

void HVAbstractManagedObject::awakeFromSnapshotEvents(unsigned events)
{
    if (events & platform::SnapshotEventUndoDeletion) {
        // Must be cleared before the dependencies come back: isDisposed() is true while the flag
        // is set, and marking a key for a disposed object does nothing.
        _isBeingDeleted = false;
        restoreDependenciesAfterUndoneDeletion();
    }
}

// Deleting through the model managers tears the dependencies down for good; an object that
// comes back by undo would then never recompute its derived values. It gets its dependencies
// again, and every dependent key is recomputed in the next batch, since changes made while it
// was deleted marked nothing.
void HVAbstractManagedObject::restoreDependenciesAfterUndoneDeletion()
{
    // A deletion that never went through tearDownDependencies() still has its graph, and its omit
    // counter was not raised, so there is nothing to restore.
    if (!_dependenciesTornDown)
        return;
    _dependenciesTornDown = false;
    // Takes back the one level that tearDownDependencies() added. While the counter is above zero,
    // the marks set at the end of this method would be dropped.
    --_omitUpdateForKeyStack;
    setupDependencies();
    if (!_keysDependingOnKeyGraph)
        return;
    // Collected in a set, so a key that depends on several sources is marked once. The
    // invalidateKey entry is left out because its member is the placeholder, which would lead to
    // an operation named "update<all>".
    QSet<QString> dependentKeys;
    _keysDependingOnKeyGraph->enumerateObjectsAndItems([&](const QString &source, const KeyGraph::Set &keys, bool *) {
        if (source != invalidateKey)
            dependentKeys.unite(QSet<QString>(keys.cbegin(), keys.cend()));
    });
    for (const QString &key : std::as_const(dependentKeys))
        setRequiresUpdateForKey(key);
}

void HVAbstractManagedObject::prepareForDeletion()
{
    platform::ManagedObject::prepareForDeletion();
    _isBeingDeleted = true;
}

void HVAbstractManagedObject::willTurnIntoFault()
{
    platform::ManagedObject::willTurnIntoFault();
    // Values noted for unfinished changes belong to the state that is about to be dropped.
    flush();
}

void HVAbstractManagedObject::willAccessValueForKey(const QString &key) const
{
    platform::ManagedObject::willAccessValueForKey(key);
    // Each announced read checks the queue, not just each write.
    assertDispatchQueue();
}

void HVAbstractManagedObject::updateFromUndoSnapshot(const std::function<void()> &apply)
{
    _isBeingDeleted = false;
    // The earlier state is put back instead of false, so a nested call does not end the outer
    // one's protection; the guard does this also when apply throws. While the flag is set, changes
    // do not stamp the modification date, which would otherwise replace the date the snapshot
    // restores.
    const bool wasDuringUpdate = _duringUpdateFromUndoSnapshot;
    _duringUpdateFromUndoSnapshot = true;
    const auto restore = qScopeGuard([&] { _duringUpdateFromUndoSnapshot = wasDuringUpdate; });
    platform::ManagedObject::updateFromUndoSnapshot(apply);
}

QVariant HVAbstractManagedObject::valueForKey(const QString &key) const
{
    // Additional properties live in one map and not in attributes of their own, so they are
    // answered here before the base class is asked for the key.
    if (isAdditionalProperty(key))
        return additionalPropertyForKey(key);
    return platform::ManagedObject::valueForKey(key);
}

void HVAbstractManagedObject::willChangeValueForKey(const QString &key)
{
    assertDispatchQueue();
    platform::ManagedObject::willChangeValueForKey(key);
    // For these relationships a change count stands in for the old value. didChangeValueForKey()
    // recognises it by its type and compares counts.
    if (tellsToManyChangeByCount(key)) {
        _previousValueForKey.insert(key, QVariant::fromValue(ToManyChangeCount{changeCountForToManyKey(key)}));
        return;
    }
    const QVariant value = valueForKey(key);
    // A nil old value is not noted. The lookup in didChangeValueForKey() then finds nothing and
    // gets an invalid variant, which means the same.
    if (value.isValid())
        _previousValueForKey.insert(key, value);
}

bool HVAbstractManagedObject::tellsToManyChangeByCount(const QString &key) const
{
    // The debug change history wants the members themselves; otherwise a relationship of
    // thousands is neither copied into values nor compared for each member added.
    return !platform::debugEnabled() && isToManyRelationshipKey(key) && !objectClass().hasKey(key)
        && !isAdditionalProperty(key);
}

void HVAbstractManagedObject::didChangeValueForKey(const QString &key)
{
    try {
        // Observers are told first, even for an object being deleted; the bookkeeping below is
        // skipped for it.
        platform::ManagedObject::didChangeValueForKey(key);
    } catch (const std::exception &exception) {
        // An observer's failure must not stop the object from keeping its own state.
        platform::systemLog(QString::fromUtf8(exception.what()));
    }
    if (_isBeingDeleted)
        return;
    // Taken out, not just read, so that a later change of the key cannot be compared with this old
    // value.
    const QVariant oldValue = _previousValueForKey.take(key);
    // The type of the noted value picks the comparison, not a second call of
    // tellsToManyChangeByCount(). Setting a key to the value it already has ends here: no marks,
    // no new date, no history entry.
    if (oldValue.metaType() == QMetaType::fromType<ToManyChangeCount>()) {
        if (oldValue.value<ToManyChangeCount>().count == changeCountForToManyKey(key))
            return;
    } else if (sameValue(oldValue, valueForKey(key))) {
        return;
    }

    // Torn-down objects have no graph and mark nothing. Otherwise each key filed under the changed
    // one is marked, with the changed key as its origin.
    if (_keysDependingOnKeyGraph)
        for (const QString &dependentKey : _keysDependingOnKeyGraph->objectsForKey(key))
            new_setRequiresUpdateForKey(dependentKey, key);

    // The hash is derived from the identifier and has to follow each change of it.
    if (key == identifierKey) {
        const quint32 hashValue = identifierHashFromIdentifier(identifier());
        setIdentifierHash(hashValue);
        if (platform::debugEnabled() && identifierHash() != hashValue)
            HVDebugBreak(QStringLiteral("%1 == %2 (%3 == %4)")
                             .arg(QStringLiteral("self.identifierHash"), QStringLiteral("hashValue"))
                             .arg(identifierHash() ? QString::number(*identifierHash()) : QStringLiteral("(null)"))
                             .arg(hashValue));
    }

    // Three kinds of change leave the date alone: those of the excluded keys, those made with undo
    // registration off (or without an undo manager), and those applied by an undo snapshot. Since
    // modificationDate itself is excluded, stamping it does not stamp it again.
    if (!keyPathsForValuesNotAffectingModificationDate().contains(key) && isUndoRegistrationEnabled()
        && !_duringUpdateFromUndoSnapshot) {
        checkModificationDateLock();
        setModificationDate(platform::Date::now());
        if (_dbg_lockModificationDate)
            HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("key"), pointerText(key.constData()), key));
    }

    // Recorded last, so the entry carries the modification date that this change has just set.
    if (platform::debugEnabled())
        recordChange(key, oldValue, valueForKey(key));
}

void HVAbstractManagedObject::checkModificationDateLock()
{
    if (!platform::debugEnabled())
        return;
    {
        // The address is entered before the flag is read, so the lock is checked for an object's
        // first stamping change and not again during its lifetime. The mutex is released before a
        // debug break can stop the thread.
        std::lock_guard lock(lockCheckedObjectsLock);
        if (!lockCheckedObjects().insert(this).second)
            return;
    }
    if (_dbg_lockModificationDate)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(self.dbg_lockModificationDate)")));
}

void HVAbstractManagedObject::recordChange(const QString &key, const QVariant &oldValue, const QVariant &newValue)
{
    // The creation date stands in while no modification date is set. Nil dates and values are
    // written as the null object, so an entry always has all four keys filled.
    std::optional<platform::Date> date = modificationDate();
    if (!date)
        date = creationDate();
    const QVariant nullValue = platform::null();
    _changeHistory.append(QVariantMap{
        {QStringLiteral("modificationDate"), date ? QVariant(ISO8601::asUTCString(*date)) : nullValue},
        {QStringLiteral("key"), key},
        {QStringLiteral("old"), oldValue.isValid() ? oldValue : nullValue},
        {QStringLiteral("new"), newValue.isValid() ? newValue : nullValue},
    });
    // The newest entries are kept: with a limit of 20, the 21st removes the first.
    while (_changeHistory.size() > changeHistoryLimit)
        _changeHistory.removeFirst();
}

// ---- Hooks for the model managers and subclasses ----

void HVAbstractManagedObject::willBeDeleted()
{
    _isBeingDeleted = true;
}

void HVAbstractManagedObject::updateBeforeDelete()
{
    // Set before the teardown, so the object already counts as disposed and changes made from here
    // on are no longer tracked.
    _isBeingDeleted = true;
    tearDownDependencies();
    if (isUndoRegistrationEnabled())
        flush();
}

void HVAbstractManagedObject::updateAfterAwake()
{
    setupDependencies();
    // Fills the gap for an object fetched without a creation date. With undo registration off, the
    // repair is not an undoable step, and didChangeValueForKey() leaves the modification date as
    // it was.
    if (!creationDate())
        undoRegistrationDisabled([this] { setCreationDate(platform::Date::now()); });
    ensureDispatchQueue();
}

void HVAbstractManagedObject::initiallySetup()
{
    _previousValueForKey.clear();
    setCreationDate(platform::Date::now());
    setModificationDate(platform::Date::now());
    setRevision(0);
    // The identifier comes before its hash, which is computed from the value just stored.
    setIdentifier(createUniqueIdentifier(className()));
    setIdentifierHash(identifierHashFromIdentifier(identifier()));
}

void HVAbstractManagedObject::makeDependencyTables()
{
    // Existing tables are kept, so a dependency may be registered before or after
    // setupDependencies() without losing earlier ones.
    if (!_keysDependingOnKeyGraph)
        _keysDependingOnKeyGraph = std::make_unique<KeyGraph>();
    if (!_keysRequiringUpdateHistory)
        _keysRequiringUpdateHistory = std::make_unique<KeyGraph>();
}

void HVAbstractManagedObject::setupDependencies()
{
    makeDependencyTables();
    _keysDependingOnKeyGraph->addObject(allKey, invalidateKey);
}

void HVAbstractManagedObject::tearDownDependencies()
{
    // The request is cancelled while _batchRunLoop still names the loop that holds it.
    cancelUpdateForAllKeysRequiringUpdate();
    // The flag makes repeated teardowns raise the counter once. Deleting and then disposing leaves
    // it at 1, and the single decrement after an undone deletion brings it back to 0.
    if (!_dependenciesTornDown) {
        _dependenciesTornDown = true;
        ++_omitUpdateForKeyStack;
    }
    _keysDependingOnKeyGraph.reset();
    _keysRequiringUpdateHistory.reset();
    {
        // Only this collection is read under a lock elsewhere, by isDuringUpdateValueForKey(), so
        // only its clearing needs one.
        std::lock_guard lock(_keysDuringUpdateLock);
        _keysDuringUpdateCollection.clear();
    }
    _keysDuringUpdateStack.clear();
    _cachedSelectorsForUpdateKeys.clear();
}

void HVAbstractManagedObject::copyAdditionalProperties(const HVAbstractManagedObject &object)
{
    // Replaces the whole map instead of merging it; keys that only this object had are lost. The
    // identifier and dates are not copied.
    setAdditionalProperties(object.additionalProperties());
    setComment(object.comment());
    setTitle(object.title());
}

QSet<QString> HVAbstractManagedObject::keyPathsForValuesNotAffectingModificationDate() const
{
    // The hash follows the identifier, whose own change already stamps the date.
    static const QSet<QString> keys{modificationDateKey, identifierHashKey};
    return keys;
}

QString HVAbstractManagedObject::entityName()
{
    HVDebugBreak(QStringLiteral("ABSTRACT"));
    return {};
}

void HVAbstractManagedObject::assertDispatchQueue() const
{
    ensureDispatchQueue();
}

// ---- Identifiers ----

QString HVAbstractManagedObject::createUniqueIdentifier(const QString &className)
{
    // Gives the class name, an underscore and a URL-safe UUID text. Both parts go in with one
    // arg() call, so a percent sign in the first is not taken for a placeholder.
    return QStringLiteral("%1_%2").arg(className,
                                       TBExtensions::UUIDStringWithFormat(TBExtensions::HVUUIDStringFormatURLSafeBase64));
}

bool HVAbstractManagedObject::isNativeUniqueIdentifier(const QString &identifier, const QString &className)
{
    // The underscore belongs to the test: for class "Map", "Map_x1" matches but "MapItem_x1" does
    // not.
    return identifier.startsWith(QStringLiteral("%1_").arg(className));
}

quint32 HVAbstractManagedObject::identifierHashFromIdentifier(const QString &identifier)
{
    // Different identifiers can share a 32-bit hash, so a match on the hash still needs a
    // comparison of the identifiers.
    return Crypto::djb2Hash_32Bit(identifier);
}

void HVAbstractManagedObject::resetIdentifier()
{
    // Primitive writes bypass the change hooks: no hash is computed for the nil identifier and the
    // modification date stays. The cached description goes too, because it contains the
    // identifier.
    setPrimitiveValueForKey(QVariant(), identifierKey);
    setPrimitiveValueForKey(QVariant(), identifierHashKey);
    _hashKey.clear();
}

QString HVAbstractManagedObject::hashKey() const
{
    // Built once and then kept, so the identifier and the DISPOSED mark show the state at the
    // first call. resetIdentifier() and dispose() make the next call build it anew.
    if (_hashKey.isNull()) {
        _hashKey = QStringLiteral("<%1 %2> id: %3").arg(pointerText(this), className(), identifier());
        if (isDisposed())
            _hashKey += QStringLiteral(" DISPOSED");
    }
    return _hashKey;
}

platform::ManagedObjectPtr HVAbstractManagedObject::cloneAndInsert()
{
    platform::ManagedObjectPtr clone = Cloning::Cloneable::cloneAndInsert();
    if (auto *object = dynamic_cast<HVAbstractManagedObject *>(clone.get())) {
        // The clone must not share the identity of its source, so the old identifier is wiped
        // before a new one is set. setIdentifier() then goes through the normal change path, which
        // also renews the hash.
        object->resetIdentifier();
        object->setIdentifier(createUniqueIdentifier(className()));
    }
    return clone;
}

// ---- Dependent keys ----

void HVAbstractManagedObject::setValueShouldUpdateForKey(const QString &key, const QString &afterDidChangeValueForKey)
{
    const QString updateMethodName = selectorName(QStringLiteral("update"), key);
    if (HVEnsureNotNil(updateMethodName) && !respondsToOperation(updateMethodName))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[self respondsToSelector:updateSelector]")));
    makeDependencyTables();
    // The dependent key is filed under its source: registering "summary" to follow "title" puts
    // "summary" in the set for "title", where a change of "title" finds it.
    _keysDependingOnKeyGraph->addObject(key, afterDidChangeValueForKey);
}

void HVAbstractManagedObject::setValueShouldUpdateForKey(const QString &key, const QStringList &afterDidChangeValueForKeys)
{
    for (const QString &source : afterDidChangeValueForKeys)
        setValueShouldUpdateForKey(key, source);
}

void HVAbstractManagedObject::setValueShouldUpdateForKeys(const QStringList &keys, const QString &afterDidChangeValueForKey)
{
    for (const QString &key : keys)
        setValueShouldUpdateForKey(key, afterDidChangeValueForKey);
}

void HVAbstractManagedObject::new_setRequiresUpdateForKey(const QString &key, const QString &fromKey)
{
    // Marks made while updates are omitted are dropped, not kept for later.
    if (_omitUpdateForKeyStack > 0)
        return;
    const QString &originatingKey = fromKey;
    if (!_keysDependingOnKeyGraph || !_keysDependingOnKeyGraph->containsKey(originatingKey))
        HVDebugBreak(
            QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[_keysDependingOnKeyGraph containsKey:originatingKey]")));
    if (isDisposed() || !_keysRequiringUpdateHistory)
        return;
    // This table runs the other way round from the graph: under each waiting key it holds the keys
    // whose changes led to it. Here the origins of the changed key are fetched.
    const KeyGraph::Set history = _keysRequiringUpdateHistory->objectsForKey(originatingKey);
    const QSet<QString> originatingKeyHistory(history.cbegin(), history.cend());
    // Ends circular dependencies. Say b follows a, c follows b, and a follows c. A change of a
    // gives b the origins {a}; updating b gives c {b, a}; when updating c would mark a, a is found
    // among the origins of c and the chain stops.
    if (originatingKeyHistory.contains(key)) {
        HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("key"), pointerText(key.constData()), key));
        HVTrace(QStringLiteral("%1 %2 %3")
                    .arg(QStringLiteral("originatingKeyHistory"), pointerText(&history), setText(originatingKeyHistory)));
        return;
    }
    _keysRequiringUpdateHistory->addObject(originatingKey, key);
    // The key inherits the origins of its source, so a circle is found however many steps it
    // takes.
    for (const QString &origin : originatingKeyHistory)
        _keysRequiringUpdateHistory->addObject(origin, key);
    // A key whose update is running also counts as an origin, even if the change came through
    // another source, since that update may have caused it.
    for (auto it = _keysDuringUpdateStack.cbegin(); it != _keysDuringUpdateStack.cend(); ++it)
        if (it.value() > 0)
            _keysRequiringUpdateHistory->addObject(it.key(), key);
    scheduleUpdateForAllKeysRequiringUpdate();
}

void HVAbstractManagedObject::setRequiresUpdateForKey(const QString &key)
{
    // Uses the fixed source invalidateKey, so no property has to change. The value is recomputed
    // in the next batch.
    new_setRequiresUpdateForKey(key, invalidateKey);
}

void HVAbstractManagedObject::removeRequiresUpdateForKey(const QString &key)
{
    // Withdraws the mark without running the update; the value stays as it is.
    const QString selector = _cachedSelectorsForUpdateKeys.value(key, selectorName(QStringLiteral("update"), key));
    if (!respondsToOperation(selector))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[self respondsToSelector:selector]")));
    if (_keysRequiringUpdateHistory)
        _keysRequiringUpdateHistory->removeAllObjectsForKey(key);
}

bool HVAbstractManagedObject::requiresUpdateForKey(const QString &key) const
{
    // A key waits as long as it has an entry of origins in the history.
    return _keysRequiringUpdateHistory && _keysRequiringUpdateHistory->containsKey(key);
}

bool HVAbstractManagedObject::hasDelayedKeysRequiringUpdate() const
{
    return _keysRequiringUpdateHistory && _keysRequiringUpdateHistory->count() > 0;
}

void HVAbstractManagedObject::updateForKey(const QString &key)
{
    // The key must still be waiting, as an earlier update in the same batch may have handled it. A
    // key already in update is not entered again, and one skipped because updates are omitted
    // keeps its mark.
    if (isDisposed() || !requiresUpdateForKey(key) || isDuringUpdateValueForKey(key) || _omitUpdateForKeyStack > 0)
        return;
    const QString updateSelector = updateSelectorNameForKey(key);
    const bool responds = respondsToOperation(updateSelector);
    if (!responds)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[self respondsToSelector:updateSelector]")));
    willUpdateValueForKey(key);
    // While the count is above zero, new_setRequiresUpdateForKey() adds this key to the origins of
    // whatever the update marks.
    ++_keysDuringUpdateStack[key];
    if (responds)
        performOperation(updateSelector);
    // The update may have torn down the dependencies and emptied this table. The lookup then
    // starts again at 0, the count becomes -1, and the entry is removed.
    if (--_keysDuringUpdateStack[key] <= 0)
        _keysDuringUpdateStack.remove(key);
    didUpdateValueForKey(key);
    // Removed after the update, because the origins are needed while it runs to detect circles.
    // Marks the key received during its own update go as well.
    if (_keysRequiringUpdateHistory)
        _keysRequiringUpdateHistory->removeAllObjectsForKey(key);
}

void HVAbstractManagedObject::attendUpdateForKeyWithSelector(const QString &selector)
{
    // Brings one waiting key up to date at once instead of in the batch. The argument is used as a
    // key, so "update" is still put in front of it.
    if (requiresUpdateForKey(selector))
        updateForKey(selector);
}

void HVAbstractManagedObject::scheduleUpdateForAllKeysRequiringUpdate()
{
    cancelUpdateForAllKeysRequiringUpdate();
    // A weak reference, so a waiting batch does not keep the object alive.
    std::weak_ptr<platform::Object> weak = weak_from_this();
    // Remembered because the request can be cancelled only on the loop that holds it, which need
    // not be the current loop at that time.
    _batchRunLoop = &platform::RunLoop::current();
    _batchRunLoop->performAfterDelay(
        this, batchSelector, updateBatchDelay,
        [weak] {
            if (auto self = std::static_pointer_cast<HVAbstractManagedObject>(weak.lock())) {
                // Cleared before the updates run: they may schedule a new batch, and clearing
                // afterwards would lose track of that request.
                self->_batchRunLoop = nullptr;
                self->delayedUpdateForAllKeysRequiringUpdate();
            }
        },
        platform::RunLoop::DefaultMode);
}

void HVAbstractManagedObject::delayedUpdateForAllKeysRequiringUpdate()
{
    if (isDisposed() || !_keysRequiringUpdateHistory)
        return;
    // Works on the keys waiting at the start, since updates add and remove entries. A key newly
    // marked by one of them is left to the batch its mark has scheduled.
    const KeyGraph::KeySet keys = _keysRequiringUpdateHistory->allKeys();
    for (const QString &key : keys)
        updateForKey(key);
}

void HVAbstractManagedObject::cancelUpdateForAllKeysRequiringUpdate()
{
    if (_batchRunLoop) {
        _batchRunLoop->cancelPerformRequests(this, batchSelector);
        _batchRunLoop = nullptr;
    }
}

void HVAbstractManagedObject::immediateUpdateForAllKeysRequiringUpdate()
{
    // The waiting request is withdrawn first, as its keys are handled now. Marks made by these
    // updates schedule a batch of their own.
    cancelUpdateForAllKeysRequiringUpdate();
    delayedUpdateForAllKeysRequiringUpdate();
}

bool HVAbstractManagedObject::isDuringUpdateValueForKey(const QString &key) const
{
    std::lock_guard lock(_keysDuringUpdateLock);
    return _keysDuringUpdateCollection.value(key) > 0;
}

void HVAbstractManagedObject::willUpdateValueForKey(const QString &key)
{
    std::lock_guard lock(_keysDuringUpdateLock);
    // Counted, so nested pairs balance. A key announced here is skipped by updateForKey() until
    // the matching didUpdateValueForKey().
    ++_keysDuringUpdateCollection[key];
}

void HVAbstractManagedObject::didUpdateValueForKey(const QString &key)
{
    std::lock_guard lock(_keysDuringUpdateLock);
    const auto it = _keysDuringUpdateCollection.find(key);
    // A missing entry is accepted, because a teardown during the update clears the collection.
    if (it != _keysDuringUpdateCollection.end() && --it.value() <= 0)
        _keysDuringUpdateCollection.erase(it);
}

void HVAbstractManagedObject::temporaryDisabledUpdateForKey(const Block &block)
{
    // A counter, so blocks can be nested. Changes made inside mark no dependent keys, and this is
    // not made up for afterwards; the guard lowers the counter also if the block throws.
    ++_omitUpdateForKeyStack;
    const auto lower = qScopeGuard([this] { --_omitUpdateForKeyStack; });
    if (block)
        block();
}

QString HVAbstractManagedObject::updateSelectorNameForKey(const QString &key)
{
    QString updateMethodName = _cachedSelectorsForUpdateKeys.value(key);
    // The name is built once per key and then taken from the cache, which tearDownDependencies()
    // empties.
    if (updateMethodName.isNull()) {
        updateMethodName = selectorName(QStringLiteral("update"), key);
        _cachedSelectorsForUpdateKeys.insert(key, updateMethodName);
    }
    if (!respondsToOperation(updateMethodName))
        HVDebugBreak(QStringLiteral("#ensure failed for %1")
                         .arg(QStringLiteral("[self respondsToSelector:NSSelectorFromString(updateMethodName)]")));
    return updateMethodName;
}

// A class "answers" keyPathsForValuesAffecting<Key> when it declares dependent keys for the key.
QString HVAbstractManagedObject::selectorNameForKeyPathsForValuesAffectingKey(const QString &key) const
{
    const QString updateMethodName = selectorName(QStringLiteral("keyPathsForValuesAffecting"), key);
    if (objectClass().keyPathsForValuesAffectingKey(key).isEmpty())
        HVDebugBreak(QStringLiteral("#ensure failed for %1")
                         .arg(QStringLiteral("[self.class respondsToSelector:NSSelectorFromString(updateMethodName)]")));
    return updateMethodName;
}

QHash<QString, QSet<QString>> HVAbstractManagedObject::keysDependingOnKeyGraph() const
{
    // Returns a copy, source to dependent keys, empty after a teardown. After setupDependencies()
    // it also contains the "<invalidate>" entry.
    QHash<QString, QSet<QString>> graph;
    if (_keysDependingOnKeyGraph)
        _keysDependingOnKeyGraph->enumerateObjectsAndItems([&](const QString &source, const KeyGraph::Set &keys, bool *) {
            graph.insert(source, QSet<QString>(keys.cbegin(), keys.cend()));
        });
    return graph;
}

// ---- Additional properties ----

bool HVAbstractManagedObject::isAdditionalProperty(const QString &key) const
{
    const platform::ClassInfo &cls = objectClass();
    // No recorded answer means the class was not asked yet, which differs from a recorded false.
    // False is recorded too, since valueForKey() asks on each read.
    if (const std::optional<bool> recorded = isAdditionalProperty(key, cls))
        return *recorded;
    // A class declares the property by having an operation for it: "color" is additional if
    // "colorIsAdditionalProperty" exists. The lock is not held here, so two threads may both work
    // it out, but they record the same answer.
    const bool state = respondsToOperation(key + QStringLiteral("IsAdditionalProperty"));
    registerAdditionalPropertyKey(key, state, cls);
    return state;
}

void HVAbstractManagedObject::registerAdditionalPropertyKey(const QString &key, bool state, const platform::ClassInfo &cls)
{
    std::lock_guard lock(additionalPropertyRegistryLock);
    auto &registry = additionalPropertyRegistry();
    // Answers are filed under the exact class name, so one recorded for a class is not applied to
    // its subclasses.
    std::shared_ptr<AdditionalKeys> keys = registry.objectForKeyedSubscript(cls.name());
    if (!keys) {
        keys = AdditionalKeys::mapTable();
        registry.setObjectForKeyedSubscript(keys, cls.name());
    }
    keys->setObjectForKeyedSubscript(std::optional<bool>(state), key);
}

std::optional<bool> HVAbstractManagedObject::isAdditionalProperty(const QString &key, const platform::ClassInfo &cls)
{
    std::lock_guard lock(additionalPropertyRegistryLock);
    const std::shared_ptr<AdditionalKeys> keys = additionalPropertyRegistry().objectForKeyedSubscript(cls.name());
    if (!keys)
        return std::nullopt;
    return keys->objectForKeyedSubscript(key);
}

QVariant HVAbstractManagedObject::additionalPropertyForKey(const QString &key) const
{
    // The read is announced under the property's own key; the primitive variant below leaves that
    // out.
    willAccessValueForKey(key);
    const QVariant value = primitiveAdditionalPropertyForKey(key);
    didAccessValueForKey(key);
    return value;
}

QVariant HVAbstractManagedObject::primitiveAdditionalPropertyForKey(const QString &key) const
{
    return additionalProperties().value(key);
}

void HVAbstractManagedObject::setAdditionalProperty(const QVariant &aValue, const QString &aKey)
{
    if (!HVEnsureNotNil(aKey))
        return;
    // An object on its way out keeps its properties unchanged.
    if (isDeleted() || _isBeingDeleted)
        return;
    // Compared before the change is announced, so setting an equal value, or removing a property
    // that is not there, reaches no observer and leaves the date alone.
    if (sameValue(primitiveAdditionalPropertyForKey(aKey), aValue))
        return;
    // The old value is noted here, so this must come before the map is written. An invalid value
    // then removes the key, since the map holds no nil entries.
    willChangeValueForKey(aKey);
    if (aValue.isValid())
        setPrimitiveAdditionalProperty(aValue, aKey);
    else
        removePrimitiveAdditionalPropertyForKey(aKey);
    didChangeValueForKey(aKey);
}

void HVAbstractManagedObject::removeAdditionalPropertyForKey(const QString &aKey)
{
    // An invalid value stands for removal, so both ways share the same checks and notices.
    setAdditionalProperty(QVariant(), aKey);
}

bool HVAbstractManagedObject::setPrimitiveAdditionalProperty(const QVariant &aValue, const QString &aKey)
{
    if (!HVEnsureNotNil(aValue) || !HVEnsureNotNil(aKey))
        return false;
    assertDispatchQueue();
    // additionalProperties() returns the map by value, so the edit is made on a copy and the whole
    // map is stored back. The result tells whether anything was written; notices for the single
    // key are left to the caller.
    QVariantMap properties = additionalProperties();
    if (properties.contains(aKey) && sameValue(properties.value(aKey), aValue))
        return false;
    properties.insert(aKey, aValue);
    setAdditionalProperties(properties);
    return true;
}

void HVAbstractManagedObject::removePrimitiveAdditionalPropertyForKey(const QString &aKey)
{
    if (!HVEnsureNotNil(aKey))
        return;
    assertDispatchQueue();
    QVariantMap properties = additionalProperties();
    // When the key was not in the map, nothing is stored and the attribute does not change.
    if (!properties.remove(aKey))
        return;
    setAdditionalProperties(properties);
}

void HVAbstractManagedObject::setAdditionalPropertyBoolValue(bool value, const QString &key)
{
    setAdditionalProperty(QVariant(value), key);
}

bool HVAbstractManagedObject::additionalPropertyBoolValueForKey(const QString &key) const
{
    // A missing property reads as false, so it looks the same as a stored false. The integer
    // variant reads 0 in that case.
    return additionalPropertyForKey(key).toBool();
}

void HVAbstractManagedObject::setAdditionalPropertyIntegerValue(qint64 value, const QString &key)
{
    setAdditionalProperty(QVariant(value), key);
}

qint64 HVAbstractManagedObject::additionalPropertyIntegerValueForKey(const QString &key) const
{
    return additionalPropertyForKey(key).toLongLong();
}

// ---- Undo, dispose and debug ----

bool HVAbstractManagedObject::isUndoRegistrationEnabled() const
{
    platform::ManagedObjectContext *context = managedObjectContext();
    platform::UndoManager *undoManager = context ? context->undoManager() : nullptr;
    // False without a context or an undo manager, in which case changes do not stamp the
    // modification date.
    return undoManager && undoManager->isUndoRegistrationEnabled();
}

// Without a context there is nothing to register with, and nothing for the block to change.
void HVAbstractManagedObject::undoRegistrationDisabled(const Block &block)
{
    if (platform::ManagedObjectContext *context = managedObjectContext())
        HVKitAdditions::undoRegistrationDisabled(*context, block);
}

bool HVAbstractManagedObject::isDisposed() const
{
    // Covers the time from the announcement of a deletion until the store has carried it out, and
    // objects that belong to no context. Marking and updating stop in all three cases.
    return isDeleted() || _isBeingDeleted || !managedObjectContext();
}

void HVAbstractManagedObject::flush()
{
    _previousValueForKey.clear();
}

void HVAbstractManagedObject::dispose()
{
    // Dropped so that the next hashKey() describes the object as it is by then, with the DISPOSED
    // mark if that applies.
    _hashKey.clear();
    tearDownDependencies();
}
