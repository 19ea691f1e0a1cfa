#pragma once

#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/StoreMigration.h"

#include <QString>
#include <QStringList>

// The store model "TrackNetwork": every entity of the track network (locations and landmarks,
// abstract paths with paths and routes and their courses, path profiles, collections, region
// tiles, settings and deletion records) with their attributes, relationships and indexes.
// Stores of this model are what the track-network document opens.
class TNModelDescription
{
public:
    // The model's name, also its version name's stem.
    static QString modelName() { return QStringLiteral("TrackNetwork"); }
    // The model's versions: 1 as first released; 2 keeps the ends of each path's course with the
    // path, so that comparing paths need not read their courses.
    static constexpr int CurrentVersion = 2;
    // The version written into every store's metadata.
    static QString versionIdentifier(int version = CurrentVersion) { return QStringLiteral("TrackNetwork %1").arg(version); }
    // The finished model, built once per process and shared (read-only, any thread). Registers
    // the value transformers its attributes name.
    static platform::ManagedObjectModelPtr model();

    // The stored ends of a path's course: start latitude and longitude, end latitude and longitude.
    static QStringList courseEndKeys()
    {
        return {QStringLiteral("courseStartLatitude_i"), QStringLiteral("courseStartLongitude_i"),
                QStringLiteral("courseEndLatitude_i"), QStringLiteral("courseEndLongitude_i")};
    }

    // The steps that bring a store of an earlier version of this model to the current one, in
    // order.
    static QList<platform::StoreMigrationStep> migrationSteps();

    // A new, unfinished description of a version; model() finishes and keeps the current one.
    static platform::ManagedObjectModelPtr buildModel(int version = CurrentVersion);
};
