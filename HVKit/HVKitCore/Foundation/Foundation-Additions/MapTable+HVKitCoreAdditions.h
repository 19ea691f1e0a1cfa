#pragma once

#include "HVKeyHashing.h"

#include <functional>
#include <unordered_map>

// The platform's strong-to-strong map table and a stoppable walk over it.
namespace HVKitCoreAdditions {

template<typename Key, typename Value>
using HVStrongMapTable = std::unordered_map<Key, Value, HVKeyHash<Key>, HVKeyEqual<Key>>;

template<typename Key, typename Value>
HVStrongMapTable<Key, Value> env_strongToStrongObjectsMapTable()
{
    return {};
}

// (key, object, stop) for each key; ends when the block sets the flag.
template<typename Key, typename Value>
void enumerateKeysAndObjectsUsingBlock(const HVStrongMapTable<Key, Value> &table,
                                       const std::function<void(const Key &, const Value &, bool *)> &block)
{
    for (const auto &[key, object] : table) {
        bool stop = false;
        block(key, object, &stop);
        if (stop)
            return;
    }
}

} // namespace HVKitCoreAdditions
