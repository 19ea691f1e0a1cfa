#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObject.h"

#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class ManagedObjectContext;
}
class HVDispatchTimer;
class HVNotificationObserver;

// Keeps the result of one fetch request of a managed-object context up to date: it fetches
// once when observation starts and then follows the context's objects-did-change
// notifications. Inserted objects of the request's entity that match its predicate join the
// result, deleted ones leave it, matching updated ones are reported as updated. Changes are
// collected and delivered together, at most once per turn of the main queue, to the update
// block as (inserted, removed, updated). Used on the main thread with a main-queue context.
class HVFetchedResultsController : public platform::Object
{
public:
    using UpdateBlock = std::function<void(const platform::ManagedObjectList &inserted,
                                           const platform::ManagedObjectList &removed,
                                           const platform::ManagedObjectList &updated)>;
    using Task = std::function<void()>;

    // A missing request or context is reported; such a controller never fetches.
    HVFetchedResultsController(const std::optional<platform::FetchRequest> &fetchRequest,
                               const std::shared_ptr<platform::ManagedObjectContext> &context);
    ~HVFetchedResultsController() override;

    // Stores the block (a controller takes one block only) and starts observing.
    void startObservingWithUpdateBlock(UpdateBlock block);
    // Fetches (again) and follows the context; the next delivery reports the difference from
    // the last delivered result.
    void startObserving();

    void updateForManagedObjectContextObjectsDidChange(const QVariantMap &userInfo);
    // The objects of exactly the request's entity (not of its sub-entities), with its predicate
    // when asked to evaluate it; in no particular order.
    platform::ManagedObjectList filteredRelevantObjects(const platform::ManagedObjectList &objects);
    platform::ManagedObjectList filteredRelevantObjects(const platform::ManagedObjectList &objects,
                                                        bool evaluatesPredicate);

    // Schedules a delivery for the next turn of the main queue unless one is pending.
    void setNeedsUpdateContent();
    bool needsUpdateContent() const { return _needsUpdatePerformer != nullptr; }
    void invalidateNeedsUpdateContent();
    void updateContentIfNeeded();
    // Delivers now: the changes, then the after-update tasks (also when nothing changed).
    void updateContent();
    void updateContentNow() { updateContent(); }
    void calculateAndCallbackChanges();

    // Tasks run right after the next delivery, in the order queued.
    void performAfterDidUpdate(Task task);
    void performTasksAfterDidUpdate();
    void invalidateTasksAfterDidUpdate();

    void dispose();
    bool isDisposed() const { return _isDisposed; }

    // The error of the last initial fetch; null when it succeeded.
    const platform::Error &error() const { return _error; }
    const UpdateBlock &updateBlock() const { return _updateBlock; }
    void setUpdateBlock(UpdateBlock block) { _updateBlock = std::move(block); }

    const std::optional<platform::FetchRequest> &fetchRequest() const { return _fetchRequest; }
    const std::shared_ptr<platform::ManagedObjectContext> &managedObjectContext() const { return _managedObjectContext; }
    // The result as last delivered, and as now known.
    const platform::ManagedObjectList &previousObjects() const { return _previousObjects; }
    const platform::ManagedObjectList &currentObjects() const { return _currentObjects; }

private:
    bool _isDisposed = false;
    std::optional<platform::FetchRequest> _fetchRequest;
    std::shared_ptr<platform::ManagedObjectContext> _managedObjectContext;
    // Ordered sets: each object once, in order.
    platform::ManagedObjectList _previousObjects;
    platform::ManagedObjectList _currentObjects;
    platform::ManagedObjectList _updatedObjects;
    std::shared_ptr<HVNotificationObserver> _mocObserver;
    std::shared_ptr<HVDispatchTimer> _needsUpdatePerformer;
    std::optional<QList<Task>> _afterDidUpdateTasks;
    platform::Error _error;
    UpdateBlock _updateBlock;
};
