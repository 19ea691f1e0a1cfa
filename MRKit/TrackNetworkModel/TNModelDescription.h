#pragma once

#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/StoreMigration.h"

#include <QString>

// The store model "TrackNetwork": every entity of the track network (locations and landmarks,
// abstract paths with paths and routes and their courses, path profiles, collections, region
// tiles, settings and deletion records) with their attributes, relationships and indexes.
// Stores of this model are what the track-network document opens.
class TNModelDescription
{
public:
    // The model's name, also its version name's stem.
    static QString modelName() { return QStringLiteral("TrackNetwork"); }
    // The version written into every store's metadata.
    static QString versionIdentifier() { return QStringLiteral("TrackNetwork 1"); }
    // The finished model, built once per process and shared (read-only, any thread). Registers
    // the value transformers its attributes name.
    static platform::ManagedObjectModelPtr model();

    // The steps that bring a store of an earlier version of this model to the current one, in
    // order. The model has had one version so far: none.
    static QList<platform::StoreMigrationStep> migrationSteps() { return {}; }

    // A new, unfinished description; model() finishes and keeps one.
    static platform::ManagedObjectModelPtr buildModel();
};
