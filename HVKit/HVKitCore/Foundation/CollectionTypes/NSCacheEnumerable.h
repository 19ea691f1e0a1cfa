#pragma once

#include <QCache>
#include <QSet>

#include <functional>
#include <limits>
#include <optional>

// A memory cache that also keeps track of its keys, so that it can be counted and enumerated.
// The cache may evict objects (when the total cost passes its limit); a key whose object was
// evicted is forgotten at its next lookup or enumeration, so count() may exceed the number of
// objects still cached until then.
template<typename Key, typename Value>
class NSCacheEnumerable
{
public:
    // The total cost above which the cache evicts its least recently used objects.
    void setTotalCostLimit(qsizetype limit) { _cache.setMaxCost(limit); }
    qsizetype totalCostLimit() const { return _cache.maxCost(); }

    std::optional<Value> objectForKey(const Key &key)
    {
        const Value *object = _cache.object(key);
        _updateForKey(key, object != nullptr);
        return object ? std::optional<Value>(*object) : std::nullopt;
    }
    std::optional<Value> objectForKeyedSubscript(const Key &key) { return objectForKey(key); }

    void setObject(const Value &object, const Key &key) { setObject(object, key, 0); }
    void setObjectForKeyedSubscript(const Value &object, const Key &key) { setObject(object, key); }

    void setObject(const std::optional<Value> &object, const Key &key, qsizetype cost)
    {
        if (!object) {
            _cache.remove(key);
            _updateForKey(key, false);
            return;
        }
        const bool stored = _cache.insert(key, new Value(*object), cost);
        _updateForKey(key, stored);
    }

    void removeObjectForKey(const Key &key)
    {
        _cache.remove(key);
        _updateForKey(key, false);
    }

    void removeAllObjects()
    {
        _cache.clear();
        _keys.clear();
    }

    // The number of recorded keys.
    std::size_t count() const { return std::size_t(_keys.size()); }

    // The block sees every recorded key that still has an object; keys of evicted objects are
    // forgotten on the way.
    void enumerateKeysAndObjectsUsingBlock(const std::function<void(const Key &, const Value &, bool *)> &block)
    {
        const QSet<Key> keys = _keys;
        for (const Key &key : keys) {
            const std::optional<Value> object = objectForKey(key);
            if (!object)
                continue;
            bool stop = false;
            block(key, *object, &stop);
            if (stop)
                return;
        }
    }

    void _updateForKey(const Key &key, bool exists)
    {
        if (exists)
            _keys.insert(key);
        else
            _keys.remove(key);
    }

private:
    QCache<Key, Value> _cache{std::numeric_limits<qsizetype>::max()};
    QSet<Key> _keys;
};
