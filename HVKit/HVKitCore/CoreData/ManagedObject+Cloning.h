#pragma once

#include "Platform/Store/ManagedObject.h"

// A generic clone of a stored object: a new object of the same entity in the same context with
// all attributes, and those relationships that can be shared with the source object (to-many
// relationships whose inverse is to-many or missing, to-one relationships without a to-one
// inverse). Values are shared, not copied.
namespace Cloning {

// Entity classes that add their own steps to a clone derive from this as well and override the
// hooks (calling the inherited one first); an override of cloneAndInsert() calls the inherited
// one and then finishes the new object.
class Cloneable
{
public:
    virtual ~Cloneable() = default;

    // The clone of this object; the base makes it with insertClone().
    virtual platform::ManagedObjectPtr cloneAndInsert();
    // Sent to the new object before anything is copied, and after the copy; nothing here.
    virtual void willCloneFrom(const platform::ManagedObjectPtr &source) { Q_UNUSED(source) }
    virtual void didCloneFrom(const platform::ManagedObjectPtr &source) { Q_UNUSED(source) }
};

// The clone of the object: its class's own cloneAndInsert() when it has one, else insertClone().
// Nullptr for an object without a context.
platform::ManagedObjectPtr cloneAndInsert(const platform::ManagedObjectPtr &object);

// Inserts a new object of the source object's entity into its context and sends it, in this
// order, willCloneFrom, copyAttributesFrom, copyRelationshipsFrom and didCloneFrom with the
// source; then the context processes its pending changes. Nullptr without a context.
platform::ManagedObjectPtr insertClone(const platform::ManagedObjectPtr &source);

// The hooks of the object (when it is Cloneable), with the source object.
void willCloneFrom(platform::ManagedObject &clone, const platform::ManagedObjectPtr &source);
void didCloneFrom(platform::ManagedObject &clone, const platform::ManagedObjectPtr &source);

// Every attribute of the receiver's entity takes the source object's value (absent stays absent).
void copyAttributesFrom(platform::ManagedObject &receiver, const platform::ManagedObject &source);
// Every relationship of the receiver's entity whose inverse is not to-one: to-many ones get the
// source's members added (appended in order for ordered ones), to-one ones the source's object.
void copyRelationshipsFrom(platform::ManagedObject &receiver, const platform::ManagedObject &source);

} // namespace Cloning
