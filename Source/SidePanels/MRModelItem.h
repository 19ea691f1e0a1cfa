#pragma once

#include "HVDisposing.h"

#include "Platform/Foundation/Object.h"

#include <QList>

#include <memory>

class MRSection;

// A row of the network-merge panel's table: it wraps one model object (a section) and carries
// the row's flag and check mark, which the row keeps while the table is refilled. "flagged" and
// "checked" are observable. Main thread only.
class MRModelItem : public platform::Object, public HVDisposing
{
public:
    using ItemPtr = std::shared_ptr<MRModelItem>;
    using ItemList = QList<ItemPtr>;
    using ObjectList = QList<std::shared_ptr<platform::Object>>;

    MRModelItem();
    ~MRModelItem() override;

    static ItemPtr modelItemWithModelObject(const std::shared_ptr<platform::Object> &modelObject);

    bool isFlagged() const { return _flagged; }
    void setFlagged(bool flagged);
    bool isChecked() const { return _checked; }
    void setChecked(bool checked);
    std::shared_ptr<platform::Object> modelObject() const { return _modelObject; }
    void setModelObject(const std::shared_ptr<platform::Object> &modelObject);
    // The model object when it is a section, else nullptr.
    std::shared_ptr<MRSection> section() const;

    // The first item wrapping that very object (identity, not equality), else nullptr.
    static ItemPtr modelItemFromCollection(const ItemList &items, const platform::Object *modelObject);
    // One item per object, in the objects' order: the old item that wraps it already (so its
    // flag and check mark survive), else a new one. Empty for no objects.
    static ItemList mapModelItemsWithModelObjects(const ObjectList &modelObjects, const ItemList &oldItems);
    // A new item for every object; empty for no objects.
    static ItemList mapModelItemsWithModelObjects(const ObjectList &modelObjects);
    // The items' model objects in order, leaving out items without one.
    static ObjectList modelObjectsFromModelItems(const ItemList &items);

    bool isDisposed() const override;
    void flush() override {}
    // Lets the model object go; a second dispose does nothing more.
    void dispose() override;

private:
    bool _flagged = false;
    bool _checked = false;
    std::shared_ptr<platform::Object> _modelObject;
};
