#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Store/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct AttributeDescription;
class EntityDescription;
class ManagedObjectContext;
struct RelationshipDescription;
class ManagedObject;
using ManagedObjectPtr = std::shared_ptr<ManagedObject>;
using ManagedObjectList = QList<ManagedObjectPtr>;

// The snapshot events of awakeFromSnapshotEvents.
enum SnapshotEvent : unsigned {
    SnapshotEventUndoInsertion = 1 << 1,
    SnapshotEventUndoDeletion = 1 << 2,
    SnapshotEventUndoUpdate = 1 << 3,
    SnapshotEventRollback = 1 << 4,
    SnapshotEventRefresh = 1 << 5,
    SnapshotEventMergePolicy = 1 << 6,
};

// Validation error codes of the platform's Cocoa domain, and the keys of their user information.
namespace ValidationError {
inline constexpr qint64 ManagedObjectValidationError = 1550;
inline constexpr qint64 ValidationMultipleErrorsError = 1560;
inline constexpr qint64 ValidationMissingMandatoryPropertyError = 1570;
inline constexpr qint64 ValidationRelationshipLacksMinimumCountError = 1580;
inline constexpr qint64 ValidationRelationshipExceedsMaximumCountError = 1590;
inline constexpr qint64 ValidationRelationshipDeniedDeleteError = 1600;
inline constexpr qint64 PersistentStoreSaveError = 134030;
inline constexpr qint64 ManagedObjectMergeError = 133020;
inline constexpr qint64 PersistentStoreOperationError = 134070;
inline constexpr qint64 PersistentStoreIncompatibleVersionHashError = 134100;
inline constexpr qint64 MigrationError = 134110;
inline constexpr qint64 PersistentStoreInvalidTypeError = 134000;
inline constexpr qint64 PersistentStoreIncompatibleSchemaError = 134020;
inline constexpr qint64 ManagedObjectReferentialIntegrityError = 133000;
inline constexpr qint64 FileReadNoSuchFileError = 260;
inline const QString ObjectKey = QStringLiteral("NSValidationErrorObject");
inline const QString KeyKey = QStringLiteral("NSValidationErrorKey");
inline const QString ValueKey = QStringLiteral("NSValidationErrorValue");
inline const QString DetailedErrorsKey = QStringLiteral("NSDetailedErrors");
inline const QString AffectedObjectsKey = QStringLiteral("NSAffectedObjectsErrorKey");
inline const QString SQLiteErrorKey = QStringLiteral("NSSQLiteErrorDomain");
inline const QString ConflictListKey = QStringLiteral("conflictList");
} // namespace ValidationError

// A stored object: an instance of an entity, living in one context. Entity classes derive from
// it and register under the entity's class name; entities without a class of their own get
// plain ManagedObjects.
//
// Every attribute and relationship of the entity is a key of the object: valueForKey and
// setValueForKey read and write it (with access and change notifications, change tracking,
// undo and inverse maintenance), primitiveValueForKey and setPrimitiveValueForKey read and
// write the plain value. A class that registers a key of the same name (a typed accessor)
// answers it through its registration instead, and calls the primitive accessors itself.
//
// Objects come back from fetches as faults: their values are read from the store when a key
// is first read. Relationship members and binary attributes load on first access.
//
// An object belongs to the thread or queue of its context.
class ManagedObject : public Object
{
public:
    ManagedObject();
    ~ManagedObject() override;

    const EntityDescription *entity() const { return _entity; }
    ManagedObjectIDPtr objectID() const { return _objectID; }
    // The context, or nullptr once the object was removed from it (saved deletion, reset,
    // undone insertion).
    ManagedObjectContext *managedObjectContext() const { return _context; }

    bool isInserted() const;
    bool isUpdated() const;
    bool isDeleted() const;
    bool isFault() const { return _fault; }
    // A fault whose row a batch read already holds: its first use reads nothing more.
    bool hasRowRead() const { return _fault && _pendingRow != nullptr; }
    bool hasChanges() const;
    // Whether a relationship's members are still to be read (without reading them).
    bool hasFaultForRelationshipNamed(const QString &key) const;
    // Whether the key is a to-many relationship of the entity.
    bool isToManyRelationshipKey(const QString &key) const;
    // Counts the changes of a to-many relationship's members in memory: whether a list of
    // thousands changed between two moments is told without keeping or comparing the lists.
    quint64 changeCountForToManyKey(const QString &key) const;

    // The keys whose values differ from the last saved (or fetched) state, with their new values
    // (nil as the null object; to-many values as object lists).
    QVariantMap changedValues() const;
    // The last saved values of the keys (all properties for an empty list).
    QVariantMap committedValuesForKeys(const QStringList &keys) const;

    // ---- Key-value coding ----

    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;
    // The plain values: no access or change notification, no change tracking beyond the value,
    // no undo, no inverse. To-one values are objects, to-many values object lists.
    QVariant primitiveValueForKey(const QString &key) const;
    void setPrimitiveValueForKey(const QVariant &value, const QString &key);

    // Members of a to-many relationship (in order for ordered ones); empty for another key.
    ManagedObjectList objectsForKey(const QString &key) const;
    // Adds or removes members of a to-many relationship, notifying observers with the kind of
    // change and keeping inverses in step. An ordered relationship appends at the end.
    void addObject(const ManagedObjectPtr &object, const QString &key);
    void addObjects(const ManagedObjectList &objects, const QString &key);
    void removeObject(const ManagedObjectPtr &object, const QString &key);
    void removeObjects(const ManagedObjectList &objects, const QString &key);
    // Ordered relationships only.
    void insertObject(const ManagedObjectPtr &object, qsizetype index, const QString &key);
    void removeObjectAtIndex(qsizetype index, const QString &key);

    // ---- Hooks ----

    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    virtual void awakeFromSnapshotEvents(unsigned events) { Q_UNUSED(events) }
    virtual void willSave() {}
    virtual void didSave() {}
    virtual void willTurnIntoFault() {}
    virtual void didTurnIntoFault() {}
    virtual void prepareForDeletion() {}
    virtual void willAccessValueForKey(const QString &key) const { Q_UNUSED(key) }
    virtual void didAccessValueForKey(const QString &key) const { Q_UNUSED(key) }
    // A change of an entity key that an accessor of the class makes with the primitive setter
    // between these two is recorded for undo like one made through setValueForKey.
    void willChangeValueForKey(const QString &key) override;
    void didChangeValueForKey(const QString &key) override;
    // Undo and redo put a value of the object back through this call (`apply` makes the change),
    // so that entity classes can tell such changes from their own ones by wrapping it.
    virtual void updateFromUndoSnapshot(const std::function<void()> &apply) { apply(); }

    // ---- Validation ----

    // Checks required attributes and relationships, counts of to-many relationships and
    // validateValue of every key; answers false with an error naming the object and key.
    virtual bool validateForInsert(Error *error);
    virtual bool validateForUpdate(Error *error);
    // Fails while a relationship with the deny rule still holds objects.
    virtual bool validateForDelete(Error *error);
    // Checks one value; entity classes override it to add their own rules.
    virtual bool validateValue(QVariant &value, const QString &key, Error *error);

    QString description() const override;

    // For the context and stores: the object's life inside the store machinery.
    struct Internals
    {
        static const QVariant &attribute(const ManagedObject &object, int index) { return object._attributes[size_t(index)]; }
        static bool attributeLoaded(const ManagedObject &object, int index) { return object._attributeLoaded[size_t(index)]; }
        static ManagedObject *toOne(const ManagedObject &object, int index) { return object._toOne[size_t(index)].get(); }
        // Null while the members were never read.
        static const ManagedObjectList *toMany(const ManagedObject &object, int index);
        static bool toManyChanged(const ManagedObject &object, int index);
        static bool isDeletedForSave(const ManagedObject &object);
        static QHash<const ManagedObject *, qint64> &assignedKeys(const struct StoreSaveRequest &request);
        // The version of the row the object was last read from or saved to.
        static qint64 version(const ManagedObject &object) { return object._committed ? object._committed->version : 0; }
    };

private:
    friend struct Internals;
    friend class ManagedObjectContext;

    struct ToMany
    {
        bool loaded = true;
        ManagedObjectList members;
        quint64 changes = 0;
    };

    void fireFault() const;
    void prepare(const EntityDescription *entity, ManagedObjectContext *context, ManagedObjectIDPtr objectID);
    QVariant attributeValue(int index) const;
    ManagedObjectPtr toOneValue(int index) const;
    const ManagedObjectList &toManyValue(int index) const;
    void setPropertyValue(const QString &key, const QVariant &value, bool inverse);
    enum class ToManyChange { Setting, Union, Minus, Insertion, Removal };
    // The one path of every relationship change: notifies observers, stores, records the change
    // with its undo and, with `inverse`, keeps the other sides in step.
    void changeToMany(int index, ManagedObjectList members, bool inverse, ToManyChange kind,
                      const ManagedObjectList &objects = {}, const IndexList &indexes = {});
    void changeToOne(int index, ManagedObjectPtr target, bool inverse);
    // Appends new members (none of them held yet) where they are, without copying the list when
    // no one else holds it: a recording adds one member at a time to lists of many thousands.
    void appendToMany(int index, const ManagedObjectList &added, bool inverse);
    // Whether a change now would be recorded for undo.
    bool registersUndo() const;
    // The new members take this object as their other side (and leave their previous owner).
    void adoptInverse(const RelationshipDescription *relationship, const ManagedObjectList &added);
    // The saved members of a to-many relationship whose saved state is known.
    ManagedObjectList committedToMany(int index) const;
    // Whether the members differ from the saved ones (known saved state only).
    bool toManyDiffersFromCommitted(int index) const;
    // Before the members change other than by growing at the end: the saved members get a list
    // of their own.
    void detachCommittedToMany(int index);
    // The changed values into `changes`; without a map, only whether there is one.
    bool collectChangedValues(QVariantMap *changes) const;
    // The other side of a relationship let go of (or took) this object.
    void inverseRemove(const RelationshipDescription *relationship, ManagedObject *other);
    void inverseAdd(const RelationshipDescription *relationship, const ManagedObjectPtr &other);
    bool validateProperties(Error *error);

    const EntityDescription *_entity = nullptr;
    ManagedObjectContext *_context = nullptr;
    ManagedObjectIDPtr _objectID;
    bool _fault = false;
    mutable bool _firingFault = false;
    // Set while setValueForKey changes a key: it records its own undo.
    int _changingThroughKeyValueCoding = 0;
    // Values from before accessors' changes, by key, until their didChange.
    QHash<QString, QVariant> _valuesBeforeChange;
    // Current values, by the entity's attribute and relationship indexes.
    std::vector<QVariant> _attributes;
    std::vector<char> _attributeLoaded;
    std::vector<ManagedObjectPtr> _toOne;
    std::vector<ToMany> _toMany;
    // The last saved or fetched values; nullptr for an object that was never saved.
    struct Snapshot
    {
        std::vector<QVariant> attributes;
        std::vector<ManagedObjectPtr> toOne;
        std::vector<ManagedObjectList> toMany;
        std::vector<char> toManyKnown;
        // A count n: the saved members are the first n of the current list (which has only
        // grown at its end since), so that saving after each added member of a list of
        // thousands neither copies the list nor keeps a second one; -1 when `toMany` holds them.
        std::vector<qsizetype> toManyPrefix;
        qint64 version = 0;
    };
    std::unique_ptr<Snapshot> _committed;
    // The row data a fault is fulfilled from, when the fetch brought it along.
    std::unique_ptr<struct StoreRow> _pendingRow;
};

} // namespace platform

