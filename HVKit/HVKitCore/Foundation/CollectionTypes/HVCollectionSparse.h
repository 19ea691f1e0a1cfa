#pragma once

#include "HVKeyHashing.h"
#include "HVNilValue.h"
#include "HVSparseArray.h"

#include "Platform/Foundation/Exception.h"

#include <functional>
#include <memory>

// A sparse array whose every occupied index holds a set of objects: many objects can wait at
// one index and one object can sit at several indexes. The sets belong to the array; an index
// whose set runs empty through removeObject() is removed in the same step.
//
// Queue binding, immutability, the guard during enumeration and the index list are the base's.
template<typename T = QVariant>
class HVCollectionSparse : public HVSparseArray<std::shared_ptr<HVSet<T>>>
{
public:
    using Set = HVSet<T>;
    using SetPtr = std::shared_ptr<Set>;
    using Base = HVSparseArray<SetPtr>;
    using SetEnumerationBlock = std::function<void(Set &objects, bool *stop)>;

    using Base::Base;

    static std::shared_ptr<HVCollectionSparse> initOnDispatchQueue(TBDispatchQueuePtr dispatchQueue)
    {
        return std::make_shared<HVCollectionSparse>(std::move(dispatchQueue));
    }
    static std::shared_ptr<HVCollectionSparse> initInOnceContext(qint64 onceToken)
    {
        return std::make_shared<HVCollectionSparse>(typename Base::InOnceContext{onceToken});
    }

    // Adds the object to the set at the index, or stores a new set holding it there.
    void addObject(const T &object, std::size_t index)
    {
        if (HVIsNilValue(object)) {
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for object != nil");
            return;
        }
        if (const SetPtr objects = this->objectAtIndex(index))
            objects->insert(object);
        else
            this->setObject(std::make_shared<Set>(Set{object}), index);
        if (platform::debugEnabled()) {
            const HVIndexSet test = indexesForObject(object);
            if (!test.count(index))
                hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [test containsIndex:index]");
        }
    }

    // A copy of the set at the index, which may leave the array's queue; nil when the index is
    // empty or its set is.
    std::shared_ptr<const Set> objectsAtIndex(std::size_t index) const
    {
        const SetPtr objects = this->objectAtIndex(index);
        if (!objects || objects->empty())
            return nullptr;
        return std::make_shared<const Set>(*objects);
    }

    // Every index whose set holds the object, found by walking the indexes in order.
    HVIndexSet indexesForObject(const T &object) const
    {
        HVIndexSet indexes;
        this->enumerateObjectsUsingBlock([&](const SetPtr &objects, std::size_t index, bool *) {
            if (objects && objects->count(object))
                indexes.insert(indexes.end(), index);
        });
        return indexes;
    }

    // Takes the object out of every set, then removes the indexes left empty. They are removed
    // after the walk, in one step, as the array may not change while it is enumerated.
    void removeObject(const T &object)
    {
        HVIndexSet emptied;
        this->enumerateObjectsUsingBlock([&](const SetPtr &objects, std::size_t index, bool *) {
            if (!objects)
                return;
            objects->erase(object);
            if (objects->empty())
                emptied.insert(emptied.end(), index);
        });
        this->removeObjectsAtIndexes(emptied);
    }

    // Calls the block with each stored set, in ascending index order. The block gets the
    // stored set itself and must not change it.
    void enumerateUsingBlock(const SetEnumerationBlock &block) const
    {
        if (!block)
            return;
        this->enumerateObjectsUsingBlock([&](const SetPtr &objects, std::size_t, bool *stop) {
            if (objects)
                block(*objects, stop);
        });
    }
};
