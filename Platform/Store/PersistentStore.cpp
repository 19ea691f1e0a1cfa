/*
 * Keeps the metadata dictionary under rules common to the store types, and answers batch reads by
 * looping over the subclass's single-row calls.
 */
#include "Platform/Store/PersistentStore.h"

#include "Platform/Store/ManagedObjectModel.h"

namespace platform {

PersistentStore::PersistentStore(QString type, PersistentStoreCoordinator *coordinator, const ManagedObjectModel *model,
                                 QUrl url, QVariantMap options)
    : _type(std::move(type))
    , _coordinator(coordinator)
    , _model(model)
    , _url(std::move(url))
    , _options(std::move(options))
{
}

PersistentStore::~PersistentStore() = default;

QString PersistentStore::identifier() const
{
    return _identifier;
}

void PersistentStore::setMetadata(const QVariantMap &metadata)
{
    QVariantMap merged = metadata;
    // The store's current UUID overwrites whatever the caller passed: setting a dictionary with
    // UUID "B" on store "A" still leaves "A".
    merged.insert(StoreUUIDKey, _metadata.value(StoreUUIDKey));
    _metadata = merged;
    _metadataChanged = true;
}

QVariantMap PersistentStore::metadataForWriting() const
{
    // Filled in on a copy, so the type, model hash and version names win over entries given to
    // setMetadata.
    QVariantMap metadata = _metadata;
    metadata.insert(StoreTypeKey, _type);
    metadata.insert(StoreModelVersionHashKey, _model->versionHash());
    metadata.insert(StoreModelVersionIdentifiersKey, _model->versionIdentifiers());
    return metadata;
}

QList<StoreRow> PersistentStore::loadRows(const QList<StoreRowRef> &refs, Error *error, const PredicatePtr &)
{
    QList<StoreRow> rows;
    for (const StoreRowRef &ref : refs) {
        StoreRow row;
        // A row that is not found is skipped, so the answer can be shorter than refs. Ignoring the
        // predicate is allowed, as callers accept a superset.
        if (loadRow(ref, row, error))
            rows << std::move(row);
    }
    return rows;
}

QHash<qint64, QList<StoreRowRef>> PersistentStore::loadToManyOfOwners(const QList<StoreRowRef> &owners,
                                                                      const RelationshipDescription *relationship, Error *error)
{
    QHash<qint64, QList<StoreRowRef>> members;
    for (const StoreRowRef &owner : owners)
        members.insert(owner.pk, loadToMany(owner, relationship, error));
    return members;
}

} // namespace platform
