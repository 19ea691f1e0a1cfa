#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Store/FetchRequest.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct AttributeDescription;
class EntityDescription;
class ManagedObject;
class ManagedObjectModel;
class PersistentStoreCoordinator;
struct RelationshipDescription;

// A reference to a stored row: its entity and primary key.
struct StoreRowRef
{
    const EntityDescription *entity = nullptr;
    qint64 pk = 0;
    bool isNull() const { return pk == 0; }
};

// The stored values of one object, as a store hands them to a context.
struct StoreRow
{
    const EntityDescription *entity = nullptr;
    qint64 pk = 0;
    // The row's version (counted up by every save that writes it); 0 where the store keeps none.
    qint64 version = 0;
    // By the entity's attribute index; an attribute that loads lazily has loaded == 0.
    std::vector<QVariant> attributes;
    std::vector<char> attributeLoaded;
    // By the entity's relationship index; meaningful for to-one relationships.
    std::vector<StoreRowRef> toOne;
    // False for a row that names its object only (entity, key and version): the values were not
    // read, and the object reads them when it is first used.
    bool hasValues = true;
};

// What a context asks of a store's fetch.
struct StoreFetch
{
    const EntityDescription *entity = nullptr;
    bool includesSubentities = true;
    PredicatePtr predicate;
    QList<SortDescriptor> sortDescriptors;
    // Applied by the store only when `storeMayLimit`; otherwise the context cuts the result.
    qsizetype limit = 0;
    qsizetype offset = 0;
    bool storeMayLimit = false;
    // Asked for each row found, by primary key: whether its values must be read. Rows it declines
    // come without values (`hasValues` false). None: every row comes with its values.
    std::function<bool(qint64 pk)> needsValues;
    // No row's values are wanted: the store need not even select them.
    bool keysOnly = false;
};

// The answer of a store's fetch. `exact`: the rows are exactly those the predicate accepts;
// otherwise a superset that the context filters. `sorted`: in the order of the descriptors;
// `limited`: offset and limit applied.
struct StoreFetchResult
{
    QList<StoreRow> rows;
    bool exact = false;
    bool sorted = false;
    bool limited = false;
};

// The objects a save writes; the store reads their values through ManagedObject::Internals.
struct StoreSaveRequest
{
    QList<ManagedObject *> inserted;
    QList<ManagedObject *> updated;
    QList<ManagedObject *> deleted;
    // Whether the metadata changed since the store was opened or last saved.
    bool writeMetadata = false;
    // Whether updated and deleted rows must still have the version the objects were read with;
    // rows that another save changed meanwhile make the save fail with ManagedObjectMergeError
    // (133020) listing them under "conflictList".
    bool checkVersions = true;
    // Filled by the store: the primary keys it gave the inserted objects.
    mutable QHash<const ManagedObject *, qint64> assignedKeys;
};

// A store: one file (or memory) holding the rows of a model's entities, with a dictionary of
// metadata. Made and owned by a coordinator; its calls are made under the coordinator's lock.
class PersistentStore : public std::enable_shared_from_this<PersistentStore>
{
public:
    // Store types.
    static inline const QString SQLiteStoreType = QStringLiteral("SQLite");
    static inline const QString XMLStoreType = QStringLiteral("XML");
    static inline const QString InMemoryStoreType = QStringLiteral("InMemory");

    // Metadata keys the store keeps itself.
    static inline const QString StoreUUIDKey = QStringLiteral("NSStoreUUID");
    static inline const QString StoreTypeKey = QStringLiteral("NSStoreType");
    static inline const QString StoreModelVersionHashKey = QStringLiteral("NSStoreModelVersionHash");
    static inline const QString StoreModelVersionIdentifiersKey = QStringLiteral("NSStoreModelVersionIdentifiers");

    // Options of addPersistentStore.
    static inline const QString ReadOnlyOption = QStringLiteral("NSReadOnlyPersistentStoreOption");
    static inline const QString MigratePersistentStoresAutomaticallyOption =
        QStringLiteral("NSMigratePersistentStoresAutomaticallyOption");
    static inline const QString InferMappingModelAutomaticallyOption =
        QStringLiteral("NSInferMappingModelAutomaticallyOption");

    virtual ~PersistentStore();
    PersistentStore(const PersistentStore &) = delete;
    PersistentStore &operator=(const PersistentStore &) = delete;

    const QString &type() const { return _type; }
    const QUrl &URL() const { return _url; }
    // The store's UUID (in its metadata).
    QString identifier() const;
    bool isReadOnly() const { return _readOnly; }
    const QVariantMap &options() const { return _options; }
    PersistentStoreCoordinator *persistentStoreCoordinator() const { return _coordinator; }
    const ManagedObjectModel *model() const { return _model; }

    // The metadata as last read or set; a set value reaches the file with the next save.
    QVariantMap metadata() const { return _metadata; }
    void setMetadata(const QVariantMap &metadata);

    // ---- For the coordinator and contexts ----

    // Opens (and creates, when allowed) the store.
    virtual bool load(Error *error) = 0;
    virtual bool fetch(const StoreFetch &fetch, StoreFetchResult &result, Error *error) = 0;
    // The number of rows the fetch would answer, or -1 when the store cannot count it exactly
    // without the context's help.
    virtual qint64 count(const StoreFetch &fetch, Error *error) = 0;
    // One row; false with no error when there is no such row.
    virtual bool loadRow(StoreRowRef ref, StoreRow &row, Error *error) = 0;
    virtual QList<StoreRowRef> loadToMany(StoreRowRef owner, const RelationshipDescription *relationship,
                                          Error *error) = 0;
    virtual QVariant loadAttribute(StoreRowRef ref, const AttributeDescription *attribute, Error *error) = 0;
    // The rows of many refs at once (those that exist, in no particular order), for a context
    // that reads a batch of faults; stores that cannot do better read them one by one. With a
    // predicate the store may leave out rows that do not match it: the answer holds at least
    // every matching row (a store that cannot tell reads them all).
    virtual QList<StoreRow> loadRows(const QList<StoreRowRef> &refs, Error *error, const PredicatePtr &mayMatch = {});
    // The members of the relationship for each of the owners (by primary key), each list as
    // loadToMany answers it; stores that cannot do better read them owner by owner.
    virtual QHash<qint64, QList<StoreRowRef>> loadToManyOfOwners(const QList<StoreRowRef> &owners,
                                                                 const RelationshipDescription *relationship, Error *error);
    // Hands out new primary keys for the rows of the entity's table (first of `count`).
    virtual qint64 allocatePrimaryKeys(const EntityDescription *entity, qint64 count, Error *error) = 0;
    // The same outside a save, for objects that take their permanent identifiers before it;
    // 0 and the error when the store cannot hand out keys.
    virtual qint64 reservePrimaryKeys(const EntityDescription *entity, qint64 count, Error *error)
    {
        return allocatePrimaryKeys(entity, count, error);
    }
    // Writes the changes all or nothing. Primary keys of inserted objects are assigned before.
    virtual bool save(const StoreSaveRequest &request, Error *error) = 0;
    // Lets go of the file.
    virtual void close() {}

protected:
    PersistentStore(QString type, PersistentStoreCoordinator *coordinator, const ManagedObjectModel *model,
                    QUrl url, QVariantMap options);
    // The metadata the store writes: its own keys filled in.
    QVariantMap metadataForWriting() const;

    QString _type;
    // The UUID, fixed once the store is loaded (read without the coordinator's lock).
    QString _identifier;
    PersistentStoreCoordinator *_coordinator;
    const ManagedObjectModel *_model;
    QUrl _url;
    QVariantMap _options;
    QVariantMap _metadata;
    bool _metadataChanged = false;
    bool _readOnly = false;

    friend class PersistentStoreCoordinator;
    friend class ManagedObjectContext;
};

using PersistentStorePtr = std::shared_ptr<PersistentStore>;

} // namespace platform
