/*
 * Merges the values of a controller's selected objects into one answer per key and relays their
 * changes to its own observers. A read first registers the key for watching, then asks the
 * controller for its current selection and compares the values. Both a newly read key and a
 * selection change rebuild the observations of every watched key. The controller is held as a
 * plain pointer, so it must detach before it goes away.
 */
#include "ArrayControllerSelection.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/SelectionMarkers.h"
#include "Platform/Foundation/UndefinedKeyException.h"

namespace platform {

ArrayControllerSelection::ArrayControllerSelection(ArrayController *controller)
    : _controller(controller)
{
}

ArrayControllerSelection::~ArrayControllerSelection() = default;

QVariant ArrayControllerSelection::valueForKey(const QString &key) const
{
    if (key == QLatin1String("self"))
        return Object::valueForKey(key);
    // Registered before the empty check, so a key read while nothing is selected is still watched
    // on objects selected later.
    watchKey(key);
    const ObjectList selected = _controller ? _controller->selectedObjects() : ObjectList();
    if (selected.isEmpty())
        return NoSelectionMarker;
    QVariant common;
    bool first = true;
    for (const ObjectPtr &object : selected) {
        QVariant value;
        try {
            value = object->valueForKey(key);
        } catch (const UndefinedKeyException &) {
            // Scanning stops at the first object that settles the answer: values 1 and 2 followed
            // by an object lacking the key give MultipleValuesMarker, not this marker.
            return NotApplicableMarker;
        }
        if (first) {
            common = value;
            first = false;
        } else if (!(value == common)) {
            return MultipleValuesMarker;
        }
    }
    return common;
}

void ArrayControllerSelection::setValueForKey(const QVariant &value, const QString &key)
{
    if (!_controller)
        return;
    // The list is a snapshot, so a setter that alters the selection does not disturb the loop.
    for (const ObjectPtr &object : _controller->selectedObjects())
        object->setValueForKey(value, key);
}

void ArrayControllerSelection::selectionDidChange()
{
    watchObjects();
}

void ArrayControllerSelection::detachFromController()
{
    _controller = nullptr;
    _watched.clear();
}

void ArrayControllerSelection::watchKey(const QString &key) const
{
    if (_watched.contains(key) || !_controller)
        return;
    // Indexing inserts an empty entry, which watchObjects() then fills.
    _watched[key];
    watchObjects();
}

void ArrayControllerSelection::watchObjects() const
{
    if (_watched.empty())
        return;
    const ObjectList selected = _controller ? _controller->selectedObjects() : ObjectList();
    auto *self = const_cast<ArrayControllerSelection *>(this);
    for (auto &entry : _watched) {
        const QString key = entry.first;
        auto &watching = entry.second;
        std::vector<std::unique_ptr<ObservationToken>> tokens;
        tokens.reserve(selected.size());
        for (const ObjectPtr &object : selected) {
            // A change of one selected object is a change of the selection's value; the
            // observers read the new common value.
            tokens.push_back(object->observe(key, 0, [self, key](Object *, const KeyValueChange &) {
                self->willChangeValueForKey(key);
                self->didChangeValueForKey(key);
            }));
        }
        // Replaces the tokens for the previously selected objects.
        watching = std::move(tokens);
    }
}

} // namespace platform
