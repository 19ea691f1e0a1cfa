/*
 * Clones a stored object by inserting a new one of the same entity and filling it from the source.
 * The free cloneAndInsert gives a Cloneable object's own override the first say; the base
 * implementation and objects that are not Cloneable end in insertClone. The hooks run on the new
 * object and receive the source.
 */
#include "ManagedObject+Cloning.h"

#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/RelationshipDescription.h"

namespace Cloning {

platform::ManagedObjectPtr Cloneable::cloneAndInsert()
{
    // Cloneable does not derive from ManagedObject, so the stored object is reached by a
    // cross-cast, which is null for a class that lacks that base.
    auto *object = dynamic_cast<platform::ManagedObject *>(this);
    if (!object)
        return nullptr;
    // Calls insertClone directly: the free cloneAndInsert would dispatch back to this virtual
    // method and recurse without end.
    return insertClone(std::static_pointer_cast<platform::ManagedObject>(object->shared_from_this()));
}

platform::ManagedObjectPtr cloneAndInsert(const platform::ManagedObjectPtr &object)
{
    if (!object)
        return nullptr;
    if (auto *cloneable = dynamic_cast<Cloneable *>(object.get()))
        return cloneable->cloneAndInsert();
    return insertClone(object);
}

platform::ManagedObjectPtr insertClone(const platform::ManagedObjectPtr &source)
{
    platform::ManagedObjectContext *context = source ? source->managedObjectContext() : nullptr;
    if (!context || !source->entity())
        return nullptr;
    platform::ManagedObjectPtr clone = context->insertNewObjectForEntityForName(source->entity()->name());
    if (!clone)
        return nullptr;
    willCloneFrom(*clone, source);
    copyAttributesFrom(*clone, *source);
    copyRelationshipsFrom(*clone, *source);
    // Values set here survive, whereas the copy steps overwrite attributes set in willCloneFrom.
    didCloneFrom(*clone, source);
    context->processPendingChanges();
    return clone;
}

void willCloneFrom(platform::ManagedObject &clone, const platform::ManagedObjectPtr &source)
{
    if (auto *cloneable = dynamic_cast<Cloneable *>(&clone))
        cloneable->willCloneFrom(source);
}

void didCloneFrom(platform::ManagedObject &clone, const platform::ManagedObjectPtr &source)
{
    if (auto *cloneable = dynamic_cast<Cloneable *>(&clone))
        cloneable->didCloneFrom(source);
}

void copyAttributesFrom(platform::ManagedObject &receiver, const platform::ManagedObject &source)
{
    if (!receiver.entity())
        return;
    // Identifying attributes are copied too, so a class that needs a fresh identifier must set it
    // after this step.
    for (const QString &name : receiver.entity()->attributeNames())
        receiver.setValueForKey(source.valueForKey(name), name);
}

void copyRelationshipsFrom(platform::ManagedObject &receiver, const platform::ManagedObject &source)
{
    if (!receiver.entity())
        return;
    for (const platform::RelationshipDescription *relationship : receiver.entity()->relationships()) {
        // A to-one inverse would take the related objects away from the source.
        if (relationship->inverseRelationship && !relationship->inverseRelationship->toMany)
            continue;
        if (relationship->toMany)
            receiver.addObjects(source.objectsForKey(relationship->name), relationship->name);
        else
            receiver.setValueForKey(source.valueForKey(relationship->name), relationship->name);
    }
}

} // namespace Cloning
