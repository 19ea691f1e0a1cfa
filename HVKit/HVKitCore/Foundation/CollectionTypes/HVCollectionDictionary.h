#pragma once

#include "HVKeyHashing.h"
#include "HVNilValue.h"

#include "HVDebug.h"

#include <QDebug>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

// A thread-safe multimap from a key to a set of objects. No key holds an empty set: removals
// drop a key whose set becomes empty, and adding nothing creates no entry. Every operation
// holds the dictionary's own reentrant lock for its whole work; addObjects() and
// setObjectForKeyedSubscript() take it once per step.
template<typename Key, typename Value>
class HVCollectionDictionary
{
public:
    using Set = std::unordered_set<Value, HVKeyHash<Value>, HVKeyEqual<Value>>;
    using KeySet = std::unordered_set<Key, HVKeyHash<Key>, HVKeyEqual<Key>>;

    HVCollectionDictionary() = default;
    HVCollectionDictionary(const HVCollectionDictionary &) = delete;
    HVCollectionDictionary &operator=(const HVCollectionDictionary &) = delete;

    // A copy of the key's set; empty when the key holds nothing.
    Set objectsForKey(const Key &key) const
    {
        std::lock_guard lock(_lock);
        const auto it = _store.find(key);
        return it == _store.end() ? Set() : it->second;
    }
    Set objectForKeyedSubscript(const Key &key) const { return objectsForKey(key); }

    bool containsKey(const Key &key) const
    {
        std::lock_guard lock(_lock);
        const auto it = _store.find(key);
        return it != _store.end() && !it->second.empty();
    }

    KeySet allKeys() const
    {
        std::lock_guard lock(_lock);
        KeySet keys;
        for (const auto &[key, set] : _store)
            keys.insert(key);
        return keys;
    }

    // The sets of all keys.
    QList<Set> allObjects() const
    {
        std::lock_guard lock(_lock);
        QList<Set> sets;
        sets.reserve(qsizetype(_store.size()));
        for (const auto &[key, set] : _store)
            sets.append(set);
        return sets;
    }

    // The number of keys.
    std::size_t count() const
    {
        std::lock_guard lock(_lock);
        return _store.size();
    }

    void addObject(const Value &object, const Key &key)
    {
        if (HVIsNilValue(object)) {
            HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("object")));
            return;
        }
        if (HVIsNilValue(key)) {
            HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("key")));
            return;
        }
        std::lock_guard lock(_lock);
        _store[key].insert(object);
    }

    // addObject() for each object of the collection, each under its own hold of the lock.
    template<typename Collection>
    void addObjects(const Collection &objects, const Key &key)
    {
        if (HVIsNilValue(key)) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("key")));
            return;
        }
        for (const auto &object : objects)
            addObject(object, key);
    }

    void removeObject(const Value &object, const Key &key)
    {
        std::lock_guard lock(_lock);
        const auto it = _store.find(key);
        if (it == _store.end() || it->second.empty())
            return;
        it->second.erase(object);
        if (it->second.count(object) != 0)
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!([collection containsObject:object])")));
        if (it->second.empty())
            _store.erase(it);
    }

    template<typename Collection>
    void removeObjects(const Collection &objects, const Key &key)
    {
        std::lock_guard lock(_lock);
        const auto it = _store.find(key);
        if (it == _store.end() || it->second.empty())
            return;
        for (const auto &object : objects)
            it->second.erase(object);
        if (it->second.empty())
            _store.erase(it);
    }

    void removeAllObjectsForKey(const Key &key)
    {
        std::lock_guard lock(_lock);
        _store.erase(key);
    }

    void removeAllObjects()
    {
        std::lock_guard lock(_lock);
        _store.clear();
    }
    void flush() { removeAllObjects(); }
    void dispose() { flush(); }

    // Replaces the key's whole set by the one object.
    void setObjectForKeyedSubscript(const Value &object, const Key &key)
    {
        removeAllObjectsForKey(key);
        addObject(object, key);
    }

    // Calls the block with (key, the key's set, stop) for every key of a snapshot taken under the
    // lock; the block runs without the lock and may change the dictionary.
    void enumerateObjectsAndItems(const std::function<void(const Key &key, const Set &objects, bool *stop)> &block) const
    {
        std::unordered_map<Key, Set, HVKeyHash<Key>, HVKeyEqual<Key>> snapshot;
        {
            std::lock_guard lock(_lock);
            snapshot = _store;
        }
        for (const auto &[key, set] : snapshot) {
            bool stop = false;
            block(key, set, &stop);
            if (stop)
                break;
        }
    }

    QString description() const
    {
        QString text = QStringLiteral("<HVCollectionDictionary: 0x%1> {")
                           .arg(quintptr(this), 0, 16);
        std::lock_guard lock(_lock);
        for (const auto &[key, set] : _store) {
            QString entry;
            QDebug stream(&entry);
            stream.nospace().noquote();
            if constexpr (requires(QDebug d, const Key &k) { d << k; })
                stream << key;
            stream << " = " << qsizetype(set.size()) << " objects; ";
            text += entry;
        }
        return text + u'}';
    }

private:
    mutable std::recursive_mutex _lock;
    std::unordered_map<Key, Set, HVKeyHash<Key>, HVKeyEqual<Key>> _store;
};
