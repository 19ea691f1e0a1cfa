#pragma once

#include "Platform/AppKit/Document.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStoreCoordinator.h"
#include "Platform/Store/StoreMigration.h"

#include <QList>
#include <QVariantMap>

namespace platform {

// A document whose file is an object store (SQLite). Reading opens the store with automatic
// migration from the earlier models the class knows; a store that cannot be migrated fails
// with the store's migration error (134110). The document owns a main-queue context on the store.
class PersistentDocument : public Document
{
public:
    PersistentDocument();
    ~PersistentDocument() override;

    // The model of the document's store.
    virtual ManagedObjectModelPtr managedObjectModel() const = 0;
    // The steps that bring stores of earlier models to managedObjectModel().
    virtual QList<StoreMigrationStep> migrationSteps() const { return {}; }

    ManagedObjectContextPtr managedObjectContext() const { return _context; }

    // Opens the store at the URL in a new coordinator for the context.
    bool configurePersistentStoreCoordinatorForURL(const QUrl &url, const QString &fileType, const QVariantMap &storeOptions,
                                                   Error *error);
    bool readFromURL(const QUrl &url, const QString &typeName, Error *error) override;
    // Lets go of the store (and so of the file); the context is dropped.
    void close() override;

private:
    ManagedObjectContextPtr _context;
    PersistentStoreCoordinatorPtr _coordinator;
};

} // namespace platform
