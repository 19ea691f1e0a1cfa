/*
 * Brings derived values up to date when they are read, and stores loose properties as one
 * property-list text. When a key changes, didChangeValueForKey() marks the derived keys that
 * depend on it, and the next read of a marked key runs its update method from
 * willAccessValueForKey(). The marks, the cached method names and the dependency map belong to the
 * object: setup() makes them on insert or fetch, and dispose() drops them when it turns into a
 * fault. Methods are found by names built from the key, so renaming a key means renaming them too.
 */
#include "ActivityStoreObject.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Store/EntityDescription.h"

namespace {

const QString AdditionalPropertiesKey = QStringLiteral("additionalProperties");

const auto activityStoreObjectRegistration = platform::ClassRegistration<ActivityStoreObject, platform::ManagedObject>(
    QStringLiteral("ActivityStoreObject"));

} // namespace

ActivityStoreObject::ActivityStoreObject() = default;
ActivityStoreObject::~ActivityStoreObject() = default;

// Just the first letter changes: avgSpeed becomes AvgSpeed, ready to follow a prefix such as
// "update".
QString ActivityStoreObject::upperCasedFirst(const QString &key)
{
    if (key.isEmpty())
        return key;
    return key.left(1).toUpper() + key.mid(1);
}

bool ActivityStoreObject::answersKey(const QString &key) const
{
    return (entity() && entity()->hasProperty(key)) || objectClass().hasKey(key) || respondsToOperation(key);
}

// ---- Derived values ----

void ActivityStoreObject::setRequiresUpdateForKey(const QString &key)
{
    HVAssert(answersKey(key));
    // Before setup() and after dispose() there is no set, and the mark is dropped without notice.
    if (_keysRequiringUpdate)
        _keysRequiringUpdate->insert(key);
}

void ActivityStoreObject::removeRequiresUpdateForKey(const QString &key)
{
    HVAssert(answersKey(key));
    if (_keysRequiringUpdate)
        _keysRequiringUpdate->remove(key);
}

bool ActivityStoreObject::requiresUpdateForKey(const QString &key) const
{
    return _keysRequiringUpdate && _keysRequiringUpdate->contains(key);
}

// Searches the map backwards, as it runs from a derived key to the keys that affect it. If it held
// avgSpeed with {distance, duration}, asking for distance would give {avgSpeed}. Only direct
// dependents are found; a value derived from avgSpeed is marked later, when the update writes
// avgSpeed. No match gives nullopt, not an empty set.
std::optional<QSet<QString>> ActivityStoreObject::keysDependingOnKey(const QString &key) const
{
    if (!_affectingKeysForUpdateKeys)
        return std::nullopt;
    QSet<QString> keys;
    for (auto it = _affectingKeysForUpdateKeys->cbegin(); it != _affectingKeysForUpdateKeys->cend(); ++it)
        if (it.value().contains(key))
            keys.insert(it.key());
    if (keys.isEmpty())
        return std::nullopt;
    return keys;
}

void ActivityStoreObject::removeRequiresUpdateDependingOnKey(const QString &key)
{
    if (const auto keys = keysDependingOnKey(key))
        for (const QString &dependent : *keys)
            removeRequiresUpdateForKey(dependent);
}

QString ActivityStoreObject::selectorNameForKeyPathsForValuesAffectingKey(const QString &key) const
{
    const QString name = QStringLiteral("keyPathsForValuesAffecting%1").arg(upperCasedFirst(key));
    HVAssert(objectClass().respondsToOperation(name));
    return name;
}

// For avgSpeed the name is updateAvgSpeed. It is kept per object, so later updates of the key skip
// both the building and the check.
QString ActivityStoreObject::updateSelectorNameForKey(const QString &key)
{
    if (_selectorsForUpdateKeys) {
        const auto cached = _selectorsForUpdateKeys->constFind(key);
        if (cached != _selectorsForUpdateKeys->cend())
            return cached.value();
    }
    const QString name = QStringLiteral("update%1").arg(upperCasedFirst(key));
    HVAssert(respondsToOperation(name));
    if (_selectorsForUpdateKeys)
        _selectorsForUpdateKeys->insert(key, name);
    return name;
}

void ActivityStoreObject::updateForKey(const QString &key)
{
    // The mark goes first: the update may read its own key, and with the mark still set
    // willAccessValueForKey() would start the same update again without end.
    if (_keysRequiringUpdate)
        _keysRequiringUpdate->remove(key);
    performOperation(updateSelectorNameForKey(key));
}

// The argument is used as a key, not as a method name. An unmarked key costs one set lookup and
// runs nothing.
void ActivityStoreObject::attendUpdateForKeyWithSelector(const QString &selector)
{
    if (requiresUpdateForKey(selector))
        updateForKey(selector);
}

// ---- Key-value hooks ----

void ActivityStoreObject::willAccessValueForKey(const QString &key) const
{
    // Reading is where a stale value is brought up to date: the update writes through the
    // setter, so the object changes even though the caller only reads.
    if (requiresUpdateForKey(key))
        const_cast<ActivityStoreObject *>(this)->updateForKey(key);
    platform::ManagedObject::willAccessValueForKey(key);
}

void ActivityStoreObject::willChangeValueForKey(const QString &key)
{
    // A value written directly replaces the computed one until an affecting key changes again.
    if (_keysRequiringUpdate && keysRequiringUpdateOnChangedValues().contains(key))
        _keysRequiringUpdate->remove(key);
    platform::ManagedObject::willChangeValueForKey(key);
}

void ActivityStoreObject::didChangeValueForKey(const QString &key)
{
    platform::ManagedObject::didChangeValueForKey(key);
    if (!_affectingKeysForUpdateKeys)
        return;
    if (const auto dependents = keysDependingOnKey(key))
        for (const QString &dependent : *dependents)
            setRequiresUpdateForKey(dependent);
    // An update that wrote its own key leaves no mark behind, even when the key affects itself.
    if (requiresUpdateForKey(key))
        _keysRequiringUpdate->remove(key);
}

// ---- Additional properties ----

QString ActivityStoreObject::additionalProperties() const
{
    const QVariant value = valueForKey(AdditionalPropertiesKey);
    return platform::isNilOrNull(value) ? QString() : value.toString();
}

void ActivityStoreObject::setAdditionalProperties(const QString &text)
{
    setValueForKey(text.isNull() ? QVariant() : QVariant(text), AdditionalPropertiesKey);
}

// Missing text, text that does not parse and a root that is not a dictionary all give nullopt, so
// callers cannot tell them apart.
std::optional<QVariantMap> ActivityStoreObject::dictionaryFromAdditionalProperties() const
{
    const QString text = additionalProperties();
    if (text.isNull())
        return std::nullopt;
    platform::Error error;
    const QVariant value = platform::PropertyList::read(text.toUtf8(), &error);
    if (!value.isValid() || value.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

QVariant ActivityStoreObject::additionalPropertyForKey(const QString &key) const
{
    const auto dictionary = dictionaryFromAdditionalProperties();
    return dictionary ? dictionary->value(key) : QVariant();
}

std::optional<QStringList> ActivityStoreObject::allAdditionalPropertyKeys() const
{
    const auto dictionary = dictionaryFromAdditionalProperties();
    if (!dictionary)
        return std::nullopt;
    return dictionary->keys();
}

void ActivityStoreObject::setAdditionalProperty(const QVariant &value, const QString &key)
{
    // One property cannot be changed alone: the whole dictionary is read, altered and written
    // back. A null value removes its key, and removing the last one stores an empty dictionary
    // rather than clearing the text.
    QVariantMap dictionary = dictionaryFromAdditionalProperties().value_or(QVariantMap());
    if (platform::isNilOrNull(value))
        dictionary.remove(key);
    else
        dictionary.insert(key, value);
    platform::Error error;
    const QByteArray text = platform::PropertyList::write(dictionary, platform::PropertyList::Format::Xml, &error);
    const QString errorText = error.isNull() ? QString() : error.localizedDescription();
    // After a reported write error the stored text stays as it was.
    if (!HVAssert(errorText.isEmpty()))
        return;
    setAdditionalProperties(QString::fromUtf8(text));
}

// A class opts in by having an operation named after the key: for mood it is
// moodIsAdditionalProperty. A yes is remembered until dispose(); a no is looked up again on the
// next call.
bool ActivityStoreObject::isAdditionalProperty(const QString &key)
{
    if (_cachedAdditionalPropertyKeys && _cachedAdditionalPropertyKeys->contains(key))
        return true;
    if (!respondsToOperation(QStringLiteral("%1IsAdditionalProperty").arg(key)))
        return false;
    if (!_cachedAdditionalPropertyKeys)
        _cachedAdditionalPropertyKeys = std::make_unique<QSet<QString>>();
    _cachedAdditionalPropertyKeys->insert(key);
    return true;
}

// ---- Life cycle ----

void ActivityStoreObject::setup()
{
    // Each container is made only when missing, so a second call keeps the marks already set.
    if (!_keysRequiringUpdate)
        _keysRequiringUpdate = std::make_unique<QSet<QString>>();
    if (!_selectorsForUpdateKeys)
        _selectorsForUpdateKeys = std::make_unique<QHash<QString, QString>>();
    if (!_affectingKeysForUpdateKeys)
        _affectingKeysForUpdateKeys = std::make_unique<QHash<QString, QSet<QString>>>(affectingKeysOfClass());
}

QHash<QString, QSet<QString>> ActivityStoreObject::affectingKeysOfClass()
{
    // The affecting keys are the class's answer, the same for every object of it: asked once per
    // class, they are shared by all its objects (a store of ten thousand entries fetches ten
    // thousand objects at once). Main thread only, like the objects.
    static QHash<const platform::ClassInfo *, QHash<QString, QSet<QString>>> byClass;
    // The address of the ClassInfo is the cache key, so a subclass gets its own entry, apart from
    // its base class.
    const platform::ClassInfo *objectClassInfo = &objectClass();
    if (const auto known = byClass.constFind(objectClassInfo); known != byClass.cend())
        return known.value();
    QHash<QString, QSet<QString>> affecting;
    for (const QString &key : keysRequiringUpdateOnChangedValues()) {
        const QString name = selectorNameForKeyPathsForValuesAffectingKey(key);
        if (!objectClass().respondsToOperation(name))
            continue;
        // Runs on whichever object of the class comes first, and the answer then serves the
        // others, so it must not depend on the values of one object.
        const QStringList keys = performOperation(name).toStringList();
        affecting.insert(key, QSet<QString>(keys.cbegin(), keys.cend()));
    }
    byClass.insert(objectClassInfo, affecting);
    return affecting;
}

// Marks still waiting for an update are forgotten here; the next setup() starts with none.
void ActivityStoreObject::dispose()
{
    _keysRequiringUpdate.reset();
    _selectorsForUpdateKeys.reset();
    _affectingKeysForUpdateKeys.reset();
    _cachedAdditionalPropertyKeys.reset();
}

bool ActivityStoreObject::isDisposed() const
{
    // Judged by deletion and context, not by the containers dispose() resets, so a fault that
    // still has its context does not count as disposed.
    return isDeleted() || !managedObjectContext();
}

void ActivityStoreObject::awakeFromInsert()
{
    platform::ManagedObject::awakeFromInsert();
    setup();
}

void ActivityStoreObject::awakeFromFetch()
{
    platform::ManagedObject::awakeFromFetch();
    setup();
}

void ActivityStoreObject::didTurnIntoFault()
{
    platform::ManagedObject::didTurnIntoFault();
    dispose();
}
