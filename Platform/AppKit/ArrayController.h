#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/SortDescriptor.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

class ArrayControllerSelection;
class ClassInfo;
class ManagedObjectContext;

// A controller of a list of model objects, in the role of the platform's array controller:
// it keeps the content, the arranged objects (the content filtered by a predicate and sorted by
// sort descriptors) and a selection over the arranged objects, and lets its owner add, insert
// and remove objects.
//
// Observable keys: "content", "arrangedObjects", "selectionIndexes", "selectedObjects" and
// "selection" (the selected objects as one, see ArrayControllerSelection). Each
// change tells the observers of exactly the keys whose values changed, after all of them have
// their new values. Objects are told apart by identity. Used on the main thread.
//
// Arrangement goes through arrangeObjects(), which subclasses override to filter or order
// further. Objects added or inserted join the arranged objects where they are put, without a
// new arrangement; rearrangeObjects() arranges everything again.
//
// Selection: while preservesSelection() holds (the default) a new content or arrangement keeps
// the selected objects that remain; while avoidsEmptySelection() holds (the default) a
// selection left empty by such a change becomes the first arranged object; while
// selectsInsertedObjects() holds (the default) added and inserted objects become the selection.
//
// Content from a store: given a context and an entity name, fetch() makes every object of the
// entity (and its subentities) in the context the content. While automaticallyPreparesContent()
// holds, each change report of the context then brings the objects of the entity it inserted into
// the content and takes those it deleted out, in one change of the content per report. The whole
// content is always fetched: there is no lazy fetching.
class ArrayController : public Object
{
public:
    explicit ArrayController(const std::optional<ObjectList> &content = std::nullopt);
    ~ArrayController() override;

    // ---- Content and arrangement ----

    // Nil until content is set or objects are added.
    const std::optional<ObjectList> &content() const { return _content; }
    virtual void setContent(const std::optional<ObjectList> &content);
    // A number that is new with every change of the content and belongs to no other content of
    // any controller, so that a caller can tell whether the content it saw is still there
    // without keeping a copy of the list (which would make the next change copy it whole).
    quint64 contentVersion() const { return _contentVersion; }

    const ObjectList &arrangedObjects() const { return _arrangedObjects; }
    // The objects filtered by the filter predicate and sorted by the sort descriptors (stably).
    virtual ObjectList arrangeObjects(const ObjectList &objects);
    // The objects stably ordered by the descriptors, each key read once per object.
    static ObjectList sortedObjects(const ObjectList &objects, const QList<SortDescriptor> &descriptors);
    // Arranges the content again, keeping the selection as described above.
    virtual void rearrangeObjects();

    // Setting either rearranges the objects.
    const PredicatePtr &filterPredicate() const { return _filterPredicate; }
    void setFilterPredicate(const PredicatePtr &predicate);
    const QList<SortDescriptor> &sortDescriptors() const { return _sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor> &descriptors);

    // ---- Selection ----

    // Ascending positions in the arranged objects.
    const IndexList &selectionIndexes() const { return _selectionIndexes; }
    // Positions outside the arranged objects are left out. Answers whether the selection changed.
    virtual bool setSelectionIndexes(const IndexList &indexes);
    // The selected arranged objects, in arranged order.
    ObjectList selectedObjects() const;
    // Selects those of the objects that are arranged. Answers whether the selection changed.
    virtual bool setSelectedObjects(const ObjectList &objects);
    // Adds those of the objects that are arranged to the selection, or takes the objects out of
    // it; the rest of the selection stays. Each answers whether the selection changed.
    virtual bool addSelectedObjects(const ObjectList &objects);
    virtual bool removeSelectedObjects(const ObjectList &objects);
    // Whether there is something the user could remove: the selection is not empty.
    bool canRemove() const { return !_selectionIndexes.isEmpty(); }
    // The object that stands for the selected objects, the same for the life of the controller.
    ObjectPtr selection() const;

    bool preservesSelection() const { return _preservesSelection; }
    void setPreservesSelection(bool preserves) { _preservesSelection = preserves; }
    bool avoidsEmptySelection() const { return _avoidsEmptySelection; }
    void setAvoidsEmptySelection(bool avoids) { _avoidsEmptySelection = avoids; }
    bool selectsInsertedObjects() const { return _selectsInsertedObjects; }
    void setSelectsInsertedObjects(bool selects) { _selectsInsertedObjects = selects; }

    // ---- Editing ----

    // Appended to the content and to the arranged objects.
    virtual void addObject(const ObjectPtr &object);
    virtual void addObjects(const ObjectList &objects);
    // Removed from the content and the arranged objects; objects not in the content are ignored.
    virtual void removeObject(const ObjectPtr &object);
    virtual void removeObjects(const ObjectList &objects);
    // Appended to the content and put at the position (at most the arranged count) of the
    // arranged objects; a position out of range raises "NSRangeException".
    virtual void insertObject(const ObjectPtr &object, qsizetype index);
    // The objects go, in order, to the ascending positions of the arranged objects after the
    // insertion (as a list inserts at indexes); unequal counts or a position out of range raise
    // "NSRangeException".
    virtual void insertObjects(const ObjectList &objects, const IndexList &indexes);
    // Removes the arranged object at the position from the arranged objects and the content;
    // a position out of range raises "NSRangeException".
    virtual void removeObjectAtArrangedObjectIndex(qsizetype index);
    virtual void removeObjectsAtArrangedObjectIndexes(const IndexList &indexes);

    // ---- Description of the content ----

    // The entity of stored content objects; empty when the content is not stored objects.
    const QString &entityName() const { return _entityName; }
    void setEntityName(const QString &entityName) { _entityName = entityName; }
    // The class of the content objects, or none.
    const ClassInfo *objectClass() const { return _objectClass; }
    void setObjectClass(const ClassInfo *objectClass) { _objectClass = objectClass; }

    // ---- Content from a store ----

    const std::shared_ptr<ManagedObjectContext> &managedObjectContext() const { return _managedObjectContext; }
    void setManagedObjectContext(const std::shared_ptr<ManagedObjectContext> &context);
    bool automaticallyPreparesContent() const { return _automaticallyPreparesContent; }
    void setAutomaticallyPreparesContent(bool prepares);
    // Makes the objects of the entity in the context the content, unsaved ones included. Without
    // a context or an entity name, or when the fetch fails, the content stays and the answer is
    // false (with the error of a failed fetch).
    bool fetch(Error *error = nullptr);

private:
    struct State
    {
        std::optional<ObjectList> content;
        ObjectList arrangedObjects;
        IndexList selectionIndexes;
    };

    State currentState() const;
    // The selection that the rules keep for new arranged objects.
    IndexList keptSelection(const ObjectList &previouslySelected, const ObjectList &arranged) const;
    // The same for objects given by identity.
    IndexList keptSelection(const std::vector<const Object *> &previouslySelected,
                            const std::vector<const Object *> &arranged) const;
    // Takes the new state and tells the observers of the keys whose values changed.
    void commit(State next, bool contentChanged);
    // Changes the content in place (a model adds and removes objects one at a time in lists of
    // thousands, so copying the lists would make each change cost as much as the whole list):
    // tells the observers of the content and of the other keys whose values change, around
    // change(), which edits the content and the arranged objects, and the new selection (whose
    // objects, by identity in the arranged objects after the change, are nextSelected).
    void changeContentInPlace(bool arrangedChanged, IndexList nextSelection,
                              const std::vector<const Object *> &nextSelected, const std::function<void()> &change);
    void removeArrangedIndexes(const IndexList &indexes);
    // Follows the context's change reports while content is prepared automatically.
    void updateContextObservation();
    void contextObjectsDidChange(const Notification &notification);

    std::optional<ObjectList> _content;
    quint64 _contentVersion = 0;
    ObjectList _arrangedObjects;
    IndexList _selectionIndexes;
    PredicatePtr _filterPredicate;
    QList<SortDescriptor> _sortDescriptors;
    bool _preservesSelection = true;
    bool _avoidsEmptySelection = true;
    bool _selectsInsertedObjects = true;
    QString _entityName;
    const ClassInfo *_objectClass = nullptr;
    std::shared_ptr<ManagedObjectContext> _managedObjectContext;
    bool _automaticallyPreparesContent = false;
    NotificationCenter::Token _contextObserver = 0;
    mutable std::shared_ptr<ArrayControllerSelection> _selection;
};

} // namespace platform
