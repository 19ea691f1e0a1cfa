#pragma once

#include "HVKeyHashing.h"
#include "HVMapTable2D.h"
#include "HVNilValue.h"

#include "HVDebug.h"

#include <QList>

#include <memory>
#include <unordered_map>
#include <utility>

// A two-way index between pairs of keys and objects: a two-key table (without mirrored
// entries) from (first key, second key) to one object, and from each object to the list of the
// pairs it was stored under.
template<typename Key1, typename Key2, typename Value>
class HVMapTable2DMapping
{
public:
    using Pair = std::pair<Key1, Key2>;

    // Stores the object under the pair (replacing an earlier object there, which is reported)
    // and appends the pair to the object's list (an already listed pair is reported).
    void setObject(const Value &object, const Key1 &key1, const Key2 &key2)
    {
        const Pair tuple{key1, key2};
        if (!HVIsNilValue(_keysToObject->objectForKey(key1, key2)))
            HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("[self objectForKey:key1 and:key2]")));
        _keysToObject->setObject(object, key1, key2);
        QList<Pair> &keys = _objectToKeys[object];
        if (keys.contains(tuple))
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!([keys containsObject:tuple])")));
        keys.append(tuple);
    }

    // The object under the pair; nil (a default Value) when none.
    Value objectForKey(const Key1 &key1, const Key2 &key2) const
    {
        return _keysToObject->objectForKey(key1, key2);
    }

    std::size_t countOfIndexesForObject(const Value &object) const
    {
        const auto it = _objectToKeys.find(object);
        return it == _objectToKeys.end() ? 0 : std::size_t(it->second.size());
    }

    // Removes every pair recorded for the object, then its list.
    void removeObject(const Value &object)
    {
        const auto it = _objectToKeys.find(object);
        if (it == _objectToKeys.end())
            return;
        for (const Pair &tuple : std::as_const(it->second))
            _keysToObject->removeObjectForKey(tuple.first, tuple.second);
        _objectToKeys.erase(it);
    }

private:
    std::shared_ptr<HVMapTable2D<Key1, Key2, Value>> _keysToObject =
        HVMapTable2D<Key1, Key2, Value>::mapTable2DWithMirrorsKeys(false);
    std::unordered_map<Value, QList<Pair>, HVKeyHash<Value>, HVKeyEqual<Value>> _objectToKeys;
};
