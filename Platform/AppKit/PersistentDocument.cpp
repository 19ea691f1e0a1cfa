/*
 * Ties a document to one SQLite store through a coordinator and a main-queue context. Reading a
 * URL configures both with automatic migration turned on; configuring again closes the former
 * store first, and the destructor closes the last.
 */
#include "Platform/AppKit/PersistentDocument.h"

#include "Platform/Store/PersistentStore.h"

namespace platform {

PersistentDocument::PersistentDocument() = default;

PersistentDocument::~PersistentDocument()
{
    close();
}

bool PersistentDocument::configurePersistentStoreCoordinatorForURL(const QUrl &url, const QString &fileType,
                                                                   const QVariantMap &storeOptions, Error *error)
{
    Q_UNUSED(fileType)
    close();
    auto coordinator = PersistentStoreCoordinator::create(managedObjectModel());
    coordinator->setMigrationSteps(migrationSteps());
    if (!coordinator->addPersistentStoreWithType(PersistentStore::SQLiteStoreType, {}, url, storeOptions, error))
        return false;
    // Kept only once the store has been added: after a failure the document has neither
    // coordinator nor context, and the store it had before is closed as well.
    _coordinator = std::move(coordinator);
    _context = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::MainQueue);
    _context->setPersistentStoreCoordinator(_coordinator);
    return true;
}

bool PersistentDocument::readFromURL(const QUrl &url, const QString &typeName, Error *error)
{
    const QVariantMap options{{PersistentStore::MigratePersistentStoresAutomaticallyOption, true},
                              {PersistentStore::InferMappingModelAutomaticallyOption, true}};
    return configurePersistentStoreCoordinatorForURL(url, typeName, options, error);
}

// Takes things down in reverse order, the context before the stores it works on. It can be called
// repeatedly, saves nothing, and drops errors from removing a store.
void PersistentDocument::close()
{
    if (_context)
        _context->reset();
    _context.reset();
    if (_coordinator)
        for (const auto &store : _coordinator->persistentStores())
            _coordinator->removePersistentStore(store, nullptr);
    _coordinator.reset();
}

} // namespace platform
