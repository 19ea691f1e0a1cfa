#include "Platform/AppKit/ArrayController.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"

#include <QSet>

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

const QString ContentKey = QStringLiteral("content");
const QString ArrangedObjectsKey = QStringLiteral("arrangedObjects");
const QString SelectionIndexesKey = QStringLiteral("selectionIndexes");
const QString SelectedObjectsKey = QStringLiteral("selectedObjects");

const auto registration =
    ClassRegistration<ArrayController>(QStringLiteral("NSArrayController"))
        .property(ContentKey,
                  [](const ArrayController &controller) {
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
        // The setters announce their own changes, once per key whose value changed.
        .manualNotification({ContentKey, SelectionIndexesKey, SelectedObjectsKey});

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

bool sameObjects(const ObjectList &a, const ObjectList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).get() != b.at(i).get())
            return false;
    return true;
}

IndexList sortedUnique(IndexList indexes)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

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
    _arrangedObjects = ArrayController::arrangeObjects(*content);
    _selectionIndexes = keptSelection({}, _arrangedObjects);
}

ArrayController::~ArrayController() = default;

ArrayController::State ArrayController::currentState() const
{
    return State{_content, _arrangedObjects, _selectionIndexes};
}

ObjectList ArrayController::selectedObjects() const
{
    return objectsAt(_arrangedObjects, _selectionIndexes);
}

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

void ArrayController::commit(State next, bool contentChanged)
{
    const bool arrangedChanged = !sameObjects(_arrangedObjects, next.arrangedObjects);
    const bool indexesChanged = _selectionIndexes != next.selectionIndexes;
    const bool selectedChanged =
        (arrangedChanged || indexesChanged)
        && !sameObjects(selectedObjects(), objectsAt(next.arrangedObjects, next.selectionIndexes));

    QStringList keys;
    if (contentChanged)
        keys << ContentKey;
    if (arrangedChanged)
        keys << ArrangedObjectsKey;
    if (indexesChanged)
        keys << SelectionIndexesKey;
    if (selectedChanged)
        keys << SelectedObjectsKey;

    for (const QString &key : keys)
        willChangeValueForKey(key);
    _content = std::move(next.content);
    _arrangedObjects = std::move(next.arrangedObjects);
    _selectionIndexes = std::move(next.selectionIndexes);
    for (const QString &key : keys)
        didChangeValueForKey(key);
}

void ArrayController::setContent(const std::optional<ObjectList> &content)
{
    State next;
    next.content = content;
    next.arrangedObjects = arrangeObjects(content.value_or(ObjectList()));
    next.selectionIndexes = keptSelection(selectedObjects(), next.arrangedObjects);
    commit(std::move(next), true);
}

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
    if (!_sortDescriptors.isEmpty()) {
        std::stable_sort(result.begin(), result.end(), [this](const ObjectPtr &a, const ObjectPtr &b) {
            return SortDescriptor::lessThan(toVariant(a), toVariant(b), _sortDescriptors);
        });
    }
    return result;
}

void ArrayController::rearrangeObjects()
{
    State next = currentState();
    next.arrangedObjects = arrangeObjects(_content.value_or(ObjectList()));
    next.selectionIndexes = keptSelection(selectedObjects(), next.arrangedObjects);
    commit(std::move(next), false);
}

void ArrayController::setFilterPredicate(const PredicatePtr &predicate)
{
    _filterPredicate = predicate;
    rearrangeObjects();
}

void ArrayController::setSortDescriptors(const QList<SortDescriptor> &descriptors)
{
    _sortDescriptors = descriptors;
    rearrangeObjects();
}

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

void ArrayController::addObject(const ObjectPtr &object)
{
    ArrayController::addObjects(ObjectList{object});
}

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

    State next = currentState();
    ObjectList content = next.content.value_or(ObjectList());
    content.append(objects);
    next.content = std::move(content);

    // Inserting at ascending final positions one after the other puts each object where its
    // index says; a position beyond the list at that moment is out of range.
    const ObjectList selected = selectedObjects();
    for (qsizetype i = 0; i < positions.size(); ++i) {
        const qsizetype position = positions.at(i);
        if (position < 0 || position > next.arrangedObjects.size())
            raiseRange(QStringLiteral("-[NSArrayController insertObjects:atArrangedObjectIndexes:]: index %1 beyond bounds [0 .. %2]")
                           .arg(position)
                           .arg(next.arrangedObjects.size()));
        next.arrangedObjects.insert(position, objects.at(i));
    }

    if (_selectsInsertedObjects) {
        next.selectionIndexes = positions;
    } else {
        // The selected objects stay selected at their new positions.
        const QSet<const Object *> kept = identities(selected);
        next.selectionIndexes.clear();
        for (qsizetype i = 0; i < next.arrangedObjects.size(); ++i)
            if (kept.contains(next.arrangedObjects.at(i).get()))
                next.selectionIndexes.append(i);
    }
    commit(std::move(next), true);
}

void ArrayController::removeObject(const ObjectPtr &object)
{
    ArrayController::removeObjects(ObjectList{object});
}

void ArrayController::removeObjects(const ObjectList &objects)
{
    if (!_content || objects.isEmpty())
        return;
    // A model removes its objects one at a time from lists of thousands: a single object is
    // compared by address, and nothing is copied until the object is known to be there.
    QSet<const Object *> removedSet;
    if (objects.size() > 1)
        removedSet = identities(objects);
    const Object *single = objects.first().get();
    const auto isRemoved = [&](const ObjectPtr &object) {
        return objects.size() > 1 ? removedSet.contains(object.get()) : object.get() == single;
    };
    const auto firstRemoved = std::find_if(_content->cbegin(), _content->cend(), isRemoved);
    if (firstRemoved == _content->cend())
        return;

    State next = currentState();
    ObjectList content;
    content.reserve(_content->size() - 1);
    std::copy(_content->cbegin(), firstRemoved, std::back_inserter(content));
    std::copy_if(firstRemoved + 1, _content->cend(), std::back_inserter(content),
                 [&](const ObjectPtr &object) { return !isRemoved(object); });
    next.content = std::move(content);
    ObjectList arranged;
    arranged.reserve(_arrangedObjects.size());
    std::copy_if(_arrangedObjects.cbegin(), _arrangedObjects.cend(), std::back_inserter(arranged),
                 [&](const ObjectPtr &object) { return !isRemoved(object); });
    next.arrangedObjects = std::move(arranged);
    next.selectionIndexes = keptSelection(selectedObjects(), next.arrangedObjects);
    commit(std::move(next), true);
}

void ArrayController::removeObjectAtArrangedObjectIndex(qsizetype index)
{
    ArrayController::removeObjectsAtArrangedObjectIndexes(IndexList{index});
}

void ArrayController::removeObjectsAtArrangedObjectIndexes(const IndexList &indexes)
{
    removeArrangedIndexes(indexes);
}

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
    ArrayController::removeObjects(objectsAt(_arrangedObjects, positions));
}

} // namespace platform
