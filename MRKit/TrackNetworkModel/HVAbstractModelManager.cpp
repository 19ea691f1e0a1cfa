/*
 * Ties a manager to one object context and runs saving, lookup, cloning and change handling
 * through it. Setting a context makes the two hold each other strongly and registers an observer
 * for the context's change reports. A report travels through deliverContextChange onto the
 * context's queue and ends in updateAfterManagedObjectContextObjectsDidChange, which runs the
 * blocks waiting for it. Dispose, or setting another context, undoes the binding and drops blocks
 * that have not run.
 */
#include "HVAbstractModelManager.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "ManagedObjectContext+HVKitAdditions.h"
#include "Object+AssociatedObjects.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <QThread>

namespace HVAbstractModelManagerFile {

// The context's slot for its manager; found by address.
const char modelManagerKey[] = "modelManager";

} // namespace HVAbstractModelManagerFile

using namespace HVAbstractModelManagerFile;

// No context is set here: binding needs shared_from_this, which works only once a shared_ptr owns
// the manager.
HVAbstractModelManager::HVAbstractModelManager()
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
}

// The qualified call names the version that runs anyway at this point, since the subclass part is
// already destroyed. A subclass with its own clean-up must be disposed before its last reference
// goes.
HVAbstractModelManager::~HVAbstractModelManager()
{
    if (!isDisposed())
        HVAbstractModelManager::dispose();
}

std::shared_ptr<HVAbstractModelManager> HVAbstractModelManager::modelManager(const platform::ManagedObjectContext &context)
{
    return platform::objectFromVariant<HVAbstractModelManager>(AssociatedObjects::associatedObjectForKey(context, modelManagerKey));
}

// Needed to free a manager that has a context: each keeps the other alive, so the destructor would
// not be reached otherwise. The observer goes while the context still exists.
void HVAbstractModelManager::dispose()
{
    if (_managedObjectContext)
        AssociatedObjects::removeAssociatedObjectForKey(*_managedObjectContext, modelManagerKey);
    disposeManagedObjectContextDidChangeObserver();
    _managedObjectContext.reset();
    _disposingState = HVDisposingStateDisposed;
    flush();
}

// The old binding is taken down completely before the new one starts, so the observer token is 0
// when ensureManagedObjectContextDidChangeObserver checks it. Null is allowed and just unbinds.
// The manager must be owned by a shared_ptr.
void HVAbstractModelManager::setManagedObjectContext(const platform::ManagedObjectContextPtr &context)
{
    if (context == _managedObjectContext)
        return;
    disposeManagedObjectContextDidChangeObserver();
    if (_managedObjectContext)
        AssociatedObjects::removeAssociatedObjectForKey(*_managedObjectContext, modelManagerKey);
    _managedObjectContext = context;
    if (!_managedObjectContext)
        return;
    // The context keeps its manager as strongly as the manager keeps it, until dispose.
    AssociatedObjects::setAssociatedObject(*_managedObjectContext, platform::toVariant(shared_from_this()), modelManagerKey,
                                           AssociatedObjects::HVAssociationPolicyRetainNonatomic);
    ensureManagedObjectContextDidChangeObserver();
}

platform::UndoManager *HVAbstractModelManager::undoManager() const
{
    return _managedObjectContext ? _managedObjectContext->undoManager() : nullptr;
}

platform::ManagedObjectList HVAbstractModelManager::allObjectsForEntity(const QString &entityName) const
{
    if (!HVEnsureNotNil(_managedObjectContext))
        return {};
    return HVKitAdditions::allObjectsForEntity(*_managedObjectContext, entityName);
}

quint64 HVAbstractModelManager::countObjectsForEntity(const QString &entityName) const
{
    if (!HVEnsureNotNil(_managedObjectContext))
        return 0;
    return HVKitAdditions::countObjectsForEntity(*_managedObjectContext, entityName);
}

// A counter, not a flag: after true, true, false it stands at 1 and the manager is still
// read-only. A surplus false at 0 is ignored, which keeps the unsigned counter from wrapping round
// to a huge value.
void HVAbstractModelManager::setReadOnly(bool readOnly)
{
    if (readOnly)
        ++_readOnlyStack;
    else if (_readOnlyStack > 0)
        --_readOnlyStack;
}

// Only stores the block and does not cause a report; it waits until the context next announces a
// change, and is dropped if the context is replaced or the manager disposed first.
void HVAbstractModelManager::performOnProcessPendingChanges(Block block)
{
    if (!HVEnsureNotNil(block))
        return;
    _pendingChangeBlocks << std::move(block);
}

platform::ManagedObjectPtr HVAbstractModelManager::localRegisteredObjectForObject(const platform::ManagedObjectPtr &object) const
{
    if (!object || !_managedObjectContext)
        return nullptr;
    // An object of this context is returned as it is, without a lookup. Others are found through
    // their object ID, since an object itself belongs to one context.
    if (object->managedObjectContext() == _managedObjectContext.get())
        return object;
    platform::Error error;
    platform::ManagedObjectPtr result = _managedObjectContext->existingObjectWithID(object->objectID(), &error);
    if (error)
        HVLogError(error);
    HVEnsureNotNil(result);
    return result;
}

// The order is kept, but the result can be shorter than the input, so the two lists must not be
// paired by index.
platform::ManagedObjectList HVAbstractModelManager::localRegisteredObjectsForObjects(const platform::ManagedObjectList &objects) const
{
    platform::ManagedObjectList result;
    for (const auto &object : objects)
        if (auto local = localRegisteredObjectForObject(object))
            result << local;
    return result;
}

void HVAbstractModelManager::undoRegistrationDisabled(const Block &block)
{
    if (!HVEnsureNotNil(_managedObjectContext))
        return;
    HVKitAdditions::undoRegistrationDisabled(*_managedObjectContext, block);
}

void HVAbstractModelManager::refault(const platform::ManagedObjectPtr &object)
{
    if (_managedObjectContext && object)
        _managedObjectContext->refreshObject(object, false);
}

// False covers several harmless cases too: no context, no changes, or read-only. Callers that need
// to know about a failure must look at the error.
bool HVAbstractModelManager::save(platform::Error *error)
{
    if (!_managedObjectContext || !_managedObjectContext->hasChanges())
        return false;
    HVEnsureNotNil(error);
    if (isReadOnly())
        return false;
    platform::Error local;
    // Gives the store a place for its error even when the caller passed null, so the failure is
    // still traced below.
    platform::Error *target = error ? error : &local;
    bool result = false;
    // An exception from the store ends here as a trace line and a false result instead of reaching
    // the caller.
    try {
        result = _managedObjectContext->save(target);
    } catch (const std::exception &e) {
        HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("e"), QStringLiteral("%1").arg(quintptr(&e), 0, 16),
                                                QString::fromUtf8(e.what())));
        result = false;
    }
    if (*target)
        HVTrace(QStringLiteral("%1 %2").arg(QStringLiteral("*error"), target->description()));
    return result;
}

bool HVAbstractModelManager::saveAndRollback(platform::Error *error)
{
    // A refused save must not turn into a rollback: the changes are the user's and are written
    // by the first save once the manager is writable again.
    if (isReadOnly()) {
        if (error)
            *error = platform::Error(errorDomain(), ReadOnlyErrorCode,
                                     {{platform::Error::LocalizedDescriptionKey,
                                       QStringLiteral("The track network is read-only; the changes are kept.")}});
        return false;
    }
    platform::Error local;
    platform::Error *target = error ? error : &local;
    // The result is left unused because false also means that there was nothing to save; the error
    // alone decides whether to go on.
    save(target);
    if (*target)
        return false;
    if (!_managedObjectContext)
        return true;
    _managedObjectContext->rollback();
    // The history is emptied after the rollback, since its actions refer to changes that are now
    // either saved or discarded. An HVUndoManager is cleared through its own immediate call.
    if (auto *manager = dynamic_cast<HVUndoManager *>(undoManager())) {
        manager->immediateRemoveAllActions();
        HVEnsure(!(manager->canUndo()));
    } else if (auto *plain = undoManager()) {
        plain->removeAllActions();
    }
    return true;
}

void HVAbstractModelManager::reset()
{
    if (_managedObjectContext)
        _managedObjectContext->reset();
    flush();
}

// Subclasses override this so that a clone gets their own class; here it is the plain base.
std::shared_ptr<HVAbstractModelManager> HVAbstractModelManager::newModelManager() const
{
    return std::make_shared<HVAbstractModelManager>();
}

std::shared_ptr<HVAbstractModelManager> HVAbstractModelManager::clonedModelManager() const
{
    return cloneOnto(newModelManager());
}

// The context is configured fully before it is bound to the clone. The clone shares the store
// coordinator but not the context, so unsaved changes of this manager are not visible to it. It
// must be disposed like any other manager, because the binding makes the same ownership cycle.
std::shared_ptr<HVAbstractModelManager> HVAbstractModelManager::cloneOnto(std::shared_ptr<HVAbstractModelManager> clone) const
{
    if (!HVEnsureNotNil(clone))
        return nullptr;
    auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::PrivateQueue);
    if (_managedObjectContext)
        context->setPersistentStoreCoordinator(_managedObjectContext->persistentStoreCoordinator());
    context->setMergePolicy(platform::ManagedObjectContext::MergePolicy::Rollback);
    context->setUndoManager(nullptr);
    clone->setManagedObjectContext(context);
    return clone;
}

// Either way the delivery is only queued and runs later. Without a context it is dropped, as there
// is no queue to run it on.
void HVAbstractModelManager::deliverContextChange(Block delivery)
{
    if (!_managedObjectContext)
        return;
    if (_managedObjectContext->concurrencyType() == platform::ManagedObjectContext::ConcurrencyType::MainQueue)
        platform::DispatchQueue::main()->async(std::move(delivery));
    else
        _managedObjectContext->performBlock(std::move(delivery));
}

void HVAbstractModelManager::ensureManagedObjectContextDidChangeObserver()
{
    // A token of 0 means that no observer is registered. A second call is reported and leaves the
    // existing observer alone, so a change is not handled twice.
    if (!HVEnsure(_managedObjectContextDidChangeObserver == 0) || !_managedObjectContext)
        return;
    // Weak, so that the notification centre does not keep the manager alive and a late report
    // finds null instead of a destroyed manager.
    std::weak_ptr<HVAbstractModelManager> weak =
        std::static_pointer_cast<HVAbstractModelManager>(shared_from_this());
    // The handler below only compares this address and never reads through it, so it may outlive
    // the context.
    const platform::ManagedObjectContext *context = _managedObjectContext.get();
    _managedObjectContextDidChangeObserver = platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::ManagedObjectContextObjectsDidChangeNotification, context,
        platform::NotificationExecutor([weak](std::function<void()> delivery) {
            if (auto self = weak.lock())
                self->deliverContextChange(std::move(delivery));
        }),
        [weak, context](const platform::Notification &notification) {
            auto self = weak.lock();
            // A report of a context the manager has let go of meanwhile is not its own any more.
            if (!self || self->isDisposed() || self->_managedObjectContext.get() != context)
                return;
            self->updateAfterManagedObjectContextObjectsDidChange(notification);
        });
}

// Can be called repeatedly, since a token of 0 skips the removal. Waiting blocks go too: they were
// meant for a report of this context.
void HVAbstractModelManager::disposeManagedObjectContextDidChangeObserver()
{
    if (_managedObjectContextDidChangeObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(_managedObjectContextDidChangeObserver);
    _managedObjectContextDidChangeObserver = 0;
    _pendingChangeBlocks.clear();
}

void HVAbstractModelManager::updateAfterManagedObjectContextObjectsDidChange(const platform::Notification &)
{
    // The list is emptied before the first block runs. If A and B wait and A adds C, then A and B
    // run now and C waits for the next report; the loop is not disturbed by the addition.
    const QList<Block> blocks = std::exchange(_pendingChangeBlocks, {});
    for (const Block &block : blocks)
        block();
}
