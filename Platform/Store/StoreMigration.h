#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/SQLiteStore.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {

// One step of a store's way from one model to the next. Without entity mappings the step is
// inferred (lightweight): entities and attributes of the same name are carried over, new
// attributes take their default values, removed ones are dropped. An entity mapping is a C++
// callback that makes the new values of one object from its old ones (attributes by name);
// answering false drops the object. A completion sees all new rows at once, for values that
// come from other objects; answering false fails the step.
struct StoreMigrationStep
{
    using EntityMapping = std::function<bool(const QVariantMap &source, QVariantMap &destination)>;
    using Completion = std::function<bool(SQLiteStore::Dump &destination)>;

    ManagedObjectModelPtr sourceModel;
    ManagedObjectModelPtr destinationModel;
    // By the destination entity's name.
    QHash<QString, EntityMapping> entityMappings;
    // Where a destination entity takes its rows from, when the name changed: destination -> source.
    QHash<QString, QString> renamedEntities;
    Completion completion;
    // The entities whose rows the completion reads. When set, and the step only adds empty
    // columns, the step runs in place: the completion sees the rows of these entities alone (in
    // the source layout, without join rows), and what it sets in the added columns is written back.
    QStringList completionEntities;
};

// Runs migration steps on store files. Before the first step the file is copied aside, next to
// it, as "<name>.<old version>.migrationbackup" (the old model's first version identifier, or
// its hash); every step runs in one transaction.
class StoreMigration
{
public:
    // The steps that lead from a store whose metadata holds `storeHash` to `model`, in order;
    // empty when there is no such way.
    static QList<StoreMigrationStep> path(const QList<StoreMigrationStep> &steps, const QByteArray &storeHash,
                                          const ManagedObjectModel &model);
    // Migrates the SQLite file at `path` along the steps; answers false (134110) when a step fails,
    // leaving the file as it was before that step.
    static bool migrateSQLiteFile(const QString &path, const QList<StoreMigrationStep> &steps, Error *error);
    // The file the store is copied to before a migration.
    static QString backupPath(const QString &path, const ManagedObjectModel &sourceModel);
};

} // namespace platform
