#pragma once

#include "Platform/Foundation/KeyValueChange.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVarLengthArray>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class KeyValueObserver;
class Object;

// One registration as the observation info shows it.
struct ObservationRecord
{
    KeyValueObserver *observer = nullptr;
    QString keyPath;
    unsigned options = 0;
    void *context = nullptr;
};

// The observers of one object and its changes in progress. Made when the first observer
// registers; lives as long as the object. Registration and notification of one object normally
// happen on one thread at a time; the tables themselves are guarded by a mutex, and observers
// are called with no lock held, so they may add and remove observations while being notified.
//
// A key path "a.b.c" observes every segment: the registration watches "a" here and keeps an
// internal registration for "b.c" on the current value of "a", moved whenever "a" changes.
// Dependent keys (ClassInfo::keyPathsForValuesAffectingKey) notify their observers: simple keys
// through the table of affected keys, key paths through internal registrations on this object.
class ObservationInfo
{
public:
    ~ObservationInfo();

    ObservationInfo(const ObservationInfo &) = delete;
    ObservationInfo &operator=(const ObservationInfo &) = delete;

    // Live registrations in order of registration, internal ones (of key paths through this
    // object and dependent key paths) included.
    QList<ObservationRecord> observations() const;
    bool hasObservations() const;
    // Whether a live registration (internal ones included) watches one of the keys itself or as
    // the first key of its path. Answers without copying the registrations, for callers that
    // ask before each change whether anybody would hear it.
    bool observesAnyKey(const QStringList &keys) const;
    // How many registrations on any object watch the key itself or as the first key of their
    // path (internal ones included; those of observers that died without removing themselves
    // until they are pruned). A caller about to change many objects asks it to learn that
    // nobody anywhere would hear the key, without touching each object's table.
    static const std::atomic<long> &registrationCountOfKey(const QString &key);
    // "<ObservationInfo 0x...> (" and one line per registration ")".
    QString description() const;

    // Drops the registrations whose observer was destroyed without removing them.
    void pruneDeadObservers();

    // Writes the platform's report of a removal that matched no registration to the system log.
    static void reportNotRegistered(KeyValueObserver *observer, const QString &keyPath, const Object &object);

    struct Registration;
    struct Frame;
    struct PathForwarder;
    struct DependencyForwarder;

private:
    friend class Object;

    explicit ObservationInfo(Object *owner);

    // What a will/did pair changes.
    struct ChangeShape
    {
        KeyValueChangeKind kind = KeyValueChangeKind::Setting;
        IndexList indexes;
        bool hasIndexes = false;
        bool isSetMutation = false;
        KeyValueSetMutation mutation = KeyValueSetMutation::Set;
        QVariantList objects;

        static ChangeShape toMany(KeyValueChangeKind kind, const IndexList &indexes);
        static ChangeShape setMutation(KeyValueSetMutation mutation, const QVariantList &objects);
    };

    // The work behind Object's registration and notification members.
    void add(KeyValueObserver *observer, const QString &keyPath, unsigned options, void *context);
    bool remove(KeyValueObserver *observer, const QString &keyPath, bool matchContext, void *context);
    void willChange(const QString &key, const ChangeShape &shape);
    void didChange(const QString &key, const ChangeShape &shape);
    void notify(const QString &keyPath, const KeyValueChange &change);

    using RegistrationPtr = std::shared_ptr<Registration>;
    using RegistrationList = std::list<RegistrationPtr>;

    void deliver(const RegistrationPtr &registration, const KeyValueChange &change);
    void deliver(Registration &registration, const KeyValueChange &change);
    void wireUp(const RegistrationPtr &registration);
    void rewire(const RegistrationPtr &registration);
    void release(const RegistrationPtr &registration, bool ownerAlive);
    std::vector<RegistrationPtr> registrationsForKey(const QString &key) const;
    QStringList affectedKeys(const QString &key) const;
    // The key, then the keys that depend on it.
    QVarLengthArray<QString, 4> changeTargets(const QString &key) const;
    // Under the lock.
    bool hasActiveRegistrationForKey(const QString &key) const;
    void prepareFrame(Frame &frame);
    // The count of registrations by first key, kept in step as registrations enter and leave.
    static std::atomic<long> *keyCounter(const QString &key);
    static void countOut(Registration &registration);
    void deliverFrame(Frame &frame);
    // Takes the registration out of the index by observer (the table's mutex held).
    void unindex(RegistrationList::iterator position);

    Object *const _owner;
    mutable std::mutex _mutex;
    RegistrationList _registrations;
    // Each observer's registrations in the table, in order of registration. One object may have
    // tens of thousands of observers (the user defaults hear every path of a large network), and
    // they leave one by one: a removal looks at its observer's few registrations only. An ordered
    // map grows without rehashing the whole index while a map view wakes hundreds of paths.
    std::multimap<KeyValueObserver *, RegistrationList::iterator> _registrationsByObserver;
    std::vector<std::shared_ptr<Frame>> _frames;
    std::atomic<bool> _hasDeadObservers{false};
};

} // namespace platform
