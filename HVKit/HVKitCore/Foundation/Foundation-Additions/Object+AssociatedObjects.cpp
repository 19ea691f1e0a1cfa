#include "Object+AssociatedObjects.h"

#include "HVDebug.h"

#include "Platform/Foundation/Object.h"

#include <mutex>
#include <unordered_map>

namespace AssociatedObjects {

namespace {

// One attached value: an object held strongly, an object held weakly (plain references), or a
// plain value, which is always a copy.
struct Slot
{
    QVariant value;
    platform::WeakObjectPtr weakObject;
    bool weak = false;

    QVariant read() const
    {
        if (!weak)
            return value;
        return platform::toVariant(weakObject.lock());
    }
};

struct Associations
{
    std::weak_ptr<const platform::Object> owner;
    std::unordered_map<const void *, Slot> byKey;
};

// The side table of every object's values. One lock serves all: reads and writes of a value are
// atomic whatever the policy asks.
struct Table
{
    std::mutex mutex;
    std::unordered_map<const platform::Object *, Associations> byObject;
    std::size_t purgeAt = 64;
};

Table &table()
{
    static Table shared;
    return shared;
}

// The object's associations when they belong to this very object (and not to an earlier one at
// the same address), else nullptr; the earlier one's are dropped.
Associations *associationsLocked(Table &t, const platform::Object &object)
{
    const auto found = t.byObject.find(&object);
    if (found == t.byObject.end())
        return nullptr;
    if (found->second.owner.expired()) {
        t.byObject.erase(found);
        return nullptr;
    }
    return &found->second;
}

void purgeLocked(Table &t)
{
    for (auto it = t.byObject.begin(); it != t.byObject.end();) {
        if (it->second.owner.expired())
            it = t.byObject.erase(it);
        else
            ++it;
    }
    t.purgeAt = std::max<std::size_t>(64, t.byObject.size() * 2);
}

} // namespace

void setAssociatedObject(platform::Object &object, const QVariant &value, const void *key, std::int32_t associationPolicy)
{
    if (!value.isValid()) {
        removeAssociatedObjectForKey(object, key);
        return;
    }
    const auto owner = object.weak_from_this();
    if (!HVEnsure(!owner.expired()))
        return;

    Slot slot;
    const bool holds = associationPolicy >= HVAssociationPolicyRetainNonatomic
                       && associationPolicy <= HVAssociationPolicyCopy;
    platform::ObjectPtr attached = platform::objectFromVariant(value);
    if (!holds && attached) {
        slot.weak = true;
        slot.weakObject = attached;
    } else {
        // Objects of the runtime are not copied (it has no copying protocol); plain values are
        // copies anyway.
        slot.value = value;
    }

    Table &t = table();
    // The previous value is released outside the lock: its destruction may run arbitrary code.
    Slot previous;
    {
        std::lock_guard lock(t.mutex);
        Associations *associations = associationsLocked(t, object);
        if (!associations) {
            if (t.byObject.size() >= t.purgeAt)
                purgeLocked(t);
            associations = &t.byObject[&object];
            associations->owner = std::static_pointer_cast<const platform::Object>(owner.lock());
        }
        Slot &current = associations->byKey[key];
        previous = std::move(current);
        current = std::move(slot);
    }
}

void setAssociatedObjectCopy(platform::Object &object, const QVariant &value, const void *key, bool copy)
{
    setAssociatedObject(object, value, key, copy ? HVAssociationPolicyCopy : HVAssociationPolicyRetainNonatomic);
}

QVariant associatedObjectForKey(const platform::Object &object, const void *key)
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    const Associations *associations = associationsLocked(t, object);
    if (!associations)
        return {};
    const auto found = associations->byKey.find(key);
    return found == associations->byKey.end() ? QVariant() : found->second.read();
}

void removeAssociatedObjectForKey(platform::Object &object, const void *key)
{
    Table &t = table();
    Slot previous;
    std::lock_guard lock(t.mutex);
    Associations *associations = associationsLocked(t, object);
    if (!associations)
        return;
    const auto found = associations->byKey.find(key);
    if (found == associations->byKey.end())
        return;
    previous = std::move(found->second);
    associations->byKey.erase(found);
}

void removeAssociatedObjects(platform::Object &object)
{
    Table &t = table();
    Associations removed;
    std::lock_guard lock(t.mutex);
    const auto found = t.byObject.find(&object);
    if (found == t.byObject.end())
        return;
    removed = std::move(found->second);
    t.byObject.erase(found);
}

} // namespace AssociatedObjects
