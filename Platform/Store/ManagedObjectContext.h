#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/OrderedSet.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/PersistentStore.h"

#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QSet>
#include <QVariantList>

#include <functional>
#include <memory>

namespace platform {

class DispatchQueue;
class PersistentStoreCoordinator;
class UndoManager;
class ManagedObjectContext;
using ManagedObjectContextPtr = std::shared_ptr<ManagedObjectContext>;

// Posted (through NotificationCenter::defaultCenter(), with the context as object) by
// processPendingChanges, once for the changes since the last one. User info: ObjectLists under
// "inserted", "updated", "deleted", "refreshed" and "invalidated" (only the non-empty ones).
inline constexpr QLatin1String ManagedObjectContextObjectsDidChangeNotification{
    "NSManagedObjectContextObjectsDidChangeNotification"};
// Posted after a successful save, with the saved objects under "inserted", "updated" and
// "deleted", and their identifiers (lists of ManagedObjectIDs, for other threads) under
// "insertedObjectIDs", "updatedObjectIDs" and "deletedObjectIDs".
inline constexpr QLatin1String ManagedObjectContextDidSaveNotification{"NSManagedObjectContextDidSaveNotification"};
inline constexpr QLatin1String ManagedObjectContextWillSaveNotification{"NSManagedObjectContextWillSaveNotification"};

namespace ContextKeys {
inline const QString Inserted = QStringLiteral("inserted");
inline const QString Updated = QStringLiteral("updated");
inline const QString Deleted = QStringLiteral("deleted");
inline const QString Refreshed = QStringLiteral("refreshed");
inline const QString Invalidated = QStringLiteral("invalidated");
inline const QString InsertedObjectIDs = QStringLiteral("insertedObjectIDs");
inline const QString UpdatedObjectIDs = QStringLiteral("updatedObjectIDs");
inline const QString DeletedObjectIDs = QStringLiteral("deletedObjectIDs");
} // namespace ContextKeys

// A scratch pad of stored objects: inserts, fetches, changes and deletes objects of a
// coordinator's stores and saves them all or nothing. Each object exists once per context
// (one in-memory object per identifier). Changes are tracked (inserted, updated, deleted sets),
// announced once per event through the objects-did-change notification, recorded in the
// undo manager when the owner set one, and written by save().
//
// A context belongs to one thread or queue: a main-queue context to the main thread, a
// private-queue context to its own serial queue (reach it with performBlock), a confinement
// context to the thread that uses it.
class ManagedObjectContext : public Object
{
public:
    enum class ConcurrencyType { Confinement, PrivateQueue, MainQueue };
    // What a save does with objects whose rows another save changed since they were read.
    enum class MergePolicy {
        Error,                      // the save fails (133020) and lists them under "conflictList"
        Rollback,                   // the stored values win: the objects' own changes are dropped
        MergeByPropertyStoreTrump,  // per key: keys the other save changed take the stored value
        MergeByPropertyObjectTrump, // per key: the objects' own changes win, other keys take the stored values
        Overwrite,                  // the objects are written as they are, without looking
    };

    static ManagedObjectContextPtr create(ConcurrencyType type = ConcurrencyType::MainQueue);
    explicit ManagedObjectContext(ConcurrencyType type = ConcurrencyType::MainQueue);
    ~ManagedObjectContext() override;

    ConcurrencyType concurrencyType() const { return _concurrencyType; }
    // Runs the block on the context's queue: later (performBlock) or now, waiting (performBlockAndWait).
    // Pending changes are processed after the block.
    void performBlock(std::function<void()> block);
    void performBlockAndWait(const std::function<void()> &block);

    std::shared_ptr<PersistentStoreCoordinator> persistentStoreCoordinator() const { return _coordinator; }
    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);

    // The owner's undo manager, or none (no undo). The context does not own it.
    UndoManager *undoManager() const { return _undoManager; }
    void setUndoManager(UndoManager *undoManager);

    // Error unless set.
    MergePolicy mergePolicy() const { return _mergePolicy; }
    void setMergePolicy(MergePolicy policy) { _mergePolicy = policy; }

    // ---- Objects ----

    // A new object of the entity, inserted (awakeFromInsert has run); nullptr for an unknown
    // or abstract entity.
    ManagedObjectPtr insertNewObjectForEntityForName(const QString &entityName);
    // Marks the object deleted, applying the delete rules of its relationships (nullify and
    // cascade at once, deny at save). A new object is simply dropped again.
    void deleteObject(const ManagedObjectPtr &object);

    // The object for the identifier: the registered one, or a fault that loads on first access
    // (which raises nothing: a missing row leaves it without values).
    ManagedObjectPtr objectWithID(const ManagedObjectIDPtr &objectID);
    // The object, loaded: nullptr and an error (133000) when the store has no such object.
    ManagedObjectPtr existingObjectWithID(const ManagedObjectIDPtr &objectID, Error *error);
    ManagedObjectPtr objectRegisteredForID(const ManagedObjectIDPtr &objectID) const;
    // Gives the new (never saved) objects among these their permanent identifiers now: the
    // store reserves their rows' keys, which the save then uses. Objects that have one already
    // are left alone. False and the error when the store cannot hand out keys; the objects
    // without a key keep their temporary identifiers.
    bool obtainPermanentIDsForObjects(const ManagedObjectList &objects, Error *error = nullptr);

    // ---- Reading in batches ----

    // Reads the rows of the faults among the objects with a few queries instead of one each;
    // they turn into whole objects on first use, as fetched objects do. With a predicate only
    // the faults whose stored row may match it are read (at least all that match); the others
    // stay faults (`hasRowRead` tells them apart).
    void prefetchFaults(const ManagedObjectList &objects, const PredicatePtr &mayMatch = {});
    // Loads the to-many relationship `key` of the objects that have not loaded it, with a few
    // queries instead of one each (faults among the objects are read first). Answers the members
    // of all the objects, each once, in the order met.
    ManagedObjectList prefetchToMany(const ManagedObjectList &objects, const QString &key);

    // ---- Fetching ----

    // The objects (or identifiers, or one count) the request asks for; an empty list and the
    // error on failure.
    QVariantList executeFetchRequest(const FetchRequest &request, Error *error = nullptr);
    // The objects of a fetch, typed.
    ManagedObjectList fetchObjects(const FetchRequest &request, Error *error = nullptr);
    // The number of objects the request would fetch; -1 and the error on failure.
    qint64 countForFetchRequest(const FetchRequest &request, Error *error = nullptr);

    // ---- Changes ----

    ManagedObjectList registeredObjects() const;
    ManagedObjectList insertedObjects() const;
    ManagedObjectList updatedObjects() const;
    ManagedObjectList deletedObjects() const;
    bool hasChanges() const;

    // Posts the objects-did-change notification for the changes since the last call.
    void processPendingChanges();
    // Validates and writes every change in one transaction. On failure nothing is written, the
    // context keeps its changes and the error names the object (validation errors: the Cocoa
    // codes 1550-1600; store failures: 134030 with the SQLite error as underlying error).
    bool save(Error *error = nullptr);
    // Discards every unsaved change (and the undo actions).
    void rollback();
    // Forgets every object (and the undo actions).
    void reset();
    // Turns the object into a fault, dropping its unsaved changes; with mergeChanges it reads
    // the stored values again and keeps its own changes on top.
    void refreshObject(const ManagedObjectPtr &object, bool mergeChanges);
    // Brings in the saved changes of another context (the did-save notification): deleted
    // objects leave this context, updated ones are read again (keeping this context's changes),
    // and the change is announced through the objects-did-change notification.
    void mergeChangesFromContextDidSaveNotification(const Notification &notification);

    // Whether save and rollback also run processPendingChanges (always true here).
    bool propagatesDeletesAtEndOfEvent() const { return true; }

    // For ManagedObject.
    struct Internals;

private:
    friend class ManagedObject;
    friend class PersistentStoreCoordinator;

    struct Key
    {
        const void *store;
        const EntityDescription *root;
        qint64 pk;
        bool operator==(const Key &other) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.store, key.root, key.pk); }

    PersistentStore *storeForID(const ManagedObjectID &objectID) const;
    PersistentStore *defaultStore() const;
    ManagedObjectPtr registerObject(const EntityDescription *entity, ManagedObjectIDPtr objectID, PersistentStore *store);
    ManagedObjectPtr objectForRow(PersistentStore *store, StoreRow &&row);
    ManagedObjectPtr objectForRef(PersistentStore *store, StoreRowRef ref);
    void fulfillFault(ManagedObject *object);
    void loadToMany(ManagedObject *object, int index);
    // Sets the loaded members of the to-many relationship from the stored ones.
    void setLoadedToMany(ManagedObject *object, int index, PersistentStore *store, const QList<StoreRowRef> &refs);
    QVariant loadAttribute(ManagedObject *object, int index);
    void objectChanged(ManagedObject *object, std::function<void()> undo);
    void registerUndo(std::function<void()> action);
    // Registers a step of this context (undoInsertion, undoDeletion, deleteObject) for the
    // object, held weakly.
    void registerUndoStep(const ManagedObjectPtr &object, void (ManagedObjectContext::*step)(const ManagedObjectPtr &));
    void scheduleProcessing();
    void forget(ManagedObject *object);
    void undoInsertion(const ManagedObjectPtr &object);
    void undoDeletion(const ManagedObjectPtr &object);
    void deleteObject(const ManagedObjectPtr &object, QSet<ManagedObject *> &visiting);
    bool validateChanges(Error *error);
    void turnIntoFault(ManagedObject *object);
    void takeSnapshot(ManagedObject *object, qint64 version);
    void resolveConflicts(const ManagedObjectList &objects);
    bool evaluate(const FetchRequest &request, const ManagedObjectPtr &object) const;
    bool collect(const FetchRequest &request, const EntityDescription *entity, ManagedObjectList &objects, Error *error);
    void invalidateAll();
    // Whether the object was never saved: a temporary identifier, or a reserved one.
    bool isNew(const ManagedObject *object) const;

    ConcurrencyType _concurrencyType;
    std::shared_ptr<DispatchQueue> _queue;
    std::shared_ptr<PersistentStoreCoordinator> _coordinator;
    UndoManager *_undoManager = nullptr;
    // Every registered object, owned here.
    QHash<ManagedObject *, ManagedObjectPtr> _objects;
    QHash<Key, ManagedObject *> _byKey;
    // Unsaved state, in the order the objects were inserted, changed or deleted: a save hands
    // out primary keys and writes rows in that order, so the same edits store the same keys.
    OrderedSet<ManagedObject *> _inserted;
    OrderedSet<ManagedObject *> _updated;
    OrderedSet<ManagedObject *> _deleted;
    // Changes since the last objects-did-change notification.
    QList<ManagedObjectPtr> _pendingInserted;
    QList<ManagedObjectPtr> _pendingUpdated;
    // The objects of _pendingUpdated, so that a further change of one is not listed twice.
    QSet<ManagedObject *> _pendingUpdatedObjects;
    QList<ManagedObjectPtr> _pendingDeleted;
    QList<ManagedObjectPtr> _pendingRefreshed;
    QList<ManagedObjectPtr> _pendingInvalidated;
    QSet<ManagedObject *> _mergedUpdates;
    bool _processingScheduled = false;
    bool _resolvingConflicts = false;
    MergePolicy _mergePolicy = MergePolicy::Error;
    bool _metadataSaved = false;
    // New objects that took their permanent identifiers before their first save: new all the
    // same (a deletion drops them, an undone deletion inserts them again).
    QSet<ManagedObject *> _reservedNew;
    int _undoingOrLoading = 0;
};

} // namespace platform
