#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Store/ManagedObjectID.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/StoreMigration.h"

#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace platform {

class PersistentStoreCoordinator;
using PersistentStoreCoordinatorPtr = std::shared_ptr<PersistentStoreCoordinator>;

// Joins a model with the stores that keep its objects; contexts fetch and save through it.
// Its stores are used under its lock, so contexts on several threads may share it.
class PersistentStoreCoordinator
{
public:
    static PersistentStoreCoordinatorPtr create(ManagedObjectModelPtr model);
    explicit PersistentStoreCoordinator(ManagedObjectModelPtr model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator &) = delete;
    PersistentStoreCoordinator &operator=(const PersistentStoreCoordinator &) = delete;

    const ManagedObjectModelPtr &managedObjectModel() const { return _model; }

    // Opens (creating when missing) the store of the type at the URL; the in-memory type takes
    // no URL. Options: PersistentStore::ReadOnlyOption, MigratePersistentStoresAutomaticallyOption
    // (runs the migration steps set with setMigrationSteps when the store was made with an
    // earlier model; without it such a store fails with 134100), InferMappingModelAutomaticallyOption.
    // `configuration` is accepted for the platform's signature; only the default (empty) exists.
    PersistentStorePtr addPersistentStoreWithType(const QString &type, const QString &configuration, const QUrl &url,
                                                  const QVariantMap &options, Error *error);
    bool removePersistentStore(const PersistentStorePtr &store, Error *error);
    QList<PersistentStorePtr> persistentStores() const;
    PersistentStorePtr persistentStoreForURL(const QUrl &url) const;
    PersistentStorePtr persistentStoreForIdentifier(const QString &identifier) const;

    // Moves a store to a new file (of the same or another type): the data is copied, the old
    // store is removed from the coordinator and the new one answered. The old file stays.
    PersistentStorePtr migratePersistentStore(const PersistentStorePtr &store, const QUrl &url, const QVariantMap &options,
                                              const QString &type, Error *error);

    // The identifier named by a URI representation of one of this coordinator's stores, or null.
    ManagedObjectIDPtr managedObjectIDForURIRepresentation(const QUrl &uri) const;

    // The metadata of an added store; a set dictionary reaches the file with the next save.
    QVariantMap metadataForPersistentStore(const PersistentStorePtr &store) const;
    void setMetadata(const QVariantMap &metadata, const PersistentStorePtr &store);

    // The metadata of a store file without opening it in a coordinator; an empty type detects
    // it from the file. Setting keeps the store's own keys and replaces the others, at once.
    static QVariantMap metadataForPersistentStoreOfType(const QString &type, const QUrl &url, Error *error);
    static bool setMetadataForPersistentStoreOfType(const QVariantMap &metadata, const QString &type, const QUrl &url,
                                                    Error *error);
    // The same by file path.
    static QVariantMap metadataForPersistentStoreOfType(const QString &type, const QString &path, Error *error)
    {
        return metadataForPersistentStoreOfType(type, QUrl::fromLocalFile(path), error);
    }
    static bool setMetadataForPersistentStoreOfType(const QVariantMap &metadata, const QString &type, const QString &path,
                                                    Error *error)
    {
        return setMetadataForPersistentStoreOfType(metadata, type, QUrl::fromLocalFile(path), error);
    }

    // The steps that bring stores of earlier models to this one (see StoreMigration).
    void setMigrationSteps(const QList<StoreMigrationStep> &steps) { _migrationSteps = steps; }
    const QList<StoreMigrationStep> &migrationSteps() const { return _migrationSteps; }

    // Held while a store is used.
    std::recursive_mutex &mutex() const { return _mutex; }

private:
    ManagedObjectModelPtr _model;
    QList<PersistentStorePtr> _stores;
    QList<StoreMigrationStep> _migrationSteps;
    mutable std::recursive_mutex _mutex;
};

} // namespace platform
