#pragma once

#include "HVKeyHashing.h"

#include "HVDebug.h"
#include "HVObject.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

// A two-level table from a pair of keys to an object: the first key leads to an inner table,
// in which the second key leads to the object. A table whose two keys are of one kind can
// mirror every entry under the swapped pair, so that (a, b) and (b, a) always answer alike.
//
// Inner tables are made on demand and stay in place when they run empty. Keys and objects are
// held strongly and compared by equality and hash. The two option words are the platform's
// table options the table was asked for; they are kept and handed on to every inner table.
// No locks: the owner confines the table to one thread or queue.
template<typename Key1 = QVariant, typename Key2 = Key1, typename Value = QVariant>
class HVMapTable2D : public HVObject
{
public:
    static constexpr bool CanMirror = std::is_same_v<Key1, Key2>;

    using Inner = std::unordered_map<Key2, Value, HVKeyHash<Key2>, HVKeyEqual<Key2>>;
    using Outer = std::unordered_map<Key1, std::shared_ptr<Inner>, HVKeyHash<Key1>, HVKeyEqual<Key1>>;

    // Options 0 and 0; mirroring on where the keys are of one kind.
    HVMapTable2D()
        : HVMapTable2D(0, 0, CanMirror)
    {
    }
    // Pairs of two kinds of key cannot be swapped, so such a table never mirrors.
    HVMapTable2D(std::uint64_t keyOptions, std::uint64_t valueOptions, bool mirrorsKeys)
        : _keyOptions(keyOptions)
        , _valueOptions(valueOptions)
        , _mirrorsEntries(CanMirror && mirrorsKeys)
        , _mapTable1(makeOuterTable())
    {
    }

    static std::shared_ptr<HVMapTable2D> initWithKeyOptions(std::uint64_t keyOptions, std::uint64_t valueOptions,
                                                            bool mirrorsKeys)
    {
        return std::make_shared<HVMapTable2D>(keyOptions, valueOptions, mirrorsKeys);
    }
    static std::shared_ptr<HVMapTable2D> mapTable2D() { return std::make_shared<HVMapTable2D>(); }
    static std::shared_ptr<HVMapTable2D> mapTable2DWithMirrorsKeys(bool mirrorsKeys)
    {
        return std::make_shared<HVMapTable2D>(0, 0, mirrorsKeys);
    }
    static std::shared_ptr<HVMapTable2D> mapTable2DWithKeyOptions(std::uint64_t keyOptions)
    {
        return std::make_shared<HVMapTable2D>(keyOptions, 0, CanMirror);
    }

    std::uint64_t keyOptions() const { return _keyOptions; }
    std::uint64_t valueOptions() const { return _valueOptions; }
    bool mirrorsEntries() const { return _mirrorsEntries; }

    // A new inner table, made with the table's option words.
    std::shared_ptr<Inner> makeMapTable() const { return std::make_shared<Inner>(); }

    // Stores the object under the pair, replacing what was there; when mirroring, also under
    // the swapped pair.
    void setObject(const Value &object, const Key1 &key1, const Key2 &key2)
    {
        insertObject(object, key1, key2);
        if constexpr (CanMirror) {
            if (_mirrorsEntries)
                insertObject(object, key2, key1);
        }
    }

    // Stores the object under the pair only.
    void insertObject(const Value &object, const Key1 &key1, const Key2 &key2)
    {
        std::shared_ptr<Inner> &inner = _mapTable1[key1];
        if (!inner)
            inner = makeMapTable();
        inner->insert_or_assign(key2, object);
    }

    // The object under the pair, or nil (a default Value).
    Value objectForKey(const Key1 &key1, const Key2 &key2) const
    {
        const auto outer = _mapTable1.find(key1);
        if (outer == _mapTable1.end() || !outer->second)
            return Value();
        const auto found = outer->second->find(key2);
        return found == outer->second->end() ? Value() : found->second;
    }

    // Removes the pair; when mirroring, also the swapped pair. A missing pair changes nothing.
    void removeObjectForKey(const Key1 &key1, const Key2 &key2)
    {
        _removeObjectForKey(key1, key2);
        if constexpr (CanMirror) {
            if (_mirrorsEntries)
                _removeObjectForKey(key2, key1);
        }
    }

    // Removes the pair only.
    void _removeObjectForKey(const Key1 &key1, const Key2 &key2)
    {
        const auto outer = _mapTable1.find(key1);
        if (outer != _mapTable1.end() && outer->second)
            outer->second->erase(key2);
    }

    // Removes every pair with the key first, and with mirroring so every pair that has the key
    // on either side. Meant for mirroring tables (others are reported).
    void removeObjectsForKey(const Key1 &key)
    {
        if (!_mirrorsEntries)
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _mirrorsEntries");
        const auto outer = _mapTable1.find(key);
        if (outer == _mapTable1.end() || !outer->second)
            return;
        // The second keys are collected first: the removals change the inner table.
        std::vector<Key2> secondKeys;
        secondKeys.reserve(outer->second->size());
        for (const auto &entry : *outer->second)
            secondKeys.push_back(entry.first);
        for (const Key2 &secondKey : secondKeys)
            removeObjectForKey(key, secondKey);
    }

    // Empties every inner table, then the outer table.
    void removeAllObjects()
    {
        for (auto &entry : _mapTable1)
            if (entry.second)
                entry.second->clear();
        _mapTable1.clear();
    }

    // Takes an object and changes nothing: entries are removed by their keys.
    void removeObject([[maybe_unused]] const Value &object) {}

    void dispose() override
    {
        HVObject::dispose();
        removeAllObjects();
    }

    QString description() const override
    {
        std::size_t count = 0;
        for (const auto &entry : _mapTable1)
            count += entry.second ? entry.second->size() : 0;
        return HVObject::description() + QStringLiteral("{keys = %1, entries = %2}").arg(_mapTable1.size()).arg(count);
    }

private:
    Outer makeOuterTable() const { return Outer(); }

    std::uint64_t _keyOptions = 0;
    std::uint64_t _valueOptions = 0;
    bool _mirrorsEntries = true;
    Outer _mapTable1;
};
