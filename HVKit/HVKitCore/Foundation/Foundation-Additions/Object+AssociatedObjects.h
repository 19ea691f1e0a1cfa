#pragma once

#include <QVariant>

#include <cstdint>

namespace platform {
class Object;
}

// Values attached to any object under keys. A key is found by its identity (its address), not
// by its characters: callers use the address of a constant (`static const char key[] = "..."`)
// and reach the same slot through every keyed operation.
//
// Only objects owned by a std::shared_ptr take values: the table holds them weakly, so values of
// an object that has gone are never handed to another object made later at the same address.
namespace AssociatedObjects {

// How an attached value is held.
enum HVAssociationPolicy : std::int32_t {
    HVAssociationPolicyRetainNonatomic = 1,
    HVAssociationPolicyRetain = 2,
    HVAssociationPolicyCopyNonatomic = 3,
    HVAssociationPolicyCopy = 4,
    // Any other value: a plain reference, which does not keep an attached object alive (it reads
    // as nil once that object has gone).
};

// Attaches the value under the key, held by the policy; nil detaches it.
void setAssociatedObject(platform::Object &object, const QVariant &value, const void *key, std::int32_t associationPolicy);
// Attaches the value, held as a copy (atomically) when copy is set, else strongly (non-atomically).
void setAssociatedObjectCopy(platform::Object &object, const QVariant &value, const void *key, bool copy);
// The value attached under the key, or nil.
QVariant associatedObjectForKey(const platform::Object &object, const void *key);
void removeAssociatedObjectForKey(platform::Object &object, const void *key);
void removeAssociatedObjects(platform::Object &object);

} // namespace AssociatedObjects
