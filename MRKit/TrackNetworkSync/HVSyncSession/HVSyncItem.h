#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>

class HVSyncDataSource;

// Anything a sync session compares: an item of one side, known by its signature and dated by
// its last change.
class HVSyncItem
{
public:
    virtual ~HVSyncItem() = default;

    virtual QString signature() const = 0;
    virtual platform::Date modificationDate() const = 0;
    // The data source that reported the item.
    virtual std::shared_ptr<HVSyncDataSource> source() const = 0;
    virtual platform::ObjectPtr representedObject() const = 0;
    virtual void setRepresentedObject(const platform::ObjectPtr &object) = 0;
    virtual QString path() const = 0;
    virtual void setPath(const QString &path) = 0;
};

using HVSyncItemPtr = std::shared_ptr<HVSyncItem>;
