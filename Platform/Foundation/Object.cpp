/*
 * Gives objects run-time class queries, access to properties by name, and change notifications,
 * and compares and unpacks objects held in QVariant. Names are resolved through the object's
 * ClassInfo, whose getters, setters and operations do the actual work. Observation state lives in
 * one ObservationInfo per object, created when the first observer is added and shared by all the
 * notification methods, which do nothing while it is absent. A change is announced with a will
 * call before the assignment and a did call after it, and the two must stay paired even when the
 * assignment throws.
 */
#include "Platform/Foundation/Object.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/ObservationInfo.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/UndefinedKeyException.h"


namespace platform {

namespace {

const QString selfKey = QStringLiteral("self");

QString address(const void *pointer)
{
    return QString::asprintf("%p", pointer);
}

// Names the receiver in exception messages by its run-time class and address, without the colon
// that description() puts between them.
QString receiver(const Object &object)
{
    return QStringLiteral("<%1 %2>").arg(object.className(), address(&object));
}

} // namespace

Object::~Object()
{
    // The atomic raw pointer owns the ObservationInfo, so it has to be freed here; for an object
    // that was never observed this deletes null, which does nothing.
    delete _observationInfo.exchange(nullptr, std::memory_order_acq_rel);
}

// ---- Class identity ----

const ClassInfo &Object::objectClass() const
{
    return ClassRegistry::classOfObject(*this);
}

QString Object::className() const
{
    return objectClass().name();
}

bool Object::isKindOfClass(const ClassInfo &cls) const
{
    return objectClass().isSubclassOf(cls);
}

bool Object::isKindOfClass(const QString &className) const
{
    return objectClass().isSubclassOf(className);
}

bool Object::isMemberOfClass(const QString &className) const
{
    return objectClass().name() == className;
}

QString Object::description() const
{
    return QStringLiteral("<%1: %2>").arg(className(), address(this));
}

bool Object::isEqual(const Object *other) const
{
    // Equality here is identity, and hash() uses the address to match. Change both together, or
    // equal objects could hash differently.
    return other == this;
}

size_t Object::hash() const
{
    return std::hash<const void *>()(this);
}

bool Object::respondsToOperation(const QString &name) const
{
    return objectClass().respondsToOperation(name);
}

QVariant Object::performOperation(const QString &name, const QVariantList &arguments)
{
    // The lookup uses the run-time class, and an unknown name throws before anything is called.
    const ClassOperation *operation = objectClass().operation(name);
    if (!operation)
        throw InvalidArgumentException(QStringLiteral("-[%1 %2]: unrecognized selector sent to instance %3")
                                           .arg(className(), name, address(this)));
    return (*operation)(*this, arguments);
}

// ---- Key-value coding ----

QVariant Object::valueForKey(const QString &key) const
{
    // A registered key named "self" would win over the built-in one below. Keys that match neither
    // go to valueForUndefinedKey, whose result is returned if it does not throw.
    if (const KeyInfo *info = objectClass().key(key))
        return info->getter(*this);
    if (key == selfKey) {
        // Only an object owned by a shared_ptr can be handed out as a value.
        return toVariant(std::const_pointer_cast<Object>(weak_from_this().lock()));
    }
    return valueForUndefinedKey(key);
}

void Object::setValueForKey(const QVariant &value, const QString &key)
{
    const ClassInfo &cls = objectClass();
    const KeyInfo *info = cls.key(key);
    // A key that has a getter but no setter is treated like an unknown key when written.
    if (!info || !info->setter) {
        setValueForUndefinedKey(value, key);
        return;
    }
    // A scalar cannot hold nil or the null object, so the setter is not called and no change is
    // announced; by default setNilValueForKey throws.
    if (info->scalar && isNilOrNull(value)) {
        setNilValueForKey(key);
        return;
    }
    // Without observers, or when the class turns automatic notification off for this key, the
    // setter runs alone and no will or did call is made here.
    if (!isObserved() || !cls.automaticallyNotifiesObserversForKey(key)) {
        info->setter(*this, value);
        return;
    }
    // Must come before the setter, while the property still holds its old value.
    willChangeValueForKey(key);
    try {
        info->setter(*this, value);
    } catch (...) {
        // Keep the will/did pair balanced, or every later change of the key would count as
        // nested in this one and never be delivered.
        didChangeValueForKey(key);
        throw;
    }
    didChangeValueForKey(key);
}

QVariant Object::valueForKeyPath(const QString &keyPath) const
{
    // Only the first step is resolved on this object: "owner.address.city" reads "owner" here and
    // passes "address.city" on with the value found. The platform:: prefix is needed because the
    // member of the same name hides the free function.
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return valueForKey(keyPath);
    return platform::valueForKeyPath(valueForKey(keyPath.left(dot)), keyPath.mid(dot + 1));
}

void Object::setValueForKeyPath(const QVariant &value, const QString &keyPath)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        setValueForKey(value, keyPath);
        return;
    }
    // The first key is only read; the assignment happens further down the path, on the value it
    // returned.
    platform::setValueForKeyPath(valueForKey(keyPath.left(dot)), value, keyPath.mid(dot + 1));
}

QVariant Object::valueForUndefinedKey(const QString &key) const
{
    throw UndefinedKeyException(receiver(*this), QStringLiteral("valueForUndefinedKey:"), key);
}

void Object::setValueForUndefinedKey(const QVariant &, const QString &key)
{
    throw UndefinedKeyException(receiver(*this), QStringLiteral("setValue:forUndefinedKey:"), key);
}

void Object::setNilValueForKey(const QString &key)
{
    throw InvalidArgumentException(
        QStringLiteral("[%1 setNilValueForKey]: could not set nil as the value for the key %2.")
            .arg(receiver(*this), key));
}

// ---- Key-value observing ----

ObservationInfo &Object::ensureObservationInfo()
{
    ObservationInfo *info = _observationInfo.load(std::memory_order_acquire);
    if (info)
        return *info;
    // Two threads may both get here. One exchange succeeds; the other thread deletes its own copy
    // and uses the winner's, which the failed exchange has loaded into info. The strong form
    // matters because there is no retry loop: a spurious failure would leave info null and it
    // would be dereferenced.
    auto *made = new ObservationInfo(this);
    if (_observationInfo.compare_exchange_strong(info, made, std::memory_order_acq_rel))
        return *made;
    delete made;
    return *info;
}

void Object::addObserver(KeyValueObserver *observer, const QString &keyPath, unsigned options, void *context)
{
    // Checked first, so that a null observer does not cause an ObservationInfo to be created.
    if (!observer)
        return;
    ensureObservationInfo().add(observer, keyPath, options, context);
}

bool Object::removeObserver(KeyValueObserver *observer, const QString &keyPath)
{
    ObservationInfo *info = _observationInfo.load(std::memory_order_acquire);
    // The false flag means that the context is not compared, unlike in the overload that takes
    // one. An object that was never observed goes the same way as a failed removal: it is reported
    // and the result is false.
    if (info && info->remove(observer, keyPath, false, nullptr))
        return true;
    ObservationInfo::reportNotRegistered(observer, keyPath, *this);
    return false;
}

bool Object::removeObserver(KeyValueObserver *observer, const QString &keyPath, void *context)
{
    ObservationInfo *info = _observationInfo.load(std::memory_order_acquire);
    // The true flag makes the context part of the match, even when it is null.
    if (info && info->remove(observer, keyPath, true, context))
        return true;
    ObservationInfo::reportNotRegistered(observer, keyPath, *this);
    return false;
}

// The caller owns the returned token, which is given a plain pointer to this object.
std::unique_ptr<ObservationToken> Object::observe(const QString &keyPath, unsigned options, ObservationBlock block)
{
    return std::unique_ptr<ObservationToken>(new ObservationToken(this, keyPath, options, std::move(block)));
}

// Wraps any assignment in a will/did pair; the function pointer and the opaque argument keep the
// caller's types out of this code. Unlike setValueForKey it does not ask whether the class
// notifies automatically, so the caller has to decide that.
void Object::changeObservedValue(const QString &key, void *call, void (*assign)(void *))
{
    willChangeValueForKey(key);
    try {
        assign(call);
    } catch (...) {
        // The did call is sent on failure too, so that the pair stays balanced, and then the
        // exception goes on to the caller.
        didChangeValueForKey(key);
        throw;
    }
    didChangeValueForKey(key);
}

// Each call needs a later didChangeValueForKey with the same key. The empty shape marks a plain
// change of the whole value, while the overloads below describe changed indexes or set members.
void Object::willChangeValueForKey(const QString &key)
{
    if (ObservationInfo *info = _observationInfo.load(std::memory_order_acquire))
        info->willChange(key, ObservationInfo::ChangeShape{});
}

void Object::didChangeValueForKey(const QString &key)
{
    if (ObservationInfo *info = _observationInfo.load(std::memory_order_acquire))
        info->didChange(key, ObservationInfo::ChangeShape{});
}

void Object::willChange(KeyValueChangeKind kind, const IndexList &indexes, const QString &key)
{
    if (ObservationInfo *info = _observationInfo.load(std::memory_order_acquire))
        info->willChange(key, ObservationInfo::ChangeShape::toMany(kind, indexes));
}

// Pass the same kind and indexes as to the matching willChange.
void Object::didChange(KeyValueChangeKind kind, const IndexList &indexes, const QString &key)
{
    if (ObservationInfo *info = _observationInfo.load(std::memory_order_acquire))
        info->didChange(key, ObservationInfo::ChangeShape::toMany(kind, indexes));
}

void Object::willChangeValueForKeyWithSetMutation(const QString &key, KeyValueSetMutation mutation,
                                                  const QVariantList &objects)
{
    if (ObservationInfo *info = _observationInfo.load(std::memory_order_acquire))
        info->willChange(key, ObservationInfo::ChangeShape::setMutation(mutation, objects));
}

void Object::didChangeValueForKeyWithSetMutation(const QString &key, KeyValueSetMutation mutation,
                                                 const QVariantList &objects)
{
    if (ObservationInfo *info = _observationInfo.load(std::memory_order_acquire))
        info->didChange(key, ObservationInfo::ChangeShape::setMutation(mutation, objects));
}

void Object::notifyObserversForKeyPath(const QString &keyPath, const KeyValueChange &change)
{
    if (ObservationInfo *info = _observationInfo.load(std::memory_order_acquire))
        info->notify(keyPath, change);
}

ObservationInfo *Object::observationInfo() const
{
    ObservationInfo *info = _observationInfo.load(std::memory_order_acquire);
    // An ObservationInfo can exist without holding any observations; callers then get null, as if
    // the object had never been observed.
    return info && info->hasObservations() ? info : nullptr;
}

// Compares the whole path as text, so an observer of "a.b" is not listed for "a". There is one
// entry per matching record, so an observer with two such records appears twice.
QList<KeyValueObserver *> Object::observersForKeyPath(const QString &keyPath) const
{
    QList<KeyValueObserver *> observers;
    if (ObservationInfo *info = _observationInfo.load(std::memory_order_acquire))
        for (const ObservationRecord &record : info->observations())
            if (record.keyPath == keyPath)
                observers.append(record.observer);
    return observers;
}

// ---- Objects in QVariant ----

ObjectPtr objectFromVariant(const QVariant &value)
{
    // The meta type must match exactly: a variant holding a shared_ptr to a derived class is not
    // recognised and gives null. Store objects as ObjectPtr.
    if (value.metaType() == QMetaType::fromType<ObjectPtr>())
        return *static_cast<const ObjectPtr *>(value.constData());
    return nullptr;
}

bool isObject(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<ObjectPtr>();
}

bool isList(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<ObjectList>()
        || value.metaType() == QMetaType::fromType<QVariantList>();
}

// Gives both list types one form. Null pointers in an ObjectList become the null object, so
// positions and size are kept. Anything that is not a list gives an empty result, so use isList to
// tell it from an empty list.
QVariantList listElements(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVariantList>())
        return *static_cast<const QVariantList *>(value.constData());
    if (value.metaType() == QMetaType::fromType<ObjectList>()) {
        const auto &objects = *static_cast<const ObjectList *>(value.constData());
        QVariantList elements;
        elements.reserve(objects.size());
        for (const ObjectPtr &object : objects)
            elements.append(object ? QVariant::fromValue(object) : null());
        return elements;
    }
    return {};
}

bool isEqual(const QVariant &a, const QVariant &b)
{
    // One object is enough to enter this branch, so pointers are not left to QVariant's own
    // comparison. A non-null object compared with a text is unequal, because the text unpacks to a
    // null pointer.
    if (isObject(a) || isObject(b)) {
        const ObjectPtr left = objectFromVariant(a);
        const ObjectPtr right = objectFromVariant(b);
        if (left == right)
            return true;
        return left && right && left->isEqual(right.get());
    }
    // The two list types can equal each other if their elements match in order. Elements are
    // compared by this same function, so nested lists and the objects' own isEqual are honoured.
    if (isList(a) && isList(b)) {
        const QVariantList left = listElements(a);
        const QVariantList right = listElements(b);
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i)
            if (!isEqual(left.at(i), right.at(i)))
                return false;
        return true;
    }
    // QVariant compares numbers by value across types, so an int 1 equals a double 1.0.
    return a == b;
}

} // namespace platform
