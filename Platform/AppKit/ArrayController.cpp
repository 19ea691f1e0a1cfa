/*
 * Holds a list of objects, a filtered and sorted arrangement of it, and a selection kept as
 * positions in that arrangement, and tells observers by key when one of them changes. Setting the
 * content, rearranging and selecting build a complete next State and pass it to commit();
 * inserting and removing edit the lists in place through changeContentInPlace(). Both routes work
 * out the affected keys from the old values first, then announce, assign and announce again, so
 * after construction the lists and the selection may be assigned only there. Objects are matched
 * by address, not by equality. A managed object context can fill the content by a fetch and keep
 * it current through its change notifications.
 */
#include "Platform/AppKit/ArrayController.h"

#include "Platform/AppKit/ArrayControllerSelection.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QSet>

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

const QString ContentKey = QStringLiteral("content");
const QString ArrangedObjectsKey = QStringLiteral("arrangedObjects");
const QString SelectionIndexesKey = QStringLiteral("selectionIndexes");
const QString SelectedObjectsKey = QStringLiteral("selectedObjects");

// Runs during static initialisation and reads the key constants above, so they must stay declared
// before it: objects at namespace scope in one source file are initialised in order. Observers of
// "selection" are told through its dependence on the selected objects, since no setter announces
// that key itself.
const auto arrayControllerRegistration =
    ClassRegistration<ArrayController>(QStringLiteral("NSArrayController"))
        .property(ContentKey,
                  [](const ArrayController &controller) {
                      // No content reads as an invalid variant, which keeps it apart from an empty
                      // list.
                      return controller.content() ? QVariant::fromValue(*controller.content()) : QVariant();
                  },
                  [](ArrayController &controller, const QVariant &value) {
                      if (isNilOrNull(value))
                          controller.setContent(std::nullopt);
                      else
                          controller.setContent(objectListFromVariant(value));
                  })
        .property(ArrangedObjectsKey, &ArrayController::arrangedObjects)
        .property(SelectionIndexesKey, &ArrayController::selectionIndexes,
                  [](ArrayController &controller, const IndexList &indexes) { controller.setSelectionIndexes(indexes); })
        .property(SelectedObjectsKey, &ArrayController::selectedObjects,
                  [](ArrayController &controller, const ObjectList &objects) { controller.setSelectedObjects(objects); })
        .property(QStringLiteral("selection"), &ArrayController::selection)
        .dependentKeys(QStringLiteral("selection"), {SelectedObjectsKey})
        // The setters announce their own changes, once per key whose value changed.
        .manualNotification({ContentKey, SelectionIndexesKey, SelectedObjectsKey});

using Identities = std::vector<const Object *>;

// The first number handed out is 1, and the counter is shared by the whole process, so two
// controllers do not get the same version. The atomic increment keeps that true across threads.
quint64 newContentVersion()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

// The keys a change tells its observers, in the order they are told.
QStringList changedKeys(bool content, bool arranged, bool indexes, bool selected)
{
    QStringList keys;
    if (content)
        keys << ContentKey;
    if (arranged)
        keys << ArrangedObjectsKey;
    if (indexes)
        keys << SelectionIndexesKey;
    if (selected)
        keys << SelectedObjectsKey;
    return keys;
}

// The result follows the order of the indexes, which must lie within the list. It holds bare
// addresses and owns nothing, so it serves for comparison while some list still keeps the objects
// alive.
Identities identitiesAt(const ObjectList &objects, const IndexList &indexes)
{
    Identities result;
    result.reserve(std::size_t(indexes.size()));
    for (qsizetype index : indexes)
        result.push_back(objects.at(index).get());
    return result;
}

// The same lookup for a list already reduced to addresses. It lets an insertion or removal name
// the objects selected afterwards before the lists are edited.
Identities identitiesAt(const Identities &objects, const IndexList &indexes)
{
    Identities result;
    result.reserve(std::size_t(indexes.size()));
    for (qsizetype index : indexes)
        result.push_back(objects.at(std::size_t(index)));
    return result;
}

// Repeated objects collapse to one entry, so the set can be smaller than the list.
QSet<const Object *> identities(const ObjectList &objects)
{
    QSet<const Object *> set;
    set.reserve(objects.size());
    for (const auto &object : objects)
        set.insert(object.get());
    return set;
}

ObjectList objectsAt(const ObjectList &objects, const IndexList &indexes)
{
    ObjectList result;
    result.reserve(indexes.size());
    for (qsizetype index : indexes)
        result.append(objects.at(index));
    return result;
}

// Order counts: [A, B] and [B, A] differ. A change inside an object goes unnoticed, because only
// addresses are compared.
bool sameObjects(const ObjectList &a, const ObjectList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).get() != b.at(i).get())
            return false;
    return true;
}

// Sorting has to come first because std::unique drops only neighbouring repeats: {3, 1, 3} becomes
// {1, 3, 3}, then {1, 3}.
IndexList sortedUnique(IndexList indexes)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

// Callers check their arguments before they announce or edit anything, so the exception leaves the
// lists and the selection as they were.
[[noreturn]] void raiseRange(const QString &reason)
{
    throw Exception(QStringLiteral("NSRangeException"), reason);
}

} // namespace

ArrayController::ArrayController(const std::optional<ObjectList> &content)
{
    if (!content)
        return;
    // No one observes the controller yet, and arrangeObjects() of a subclass is not available
    // during construction: the platform's own arrangement applies.
    _content = content;
    _contentVersion = newContentVersion();
    _arrangedObjects = ArrayController::arrangeObjects(*content);
    // Both overloads accept the empty braces; the second argument picks the one for object lists.
    // With nothing selected earlier, the result is {0} if an empty selection is to be avoided and
    // something is arranged, otherwise it is empty.
    _selectionIndexes = keptSelection({}, _arrangedObjects);
}

// The selection object was given a raw pointer to this controller and the context's observer block
// captures one, so both ties are cut here.
ArrayController::~ArrayController()
{
    // Someone may still hold the selection.
    if (_selection)
        _selection->detachFromController();
    if (_contextObserver)
        NotificationCenter::defaultCenter().removeObserver(_contextObserver);
}

// A copy for callers to alter in part and hand to commit(); the parts they leave alone then
// compare as unchanged.
ArrayController::State ArrayController::currentState() const
{
    return State{_content, _arrangedObjects, _selectionIndexes};
}

// Made on first request and then reused, so holders keep one object while the selection changes
// underneath it.
ObjectPtr ArrayController::selection() const
{
    if (!_selection)
        _selection = std::make_shared<ArrayControllerSelection>(const_cast<ArrayController *>(this));
    return _selection;
}

// Computed on each call, in arranged order rather than the order of selecting. It relies on the
// selection indexes staying within the arranged objects.
ObjectList ArrayController::selectedObjects() const
{
    return objectsAt(_arrangedObjects, _selectionIndexes);
}

// Looks the earlier selected objects up in the new arrangement: with C selected in [A, B, C], a
// new arrangement [C, A] gives {0}. If none is left, the first object is selected when an empty
// selection is to be avoided. The scan yields ascending indexes without repeats, the form
// _selectionIndexes is kept in, and an object arranged twice is selected at both places.
IndexList ArrayController::keptSelection(const ObjectList &previouslySelected, const ObjectList &arranged) const
{
    IndexList indexes;
    if (_preservesSelection && !previouslySelected.isEmpty()) {
        const QSet<const Object *> selected = identities(previouslySelected);
        for (qsizetype i = 0; i < arranged.size(); ++i)
            if (selected.contains(arranged.at(i).get()))
                indexes.append(i);
    }
    if (indexes.isEmpty() && _avoidsEmptySelection && !arranged.isEmpty())
        indexes.append(0);
    return indexes;
}

// The same rule on addresses, for a removal that settles the next selection before editing. The
// two overloads must stay in step, or removing objects would select differently from rearranging
// them.
IndexList ArrayController::keptSelection(const Identities &previouslySelected, const Identities &arranged) const
{
    IndexList indexes;
    if (_preservesSelection && !previouslySelected.empty()) {
        const QSet<const Object *> selected(previouslySelected.begin(), previouslySelected.end());
        for (std::size_t i = 0; i < arranged.size(); ++i)
            if (selected.contains(arranged[i]))
                indexes.append(qsizetype(i));
    }
    if (indexes.isEmpty() && _avoidsEmptySelection && !arranged.empty())
        indexes.append(0);
    return indexes;
}

// The three comparisons read the members as the old state, so they must precede the assignments.
// Whether the content changed is the caller's word and is not checked: setContent() announces the
// content even when it is given the same list again.
void ArrayController::commit(State next, bool contentChanged)
{
    const bool arrangedChanged = !sameObjects(_arrangedObjects, next.arrangedObjects);
    const bool indexesChanged = _selectionIndexes != next.selectionIndexes;
    // Indexes can move while the selected objects stay the same. Filtering [A, B, C] with {2}
    // selected down to [B, C] gives {1}: the arranged objects and the indexes are announced, the
    // selected objects are not, as both sides are [C].
    const bool selectedChanged =
        (arrangedChanged || indexesChanged)
        && !sameObjects(selectedObjects(), objectsAt(next.arrangedObjects, next.selectionIndexes));

    const QStringList keys = changedKeys(contentChanged, arrangedChanged, indexesChanged, selectedChanged);
    // Every key is announced before the first assignment and again after the last, so an observer
    // reading another key sees either the old state or the new one, never a mixture.
    for (const QString &key : keys)
        willChangeValueForKey(key);
    _content = std::move(next.content);
    if (contentChanged)
        _contentVersion = newContentVersion();
    _arrangedObjects = std::move(next.arrangedObjects);
    _selectionIndexes = std::move(next.selectionIndexes);
    // The selection object hears of the change before the observers, who may read through it as
    // soon as they are told.
    if (selectedChanged && _selection)
        _selection->selectionDidChange();
    for (const QString &key : keys)
        didChangeValueForKey(key);
}

// The caller predicts the outcome: nextSelection and nextSelected must describe the lists as they
// will be once change has run. The prediction is needed because the keys have to be announced
// before the edit, when the new lists do not exist yet. The content counts as changed on every
// call, so callers return early when there is nothing to do.
void ArrayController::changeContentInPlace(bool arrangedChanged, IndexList nextSelection, const Identities &nextSelected,
                                           const std::function<void()> &change)
{
    // The keys told are those commit() would tell for the same change.
    const bool indexesChanged = _selectionIndexes != nextSelection;
    const bool selectedChanged =
        (arrangedChanged || indexesChanged) && identitiesAt(_arrangedObjects, _selectionIndexes) != nextSelected;

    const QStringList keys = changedKeys(true, arrangedChanged, indexesChanged, selectedChanged);
    for (const QString &key : keys)
        willChangeValueForKey(key);
    // Must edit both lists exactly as predicted; otherwise the new indexes could point past the
    // arranged objects or at other ones.
    change();
    _contentVersion = newContentVersion();
    _selectionIndexes = std::move(nextSelection);
    if (selectedChanged && _selection)
        _selection->selectionDidChange();
    for (const QString &key : keys)
        didChangeValueForKey(key);
}

// Without content the arrangement is that of an empty list, but the content itself stays absent.
// The selection is carried over from the objects selected until now, so it is read before commit()
// replaces the lists.
void ArrayController::setContent(const std::optional<ObjectList> &content)
{
    State next;
    next.content = content;
    next.arrangedObjects = arrangeObjects(content.value_or(ObjectList()));
    next.selectionIndexes = keptSelection(selectedObjects(), next.arrangedObjects);
    commit(std::move(next), true);
}

// Filters before sorting, so that only the objects that pass are sorted. Without a predicate and
// descriptors the content's own order is the arrangement.
ObjectList ArrayController::arrangeObjects(const ObjectList &objects)
{
    ObjectList result;
    if (_filterPredicate) {
        result.reserve(objects.size());
        for (const auto &object : objects)
            if (_filterPredicate->evaluateWithObject(toVariant(object)))
                result.append(object);
    } else {
        result = objects;
    }
    return sortedObjects(result, _sortDescriptors);
}

ObjectList ArrayController::sortedObjects(const ObjectList &objects, const QList<SortDescriptor> &descriptors)
{
    if (descriptors.isEmpty())
        return objects;
    QVariantList variants;
    variants.reserve(objects.size());
    for (const auto &object : objects)
        variants.append(toVariant(object));
    // Each entry is a position in the input list: {2, 0, 1} for [A, B, C] yields [C, A, B]. The
    // objects are therefore picked from the original list and need no conversion back from
    // variants.
    const QList<qsizetype> positions = SortDescriptor::sortedPositions(variants, descriptors);
    ObjectList sorted;
    sorted.reserve(objects.size());
    for (qsizetype position : positions)
        sorted.append(objects.at(position));
    return sorted;
}

// The content goes through untouched, so its version stays and its key is not announced; a
// rearrangement that changes nothing announces nothing at all.
void ArrayController::rearrangeObjects()
{
    State next = currentState();
    next.arrangedObjects = arrangeObjects(_content.value_or(ObjectList()));
    next.selectionIndexes = keptSelection(selectedObjects(), next.arrangedObjects);
    commit(std::move(next), false);
}

// A null predicate lifts the filter. An object that a filter hides drops out of the selection, and
// that it was selected is not remembered for when the filter is lifted.
void ArrayController::setFilterPredicate(const PredicatePtr &predicate)
{
    _filterPredicate = predicate;
    rearrangeObjects();
}

// The selection follows its objects: with B selected, sorting [A, B] into [B, A] moves the index
// from 1 to 0.
void ArrayController::setSortDescriptors(const QList<SortDescriptor> &descriptors)
{
    _sortDescriptors = descriptors;
    rearrangeObjects();
}

// Indexes out of range are dropped silently, unlike in insertions and removals by index, which
// raise. With three arranged objects {5, 1, 1, -1} becomes {1}. An empty result is accepted and
// clears the selection. Answers false, announcing nothing, when the selection is already the one
// asked for.
bool ArrayController::setSelectionIndexes(const IndexList &indexes)
{
    IndexList valid;
    for (qsizetype index : indexes)
        if (index >= 0 && index < _arrangedObjects.size())
            valid.append(index);
    valid = sortedUnique(std::move(valid));
    if (valid == _selectionIndexes)
        return false;
    State next = currentState();
    next.selectionIndexes = std::move(valid);
    commit(std::move(next), false);
    return true;
}

// Objects that are not arranged are ignored; if none of them is, the selection is cleared.
bool ArrayController::setSelectedObjects(const ObjectList &objects)
{
    const QSet<const Object *> wanted = identities(objects);
    IndexList indexes;
    for (qsizetype i = 0; i < _arrangedObjects.size(); ++i)
        if (wanted.contains(_arrangedObjects.at(i).get()))
            indexes.append(i);
    return setSelectionIndexes(indexes);
}

bool ArrayController::addSelectedObjects(const ObjectList &objects)
{
    const QSet<const Object *> added = identities(objects);
    // Starting from the current indexes can produce repeats and break the order;
    // setSelectionIndexes() sorts and merges them.
    IndexList indexes = _selectionIndexes;
    for (qsizetype i = 0; i < _arrangedObjects.size(); ++i)
        if (added.contains(_arrangedObjects.at(i).get()))
            indexes.append(i);
    return setSelectionIndexes(indexes);
}

bool ArrayController::removeSelectedObjects(const ObjectList &objects)
{
    const QSet<const Object *> removed = identities(objects);
    IndexList indexes;
    for (qsizetype index : _selectionIndexes)
        if (!removed.contains(_arrangedObjects.at(index).get()))
            indexes.append(index);
    return setSelectionIndexes(indexes);
}

// The qualified call runs this class's version even where a subclass overrides it, so an override
// of one of these methods is not entered by way of another.
void ArrayController::addObject(const ObjectPtr &object)
{
    ArrayController::addObjects(ObjectList{object});
}

// Places the objects after the last arranged one: with three arranged, two new objects get the
// positions {3, 4}.
void ArrayController::addObjects(const ObjectList &objects)
{
    IndexList positions;
    for (qsizetype i = 0; i < objects.size(); ++i)
        positions.append(_arrangedObjects.size() + i);
    ArrayController::insertObjects(objects, positions);
}

void ArrayController::insertObject(const ObjectPtr &object, qsizetype index)
{
    ArrayController::insertObjects(ObjectList{object}, IndexList{index});
}

// The indexes are final positions and are treated as a set: the first object goes to the smallest
// index, whatever order they came in. The filter and the sort descriptors are not applied here, so
// the objects appear where they were put until the next rearrangement.
void ArrayController::insertObjects(const ObjectList &objects, const IndexList &indexes)
{
    if (objects.size() != indexes.size())
        raiseRange(QStringLiteral("-[NSArrayController insertObjects:atArrangedObjectIndexes:]: %1 objects for %2 indexes")
                       .arg(objects.size())
                       .arg(indexes.size()));
    const IndexList positions = sortedUnique(indexes);
    if (positions.size() != indexes.size())
        raiseRange(QStringLiteral("-[NSArrayController insertObjects:atArrangedObjectIndexes:]: repeated index"));
    if (objects.isEmpty())
        return;

    // Inserting at ascending final positions one after the other puts each object where its
    // index says; a position beyond the list at that moment is out of range.
    for (qsizetype i = 0; i < positions.size(); ++i) {
        // The upper bound grows with each object placed. For [A, B], the positions {1, 3} pass
        // against the bounds 2 and 3, while {1, 4} fails because 4 is beyond 3.
        const qsizetype size = _arrangedObjects.size() + i;
        if (positions.at(i) < 0 || positions.at(i) > size)
            raiseRange(QStringLiteral("-[NSArrayController insertObjects:atArrangedObjectIndexes:]: index %1 beyond bounds [0 .. %2]")
                           .arg(positions.at(i))
                           .arg(size));
    }
    // The arranged objects after the insertion, by identity: the objects at their positions and
    // the earlier arranged objects, in order, in the places between.
    Identities arranged;
    arranged.reserve(std::size_t(_arrangedObjects.size() + objects.size()));
    // Here k is a position in the finished list. For [A, B] with X and Y at {1, 3}, the steps take
    // A, X, B, Y. The range check above guarantees that every position is reached, so the earlier
    // objects run out exactly at the end.
    for (qsizetype k = 0, inserted = 0, earlier = 0; k < _arrangedObjects.size() + objects.size(); ++k) {
        if (inserted < positions.size() && positions.at(inserted) == k)
            arranged.push_back(objects.at(inserted++).get());
        else
            arranged.push_back(_arrangedObjects.at(earlier++).get());
    }

    IndexList nextSelection;
    if (_selectsInsertedObjects) {
        // The inserted objects replace the earlier selection instead of joining it.
        nextSelection = positions;
    } else {
        // The selected objects stay selected at their new positions.
        const Identities selected = identitiesAt(_arrangedObjects, _selectionIndexes);
        // Matching is by address, so inserting an object again that is already selected selects
        // the new place too.
        const QSet<const Object *> kept(selected.begin(), selected.end());
        for (std::size_t i = 0; i < arranged.size(); ++i)
            if (kept.contains(arranged[i]))
                nextSelection.append(qsizetype(i));
    }
    // Needs its own statement ahead of the call, because the call moves nextSelection away.
    const Identities nextSelected = identitiesAt(arranged, nextSelection);
    changeContentInPlace(true, std::move(nextSelection), nextSelected, [&] {
        // The objects may be one of the lists edited here.
        const ObjectList added = objects;
        // The first insertion turns an absent content into a list.
        if (!_content)
            _content = ObjectList();
        for (qsizetype i = 0; i < positions.size(); ++i)
            _arrangedObjects.insert(positions.at(i), added.at(i));
        // The content receives the objects at its end, whatever their arranged positions, since
        // positions in the arrangement do not map onto the unfiltered, unsorted content.
        _content->append(added);
    });
}

void ArrayController::removeObject(const ObjectPtr &object)
{
    ArrayController::removeObjects(ObjectList{object});
}

// Removes every occurrence of each object from both lists. Objects that are not in the content are
// ignored, and if none is, nobody is told anything.
void ArrayController::removeObjects(const ObjectList &objects)
{
    if (!_content || objects.isEmpty())
        return;
    // A model removes its objects one at a time from lists of thousands: a single object is
    // compared by address, and the lists are edited in place once the object is known to be
    // there. The objects may be the content itself: nothing reads them after the first edit.
    const bool several = objects.size() > 1;
    QSet<const Object *> removedSet;
    if (several)
        removedSet = identities(objects);
    // Kept only for comparing addresses and never dereferenced.
    const Object *single = objects.first().get();
    const auto isRemoved = [&](const ObjectPtr &object) {
        return several ? removedSet.contains(object.get()) : object.get() == single;
    };
    if (std::none_of(_content->cbegin(), _content->cend(), isRemoved))
        return;

    Identities arranged;
    arranged.reserve(std::size_t(_arrangedObjects.size()));
    for (const ObjectPtr &object : std::as_const(_arrangedObjects))
        if (!isRemoved(object))
            arranged.push_back(object.get());
    // Removal can only shorten the list, so equal counts mean that the arrangement is untouched,
    // as when a filter was hiding the removed objects.
    const bool arrangedChanged = qsizetype(arranged.size()) != _arrangedObjects.size();
    // Removing the selected B from [A, B, C] leaves [A, C] with no earlier selected object: the
    // result is {0} when an empty selection is to be avoided, otherwise it is empty.
    IndexList nextSelection = keptSelection(identitiesAt(_arrangedObjects, _selectionIndexes), arranged);
    const Identities nextSelected = identitiesAt(arranged, nextSelection);
    changeContentInPlace(arrangedChanged, std::move(nextSelection), nextSelected, [&] {
        _content->removeIf(isRemoved);
        _arrangedObjects.removeIf(isRemoved);
    });
}

void ArrayController::removeObjectAtArrangedObjectIndex(qsizetype index)
{
    ArrayController::removeObjectsAtArrangedObjectIndexes(IndexList{index});
}

void ArrayController::removeObjectsAtArrangedObjectIndexes(const IndexList &indexes)
{
    removeArrangedIndexes(indexes);
}

// All positions are checked before anything is removed, so one bad index leaves the lists whole.
// The positions are then turned into objects, which means that an object arranged twice goes from
// both places even if only one was named.
void ArrayController::removeArrangedIndexes(const IndexList &indexes)
{
    const IndexList positions = sortedUnique(indexes);
    for (qsizetype index : positions)
        if (index < 0 || index >= _arrangedObjects.size())
            raiseRange(QStringLiteral("-[NSArrayController removeObjectsAtArrangedObjectIndexes:]: index %1 beyond bounds [0 .. %2]")
                           .arg(index)
                           .arg(_arrangedObjects.size() - 1));
    if (positions.isEmpty())
        return;
    // The temporary list holds its own references, which keep the objects alive until the removal
    // and its notifications are over.
    ArrayController::removeObjects(objectsAt(_arrangedObjects, positions));
}

// Only moves the observation to the new context; the content stays as it is until a fetch or a
// report changes it. The member is assigned first because updateContextObservation() reads it.
void ArrayController::setManagedObjectContext(const std::shared_ptr<ManagedObjectContext> &context)
{
    if (_managedObjectContext == context)
        return;
    _managedObjectContext = context;
    updateContextObservation();
}

void ArrayController::setAutomaticallyPreparesContent(bool prepares)
{
    if (_automaticallyPreparesContent == prepares)
        return;
    _automaticallyPreparesContent = prepares;
    updateContextObservation();
}

// Drops the current registration before deciding on a new one, so repeated calls do not leave two
// behind. A _contextObserver of 0 stands for no registration.
void ArrayController::updateContextObservation()
{
    auto &center = NotificationCenter::defaultCenter();
    if (_contextObserver) {
        center.removeObserver(_contextObserver);
        _contextObserver = 0;
    }
    if (!_automaticallyPreparesContent || !_managedObjectContext)
        return;
    // The context's reports come on its own queue, where the controller lives; the controller
    // takes its registration away before it goes, so the raw pointer never dangles.
    _contextObserver = center.addObserver(this, QString(ManagedObjectContextObjectsDidChangeNotification),
                                          _managedObjectContext.get(),
                                          [this](const Notification &notification) { contextObjectsDidChange(notification); });
}

// Answers false without touching the error when the context or the entity name is not set, so
// callers cannot count on an error for every false. A failed fetch leaves the content as it was; a
// successful one replaces it entirely.
bool ArrayController::fetch(Error *error)
{
    if (!_managedObjectContext || _entityName.isEmpty())
        return false;
    Error fetchError;
    const ManagedObjectList fetched = _managedObjectContext->fetchObjects(FetchRequest(_entityName), &fetchError);
    if (fetchError) {
        if (error)
            *error = fetchError;
        return false;
    }
    setContent(ObjectList(fetched.cbegin(), fetched.cend()));
    return true;
}

void ArrayController::contextObjectsDidChange(const Notification &notification)
{
    if (_entityName.isEmpty() || !_managedObjectContext)
        return;
    const auto isOfEntity = [this](const ObjectPtr &object) {
        // The cast gives null for a null pointer as well as for an object that is not managed, and
        // both are turned away.
        const auto *managed = dynamic_cast<const ManagedObject *>(object.get());
        if (!managed || !managed->entity())
            return false;
        // Climbs the entity's ancestors, so objects of derived entities count too: with the name
        // "Shape", an object of an entity "Circle" below "Shape" matches at the second step.
        for (const EntityDescription *entity = managed->entity(); entity; entity = entity->superentity())
            if (entity->name() == _entityName)
                return true;
        return false;
    };
    // Keeps an object that was already added by hand from entering a second time when the context
    // reports it as inserted.
    const QSet<const Object *> present = identities(_content.value_or(ObjectList()));
    ObjectList inserted;
    for (const auto &object : objectListFromVariant(notification.userInfo.value(ContextKeys::Inserted)))
        if (isOfEntity(object) && !present.contains(object.get()))
            inserted.append(object);
    // Objects that the context forgot (a reset) are gone as much as deleted ones.
    QSet<const Object *> removed;
    // An object reported under both keys is counted once, thanks to the set. The entity is not
    // asked for here: whatever the content holds goes when the context gives it up.
    for (const QString &key : {ContextKeys::Deleted, ContextKeys::Invalidated})
        for (const auto &object : objectListFromVariant(notification.userInfo.value(key)))
            if (present.contains(object.get()))
                removed.insert(object.get());
    if (inserted.isEmpty() && removed.isEmpty())
        return;
    // One change of the content per report, so that its observers see the report whole.
    ObjectList next;
    next.reserve(present.size() - removed.size() + inserted.size());
    for (const auto &object : _content.value_or(ObjectList()))
        if (!removed.contains(object.get()))
            next.append(object);
    // New objects join the end of the content, and setContent() then filters and sorts them,
    // unlike a direct insertion.
    next.append(inserted);
    setContent(next);
}

} // namespace platform
