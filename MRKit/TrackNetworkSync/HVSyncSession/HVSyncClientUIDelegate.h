#pragma once

#include "Platform/Foundation/Error.h"

class HVSyncAbstractClient;

// What a window showing a sync client's work is told; every member is optional.
class HVSyncClientUIDelegate
{
public:
    virtual ~HVSyncClientUIDelegate() = default;

    virtual void willStartSynchronizationForClient(HVSyncAbstractClient *) {}
    virtual void didFinishSynchronizationForClient(HVSyncAbstractClient *) {}
    virtual void syncClientPresentError(HVSyncAbstractClient *, const platform::Error &) {}
};
