#pragma once

#include "Platform/Store/ManagedObjectModel.h"

#include <QString>

// The data model of the activity store, "ActivityStore": the athlete, the sport diaries, the
// diary entries with their stored workouts, routes, annotations and equipment, and the week
// periods. Every attribute and relationship is optional. Deleting an entry deletes its stored
// workout and annotations; stored routes, equipment and periods are shared and stay.
class ActivityStoreModel
{
public:
    static inline const QString Name = QStringLiteral("ActivityStore");
    // The version identifier stored with the store.
    static inline const QString VersionIdentifier = QStringLiteral("ActivityStore 8");

    // The finished model, built once per process; the value transformers of its transformable
    // attributes are registered before it is answered.
    static platform::ManagedObjectModelPtr managedObjectModel();
    // A new, unfinished model of the same layout.
    static platform::ManagedObjectModelPtr makeModel();
    // Registers "WorkoutToDataTransformer" and the stored routes' track transformer.
    static void registerValueTransformers();
};
