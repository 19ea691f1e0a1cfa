#pragma once

#include "HVDisposableObject.h"
#include "HVSyncDataSource.h"

#include "Platform/Foundation/Error.h"

#include <QList>

#include <functional>
#include <memory>
#include <mutex>

class HVSyncClientUIDelegate;

// The base of every sync client: one side of a sync session, with the bookkeeping a window
// needs while it works (running tasks, whether it synchronises, its last error) and callers
// waiting for the end of its synchronisation. Each client lists its own items.
//
// The task count may change on any thread (under the client's lock); everything else belongs to
// the main thread.
class HVSyncAbstractClient : public HVDisposableObject, public HVSyncDataSource
{
public:
    using Callback = std::function<void(const platform::Error &error)>;

    HVSyncAbstractClient();
    ~HVSyncAbstractClient() override;

    // Abstract: reports "ABSTRACT" and calls nothing.
    void metadataItemsForSynchronization(const ItemsCompletion &completion) override;
    // Abstract: a client that synchronises by itself overrides it.
    virtual void synchronize();
    // The callback runs with the client's error when the synchronisation it starts has finished.
    void synchronizeWithCallback(const Callback &callback);
    // For subclasses: the start and the end of their own synchronisation.
    void didBeginSynchronize();
    void didFinishSynchronize();
    // Stops waiting: drops the pending callbacks uncalled and leaves any mode.
    void cancel();

    void incTaskCount();
    void decTaskCount();
    bool isBusy() const;
    std::int64_t taskCount() const;
    virtual void willStartTasks();
    virtual void didFinishTasks();

    void beginMode(unsigned mode) override;
    void endMode(unsigned mode) override;
    unsigned mode() const override { return _mode; }
    void setMode(unsigned mode) override { _mode = mode; }

    // False for the network being out of reach (cannot connect, timed out), which the user can
    // do nothing about; true for every other error.
    virtual bool shouldPresentErrorToUser(const platform::Error &error) const;

    bool isSynchronizing() const { return _synchronizing; }
    bool synchronizing() const { return _synchronizing; }
    const std::shared_ptr<HVSyncClientUIDelegate> &delegate() const { return _delegate; }
    void setDelegate(const std::shared_ptr<HVSyncClientUIDelegate> &delegate) { _delegate = delegate; }
    const platform::Error &error() const { return _error; }
    void setError(const platform::Error &error) { _error = error; }

    // Also drops the delegate.
    void dispose() override;

protected:
    // The client as the data source its items name.
    std::weak_ptr<HVSyncDataSource> selfDataSource();

private:
    // Recursive: the delegate is told while it is held and may ask the client how busy it is.
    mutable std::recursive_mutex _taskLock;
    std::int64_t _taskCount = 0;
    QList<Callback> _pendingCallbacks;
    bool _synchronizing = false;
    std::shared_ptr<HVSyncClientUIDelegate> _delegate;
    unsigned _mode = HVSyncDataSourceModeUndefined;
    platform::Error _error;
};
