#pragma once

class HVSyncAbstractClient;

// The window that shows a sync client's progress; told when the client's busy state changes.
class HVSyncUserInterfaceDelegate
{
public:
    virtual ~HVSyncUserInterfaceDelegate() = default;

    virtual void syncClientDidChangeState(HVSyncAbstractClient *client) = 0;
};
