#pragma once

#include "HVDisposableObject.h"
#include "HVSyncDataSource.h"

#include "Platform/Foundation/Error.h"

#include <memory>

class HVSyncUserInterfaceDelegate;

// The common state of a sync data source: its mode, how many tasks it runs, whether it is
// synchronising, the last error and the window that shows its progress. It lists no items of
// its own; each kind of client lists what it synchronises.
class HVSyncAbstractClient : public HVDisposableObject, public HVSyncDataSource
{
public:
    HVSyncAbstractClient();
    ~HVSyncAbstractClient() override;

    // Calls nothing: a client without items of its own has nothing to list.
    void metadataItemsForSynchronization(const MetadataCompletion &completion) override;
    // The mode the session runs the client in while it lasts.
    void beginMode(int mode) override;
    void endMode(int mode) override;
    int mode() const override { return _mode; }
    void setMode(int mode) override { _mode = mode; }

    int taskCount() const { return _taskCount; }
    void setTaskCount(int count);
    bool isSynchronizing() const { return _synchronizing; }
    void setSynchronizing(bool synchronizing);
    const platform::Error &error() const { return _error; }
    void setError(const platform::Error &error) { _error = error; }

    // Not owned: the window outlives the session it shows.
    HVSyncUserInterfaceDelegate *userInterfaceDelegate() const { return _userInterfaceDelegate; }
    void setUserInterfaceDelegate(HVSyncUserInterfaceDelegate *delegate) { _userInterfaceDelegate = delegate; }

    // Also forgets the window, so that nothing reports to it once the client is gone.
    void dispose() override;

private:
    void notifyDelegate();

    int _mode = 0;
    int _taskCount = 0;
    bool _synchronizing = false;
    platform::Error _error;
    HVSyncUserInterfaceDelegate *_userInterfaceDelegate = nullptr;
};
