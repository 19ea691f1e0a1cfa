#pragma once

#include "Platform/Store/ManagedObjectContext.h"

#include <QString>

#include <functional>

// Fetching stored entities by entity and by identifier, and running a block with undo
// registration switched off. Identifiers are compared through bound statement parameters only:
// they come from imported files.
namespace HVKitAdditions {

// Every object of the entity; empty when the fetch fails (the error is dropped).
platform::ManagedObjectList allObjectsForEntity(platform::ManagedObjectContext &context, const QString &entityName);
// The number of the entity's objects; a failing count is reported and answers 0.
quint64 countObjectsForEntity(platform::ManagedObjectContext &context, const QString &entityName);

// The object of the entity with the identifier (the last one, should there be several), or
// nullptr. Unsaved inserts count.
platform::ManagedObjectPtr objectWithIdentifier(platform::ManagedObjectContext &context, const QString &identifier,
                                                const QString &name);
// The entity's objects with the identifier, unsaved changes included; when the fetch finds none
// (or fails), the inserted objects of the entity's class with it. Empty when there is none.
platform::ManagedObjectList dbg_objectsWithIdentifier(platform::ManagedObjectContext &context,
                                                      const QString &identifier, const QString &name);
// The context's inserted objects whose class is exactly the class named like the entity and
// whose identifier is the text.
platform::ManagedObjectList dbg_insertedObjectsWithIdentifier(platform::ManagedObjectContext &context,
                                                              const QString &identifier, const QString &name);
// Whether the entity has an object with the identifier. The stored hash narrows the search
// (an indexed column), the identifier text decides: two identifiers of the same hash are told
// apart.
bool hasObjectWithIdentifier(platform::ManagedObjectContext &context, const QString &identifier, const QString &name);

// Processes pending changes, runs the block with the undo manager's registration disabled,
// processes the changes it made (still unregistered) and enables registration again. Without
// an undo manager the block simply runs between the two processings.
void undoRegistrationDisabled(platform::ManagedObjectContext &context, const std::function<void()> &block);

} // namespace HVKitAdditions
