#pragma once

#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/Null.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

namespace platform {

class ClassInfo;
class KeyValueObserver;
class ObservationInfo;
class ObservationToken;
class Object;

using ObjectPtr = std::shared_ptr<Object>;
using WeakObjectPtr = std::weak_ptr<Object>;
using ObjectList = QList<ObjectPtr>;

// The root of observable and archivable objects: class identity through the class registry,
// key-value coding and key-value observing. Objects are held by std::shared_ptr (weak
// references by std::weak_ptr). An object that nobody observes pays one null pointer for
// observation; its observation info is made when the first observer registers.
//
// Typed setters of observable keys notify through changeValueForKey(), which is a plain
// assignment while nobody observes the object.
class Object : public std::enable_shared_from_this<Object>
{
public:
    Object() = default;
    virtual ~Object();

    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    // ---- Class identity ----

    // The registered class of the object (for an unregistered C++ type, its nearest registered base).
    const ClassInfo &objectClass() const;
    QString className() const;
    bool isKindOfClass(const ClassInfo &cls) const;
    bool isKindOfClass(const QString &className) const;
    bool isMemberOfClass(const QString &className) const;

    // "<ClassName: 0x...>".
    virtual QString description() const;
    // Identity unless a class defines equality of its own; hash() must agree with isEqual().
    virtual bool isEqual(const Object *other) const;
    virtual size_t hash() const;

    // Named operations of the class (see ClassRegistration::operation).
    bool respondsToOperation(const QString &name) const;
    // Calls the named operation; an unknown name raises InvalidArgumentException
    // ("-[Class name]: unrecognized selector sent to instance 0x...").
    QVariant performOperation(const QString &name, const QVariantList &arguments = {});

    // ---- Key-value coding ----

    // The value of a registered key; an unknown key goes to valueForUndefinedKey. "self" answers
    // the object itself.
    virtual QVariant valueForKey(const QString &key) const;
    // Sets a registered key (notifying observers when the key notifies automatically); an unknown
    // or read-only key goes to setValueForUndefinedKey, nil (or the null object) for a scalar key
    // to setNilValueForKey.
    virtual void setValueForKey(const QVariant &value, const QString &key);
    // Through related objects: "a.b.c"; a list on the way is mapped element by element, and
    // collection operators (@count, @sum, @avg, @min, @max, @unionOfObjects,
    // @distinctUnionOfObjects) apply to lists.
    QVariant valueForKeyPath(const QString &keyPath) const;
    void setValueForKeyPath(const QVariant &value, const QString &keyPath);

    // Defaults raise UndefinedKeyException; classes override them to answer keys of their own.
    virtual QVariant valueForUndefinedKey(const QString &key) const;
    virtual void setValueForUndefinedKey(const QVariant &value, const QString &key);
    // Default raises InvalidArgumentException.
    virtual void setNilValueForKey(const QString &key);

    // ---- Key-value observing ----

    // Registers an observer for a key or key path; options are KeyValueObservingOption bits.
    // The object does not keep the observer alive.
    virtual void addObserver(KeyValueObserver *observer, const QString &keyPath, unsigned options = 0,
                             void *context = nullptr);
    // Removes the most recent matching registration. An observer that is not registered for the
    // key path is reported through systemLog and answers false.
    virtual bool removeObserver(KeyValueObserver *observer, const QString &keyPath);
    virtual bool removeObserver(KeyValueObserver *observer, const QString &keyPath, void *context);

    // A block-based observation; destroying the token (or invalidate()) removes it. The token
    // holds the object weakly when it is owned by a shared_ptr; otherwise the caller keeps the
    // object alive for as long as the token lives.
    using ObservationBlock = std::function<void(Object *object, const KeyValueChange &change)>;
    std::unique_ptr<ObservationToken> observe(const QString &keyPath, unsigned options, ObservationBlock block);

    // Manual change notification. Pairs nest: observers hear once, after the outermost
    // didChange, with the value from before the outermost willChange.
    virtual void willChangeValueForKey(const QString &key);
    virtual void didChangeValueForKey(const QString &key);
    // Ordered to-many changes at the given (ascending) indexes.
    virtual void willChange(KeyValueChangeKind kind, const IndexList &indexes, const QString &key);
    virtual void didChange(KeyValueChangeKind kind, const IndexList &indexes, const QString &key);
    // Unordered to-many changes.
    virtual void willChangeValueForKeyWithSetMutation(const QString &key, KeyValueSetMutation mutation,
                                                      const QVariantList &objects);
    virtual void didChangeValueForKeyWithSetMutation(const QString &key, KeyValueSetMutation mutation,
                                                     const QVariantList &objects);
    // Delivers a ready-made change to the observers of exactly this key path.
    void notifyObserversForKeyPath(const QString &keyPath, const KeyValueChange &change);

    // Assigns the member, telling observers of the key. While nobody observes the object this
    // is the plain assignment after one atomic load. The notifying path is out of line and takes
    // the value by value, so that the caller's variables do not have to live in memory.
    template<typename Member, typename Value>
    Q_ALWAYS_INLINE void changeValueForKey(const QString &key, Member &member, Value &&value)
    {
        if (Q_LIKELY(!isObserved()))
            member = std::forward<Value>(value);
        else
            changeObservedMember<Member, std::decay_t<Value>>(key, member, std::forward<Value>(value));
    }
    template<size_t N, typename Member, typename Value>
    Q_ALWAYS_INLINE void changeValueForKey(const char (&key)[N], Member &member, Value &&value)
    {
        if (Q_LIKELY(!isObserved()))
            member = std::forward<Value>(value);
        else
            changeObservedMember<Member, std::decay_t<Value>>(QLatin1StringView(key, N - 1), member,
                                                              std::forward<Value>(value));
    }

    // The observation info while someone observes the object, nullptr otherwise.
    ObservationInfo *observationInfo() const;
    bool hasObservers() const { return observationInfo() != nullptr; }
    // The observation info if it was ever made, empty or not.
    ObservationInfo *observationInfoIfAny() const { return _observationInfo.load(std::memory_order_acquire); }
    // The observers registered for exactly this key path, in order of registration.
    QList<KeyValueObserver *> observersForKeyPath(const QString &keyPath) const;

protected:
    // Whether observation info exists (it may be empty again); the cheap check of setters.
    bool isObserved() const { return _observationInfo.load(std::memory_order_acquire) != nullptr; }

private:
    friend class ObservationInfo;
    ObservationInfo &ensureObservationInfo();
    // The will/did pair around an assignment, for changeValueForKey.
    template<typename Member, typename Value, typename Key>
    Q_NEVER_INLINE Q_DECL_COLD_FUNCTION void changeObservedMember(const Key &key, Member &member, Value value)
    {
        auto assign = [&] { member = std::move(value); };
        changeObservedValue(QString(key), &assign, [](void *call) { (*static_cast<decltype(assign) *>(call))(); });
    }
    void changeObservedValue(const QString &key, void *call, void (*assign)(void *));

    std::atomic<ObservationInfo *> _observationInfo{nullptr};
};

// ---- Objects in QVariant ----

// An object as a value; nil for a null pointer.
template<typename T>
QVariant toVariant(const std::shared_ptr<T> &object)
{
    static_assert(std::is_base_of_v<Object, T>, "toVariant takes objects");
    if (!object)
        return {};
    return QVariant::fromValue(ObjectPtr(object));
}

// A list of objects as a value (an ObjectList).
template<typename T>
QVariant toVariant(const QList<std::shared_ptr<T>> &objects)
{
    static_assert(std::is_base_of_v<Object, T>, "toVariant takes objects");
    ObjectList list;
    list.reserve(objects.size());
    for (const auto &object : objects)
        list.append(object);
    return QVariant::fromValue(list);
}

// The object held by the value, cast to T; nullptr for nil, the null object, another kind of
// value or an object of another class.
ObjectPtr objectFromVariant(const QVariant &value);
template<typename T = Object>
std::shared_ptr<T> objectFromVariant(const QVariant &value)
{
    if constexpr (std::is_same_v<T, Object>)
        return objectFromVariant(value);
    else
        return std::dynamic_pointer_cast<T>(objectFromVariant(value));
}

// Whether the value holds an object, a list of objects, or a list of any values (an ObjectList
// or a QVariantList).
bool isObject(const QVariant &value);
bool isList(const QVariant &value);
// The elements of a list value (an ObjectList or a QVariantList) as values; empty otherwise.
QVariantList listElements(const QVariant &value);

// The objects of a list value (ObjectList or QVariantList of objects), cast to T; elements of
// other kinds are left out.
template<typename T = Object>
QList<std::shared_ptr<T>> objectListFromVariant(const QVariant &value)
{
    QList<std::shared_ptr<T>> result;
    const QVariantList elements = listElements(value);
    result.reserve(elements.size());
    for (const QVariant &element : elements)
        if (auto object = objectFromVariant<T>(element))
            result.append(std::move(object));
    return result;
}

// Equality of values as the platform sees it: objects by isEqual(), lists element by element,
// the null object equal to itself, everything else by QVariant's comparison.
bool isEqual(const QVariant &a, const QVariant &b);

} // namespace platform

Q_DECLARE_METATYPE(platform::ObjectPtr)
Q_DECLARE_METATYPE(platform::ObjectList)
