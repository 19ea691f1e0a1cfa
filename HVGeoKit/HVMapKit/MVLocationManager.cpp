/*
 * Holds tasks back until the access to location services is decided. performWhenAuthorized runs a
 * task at once when access is granted and queues it while the decision is open. A status change
 * then empties the queue, passing an empty error on success and a filled one on refusal.
 */
#include "MVLocationManager.h"

#include "Error+HVKitAdditions.h"
#include "HVDebug.h"

#include <QCoreApplication>

MVLocationManager::MVLocationManager()
{
    setDelegate(this);
}

MVLocationManager::~MVLocationManager()
{
    // The manager is its own delegate, so it detaches itself before the base class is torn down.
    setDelegate(nullptr);
}

void MVLocationManager::performWhenAuthorized(Task block)
{
    if (!block) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("block")));
        return;
    }
    int status = authorizationStatus();
    // The first request of a manager's life asks again even when access was denied before.
    if (!_hasInitiallyAuthorized && status == Denied)
        status = NotDetermined;
    _hasInitiallyAuthorized = true;
    if (status == Authorized) {
        block({});
    } else if (status == NotDetermined) {
        if (!_tasksWhenAuthorized)
            _tasksWhenAuthorized.emplace();
        _tasksWhenAuthorized->append(std::move(block));
    }
}

void MVLocationManager::didChangeAuthorizationStatus(platform::LocationManager *, int)
{
    if (isDisposed())
        return;
    updateAfterAuthorizationHasChanged();
}

void MVLocationManager::updateAfterAuthorizationHasChanged()
{
    const int status = authorizationStatus();
    platform::Error error;
    if (status == Restricted || status == Denied) {
        error = HVKitAdditions::errorForApplicationDomainWithTitle(
            QCoreApplication::translate("MVLocationManager", "Cannot access location services"),
            QCoreApplication::translate("MVLocationManager",
                                        "To display your current location, please make sure that location services are enabled"));
    } else if (status != Authorized) {
        // Still undecided: the tasks stay queued for the next change.
        return;
    }
    // The queue is copied and reset before the tasks run, so a task that calls
    // performWhenAuthorized again does not alter the list being walked.
    const QList<Task> tasks = _tasksWhenAuthorized.value_or(QList<Task>());
    _tasksWhenAuthorized.reset();
    for (const Task &task : tasks)
        task(error);
}

void MVLocationManager::dispose()
{
    stopUpdatingLocation();
    stopMonitoringSignificantLocationChanges();
    // Waiting tasks are dropped without being called.
    _tasksWhenAuthorized.reset();
    _disposed.exchange(1, std::memory_order_acq_rel);
}
