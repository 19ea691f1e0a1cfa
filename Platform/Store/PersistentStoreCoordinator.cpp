/*
 * Keeps the list of open stores for one model and does the work of opening, finding, moving and
 * closing them. Adding a store checks the model, the URL and duplicates, migrates an older SQLite
 * file if the options allow it, then loads the store and lists it. Moving a store reuses that path
 * on a temporary coordinator, copies the objects across and swaps the result into the list. The
 * add, remove, find and move calls hold a recursive mutex, so one can call another while holding
 * it. The static metadata functions work on files directly, without list or lock.
 */
#include "Platform/Store/PersistentStoreCoordinator.h"

#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/SQLiteStore.h"
#include "Platform/Store/XMLStore.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace platform {

PersistentStoreCoordinatorPtr PersistentStoreCoordinator::create(ManagedObjectModelPtr model)
{
    return std::make_shared<PersistentStoreCoordinator>(std::move(model));
}

PersistentStoreCoordinator::PersistentStoreCoordinator(ManagedObjectModelPtr model)
    : _model(std::move(model))
{
    // The result is dropped because a constructor cannot report it; addPersistentStoreWithType
    // calls finish() again and hands the error to its caller.
    _model->finish();
}

PersistentStoreCoordinator::~PersistentStoreCoordinator()
{
    // Callers may still hold a pointer to a store, so its file is released here and not left to
    // the last reference.
    for (const auto &store : std::as_const(_stores))
        store->close();
}

PersistentStorePtr PersistentStoreCoordinator::addPersistentStoreWithType(const QString &type, const QString &configuration,
                                                                          const QUrl &url, const QVariantMap &options,
                                                                          Error *error)
{
    Q_UNUSED(configuration)
    std::lock_guard lock(_mutex);
    Error modelError;
    if (!_model->finish(&modelError)) {
        setError(error, modelError);
        return nullptr;
    }
    // Only the in-memory type may come without a file URL.
    if (type != PersistentStore::InMemoryStoreType && !url.isLocalFile()) {
        setError(error, Error::withDescription(Error::CocoaDomain, ValidationError::PersistentStoreInvalidTypeError,
                                               QStringLiteral("A store needs a file URL")));
        return nullptr;
    }
    // Takes the mutex a second time on this thread, which works only because it is recursive.
    if (url.isLocalFile() && persistentStoreForURL(url)) {
        setError(error, Error::withDescription(Error::CocoaDomain, ValidationError::PersistentStoreOperationError,
                                               QStringLiteral("The store is already added")));
        return nullptr;
    }
    const QString path = url.toLocalFile();
    // Migration works on the file by path, so it has to happen before a store object opens it. A
    // missing file skips this and is left to load().
    if (type == PersistentStore::SQLiteStoreType && QFileInfo::exists(path) && SQLiteStore::isSQLiteFile(path)) {
        Error readError;
        const QVariantMap metadata = SQLiteStore::metadataForFile(path, &readError);
        // If the metadata cannot be read, nothing is migrated and load() deals with the file. A
        // read-only store is not migrated either, since that would change its file.
        if (!readError && !_model->isConfigurationCompatibleWithStoreMetadata(metadata)
            && options.value(PersistentStore::MigratePersistentStoresAutomaticallyOption).toBool()
            && !options.value(PersistentStore::ReadOnlyOption).toBool()) {
            const QList<StoreMigrationStep> steps = StoreMigration::path(
                _migrationSteps, metadata.value(PersistentStore::StoreModelVersionHashKey).toByteArray(), *_model);
            // The hashes are known to differ here, so an empty path means that no chain of steps
            // connects the two models, not that there is nothing to do.
            if (steps.isEmpty()) {
                setError(error, Error(Error::CocoaDomain, ValidationError::MigrationError,
                                      {{Error::LocalizedDescriptionKey,
                                        QStringLiteral("No migration leads from the store's model to the current one")},
                                       {Error::FilePathKey, path}}));
                return nullptr;
            }
            if (!StoreMigration::migrateSQLiteFile(path, steps, error))
                return nullptr;
        }
    }
    PersistentStorePtr store;
    // In-memory stores share the XMLStore class; the type passed to it tells the two apart.
    if (type == PersistentStore::SQLiteStoreType)
        store = std::make_shared<SQLiteStore>(this, _model.get(), url, options);
    else if (type == PersistentStore::XMLStoreType || type == PersistentStore::InMemoryStoreType)
        store = std::make_shared<XMLStore>(type, this, _model.get(), url, options);
    if (!store) {
        setError(error, Error::withDescription(Error::CocoaDomain, ValidationError::PersistentStoreInvalidTypeError,
                                               QStringLiteral("Unknown store type \"%1\"").arg(type)));
        return nullptr;
    }
    // The store is not in the list yet, so the destructor would not close it; a failed load must
    // do so here.
    if (!store->load(error)) {
        store->close();
        return nullptr;
    }
    // Set before the store is listed, because persistentStoreForIdentifier compares this field and
    // not the metadata.
    store->_identifier = store->_metadata.value(PersistentStore::StoreUUIDKey).toString();
    _stores << store;
    return store;
}

bool PersistentStoreCoordinator::removePersistentStore(const PersistentStorePtr &store, Error *error)
{
    std::lock_guard lock(_mutex);
    // Membership decides: a null store or one of another coordinator is refused and stays
    // untouched.
    if (!_stores.removeOne(store))
        return setError(error, Error::withDescription(Error::CocoaDomain, ValidationError::PersistentStoreOperationError,
                                                      QStringLiteral("The store does not belong to the coordinator")));
    store->close();
    return true;
}

QList<PersistentStorePtr> PersistentStoreCoordinator::persistentStores() const
{
    std::lock_guard lock(_mutex);
    // Answers a copy of the list, so the caller can walk it while other threads add or remove
    // stores.
    return _stores;
}

PersistentStorePtr PersistentStoreCoordinator::persistentStoreForURL(const QUrl &url) const
{
    std::lock_guard lock(_mutex);
    for (const auto &store : _stores)
        if (store->URL() == url)
            return store;
    return nullptr;
}

PersistentStorePtr PersistentStoreCoordinator::persistentStoreForIdentifier(const QString &identifier) const
{
    std::lock_guard lock(_mutex);
    for (const auto &store : _stores)
        if (store->identifier() == identifier)
            return store;
    return nullptr;
}

PersistentStorePtr PersistentStoreCoordinator::migratePersistentStore(const PersistentStorePtr &store, const QUrl &url,
                                                                      const QVariantMap &options, const QString &type,
                                                                      Error *error)
{
    // Held for the whole move. The temporary coordinators below lock mutexes of their own, so this
    // lock is what keeps other users of this coordinator away from the old store.
    std::lock_guard lock(_mutex);
    if (!store || !_stores.contains(store)) {
        setError(error, Error::withDescription(Error::CocoaDomain, ValidationError::PersistentStoreOperationError,
                                               QStringLiteral("The store does not belong to the coordinator")));
        return nullptr;
    }
    // This also refuses moving a file store onto its own existing file.
    if (type != PersistentStore::InMemoryStoreType && QFileInfo::exists(url.toLocalFile())) {
        setError(error, Error(Error::CocoaDomain, ValidationError::PersistentStoreOperationError,
                              {{Error::LocalizedDescriptionKey, QStringLiteral("A file is in the way of the moved store")},
                               {Error::FilePathKey, url.toLocalFile()}}));
        return nullptr;
    }
    // The objects are copied through two contexts: one over this coordinator with the old store
    // only, one over a coordinator of the new store.
    auto source = create(_model);
    // Listed directly, as the store is already open; adding it by URL would open the file a second
    // time.
    source->_stores << store;
    auto sourceContext = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::Confinement);
    sourceContext->setPersistentStoreCoordinator(source);
    auto destination = create(_model);
    QVariantMap writable = options;
    // The copy has to be written first, so read-only is left out here and applied to the new store
    // after the save.
    writable.remove(PersistentStore::ReadOnlyOption);
    PersistentStorePtr created = destination->addPersistentStoreWithType(type, {}, url, writable, error);
    if (!created) {
        // Emptied so that the temporary coordinator's destructor does not close the old store,
        // which remains in use.
        source->_stores.clear();
        return nullptr;
    }
    auto destinationContext = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::Confinement);
    destinationContext->setPersistentStoreCoordinator(destination);
    QHash<ManagedObject *, ManagedObjectPtr> copies;
    QList<ManagedObjectPtr> originals;
    Error failure;
    // First pass: creates each copy with its attributes only. Relationships wait until all copies
    // exist, since a target may belong to an entity visited later.
    for (const EntityDescription *entity : _model->entities()) {
        if (entity->isAbstract())
            continue;
        FetchRequest request(entity->name());
        // Each concrete entity gets its own turn; with subentities included, an object of a child
        // entity would be copied again under its parent.
        request.includesSubentities = false;
        for (const auto &object : sourceContext->fetchObjects(request, &failure)) {
            auto copy = destinationContext->insertNewObjectForEntityForName(entity->name());
            for (const AttributeDescription *attribute : entity->attributes())
                copy->setPrimitiveValueForKey(object->primitiveValueForKey(attribute->name), attribute->name);
            copies.insert(object.get(), copy);
            // The map is keyed by raw pointer, so the originals are kept alive here until the
            // second pass has used them.
            originals << object;
        }
    }
    // Second pass: translates each relationship from originals to copies. If A's to-many holds B
    // and C, the copy of A gets the copies of B and C. Inverses need no extra step, as every
    // original's own relationships are walked.
    for (const auto &object : std::as_const(originals)) {
        const auto &copy = copies[object.get()];
        for (const RelationshipDescription *relationship : object->entity()->relationships()) {
            if (relationship->toMany) {
                ManagedObjectList members;
                for (const auto &member : object->objectsForKey(relationship->name))
                    if (auto mapped = copies.value(member.get()))
                        members << mapped;
                copy->setPrimitiveValueForKey(toVariant(members), relationship->name);
            } else {
                auto target = objectFromVariant<ManagedObject>(object->primitiveValueForKey(relationship->name));
                // An empty to-one looks up null, finds no copy and so stays empty.
                copy->setPrimitiveValueForKey(toVariant(copies.value(target.get())), relationship->name);
            }
        }
    }
    QVariantMap metadata = store->metadata();
    // The new store keeps the UUID it was loaded with, so URIs naming the old UUID do not lead to
    // it; the other entries carry over.
    metadata.remove(PersistentStore::StoreUUIDKey);
    created->setMetadata(metadata);
    // A fetch error left in failure prevents the save, so a partial copy is not written as if
    // complete.
    const bool saved = !failure && destinationContext->save(&failure);
    sourceContext->reset();
    destinationContext->reset();
    // Both lists are emptied before the temporary coordinators go away, as their destructors would
    // close the old and the new store.
    source->_stores.clear();
    destination->_stores.clear();
    if (!saved) {
        // No coordinator lists the new store any more, so it is closed by hand; the old one stays
        // open and listed.
        created->close();
        setError(error, failure);
        return nullptr;
    }
    // The new store takes the old one's place in this coordinator.
    created->_coordinator = this;
    created->_identifier = created->_metadata.value(PersistentStore::StoreUUIDKey).toString();
    created->_readOnly = options.value(PersistentStore::ReadOnlyOption).toBool();
    // Replacing in place keeps the store's position in the list. The old store is closed only now,
    // when nothing can fail any more.
    _stores.replace(_stores.indexOf(store), created);
    store->close();
    return created;
}

ManagedObjectIDPtr PersistentStoreCoordinator::managedObjectIDForURIRepresentation(const QUrl &uri) const
{
    if (uri.scheme() != QLatin1String("x-coredata"))
        return nullptr;
    const QStringList parts = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2 || !parts[1].startsWith(QLatin1Char('p')))
        return nullptr;
    const EntityDescription *entity = _model->entityNamed(parts[0]);
    bool ok = false;
    const qint64 pk = parts[1].mid(1).toLongLong(&ok);
    // QUrl lowercases the host, so it is raised to upper case again before it is compared with the
    // store's UUID.
    if (!entity || !ok || pk <= 0 || !persistentStoreForIdentifier(uri.host(QUrl::FullyDecoded).toUpper()))
        return nullptr;
    return ManagedObjectID::permanentID(entity, uri.host(QUrl::FullyDecoded).toUpper(), pk);
}

QVariantMap PersistentStoreCoordinator::metadataForPersistentStore(const PersistentStorePtr &store) const
{
    std::lock_guard lock(_mutex);
    // Answers what a save would write, so the type, model hash and version names are current even
    // if nothing was saved since.
    return store ? store->metadataForWriting() : QVariantMap();
}

void PersistentStoreCoordinator::setMetadata(const QVariantMap &metadata, const PersistentStorePtr &store)
{
    std::lock_guard lock(_mutex);
    if (store)
        store->setMetadata(metadata);
}

QVariantMap PersistentStoreCoordinator::metadataForPersistentStoreOfType(const QString &type, const QUrl &url, Error *error)
{
    const QString path = url.toLocalFile();
    // An empty type means XML only if the file exists and is not SQLite; an empty type with a
    // missing file goes to the SQLite reader.
    if (type == PersistentStore::XMLStoreType || (type.isEmpty() && QFileInfo::exists(path) && !SQLiteStore::isSQLiteFile(path)))
        return XMLStore::metadataForFile(path, error);
    return SQLiteStore::metadataForFile(path, error);
}

bool PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(const QVariantMap &metadata, const QString &type,
                                                                     const QUrl &url, Error *error)
{
    const QString path = url.toLocalFile();
    // Chooses the format by the same test as the reading function; the two must stay alike, or a
    // file could be read as one type and written as another.
    if (type == PersistentStore::XMLStoreType || (type.isEmpty() && QFileInfo::exists(path) && !SQLiteStore::isSQLiteFile(path)))
        return XMLStore::setMetadataForFile(metadata, path, error);
    return SQLiteStore::setMetadataForFile(metadata, path, error);
}

} // namespace platform
