/*
 * Implements table rows that pair a model object with a flag and a check mark, and the mapping
 * that rebuilds a list of rows around a new list of objects. The setters go through
 * changeValueForKey under the key names registered here, so a change made through them can be
 * observed. Rows are matched to objects by pointer, which is how a row's marks survive a refill.
 */
#include "MRModelItem.h"

#include "MRSection.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QHash>
#include <QThread>

namespace MRModelItemFile {

const auto registration = platform::ClassRegistration<MRModelItem, platform::Object>(QStringLiteral("MRModelItem"))
                              .property("flagged", &MRModelItem::isFlagged, &MRModelItem::setFlagged)
                              .property("checked", &MRModelItem::isChecked, &MRModelItem::setChecked)
                              .property("modelObject", &MRModelItem::modelObject, &MRModelItem::setModelObject)
                              .property("section", &MRModelItem::section);

} // namespace MRModelItemFile

MRModelItem::MRModelItem()
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
}

MRModelItem::~MRModelItem()
{
    dispose();
}

MRModelItem::ItemPtr MRModelItem::modelItemWithModelObject(const std::shared_ptr<platform::Object> &modelObject)
{
    auto item = std::make_shared<MRModelItem>();
    // Written straight to the field, not through setModelObject: nobody can be observing a row
    // that has just been made, so there is no change to announce.
    item->_modelObject = modelObject;
    return item;
}

void MRModelItem::setFlagged(bool flagged)
{
    changeValueForKey("flagged", _flagged, flagged);
}

void MRModelItem::setChecked(bool checked)
{
    changeValueForKey("checked", _checked, checked);
}

void MRModelItem::setModelObject(const std::shared_ptr<platform::Object> &modelObject)
{
    changeValueForKey("modelObject", _modelObject, modelObject);
}

std::shared_ptr<MRSection> MRModelItem::section() const
{
    return std::dynamic_pointer_cast<MRSection>(_modelObject);
}

MRModelItem::ItemPtr MRModelItem::modelItemFromCollection(const ItemList &items, const platform::Object *modelObject)
{
    for (const auto &item : items) {
        // A null modelObject is compared like any other pointer, so it finds the first row that
        // wraps nothing.
        if (item && item->_modelObject.get() == modelObject)
            return item;
    }
    return nullptr;
}

MRModelItem::ItemList MRModelItem::mapModelItemsWithModelObjects(const ObjectList &modelObjects, const ItemList &oldItems)
{
    // The old items by their objects (the first for each, as modelItemFromCollection finds):
    // a thousand rows would otherwise be searched a thousand times.
    QHash<const platform::Object *, ItemPtr> oldByObject;
    oldByObject.reserve(oldItems.size());
    for (const auto &item : oldItems) {
        // QHash::insert replaces the value of an existing key, so this check is what lets the
        // first row win over later ones with the same object.
        if (item && !oldByObject.contains(item->_modelObject.get()))
            oldByObject.insert(item->_modelObject.get(), item);
    }
    ItemList items;
    items.reserve(modelObjects.size());
    for (const auto &object : modelObjects) {
        // value() gives nullptr for an unknown object, which then gets a new row. For objects A,
        // B, A and one old row wrapping A, the result is the old row, a new row for B, and the old
        // row again.
        const ItemPtr old = oldByObject.value(object.get());
        items.append(old ? old : modelItemWithModelObject(object));
    }
    return items;
}

MRModelItem::ItemList MRModelItem::mapModelItemsWithModelObjects(const ObjectList &modelObjects)
{
    ItemList items;
    items.reserve(modelObjects.size());
    for (const auto &object : modelObjects)
        items.append(modelItemWithModelObject(object));
    return items;
}

MRModelItem::ObjectList MRModelItem::modelObjectsFromModelItems(const ItemList &items)
{
    ObjectList objects;
    for (const auto &item : items) {
        if (item && item->_modelObject)
            objects.append(item->_modelObject);
    }
    return objects;
}

bool MRModelItem::isDisposed() const
{
    return HVDisposing::isDisposed();
}

void MRModelItem::dispose()
{
    if (_disposingState == HVDisposingStateDisposed)
        return;
    // The state changes before anything else runs, so a nested call to dispose returns at the
    // check above. The model object is released last, after the dispose handler has run.
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(this), nullptr);
    _modelObject.reset();
}
