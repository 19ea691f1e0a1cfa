#pragma once

#include "HVSyncItem.h"

#include "Platform/Foundation/Error.h"

#include <QList>

#include <functional>

// The modes a session runs a data source in.
enum HVSyncDataSourceMode : unsigned {
    HVSyncDataSourceModeUndefined = 0,
    HVSyncDataSourceModeCollect = 1,
    HVSyncDataSourceModeCommit = 2,
};

// One side of a two-sided synchronisation session: it lists its items and is told which mode
// the session runs it in.
class HVSyncDataSource
{
public:
    using Items = QList<HVSyncItemPtr>;
    using ItemsCompletion = std::function<void(const Items &items, const platform::Error &error)>;

    virtual ~HVSyncDataSource() = default;

    // Hands the side's items, or its error, to the completion, once, on the main thread.
    virtual void metadataItemsForSynchronization(const ItemsCompletion &completion) = 0;
    virtual void beginMode(unsigned mode) = 0;
    virtual void endMode(unsigned mode) = 0;
    virtual unsigned mode() const = 0;
    virtual void setMode(unsigned mode) = 0;
};

using HVSyncDataSourcePtr = std::shared_ptr<HVSyncDataSource>;
