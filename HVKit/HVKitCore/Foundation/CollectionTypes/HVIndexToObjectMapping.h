#pragma once

#include "HVCollectionValues.h"
#include "HVKeyHashing.h"

#include "HVDebug.h"

#include <functional>
#include <map>
#include <unordered_map>

// A table from non-negative indexes to objects, with the reverse lookup from an object to the
// set of its indexes. Indexes are stored under index + 1 so that index 0 never becomes the empty
// key. Storing under an index that holds another object replaces it there; the former object's
// index set keeps the index.
template<typename Value = QVariant>
class HVIndexToObjectMapping
{
public:
    void setObjectAtIndexedSubscript(const Value &object, std::size_t index)
    {
        HVIndexSet &indexes = _objectToIndexesTable[object];
        if (indexes.count(index))
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!([indexes containsIndex:index])")));
        indexes.insert(index);
        _indexToObjectTable.insert_or_assign(index + 1, object);
    }

    // The object stored under the index; nil (a default Value) when none.
    Value objectAtIndexedSubscript(std::size_t index) const
    {
        const auto it = _indexToObjectTable.find(index + 1);
        return it == _indexToObjectTable.end() ? Value() : it->second;
    }

    // The object's indexes; empty when it has none.
    HVIndexSet indexesForObject(const Value &object) const
    {
        const auto it = _objectToIndexesTable.find(object);
        return it == _objectToIndexesTable.end() ? HVIndexSet() : it->second;
    }

    std::size_t countOfIndexesForObject(const Value &object) const
    {
        const auto it = _objectToIndexesTable.find(object);
        return it == _objectToIndexesTable.end() ? 0 : it->second.size();
    }

    void enumerateIndexesForObject(const Value &object, const std::function<void(std::size_t, bool *)> &block) const
    {
        if (!block) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("block")));
            return;
        }
        for (std::size_t index : indexesForObject(object)) {
            bool stop = false;
            block(index, &stop);
            if (stop)
                return;
        }
    }

    // (index, object) for every stored index, in ascending index order.
    void enumerateUsingBlock(const std::function<void(std::size_t, const Value &)> &block) const
    {
        if (!block) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("block")));
            return;
        }
        for (const auto &[key, object] : _indexToObjectTable)
            block(key - 1, object);
    }

    void removeObject(const Value &object)
    {
        const auto it = _objectToIndexesTable.find(object);
        if (it == _objectToIndexesTable.end())
            return;
        for (std::size_t index : it->second)
            _indexToObjectTable.erase(index + 1);
        _objectToIndexesTable.erase(it);
    }

    void removeAllObjects()
    {
        _indexToObjectTable.clear();
        _objectToIndexesTable.clear();
    }

private:
    std::map<std::size_t, Value> _indexToObjectTable;
    std::unordered_map<Value, HVIndexSet, HVKeyHash<Value>, HVKeyEqual<Value>> _objectToIndexesTable;
};
