/*
 * Holds the objects of one context, reads their values from the stores on demand, tracks what
 * changed and writes it back on save. Objects enter through registerObject, which files them in
 * _objects as their owner and, once they have a permanent ID, in _byKey, so that a stored row maps
 * to a single object here. Fetches and relationship reads produce faults, which fulfillFault fills
 * later. Changes go two ways: into the _inserted, _updated and _deleted sets, which a save
 * consumes, and into the _pending lists, which processPendingChanges turns into one notification.
 * Reads and writes of rows hold the coordinator's mutex, while the results are turned into objects
 * after it is released.
 */
#include "Platform/Store/ManagedObjectContext.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <algorithm>
#include <QThread>

namespace platform {

namespace {

// Processing of pending changes runs at the end of the event, before the undo manager closes
// the event's group.
constexpr int processingOrder = 300000;

// Widens the typed pointers to the base list type that the notifications carry in their user info.
// The pointers share ownership, so a receiver keeps the objects alive as long as it holds the
// list.
ObjectList objectList(const QList<ManagedObjectPtr> &objects)
{
    ObjectList list;
    list.reserve(objects.size());
    for (const auto &object : objects)
        list << object;
    return list;
}

// Shares the ID objects instead of copying them; the const is cast away only to fit the element
// type of the list. Save calls this after new objects received their permanent IDs, so that
// another context can look the IDs up.
ObjectList objectIDList(const QList<ManagedObjectPtr> &objects)
{
    ObjectList list;
    list.reserve(objects.size());
    for (const auto &object : objects)
        list << std::const_pointer_cast<ManagedObjectID>(object->objectID());
    return list;
}

} // namespace

// Ownership by a shared pointer matters: performBlock and scheduleProcessing reach the context
// through weak_from_this, and without a shared owner the block would be dropped and no pass would
// be scheduled.
ManagedObjectContextPtr ManagedObjectContext::create(ConcurrencyType type)
{
    return std::make_shared<ManagedObjectContext>(type);
}

// A private type gets a serial queue of its own and the main type shares the main queue. With
// another type _queue stays null and blocks run directly on the calling thread.
ManagedObjectContext::ManagedObjectContext(ConcurrencyType type)
    : _concurrencyType(type)
{
    if (type == ConcurrencyType::PrivateQueue)
        _queue = DispatchQueue::createSerial(QStringLiteral("NSManagedObjectContext"));
    else if (type == ConcurrencyType::MainQueue)
        _queue = DispatchQueue::main();
}

ManagedObjectContext::~ManagedObjectContext()
{
    // Drops the pass that scheduleProcessing may have requested with this context as its key.
    RunLoop::main().cancelPerformRequests(this);
    // The undo actions capture a bare pointer to the context, so they must be gone before it is; a
    // later undo would otherwise call into freed memory.
    if (_undoManager)
        _undoManager->removeAllActionsWithTarget(this);
    // Callers may hold objects longer than the context lives. This sets their context pointer to
    // null instead of leaving it dangling.
    invalidateAll();
}

void ManagedObjectContext::performBlock(std::function<void()> block)
{
    // A queued block does not keep the context alive. If the context is gone when its turn comes,
    // the block is dropped without running; otherwise the locked pointer holds the context until
    // the block and its report are done.
    std::weak_ptr<Object> weak = weak_from_this();
    auto run = [weak, block = std::move(block)] {
        auto self = std::static_pointer_cast<ManagedObjectContext>(weak.lock());
        if (!self)
            return;
        block();
        // Contexts off the main queue get no scheduled pass (see scheduleProcessing), so the end
        // of the block is where their changes are reported.
        self->processPendingChanges();
    };
    // Without a queue the block has already run when this call returns.
    if (_queue)
        _queue->async(std::move(run));
    else
        run();
}

// The closure may capture by reference, because both ways of running it finish before this method
// returns.
void ManagedObjectContext::performBlockAndWait(const std::function<void()> &block)
{
    auto run = [&] {
        block();
        processPendingChanges();
    };
    // Waiting for a queue from within that queue would deadlock. The block therefore runs directly
    // when the caller is already on the context's queue, or on the main thread for a main queue
    // context.
    if (_queue && !(_queue == DispatchQueue::main() && DispatchQueue::isMainThread()) && DispatchQueue::current() != _queue)
        _queue->sync(run);
    else
        run();
}

void ManagedObjectContext::setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    _coordinator = std::move(coordinator);
}

void ManagedObjectContext::setUndoManager(UndoManager *undoManager)
{
    // The manager that is left behind must give up this context's actions, or its next undo would
    // still change objects here. Setting the same manager again keeps its actions.
    if (_undoManager && _undoManager != undoManager)
        _undoManager->removeAllActionsWithTarget(this);
    _undoManager = undoManager;
}

// ---- Registration ----

PersistentStore *ManagedObjectContext::defaultStore() const
{
    // The first store of the coordinator takes all new objects. Null without a coordinator or
    // without stores, which save and obtainPermanentIDsForObjects report as an error when they
    // have something to store.
    if (!_coordinator)
        return nullptr;
    const auto stores = _coordinator->persistentStores();
    return stores.isEmpty() ? nullptr : stores.first().get();
}

PersistentStore *ManagedObjectContext::storeForID(const ManagedObjectID &objectID) const
{
    // A temporary ID belongs to no store yet. Callers take null to mean that there is nothing to
    // read.
    if (!_coordinator || objectID.isTemporaryID())
        return nullptr;
    return _coordinator->persistentStoreForIdentifier(objectID.storeIdentifier()).get();
}

ManagedObjectPtr ManagedObjectContext::registerObject(const EntityDescription *entity, ManagedObjectIDPtr objectID,
                                                      PersistentStore *store)
{
    // The entity names the class to create. When the registry yields no object, or one that is not
    // a ManagedObject, a plain ManagedObject stands in.
    auto object = std::dynamic_pointer_cast<ManagedObject>(ClassRegistry::createObject(entity->managedObjectClassName()));
    if (!object)
        object = std::make_shared<ManagedObject>();
    object->prepare(entity, this, std::move(objectID));
    _objects.insert(object.get(), object);
    // The key uses the root entity because primary keys are handed out per root (see
    // reservePrimaryKeys), so a row is found whichever entity of the hierarchy the caller names.
    // Objects with a temporary ID are filed here later, when they are saved or get an ID ahead of
    // the save.
    if (!object->_objectID->isTemporaryID())
        _byKey.insert({store, entity->rootEntity(), object->_objectID->primaryKey()}, object.get());
    return object;
}

// Gives the object for a row without reading the store. Asking twice for primary key 7 of the same
// root and store gives the same object; the first call registers it as a fault.
ManagedObjectPtr ManagedObjectContext::objectForRef(PersistentStore *store, StoreRowRef ref)
{
    if (ref.isNull() || !store)
        return nullptr;
    if (ManagedObject *found = _byKey.value({store, ref.entity->rootEntity(), ref.pk}))
        return _objects.value(found);
    auto object = registerObject(ref.entity, ManagedObjectID::permanentID(ref.entity, store->identifier(), ref.pk), store);
    object->_fault = true;
    return object;
}

ManagedObjectPtr ManagedObjectContext::objectForRow(PersistentStore *store, StoreRow &&row)
{
    if (ManagedObject *found = _byKey.value({store, row.entity->rootEntity(), row.pk})) {
        // Only a fault without a row takes the new one. An object that was already read keeps its
        // values, including unsaved changes, and the fetched row is discarded.
        if (found->_fault && !found->_pendingRow && row.hasValues)
            found->_pendingRow = std::make_unique<StoreRow>(std::move(row));
        return _objects.value(found);
    }
    auto object = registerObject(row.entity, ManagedObjectID::permanentID(row.entity, store->identifier(), row.pk), store);
    object->_fault = true;
    // A row that brought only its key leaves a bare fault, which reads its values from the store
    // on first use.
    if (row.hasValues)
        object->_pendingRow = std::make_unique<StoreRow>(std::move(row));
    return object;
}

ManagedObjectPtr ManagedObjectContext::objectRegisteredForID(const ManagedObjectIDPtr &objectID) const
{
    if (!objectID)
        return nullptr;
    // Temporary IDs are not in _byKey, so this searches all registered objects. The cost grows
    // with the size of the context, unlike the hash lookup for permanent IDs below.
    if (objectID->isTemporaryID()) {
        for (auto it = _objects.cbegin(); it != _objects.cend(); ++it)
            if (it.key()->_objectID->isEqual(objectID.get()))
                return it.value();
        return nullptr;
    }
    PersistentStore *store = storeForID(*objectID);
    if (ManagedObject *found = _byKey.value({store, objectID->entity()->rootEntity(), objectID->primaryKey()}))
        return _objects.value(found);
    return nullptr;
}

// An object can have a permanent ID and still no row, when its key was reserved ahead of the save.
// _reservedNew remembers those until they are saved or forgotten. Code that asks "is there a row
// to delete or return to" must use this and not the kind of ID.
bool ManagedObjectContext::isNew(const ManagedObject *object) const
{
    return object->_objectID->isTemporaryID() || _reservedNew.contains(const_cast<ManagedObject *>(object));
}

bool ManagedObjectContext::obtainPermanentIDsForObjects(const ManagedObjectList &objects, Error *error)
{
    // The hash has no useful order, so this list keeps the roots in the order in which they first
    // appear, and the keys are reserved in that order.
    QList<const EntityDescription *> roots;
    QHash<const EntityDescription *, QList<ManagedObject *>> wanted;
    for (const ManagedObjectPtr &object : objects) {
        // Only unsaved insertions of this context that still have a temporary ID take part; the
        // others are skipped without an error.
        if (!object || object->_context != this || !object->_objectID->isTemporaryID() || !_inserted.contains(object.get()))
            continue;
        const EntityDescription *root = object->_entity->rootEntity();
        // An object listed twice must take only one key.
        if (wanted[root].contains(object.get()))
            continue;
        if (wanted[root].isEmpty())
            roots << root;
        wanted[root] << object.get();
    }
    // Having nothing to reserve counts as success, even for a context without a store.
    if (roots.isEmpty())
        return true;
    PersistentStore *store = defaultStore();
    if (!store)
        return setError(error, Error::withDescription(Error::CocoaDomain, ValidationError::PersistentStoreSaveError,
                                                      QStringLiteral("This context has no persistent store to save to.")));
    std::lock_guard lock(_coordinator->mutex());
    for (const EntityDescription *root : std::as_const(roots)) {
        const QList<ManagedObject *> &members = wanted[root];
        // Reserves one block of consecutive keys per root. With three members and a first key of
        // 41, the objects get 41, 42 and 43. A result of 0 means failure; roots handled before
        // that keep the IDs they were given.
        const qint64 first = store->reservePrimaryKeys(root, members.size(), error);
        if (first == 0)
            return false;
        for (qsizetype i = 0; i < members.size(); ++i) {
            ManagedObject *object = members[i];
            object->_objectID = ManagedObjectID::permanentID(object->_entity, store->identifier(), first + i);
            // From here on the object is found by its permanent ID, although its row is written
            // only by the next save.
            _byKey.insert({store, root, first + i}, object);
            _reservedNew.insert(object);
        }
    }
    return true;
}

// Does not check that the row exists: an unknown primary key still gives a fault.
// existingObjectWithID is the variant that reads the store to find out.
ManagedObjectPtr ManagedObjectContext::objectWithID(const ManagedObjectIDPtr &objectID)
{
    if (auto found = objectRegisteredForID(objectID))
        return found;
    // An unregistered temporary ID leads nowhere, because no store could supply the object.
    if (!objectID || objectID->isTemporaryID())
        return nullptr;
    PersistentStore *store = storeForID(*objectID);
    if (!store)
        return nullptr;
    return objectForRef(store, {objectID->entity(), objectID->primaryKey()});
}

ManagedObjectPtr ManagedObjectContext::existingObjectWithID(const ManagedObjectIDPtr &objectID, Error *error)
{
    auto object = objectWithID(objectID);
    // Forces the read. fulfillFault leaves the object a fault when there is no row, and the next
    // test relies on that.
    if (object && object->_fault)
        fulfillFault(object.get());
    if (!object || object->_fault) {
        // A fault without a row is taken out of the context again, so that later lookups do not
        // find it. An object with unsaved changes stays registered.
        if (object && !object->hasChanges())
            forget(object.get());
        setError(error, Error(Error::CocoaDomain, ValidationError::ManagedObjectReferentialIntegrityError,
                              {{Error::LocalizedDescriptionKey, QStringLiteral("The object does not exist in the store")},
                               {QStringLiteral("objectID"),
                                objectID ? QVariant::fromValue(ObjectPtr(std::const_pointer_cast<ManagedObjectID>(objectID)))
                                         : QVariant()}}));
        return nullptr;
    }
    return object;
}

// Takes an object out of all the tables and cuts its links. Callers that go on using the object
// must hold a shared pointer of their own, since _objects may have been the last owner.
void ManagedObjectContext::forget(ManagedObject *object)
{
    _inserted.remove(object);
    _updated.remove(object);
    _deleted.remove(object);
    _reservedNew.remove(object);
    // The key must be built just as registerObject built it. A leftover entry would keep pointing
    // at an object that may no longer exist.
    if (!object->_objectID->isTemporaryID())
        _byKey.remove({storeForID(*object->_objectID), object->_entity->rootEntity(), object->_objectID->primaryKey()});
    object->_context = nullptr;
    // Related objects hold each other; an object that leaves the context lets go of them.
    object->_toOne.assign(object->_toOne.size(), nullptr);
    for (size_t i = 0; i < object->_toMany.size(); ++i) {
        // The saved members may be recorded only as the first n of the current list, so they need
        // a list of their own before that list is emptied.
        object->detachCommittedToMany(int(i));
        // Marked as not loaded, with the change count going on instead of restarting, so that a
        // count noted earlier shows the difference.
        object->_toMany[i] = {false, {}, object->_toMany[i].changes + 1};
    }
    // Comes last because it may destroy the object.
    _objects.remove(object);
}

// ---- Loading ----

void ManagedObjectContext::takeSnapshot(ManagedObject *object, qint64 version)
{
    // Makes the current values the saved state against which later changes are compared. The
    // version is the one the row has in the store after the read or save.
    auto snapshot = std::make_unique<ManagedObject::Snapshot>();
    snapshot->version = version;
    snapshot->attributes = object->_attributes;
    snapshot->toOne = object->_toOne;
    snapshot->toMany.resize(object->_toMany.size());
    snapshot->toManyKnown.assign(object->_toMany.size(), 0);
    snapshot->toManyPrefix.assign(object->_toMany.size(), -1);
    // A loaded list is noted by its length and not copied. After a save with three members the
    // prefix is 3; a fourth appended later leaves the first three as the saved members. Lists that
    // were not read stay unknown until setLoadedToMany fills in their saved state.
    for (size_t i = 0; i < object->_toMany.size(); ++i) {
        if (object->_toMany[i].loaded) {
            snapshot->toManyPrefix[i] = object->_toMany[i].members.size();
            snapshot->toManyKnown[i] = 1;
        }
    }
    object->_committed = std::move(snapshot);
}

// Fills a fault from the row a fetch brought along, or else from the store. Afterwards the object
// either has values, a snapshot and no fault flag, or is unchanged apart from a consumed row.
void ManagedObjectContext::fulfillFault(ManagedObject *object)
{
    // The row is moved out, so that it is used once and its memory goes with it.
    std::unique_ptr<StoreRow> row = std::move(object->_pendingRow);
    PersistentStore *store = storeForID(*object->_objectID);
    if (!row && store && _coordinator) {
        std::lock_guard lock(_coordinator->mutex());
        row = std::make_unique<StoreRow>();
        // A failed read and a missing row are treated alike here: both leave no row, and the error
        // is not passed on.
        if (!store->loadRow({object->_entity, object->_objectID->primaryKey()}, *row, nullptr))
            row.reset();
    }
    if (!row)
        return; // no such row: the object stays a fault
    const EntityDescription *entity = object->_entity;
    object->_attributes = std::move(row->attributes);
    object->_attributeLoaded = std::move(row->attributeLoaded);
    for (qsizetype i = 0; i < entity->relationships().size(); ++i) {
        if (entity->relationships()[i]->toMany) {
            // To-many members are not part of the row. They are marked unread and loadToMany gets
            // them on first access.
            object->_toMany[size_t(i)] = {false, {}, object->_toMany[size_t(i)].changes + 1};
            continue;
        }
        // The target becomes a fault at most and is not read here, so that reading one object does
        // not pull in a whole chain of related ones. A null reference gives a null pointer.
        object->_toOne[size_t(i)] = objectForRef(store, row->toOne[size_t(i)]);
    }
    // The flag is cleared and the snapshot taken before the hook runs, so that awakeFromFetch can
    // read the values without firing the fault again, and what it changes counts as a difference
    // from the stored row.
    object->_fault = false;
    takeSnapshot(object, row->version);
    // Suppresses undo registration while the hook runs. It is a counter and not a flag because the
    // hook may read further faults, which brings control back here.
    ++_undoingOrLoading;
    object->awakeFromFetch();
    --_undoingOrLoading;
}

void ManagedObjectContext::loadToMany(ManagedObject *object, int index)
{
    const RelationshipDescription *relationship = object->_entity->relationships()[index];
    PersistentStore *store = storeForID(*object->_objectID);
    QList<StoreRowRef> refs;
    // An object without a store still goes on with an empty list, because setLoadedToMany can find
    // members among the unsaved changes.
    if (store) {
        std::lock_guard lock(_coordinator->mutex());
        refs = store->loadToMany({object->_entity, object->_objectID->primaryKey()}, relationship, nullptr);
    }
    setLoadedToMany(object, index, store, refs);
}

void ManagedObjectContext::setLoadedToMany(ManagedObject *object, int index, PersistentStore *store,
                                           const QList<StoreRowRef> &refs)
{
    const RelationshipDescription *relationship = object->_entity->relationships()[index];
    ManagedObjectList members;
    if (store)
        for (const StoreRowRef &ref : refs)
            if (auto member = objectForRef(store, ref))
                members << member;
    // The stored members, corrected by this context's unsaved changes of the other side.
    const RelationshipDescription *inverse = relationship->inverseRelationship;
    // Only a to-one inverse allows the correction: there each member holds a single pointer that
    // says which owner it belongs to now. For example, if the store lists A and B, A was moved to
    // another owner here and a new C points at this object, the result is B and C.
    if (inverse && !inverse->toMany) {
        members.removeIf([&](const ManagedObjectPtr &member) {
            // A member that was not read has no values here that could contradict the store.
            if (member->_fault)
                return false;
            const int back = member->_entity->relationshipIndex(inverse->name);
            return member->_toOne[size_t(back)].get() != object;
        });
        auto consider = [&](ManagedObject *candidate) {
            if (candidate->_fault || !candidate->_entity->isKindOfEntity(relationship->destinationEntity))
                return;
            const int back = candidate->_entity->relationshipIndex(inverse->name);
            // Finds the unsaved objects that point here, which the store cannot know of.
            if (back >= 0 && candidate->_toOne[size_t(back)].get() == object) {
                auto pointer = _objects.value(candidate);
                // An updated object can be among the stored members already and must not be listed
                // twice.
                if (!members.contains(pointer))
                    members << pointer;
            }
        };
        // Additions come after the stored members, inserted objects before updated ones.
        for (ManagedObject *candidate : std::as_const(_inserted))
            consider(candidate);
        for (ManagedObject *candidate : std::as_const(_updated))
            consider(candidate);
    }
    object->_toMany[size_t(index)] = {true, members, object->_toMany[size_t(index)].changes + 1};
    // The corrected list, not the raw stored one, becomes the saved state. The relationship
    // therefore does not look changed on this side merely because it was read; the unsaved change
    // belongs to the member that points here.
    if (object->_committed) {
        object->_committed->toMany[size_t(index)].clear();
        object->_committed->toManyPrefix[size_t(index)] = members.size();
        object->_committed->toManyKnown[size_t(index)] = 1;
    }
}

void ManagedObjectContext::prefetchFaults(const ManagedObjectList &objects, const PredicatePtr &mayMatch)
{
    if (!_coordinator)
        return;
    // Grouped by store, so that each store reads its rows in one batch instead of one query per
    // fault.
    QHash<PersistentStore *, QList<StoreRowRef>> wanted;
    for (const ManagedObjectPtr &object : objects) {
        // Leaves out objects that need no read (already filled, or with a row waiting) and those
        // that cannot be read because they are unsaved or belong elsewhere.
        if (!object || object->_context != this || !object->_fault || object->_pendingRow || object->_objectID->isTemporaryID())
            continue;
        if (PersistentStore *store = storeForID(*object->_objectID))
            wanted[store] << StoreRowRef{object->_entity, object->_objectID->primaryKey()};
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        QList<StoreRow> rows;
        {
            // The lock covers only the read. objectForRow works on this context's own tables and
            // runs after it is released.
            std::lock_guard lock(_coordinator->mutex());
            rows = it.key()->loadRows(it.value(), nullptr, mayMatch);
        }
        // The faults keep the rows until first used (a missing row leaves its fault as it was).
        for (StoreRow &row : rows)
            objectForRow(it.key(), std::move(row));
    }
}

ManagedObjectList ManagedObjectContext::prefetchToMany(const ManagedObjectList &objects, const QString &key)
{
    // Brings all the rows in one batch, so that fireFault in the loop below finds them waiting
    // instead of reading one by one.
    prefetchFaults(objects);
    struct Group
    {
        PersistentStore *store = nullptr;
        const RelationshipDescription *relationship = nullptr;
        QList<ManagedObject *> owners;
        QList<StoreRowRef> refs;
    };
    QList<Group> groups;
    QList<std::pair<ManagedObject *, int>> answered;
    QSet<ManagedObject *> seen;
    for (const ManagedObjectPtr &object : objects) {
        if (!object || object->_context != this || seen.contains(object.get()))
            continue;
        seen.insert(object.get());
        object->fireFault();
        // The index is looked up for each object, since the list may mix entities that hold the
        // key at different positions or not at all.
        const int index = object->_entity->relationshipIndex(key);
        if (index < 0 || !object->_entity->relationships()[index]->toMany)
            continue;
        // Noted before the tests that follow, so that members already in memory, or those of
        // unsaved owners, are part of the answer as well.
        answered.append({object.get(), index});
        if (object->_fault || object->_toMany[size_t(index)].loaded || object->_objectID->isTemporaryID())
            continue;
        PersistentStore *store = storeForID(*object->_objectID);
        const RelationshipDescription *relationship = object->_entity->relationships()[index];
        if (!store)
            continue;
        // One group per store and relationship gives one query each. A linear search will do, as
        // the number of groups depends on the stores and entities involved and not on the number
        // of objects.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group &g) { return g.store == store && g.relationship == relationship; });
        if (group == groups.end()) {
            groups.append({store, relationship, {}, {}});
            group = std::prev(groups.end());
        }
        group->owners << object.get();
        group->refs << StoreRowRef{object->_entity, object->_objectID->primaryKey()};
    }
    for (const Group &group : std::as_const(groups)) {
        QHash<qint64, QList<StoreRowRef>> members;
        {
            std::lock_guard lock(_coordinator->mutex());
            members = group.store->loadToManyOfOwners(group.refs, group.relationship, nullptr);
        }
        for (ManagedObject *owner : group.owners) {
            // Looked up again because a group holds only the owners; the key is known to exist for
            // them from the first loop.
            const int index = owner->_entity->relationshipIndex(key);
            const auto found = members.constFind(owner->_objectID->primaryKey());
            if (found == members.cend())
                continue; // left for a read of its own on first use
            setLoadedToMany(owner, index, group.store, *found);
        }
    }
    ManagedObjectList all;
    // A member shared by several owners is listed once, at its first place: owners with the
    // members a, b and b, c give a, b, c.
    QSet<ManagedObject *> listed;
    for (const auto &[object, index] : std::as_const(answered)) {
        // Reads the lists that the batch left open, one at a time, and takes those already loaded
        // from memory.
        for (const ManagedObjectPtr &member : object->toManyValue(index))
            if (member && !listed.contains(member.get())) {
                listed.insert(member.get());
                all << member;
            }
    }
    return all;
}

// Reads a single attribute that was left out when the row was read. The value is only returned,
// not put into the object; without a store, as for an unsaved object, it is an invalid variant.
QVariant ManagedObjectContext::loadAttribute(ManagedObject *object, int index)
{
    PersistentStore *store = storeForID(*object->_objectID);
    if (!store)
        return {};
    std::lock_guard lock(_coordinator->mutex());
    return store->loadAttribute({object->_entity, object->_objectID->primaryKey()}, object->_entity->attributes()[index],
                                nullptr);
}

// ---- Changes ----

void ManagedObjectContext::objectChanged(ManagedObject *object, std::function<void()> undo)
{
    // Every change of an object reaches the next report, also when the object was inserted or
    // changed and reported before (and is not yet saved): observers of the reports must hear
    // each change. One that is inserted in the same report is announced as inserted only.
    if (!_deleted.contains(object)) {
        // An inserted object is not entered as updated too, because the save handles the two sets
        // differently and would otherwise write it twice.
        if (!_inserted.contains(object) && !_updated.contains(object))
            _updated.insert(object);
        // The set answers the duplicate test quickly; the list next to it keeps the order of the
        // changes and holds the objects alive until the report.
        if (!_pendingUpdatedObjects.contains(object)) {
            _pendingUpdatedObjects.insert(object);
            _pendingUpdated << _objects.value(object);
        }
    }
    // Outside the test above on purpose: a deletion cuts the relationships of an object that is
    // already in _deleted, and those changes need their undo although they are not reported as
    // updates.
    if (undo)
        registerUndo(std::move(undo));
    scheduleProcessing();
}

void ManagedObjectContext::registerUndo(std::function<void()> action)
{
    // Loading must not leave steps on the undo stack, and a manager whose registration is switched
    // off is respected.
    if (!_undoManager || _undoingOrLoading || !_undoManager->isUndoRegistrationEnabled())
        return;
    _undoManager->registerUndo(this, std::move(action));
}

void ManagedObjectContext::scheduleProcessing()
{
    // One pass covers all the changes up to its run. Contexts of another type, and changes made
    // off the main thread, are reported at the end of a block, by a save or by a direct call of
    // processPendingChanges.
    if (_processingScheduled || _concurrencyType != ConcurrencyType::MainQueue || !DispatchQueue::isMainThread())
        return;
    std::weak_ptr<Object> weak = weak_from_this();
    // Without a shared owner the pass could not find the context again, so none is requested.
    if (weak.expired())
        return;
    _processingScheduled = true;
    RunLoop::main().performAtNextPass(this, QStringLiteral("processPendingChanges"), processingOrder, [weak] {
        if (auto self = std::static_pointer_cast<ManagedObjectContext>(weak.lock())) {
            // Reset before the work, so that changes observers make during the report can request
            // a further pass.
            self->_processingScheduled = false;
            self->processPendingChanges();
        }
    });
}

// Turns the pending lists into one notification. Deletions are sorted out first, then insertions,
// then updates, and an object taken up in one of these lists is left out of the following ones.
void ManagedObjectContext::processPendingChanges()
{
    if (_pendingInserted.isEmpty() && _pendingUpdated.isEmpty() && _pendingDeleted.isEmpty() && _pendingRefreshed.isEmpty()
        && _pendingInvalidated.isEmpty())
        return;
    // An object inserted and deleted again before anyone heard of it is not announced.
    QSet<ManagedObject *> inserted;
    for (const auto &object : std::as_const(_pendingInserted))
        inserted.insert(object.get());
    QSet<ManagedObject *> seen;
    QList<ManagedObjectPtr> deleted;
    for (const auto &object : std::as_const(_pendingDeleted)) {
        // Removing the object from the inserted set here also keeps it out of the insertion list
        // below. Inserting A and B and then deleting B reports only A as inserted and nothing as
        // deleted. The second test drops repeated deletions.
        if (inserted.remove(object.get()) || seen.contains(object.get()))
            continue;
        seen.insert(object.get());
        deleted << object;
    }
    QList<ManagedObjectPtr> insertedList;
    for (const auto &object : std::as_const(_pendingInserted))
        if (inserted.contains(object.get()) && !seen.contains(object.get())) {
            seen.insert(object.get());
            insertedList << object;
        }
    QList<ManagedObjectPtr> updated;
    // A pending update counts only if the object is still inserted or updated. One that lost its
    // changes meanwhile, say by a refresh, is left out, unless a merge from another context marked
    // it in _mergedUpdates.
    for (const auto &object : std::as_const(_pendingUpdated))
        if (object && !seen.contains(object.get())
            && (_updated.contains(object.get()) || _inserted.contains(object.get())
                || _mergedUpdates.contains(object.get()))) {
            seen.insert(object.get());
            updated << object;
        }
    _mergedUpdates.clear();
    QVariantMap info;
    auto put = [&](const QString &key, const QList<ManagedObjectPtr> &objects) {
        if (!objects.isEmpty())
            info.insert(key, QVariant::fromValue(objectList(objects)));
    };
    put(ContextKeys::Inserted, insertedList);
    put(ContextKeys::Updated, updated);
    put(ContextKeys::Deleted, deleted);
    put(ContextKeys::Refreshed, _pendingRefreshed);
    put(ContextKeys::Invalidated, _pendingInvalidated);
    // Emptied before the notification goes out. An observer that changes objects or calls this
    // method again then starts with fresh lists and does not repeat the report; the objects stay
    // alive through the user info.
    _pendingInserted.clear();
    _pendingUpdated.clear();
    _pendingUpdatedObjects.clear();
    _pendingDeleted.clear();
    _pendingRefreshed.clear();
    _pendingInvalidated.clear();
    // Everything may have cancelled out, as with an object inserted and deleted between two
    // reports.
    if (info.isEmpty())
        return;
    // The shared pointer keeps the context alive while observers run. The other branch serves a
    // context that has no shared owner.
    if (auto self = weak_from_this().lock())
        NotificationCenter::defaultCenter().post(ManagedObjectContextObjectsDidChangeNotification, std::shared_ptr<void>(self), info);
    else
        NotificationCenter::defaultCenter().post(ManagedObjectContextObjectsDidChangeNotification, this, info);
}

ManagedObjectPtr ManagedObjectContext::insertNewObjectForEntityForName(const QString &entityName)
{
    if (!_coordinator)
        return nullptr;
    const EntityDescription *entity = _coordinator->managedObjectModel()->entityNamed(entityName);
    // An abstract entity has no objects of its own, so it is answered like an unknown name.
    if (!entity || entity->isAbstract())
        return nullptr;
    // No store is given because the temporary ID is not filed by key; save picks the store.
    auto object = registerObject(entity, ManagedObjectID::temporaryID(entity), nullptr);
    // Defaults are written straight into the values. They are part of the insertion and need no
    // notification or undo step of their own.
    for (qsizetype i = 0; i < entity->attributes().size(); ++i)
        object->_attributes[size_t(i)] = entity->attributes()[i]->coerce(entity->attributes()[i]->defaultValue);
    // Entered before awakeFromInsert, so that changes the hook makes find the object inserted and
    // do not add it to _updated.
    _inserted.insert(object.get());
    _pendingInserted << object;
    // Registered before the hook runs, so that undo steps for the hook's own changes come after
    // the insertion on the stack.
    registerUndoStep(object, &ManagedObjectContext::undoInsertion);
    object->awakeFromInsert();
    scheduleProcessing();
    return object;
}

// The steps register their opposites as they run, which lets undo and redo alternate: an insertion
// registers undoInsertion, that registers undoDeletion, that registers deleteObject, and that
// registers undoDeletion again.
void ManagedObjectContext::registerUndoStep(const ManagedObjectPtr &object,
                                            void (ManagedObjectContext::*step)(const ManagedObjectPtr &))
{
    // The undo stack must not keep the object alive: an object gone meanwhile has nothing to undo.
    std::weak_ptr<ManagedObject> weak = object;
    registerUndo([this, weak, step] {
        if (auto object = weak.lock())
            (this->*step)(object);
    });
}

void ManagedObjectContext::undoInsertion(const ManagedObjectPtr &object)
{
    // An object that is no longer in the inserted set, because it was saved or deleted meanwhile,
    // is left alone.
    if (object->_context != this || !_inserted.remove(object.get()))
        return;
    // The object moves to the deleted set and stays registered, so that undoDeletion can bring it
    // back. The next save finds that it is new and drops it without asking the store to delete a
    // row.
    _deleted.insert(object.get());
    _pendingDeleted << object;
    registerUndoStep(object, &ManagedObjectContext::undoDeletion);
    object->awakeFromSnapshotEvents(SnapshotEventUndoInsertion);
    scheduleProcessing();
}

void ManagedObjectContext::undoDeletion(const ManagedObjectPtr &object)
{
    // forget sets the context to null when a deletion is saved, which is how this case is
    // recognised.
    if (object->_context == nullptr) {
        // The deletion was saved meanwhile: the object comes back as a new one.
        object->_context = this;
        // The old row is gone, so the object needs a new temporary ID. Without a snapshot it
        // counts as never saved and is stored as a new row.
        object->_objectID = ManagedObjectID::temporaryID(object->_entity);
        object->_committed.reset();
        _objects.insert(object.get(), object);
    } else if (object->_context != this || !_deleted.remove(object.get())) {
        return;
    }
    // An object whose row still exists goes back as updated, since saving it as an insertion would
    // create a second row. One without a row becomes an insertion again.
    if (isNew(object.get()))
        _inserted.insert(object.get());
    else
        _updated.insert(object.get());
    // Announced as inserted in both cases. When the deletion has not been reported yet, the two
    // cancel out in processPendingChanges and neither is announced.
    _pendingInserted << object;
    registerUndoStep(object, &ManagedObjectContext::deleteObject);
    object->awakeFromSnapshotEvents(SnapshotEventUndoDeletion);
    scheduleProcessing();
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr &object)
{
    // Shared by the whole cascade that starts here.
    QSet<ManagedObject *> visiting;
    deleteObject(object, visiting);
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr &object, QSet<ManagedObject *> &visiting)
{
    // These tests end cascades that run in a circle: if A cascades to B and B back to A, the
    // second visit of A returns here. Null is expected as well, since an empty to-one relationship
    // passes it in from the cascade below.
    if (!object || object->_context != this || _deleted.contains(object.get()) || visiting.contains(object.get()))
        return;
    visiting.insert(object.get());
    // The relationships must be read before they can be followed and cut.
    object->fireFault();
    // Runs while the object is not yet in the deleted set and its relationships are still whole.
    object->prepareForDeletion();
    _inserted.remove(object.get());
    _updated.remove(object.get());
    // Entered before the relationships are cut, so that objectChanged does not report the object
    // as updated while it is being deleted.
    _deleted.insert(object.get());
    _pendingDeleted << object;
    registerUndoStep(object, &ManagedObjectContext::undoDeletion);
    const EntityDescription *entity = object->_entity;
    for (qsizetype i = 0; i < entity->relationships().size(); ++i) {
        const RelationshipDescription *relationship = entity->relationships()[i];
        switch (relationship->deleteRule) {
        case DeleteRule::Nullify:
            // Setting nothing with inverse maintenance switched on makes the objects on the other
            // side let go of this one.
            object->setPropertyValue(relationship->name, QVariant(), true);
            break;
        case DeleteRule::Cascade: {
            // The targets are copied first because the next call empties the relationship. By the
            // time they are deleted they no longer refer back to this object.
            const ManagedObjectList targets = relationship->toMany
                                                  ? object->toManyValue(int(i))
                                                  : ManagedObjectList{object->toOneValue(int(i))};
            object->setPropertyValue(relationship->name, QVariant(), true);
            for (const auto &target : targets)
                deleteObject(target, visiting);
            break;
        }
        // The relationship stays as it is. For Deny that matters: validateForDelete refuses the
        // save while it still holds objects.
        case DeleteRule::Deny:
        case DeleteRule::NoAction:
            break;
        }
    }
    scheduleProcessing();
}

ManagedObjectList ManagedObjectContext::registeredObjects() const
{
    return _objects.values();
}

ManagedObjectList ManagedObjectContext::insertedObjects() const
{
    ManagedObjectList list;
    for (ManagedObject *object : _inserted)
        list << _objects.value(object);
    return list;
}

ManagedObjectList ManagedObjectContext::updatedObjects() const
{
    ManagedObjectList list;
    for (ManagedObject *object : _updated)
        list << _objects.value(object);
    return list;
}

ManagedObjectList ManagedObjectContext::deletedObjects() const
{
    ManagedObjectList list;
    for (ManagedObject *object : _deleted)
        list << _objects.value(object);
    return list;
}

bool ManagedObjectContext::hasChanges() const
{
    if (!_inserted.isEmpty() || !_deleted.isEmpty())
        return true;
    // An object whose values were changed back to the saved ones is still in _updated but has
    // nothing to save, so the values decide and not the set.
    for (ManagedObject *object : _updated)
        if (!object->changedValues().isEmpty())
            return true;
    return false;
}

// ---- Saving ----

bool ManagedObjectContext::validateChanges(Error *error)
{
    // Collects the failures of all objects instead of stopping at the first, so that a user can be
    // shown everything at once.
    QVariantList errors;
    auto check = [&](bool ok, const Error &failure) {
        if (!ok)
            errors << failure.toVariant();
    };
    for (ManagedObject *object : std::as_const(_inserted)) {
        Error failure;
        check(object->validateForInsert(&failure), failure);
    }
    for (ManagedObject *object : std::as_const(_updated)) {
        Error failure;
        check(object->validateForUpdate(&failure), failure);
    }
    for (ManagedObject *object : std::as_const(_deleted)) {
        Error failure;
        check(object->validateForDelete(&failure), failure);
    }
    if (errors.isEmpty())
        return true;
    // A single failure is passed on as it is, so that its own code and key reach the caller. Two
    // or more are wrapped in one error that lists them under DetailedErrorsKey.
    if (errors.size() == 1)
        return setError(error, errors.first().value<Error>());
    return setError(error, Error(Error::CocoaDomain, ValidationError::ValidationMultipleErrorsError,
                                 {{Error::LocalizedDescriptionKey, QStringLiteral("Multiple validation errors occurred.")},
                                  {ValidationError::DetailedErrorsKey, errors}}));
}

// Validates, runs the willSave hooks, builds one request from the change sets, lets the store
// write it and then makes the written values the saved state. The sets are cleared only after the
// store succeeded, so a failed save keeps the changes for another try.
bool ManagedObjectContext::save(Error *error)
{
    processPendingChanges();
    PersistentStore *store = defaultStore();
    // Metadata set through the coordinator is written by the next save, even one without changes.
    if (!hasChanges() && !(store && store->_metadataChanged))
        return true;
    // Reached only when there is something to write; a context without changes saves successfully
    // even without a store.
    if (!store)
        return setError(error, Error::withDescription(Error::CocoaDomain, ValidationError::PersistentStoreSaveError,
                                                      QStringLiteral("This context has no persistent store to save to.")));
    // A validation failure ends the save before any observer or hook has heard of it.
    if (!validateChanges(error))
        return false;
    if (auto self = weak_from_this().lock())
        NotificationCenter::defaultCenter().post(ManagedObjectContextWillSaveNotification, std::shared_ptr<void>(self));
    // willSave may change objects; those changes are saved as well.
    const auto changing = [&] {
        // A copy, since willSave may change the sets while the hooks run. The shared pointers also
        // keep the objects alive through the loop.
        QList<ManagedObjectPtr> objects;
        for (ManagedObject *object : std::as_const(_inserted))
            objects << _objects.value(object);
        for (ManagedObject *object : std::as_const(_updated))
            objects << _objects.value(object);
        for (ManagedObject *object : std::as_const(_deleted))
            objects << _objects.value(object);
        return objects;
    }();
    for (const auto &object : changing)
        object->willSave();
    // Reports what the hooks changed before the request is put together.
    processPendingChanges();

    StoreSaveRequest request;
    QList<ManagedObjectPtr> inserted;
    QList<ManagedObjectPtr> updated;
    QList<ManagedObjectPtr> deleted;
    QList<ManagedObjectPtr> droppedNew;
    // Read from the sets again, so that objects the hooks inserted, changed or deleted are
    // included.
    for (ManagedObject *object : std::as_const(_inserted)) {
        request.inserted << object;
        inserted << _objects.value(object);
    }
    for (ManagedObject *object : std::as_const(_updated)) {
        // An object whose values equal the saved ones is not written and its version does not go
        // up.
        if (!object->collectChangedValues(nullptr))
            continue;
        request.updated << object;
        updated << _objects.value(object);
    }
    for (ManagedObject *object : std::as_const(_deleted)) {
        // An object that was inserted and deleted without a save in between has no row to delete.
        // It only has to leave the context.
        if (isNew(object)) {
            droppedNew << _objects.value(object);
            continue;
        }
        request.deleted << object;
        deleted << _objects.value(object);
    }
    request.writeMetadata = store->_metadataChanged;
    // With the Overwrite policy the store is told not to compare versions, so this context's
    // values replace whatever is there.
    request.checkVersions = _mergePolicy != MergePolicy::Overwrite;
    Error failure;
    {
        std::lock_guard lock(_coordinator->mutex());
        // The request can be empty, for example when only dropped new objects were left; the store
        // is then not called.
        if (!request.inserted.isEmpty() || !request.updated.isEmpty() || !request.deleted.isEmpty() || request.writeMetadata)
            if (!store->save(request, &failure)) {
                // Only a merge conflict goes on, and only under a policy that can settle it. While
                // a retry is under way _resolvingConflicts is set, so a second conflict ends the
                // save with an error instead of repeating without end.
                if (failure.code() != ValidationError::ManagedObjectMergeError || _mergePolicy == MergePolicy::Error
                    || _resolvingConflicts)
                    return setError(error, failure);
            }
        if (!failure)
            store->_metadataChanged = false;
    }
    // Runs after the lock was released, because both resolving and saving take the mutex
    // themselves.
    if (failure) {
        // Settle the conflicts as the policy says, then save once more.
        resolveConflicts(objectListFromVariant<ManagedObject>(failure.userInfo().value(ValidationError::ConflictListKey)));
        _resolvingConflicts = true;
        // Starts over completely, including validation and hooks, since resolving may have changed
        // values, emptied the sets or removed objects.
        const bool saved = save(error);
        _resolvingConflicts = false;
        return saved;
    }
    // The store raises the version of a written row by one, so a version of 4 becomes 5 here. It
    // is worked out before takeSnapshot replaces the snapshots it is read from.
    QHash<ManagedObject *, qint64> versions;
    for (const auto &object : std::as_const(updated))
        versions.insert(object.get(), ManagedObject::Internals::version(*object) + 1);
    for (const auto &object : std::as_const(inserted)) {
        // The store reports the key under which it wrote each new object, and the temporary ID
        // gives way to a permanent one.
        object->_objectID = ManagedObjectID::permanentID(object->_entity, store->identifier(),
                                                         request.assignedKeys.value(object.get()));
        // Later fetches of the row now find this object instead of making a second one.
        _byKey.insert({store, object->_entity->rootEntity(), object->_objectID->primaryKey()}, object.get());
        _reservedNew.remove(object.get());
    }
    // Cleared before the didSave hooks, so that a change made there counts as new and waits for
    // the next save.
    _inserted.clear();
    _updated.clear();
    // A newly written row starts at version 1.
    for (const auto &object : std::as_const(inserted))
        takeSnapshot(object.get(), 1);
    for (const auto &object : std::as_const(updated))
        takeSnapshot(object.get(), versions.value(object.get()));
    // The local lists still hold the objects, so they can receive didSave and appear in the
    // notification, but by then they have no context.
    for (const auto &object : std::as_const(deleted))
        forget(object.get());
    // Objects that never reached the store get no didSave and are not in the notification.
    for (const auto &object : std::as_const(droppedNew))
        forget(object.get());
    _deleted.clear();
    for (const auto &object : std::as_const(inserted))
        object->didSave();
    for (const auto &object : std::as_const(updated))
        object->didSave();
    for (const auto &object : std::as_const(deleted))
        object->didSave();
    // Carries the objects for observers of this context and their IDs for other contexts:
    // mergeChangesFromContextDidSaveNotification reads only the IDs, since objects belong to one
    // context.
    QVariantMap info{
        {ContextKeys::Inserted, QVariant::fromValue(objectList(inserted))},
        {ContextKeys::Updated, QVariant::fromValue(objectList(updated))},
        {ContextKeys::Deleted, QVariant::fromValue(objectList(deleted))},
        {ContextKeys::InsertedObjectIDs, QVariant::fromValue(objectIDList(inserted))},
        {ContextKeys::UpdatedObjectIDs, QVariant::fromValue(objectIDList(updated))},
        {ContextKeys::DeletedObjectIDs, QVariant::fromValue(objectIDList(deleted))},
    };
    if (auto self = weak_from_this().lock())
        NotificationCenter::defaultCenter().post(ManagedObjectContextDidSaveNotification, std::shared_ptr<void>(self), info);
    else
        NotificationCenter::defaultCenter().post(ManagedObjectContextDidSaveNotification, this, info);
    return true;
}

// Brings the snapshots of the conflicting objects up to the state of the store, so that the
// repeated save passes the version check. What happens to the unsaved values depends on the
// policy.
void ManagedObjectContext::resolveConflicts(const ManagedObjectList &objects)
{
    for (const auto &object : objects) {
        if (object->_context != this)
            continue;
        if (_deleted.contains(object.get())) {
            // Still deleted: the deletion takes the row as it is now.
            PersistentStore *store = storeForID(*object->_objectID);
            StoreRow row;
            bool found = false;
            if (store) {
                std::lock_guard lock(_coordinator->mutex());
                found = store->loadRow({object->_entity, object->_objectID->primaryKey()}, row, nullptr);
            }
            // Someone else already deleted the row, so this deletion has nothing left to do.
            if (!found) {
                _deleted.remove(object.get());
                forget(object.get());
            } else if (object->_committed) {
                // Takes over the current version; otherwise the next save would compare the
                // outdated one and fail again.
                object->_committed->version = row.version;
            }
            continue;
        }
        switch (_mergePolicy) {
        case MergePolicy::Rollback:
            // Gives up this context's changes. The object becomes a fault and shows the stored
            // values when next used.
            refreshObject(object, false);
            break;
        case MergePolicy::MergeByPropertyObjectTrump:
            // Puts this context's changes on top of the freshly read row: changed keys keep their
            // values from here, the others take those of the store.
            refreshObject(object, true);
            break;
        case MergePolicy::MergeByPropertyStoreTrump: {
            // Both maps must be taken before the refresh, which replaces the snapshot they are
            // compared with.
            const QVariantMap changes = object->changedValues();
            const QVariantMap before = object->committedValuesForKeys(changes.keys());
            refreshObject(object, true);
            const QVariantMap after = object->committedValuesForKeys(changes.keys());
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                if (!platform::isEqual(before.value(it.key()), after.value(it.key()))) {
                    // The maps hold the null object for nil, which is turned back into an empty
                    // value here.
                    const QVariant stored = isNull(after.value(it.key())) ? QVariant() : after.value(it.key());
                    object->setPrimitiveValueForKey(stored, it.key());
                }
            break;
        }
        case MergePolicy::Error:
        case MergePolicy::Overwrite:
            break;
        }
    }
}

void ManagedObjectContext::turnIntoFault(ManagedObject *object)
{
    if (object->_fault)
        return;
    // The hook runs first, while the values can still be read.
    object->willTurnIntoFault();
    const EntityDescription *entity = object->_entity;
    // The vectors keep their full size, so that the property indexes of the entity remain valid
    // while the object is a fault.
    object->_attributes.assign(size_t(entity->attributes().size()), QVariant());
    object->_attributeLoaded.assign(size_t(entity->attributes().size()), 1);
    object->_toOne.assign(size_t(entity->relationships().size()), nullptr);
    // The change counts go on, so that a change around the refault is still told.
    for (auto &toMany : object->_toMany)
        toMany = ManagedObject::ToMany{false, {}, toMany.changes + 1};
    // Without the snapshot and the values, unsaved changes are lost. A caller that wants to keep
    // them must read them beforehand, as refreshObject does.
    object->_committed.reset();
    object->_pendingRow.reset();
    object->_fault = true;
    object->didTurnIntoFault();
}

void ManagedObjectContext::rollback()
{
    // Announces the earlier changes before they are taken back, so that observers do not see one
    // report mixing both.
    processPendingChanges();
    // The recorded steps refer to changes that are about to disappear.
    if (_undoManager)
        _undoManager->removeAllActionsWithTarget(this);
    // Copied because the sets are emptied before the objects are worked on.
    const QList<ManagedObject *> inserted = _inserted.values();
    QList<ManagedObject *> changed = _updated.values();
    for (ManagedObject *object : _deleted)
        if (!_updated.contains(object))
            changed << object;
    _inserted.clear();
    _updated.clear();
    _deleted.clear();
    for (ManagedObject *object : inserted) {
        // Keeps the object alive while forget drops the context's own reference, and until it has
        // been reported as invalidated.
        auto keep = _objects.value(object);
        _pendingInvalidated << keep;
        forget(object);
    }
    for (ManagedObject *object : changed) {
        auto keep = _objects.value(object);
        if (!keep)
            continue;
        // Holds for a new object that was deleted or whose insertion was undone: it has no row to
        // return to.
        if (isNew(object)) {
            forget(object);
            continue;
        }
        // Stored objects are not read again right away; their old values come back from the store
        // on first use.
        turnIntoFault(object);
        object->awakeFromSnapshotEvents(SnapshotEventRollback);
        _pendingRefreshed << keep;
    }
    // Objects that still point at dropped new objects let go of them.
    for (auto it = _objects.cbegin(); it != _objects.cend(); ++it) {
        ManagedObject *object = it.key();
        if (object->_fault)
            continue;
        for (auto &target : object->_toOne)
            if (target && target->_context != this)
                target = nullptr;
        for (size_t i = 0; i < object->_toMany.size(); ++i) {
            auto &toMany = object->_toMany[i];
            const auto leaves = [this](const ManagedObjectPtr &member) { return member->_context != this; };
            // Lists without a departed member are left alone, which saves copying their saved
            // members and keeps their change count still.
            if (std::none_of(toMany.members.cbegin(), toMany.members.cend(), leaves))
                continue;
            // Must come before the removal. If the saved members are the first three of a, b, c, d
            // and b goes away, the first three would suddenly be a, c, d.
            object->detachCommittedToMany(int(i));
            toMany.members.removeIf(leaves);
            ++toMany.changes;
        }
    }
    processPendingChanges();
}

// Lets go of all objects without hooks or a notification, for a reset and for the end of the
// context.
void ManagedObjectContext::invalidateAll()
{
    // _objects still owns every object during this loop, so that cutting the links between them
    // destroys none before its turn.
    for (auto it = _objects.cbegin(); it != _objects.cend(); ++it) {
        ManagedObject *object = it.key();
        object->_context = nullptr;
        // Related objects hold each other; letting go of the values breaks the cycles.
        object->_toOne.assign(object->_toOne.size(), nullptr);
        for (auto &toMany : object->_toMany)
            toMany.members.clear();
        object->_committed.reset();
        object->_pendingRow.reset();
    }
    // Objects that nobody else holds are destroyed here; the others live on without a context.
    _objects.clear();
    _byKey.clear();
    _reservedNew.clear();
    _inserted.clear();
    _updated.clear();
    _deleted.clear();
    _pendingInserted.clear();
    _pendingUpdated.clear();
    _pendingUpdatedObjects.clear();
    _pendingDeleted.clear();
    _pendingRefreshed.clear();
    _pendingInvalidated.clear();
}

void ManagedObjectContext::reset()
{
    // Goes first, since the steps would act on objects that no longer belong to this context.
    if (_undoManager)
        _undoManager->removeAllActionsWithTarget(this);
    invalidateAll();
}

void ManagedObjectContext::refreshObject(const ManagedObjectPtr &object, bool mergeChanges)
{
    // An inserted object has no saved row to refresh from.
    if (!object || object->_context != this || _inserted.contains(object.get()))
        return;
    if (object->_fault)
        return;
    // Must be read first: turnIntoFault discards both the values and the snapshot that the
    // comparison needs.
    const QVariantMap changes = mergeChanges ? object->changedValues() : QVariantMap();
    if (!mergeChanges)
        _updated.remove(object.get());
    turnIntoFault(object.get());
    if (mergeChanges && !changes.isEmpty()) {
        // Reads the current row and takes a new snapshot from it. If the title was saved as "A"
        // and changed here to "B", and the store now holds "C", the object ends with "B" as its
        // value and "C" as its saved one, so the change is still pending.
        fulfillFault(object.get());
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            const QVariant value = isNull(it.value()) ? QVariant() : it.value();
            const int index = object->_entity->attributeIndex(it.key());
            if (index >= 0) {
                // Written directly, without notification or undo: the change itself is not new,
                // only the state below it.
                object->_attributes[size_t(index)] = value;
                object->_attributeLoaded[size_t(index)] = 1;
            } else if (const int relationship = object->_entity->relationshipIndex(it.key()); relationship >= 0) {
                if (object->_entity->relationships()[relationship]->toMany) {
                    // The snapshot may describe the saved members by the length of the list that
                    // is replaced next.
                    object->detachCommittedToMany(relationship);
                    object->_toMany[size_t(relationship)] = {true, objectListFromVariant<ManagedObject>(value),
                                                             object->_toMany[size_t(relationship)].changes + 1};
                } else {
                    object->_toOne[size_t(relationship)] = objectFromVariant<ManagedObject>(value);
                }
            }
        }
    } else {
        // Nothing is left to save. The object stays a fault until it is used.
        _updated.remove(object.get());
    }
    object->awakeFromSnapshotEvents(SnapshotEventRefresh);
    _pendingRefreshed << object;
    scheduleProcessing();
}

void ManagedObjectContext::mergeChangesFromContextDidSaveNotification(const Notification &notification)
{
    const QVariantMap &info = notification.userInfo;
    // A deletion in the other context wins over changes here: the object leaves this context even
    // if it was changed. The pending list keeps it alive for the report.
    for (const auto &id : objectListFromVariant<ManagedObjectID>(info.value(ContextKeys::DeletedObjectIDs))) {
        if (auto object = objectRegisteredForID(id)) {
            _pendingDeleted << object;
            forget(object.get());
        }
    }
    for (const auto &id : objectListFromVariant<ManagedObjectID>(info.value(ContextKeys::UpdatedObjectIDs))) {
        if (auto object = objectRegisteredForID(id)) {
            // A fault holds no values that could be out of date in memory.
            if (object->_fault)
                continue;
            // Merges, so that unsaved changes of this context survive on top of the newly saved
            // row.
            refreshObject(object, true);
            // The object may have no changes of its own and so not be in _updated; this mark makes
            // processPendingChanges report it as updated all the same.
            _mergedUpdates.insert(object.get());
            _pendingUpdatedObjects.insert(object.get());
            _pendingUpdated << object;
        }
    }
    // Objects of this context whose related objects went away let go of them.
    for (auto it = _objects.cbegin(); it != _objects.cend(); ++it) {
        ManagedObject *object = it.key();
        if (object->_fault)
            continue;
        for (auto &target : object->_toOne)
            if (target && target->_context != this)
                target = nullptr;
        for (size_t i = 0; i < object->_toMany.size(); ++i) {
            auto &toMany = object->_toMany[i];
            const auto leaves = [this](const ManagedObjectPtr &member) { return member->_context != this; };
            if (std::none_of(toMany.members.cbegin(), toMany.members.cend(), leaves))
                continue;
            // As in rollback, the saved members need their own list before one is taken out of the
            // middle.
            object->detachCommittedToMany(int(i));
            toMany.members.removeIf(leaves);
            ++toMany.changes;
        }
    }
    // Inserted objects are announced when they are already known (a fault for them exists).
    for (const auto &id : objectListFromVariant<ManagedObjectID>(info.value(ContextKeys::InsertedObjectIDs)))
        if (auto object = objectRegisteredForID(id))
            _pendingInserted << object;
    // Reports at once instead of at the end of the event, so that observers are up to date when
    // the merge returns.
    processPendingChanges();
}

// ---- Fetching ----

bool ManagedObjectContext::evaluate(const FetchRequest &request, const ManagedObjectPtr &object) const
{
    return !request.predicate || request.predicate->evaluateWithObject(toVariant(object));
}

// Gathers the stored matches, corrects them by this context's unsaved changes, then sorts and cuts
// the result. On failure the list may be partly filled; fetchObjects empties it then.
bool ManagedObjectContext::collect(const FetchRequest &request, const EntityDescription *entity, ManagedObjectList &objects,
                                   Error *error)
{
    auto inScope = [&](const ManagedObject *object) {
        return request.includesSubentities ? object->_entity->isKindOfEntity(entity) : object->_entity == entity;
    };
    // Whether this context has unsaved changes among the entity's objects: then the store cannot
    // cut the result by itself.
    bool pending = false;
    // Compares root entities and so covers more than the fetch asks for. A change to a sibling
    // entity only costs the shortcut, while a missed change would give a wrong result.
    if (request.includesPendingChanges) {
        for (const OrderedSet<ManagedObject *> *set : {&_inserted, &_updated, &_deleted})
            for (ManagedObject *object : *set)
                if (object->_entity->rootEntity() == entity->rootEntity())
                    pending = true;
    }
    StoreFetch fetch;
    fetch.entity = entity;
    fetch.includesSubentities = request.includesSubentities;
    fetch.predicate = request.predicate;
    fetch.sortDescriptors = request.sortDescriptors;
    fetch.limit = request.fetchLimit;
    fetch.offset = request.fetchOffset;
    const auto stores = _coordinator ? _coordinator->persistentStores() : QList<PersistentStorePtr>();
    // The store may apply offset and limit only if nothing here can add or remove results
    // afterwards. With a limit of 10 and one of the first ten rows deleted here, a cut in the
    // store would leave nine.
    fetch.storeMayLimit = !pending && stores.size() == 1;
    const EntityDescription *root = entity->rootEntity();
    bool sorted = true;
    bool limited = stores.size() == 1;
    QSet<ManagedObject *> seen;
    for (const auto &store : stores) {
        // Values are read only for objects that lack them: an object already read keeps its own,
        // and decoding a row costs more than finding it.
        if (request.includesPropertyValues)
            fetch.needsValues = [this, store = store.get(), root](qint64 pk) {
                // Values are wanted for rows that are unknown here and for faults that have no row
                // waiting.
                const ManagedObject *found = _byKey.value({store, root, pk});
                return !found || (found->_fault && !found->_pendingRow);
            };
        else
            fetch.keysOnly = true;
        StoreFetchResult result;
        {
            std::lock_guard lock(_coordinator->mutex());
            if (!store->fetch(fetch, result, error))
                return false;
        }
        sorted = sorted && result.sorted;
        limited = limited && result.limited;
        objects.reserve(objects.size() + result.rows.size());
        for (StoreRow &row : result.rows) {
            // A row already known gives the registered object, so the result can contain values
            // that were changed here.
            auto object = objectForRow(store.get(), std::move(row));
            if (request.includesPendingChanges && _deleted.contains(object.get()))
                continue;
            // The store judged the saved values of such an object, so the predicate is tested
            // again on the current ones.
            const bool changed = request.includesPendingChanges && !object->_fault && _updated.contains(object.get());
            // When the store could not apply the predicate exactly, its rows are only candidates
            // and are tested here.
            if ((!result.exact || changed) && !evaluate(request, object))
                continue;
            seen.insert(object.get());
            objects << object;
        }
    }
    bool added = false;
    if (request.includesPendingChanges) {
        // Finds the objects the store could not return: those without a row, and those whose saved
        // values do not match while the current ones do.
        for (const OrderedSet<ManagedObject *> *set : {&_inserted, &_updated}) {
            for (ManagedObject *object : *set) {
                if (seen.contains(object) || !inScope(object))
                    continue;
                auto pointer = _objects.value(object);
                if (!evaluate(request, pointer))
                    continue;
                seen.insert(object);
                objects << pointer;
                added = true;
            }
        }
    }
    // Unsaved changes can alter a sort key or append objects at the end, so the order from the
    // store no longer holds.
    if (!request.sortDescriptors.isEmpty() && (!sorted || added || pending)) {
        QVariantList values;
        values.reserve(objects.size());
        for (const auto &object : std::as_const(objects))
            values << toVariant(object);
        SortDescriptor::sort(values, request.sortDescriptors);
        objects = objectListFromVariant<ManagedObject>(QVariant(values));
    }
    // Makes up for the cut the store did not make, and must follow the sorting. Eight matches with
    // an offset of 5 and a limit of 2 leave three and then two objects. An offset beyond the end
    // gives an empty list, and a limit of 0 means no limit.
    if (!limited || added || pending) {
        if (request.fetchOffset > 0)
            objects = objects.mid(std::min(request.fetchOffset, objects.size()));
        if (request.fetchLimit > 0 && objects.size() > request.fetchLimit)
            objects = objects.first(request.fetchLimit);
    }
    return true;
}

ManagedObjectList ManagedObjectContext::fetchObjects(const FetchRequest &request, Error *error)
{
    ManagedObjectList objects;
    const EntityDescription *entity =
        _coordinator ? _coordinator->managedObjectModel()->entityNamed(request.entityName) : nullptr;
    // Covers a missing coordinator too, since no model can then know the entity.
    if (!entity) {
        setError(error, Error::withDescription(Error::CocoaDomain, ValidationError::PersistentStoreOperationError,
                                               QStringLiteral("The fetch names no known entity (\"%1\")").arg(request.entityName)));
        return objects;
    }
    if (!collect(request, entity, objects, error))
        objects.clear();
    return objects;
}

QVariantList ManagedObjectContext::executeFetchRequest(const FetchRequest &request, Error *error)
{
    QVariantList result;
    if (request.resultType == FetchRequest::ResultType::Count) {
        const qint64 count = countForFetchRequest(request, error);
        // A failed count gives an empty list with the error set, not a number.
        if (count >= 0)
            result << count;
        return result;
    }
    // An own error object is needed because an empty list can mean either no match or failure, and
    // the caller may have passed no error to look at.
    Error failure;
    const ManagedObjectList objects = fetchObjects(request, &failure);
    if (failure) {
        setError(error, failure);
        return result;
    }
    result.reserve(objects.size());
    for (const auto &object : objects) {
        if (request.resultType == FetchRequest::ResultType::ManagedObjectID)
            result << QVariant::fromValue(ObjectPtr(std::const_pointer_cast<ManagedObjectID>(object->_objectID)));
        else
            result << toVariant(object);
    }
    return result;
}

// Returns the number of matches within offset and limit, or -1 on failure. The store counts by
// itself when it can; otherwise the objects are collected and counted.
qint64 ManagedObjectContext::countForFetchRequest(const FetchRequest &request, Error *error)
{
    const EntityDescription *entity =
        _coordinator ? _coordinator->managedObjectModel()->entityNamed(request.entityName) : nullptr;
    if (!entity) {
        setError(error, Error::withDescription(Error::CocoaDomain, ValidationError::PersistentStoreOperationError,
                                               QStringLiteral("The fetch names no known entity (\"%1\")").arg(request.entityName)));
        return -1;
    }
    bool pending = false;
    if (request.includesPendingChanges)
        for (const OrderedSet<ManagedObject *> *set : {&_inserted, &_updated, &_deleted})
            for (ManagedObject *object : *set)
                if (object->_entity->rootEntity() == entity->rootEntity())
                    pending = true;
    const auto stores = _coordinator->persistentStores();
    // The same condition under which collect lets the store cut the result: a single store and no
    // unsaved changes in the entity's hierarchy.
    if (!pending && stores.size() == 1) {
        StoreFetch fetch;
        fetch.entity = entity;
        fetch.includesSubentities = request.includesSubentities;
        fetch.predicate = request.predicate;
        fetch.limit = request.fetchLimit;
        fetch.offset = request.fetchOffset;
        Error failure;
        qint64 count;
        {
            std::lock_guard lock(_coordinator->mutex());
            count = stores.first()->count(fetch, &failure);
        }
        if (failure) {
            setError(error, failure);
            return -1;
        }
        // A negative number without an error is no failure; it leads to counting the collected
        // objects below.
        if (count >= 0)
            return count;
    }
    ManagedObjectList objects;
    FetchRequest plain = request;
    // The order does not affect the number, so the sorting is saved.
    plain.sortDescriptors.clear();
    if (!collect(plain, entity, objects, error))
        return -1;
    return objects.size();
}

} // namespace platform
