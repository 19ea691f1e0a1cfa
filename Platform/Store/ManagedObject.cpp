/*
 * Keeps the values of one entity object in arrays indexed by the entity's attribute and
 * relationship positions, and fills them from the context on first use, first the object as a
 * whole, then single attributes and to-many lists. Writes by key pass through setPropertyValue or
 * the add, insert and remove calls, which send change notifications, store the value, tell the
 * context together with an undo closure, and then bring the inverse relationship on the other
 * objects into line. The last committed state sits beside the current one, so changes can be
 * listed by comparison. Validation runs over the same arrays and stops at the first error.
 */
#include "Platform/Store/ManagedObject.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/UndefinedKeyException.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"

#include <QSet>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

namespace platform {

// The constructor of this static object registers the class under the given name while the
// program's statics are initialised, so nothing in this file refers to the variable again.
static const auto managedObjectRegistration = ClassRegistration<ManagedObject>("NSManagedObject");

namespace {

// The objects of a list, each once, in their order. A collection of thousands is set whole on
// every change of one member, so duplicates are found by hash, not by searching the list.
ManagedObjectList membersOf(const QVariant &value)
{
    // Identity is the object's address, and the first occurrence keeps its place: a list A, B, A
    // becomes A, B.
    const ManagedObjectList objects = objectListFromVariant<ManagedObject>(value);
    ManagedObjectList members;
    members.reserve(objects.size());
    QSet<const ManagedObject *> seen;
    seen.reserve(objects.size());
    for (const auto &object : objects) {
        if (seen.contains(object.get()))
            continue;
        seen.insert(object.get());
        members << object;
    }
    return members;
}

// The set holds bare addresses and owns nothing, so it is only meaningful while the list it was
// built from, or another owner, keeps the objects alive.
QSet<const ManagedObject *> identitiesOf(const ManagedObjectList &objects)
{
    QSet<const ManagedObject *> identities;
    identities.reserve(objects.size());
    for (const auto &object : objects)
        identities.insert(object.get());
    return identities;
}

QVariant listValue(const ManagedObjectList &members)
{
    return toVariant(members);
}

// The error carries the object itself, so it must already be owned by a shared pointer;
// shared_from_this throws otherwise. The key entry is left out when the key is empty.
Error validationError(qint64 code, const ManagedObject *object, const QString &key, const QString &message)
{
    QVariantMap info{{Error::LocalizedDescriptionKey, message},
                     {ValidationError::ObjectKey, toVariant(std::const_pointer_cast<ManagedObject>(
                                                      std::static_pointer_cast<const ManagedObject>(object->shared_from_this())))}};
    if (!key.isEmpty())
        info.insert(ValidationError::KeyKey, key);
    return Error(Error::CocoaDomain, code, info);
}

} // namespace

// Never loads anything: null means the list has not been read yet, which differs from an empty
// list. The pointer refers to the live list, so its contents follow later changes to the
// relationship.
const ManagedObjectList *ManagedObject::Internals::toMany(const ManagedObject &object, int index)
{
    const ToMany &toMany = object._toMany[size_t(index)];
    return toMany.loaded ? &toMany.members : nullptr;
}

// A list that was never loaded cannot have been changed here. A loaded list whose committed
// members are not known counts as changed, even when it is empty, because there is nothing to
// compare it with.
bool ManagedObject::Internals::toManyChanged(const ManagedObject &object, int index)
{
    const ToMany &toMany = object._toMany[size_t(index)];
    if (!toMany.loaded)
        return false;
    if (!object._committed || !object._committed->toManyKnown[size_t(index)])
        return true;
    return object.toManyDiffersFromCommitted(index);
}

// Needs _committed to be set. A prefix of zero or more means that the committed list is the first
// that many current members: with a prefix of 3 and members A, B, C, D, the committed list is A,
// B, C. A negative prefix means that the list is stored in full in _committed->toMany.
ManagedObjectList ManagedObject::committedToMany(int index) const
{
    if (const qsizetype prefix = _committed->toManyPrefix[size_t(index)]; prefix >= 0)
        return _toMany[size_t(index)].members.first(std::min(prefix, _toMany[size_t(index)].members.size()));
    return _committed->toMany[size_t(index)];
}

// While a prefix is kept, members have only been appended, so comparing sizes is enough: prefix 3
// against 4 members is a change, against 3 it is none. This holds only because every other write
// to the members calls detachCommittedToMany first. A list stored in full is compared member by
// member, order included.
bool ManagedObject::toManyDiffersFromCommitted(int index) const
{
    const ManagedObjectList &members = _toMany[size_t(index)].members;
    if (const qsizetype prefix = _committed->toManyPrefix[size_t(index)]; prefix >= 0)
        return members.size() != prefix;
    return _committed->toMany[size_t(index)] != members;
}

// Turns the prefix form of the committed list into a copy of its own. It reads the current
// members, so it must run before they are replaced. Take committed A, B with prefix 2, replaced by
// C, D: without this step the sizes would still match and the change would go unnoticed. Calling
// it again does nothing, since the prefix is then -1.
void ManagedObject::detachCommittedToMany(int index)
{
    if (!_committed || size_t(index) >= _committed->toManyPrefix.size())
        return;
    qsizetype &prefix = _committed->toManyPrefix[size_t(index)];
    if (prefix < 0)
        return;
    _committed->toMany[size_t(index)] = _toMany[size_t(index)].members.first(std::min(prefix, _toMany[size_t(index)].members.size()));
    prefix = -1;
}

bool ManagedObject::Internals::isDeletedForSave(const ManagedObject &object)
{
    return object.isDeleted();
}

// The reference is writable although the request is const, so keys entered through it end up in
// the request itself.
QHash<const ManagedObject *, qint64> &ManagedObject::Internals::assignedKeys(const StoreSaveRequest &request)
{
    return request.assignedKeys;
}

ManagedObject::ManagedObject() = default;
ManagedObject::~ManagedObject() = default;

// Gives every attribute and relationship a slot. Attributes start as null but marked loaded, so a
// new object does not ask the context for them. Both relationship arrays have the full
// relationship count, so one index serves either; a to-one relationship leaves its to-many slot
// unused, and the other way round.
void ManagedObject::prepare(const EntityDescription *entity, ManagedObjectContext *context, ManagedObjectIDPtr objectID)
{
    _entity = entity;
    _context = context;
    _objectID = std::move(objectID);
    _attributes.assign(size_t(entity->attributes().size()), QVariant());
    _attributeLoaded.assign(size_t(entity->attributes().size()), 1);
    _toOne.assign(size_t(entity->relationships().size()), nullptr);
    _toMany.assign(size_t(entity->relationships().size()), ToMany());
}

// The object has no state flag of its own: inserted, updated and deleted mean membership in the
// context's collections. Without a context all three answer false.
bool ManagedObject::isInserted() const
{
    return _context && _context->_inserted.contains(const_cast<ManagedObject *>(this));
}

bool ManagedObject::isUpdated() const
{
    return _context && _context->_updated.contains(const_cast<ManagedObject *>(this));
}

bool ManagedObject::isDeleted() const
{
    return _context && _context->_deleted.contains(const_cast<ManagedObject *>(this));
}

bool ManagedObject::hasChanges() const
{
    return isInserted() || isUpdated() || isDeleted();
}

bool ManagedObject::hasFaultForRelationshipNamed(const QString &key) const
{
    // An object that is still a fault answers true for every key, even an unknown one. After that
    // only a to-many list can be pending, because to-one targets have no loaded flag of their own.
    // Asking loads nothing.
    if (_fault)
        return true;
    const int index = _entity ? _entity->relationshipIndex(key) : -1;
    if (index < 0)
        return false;
    return _entity->relationships()[index]->toMany && !_toMany[size_t(index)].loaded;
}

bool ManagedObject::isToManyRelationshipKey(const QString &key) const
{
    const int index = _entity ? _entity->relationshipIndex(key) : -1;
    return index >= 0 && _entity->relationships()[index]->toMany;
}

// The counter goes up on every write to the list, undo included, so a caller can notice a change
// by comparing two numbers instead of two lists. It loads nothing and answers 0 for a key that is
// not a to-many relationship.
quint64 ManagedObject::changeCountForToManyKey(const QString &key) const
{
    const int index = _entity ? _entity->relationshipIndex(key) : -1;
    if (index < 0 || !_entity->relationships()[index]->toMany)
        return 0;
    return _toMany[size_t(index)].changes;
}

bool ManagedObject::registersUndo() const
{
    const UndoManager *undoManager = _context ? _context->undoManager() : nullptr;
    return undoManager && undoManager->isUndoRegistrationEnabled();
}

// _firingFault stops recursion: the context may use this object's accessors while it fills the
// values, and each of them calls fireFault again. Without a context the object simply stays a
// fault.
void ManagedObject::fireFault() const
{
    if (_fault && _context && !_firingFault) {
        _firingFault = true;
        _context->fulfillFault(const_cast<ManagedObject *>(this));
        _firingFault = false;
    }
}

QVariant ManagedObject::attributeValue(int index) const
{
    fireFault();
    // A single attribute can still be pending after the fault has fired. The value read is also
    // copied into the committed state; otherwise the comparison in collectChangedValues would take
    // mere reading for a change.
    if (!_attributeLoaded[size_t(index)] && _context) {
        auto *self = const_cast<ManagedObject *>(this);
        self->_attributes[size_t(index)] = _context->loadAttribute(self, index);
        self->_attributeLoaded[size_t(index)] = 1;
        if (_committed)
            _committed->attributes[size_t(index)] = _attributes[size_t(index)];
    }
    return _attributes[size_t(index)];
}

ManagedObjectPtr ManagedObject::toOneValue(int index) const
{
    fireFault();
    return _toOne[size_t(index)];
}

// Returns a reference to the live list. Code that goes on to change the relationship must copy it
// first, as changeToMany and removeObjects do, or let go of it before the change, as addObjects
// does.
const ManagedObjectList &ManagedObject::toManyValue(int index) const
{
    fireFault();
    if (!_toMany[size_t(index)].loaded && _context)
        _context->loadToMany(const_cast<ManagedObject *>(this), index);
    return _toMany[size_t(index)].members;
}

QVariant ManagedObject::valueForKey(const QString &key) const
{
    // A key the entity class registered itself (a typed accessor) answers through the class.
    if (!_entity || objectClass().hasKey(key))
        return Object::valueForKey(key);
    if (const int index = _entity->attributeIndex(key); index >= 0) {
        // The access notifications enclose the read, including any loading it triggers.
        // primitiveValueForKey reads the same slots without them.
        willAccessValueForKey(key);
        QVariant value = attributeValue(index);
        didAccessValueForKey(key);
        return value;
    }
    if (const int index = _entity->relationshipIndex(key); index >= 0) {
        willAccessValueForKey(key);
        QVariant value = _entity->relationships()[index]->toMany ? listValue(toManyValue(index)) : toVariant(toOneValue(index));
        didAccessValueForKey(key);
        return value;
    }
    return Object::valueForKey(key);
}

void ManagedObject::setValueForKey(const QVariant &value, const QString &key)
{
    // Keys the class registered itself, and keys the entity does not know, go to the base class.
    // The rest are entity properties and are set with their inverse relationships maintained.
    if (!_entity || objectClass().hasKey(key) || !_entity->hasProperty(key)) {
        Object::setValueForKey(value, key);
        return;
    }
    setPropertyValue(key, value, true);
}

QVariant ManagedObject::primitiveValueForKey(const QString &key) const
{
    if (!_entity)
        return {};
    if (const int index = _entity->attributeIndex(key); index >= 0)
        return attributeValue(index);
    if (const int index = _entity->relationshipIndex(key); index >= 0)
        return _entity->relationships()[index]->toMany ? listValue(toManyValue(index)) : toVariant(toOneValue(index));
    return {};
}

// Stores the value without change notifications, without touching the inverse relationship and
// without an undo closure; the context is only told that the object changed. A setter built on it
// has to call willChangeValueForKey and didChangeValueForKey around it to get notifications and
// undo.
void ManagedObject::setPrimitiveValueForKey(const QVariant &value, const QString &key)
{
    if (!_entity)
        return;
    fireFault();
    if (const int index = _entity->attributeIndex(key); index >= 0) {
        bool ok = true;
        const QVariant coerced = _entity->attributes()[index]->coerce(value, &ok);
        _attributes[size_t(index)] = ok ? coerced : value;
        // Marked as loaded, or the next attributeValue would fetch the attribute from the context
        // and overwrite what was just set.
        _attributeLoaded[size_t(index)] = 1;
        if (_context)
            _context->objectChanged(this, {});
        return;
    }
    if (const int index = _entity->relationshipIndex(key); index >= 0) {
        if (_entity->relationships()[index]->toMany) {
            // The committed members must be saved from the old list before the next line replaces
            // it.
            detachCommittedToMany(index);
            _toMany[size_t(index)].members = membersOf(value);
            _toMany[size_t(index)].loaded = true;
            ++_toMany[size_t(index)].changes;
        } else {
            _toOne[size_t(index)] = objectFromVariant<ManagedObject>(value);
        }
        if (_context)
            _context->objectChanged(this, {});
    }
}

ManagedObjectList ManagedObject::objectsForKey(const QString &key) const
{
    const int index = _entity ? _entity->relationshipIndex(key) : -1;
    if (index < 0 || !_entity->relationships()[index]->toMany)
        return {};
    return toManyValue(index);
}

// ---- Changing values ----

void ManagedObject::willChangeValueForKey(const QString &key)
{
    // Records the old value for setters that announce their change themselves; changes made
    // through setPropertyValue and the to-many calls have the counter raised and hand over their
    // own undo. If the key is announced twice before it is finished, the first old value is kept,
    // as that is the one to return to.
    if (_entity && _context && !_changingThroughKeyValueCoding && _entity->hasProperty(key)
        && !_valuesBeforeChange.contains(key)) {
        if (const int index = _entity->relationshipIndex(key); index >= 0 && _entity->relationships()[index]->toMany) {
            // The old members are only wanted to undo the change; kept otherwise they would make
            // every added member copy the whole list.
            if (registersUndo())
                _valuesBeforeChange.insert(key, QVariant::fromValue(toManyValue(index)));
        } else {
            _valuesBeforeChange.insert(key, primitiveValueForKey(key));
        }
    }
    Object::willChangeValueForKey(key);
}

void ManagedObject::didChangeValueForKey(const QString &key)
{
    // Observers hear of the change before the undo step is registered. The recorded value is then
    // taken out, so one announcement gives at most one undo step.
    Object::didChangeValueForKey(key);
    if (_changingThroughKeyValueCoding || !_valuesBeforeChange.contains(key))
        return;
    const QVariant old = _valuesBeforeChange.take(key);
    // The old to-many value was stored as a plain ManagedObjectList, and that type is what tells
    // it apart here from attribute and to-one values.
    if (old.metaType() == QMetaType::fromType<ManagedObjectList>()) {
        const int index = _entity->relationshipIndex(key);
        const ManagedObjectList oldMembers = old.value<ManagedObjectList>();
        if (!_context || index < 0 || oldMembers == toManyValue(index))
            return;
        // The closure holds the object weakly, so a waiting undo step does not keep it alive; if
        // the object is gone, the step does nothing. The old members are held strongly and can be
        // put back.
        std::weak_ptr<ManagedObject> weak = std::static_pointer_cast<ManagedObject>(shared_from_this());
        _context->registerUndo([weak, index, oldMembers] {
            if (auto self = weak.lock())
                self->updateFromUndoSnapshot([&] { self->changeToMany(index, oldMembers, false, ToManyChange::Setting); });
        });
        return;
    }
    const QVariant now = primitiveValueForKey(key);
    // Validity is compared separately from equality, so going from null to a value, or back,
    // always counts as a change. A value set to what it already was leaves no undo step.
    if (!_context || (old.isValid() == now.isValid() && platform::isEqual(old, now)))
        return;
    std::weak_ptr<ManagedObject> weak = std::static_pointer_cast<ManagedObject>(shared_from_this());
    _context->registerUndo([weak, key, old] {
        if (auto self = weak.lock())
            self->updateFromUndoSnapshot([&] { self->setPropertyValue(key, old, false); });
    });
}

void ManagedObject::setPropertyValue(const QString &key, const QVariant &value, bool inverse)
{
    fireFault();
    // A counter rather than a flag, because the calls nest: changeToMany raises it again from
    // within this method, and it must stay above zero until the outermost call ends. The scope
    // guard lowers it on every return path.
    ++_changingThroughKeyValueCoding;
    const auto done = qScopeGuard([this] { --_changingThroughKeyValueCoding; });
    if (const int index = _entity->attributeIndex(key); index >= 0) {
        bool ok = true;
        QVariant coerced = _entity->attributes()[index]->coerce(value, &ok);
        if (!ok)
            coerced = value; // kept as given; validation reports it at save
        // Read before the assignment, which also loads a pending attribute and gives the committed
        // state its stored value.
        const QVariant old = attributeValue(index);
        willChangeValueForKey(key);
        _attributes[size_t(index)] = coerced;
        _attributeLoaded[size_t(index)] = 1;
        didChangeValueForKey(key);
        // Notifications go out even when the value is the same, but the context hears only of a
        // real difference, so setting an equal value does not mark the object as changed.
        if (_context && !(old.isValid() == coerced.isValid() && platform::isEqual(old, coerced))) {
            std::weak_ptr<ManagedObject> weak = std::static_pointer_cast<ManagedObject>(shared_from_this());
            // Undo passes false for the inverse. When a change altered several objects, each one
            // handed the context its own closure, so each puts back its own side only.
            _context->objectChanged(this, [weak, key, old] {
                if (auto self = weak.lock())
                    self->updateFromUndoSnapshot([&] { self->setPropertyValue(key, old, false); });
            });
        }
        return;
    }
    const int index = _entity->relationshipIndex(key);
    if (index < 0)
        return;
    if (_entity->relationships()[index]->toMany)
        changeToMany(index, membersOf(value), inverse, ToManyChange::Setting);
    else
        changeToOne(index, objectFromVariant<ManagedObject>(value), inverse);
}

// Order matters: this side is stored and announced first, then the old target lets go, then the
// new one takes hold. Setting the target it already has returns before any notification.
void ManagedObject::changeToOne(int index, ManagedObjectPtr target, bool inverse)
{
    ++_changingThroughKeyValueCoding;
    const auto done = qScopeGuard([this] { --_changingThroughKeyValueCoding; });
    const RelationshipDescription *relationship = _entity->relationships()[index];
    ManagedObjectPtr old = toOneValue(index);
    if (old == target)
        return;
    const QString &key = relationship->name;
    willChangeValueForKey(key);
    _toOne[size_t(index)] = target;
    didChangeValueForKey(key);
    if (_context) {
        std::weak_ptr<ManagedObject> weak = std::static_pointer_cast<ManagedObject>(shared_from_this());
        _context->objectChanged(this, [weak, index, old] {
            if (auto self = weak.lock())
                self->updateFromUndoSnapshot([&] { self->changeToOne(index, old, false); });
        });
    }
    const RelationshipDescription *inverseRelationship = relationship->inverseRelationship;
    if (!inverse || !inverseRelationship)
        return;
    if (old)
        old->inverseRemove(inverseRelationship, this);
    // Example with one-to-one pairs A–X and B–Y, where A is now set to Y. X has already dropped A;
    // here B, the previous partner of Y, drops Y, and then Y points to A. Without the middle step
    // B would go on pointing to Y.
    if (target) {
        // A to-one inverse: the target's previous partner lets go of it first.
        if (!inverseRelationship->toMany) {
            const int back = target->_entity->relationshipIndex(inverseRelationship->name);
            ManagedObjectPtr previous = target->toOneValue(back);
            if (previous && previous.get() != this)
                previous->inverseRemove(relationship, target.get());
        }
        target->inverseAdd(inverseRelationship, std::static_pointer_cast<ManagedObject>(shared_from_this()));
    }
}

// Replaces the whole list, while kind, objects and indexes describe the step to observers. For
// Minus and Removal, objects must be exactly the members that left, because the inverse side is
// updated from it without comparing the lists. For a plain Setting neither objects nor indexes are
// used.
void ManagedObject::changeToMany(int index, ManagedObjectList members, bool inverse, ToManyChange kind,
                                 const ManagedObjectList &objects, const IndexList &indexes)
{
    ++_changingThroughKeyValueCoding;
    const auto done = qScopeGuard([this] { --_changingThroughKeyValueCoding; });
    const RelationshipDescription *relationship = _entity->relationships()[index];
    // A copy, not a reference: the slot is overwritten below, and the old members are still needed
    // for the undo closure and the inverse side.
    const ManagedObjectList old = toManyValue(index);
    if (old == members)
        return;
    const QString &key = relationship->name;
    auto variants = [](const ManagedObjectList &list) {
        QVariantList values;
        for (const auto &object : list)
            values << toVariant(object);
        return values;
    };
    // The announcement made here and the one after the assignment must be of the same kind, with
    // the same objects and indexes, so the two switches have to be changed together.
    switch (kind) {
    case ToManyChange::Setting:
        willChangeValueForKey(key);
        break;
    case ToManyChange::Union:
        willChangeValueForKeyWithSetMutation(key, KeyValueSetMutation::Union, variants(objects));
        break;
    case ToManyChange::Minus:
        willChangeValueForKeyWithSetMutation(key, KeyValueSetMutation::Minus, variants(objects));
        break;
    case ToManyChange::Insertion:
        willChange(KeyValueChangeKind::Insertion, indexes, key);
        break;
    case ToManyChange::Removal:
        willChange(KeyValueChangeKind::Removal, indexes, key);
        break;
    }
    detachCommittedToMany(index);
    _toMany[size_t(index)].members = members;
    _toMany[size_t(index)].loaded = true;
    ++_toMany[size_t(index)].changes;
    switch (kind) {
    case ToManyChange::Setting:
        didChangeValueForKey(key);
        break;
    case ToManyChange::Union:
        didChangeValueForKeyWithSetMutation(key, KeyValueSetMutation::Union, variants(objects));
        break;
    case ToManyChange::Minus:
        didChangeValueForKeyWithSetMutation(key, KeyValueSetMutation::Minus, variants(objects));
        break;
    case ToManyChange::Insertion:
        didChange(KeyValueChangeKind::Insertion, indexes, key);
        break;
    case ToManyChange::Removal:
        didChange(KeyValueChangeKind::Removal, indexes, key);
        break;
    }
    if (_context) {
        std::weak_ptr<ManagedObject> weak = std::static_pointer_cast<ManagedObject>(shared_from_this());
        _context->objectChanged(this, [weak, index, old] {
            if (auto self = weak.lock())
                self->updateFromUndoSnapshot([&] { self->changeToMany(index, old, false, ToManyChange::Setting); });
        });
    }
    const RelationshipDescription *inverseRelationship = relationship->inverseRelationship;
    if (!inverse || !inverseRelationship)
        return;
    if (kind == ToManyChange::Minus || kind == ToManyChange::Removal) {
        // The callers name exactly the members that left.
        for (const auto &member : objects)
            member->inverseRemove(inverseRelationship, this);
        return;
    }
    if (kind == ToManyChange::Union) {
        adoptInverse(relationship, objects);
        return;
    }
    // Compared by hash: one member more or less in a list of thousands must not cost a search of
    // the list for each member.
    const QSet<const ManagedObject *> oldMembers = identitiesOf(old);
    const QSet<const ManagedObject *> newMembers = identitiesOf(members);
    // Setting and Insertion arrive here. With old members A, B, C and new ones B, C, D, A drops
    // its link back and D gets one, while B and C are left alone. Moving a member within an
    // ordered list therefore touches no inverse.
    for (const auto &member : old)
        if (!newMembers.contains(member.get()))
            member->inverseRemove(inverseRelationship, this);
    ManagedObjectList added;
    for (const auto &member : members)
        if (!oldMembers.contains(member.get()))
            added << member;
    adoptInverse(relationship, added);
}

// Points each added member back at this object. If the inverse is to-one, the member's previous
// owner must be read before inverseAdd overwrites it: for a member T that moves from L1 to L2, L1
// first removes T from its list, then T is set to L2.
void ManagedObject::adoptInverse(const RelationshipDescription *relationship, const ManagedObjectList &added)
{
    const RelationshipDescription *inverseRelationship = relationship->inverseRelationship;
    const auto self = std::static_pointer_cast<ManagedObject>(shared_from_this());
    for (const auto &member : added) {
        if (!inverseRelationship->toMany) {
            // The member leaves its previous owner.
            const int back = member->_entity->relationshipIndex(inverseRelationship->name);
            ManagedObjectPtr previous = member->toOneValue(back);
            if (previous && previous.get() != this)
                previous->inverseRemove(relationship, member.get());
        }
        member->inverseAdd(inverseRelationship, self);
    }
}

// Adds at the end without rebuilding the list. The objects must not be members yet and must not
// repeat, since nothing is checked here; addObjects and inverseAdd see to that. The committed
// prefix is left as it is, because appending keeps the first members in place: prefix 3 with two
// objects added gives 5 members, which reads as changed.
void ManagedObject::appendToMany(int index, const ManagedObjectList &added, bool inverse)
{
    ++_changingThroughKeyValueCoding;
    const auto done = qScopeGuard([this] { --_changingThroughKeyValueCoding; });
    const RelationshipDescription *relationship = _entity->relationships()[index];
    const QString &key = relationship->name;
    // Called for its effect alone: the list must be loaded before the slot is used, or the new
    // objects would be appended to an empty list that has yet to be read.
    toManyValue(index);
    ToMany &slot = _toMany[size_t(index)];
    const bool ordered = relationship->isOrdered();
    IndexList indexes;
    QVariantList values;
    for (qsizetype i = 0; i < added.size(); ++i) {
        // These are the positions after the append: two objects added to three members get 3 and
        // 4.
        indexes << slot.members.size() + i;
        values << toVariant(added[i]);
    }
    if (ordered)
        willChange(KeyValueChangeKind::Insertion, indexes, key);
    else
        willChangeValueForKeyWithSetMutation(key, KeyValueSetMutation::Union, values);
    // Kept only to undo: holding it would make the append copy the whole list.
    std::optional<ManagedObjectList> old;
    if (_context && registersUndo())
        old = slot.members;
    slot.members.append(added);
    slot.loaded = true;
    ++slot.changes;
    if (ordered)
        didChange(KeyValueChangeKind::Insertion, indexes, key);
    else
        didChangeValueForKeyWithSetMutation(key, KeyValueSetMutation::Union, values);
    if (_context) {
        // Stays empty when undo is off; the context is told of the change all the same.
        std::function<void()> undo;
        if (old) {
            std::weak_ptr<ManagedObject> weak = std::static_pointer_cast<ManagedObject>(shared_from_this());
            undo = [weak, index, members = *old] {
                if (auto self = weak.lock())
                    self->updateFromUndoSnapshot([&] { self->changeToMany(index, members, false, ToManyChange::Setting); });
            };
        }
        _context->objectChanged(this, std::move(undo));
    }
    if (inverse && relationship->inverseRelationship)
        adoptInverse(relationship, added);
}

// The other side's half of a change. It passes false for the inverse, which keeps the two objects
// from updating each other without end. A to-one link is cleared only if it still points to the
// given object, so a link that has moved on in the meantime is not lost.
void ManagedObject::inverseRemove(const RelationshipDescription *relationship, ManagedObject *other)
{
    const int index = _entity->relationshipIndex(relationship->name);
    if (index < 0)
        return;
    if (!relationship->toMany) {
        if (toOneValue(index).get() == other)
            changeToOne(index, nullptr, false);
        return;
    }
    ManagedObjectList members = toManyValue(index);
    const qsizetype position = members.indexOf(std::static_pointer_cast<ManagedObject>(other->shared_from_this()));
    if (position < 0)
        return;
    ManagedObjectPtr removed = members.takeAt(position);
    if (relationship->isOrdered())
        changeToMany(index, members, false, ToManyChange::Removal, {removed}, {position});
    else
        changeToMany(index, members, false, ToManyChange::Minus, {removed});
}

void ManagedObject::inverseAdd(const RelationshipDescription *relationship, const ManagedObjectPtr &other)
{
    const int index = _entity->relationshipIndex(relationship->name);
    if (index < 0)
        return;
    if (!relationship->toMany) {
        changeToOne(index, other, false);
        return;
    }
    // The link may already be there, and a list must hold each object once, so a second add is
    // dropped before it reaches appendToMany.
    if (toManyValue(index).contains(other))
        return;
    appendToMany(index, {other}, false);
}

void ManagedObject::addObject(const ManagedObjectPtr &object, const QString &key)
{
    addObjects({object}, key);
}

// Null objects, current members and repeats within the argument are dropped. If nothing is left,
// there is no notification and no undo step.
void ManagedObject::addObjects(const ManagedObjectList &objects, const QString &key)
{
    const int index = _entity ? _entity->relationshipIndex(key) : -1;
    if (index < 0 || !_entity->relationships()[index]->toMany)
        return;
    ManagedObjectList added;
    {
        const ManagedObjectList &members = toManyValue(index);
        // One new member is looked for in the list; many at once by hash.
        QSet<const ManagedObject *> held;
        if (objects.size() > 1)
            held = identitiesOf(members);
        for (const auto &object : objects) {
            if (!object || (objects.size() > 1 ? held.contains(object.get()) : members.contains(object)))
                continue;
            // Recorded as held at once, so that X, X in the argument adds X a single time.
            held.insert(object.get());
            added << object;
        }
    }
    if (added.isEmpty())
        return;
    appendToMany(index, added, true);
}

void ManagedObject::removeObject(const ManagedObjectPtr &object, const QString &key)
{
    removeObjects({object}, key);
}

void ManagedObject::removeObjects(const ManagedObjectList &objects, const QString &key)
{
    const int index = _entity ? _entity->relationshipIndex(key) : -1;
    if (index < 0 || !_entity->relationships()[index]->toMany)
        return;
    // The positions refer to the list before the removal. Removing B and D from A, B, C, D leaves
    // A, C with the indexes 1 and 3, all in one change with one notification and one undo step.
    const ManagedObjectList old = toManyValue(index);
    ManagedObjectList members;
    ManagedObjectList removed;
    IndexList indexes;
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (objects.contains(old[i])) {
            removed << old[i];
            indexes << i;
        } else {
            members << old[i];
        }
    }
    if (removed.isEmpty())
        return;
    if (_entity->relationships()[index]->isOrdered())
        changeToMany(index, members, true, ToManyChange::Removal, removed, indexes);
    else
        changeToMany(index, members, true, ToManyChange::Minus, removed);
}

void ManagedObject::insertObject(const ManagedObjectPtr &object, qsizetype index, const QString &key)
{
    const int relationship = _entity ? _entity->relationshipIndex(key) : -1;
    if (relationship < 0 || !_entity->relationships()[relationship]->isOrdered() || !object)
        return;
    // Works on a copy, so that changeToMany still finds the old members in the slot and can
    // compare the two.
    ManagedObjectList members = toManyValue(relationship);
    if (members.contains(object))
        members.removeOne(object);
    // Clamped after an existing occurrence has been taken out, because the list may be one shorter
    // by then. For A, B, C with A inserted at 3, the list is first B, C, the index becomes 2 and
    // the result is B, C, A.
    index = std::clamp<qsizetype>(index, 0, members.size());
    members.insert(index, object);
    changeToMany(relationship, members, true, ToManyChange::Insertion, {object}, {index});
}

void ManagedObject::removeObjectAtIndex(qsizetype index, const QString &key)
{
    const int relationship = _entity ? _entity->relationshipIndex(key) : -1;
    if (relationship < 0 || !_entity->relationships()[relationship]->isOrdered())
        return;
    // Copied for the same reason as in insertObject. An index outside the list is ignored here
    // rather than clamped.
    ManagedObjectList members = toManyValue(relationship);
    if (index < 0 || index >= members.size())
        return;
    ManagedObjectPtr removed = members.takeAt(index);
    changeToMany(relationship, members, true, ToManyChange::Removal, {removed}, {index});
}

// ---- Changes and snapshots ----

QVariantMap ManagedObject::changedValues() const
{
    QVariantMap changes;
    collectChangedValues(&changes);
    return changes;
}

// Answers whether anything differs from the committed state and, given a map, collects the current
// values that do. A null map makes it stop at the first difference. A fault has no changes, and
// asking does not fire it.
bool ManagedObject::collectChangedValues(QVariantMap *changes) const
{
    if (!_entity || _fault)
        return false;
    bool found = false;
    // Without a map the first change answers: a list of thousands is not turned into values
    // only to learn that something changed.
    auto put = [&](const QString &key, const auto &makeValue) {
        found = true;
        if (!changes)
            return true;
        changes->insert(key, makeValue());
        return false;
    };
    auto nilAsNull = [](const QVariant &value) { return value.isValid() ? value : null(); };
    for (qsizetype i = 0; i < _entity->attributes().size(); ++i) {
        if (!_attributeLoaded[size_t(i)])
            continue;
        const QVariant &value = _attributes[size_t(i)];
        // Without a committed state there is nothing to compare with, so every attribute that
        // holds a value counts as changed and null ones are passed over. Relationships below
        // follow the same rule with empty lists and missing targets.
        if (_committed) {
            const QVariant &old = _committed->attributes[size_t(i)];
            if (old.isValid() == value.isValid() && platform::isEqual(old, value))
                continue;
        } else if (!value.isValid()) {
            continue;
        }
        if (put(_entity->attributes()[i]->name, [&] { return nilAsNull(value); }))
            return true;
    }
    for (qsizetype i = 0; i < _entity->relationships().size(); ++i) {
        const RelationshipDescription *relationship = _entity->relationships()[i];
        if (relationship->toMany) {
            const ToMany &toMany = _toMany[size_t(i)];
            if (!toMany.loaded)
                continue;
            const bool known = _committed && _committed->toManyKnown[size_t(i)];
            if (known ? !toManyDiffersFromCommitted(int(i)) : toMany.members.isEmpty())
                continue;
            if (put(relationship->name, [&] { return listValue(toMany.members); }))
                return true;
        } else {
            const ManagedObjectPtr &target = _toOne[size_t(i)];
            if (_committed ? _committed->toOne[size_t(i)] == target : !target)
                continue;
            if (put(relationship->name, [&] { return nilAsNull(toVariant(target)); }))
                return true;
        }
    }
    return found;
}

QVariantMap ManagedObject::committedValuesForKeys(const QStringList &keys) const
{
    QVariantMap values;
    if (!_entity)
        return values;
    // An empty key list stands for all properties of the entity, and unknown keys are skipped. An
    // object without a committed state yields an empty map rather than nulls.
    fireFault();
    const QStringList names = keys.isEmpty() ? _entity->propertyNames() : keys;
    for (const QString &key : names) {
        if (const int index = _entity->attributeIndex(key); index >= 0) {
            if (_committed) {
                // Called for its side effect: loading the attribute also writes it into the
                // committed state, which is read next.
                if (!_attributeLoaded[size_t(index)])
                    attributeValue(index);
                const QVariant &value = _committed->attributes[size_t(index)];
                values.insert(key, value.isValid() ? value : null());
            }
        } else if (const int index = _entity->relationshipIndex(key); index >= 0) {
            if (!_committed)
                continue;
            if (_entity->relationships()[index]->toMany) {
                // The list is loaded first when its committed members are not known yet; the
                // answer still comes from the committed state, not from the current members.
                if (!_committed->toManyKnown[size_t(index)])
                    toManyValue(index);
                values.insert(key, listValue(committedToMany(index)));
            } else {
                const auto &target = _committed->toOne[size_t(index)];
                values.insert(key, target ? toVariant(target) : null());
            }
        }
    }
    return values;
}

// ---- Validation ----

bool ManagedObject::validateProperties(Error *error)
{
    // Attributes and lists that are still pending are skipped, so validating an object does not
    // read them from the store just to check them.
    fireFault();
    for (qsizetype i = 0; i < _entity->attributes().size(); ++i) {
        const AttributeDescription *attribute = _entity->attributes()[i];
        if (!_attributeLoaded[size_t(i)])
            continue;
        QVariant value = _attributes[size_t(i)];
        if (!value.isValid() && !attribute->optional)
            return setError(error, validationError(ValidationError::ValidationMissingMandatoryPropertyError, this,
                                                   attribute->name,
                                                   QStringLiteral("%1 is a required value.").arg(attribute->name)));
        bool ok = true;
        // Only the success flag matters here, the coerced result is dropped. It catches the values
        // that setPropertyValue and setPrimitiveValueForKey kept as given because they could not
        // be coerced.
        attribute->coerce(value, &ok);
        if (!ok)
            return setError(error, validationError(ValidationError::ManagedObjectValidationError, this, attribute->name,
                                                   QStringLiteral("%1 holds a value of the wrong type.").arg(attribute->name)));
        if (!validateValue(value, attribute->name, error))
            return false;
    }
    for (qsizetype i = 0; i < _entity->relationships().size(); ++i) {
        const RelationshipDescription *relationship = _entity->relationships()[i];
        if (!relationship->toMany) {
            if (!relationship->optional && !_toOne[size_t(i)])
                return setError(error, validationError(ValidationError::ValidationMissingMandatoryPropertyError, this,
                                                       relationship->name,
                                                       QStringLiteral("%1 is a required value.").arg(relationship->name)));
            continue;
        }
        const ToMany &toMany = _toMany[size_t(i)];
        if (!toMany.loaded)
            continue;
        const qsizetype count = toMany.members.size();
        // A bound of 0 means no bound. With minCount 2 and maxCount 4, one member is too few and
        // five are too many; a relationship that is not optional needs at least one member even
        // without a minimum.
        if ((!relationship->optional && count == 0) || (relationship->minCount > 0 && count < relationship->minCount))
            return setError(error, validationError(ValidationError::ValidationRelationshipLacksMinimumCountError, this,
                                                   relationship->name,
                                                   QStringLiteral("%1 has too few objects.").arg(relationship->name)));
        if (relationship->maxCount > 0 && count > relationship->maxCount)
            return setError(error, validationError(ValidationError::ValidationRelationshipExceedsMaximumCountError, this,
                                                   relationship->name,
                                                   QStringLiteral("%1 has too many objects.").arg(relationship->name)));
    }
    return true;
}

bool ManagedObject::validateForInsert(Error *error)
{
    return validateProperties(error);
}

bool ManagedObject::validateForUpdate(Error *error)
{
    return validateProperties(error);
}

bool ManagedObject::validateForDelete(Error *error)
{
    // Only relationships with the Deny rule can block a deletion. Unlike validateProperties, this
    // loads lists and targets that are still pending, since the answer depends on whether they
    // hold anything.
    for (qsizetype i = 0; i < _entity->relationships().size(); ++i) {
        const RelationshipDescription *relationship = _entity->relationships()[i];
        if (relationship->deleteRule != DeleteRule::Deny)
            continue;
        const bool holds = relationship->toMany ? !toManyValue(int(i)).isEmpty() : toOneValue(int(i)) != nullptr;
        if (holds)
            return setError(error, validationError(ValidationError::ValidationRelationshipDeniedDeleteError, this,
                                                   relationship->name,
                                                   QStringLiteral("%1 still holds objects, so the %2 cannot be deleted.")
                                                       .arg(relationship->name, _entity->name())));
    }
    return true;
}

// Accepts any value. validateProperties calls it for each loaded attribute after its own null and
// type checks, and a false result ends the validation.
bool ManagedObject::validateValue(QVariant &value, const QString &key, Error *error)
{
    Q_UNUSED(value)
    Q_UNUSED(key)
    Q_UNUSED(error)
    return true;
}

QString ManagedObject::description() const
{
    // Reads the fields directly instead of through the accessors, so printing an object does not
    // fire its fault. It also works before prepare has run, when entity and identifier both print
    // as (none).
    return QStringLiteral("<%1: %2> (entity: %3; id: %4%5)")
        .arg(className(), QStringLiteral("0x%1").arg(quintptr(this), 0, 16),
             _entity ? _entity->name() : QStringLiteral("(none)"),
             _objectID ? _objectID->URIRepresentation().toString() : QStringLiteral("(none)"),
             _fault ? QStringLiteral("; data: <fault>") : QString());
}

} // namespace platform
