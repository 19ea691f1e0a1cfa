#pragma once

#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/Predicate.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

// A fetch of the application's kit: the objects of an entity, narrowed by a predicate.
namespace HVKitAdditionsMRV {

// The objects of the entity that match the predicate, each once. The predicate is a format text
// read with the arguments that follow it, or a predicate object (PredicatePtr) used as it is, or
// nothing (all objects); anything else is a failed assertion ("Second parameter passed to %s is of
// unexpected class %@"). A fetch error raises a generic exception with the error's description.
platform::ManagedObjectList fetchObjectsForEntityName(platform::ManagedObjectContext &context,
                                                      const QString &entityName, const QVariant &predicate,
                                                      const QVariantList &arguments = {});

} // namespace HVKitAdditionsMRV
