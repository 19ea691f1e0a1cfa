/*
 * Keeps a sync client's mode, task count and busy state, and tells the window, when one is set,
 * after each change of the last two.
 */
#include "HVSyncAbstractClient.h"

#include "HVSyncUserInterfaceDelegate.h"

HVSyncAbstractClient::HVSyncAbstractClient() = default;
HVSyncAbstractClient::~HVSyncAbstractClient() = default;

void HVSyncAbstractClient::metadataItemsForSynchronization(const MetadataCompletion &)
{
}

void HVSyncAbstractClient::beginMode(int mode)
{
    setMode(mode);
}

// Goes back to 0, the initial mode, whatever mode is passed in.
void HVSyncAbstractClient::endMode(int)
{
    setMode(0);
}

void HVSyncAbstractClient::setTaskCount(int count)
{
    _taskCount = count;
    notifyDelegate();
}

void HVSyncAbstractClient::setSynchronizing(bool synchronizing)
{
    _synchronizing = synchronizing;
    notifyDelegate();
}

void HVSyncAbstractClient::notifyDelegate()
{
    if (_userInterfaceDelegate)
        _userInterfaceDelegate->syncClientDidChangeState(this);
}

void HVSyncAbstractClient::dispose()
{
    HVDisposableObject::dispose();
    _userInterfaceDelegate = nullptr;
}
