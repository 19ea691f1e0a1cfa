/*
 * Merges a fetch and the change notifications after it into _currentObjects, and compares that
 * list with _previousObjects, the state at the last delivery, to find what came and went. A change
 * only schedules a zero-delay timer, so several notifications before it fires end in one call of
 * the update block. After the block returns, the current list becomes the new baseline and the
 * queued tasks run. The context, the request and the update block have to be in place before
 * startObserving.
 */
#include "HVFetchedResultsController.h"

#include "HVDebug.h"
#include "HVDispatchTimer.h"
#include "HVNotificationObserver.h"
#include "OrderedSet+Additions.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QSet>

#include <utility>

// A check reported with the given text in place of the C++ expression.
#define HVEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))

namespace {

const auto hvFetchedResultsControllerRegistration =
    platform::ClassRegistration<HVFetchedResultsController>(QStringLiteral("HVFetchedResultsController"));

// Appends the objects that the ordered set does not hold yet.
void appendToOrderedSet(platform::ManagedObjectList &orderedSet, const platform::ManagedObjectList &objects)
{
    // Membership goes by pointer, not by equality. The set grows along with the list, so repeats
    // inside the added objects are dropped too: A plus A, B, B gives A, B.
    QSet<const platform::ManagedObject *> members;
    for (const auto &object : orderedSet)
        members.insert(object.get());
    for (const auto &object : objects)
        if (!members.contains(object.get())) {
            members.insert(object.get());
            orderedSet.append(object);
        }
}

void removeFromOrderedSet(platform::ManagedObjectList &orderedSet, const platform::ManagedObjectList &objects)
{
    orderedSet = Additions::orderedSetWithMinusOrderedSet(orderedSet, objects);
}

} // namespace

HVFetchedResultsController::HVFetchedResultsController(const std::optional<platform::FetchRequest> &fetchRequest,
                                                       const std::shared_ptr<platform::ManagedObjectContext> &context)
{
    // A failed check here only reports; construction goes on, and startObserving tests both
    // members again before it uses them.
    HVEnsureNotNil(fetchRequest);
    HVEnsureNotNil(context);
    _fetchRequest = fetchRequest;
    _managedObjectContext = context;
}

HVFetchedResultsController::~HVFetchedResultsController()
{
    if (_mocObserver)
        _mocObserver->dispose();
    if (_needsUpdatePerformer)
        _needsUpdatePerformer->dispose();
}

void HVFetchedResultsController::startObservingWithUpdateBlock(UpdateBlock block)
{
    HVEnsureNotNil(block);
    HVEnsureText(!_updateBlock, "_updateBlock == ((void *)0)");
    _updateBlock = std::move(block);
    startObserving();
}

void HVFetchedResultsController::startObserving()
{
    HVEnsure(!_isDisposed);
    const bool hasContext = HVEnsure(_managedObjectContext);
    const bool hasRequest = HVEnsure(_fetchRequest);
    HVEnsureText(_updateBlock, "_updateBlock != ((void *)0)");
    if (!hasContext || !hasRequest)
        return;

    // Made once, so a repeated startObserving fetches again without registering for the
    // notification a second time. The block holds a weak pointer because the controller owns the
    // observer that keeps the block; a strong one would keep both alive forever. The controller
    // must therefore be owned by a shared_ptr, or the lock gives null and notifications are
    // ignored.
    if (!_mocObserver) {
        _mocObserver = HVNotificationObserver::observerWithObject(_managedObjectContext);
        std::weak_ptr<platform::Object> weakSelf = weak_from_this();
        _mocObserver->observeName(platform::ManagedObjectContextObjectsDidChangeNotification,
                                  [weakSelf](const platform::Notification &notification) {
                                      if (auto self = std::static_pointer_cast<HVFetchedResultsController>(weakSelf.lock()))
                                          self->updateForManagedObjectContextObjectsDidChange(notification.userInfo);
                                  });
    }

    platform::Error error;
    const platform::ManagedObjectList objects = _managedObjectContext->fetchObjects(*_fetchRequest, &error);
    _error = error;
    // After a failed fetch the current objects stay as they were and no delivery is scheduled; the
    // observer made above remains in place.
    if (!error.isNull())
        return;
    // Only the current list is rebuilt; the delivered one stays as the baseline. If A, B was
    // delivered and the new fetch gives B, C, the next delivery reports C as inserted and A as
    // removed.
    _currentObjects.clear();
    appendToOrderedSet(_currentObjects, objects);
    setNeedsUpdateContent();
}

void HVFetchedResultsController::updateForManagedObjectContextObjectsDidChange(const QVariantMap &userInfo)
{
    if (_isDisposed)
        return;
    const auto inserted = filteredRelevantObjects(
        platform::objectListFromVariant<platform::ManagedObject>(userInfo.value(platform::ContextKeys::Inserted)));
    // The predicate is skipped for deleted objects, so that one whose values no longer match it
    // still leaves the result.
    const auto deleted = filteredRelevantObjects(
        platform::objectListFromVariant<platform::ManagedObject>(userInfo.value(platform::ContextKeys::Deleted)), false);
    const auto updated = filteredRelevantObjects(
        platform::objectListFromVariant<platform::ManagedObject>(userInfo.value(platform::ContextKeys::Updated)));

    appendToOrderedSet(_currentObjects, inserted);
    // Runs after the append, so an object named as both inserted and deleted in one notification
    // ends up outside the result.
    removeFromOrderedSet(_currentObjects, deleted);
    appendToOrderedSet(_updatedObjects, updated);

    if (!inserted.isEmpty() || !deleted.isEmpty() || !updated.isEmpty())
        setNeedsUpdateContent();
}

platform::ManagedObjectList HVFetchedResultsController::filteredRelevantObjects(const platform::ManagedObjectList &objects)
{
    return filteredRelevantObjects(objects, true);
}

platform::ManagedObjectList HVFetchedResultsController::filteredRelevantObjects(const platform::ManagedObjectList &objects,
                                                                                bool evaluatesPredicate)
{
    if (!HVEnsure(_fetchRequest))
        return {};
    if (!HVEnsureText(!_fetchRequest->entityName.isEmpty(), "_fetchRequest.entity"))
        return {};
    const QString &entityName = _fetchRequest->entityName;
    // Without a predicate, the entity name alone decides.
    const platform::PredicatePtr predicate = evaluatesPredicate ? _fetchRequest->predicate : nullptr;
    platform::ManagedObjectList relevant;
    for (const auto &object : objects) {
        if (!object || !object->entity() || object->entity()->name() != entityName)
            continue;
        if (predicate && !predicate->evaluateWithObject(platform::toVariant(object)))
            continue;
        relevant.append(object);
    }
    return relevant;
}

void HVFetchedResultsController::setNeedsUpdateContent()
{
    // The pending timer doubles as the "needs update" flag, so further requests before it fires
    // add nothing.
    if (_needsUpdatePerformer)
        return;
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    _needsUpdatePerformer = HVDispatchTimer::scheduleWithDelay(0, [weakSelf] {
        if (auto self = std::static_pointer_cast<HVFetchedResultsController>(weakSelf.lock()))
            self->updateContentIfNeeded();
    });
}

void HVFetchedResultsController::invalidateNeedsUpdateContent()
{
    // The member is emptied before the timer is disposed, so needsUpdateContent() already answers
    // false during that call.
    if (auto performer = std::exchange(_needsUpdatePerformer, nullptr))
        performer->dispose();
}

void HVFetchedResultsController::updateContentIfNeeded()
{
    if (!_isDisposed && needsUpdateContent())
        updateContent();
}

void HVFetchedResultsController::updateContent()
{
    if (_isDisposed)
        return;
    calculateAndCallbackChanges();
    invalidateNeedsUpdateContent();
    performTasksAfterDidUpdate();
}

void HVFetchedResultsController::calculateAndCallbackChanges()
{
    // With A, B delivered before, B, C current and B, C marked updated, this gives inserted C,
    // removed A and updated B. Taking the first two lists out of the third means an object is
    // reported in one list at most. An object inserted and deleted between two deliveries appears
    // in none of them.
    const auto inserted = Additions::orderedSetWithMinusOrderedSet(_currentObjects, _previousObjects);
    const auto removed = Additions::orderedSetWithMinusOrderedSet(_previousObjects, _currentObjects);
    const auto updated = Additions::orderedSetWithMinusOrderedSet(
        Additions::orderedSetWithMinusOrderedSet(_updatedObjects, inserted), removed);
    if ((!inserted.isEmpty() || !removed.isEmpty() || !updated.isEmpty()) && _updateBlock) {
        // The block may queue tasks or dispose the controller; it gets its own copy to run.
        const UpdateBlock block = _updateBlock;
        block(inserted, removed, updated);
    }
    // The baseline moves on even when there was nothing to report or no block was set. If the
    // block disposed the controller, the current list is empty by now and so is the copy.
    _previousObjects = _currentObjects;
    _updatedObjects.clear();
}

void HVFetchedResultsController::performAfterDidUpdate(Task task)
{
    if (!_afterDidUpdateTasks)
        _afterDidUpdateTasks.emplace();
    _afterDidUpdateTasks->append(std::move(task));
}

void HVFetchedResultsController::performTasksAfterDidUpdate()
{
    if (!_afterDidUpdateTasks)
        return;
    // The list is taken out of the member before the first task runs. A task that queues another
    // one thus puts it in a new list for the next delivery, and the loop here is not disturbed.
    // Tasks dropped by a dispose() in the update block are already gone at this point.
    const QList<Task> tasks = std::move(*_afterDidUpdateTasks);
    _afterDidUpdateTasks.reset();
    for (const auto &task : tasks)
        if (task)
            task();
}

void HVFetchedResultsController::invalidateTasksAfterDidUpdate()
{
    _afterDidUpdateTasks.reset();
}

void HVFetchedResultsController::dispose()
{
    // Set first, so that a notification or timer call arriving from here on returns early. The
    // lists are emptied without calling the update block, so the owner gets no report of the
    // objects as removed.
    _isDisposed = true;
    if (auto observer = std::exchange(_mocObserver, nullptr))
        observer->dispose();
    invalidateNeedsUpdateContent();
    invalidateTasksAfterDidUpdate();
    _previousObjects.clear();
    _currentObjects.clear();
    _updatedObjects.clear();
}
