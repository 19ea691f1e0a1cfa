#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Location/LocationManager.h"

#include <QList>

#include <atomic>
#include <functional>
#include <optional>

// The kit's location manager: its own delegate, it runs tasks once the application may use
// location services, or hands them an error when it may not. Main thread only.
class MVLocationManager : public platform::LocationManager, public platform::LocationManagerDelegate
{
public:
    using Task = std::function<void(const platform::Error &error)>;

    MVLocationManager();
    ~MVLocationManager() override;

    void performWhenAuthorized(Task block);
    void didChangeAuthorizationStatus(platform::LocationManager *manager, int status) override;
    void updateAfterAuthorizationHasChanged();
    void dispose();
    bool isDisposed() const { return _disposed.load(std::memory_order_acquire) != 0; }
    // The tasks waiting for a change of the status (for tests).
    qsizetype waitingTaskCount() const { return _tasksWhenAuthorized ? _tasksWhenAuthorized->size() : 0; }

private:
    std::atomic<int> _disposed{0};
    bool _hasInitiallyAuthorized = false;
    std::optional<QList<Task>> _tasksWhenAuthorized;
};
