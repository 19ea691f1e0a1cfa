#pragma once

#include "Platform/Foundation/Error.h"

#include <QList>

#include <functional>
#include <memory>

class HVSyncMetadata;

// What a two-sided synchronisation session asks of each of its sides: the items it holds, and
// the mode the session runs it in.
class HVSyncDataSource
{
public:
    using MetadataItems = QList<std::shared_ptr<HVSyncMetadata>>;
    using MetadataCompletion = std::function<void(const MetadataItems &items, const platform::Error &error)>;

    virtual ~HVSyncDataSource() = default;

    // Lists the side's items and hands them to the completion.
    virtual void metadataItemsForSynchronization(const MetadataCompletion &completion) = 0;
    virtual void beginMode(int mode) = 0;
    virtual void endMode(int mode) = 0;
    virtual int mode() const = 0;
    virtual void setMode(int mode) = 0;
};
