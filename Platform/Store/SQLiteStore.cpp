/*
 * Keeps managed objects in a SQLite file, with one table per entity hierarchy and join tables for
 * many-to-many pairs. load() opens the file, creates or checks its schema and metadata and starts
 * a second connection that checkpoints the log. Reads build SQL, take a statement from the shared
 * cache through prepare() and turn its rows into StoreRow values; save() writes in one transaction
 * on the same connection. The static functions towards the end work on a file by its path, over
 * connections of their own: metadata, copies, and the migration steps that add columns or rewrite
 * the file.
 */
#include "Platform/Store/SQLiteStore.h"

#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/StoreSchema.h"

#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>

#include <limits>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

// SQLite's own auto-checkpoint copies the write-ahead log into the file inside the COMMIT that
// takes the log past 1000 pages, on the thread that commits, which for the model is the main
// thread. A writable store instead checkpoints on a connection of its own, on a serial queue,
// when a commit leaves the log at that size. The checkpoint is passive: it neither waits for
// nor blocks the store's connection, and each one copies only the pages added since the last.
// The log stays the one SQLite keeps, so a crash loses nothing a COMMIT made durable. The log
// starts over only at a commit that finds it all copied; when commits follow each other too
// closely for that and the log reaches four times the size, the commit waits for the queue and
// checkpoints the few pages left itself, as before, which keeps the log bounded. The store's
// close waits for the queue and closes its connection first, so that the store's own
// connection, the last one, checkpoints and removes the log as it always did.
struct SQLiteStore::Checkpointer
{
    // SQLite's default auto-checkpoint size, in pages.
    static constexpr int LogPages = 1000;
    // From this size the committing thread does the work itself. A commit that leaves 999 pages
    // does nothing, one that leaves 1000 to 3999 queues a checkpoint, and one that leaves 4000 or
    // more waits and copies.
    static constexpr int CommitterLogPages = 4 * LogPages;

    // Opened by startCheckpointer() and used by the queued blocks; stopCheckpointer() closes it
    // after the last of them has ended.
    sqlite3 *db = nullptr;
    DispatchQueuePtr queue = [] {
        // Ahead of background work such as a sync's payload coding: a late checkpoint lets the
        // log grow and leaves more for a commit to copy.
        auto serial = DispatchQueue::createSerial(QStringLiteral("SQLiteStore.checkpoint"));
        serial->setTargetQueue(DispatchQueue::global(DispatchPriority::High));
        return serial;
    }();
    // Lets a committer or stopCheckpointer() wait for queued and running checkpoints. Without it
    // the connection could be closed, and this object destroyed, under a block that still uses
    // self.
    DispatchGroupPtr running = DispatchGroup::create();
    // True from the moment a checkpoint is queued until it starts. Commits in between queue no
    // second block, since the waiting one will find their pages in the log as well.
    std::atomic<bool> queued{false};

    // Called by SQLite after each commit of the store's connection, on the committing thread.
    static int committed(void *context, sqlite3 *committer, const char *name, int logPages)
    {
        auto *self = static_cast<Checkpointer *>(context);
        if (logPages >= CommitterLogPages) {
            // A checkpoint still running on the queue would make this one give up at once.
            self->running->wait();
            // SQLite calls the hook after the commit has released the write lock, so the store's
            // own connection may checkpoint here. The result is not looked at: pages that could
            // not be copied stay in the log for a later checkpoint.
            sqlite3_wal_checkpoint_v2(committer, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } else if (logPages >= LogPages && !self->queued.exchange(true))
            self->running->async(self->queue, [self] {
                // Cleared before the copying, not after it: a commit that lands while the
                // checkpoint runs can then queue another one, for the pages this one came too
                // early to see.
                self->queued = false;
                sqlite3_wal_checkpoint_v2(self->db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            });
        // SQLite hands the hook's result on as the result of the statement that committed, so
        // another value would make a commit that has already happened look failed.
        return SQLITE_OK;
    }
};

namespace {

// A prepared statement taken from the cache, reset and cleared when done.
struct Bound
{
    sqlite3_stmt *statement;
    explicit Bound(sqlite3_stmt *s)
        : statement(s)
    {
    }
    // Runs on each way out of the block that steps the statement, early returns included. A
    // statement left unreset would keep its read transaction open, which holds up checkpoints, and
    // would refuse new bindings when the cache hands it out again. Clearing lets go of the copied
    // texts and blobs.
    ~Bound()
    {
        if (statement) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    }
};

// Binds by the variant's own type, so a caller converts first where the column wants another one.
// Parameters count from 1, unlike the columns columnValue() reads, which count from 0. Types
// without a case of their own are bound as their string form.
void bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Booleans and integers share SQLite's 64-bit integer, so true is stored as 1 and comes
        // back from columnValue() as a number.
        sqlite3_bind_int64(statement, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(statement, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy during the call. The byte array is local
        // and gone before the statement is stepped, so a kept pointer would dangle.
        sqlite3_bind_blob64(statement, index, data.constData(), sqlite3_uint64(data.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QString text = value.toString();
        // The length is in bytes, and a UTF-16 unit has two: a text of 5 units is bound with 10.
        // The copy is needed for the same reason as with blobs.
        sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    }
}

// Goes by the type SQLite stored in this very row, not by the attribute's declared type;
// StoreSchema::fromSqlValue() makes the attribute's value of it. NULL gives an invalid variant.
// SQLite's text and blob pointers hold only until the next step or reset, so both are copied into
// Qt values here.
QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(statement, column)),
                       sqlite3_column_bytes16(statement, column) / 2);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return {};
    }
}

// Reads the message and the extended code the connection keeps from its latest call. Build the
// error before running anything else on the connection: a ROLLBACK in between would replace what
// is reported. SQLite's code goes into the underlying error, while the given code and path
// describe the failure at the level of the store.
Error sqliteError(sqlite3 *db, const QString &what, qint64 code, const QString &path)
{
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open the file");
    Error underlying(ValidationError::SQLiteErrorKey, db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN,
                     {{Error::LocalizedDescriptionKey, message}});
    return Error(Error::CocoaDomain, code,
                 {{Error::LocalizedDescriptionKey, QStringLiteral("%1: %2").arg(what, message)},
                  {Error::FilePathKey, path},
                  {Error::UnderlyingErrorKey, underlying.toVariant()}});
}

// Primary keys per query of a batch read. A batch is filled up (with its last key) to a power of
// two, so that a few prepared statements serve batches of every size.
constexpr qsizetype batchKeys = 512;

// Cuts the keys into runs of at most 512 and fills each up to 8, 16, 32 and so on by repeating its
// last key. 700 keys give a batch of 512 and one of 188 filled up to 256; 3 keys give one of 8.
// The repeats add no rows, because IN answers a row once however often its key is listed. An empty
// list gives no batch, and the callers then run no query.
QList<QList<qint64>> keyBatches(const QList<qint64> &keys)
{
    QList<QList<qint64>> batches;
    for (qsizetype start = 0; start < keys.size(); start += batchKeys) {
        QList<qint64> batch = keys.mid(start, batchKeys);
        qsizetype size = 8;
        while (size < batch.size())
            size *= 2;
        batch.reserve(size);
        while (batch.size() < size)
            batch << batch.last();
        batches << batch;
    }
    return batches;
}

// Gives "?, ?, ?" for 3. The count has to equal the number of values bound afterwards, since
// SQLite takes a mark without a value as NULL and reports nothing.
QString placeholders(qsizetype count)
{
    QString list;
    list.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        list += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return list;
}

// The mapping of a fetch's key paths to the columns of the entity's table.
class SqlMapping final : public PredicateSqlMapping
{
public:
    explicit SqlMapping(const EntityDescription *entity)
        : _entity(entity)
    {
    }

    // Gives the SQL expression for a key path of the row t0, or nullopt where there is none. A
    // to-many relationship followed by .@count can become a counting subquery, an attribute or a
    // to-one relationship its quoted column, and a bare to-many relationship nothing. A query that
    // uses the result has to name its table t0.
    std::optional<QString> columnForKeyPath(const QString &keyPath) const override
    {
        static const QLatin1String countSuffix(".@count");
        if (keyPath.endsWith(countSuffix)) {
            const RelationshipDescription *relationship = _entity->relationshipNamed(keyPath.chopped(countSuffix.size()));
            if (!relationship || !relationship->toMany)
                return std::nullopt;
            return memberCount(relationship);
        }
        if (const AttributeDescription *attribute = _entity->attributeNamed(keyPath)) {
            // Refused although the table has a column for them: a condition or sort on such an
            // attribute is left to the evaluation on the objects.
            if (attribute->type == AttributeType::Transformable || attribute->loadsLazily())
                return std::nullopt;
            // A note for entityCondition(), which therefore has to be asked after the predicate
            // was translated; before that the flag is still false.
            _readsIndexedColumn = _readsIndexedColumn || attribute->indexed;
            return QStringLiteral("t0.") + StoreSchema::quote(keyPath);
        }
        if (const RelationshipDescription *relationship = _entity->relationshipNamed(keyPath))
            if (!relationship->toMany) {
                _readsIndexedColumn = true; // every to-one column has its index
                return QStringLiteral("t0.") + StoreSchema::quote(keyPath);
            }
        return std::nullopt;
    }

    // Whether a clause made through this mapping tests a column of its own index.
    bool readsIndexedColumn() const { return _readsIndexedColumn; }

    // Turns the constant a key path is compared with into what the column holds. For an attribute
    // it is coerced to the attribute's type and then to its SQL form, or passed on unchanged if it
    // cannot be coerced. An object or an identifier becomes its primary key.
    QVariant sqlValue(const QString &keyPath, const QVariant &value) const override
    {
        if (const AttributeDescription *attribute = _entity->attributeNamed(keyPath)) {
            bool ok = false;
            const QVariant coerced = attribute->coerce(value, &ok);
            return ok ? StoreSchema::toSqlValue(attribute, coerced) : value;
        }
        // -1 matches no row: allocatePrimaryKeys() hands out keys from 1 upwards, and an object
        // with a temporary identifier has no key yet.
        if (auto object = objectFromVariant<ManagedObject>(value))
            return object->objectID()->isTemporaryID() ? QVariant(qint64(-1)) : QVariant(object->objectID()->primaryKey());
        if (auto id = objectFromVariant<ManagedObjectID>(value))
            return id->isTemporaryID() ? QVariant(qint64(-1)) : QVariant(id->primaryKey());
        return value;
    }

private:
    // The number of members of a to-many relationship of the row t0, counted in its join table
    // (the rows loadToMany reads), so that a fetch asking for it loads no member. Unsaved changes
    // of a join-table relationship mark both sides changed, and the context evaluates changed
    // objects itself. A to-many kept as the members' to-one column is not counted here: a
    // member's unsaved move leaves its old and new owner unmarked, so only the evaluation in
    // memory sees it.
    std::optional<QString> memberCount(const RelationshipDescription *relationship) const
    {
        switch (relationship->storage()) {
        case RelationshipDescription::Storage::ForeignKey:
        case RelationshipDescription::Storage::InverseForeignKey:
            return std::nullopt;
        case RelationshipDescription::Storage::JoinTable:
            return QStringLiteral("(SELECT count(*) FROM %1 j WHERE j.Z_SRC = t0.Z_PK)")
                .arg(StoreSchema::quote(StoreSchema::joinTableName(relationship)));
        // The table belongs to the other side here, so this row is found in Z_DST and its members
        // in Z_SRC.
        case RelationshipDescription::Storage::InverseJoinTable:
            return QStringLiteral("(SELECT count(*) FROM %1 j WHERE j.Z_DST = t0.Z_PK)")
                .arg(StoreSchema::quote(StoreSchema::joinTableName(relationship->inverseRelationship)));
        }
        return std::nullopt;
    }

    const EntityDescription *_entity;
    // Mutable because columnForKeyPath() is const yet has to leave this note. It goes from false
    // to true and is not set back, so each query makes a mapping of its own.
    mutable bool _readsIndexedColumn = false;
};

// The rows of the fetched entities. A fetch of a whole hierarchy (its table) needs no condition,
// and one on Z_ENT would have SQLite walk the Z_ENT index (every row) instead of the index of
// the predicate's columns. A fetch of one entity of a hierarchy needs the condition; where the
// predicate tests an indexed column, it is marked as one that holds for much of the table, or
// SQLite, which has no statistics of the store, may still walk every row of the entity through
// the Z_ENT index in place of the few that the predicate's index finds (a look-up of a route by
// its identifier then grew with the number of routes).
QString entityCondition(const StoreFetch &fetch, bool predicateReadsIndexedColumn)
{
    const EntityDescription *entity = fetch.entity;
    // A root taken with its subentities, or one that has none, covers the whole table. The "1"
    // keeps the WHERE valid for the clauses appended with AND.
    if (entity == entity->rootEntity() && (fetch.includesSubentities || entity->subentities().isEmpty()))
        return QStringLiteral("1");
    const QString condition = QStringLiteral("t0.Z_ENT IN (%1)").arg(StoreSchema::entityIdList(entity, fetch.includesSubentities));
    // likelihood() returns its first argument unchanged and only informs the query planner, so the
    // rows are the same with and without it. 0.9 says that about nine rows in ten pass, which
    // makes the Z_ENT index a poor choice beside the predicate's own.
    return predicateReadsIndexedColumn ? QStringLiteral("likelihood(%1, 0.9)").arg(condition) : condition;
}

// Bytes that are empty or hold no CBOR map come out as an empty map, not as an error; callers then
// see missing entries.
QVariantMap decodeMetadata(const QByteArray &data)
{
    return QCborValue::fromCbor(data).toVariant().toMap();
}

QByteArray encodeMetadata(const QVariantMap &metadata)
{
    return QCborValue::fromVariant(metadata).toCbor();
}

// FULLMUTEX has SQLite take the connection's mutex around its calls, so they may come from several
// threads. A read-only open leaves out SQLITE_OPEN_CREATE too, so a missing file is an error
// instead of a new empty one.
int openFlags(bool readOnly)
{
    return (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_FULLMUTEX;
}

} // namespace

// Works out the schema from the model; opening the file is left to load(), which can report an
// error.
SQLiteStore::SQLiteStore(PersistentStoreCoordinator *coordinator, const ManagedObjectModel *model, const QUrl &url,
                         const QVariantMap &options)
    : PersistentStore(SQLiteStoreType, coordinator, model, url, options)
    , _schema(std::make_unique<StoreSchema>(model))
{
}

SQLiteStore::~SQLiteStore()
{
    close();
}

// Opens the second connection and hands the log over to it. If opening, the timeout or the first
// read fails, the connection is closed again, _checkpointer stays null and the store works on
// without it. SQLite builds its auto-checkpoint on the same single hook, so installing ours
// replaces it; that is why it happens only when everything else has worked.
void SQLiteStore::startCheckpointer(const QString &path)
{
    auto checkpointer = std::make_unique<Checkpointer>();
    // Reading the schema opens the connection's view of the log, without which a checkpoint on
    // it would find no log to copy.
    if (sqlite3_open_v2(path.toUtf8().constData(), &checkpointer->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr)
            != SQLITE_OK
        || sqlite3_busy_timeout(checkpointer->db, 10000) != SQLITE_OK
        || sqlite3_exec(checkpointer->db, "PRAGMA synchronous=FULL; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr)
               != SQLITE_OK) {
        sqlite3_close_v2(checkpointer->db);
        return;
    }
    _checkpointer = std::move(checkpointer);
    // The hook gets a raw pointer, so the object has to stay in _checkpointer until
    // stopCheckpointer() has taken the hook away.
    sqlite3_wal_hook(_db, &Checkpointer::committed, _checkpointer.get());
}

// The order matters: the hook goes first so that no commit queues more work, the wait lets queued
// blocks end, and only then are the connection and the object they use closed and destroyed. Does
// nothing when there is no checkpointer.
void SQLiteStore::stopCheckpointer()
{
    if (!_checkpointer)
        return;
    sqlite3_wal_hook(_db, nullptr, nullptr);
    _checkpointer->running->wait();
    sqlite3_close_v2(_checkpointer->db);
    _checkpointer.reset();
}

// May be called again after it has run, as happens when load() closes after a failed open and the
// destructor follows. Statements are finalized before the connection is closed, since
// sqlite3_close_v2() would otherwise keep it open until the last of them is gone.
void SQLiteStore::close()
{
    stopCheckpointer();
    for (sqlite3_stmt *statement : std::as_const(_statements))
        sqlite3_finalize(statement);
    _statements.clear();
    if (_db)
        sqlite3_close_v2(_db);
    _db = nullptr;
}

// Reports the connection's latest error, so call it right after the SQLite call that failed. Its
// result serves directly as the failure value of the bool methods.
bool SQLiteStore::fail(Error *error, const QString &what, qint64 code)
{
    return setError(error, sqliteError(_db, what, code, _url.toLocalFile()));
}

// Hands out one statement per SQL text, compiled at the first use and shared from then on. The
// cache owns it: callers wrap it in a Bound and do not finalize it. Ask for a statement just
// before using it: one that has not been stepped counts as not busy, so another prepare() in
// between may finalize it once the cache holds more than 256.
sqlite3_stmt *SQLiteStore::prepare(const QString &sql, Error *error)
{
    if (sqlite3_stmt *cached = _statements.value(sql))
        return cached;
    // Fetches with many different predicates would keep a statement each; the cache starts
    // over when it grows large. Only statements that are not running are finalized.
    if (_statements.size() > 256) {
        for (auto it = _statements.begin(); it != _statements.end();) {
            if (sqlite3_stmt_busy(it.value())) {
                ++it;
                continue;
            }
            sqlite3_finalize(it.value());
            it = _statements.erase(it);
        }
    }
    sqlite3_stmt *statement = nullptr;
    // The persistent flag tells SQLite that the statement will be kept for long, so that it spares
    // the small memory pool meant for short-lived ones.
    if (sqlite3_prepare16_v3(_db, sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK) {
        fail(error, QStringLiteral("Could not prepare a statement"), 134070);
        return nullptr;
    }
    _statements.insert(sql, statement);
    return statement;
}

// Runs commands that take no values and whose rows nobody needs, several in one text if separated
// by semicolons. The compiled statement is not kept. The error message quotes the first 60
// characters.
bool SQLiteStore::exec(const QString &sql, Error *error)
{
    if (sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(error, QStringLiteral("Could not run \"%1\"").arg(sql.left(60)), 134070);
    return true;
}

bool SQLiteStore::isSQLiteFile(const QString &path)
{
    // The header is read through SQLite's own file layer. A file handle of our own, once closed,
    // would drop the locks a connection of this process holds on an open store (POSIX locks
    // belong to the process); another process would then take the store for unused and remove its
    // write-ahead log while our connection still writes into it. SQLite shares one handle per file
    // among the connections of a process and keeps it open while any of them holds a lock.
    sqlite3 *db = nullptr;
    bool isSQLite = false;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_file *file = nullptr;
        char header[16] = {};
        // A file shorter than 16 bytes makes xRead report a short read, which counts as not
        // SQLite. The zero written in the literal is the sixteenth byte compared, part of the
        // header itself.
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods)
            isSQLite = file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK
                       && std::memcmp(header, "SQLite format 3\0", sizeof header) == 0;
    }
    // Needed after a failed open as well, because SQLite usually hands back a connection object
    // even then; closing null does nothing.
    sqlite3_close_v2(db);
    return isSQLite;
}

bool SQLiteStore::load(Error *error)
{
    const QString path = _url.toLocalFile();
    _readOnly = _options.value(ReadOnlyOption).toBool();
    const bool existed = QFileInfo::exists(path);
    if (!existed && _readOnly)
        return setError(error, Error(Error::CocoaDomain, ValidationError::FileReadNoSuchFileError,
                                     {{Error::LocalizedDescriptionKey, QStringLiteral("The store file does not exist")},
                                      {Error::FilePathKey, path}}));
    // An existing file of zero bytes passes this test and becomes a new store below. Its size
    // comes from the file's attributes, so no handle is opened beside SQLite's.
    if (existed && !isSQLiteFile(path) && QFileInfo(path).size() > 0)
        return setError(error, Error(Error::CocoaDomain, ValidationError::PersistentStoreInvalidTypeError,
                                     {{Error::LocalizedDescriptionKey, QStringLiteral("The file is not a SQLite store")},
                                      {Error::FilePathKey, path}}));
    if (sqlite3_open_v2(path.toUtf8().constData(), &_db, openFlags(_readOnly), nullptr) != SQLITE_OK) {
        fail(error, QStringLiteral("Could not open the store"), 134070);
        close();
        return false;
    }
    // A lock held by another connection is waited for up to 10 seconds before a statement fails as
    // busy.
    sqlite3_busy_timeout(_db, 10000);
    // The journal mode is recorded in the file, so a read-only store takes it as it finds it.
    // Foreign keys and the sync level belong to the connection and have to be set at each open.
    if (!_readOnly && !exec(QStringLiteral("PRAGMA journal_mode=WAL"), error))
        return false;
    if (!exec(QStringLiteral("PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL"), error))
        return false;
    // Without a connection of its own to checkpoint on, the store keeps SQLite's auto-checkpoint.
    if (!_readOnly)
        startCheckpointer(path);

    bool hasMetadataTable = false;
    {
        // The enclosing block ends the Bound, and with it this read, before the transaction below
        // begins.
        sqlite3_stmt *statement = prepare(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='Z_METADATA'"), error);
        if (!statement)
            return false;
        Bound bound(statement);
        if (sqlite3_step(statement) == SQLITE_ROW)
            hasMetadataTable = sqlite3_column_int(statement, 0) > 0;
    }
    if (!hasMetadataTable) {
        if (_readOnly)
            return fail(error, QStringLiteral("The file holds no store"), ValidationError::PersistentStoreInvalidTypeError);
        // Reached by a new file, an empty one and a database without the metadata table. Metadata
        // handed in through the options is kept, except that a fresh identifier replaces one it
        // may contain.
        _metadata = _options.value(QStringLiteral("metadata")).toMap();
        _metadata.insert(StoreUUIDKey, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        // Tables and metadata come in one transaction, so a failure half way leaves no tables
        // without metadata. The ROLLBACK is given no error to fill, which keeps the first failure
        // as the one reported.
        if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
            return false;
        if (!createSchema(error) || !writeMetadata(metadataForWriting(), error) || !exec(QStringLiteral("COMMIT"), error)) {
            exec(QStringLiteral("ROLLBACK"), nullptr);
            return false;
        }
        return true;
    }
    if (!readMetadata(error))
        return false;
    // Checked before rows are read, because the SQL here takes its tables and columns from the
    // model and would not fit a file laid out by another one. The file's metadata goes along in
    // the error, so the caller can see what the store was made with.
    if (!_model->isConfigurationCompatibleWithStoreMetadata(_metadata))
        return setError(error, Error(Error::CocoaDomain, ValidationError::PersistentStoreIncompatibleVersionHashError,
                                     {{Error::LocalizedDescriptionKey,
                                       QStringLiteral("The model used to open the store is incompatible with the one "
                                                      "used to create the store")},
                                      {Error::FilePathKey, path},
                                      {QStringLiteral("metadata"), _metadata}}));
    return true;
}

// Runs inside load()'s transaction. Z_PRIMARYKEY holds the highest key handed out per hierarchy,
// Z_METADATA a single row. rewriteFile() creates the same two tables with its own copy of the
// text, so a change here is needed there as well.
bool SQLiteStore::createSchema(Error *error)
{
    QStringList statements = _schema->createStatements();
    statements << QStringLiteral("CREATE TABLE Z_PRIMARYKEY (Z_NAME TEXT PRIMARY KEY, Z_MAX INTEGER)")
               << QStringLiteral("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID TEXT, Z_PLIST BLOB)");
    for (const QString &statement : std::as_const(statements))
        if (!exec(statement, error))
            return false;
    return true;
}

// A table without a row is no error: _metadata then stays as it was, and the model check in load()
// decides.
bool SQLiteStore::readMetadata(Error *error)
{
    sqlite3_stmt *statement = prepare(QStringLiteral("SELECT Z_PLIST FROM Z_METADATA LIMIT 1"), error);
    if (!statement)
        return false;
    Bound bound(statement);
    if (sqlite3_step(statement) == SQLITE_ROW)
        _metadata = decodeMetadata(columnValue(statement, 0).toByteArray());
    return true;
}

// Replaces the one row by deleting and inserting, so it has to run inside a transaction, as in
// load() and save(); a failure between the two would otherwise lose the metadata. The identifier
// is stored in its own column and inside the CBOR map, and readMetadata() reads the map.
bool SQLiteStore::writeMetadata(const QVariantMap &metadata, Error *error)
{
    if (!exec(QStringLiteral("DELETE FROM Z_METADATA"), error))
        return false;
    sqlite3_stmt *statement = prepare(QStringLiteral("INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)"), error);
    if (!statement)
        return false;
    Bound bound(statement);
    bindValue(statement, 1, metadata.value(StoreUUIDKey));
    bindValue(statement, 2, encodeMetadata(metadata));
    if (sqlite3_step(statement) != SQLITE_DONE)
        return fail(error, QStringLiteral("Could not write the metadata"));
    return true;
}

// Lists Z_PK, Z_ENT and Z_OPT and then the table's columns in schema order, which is where the + 3
// in readRow() comes from. A lazily loaded attribute keeps its place as NULL: its data is not
// read, and the columns after it do not shift. The text is built once per hierarchy.
QString SQLiteStore::selectList(const EntityDescription *root) const
{
    const auto known = _selectLists.constFind(root);
    if (known != _selectLists.cend())
        return *known;
    const StoreSchema::Table &table = _schema->table(root);
    QStringList columns{QStringLiteral("t0.Z_PK"), QStringLiteral("t0.Z_ENT"), QStringLiteral("t0.Z_OPT")};
    for (const StoreSchema::Column &column : table.columns)
        columns << ((column.kind == StoreSchema::Column::Kind::Attribute && column.attribute->loadsLazily())
                        ? QStringLiteral("NULL")
                        : QStringLiteral("t0.") + StoreSchema::quote(column.name));
    return *_selectLists.insert(root, columns.join(QStringLiteral(", ")));
}

// Reads the three leading columns, which keys-only fetches and selectList() have in common. The
// entity number is looked up in the hierarchy; a number the model does not know gives false, and
// the callers leave such a row out without an error.
bool SQLiteStore::readRowKey(sqlite3_stmt *statement, const EntityDescription *root, StoreRow &row)
{
    row.pk = sqlite3_column_int64(statement, 0);
    const int entityId = sqlite3_column_int(statement, 1);
    row.version = sqlite3_column_int64(statement, 2);
    row.entity = nullptr;
    for (const EntityDescription *entity : root->selfAndSubentities())
        if (entity->entityId() == entityId)
            row.entity = entity;
    row.hasValues = false;
    return row.entity != nullptr;
}

// Expects a statement whose columns came from selectList(root). Values are placed by their index
// in the row's own entity, not in the table, because the table may also hold columns of other
// entities of the hierarchy.
bool SQLiteStore::readRow(sqlite3_stmt *statement, const EntityDescription *root, StoreRow &row)
{
    const StoreSchema::Table &table = _schema->table(root);
    if (!readRowKey(statement, root, row))
        return false;
    row.hasValues = true;
    const auto &attributes = row.entity->attributes();
    row.attributes.assign(size_t(attributes.size()), QVariant());
    row.attributeLoaded.assign(size_t(attributes.size()), 1);
    for (qsizetype i = 0; i < attributes.size(); ++i) {
        const AttributeDescription *attribute = attributes[i];
        if (attribute->loadsLazily()) {
            // The 0 means not read, as opposed to read and empty: the NULL that selectList() put
            // in this column is not the stored value.
            row.attributeLoaded[size_t(i)] = 0;
            continue;
        }
        // columnIndex counts the schema's columns from 0, so a column at index 4 is result column
        // 7, after Z_PK, Z_ENT and Z_OPT.
        const int column = table.columnIndex.value(attribute->name) + 3;
        row.attributes[size_t(i)] = StoreSchema::fromSqlValue(attribute, columnValue(statement, column));
    }
    const auto &relationships = row.entity->relationships();
    row.toOne.assign(size_t(relationships.size()), StoreRowRef());
    for (qsizetype i = 0; i < relationships.size(); ++i) {
        const RelationshipDescription *relationship = relationships[i];
        if (relationship->toMany)
            continue;
        const int column = table.columnIndex.value(relationship->name) + 3;
        // SQL NULL reads as 0, which is no key since keys start at 1; the reference then stays
        // null.
        const qint64 pk = sqlite3_column_int64(statement, column);
        if (pk == 0)
            continue;
        const EntityDescription *target = relationship->destinationEntity;
        // Some to-one columns have a companion that names the target's entity. Without one, or
        // with a number that is not found, the declared destination is used.
        const int entityColumn = table.columnIndex.value(StoreSchema::foreignKeyEntityColumn(relationship), -1);
        if (entityColumn >= 0) {
            const int targetId = sqlite3_column_int(statement, entityColumn + 3);
            for (const EntityDescription *candidate : relationship->destinationEntity->selfAndSubentities())
                if (candidate->entityId() == targetId)
                    target = candidate;
        }
        row.toOne[size_t(i)] = {target, pk};
    }
    return true;
}

// Leaves to SQL what can be said in it and reports the rest through result: exact is false when
// the WHERE may let through rows that do not match, sorted is false when the order could not be
// given in SQL, and limited is true only when offset and limit have been applied. New rows are
// appended to result.rows.
bool SQLiteStore::fetch(const StoreFetch &fetch, StoreFetchResult &result, Error *error)
{
    const EntityDescription *root = fetch.entity->rootEntity();
    const StoreSchema::Table &table = _schema->table(root);
    SqlMapping mapping(fetch.entity);
    const QString columns = fetch.keysOnly ? QStringLiteral("t0.Z_PK, t0.Z_ENT, t0.Z_OPT") : selectList(root);
    // Has to come before the SELECT is built, since entityCondition() depends on which columns the
    // predicate asked the mapping for. The sort descriptors are translated later and so have no
    // say in it. A fetch without a predicate has an empty clause that counts as exact.
    const PredicateSqlTranslation translation = fetch.predicate ? fetch.predicate->toSql(mapping) : PredicateSqlTranslation{{}, {}, true};
    QString sql = QStringLiteral("SELECT %1 FROM %2 t0 WHERE %3")
                      .arg(columns, StoreSchema::quote(table.name), entityCondition(fetch, mapping.readsIndexedColumn()));
    QVariantList bindings;
    result.exact = translation.exact;
    if (!translation.where.isEmpty()) {
        sql += QStringLiteral(" AND (%1)").arg(translation.where);
        bindings = translation.bindings;
    }
    QStringList order;
    bool sorted = true;
    // One descriptor that SQL cannot express drops the whole ORDER BY; a sort by the terms before
    // it would not be the order asked for.
    for (const SortDescriptor &descriptor : fetch.sortDescriptors) {
        const auto term = descriptor.toSql(mapping);
        if (!term) {
            sorted = false;
            break;
        }
        order << *term;
    }
    if (sorted && !order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    result.sorted = sorted;
    result.limited = false;
    // Cutting is right only when SQL has the final rows in the final order. If the first ten rows
    // were taken while the predicate is inexact, some of them might not match, and matches further
    // down would be lost.
    if (sorted && result.exact && fetch.storeMayLimit && (fetch.limit > 0 || fetch.offset > 0)) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        // SQLite takes a negative LIMIT as none, and OFFSET needs a LIMIT before it: limit 0 with
        // offset 20 becomes LIMIT -1 OFFSET 20.
        bindings << qint64(fetch.limit > 0 ? fetch.limit : -1) << qint64(fetch.offset);
        result.limited = true;
    }
    sqlite3_stmt *statement = prepare(sql, error);
    if (!statement)
        return false;
    Bound bound(statement);
    for (qsizetype i = 0; i < bindings.size(); ++i)
        bindValue(statement, int(i + 1), bindings[i]);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        StoreRow row;
        // needsValues is asked with the primary key. A row it declines comes back with key, entity
        // and version alone, which saves decoding its columns.
        if (fetch.keysOnly || (fetch.needsValues && !fetch.needsValues(sqlite3_column_int64(statement, 0)))) {
            if (readRowKey(statement, root, row))
                result.rows << std::move(row);
        } else if (readRow(statement, root, row)) {
            result.rows << std::move(row);
        }
    }
    if (step != SQLITE_DONE)
        return fail(error, QStringLiteral("Could not fetch %1").arg(fetch.entity->name()), 134070);
    return true;
}

// Returns the number of rows, -1 without an error when the predicate cannot be said exactly in
// SQL, and -2 with the error when a statement fails. Callers have to tell the two negative answers
// apart.
qint64 SQLiteStore::count(const StoreFetch &fetch, Error *error)
{
    const StoreSchema::Table &table = _schema->table(fetch.entity);
    SqlMapping mapping(fetch.entity);
    const PredicateSqlTranslation translation = fetch.predicate ? fetch.predicate->toSql(mapping) : PredicateSqlTranslation{{}, {}, true};
    if (!translation.exact)
        return -1;
    QString sql = QStringLiteral("SELECT count(*) FROM %1 t0 WHERE %2")
                      .arg(StoreSchema::quote(table.name), entityCondition(fetch, mapping.readsIndexedColumn()));
    QVariantList bindings;
    if (!translation.where.isEmpty()) {
        sql += QStringLiteral(" AND (%1)").arg(translation.where);
        bindings = translation.bindings;
    }
    sqlite3_stmt *statement = prepare(sql, error);
    if (!statement)
        return -2;
    Bound bound(statement);
    for (qsizetype i = 0; i < bindings.size(); ++i)
        bindValue(statement, int(i + 1), bindings[i]);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        fail(error, QStringLiteral("Could not count %1").arg(fetch.entity->name()), 134070);
        return -2;
    }
    qint64 count = sqlite3_column_int64(statement, 0);
    // Offset and limit are applied to the number itself: 25 matches with offset 10 and limit 10
    // give 15 and then 10, and an offset of 30 gives 0, not -5.
    if (fetch.offset > 0)
        count = std::max<qint64>(0, count - fetch.offset);
    if (fetch.limit > 0)
        count = std::min<qint64>(count, fetch.limit);
    return count;
}

// False has two meanings: with the error set the read failed, without it the row is gone or
// belongs to an entity the model does not know.
bool SQLiteStore::loadRow(StoreRowRef ref, StoreRow &row, Error *error)
{
    const EntityDescription *root = ref.entity->rootEntity();
    const QString sql = QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.Z_PK = ?")
                            .arg(selectList(root), StoreSchema::quote(_schema->table(root).name));
    sqlite3_stmt *statement = prepare(sql, error);
    if (!statement)
        return false;
    Bound bound(statement);
    sqlite3_bind_int64(statement, 1, ref.pk);
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW)
        return readRow(statement, root, row);
    if (step != SQLITE_DONE)
        fail(error, QStringLiteral("Could not read %1").arg(ref.entity->name()), 134070);
    return false;
}

// Reads the members of one owner in their order. The storage of the relationship decides the
// query, and each query answers the member's key first and its entity number second. On failure
// the members read so far are returned with the error set, so an empty list alone does not tell
// success.
QList<StoreRowRef> SQLiteStore::loadToMany(StoreRowRef owner, const RelationshipDescription *relationship, Error *error)
{
    QList<StoreRowRef> members;
    QString sql;
    const EntityDescription *destination = relationship->destinationEntity;
    const EntityDescription *destinationRoot = destination->rootEntity();
    bool withEntity = true;
    switch (relationship->storage()) {
    case RelationshipDescription::Storage::ForeignKey:
        // A to-one relationship has no member list; its target arrives with the row itself, in
        // toOne.
        return members;
    case RelationshipDescription::Storage::InverseForeignKey: {
        const RelationshipDescription *inverse = relationship->inverseRelationship;
        sql = QStringLiteral("SELECT Z_PK, Z_ENT FROM %1 WHERE %2 = ?")
                  .arg(StoreSchema::quote(_schema->table(destinationRoot).name), StoreSchema::quote(inverse->name));
        // Where the members' table records the owner's entity beside its key, both have to match.
        // The number is written into the text, so the cache holds one statement per entity of
        // owners.
        if (_schema->table(relationship->entity->rootEntity()).root
            && _schema->table(destinationRoot).columnIndex.contains(StoreSchema::foreignKeyEntityColumn(inverse)))
            sql += QStringLiteral(" AND %1 = %2")
                       .arg(StoreSchema::quote(StoreSchema::foreignKeyEntityColumn(inverse)))
                       .arg(owner.entity->entityId());
        // Z_PK settles equal or missing positions, so that repeated reads give the same order.
        sql += relationship->isOrdered()
                   ? QStringLiteral(" ORDER BY %1, Z_PK").arg(StoreSchema::quote(StoreSchema::orderColumn(relationship)))
                   : QStringLiteral(" ORDER BY Z_PK");
        break;
    }
    case RelationshipDescription::Storage::JoinTable:
        // Rows with equal Z_ORDER follow by rowid, the order in which they were inserted.
        sql = QStringLiteral("SELECT Z_DST, Z_DST_ENT FROM %1 WHERE Z_SRC = ? ORDER BY Z_ORDER, rowid")
                  .arg(StoreSchema::quote(StoreSchema::joinTableName(relationship)));
        break;
    case RelationshipDescription::Storage::InverseJoinTable: {
        // The members are the rows whose owning relationship holds this object; their entity
        // is read from their own table.
        const QString join = StoreSchema::joinTableName(relationship->inverseRelationship);
        // The last insert is either the position kept for this side or nothing, which leaves rowid
        // alone to order the members.
        sql = QStringLiteral("SELECT j.Z_SRC, t.Z_ENT FROM %1 j JOIN %2 t ON t.Z_PK = j.Z_SRC WHERE j.Z_DST = ? ORDER BY %3j.rowid")
                  .arg(StoreSchema::quote(join), StoreSchema::quote(_schema->table(destinationRoot).name),
                       StoreSchema::joinKeepsInverseOrder(relationship->inverseRelationship) ? QStringLiteral("j.Z_INV_ORDER, ")
                                                                                            : QString());
        break;
    }
    }
    sqlite3_stmt *statement = prepare(sql, error);
    if (!statement)
        return members;
    Bound bound(statement);
    sqlite3_bind_int64(statement, 1, owner.pk);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        // Starts as the declared destination and is narrowed to the entity whose number the row
        // carries, if the model knows it.
        StoreRowRef ref{destination, sqlite3_column_int64(statement, 0)};
        if (withEntity) {
            const int id = sqlite3_column_int(statement, 1);
            for (const EntityDescription *candidate : destination->selfAndSubentities())
                if (candidate->entityId() == id)
                    ref.entity = candidate;
        }
        members << ref;
    }
    if (step != SQLITE_DONE)
        fail(error, QStringLiteral("Could not read the relationship %1").arg(relationship->name), 134070);
    return members;
}

// Reads many rows in few queries: the keys are grouped by hierarchy and then cut by keyBatches().
// The result does not follow the order of refs; null references are skipped and rows that no
// longer exist are left out. On failure the rows read so far come back with the error set.
QList<StoreRow> SQLiteStore::loadRows(const QList<StoreRowRef> &refs, Error *error, const PredicatePtr &mayMatch)
{
    QList<StoreRow> rows;
    QHash<const EntityDescription *, QList<qint64>> keysByRoot;
    for (const StoreRowRef &ref : refs)
        if (!ref.isNull())
            keysByRoot[ref.entity->rootEntity()] << ref.pk;
    for (auto it = keysByRoot.cbegin(); it != keysByRoot.cend(); ++it) {
        const EntityDescription *root = it.key();
        // The condition narrows the rows only where SQL can say it for the rows' entity; a
        // condition it can say only in part still answers every matching row.
        PredicateSqlTranslation condition;
        if (mayMatch) {
            // Made for the root, because one query serves rows of different entities of the
            // hierarchy; the condition's key paths are looked up there.
            SqlMapping mapping(root);
            condition = mayMatch->toSql(mapping);
        }
        for (const QList<qint64> &batch : keyBatches(it.value())) {
            QString sql = QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.Z_PK IN (%3)")
                              .arg(selectList(root), StoreSchema::quote(_schema->table(root).name), placeholders(batch.size()));
            if (!condition.where.isEmpty())
                sql += QStringLiteral(" AND (%1)").arg(condition.where);
            sqlite3_stmt *statement = prepare(sql, error);
            if (!statement)
                return rows;
            Bound bound(statement);
            for (qsizetype i = 0; i < batch.size(); ++i)
                sqlite3_bind_int64(statement, int(i + 1), batch[i]);
            // The keys fill the first marks and the condition's values follow: after a batch of 8
            // its first value is parameter 9.
            if (!condition.where.isEmpty())
                for (qsizetype i = 0; i < condition.bindings.size(); ++i)
                    bindValue(statement, int(batch.size() + i + 1), condition.bindings[i]);
            int step;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                StoreRow row;
                if (readRow(statement, root, row))
                    rows << std::move(row);
            }
            if (step != SQLITE_DONE) {
                fail(error, QStringLiteral("Could not read %1").arg(root->name()), 134070);
                return rows;
            }
        }
    }
    return rows;
}

// Does for many owners what loadToMany() does for one and has to give the same members in the same
// order, so a change to the queries of one belongs in the other too. The result maps the owner's
// key to its members.
QHash<qint64, QList<StoreRowRef>> SQLiteStore::loadToManyOfOwners(const QList<StoreRowRef> &owners,
                                                                  const RelationshipDescription *relationship, Error *error)
{
    QHash<qint64, QList<StoreRowRef>> members;
    QList<qint64> keys;
    for (const StoreRowRef &owner : owners) {
        if (owner.isNull() || members.contains(owner.pk))
            continue;
        // The empty list marks the key as seen, so that a repeated owner is asked for once, and it
        // stays as the answer for an owner without members.
        members.insert(owner.pk, {});
        keys << owner.pk;
    }
    if (keys.isEmpty())
        return members;
    const EntityDescription *destination = relationship->destinationEntity;
    const EntityDescription *destinationRoot = destination->rootEntity();
    // Each query answers (owner, member, member's entity), ordered by owner and then as the
    // single owner's query orders its members.
    QString sql;
    switch (relationship->storage()) {
    case RelationshipDescription::Storage::ForeignKey:
        return members;
    case RelationshipDescription::Storage::InverseForeignKey: {
        const RelationshipDescription *inverse = relationship->inverseRelationship;
        const QString entityColumn = StoreSchema::foreignKeyEntityColumn(inverse);
        const bool byEntity = _schema->table(relationship->entity->rootEntity()).root
                              && _schema->table(destinationRoot).columnIndex.contains(entityColumn);
        // The members are told apart by their owner's entity as well: owners of several
        // entities are read owner by owner.
        if (byEntity && std::any_of(owners.cbegin(), owners.cend(),
                                    [&](const StoreRowRef &owner) { return owner.entity != owners.first().entity; }))
            return PersistentStore::loadToManyOfOwners(owners, relationship, error);
        // %3 is replaced by itself, so that it survives until the loop below puts in the marks:
        // the batches differ in size while the rest of the text stays the same.
        sql = QStringLiteral("SELECT %1, Z_PK, Z_ENT FROM %2 WHERE %1 IN (%3)")
                  .arg(StoreSchema::quote(inverse->name), StoreSchema::quote(_schema->table(destinationRoot).name),
                       QStringLiteral("%3"));
        if (byEntity)
            sql += QStringLiteral(" AND %1 = %2").arg(StoreSchema::quote(entityColumn)).arg(owners.first().entity->entityId());
        sql += relationship->isOrdered() ? QStringLiteral(" ORDER BY %1, %2, Z_PK")
                                               .arg(StoreSchema::quote(inverse->name),
                                                    StoreSchema::quote(StoreSchema::orderColumn(relationship)))
                                         : QStringLiteral(" ORDER BY %1, Z_PK").arg(StoreSchema::quote(inverse->name));
        break;
    }
    case RelationshipDescription::Storage::JoinTable:
        sql = QStringLiteral("SELECT Z_SRC, Z_DST, Z_DST_ENT FROM %1 WHERE Z_SRC IN (%3) ORDER BY Z_SRC, Z_ORDER, rowid")
                  .arg(StoreSchema::quote(StoreSchema::joinTableName(relationship)));
        break;
    case RelationshipDescription::Storage::InverseJoinTable: {
        const QString join = StoreSchema::joinTableName(relationship->inverseRelationship);
        sql = QStringLiteral("SELECT j.Z_DST, j.Z_SRC, t.Z_ENT FROM %1 j JOIN %2 t ON t.Z_PK = j.Z_SRC WHERE j.Z_DST IN (%3) "
                             "ORDER BY j.Z_DST, %4j.rowid")
                  .arg(StoreSchema::quote(join), StoreSchema::quote(_schema->table(destinationRoot).name), QStringLiteral("%3"),
                       StoreSchema::joinKeepsInverseOrder(relationship->inverseRelationship) ? QStringLiteral("j.Z_INV_ORDER, ")
                                                                                            : QString());
        break;
    }
    }
    for (const QList<qint64> &batch : keyBatches(keys)) {
        sqlite3_stmt *statement = prepare(QString(sql).replace(QStringLiteral("%3"), placeholders(batch.size())), error);
        if (!statement)
            return members;
        Bound bound(statement);
        for (qsizetype i = 0; i < batch.size(); ++i)
            sqlite3_bind_int64(statement, int(i + 1), batch[i]);
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            StoreRowRef ref{destination, sqlite3_column_int64(statement, 1)};
            const int id = sqlite3_column_int(statement, 2);
            for (const EntityDescription *candidate : destination->selfAndSubentities())
                if (candidate->entityId() == id)
                    ref.entity = candidate;
            // The owner's key is in the first column. A key is in one batch only, and the repeats
            // that fill a batch up match once, so no member is added twice.
            members[sqlite3_column_int64(statement, 0)] << ref;
        }
        if (step != SQLITE_DONE) {
            fail(error, QStringLiteral("Could not read the relationship %1").arg(relationship->name), 134070);
            return members;
        }
    }
    return members;
}

// Reads one column of one row, which is the way to the value of a lazily loaded attribute that
// readRow() left out. An invalid variant may stand for a stored NULL as well as for a row that is
// gone.
QVariant SQLiteStore::loadAttribute(StoreRowRef ref, const AttributeDescription *attribute, Error *error)
{
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                            .arg(StoreSchema::quote(attribute->name), StoreSchema::quote(_schema->table(ref.entity).name));
    sqlite3_stmt *statement = prepare(sql, error);
    if (!statement)
        return {};
    Bound bound(statement);
    sqlite3_bind_int64(statement, 1, ref.pk);
    if (sqlite3_step(statement) != SQLITE_ROW)
        return {};
    return StoreSchema::fromSqlValue(attribute, columnValue(statement, 0));
}

// Returns the first of count consecutive keys, or 0 on failure. With 40 as the highest row and 45
// recorded, a request for 3 records 48 and returns 46, which stands for 46, 47 and 48. The record
// keeps the key of a deleted last row from coming back; the table's own maximum covers rows the
// record does not know. A hierarchy shares its keys, since it shares its table.
qint64 SQLiteStore::allocatePrimaryKeys(const EntityDescription *entity, qint64 count, Error *error)
{
    // Called inside the save's write transaction: the highest key in use is read from the table
    // itself and the primary-key table, so two coordinators on one file never hand out one key twice.
    const EntityDescription *root = entity->rootEntity();
    // max() over an empty table answers one row with NULL, which reads as 0, so the first key
    // handed out is 1.
    qint64 max = 0;
    {
        sqlite3_stmt *statement = prepare(QStringLiteral("SELECT max(Z_PK) FROM %1").arg(StoreSchema::quote(root->name())), error);
        if (!statement)
            return 0;
        Bound bound(statement);
        if (sqlite3_step(statement) == SQLITE_ROW)
            max = sqlite3_column_int64(statement, 0);
    }
    {
        sqlite3_stmt *statement = prepare(QStringLiteral("SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = ?"), error);
        if (!statement)
            return 0;
        Bound bound(statement);
        bindValue(statement, 1, root->name());
        if (sqlite3_step(statement) == SQLITE_ROW)
            max = std::max<qint64>(max, sqlite3_column_int64(statement, 0));
    }
    sqlite3_stmt *statement = prepare(QStringLiteral("INSERT OR REPLACE INTO Z_PRIMARYKEY (Z_NAME, Z_MAX) VALUES (?, ?)"), error);
    if (!statement)
        return 0;
    Bound bound(statement);
    bindValue(statement, 1, root->name());
    sqlite3_bind_int64(statement, 2, max + count);
    if (sqlite3_step(statement) != SQLITE_DONE) {
        fail(error, QStringLiteral("Could not hand out primary keys"));
        return 0;
    }
    return max + 1;
}

// Hands out keys ahead of a save. They count as used once this has committed, so keys that end up
// in no row leave a gap. It cannot run while this connection is in a transaction, since SQLite
// does not nest BEGIN.
qint64 SQLiteStore::reservePrimaryKeys(const EntityDescription *entity, qint64 count, Error *error)
{
    if (_readOnly) {
        setError(error, Error(Error::CocoaDomain, ValidationError::PersistentStoreSaveError,
                              {{Error::LocalizedDescriptionKey, QStringLiteral("The store is read-only")},
                               {Error::FilePathKey, _url.toLocalFile()}}));
        return 0;
    }
    // A write transaction of its own, so that a save through another connection cannot take the
    // same keys between reading the highest and recording the new one.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return 0;
    const qint64 first = allocatePrimaryKeys(entity, count, error);
    if (first == 0 || !exec(QStringLiteral("COMMIT"), error)) {
        // Run directly instead of through exec(), so that the error already set stays as it is. A
        // COMMIT that fails as busy leaves the transaction open, so it needs the ROLLBACK too.
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    return first;
}

// Writes one save in one transaction: keys for new objects, their rows, changed rows, deletions,
// and then the to-many lists, once the rows they name are in place. A failing step undoes
// everything through failWith(); version conflicts are collected and reported together.
bool SQLiteStore::save(const StoreSaveRequest &request, Error *error)
{
    if (_readOnly)
        return setError(error, Error(Error::CocoaDomain, ValidationError::PersistentStoreSaveError,
                                     {{Error::LocalizedDescriptionKey, QStringLiteral("The store is read-only")},
                                      {Error::FilePathKey, _url.toLocalFile()}}));
    // Takes the write lock at once. With a plain BEGIN it would be taken at the first write, and
    // another connection could commit between the reading of the highest key and that write.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    // The object being written, which failWith() names in the error; null while no single object
    // is concerned.
    ManagedObject *current = nullptr;
    QList<ManagedObject *> conflicts;
    // Ends the save with an error, which is built first because the ROLLBACK would replace the
    // connection's message.
    auto failWith = [&](const QString &what) {
        Error failure = sqliteError(_db, what, ValidationError::PersistentStoreSaveError, _url.toLocalFile());
        if (current) {
            QVariantMap info = failure.userInfo();
            info.insert(ValidationError::ObjectKey, toVariant(current->shared_from_this()));
            info.insert(ValidationError::AffectedObjectsKey, QVariant::fromValue(ObjectList{current->shared_from_this()}));
            failure = Error(failure.domain(), failure.code(), info);
        }
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return setError(error, failure);
    };
    auto step = [&](sqlite3_stmt *statement) { return sqlite3_step(statement) == SQLITE_DONE; };

    // Keys of new rows, per hierarchy, inside this transaction: in the order the objects were
    // inserted, and the hierarchies in the order they first appear, so that the same edits give
    // the same keys and the same file.
    QList<const EntityDescription *> roots;
    QHash<const EntityDescription *, QList<ManagedObject *>> newRows;
    // Held by reference, so the keys entered here are still there after save() has returned.
    QHash<const ManagedObject *, qint64> &assigned = ManagedObject::Internals::assignedKeys(request);
    for (ManagedObject *object : request.inserted) {
        // A new object that took its permanent identifier before the save keeps its key.
        if (!object->objectID()->isTemporaryID()) {
            assigned.insert(object, object->objectID()->primaryKey());
            continue;
        }
        const EntityDescription *root = object->entity()->rootEntity();
        if (!newRows.contains(root))
            roots << root;
        newRows[root] << object;
    }
    for (const EntityDescription *root : std::as_const(roots)) {
        const QList<ManagedObject *> &objects = newRows[root];
        // One call per hierarchy reserves a run of keys: five new objects with 46 as the first get
        // 46 to 50, in the order they were inserted.
        const qint64 first = allocatePrimaryKeys(root, objects.size(), error);
        if (first == 0)
            return failWith(QStringLiteral("Could not hand out primary keys"));
        for (qsizetype i = 0; i < objects.size(); ++i)
            assigned.insert(objects[i], first + i);
    }
    // The key of an object that a row refers to. Keys assigned in this save are looked up first,
    // because a new object still carries a temporary identifier at this point. 0 stands for no
    // object or for one without a key.
    auto keyOf = [&](const ManagedObject *object) -> qint64 {
        if (!object)
            return 0;
        if (auto found = assigned.constFind(object); found != assigned.cend())
            return *found;
        return object->objectID()->isTemporaryID() ? 0 : object->objectID()->primaryKey();
    };

    // Writes the object's own columns: attributes, to-one keys and the entity numbers beside them.
    // To-many lists wait for writeToMany(). Columns and values are gathered in step, since only
    // their position ties a mark to its value.
    auto writeRow = [&](ManagedObject *object, bool insert) -> bool {
        current = object;
        const EntityDescription *entity = object->entity();
        const StoreSchema::Table &table = _schema->table(entity);
        QStringList columns;
        QVariantList values;
        for (qsizetype i = 0; i < entity->attributes().size(); ++i) {
            const AttributeDescription *attribute = entity->attributes()[i];
            if (!ManagedObject::Internals::attributeLoaded(*object, int(i)))
                continue; // never read, so never changed
            columns << StoreSchema::quote(attribute->name);
            values << StoreSchema::toSqlValue(attribute, ManagedObject::Internals::attribute(*object, int(i)));
        }
        for (qsizetype i = 0; i < entity->relationships().size(); ++i) {
            const RelationshipDescription *relationship = entity->relationships()[i];
            if (relationship->toMany)
                continue;
            // A target that this same save inserts has its key already, even if its row is written
            // later, because the keys were all assigned before the first row.
            const ManagedObject *target = ManagedObject::Internals::toOne(*object, int(i));
            columns << StoreSchema::quote(relationship->name);
            values << (target ? QVariant(keyOf(target)) : QVariant());
            if (table.columnIndex.contains(StoreSchema::foreignKeyEntityColumn(relationship))) {
                columns << StoreSchema::quote(StoreSchema::foreignKeyEntityColumn(relationship));
                values << (target ? QVariant(qint64(target->entity()->entityId())) : QVariant());
            }
        }
        QString sql;
        if (insert) {
            // Prepended last to first, so the names begin with Z_PK, Z_ENT, Z_OPT and the values
            // with key, entity number and 1, the version of a new row.
            columns.prepend(QStringLiteral("Z_OPT"));
            columns.prepend(QStringLiteral("Z_ENT"));
            columns.prepend(QStringLiteral("Z_PK"));
            values.prepend(qint64(1));
            values.prepend(qint64(entity->entityId()));
            values.prepend(keyOf(object));
            QStringList marks;
            for (qsizetype i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(StoreSchema::quote(table.name), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        } else {
            // The version is raised in SQL and takes no mark, so the first value still belongs to
            // the first gathered column. The key, and the expected version if there is one, follow
            // at the end.
            QStringList sets{QStringLiteral("Z_OPT = Z_OPT + 1")};
            for (const QString &column : std::as_const(columns))
                sets << column + QStringLiteral(" = ?");
            values << keyOf(object);
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?").arg(StoreSchema::quote(table.name), sets.join(QStringLiteral(", ")));
            // If the object was read at version 4, only a row still at 4 is updated, and it
            // becomes 5. When another save has already made it 5, no row matches and the count of
            // changes below is 0.
            if (request.checkVersions) {
                sql += QStringLiteral(" AND Z_OPT = ?");
                values << ManagedObject::Internals::version(*object);
            }
        }
        sqlite3_stmt *statement = prepare(sql, error);
        if (!statement)
            return false;
        Bound bound(statement);
        for (qsizetype i = 0; i < values.size(); ++i)
            bindValue(statement, int(i + 1), values[i]);
        if (!step(statement))
            return false;
        // An UPDATE that succeeds without changing a row means that the row is gone or, with
        // versions checked, no longer the one that was read. It is noted rather than failed here,
        // so that the error can list the conflicts of the whole save.
        if (!insert && sqlite3_changes(_db) == 0)
            conflicts << object;
        return true;
    };

    // Writes the to-many lists that are loaded and have changed. The side that keeps a join table
    // replaces its rows; the other side updates only its positions in them. An ordered list held
    // by the members' key stores positions in the members' rows. An unordered one has nothing to
    // write, as the members' own rows hold the key.
    auto writeToMany = [&](ManagedObject *object) -> bool {
        current = object;
        const EntityDescription *entity = object->entity();
        for (qsizetype i = 0; i < entity->relationships().size(); ++i) {
            const RelationshipDescription *relationship = entity->relationships()[i];
            if (!relationship->toMany)
                continue;
            const ManagedObjectList *members = ManagedObject::Internals::toMany(*object, int(i));
            if (!members || !ManagedObject::Internals::toManyChanged(*object, int(i)))
                continue;
            const auto storage = relationship->storage();
            if (storage == RelationshipDescription::Storage::JoinTable) {
                const QString join = StoreSchema::quote(StoreSchema::joinTableName(relationship));
                // Rows are written anew for the owner; the members' own order of their owners
                // (the other side) survives: kept from the old rows, or read from the member.
                const bool inverseOrder = StoreSchema::joinKeepsInverseOrder(relationship);
                // Maps a member's key to the place this object has in the member's own list, read
                // before the rows that hold it are deleted.
                QHash<qint64, qint64> keptInverseOrder;
                if (inverseOrder) {
                    sqlite3_stmt *read = prepare(QStringLiteral("SELECT Z_DST, Z_INV_ORDER FROM %1 WHERE Z_SRC = ?").arg(join), error);
                    if (!read)
                        return false;
                    Bound bound(read);
                    sqlite3_bind_int64(read, 1, keyOf(object));
                    while (sqlite3_step(read) == SQLITE_ROW)
                        if (sqlite3_column_type(read, 1) != SQLITE_NULL)
                            keptInverseOrder.insert(sqlite3_column_int64(read, 0), sqlite3_column_int64(read, 1));
                }
                // Replacing the owner's rows covers members that were added, removed or moved
                // without a comparison of the old and new lists.
                sqlite3_stmt *remove = prepare(QStringLiteral("DELETE FROM %1 WHERE Z_SRC = ?").arg(join), error);
                if (!remove)
                    return false;
                {
                    // The inner block resets the DELETE before the next prepare(), which may clear
                    // the cache: a Bound must not outlive the statement it resets.
                    Bound bound(remove);
                    sqlite3_bind_int64(remove, 1, keyOf(object));
                    if (!step(remove))
                        return false;
                }
                // One statement serves the whole loop. Between two rounds it is reset and counts
                // as not busy, so nothing in the loop may call prepare().
                sqlite3_stmt *add = prepare(
                    inverseOrder ? QStringLiteral("INSERT INTO %1 (Z_SRC, Z_DST, Z_DST_ENT, Z_ORDER, Z_INV_ORDER) "
                                                  "VALUES (?, ?, ?, ?, ?)").arg(join)
                                 : QStringLiteral("INSERT INTO %1 (Z_SRC, Z_DST, Z_DST_ENT, Z_ORDER) VALUES (?, ?, ?, ?)").arg(join),
                    error);
                if (!add)
                    return false;
                for (qsizetype m = 0; m < members->size(); ++m) {
                    const ManagedObject *member = members->at(m).get();
                    // The member is deleted in this same save, so a row for it would point at
                    // nothing. Positions keep their gap: with the second of three members left
                    // out, 0 and 2 are stored, and only their order counts.
                    if (ManagedObject::Internals::isDeletedForSave(*member))
                        continue;
                    Bound bound(add);
                    sqlite3_bind_int64(add, 1, keyOf(object));
                    sqlite3_bind_int64(add, 2, keyOf(member));
                    sqlite3_bind_int64(add, 3, member->entity()->entityId());
                    sqlite3_bind_int64(add, 4, m);
                    if (inverseOrder) {
                        // The index in the member's own list wins when that list is loaded,
                        // because it has the unsaved changes of order; the old row knows only the
                        // last save. With neither, the position stays -1.
                        qint64 position = keptInverseOrder.value(keyOf(member), -1);
                        const int inverseIndex = member->entity()->relationshipIndex(relationship->inverseName);
                        const ManagedObjectList *owners =
                            inverseIndex < 0 ? nullptr : ManagedObject::Internals::toMany(*member, inverseIndex);
                        if (owners)
                            for (qsizetype o = 0; o < owners->size(); ++o)
                                if (owners->at(o).get() == object)
                                    position = o;
                        // A member whose list was never read takes the owner last.
                        if (position < 0)
                            sqlite3_bind_int64(add, 5, std::numeric_limits<qint32>::max());
                        else
                            sqlite3_bind_int64(add, 5, position);
                    }
                    if (!step(add))
                        return false;
                }
            } else if (storage == RelationshipDescription::Storage::InverseJoinTable
                       && StoreSchema::joinKeepsInverseOrder(relationship->inverseRelationship)) {
                // Only positions are written here, as the rows belong to the other side's list. If
                // that side comes later, its new rows do not exist yet and the UPDATE finds none,
                // but its insert then takes the position from this object's list. So it does not
                // matter which side is written first.
                const QString sql = QStringLiteral("UPDATE %1 SET Z_INV_ORDER = ? WHERE Z_DST = ? AND Z_SRC = ?")
                                        .arg(StoreSchema::quote(StoreSchema::joinTableName(relationship->inverseRelationship)));
                sqlite3_stmt *statement = prepare(sql, error);
                if (!statement)
                    return false;
                for (qsizetype m = 0; m < members->size(); ++m) {
                    if (ManagedObject::Internals::isDeletedForSave(*members->at(m)))
                        continue;
                    Bound bound(statement);
                    sqlite3_bind_int64(statement, 1, m);
                    sqlite3_bind_int64(statement, 2, keyOf(object));
                    sqlite3_bind_int64(statement, 3, keyOf(members->at(m).get()));
                    if (!step(statement))
                        return false;
                }
            } else if (storage == RelationshipDescription::Storage::InverseForeignKey && relationship->isOrdered()) {
                // The members' key column is written with the members' own rows; this sets only
                // the position. The statement leaves Z_OPT alone, so a new order by itself does
                // not raise the version of the members.
                const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE Z_PK = ?")
                                        .arg(StoreSchema::quote(_schema->table(relationship->destinationEntity).name),
                                             StoreSchema::quote(StoreSchema::orderColumn(relationship)));
                sqlite3_stmt *statement = prepare(sql, error);
                if (!statement)
                    return false;
                for (qsizetype m = 0; m < members->size(); ++m) {
                    Bound bound(statement);
                    sqlite3_bind_int64(statement, 1, m);
                    sqlite3_bind_int64(statement, 2, keyOf(members->at(m).get()));
                    if (!step(statement))
                        return false;
                }
            }
        }
        return true;
    };

    // New rows come before changed ones, so a changed row that now points at a new object finds it
    // in place. Deletions follow when the changed rows have let go of what is deleted.
    for (ManagedObject *object : request.inserted)
        if (!writeRow(object, true))
            return failWith(QStringLiteral("Could not insert a %1").arg(object->entity()->name()));
    for (ManagedObject *object : request.updated)
        if (!writeRow(object, false))
            return failWith(QStringLiteral("Could not update a %1").arg(object->entity()->name()));
    for (ManagedObject *object : request.deleted) {
        current = object;
        // With versions checked, a row that another save has changed since it was read is not
        // deleted but listed as a conflict. A row that is already gone is listed as well.
        QString sql = QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(StoreSchema::quote(_schema->table(object->entity()).name));
        if (request.checkVersions)
            sql += QStringLiteral(" AND Z_OPT = ?");
        sqlite3_stmt *statement = prepare(sql, error);
        if (!statement)
            return failWith(QStringLiteral("Could not delete"));
        Bound bound(statement);
        sqlite3_bind_int64(statement, 1, keyOf(object));
        if (request.checkVersions)
            sqlite3_bind_int64(statement, 2, ManagedObject::Internals::version(*object));
        if (!step(statement))
            return failWith(QStringLiteral("Could not delete a %1").arg(object->entity()->name()));
        if (sqlite3_changes(_db) == 0)
            conflicts << object;
    }
    // Tested before the to-many lists are written, so that no join rows are made for a save that
    // is going to be undone.
    if (!conflicts.isEmpty()) {
        // Another save changed or deleted these rows since they were read: nothing is written.
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        ObjectList list;
        for (ManagedObject *object : std::as_const(conflicts))
            list << object->shared_from_this();
        return setError(error, Error(Error::CocoaDomain, ValidationError::ManagedObjectMergeError,
                                     {{Error::LocalizedDescriptionKey,
                                       QStringLiteral("Another save changed %1 of the objects meanwhile").arg(list.size())},
                                      {ValidationError::ConflictListKey, QVariant::fromValue(list)}}));
    }
    for (ManagedObject *object : request.inserted)
        if (!writeToMany(object))
            return failWith(QStringLiteral("Could not write the relationships of a %1").arg(object->entity()->name()));
    for (ManagedObject *object : request.updated)
        if (!writeToMany(object))
            return failWith(QStringLiteral("Could not write the relationships of a %1").arg(object->entity()->name()));
    // From here on a failure concerns the save as a whole, and its error names no object.
    current = nullptr;
    // Part of the same transaction, so rows and metadata change together or not at all.
    if (request.writeMetadata && !writeMetadata(metadataForWriting(), error))
        return failWith(QStringLiteral("Could not write the metadata"));
    // The checkpointer's hook runs within this call, on this thread, once the commit has happened;
    // a long log is therefore copied before save() returns.
    if (sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failWith(QStringLiteral("Could not commit the save"));
    return true;
}

// ---- Without a coordinator ----

QVariantMap SQLiteStore::metadataForFile(const QString &path, Error *error)
{
    // Reads the metadata over a short read-only connection, so neither a model nor a loaded store
    // is needed. A missing file, one that cannot be opened and one without a metadata row each set
    // the error and give an empty map.
    if (!QFileInfo::exists(path)) {
        setError(error, Error(Error::CocoaDomain, ValidationError::FileReadNoSuchFileError,
                              {{Error::LocalizedDescriptionKey, QStringLiteral("The store file does not exist")},
                               {Error::FilePathKey, path}}));
        return {};
    }
    sqlite3 *db = nullptr;
    QVariantMap metadata;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Z_PLIST FROM Z_METADATA LIMIT 1", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            metadata = decodeMetadata(columnValue(statement, 0).toByteArray());
        } else {
            setError(error, sqliteError(db, QStringLiteral("The file is not a store"),
                                        ValidationError::PersistentStoreInvalidTypeError, path));
        }
        sqlite3_finalize(statement);
    } else {
        setError(error, sqliteError(db, QStringLiteral("Could not open the store"), 134070, path));
    }
    sqlite3_close_v2(db);
    return metadata;
}

// Replaces the metadata of a file without loading a store. The old map is read first, which shows
// that the file is a store and supplies the keys the caller cannot change. Other old entries that
// the new map does not repeat are dropped.
bool SQLiteStore::setMetadataForFile(const QVariantMap &metadata, const QString &path, Error *error)
{
    Error readError;
    const QVariantMap old = metadataForFile(path, &readError);
    if (readError)
        return setError(error, readError);
    // If the caller brings an identifier of its own, the file's value still wins; a key the file
    // lacks is taken as the caller gave it.
    QVariantMap merged = metadata;
    // The store's own keys stay as the store wrote them.
    for (const QString &key : {StoreUUIDKey, StoreTypeKey, StoreModelVersionHashKey, StoreModelVersionIdentifiersKey})
        if (old.contains(key))
            merged.insert(key, old.value(key));
    sqlite3 *db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *statement = nullptr;
        // The new row has the same Z_VERSION of 1 as the old one, which therefore has to go first.
        // The transaction brings it back if the insert or the commit fails.
        ok = sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM Z_METADATA", nullptr, nullptr, nullptr) == SQLITE_OK
             && sqlite3_prepare_v2(db, "INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)", -1,
                                   &statement, nullptr) == SQLITE_OK;
        if (ok) {
            bindValue(statement, 1, merged.value(StoreUUIDKey));
            bindValue(statement, 2, encodeMetadata(merged));
            ok = sqlite3_step(statement) == SQLITE_DONE && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        sqlite3_finalize(statement);
        if (!ok) {
            // Set before the ROLLBACK, which would replace the message read here.
            setError(error, sqliteError(db, QStringLiteral("Could not write the metadata"), 134030, path));
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } else {
        setError(error, sqliteError(db, QStringLiteral("Could not open the store"), 134070, path));
    }
    sqlite3_close_v2(db);
    return ok;
}

// Writes a compact copy with VACUUM INTO, which reads through SQLite and so includes what is still
// in the write-ahead log; copying the main file alone would miss that. An existing target is
// removed first, because VACUUM INTO refuses a file that is not empty.
bool SQLiteStore::copyDatabase(const QString &from, const QString &to, Error *error)
{
    QFile::remove(to);
    sqlite3 *db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(from.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &statement, nullptr) == SQLITE_OK) {
            bindValue(statement, 1, to);
            ok = sqlite3_step(statement) == SQLITE_DONE;
        }
        sqlite3_finalize(statement);
    }
    if (!ok)
        setError(error, sqliteError(db, QStringLiteral("Could not copy the store aside"), ValidationError::MigrationError, from));
    sqlite3_close_v2(db);
    return ok;
}

// Copies the pages with SQLite's backup interface into a temporary file beside the target and
// renames it into place at the end, so the target is replaced only by a complete copy. Both paths
// share a directory because a rename works only within one file system.
bool SQLiteStore::backupDatabase(const QString &from, const QString &to, Error *error)
{
    const QString temporary = QFileInfo(to).absolutePath() + QStringLiteral("/.")
                              + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sqlite");
    sqlite3 *source = nullptr;
    sqlite3 *target = nullptr;
    bool ok = false;
    QString what = QStringLiteral("Could not open the store");
    if (sqlite3_open_v2(from.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(source, 10000);
        what = QStringLiteral("Could not back the store up");
        if (sqlite3_open_v2(temporary.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            == SQLITE_OK) {
            if (sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main")) {
                int step;
                // All pages in one step: a writer of this process cannot come in between.
                while ((step = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || step == SQLITE_LOCKED)
                    sqlite3_sleep(50);
                // Both tests are needed: finish can report success for a copy that stopped early,
                // and step tells whether the last page was copied. finish stands first because it
                // has to run in either case to release the backup.
                ok = sqlite3_backup_finish(backup) == SQLITE_OK && step == SQLITE_DONE;
            }
        }
    }
    if (!ok)
        setError(error, sqliteError(target ? target : source, what, ValidationError::MigrationError, from));
    // Both connections are closed before the rename, so the new file is finished and no longer
    // open when it takes the target's name. The error above had to be read from them first.
    sqlite3_close_v2(target);
    sqlite3_close_v2(source);
    if (ok) {
        std::error_code failure;
        std::filesystem::rename(temporary.toStdString(), to.toStdString(), failure);
        if (failure) {
            ok = false;
            setError(error, Error(Error::CocoaDomain, ValidationError::MigrationError,
                                  {{Error::LocalizedDescriptionKey, QStringLiteral("Could not back the store up")},
                                   {Error::FilePathKey, to}}));
        }
    }
    // A failed rename ends up here too, so the temporary file is removed whichever stage failed.
    if (!ok)
        QFile::remove(temporary);
    return ok;
}

// ---- Carrying data into a new layout ----

bool SQLiteStore::dumpFile(const QString &path, const ManagedObjectModel *model, Dump &dump, Error *error,
                           const QStringList &entities)
{
    // Reads a file's rows into memory. The model has to describe the layout the file has now,
    // since table and column names come from it. Entity numbers are turned into names, because the
    // model the rows are written back with may number its entities differently. With entities
    // given, only their rows are read.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        setError(error, sqliteError(db, QStringLiteral("Could not open the store"), ValidationError::MigrationError, path));
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    StoreSchema schema(model);
    bool ok = true;
    // A query that fails clears ok, which the end of the function turns into the error. The
    // callback gets the statement standing on a row and has to copy what it needs before the next
    // step.
    auto query = [&](const QString &sql, const std::function<void(sqlite3_stmt *)> &each) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * 2), &statement, nullptr) != SQLITE_OK) {
            ok = false;
            return;
        }
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            each(statement);
        if (step != SQLITE_DONE)
            ok = false;
        sqlite3_finalize(statement);
    };
    for (const StoreSchema::Table &table : schema.tables()) {
        // A table is skipped when no entity of its hierarchy was asked for. If at least one was,
        // the table is read and its rows are sifted one by one below.
        const auto tableEntities = table.root->selfAndSubentities();
        if (!entities.isEmpty() && std::none_of(tableEntities.cbegin(), tableEntities.cend(), [&](const EntityDescription *entity) {
                return entities.contains(entity->name());
            }))
            continue;
        // There are two leading columns here, so the table's indexes are shifted by 2 and not by 3
        // as in readRow(): a column at index 4 is result column 6. Lazily loaded attributes are
        // selected with their data, so the dump holds them too.
        QStringList columns{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT")};
        for (const StoreSchema::Column &column : table.columns)
            columns << StoreSchema::quote(column.name);
        query(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), StoreSchema::quote(table.name)),
              [&](sqlite3_stmt *statement) {
                  const int entityId = sqlite3_column_int(statement, 1);
                  const EntityDescription *entity = nullptr;
                  for (const EntityDescription *candidate : table.root->selfAndSubentities())
                      if (candidate->entityId() == entityId)
                          entity = candidate;
                  // Rows of an entity that the model does not know or that was not asked for are
                  // left out without an error.
                  if (!entity || (!entities.isEmpty() && !entities.contains(entity->name())))
                      return;
                  Dump::Row row;
                  row.entityName = entity->name();
                  row.pk = sqlite3_column_int64(statement, 0);
                  for (const AttributeDescription *attribute : entity->attributes())
                      row.values.insert(attribute->name,
                                        StoreSchema::fromSqlValue(attribute, columnValue(statement, table.columnIndex.value(attribute->name) + 2)));
                  for (const RelationshipDescription *relationship : entity->relationships()) {
                      if (relationship->toMany)
                          continue;
                      // NULL reads as 0 and means no target. Such a relationship is absent from
                      // toOne, and rewriteFile() then leaves its column out.
                      const qint64 pk = sqlite3_column_int64(statement, table.columnIndex.value(relationship->name) + 2);
                      if (pk == 0)
                          continue;
                      QString target = relationship->destinationEntity->name();
                      const int entityColumn = table.columnIndex.value(StoreSchema::foreignKeyEntityColumn(relationship), -1);
                      if (entityColumn >= 0) {
                          const int id = sqlite3_column_int(statement, entityColumn + 2);
                          for (const EntityDescription *candidate : relationship->destinationEntity->selfAndSubentities())
                              if (candidate->entityId() == id)
                                  target = candidate->name();
                      }
                      row.toOne.insert(relationship->name, {target, pk});
                  }
                  // Positions of ordered to-many lists that are stored in the members' rows. They
                  // are filed under the entity and name of the list, joined by a dot, and then
                  // under the member's key; rewriteFile() looks them up in the same way.
                  for (const StoreSchema::Column &column : table.columns)
                      if (column.kind == StoreSchema::Column::Kind::OrderKey)
                          dump.orderKeys[column.relationship->entity->name() + QLatin1Char('.') + column.relationship->name]
                              .insert(row.pk, sqlite3_column_int64(statement, table.columnIndex.value(column.name) + 2));
                  dump.rows << row;
              });
    }
    // Join rows are read for a full dump only; with a choice of entities the loop ends at once.
    for (const RelationshipDescription *relationship : schema.joinRelationships()) {
        if (!entities.isEmpty())
            break;
        auto &rows = dump.joins[relationship->entity->name() + QLatin1Char('.') + relationship->name];
        const bool inverseOrder = StoreSchema::joinKeepsInverseOrder(relationship);
        // Read by rowid so that rewriteFile() inserts the rows in the same order: rowid settles
        // equal positions when members are read.
        query(QStringLiteral("SELECT Z_SRC, Z_DST, Z_DST_ENT, Z_ORDER%2 FROM %1 ORDER BY rowid")
                  .arg(StoreSchema::quote(StoreSchema::joinTableName(relationship)),
                       inverseOrder ? QStringLiteral(", Z_INV_ORDER") : QString()),
              [&](sqlite3_stmt *statement) {
                  Dump::JoinRow row;
                  row.source = sqlite3_column_int64(statement, 0);
                  row.destination = sqlite3_column_int64(statement, 1);
                  const int id = sqlite3_column_int(statement, 2);
                  row.destinationEntity = relationship->destinationEntity->name();
                  for (const EntityDescription *candidate : relationship->destinationEntity->selfAndSubentities())
                      if (candidate->entityId() == id)
                          row.destinationEntity = candidate->name();
                  row.order = sqlite3_column_int64(statement, 3);
                  // NULL is kept apart from 0: an empty inverseOrder means no position, while 0 is
                  // the first place.
                  if (inverseOrder && sqlite3_column_type(statement, 4) != SQLITE_NULL)
                      row.inverseOrder = sqlite3_column_int64(statement, 4);
                  rows << row;
              });
    }
    if (!ok)
        setError(error, sqliteError(db, QStringLiteral("Could not read the store for its migration"),
                                    ValidationError::MigrationError, path));
    sqlite3_close_v2(db);
    return ok;
}

// Compares two models and returns pairs of table and column if the step between them consists of
// nothing but new plain columns, which addColumnsToFile() can add in place. An empty list means
// either that the layouts differ in another way or that no column is new, so it does not prove the
// models equal.
QList<std::pair<QString, QString>> SQLiteStore::addedColumns(const ManagedObjectModel *from, const ManagedObjectModel *to)
{
    if (!from || !to)
        return {};
    const StoreSchema before(from);
    const StoreSchema after(to);
    if (before.tables().size() != after.tables().size())
        return {};
    // Everything but the tables themselves (indexes, join tables) must be said the same way.
    auto others = [](const StoreSchema &schema) {
        // The statements of entity tables are left out, as new columns change them; join tables,
        // known by their Z_SRC column, stay in. Sorting makes the order of the statements
        // irrelevant.
        QStringList statements;
        for (const QString &statement : schema.createStatements())
            if (!statement.startsWith(QStringLiteral("CREATE TABLE ")) || statement.contains(QStringLiteral("Z_SRC INTEGER")))
                statements << statement;
        statements.sort();
        return statements;
    };
    if (others(before) != others(after))
        return {};
    QList<std::pair<QString, QString>> added;
    // Tables are compared by position, so the same tables in another order count as a difference.
    for (qsizetype t = 0; t < before.tables().size(); ++t) {
        const StoreSchema::Table &old = before.tables()[t];
        const StoreSchema::Table &now = after.tables()[t];
        if (old.name != now.name)
            return {};
        const auto oldEntities = old.root->selfAndSubentities();
        const auto newEntities = now.root->selfAndSubentities();
        if (oldEntities.size() != newEntities.size())
            return {};
        // Rows store their entity as a number in Z_ENT. If the numbers had shifted, existing rows
        // would turn into objects of another entity.
        for (qsizetype e = 0; e < oldEntities.size(); ++e)
            if (oldEntities[e]->name() != newEntities[e]->name() || oldEntities[e]->entityId() != newEntities[e]->entityId())
                return {};
        for (const StoreSchema::Column &column : old.columns) {
            // A column that is gone or has changed its kind or type rules the short way out,
            // because ALTER TABLE ADD COLUMN can only add.
            const int index = now.columnIndex.value(column.name, -1);
            if (index < 0 || now.columns[index].kind != column.kind || now.columns[index].sqlType != column.sqlType)
                return {};
        }
        for (const StoreSchema::Column &column : now.columns) {
            if (old.columnIndex.contains(column.name))
                continue;
            // A column added this way holds NULL in the existing rows, which fits only an optional
            // attribute without a default. Indexed and lazily loaded attributes are not accepted
            // either.
            const AttributeDescription *attribute = column.attribute;
            if (column.kind != StoreSchema::Column::Kind::Attribute || !attribute || !attribute->optional
                || attribute->defaultValue.isValid() || attribute->indexed || attribute->loadsLazily())
                return {};
            added << std::pair{now.name, column.name};
        }
    }
    return added;
}

// Adds the columns, fills them from the dump if one is given, and writes the new metadata in one
// transaction, so other connections see either the old columns with the old metadata or the new
// with the new. The columns are named as addedColumns() returns them, and their types are taken
// from the model.
bool SQLiteStore::addColumnsToFile(const QString &path, const ManagedObjectModel *to, const QList<std::pair<QString, QString>> &columns,
                                   const QVariantMap &metadata, Error *error, const Dump *filled)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        setError(error, sqliteError(db, QStringLiteral("Could not open the store"), ValidationError::MigrationError, path));
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    const StoreSchema schema(to);
    auto exec = [&](const QString &sql) { return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    auto hasColumn = [&](const QString &table, const QString &column) {
        sqlite3_stmt *statement = nullptr;
        bool found = false;
        const QString sql = QStringLiteral("PRAGMA table_info(%1)").arg(StoreSchema::quote(table));
        if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * 2), &statement, nullptr) == SQLITE_OK)
            while (!found && sqlite3_step(statement) == SQLITE_ROW)
                found = columnValue(statement, 1).toString() == column;
        sqlite3_finalize(statement);
        return found;
    };
    bool ok = exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (const auto &[table, column] : columns) {
        if (!ok)
            break;
        // A file that got a column before an interrupted run keeps it.
        if (hasColumn(table, column))
            continue;
        QString type;
        for (const StoreSchema::Table &each : schema.tables())
            if (each.name == table && each.columnIndex.contains(column))
                type = each.columns[each.columnIndex.value(column)].sqlType;
        ok = exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(StoreSchema::quote(table), StoreSchema::quote(column), type));
    }
    if (ok && filled) {
        // Each row that has a value for an added column of its table gets them all in one update.
        struct Update
        {
            const StoreSchema::Table *table = nullptr;
            QStringList columns;
            sqlite3_stmt *statement = nullptr;
        };
        // Keyed by entity name, as that is what a dumped row carries. The entities of one
        // hierarchy get copies of the same Update and so share one statement.
        QHash<QString, Update> updates;
        for (const StoreSchema::Table &table : schema.tables()) {
            Update update{&table, {}, nullptr};
            for (const auto &[name, column] : columns)
                if (name == table.name)
                    update.columns << column;
            if (update.columns.isEmpty())
                continue;
            QStringList assignments;
            for (const QString &column : std::as_const(update.columns))
                assignments << StoreSchema::quote(column) + QStringLiteral(" = ?");
            const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?")
                                    .arg(StoreSchema::quote(table.name), assignments.join(QStringLiteral(", ")));
            // The marks follow the order of update.columns: with two added columns they are
            // parameters 1 and 2, and the key is 3.
            ok = ok && sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * 2), &update.statement, nullptr) == SQLITE_OK;
            for (const EntityDescription *entity : table.root->selfAndSubentities())
                updates.insert(entity->name(), update);
        }
        for (const Dump::Row &row : filled->rows) {
            if (!ok)
                break;
            const auto found = updates.constFind(row.entityName);
            if (found == updates.cend())
                continue;
            const Update &update = found.value();
            // A row without a value for an added column of its table is passed over, since the new
            // columns hold NULL already.
            if (std::none_of(update.columns.cbegin(), update.columns.cend(),
                             [&](const QString &column) { return row.values.value(column).isValid(); }))
                continue;
            for (qsizetype i = 0; i < update.columns.size(); ++i) {
                const StoreSchema::Column &column = update.table->columns[update.table->columnIndex.value(update.columns[i])];
                bindValue(update.statement, int(i + 1), StoreSchema::toSqlValue(column.attribute, row.values.value(update.columns[i])));
            }
            sqlite3_bind_int64(update.statement, int(update.columns.size() + 1), row.pk);
            ok = sqlite3_step(update.statement) == SQLITE_DONE;
            sqlite3_reset(update.statement);
            sqlite3_clear_bindings(update.statement);
        }
        // Several entities can hold the same statement, and finalizing it once for each of them
        // would free it more than once.
        QSet<sqlite3_stmt *> finished;
        for (const Update &update : std::as_const(updates))
            if (!finished.contains(update.statement)) {
                finished.insert(update.statement);
                sqlite3_finalize(update.statement);
            }
    }
    sqlite3_stmt *statement = nullptr;
    // The chain stops at the first failure, so the old metadata is deleted only after columns and
    // values are in place.
    ok = ok && exec(QStringLiteral("DELETE FROM Z_METADATA"))
         && sqlite3_prepare_v2(db, "INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)", -1, &statement, nullptr)
                == SQLITE_OK;
    if (ok) {
        bindValue(statement, 1, metadata.value(StoreUUIDKey));
        bindValue(statement, 2, encodeMetadata(metadata));
        ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    ok = ok && exec(QStringLiteral("COMMIT"));
    // The error is read before the ROLLBACK replaces the message. The ROLLBACK takes back added
    // columns too, since ALTER TABLE is part of the transaction in SQLite.
    if (!ok) {
        setError(error, sqliteError(db, QStringLiteral("Could not migrate the store"), ValidationError::MigrationError, path));
        exec(QStringLiteral("ROLLBACK"));
    }
    sqlite3_close_v2(db);
    return ok;
}

// Replaces the content of the file by the dump, laid out by the model: old tables are dropped and
// new ones created, then rows, join rows, highest keys and metadata go in. This is one
// transaction, so a failure leaves the old content. Entities, attributes and relationships are
// matched by name, so the dump has to carry the names the model uses.
bool SQLiteStore::rewriteFile(const QString &path, const ManagedObjectModel *model, const Dump &dump,
                              const QVariantMap &metadata, Error *error)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        setError(error, sqliteError(db, QStringLiteral("Could not open the store"), ValidationError::MigrationError, path));
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    auto exec = [&](const QString &sql) {
        return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // Rows of a table mostly fill the same columns: each statement is prepared once and used again
    // (a store of a hundred thousand rows took most of its migration preparing them).
    QHash<QString, sqlite3_stmt *> prepared;
    // The table name is quoted here, while column names have to arrive ready for use. The SQL text
    // is the key of the cache, so rows that fill the same columns in the same order share a
    // statement, which is reset at once for the next row.
    auto insert = [&](const QString &table, const QStringList &columns, const QVariantList &values) {
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(StoreSchema::quote(table), columns.join(QStringLiteral(", ")), placeholders(columns.size()));
        sqlite3_stmt *statement = prepared.value(sql);
        if (!statement) {
            if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * 2), &statement, nullptr) != SQLITE_OK)
                return false;
            prepared.insert(sql, statement);
        }
        for (qsizetype i = 0; i < values.size(); ++i)
            bindValue(statement, int(i + 1), values[i]);
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return done;
    };
    auto finalizeAll = [&] {
        for (sqlite3_stmt *statement : std::as_const(prepared))
            sqlite3_finalize(statement);
        prepared.clear();
    };
    bool ok = exec(QStringLiteral("PRAGMA foreign_keys=OFF")) && exec(QStringLiteral("BEGIN IMMEDIATE"));
    // The old tables go; their names come from the file's own catalogue.
    QStringList oldTables;
    if (ok) {
        // The names are collected and the statement finalized before anything is dropped, as
        // SQLite refuses to drop a table while a SELECT is running. SQLite's own tables are left
        // out because they cannot be dropped.
        sqlite3_stmt *statement = nullptr;
        ok = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'", -1,
                                &statement, nullptr) == SQLITE_OK;
        while (ok && sqlite3_step(statement) == SQLITE_ROW)
            oldTables << columnValue(statement, 0).toString();
        sqlite3_finalize(statement);
    }
    for (const QString &table : std::as_const(oldTables))
        ok = ok && exec(QStringLiteral("DROP TABLE %1").arg(StoreSchema::quote(table)));
    StoreSchema schema(model);
    // Dropping a table also drops its indexes, so the new statements do not run into old names.
    QStringList statements = schema.createStatements();
    statements << QStringLiteral("CREATE TABLE Z_PRIMARYKEY (Z_NAME TEXT PRIMARY KEY, Z_MAX INTEGER)")
               << QStringLiteral("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID TEXT, Z_PLIST BLOB)");
    for (const QString &statement : std::as_const(statements))
        ok = ok && exec(statement);
    // The highest key per table, recorded in Z_PRIMARYKEY after the rows so that
    // allocatePrimaryKeys() goes on above them: rows 3, 9 and 4 record 9, and the next key is 10.
    QHash<QString, qint64> maxPk;
    for (const Dump::Row &row : dump.rows) {
        if (!ok)
            break;
        // Rows of an entity the model does not have are left out. References that still lead to
        // them are caught by the check before the commit.
        const EntityDescription *entity = model->entityNamed(row.entityName);
        if (!entity)
            continue;
        const StoreSchema::Table &table = schema.table(entity);
        QStringList columns{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        // A dump carries no row versions, so each row starts again at version 1.
        QVariantList values{row.pk, qint64(entity->entityId()), qint64(1)};
        for (const AttributeDescription *attribute : entity->attributes()) {
            columns << StoreSchema::quote(attribute->name);
            values << StoreSchema::toSqlValue(attribute, row.values.value(attribute->name));
        }
        // A relationship without a target adds no column, so its key takes the column's default.
        for (const RelationshipDescription *relationship : entity->relationships()) {
            if (relationship->toMany || !row.toOne.contains(relationship->name))
                continue;
            const auto target = row.toOne.value(relationship->name);
            columns << StoreSchema::quote(relationship->name);
            values << target.second;
            if (table.columnIndex.contains(StoreSchema::foreignKeyEntityColumn(relationship))) {
                // The number is looked up by name in the new model, as it may differ from the one
                // in the file that was read.
                const EntityDescription *targetEntity = model->entityNamed(target.first);
                columns << StoreSchema::quote(StoreSchema::foreignKeyEntityColumn(relationship));
                values << (targetEntity ? QVariant(qint64(targetEntity->entityId())) : QVariant());
            }
        }
        for (const StoreSchema::Column &column : table.columns) {
            if (column.kind != StoreSchema::Column::Kind::OrderKey)
                continue;
            // This row is the member, so its own key finds its position in the list. Without a
            // recorded position the column is left out.
            const auto positions = dump.orderKeys.value(column.relationship->entity->name() + QLatin1Char('.') + column.relationship->name);
            if (positions.contains(row.pk)) {
                columns << StoreSchema::quote(column.name);
                values << positions.value(row.pk);
            }
        }
        ok = insert(table.name, columns, values);
        maxPk[table.name] = std::max(maxPk.value(table.name), row.pk);
    }
    // Keys go in as they were dumped, since the rows above kept theirs as well. A relationship the
    // dump does not mention gives an empty list, and its new table stays empty.
    for (const RelationshipDescription *relationship : schema.joinRelationships()) {
        const auto rows = dump.joins.value(relationship->entity->name() + QLatin1Char('.') + relationship->name);
        for (const Dump::JoinRow &row : rows) {
            if (!ok)
                break;
            const EntityDescription *destination = model->entityNamed(row.destinationEntity);
            QStringList columns{QStringLiteral("Z_SRC"), QStringLiteral("Z_DST"), QStringLiteral("Z_DST_ENT"),
                                QStringLiteral("Z_ORDER")};
            QVariantList values{row.source, row.destination,
                                destination ? QVariant(qint64(destination->entityId())) : QVariant(), row.order};
            if (StoreSchema::joinKeepsInverseOrder(relationship)) {
                columns << QStringLiteral("Z_INV_ORDER");
                values << (row.inverseOrder ? QVariant(*row.inverseOrder) : QVariant());
            }
            ok = insert(StoreSchema::joinTableName(relationship), columns, values);
        }
    }
    for (auto it = maxPk.cbegin(); it != maxPk.cend() && ok; ++it)
        ok = insert(QStringLiteral("Z_PRIMARYKEY"), {QStringLiteral("Z_NAME"), QStringLiteral("Z_MAX")}, {it.key(), it.value()});
    ok = ok && insert(QStringLiteral("Z_METADATA"), {QStringLiteral("Z_VERSION"), QStringLiteral("Z_UUID"), QStringLiteral("Z_PLIST")},
                      {qint64(1), metadata.value(StoreUUIDKey), encodeMetadata(metadata)});
    // Reached on failure too. These statements are not in the store's cache, so they have to be
    // finalized here, before the connection is closed.
    finalizeAll();
    // Rows that point at rows the new layout no longer has are a fault of the migration step.
    if (ok) {
        // The check answers one row per reference that leads nowhere, so being done at the first
        // step means there is none. It looks at existing rows and works although enforcement is
        // off.
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA foreign_key_check", -1, &statement, nullptr) == SQLITE_OK)
            ok = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
    }
    ok = ok && exec(QStringLiteral("COMMIT"));
    if (!ok) {
        setError(error, sqliteError(db, QStringLiteral("Could not migrate the store"), ValidationError::MigrationError, path));
        exec(QStringLiteral("ROLLBACK"));
    }
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    sqlite3_close_v2(db);
    return ok;
}

} // namespace platform
