#pragma once

#include "HVMapTable.h"

// A map table whose values are sets, grown on demand.
template<typename Key = QVariant, typename Value = QVariant>
class HVMappedSets : public HVMapTable<Key, HVSet<Value>>
{
public:
    static std::shared_ptr<HVMappedSets> mapTable() { return std::make_shared<HVMappedSets>(); }

    // Adds the object to the key's set, making the set when the key has none.
    void addObject(const Value &object, const Key &key)
    {
        this->reportEnumeration();
        if (auto *entries = this->table())
            (*entries)[key].insert(object);
    }

    void unionObjects(const HVSet<Value> &objects, const Key &key)
    {
        this->reportEnumeration();
        if (auto *entries = this->table())
            (*entries)[key].insert(objects.begin(), objects.end());
    }
};
