/*
 * Carries a user collection of routes as a detached item between the store and an archive, and
 * compares it with either form. migrateFrom fills the item from a stored collection or another
 * item, migrateUserPropertiesTo writes it back, and the coder pair takes it through an archive;
 * each runs the base class step before its own fields. The dynamic flag steers the rest: it can be
 * absent, false or true, and only when it is true is the predicate copied, compared or archived.
 */
#include "TNImportCollection.h"

#include "HVDebug.h"
#include "TNCollection.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Null.h"

namespace TNImportCollectionFile {

const QString IsDynamicKey = QStringLiteral("isDynamic");
const QString PredicateKey = QStringLiteral("predicate");

// Must stay below the keys: globals of one source file are initialised in the order of their
// definition, and the registration reads IsDynamicKey. Only the flag is registered here; the
// predicate passes through the typed accessors and the coder.
const auto registration =
    platform::ClassRegistration<TNImportCollection, TNAbstractImportItem>(QStringLiteral("TNImportCollection"))
        .property(IsDynamicKey, &TNImportCollection::isDynamic, &TNImportCollection::setIsDynamic);

// Absent and null values count as not true, so callers can gate on the flag without testing for
// its presence first.
bool isTrue(const QVariant &value)
{
    return value.isValid() && !platform::isNilOrNull(value) && value.toBool();
}

// Null gives false, so the result of a failed cast can be passed straight in.
bool isSystemCollection(const TNCollection *collection)
{
    return collection && isTrue(collection->isSystem());
}

// Two flags are equal when both are absent or both hold the same truth.
bool sameFlag(const QVariant &a, const QVariant &b)
{
    // Absent is a state of its own: absent against false gives absentA true and absentB false, a
    // mismatch. Present values compare by truth, so 1 equals true.
    const bool absentA = !a.isValid() || platform::isNilOrNull(a);
    const bool absentB = !b.isValid() || platform::isNilOrNull(b);
    if (absentA || absentB)
        return absentA == absentB;
    return a.toBool() == b.toBool();
}

QVariant predicateVariant(const platform::PredicatePtr &predicate)
{
    return predicate ? QVariant(predicate->predicateFormat()) : QVariant();
}

} // namespace TNImportCollectionFile


// The check for a dynamic collection is made only here; migrateFrom itself accepts one and copies
// its predicate.
std::shared_ptr<TNImportCollection> TNImportCollection::importCollectionWithCollection(TNCollection *collection)
{
    if (TNImportCollectionFile::isSystemCollection(collection))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(collection.isSystem.boolValue)")));
    if (collection && TNImportCollectionFile::isTrue(collection->isDynamic()))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(collection.isDynamic.boolValue)")));
    auto item = std::make_shared<TNImportCollection>();
    item->migrateFrom(collection);
    return item;
}

// The source may be a stored collection or another import item, so both casts are tried. With
// neither, the flag becomes absent and the predicate stays as it was.
void TNImportCollection::migrateFrom(platform::Object *other)
{
    const auto *collection = dynamic_cast<const TNCollection *>(other);
    const auto *item = dynamic_cast<const TNImportCollection *>(other);
    if (TNImportCollectionFile::isSystemCollection(collection))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(collection.isSystem.boolValue)")));
    TNAbstractImportItem::migrateFrom(other);
    _isDynamic = collection ? collection->isDynamic() : item ? item->isDynamic() : QVariant();
    if (TNImportCollectionFile::isTrue(_isDynamic))
        _predicate = collection ? collection->predicate() : item ? item->predicate() : nullptr;
    if (collection)
        setModificationDate(collection->modificationDate());
    else if (item)
        setModificationDate(item->modificationDate());
}

void TNImportCollection::migrateUserPropertiesTo(HVAbstractManagedObject *other) const
{
    auto *collection = dynamic_cast<TNCollection *>(other);
    if (TNImportCollectionFile::isSystemCollection(collection))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(collection.isSystem.boolValue)")));
    TNAbstractImportItem::migrateUserPropertiesTo(other);
    // A target of another class has received the base values by now and gets nothing more.
    if (!collection)
        return;
    collection->setIsDynamic(_isDynamic);
    if (TNImportCollectionFile::isTrue(_isDynamic))
        collection->setPredicate(_predicate);
    // Written last, so that no setter above can leave its own date on the collection.
    collection->setModificationDate(modificationDate());
}

bool TNImportCollection::isEqualToCollection(const platform::Object *other) const
{
    if (!isEqualToAbstractManagedObject(other))
        return false;
    const auto *collection = dynamic_cast<const TNCollection *>(other);
    const auto *item = dynamic_cast<const TNImportCollection *>(other);
    const QVariant otherIsDynamic = collection ? collection->isDynamic() : item ? item->isDynamic() : QVariant();
    if (!TNImportCollectionFile::sameFlag(_isDynamic, otherIsDynamic)) {
        traceMismatch("self.isDynamic", "collection.isDynamic", _isDynamic, otherIsDynamic);
        return false;
    }
    // The flags agree by now, so the other side is dynamic too. For two static collections a
    // leftover predicate does not count.
    if (TNImportCollectionFile::isTrue(_isDynamic)) {
        const platform::PredicatePtr otherPredicate =
            collection ? collection->predicate() : item ? item->predicate() : nullptr;
        if (!platform::Predicate::isEqual(_predicate, otherPredicate)) {
            traceMismatch("self.predicate", "collection.predicate", TNImportCollectionFile::predicateVariant(_predicate),
                          TNImportCollectionFile::predicateVariant(otherPredicate));
            return false;
        }
    }
    return true;
}

void TNImportCollection::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    TNAbstractImportItem::encodeWithCoder(coder);
    // False is written as well, which keeps it distinct from absent after decoding.
    if (_isDynamic.isValid() && !platform::isNilOrNull(_isDynamic))
        coder.encodeObjectForKey(QVariant(_isDynamic.toBool()), TNImportCollectionFile::IsDynamicKey);
    if (TNImportCollectionFile::isTrue(_isDynamic) && _predicate)
        coder.encodeObjectForKey(_predicate->predicateFormat(), TNImportCollectionFile::PredicateKey);
}

bool TNImportCollection::initWithCoder(platform::KeyedUnarchiver &coder)
{
    if (!TNAbstractImportItem::initWithCoder(coder))
        return false;
    const QVariant isDynamic = coder.decodeObjectForKey(TNImportCollectionFile::IsDynamicKey, {QStringLiteral("NSNumber")});
    _isDynamic = isDynamic.isValid() ? QVariant(isDynamic.toBool()) : QVariant();
    // Cleared first, so that decoding a static item cannot keep a predicate the object held
    // before.
    _predicate = nullptr;
    if (TNImportCollectionFile::isTrue(_isDynamic)) {
        // The text form parses back into the same condition; a text that does not parse (a
        // damaged or foreign archive) leaves the collection without a predicate.
        const QString format = coder.decodeStringForKey(TNImportCollectionFile::PredicateKey);
        if (!format.isEmpty())
            _predicate = platform::Predicate::withFormat(format);
    }
    return !coder.hasFailed();
}
