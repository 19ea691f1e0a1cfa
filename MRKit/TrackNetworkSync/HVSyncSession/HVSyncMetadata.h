#pragma once

#include "HVQueueItem.h"
#include "HVSyncItem.h"

#include <functional>
#include <memory>
#include <mutex>

// What a data source tells a session about one of its items: its signature (equal signatures on
// the two sides denote the same item), when it last changed, the side that reported it, where it
// lives there and the side's own object for it. Dates, path and represented object may be read
// from other threads.
class HVSyncMetadata : public HVQueueItem, public HVSyncItem
{
public:
    HVSyncMetadata();
    ~HVSyncMetadata() override;

    QString signature() const override { return HVQueueItem::signature(); }
    platform::Date modificationDate() const override;
    void setModificationDate(platform::Date date);
    std::shared_ptr<HVSyncDataSource> source() const override { return _source.lock(); }
    // Held weakly: the side owns its items, not the other way round.
    void setSource(const std::weak_ptr<HVSyncDataSource> &source) { _source = source; }
    QString path() const override;
    void setPath(const QString &path) override;
    platform::ObjectPtr representedObject() const override;
    void setRepresentedObject(const platform::ObjectPtr &object) override;

    // Runs the block that sets the fields, then awake(), which checks them.
    void configureForAwake(const std::function<void()> &block);
    void awake() override;
    bool isAwake() const { return _awake; }
    void dispose() override;

    QString description() const override;

private:
    mutable std::mutex _lock; // date, path and represented object
    std::optional<platform::Date> _modificationDate;
    std::weak_ptr<HVSyncDataSource> _source;
    QString _path;
    platform::ObjectPtr _representedObject;
    bool _awake = false;
};

using HVSyncMetadataPtr = std::shared_ptr<HVSyncMetadata>;
