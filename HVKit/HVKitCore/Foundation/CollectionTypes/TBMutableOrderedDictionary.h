#pragma once

#include "HVKeyHashing.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <unordered_map>

// A dictionary that remembers the order in which its keys were last set: setting an existing
// key moves it to the end. Every key of the dictionary is in the order exactly once.
template<typename Key = QString, typename Value = QVariant>
class TBMutableOrderedDictionary
{
public:
    TBMutableOrderedDictionary() = default;
    explicit TBMutableOrderedDictionary(qsizetype capacity)
    {
        dictionary_.reserve(std::size_t(capacity));
        orderedKeys_.reserve(capacity);
    }

    static TBMutableOrderedDictionary dictionary() { return {}; }

    std::size_t count() const { return dictionary_.size(); }

    std::optional<Value> objectForKey(const Key &key) const
    {
        const auto it = dictionary_.find(key);
        return it == dictionary_.end() ? std::nullopt : std::optional<Value>(it->second);
    }

    // The keys in order: the key enumerator, on which the key list and walking the dictionary
    // with a range-for (which visits the keys) are built.
    const QList<Key> &keyEnumerator() const { return orderedKeys_; }
    const QList<Key> &allKeys() const { return keyEnumerator(); }
    auto begin() const { return keyEnumerator().begin(); }
    auto end() const { return keyEnumerator().end(); }

    void setObject(const Value &object, const Key &key)
    {
        if (dictionary_.count(key))
            orderedKeys_.removeOne(key);
        dictionary_.insert_or_assign(key, object);
        orderedKeys_.append(key);
    }

    void removeObjectForKey(const Key &key)
    {
        if (dictionary_.erase(key))
            orderedKeys_.removeOne(key);
    }

    // setValueForKey with nothing removes the key.
    void setValue(const std::optional<Value> &value, const Key &key)
    {
        if (value)
            setObject(*value, key);
        else
            removeObjectForKey(key);
    }

    // The objects in key order.
    QList<Value> allValues() const
    {
        QList<Value> values;
        values.reserve(orderedKeys_.size());
        for (const Key &key : orderedKeys_)
            values.append(dictionary_.at(key));
        return values;
    }

    void enumerateKeysAndObjectsUsingBlock(const std::function<void(const Key &, const Value &, bool *)> &block) const
    {
        const QList<Key> keys = orderedKeys_;
        for (const Key &key : keys) {
            const auto it = dictionary_.find(key);
            if (it == dictionary_.end())
                continue;
            bool stop = false;
            block(key, it->second, &stop);
            if (stop)
                return;
        }
    }

    std::optional<Key> firstKey() const { return orderedKeys_.isEmpty() ? std::nullopt : std::optional<Key>(orderedKeys_.first()); }
    std::optional<Key> lastKey() const { return orderedKeys_.isEmpty() ? std::nullopt : std::optional<Key>(orderedKeys_.last()); }
    std::optional<Value> firstObject() const { return orderedKeys_.isEmpty() ? std::nullopt : objectForKey(orderedKeys_.first()); }
    std::optional<Value> lastObject() const { return orderedKeys_.isEmpty() ? std::nullopt : objectForKey(orderedKeys_.last()); }

private:
    std::unordered_map<Key, Value, HVKeyHash<Key>, HVKeyEqual<Key>> dictionary_;
    QList<Key> orderedKeys_;
};
