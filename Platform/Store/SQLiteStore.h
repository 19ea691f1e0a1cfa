#pragma once

#include <optional>
#include <utility>

#include "Platform/Store/PersistentStore.h"

#include <QHash>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class StoreSchema;

// A store in a SQLite file: one table per entity hierarchy (Z_PK, the entity kind Z_ENT and one
// column per attribute and to-one relationship of the hierarchy's entities), join tables for
// to-many relationships without a to-one inverse, the primary-key table Z_PRIMARYKEY and the
// metadata table Z_METADATA. The file runs in WAL mode with foreign keys on; a save is one
// transaction, so a crash leaves the previous saved state.
class SQLiteStore final : public PersistentStore
{
public:
    SQLiteStore(PersistentStoreCoordinator *coordinator, const ManagedObjectModel *model, const QUrl &url,
                const QVariantMap &options);
    ~SQLiteStore() override;

    bool load(Error *error) override;
    bool fetch(const StoreFetch &fetch, StoreFetchResult &result, Error *error) override;
    qint64 count(const StoreFetch &fetch, Error *error) override;
    bool loadRow(StoreRowRef ref, StoreRow &row, Error *error) override;
    QList<StoreRowRef> loadToMany(StoreRowRef owner, const RelationshipDescription *relationship, Error *error) override;
    QList<StoreRow> loadRows(const QList<StoreRowRef> &refs, Error *error, const PredicatePtr &mayMatch = {}) override;
    QHash<qint64, QList<StoreRowRef>> loadToManyOfOwners(const QList<StoreRowRef> &owners,
                                                         const RelationshipDescription *relationship, Error *error) override;
    QVariant loadAttribute(StoreRowRef ref, const AttributeDescription *attribute, Error *error) override;
    qint64 allocatePrimaryKeys(const EntityDescription *entity, qint64 count, Error *error) override;
    qint64 reservePrimaryKeys(const EntityDescription *entity, qint64 count, Error *error) override;
    bool save(const StoreSaveRequest &request, Error *error) override;
    void close() override;

    // The metadata of a store file, without opening a coordinator; an empty map and an error
    // when the file is missing or not such a store.
    static QVariantMap metadataForFile(const QString &path, Error *error);
    // Replaces the metadata of a store file, in a transaction.
    static bool setMetadataForFile(const QVariantMap &metadata, const QString &path, Error *error);
    // Whether the file is a SQLite database.
    static bool isSQLiteFile(const QString &path);

    // ---- For migrations ----

    // Copies the open database into a new file (a consistent copy, also of what is in the WAL).
    static bool copyDatabase(const QString &from, const QString &to, Error *error);
    // Copies the database page by page through SQLite's online backup, as it stands committed
    // (also what is in the WAL), while other connections keep it open. The copy is made under a
    // temporary name beside the target and renamed over it only when complete.
    static bool backupDatabase(const QString &from, const QString &to, Error *error);
    // Reads every row of the model's entities from the file at `path` (laid out for `model`),
    // with to-one references and join-table members; used to carry data into a new layout.
    struct Dump
    {
        struct Row
        {
            QString entityName;
            qint64 pk = 0;
            QVariantMap values;                      // attribute name -> value
            QHash<QString, QPair<QString, qint64>> toOne; // relationship name -> (entity name, pk)
        };
        struct JoinRow
        {
            qint64 source = 0;
            qint64 destination = 0;
            QString destinationEntity;
            qint64 order = 0;
            // The owner's position among the member's owners, where both sides are ordered.
            std::optional<qint64> inverseOrder;
        };
        QList<Row> rows;
        // By "Entity.relationship" of the owning side.
        QHash<QString, QList<JoinRow>> joins;
        // Positions of the members of ordered to-many relationships: "Entity.relationship" -> member pk -> position.
        QHash<QString, QHash<qint64, qint64>> orderKeys;
    };
    // Reads every row of the file laid out as `model`; with `entities`, only the rows of those
    // entities and no join rows.
    static bool dumpFile(const QString &path, const ManagedObjectModel *model, Dump &dump, Error *error,
                         const QStringList &entities = {});
    // Replaces the tables of the file by those of `model` filled with the dump, and sets the
    // metadata, in one transaction.
    static bool rewriteFile(const QString &path, const ManagedObjectModel *model, const Dump &dump,
                            const QVariantMap &metadata, Error *error);
    // The columns `to` adds to the layout of `from`, when that is all it changes: the same tables
    // of the same entities, the same indexes and join tables, and only new attributes that are
    // optional, without a default value and not indexed. Empty when `to` changes anything else.
    static QList<std::pair<QString, QString>> addedColumns(const ManagedObjectModel *from, const ManagedObjectModel *to);
    // Adds the columns (table, column) that the file does not have yet, and sets the metadata,
    // in one transaction: the rows stay where they are and read as before, the new values empty
    // but for those that rows of `filled` give them.
    static bool addColumnsToFile(const QString &path, const ManagedObjectModel *to,
                                 const QList<std::pair<QString, QString>> &columns, const QVariantMap &metadata, Error *error,
                                 const Dump *filled = nullptr);

private:
    sqlite3_stmt *prepare(const QString &sql, Error *error);
    bool fail(Error *error, const QString &what, qint64 code = 134030);
    bool exec(const QString &sql, Error *error);
    bool readMetadata(Error *error);
    bool writeMetadata(const QVariantMap &metadata, Error *error);
    bool createSchema(Error *error);
    // The key, entity and version of the statement's row, without its values.
    bool readRowKey(sqlite3_stmt *statement, const EntityDescription *root, StoreRow &row);
    bool readRow(sqlite3_stmt *statement, const EntityDescription *root, StoreRow &row);
    QString selectList(const EntityDescription *root) const;

    // Takes the write-ahead log's checkpoints off the committing thread (see the .cpp).
    struct Checkpointer;
    void startCheckpointer(const QString &path);
    void stopCheckpointer();

    sqlite3 *_db = nullptr;
    std::unique_ptr<Checkpointer> _checkpointer;
    std::unique_ptr<StoreSchema> _schema;
    QHash<QString, sqlite3_stmt *> _statements;
    QHash<const EntityDescription *, qint64> _nextPk;
    // The schema is fixed for the store's life, and every fetch by identifier would build the
    // same column list again.
    mutable QHash<const EntityDescription *, QString> _selectLists;
};

} // namespace platform
