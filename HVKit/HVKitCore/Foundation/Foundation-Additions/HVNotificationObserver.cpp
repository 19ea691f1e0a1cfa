/*
 * Gathers notification helpers under one owner so that they can be ended together. An observer is
 * made either for a sender, with helpers added name by name, or for a name, with its single helper
 * added at once. Helpers from both routes land in the same list, which dispose() empties.
 */
#include "HVNotificationObserver.h"

#include "HVDebug.h"

std::shared_ptr<HVNotificationObserver> HVNotificationObserver::observerWithObject(const void *object,
                                                                                   std::shared_ptr<void> objectRef)
{
    return std::make_shared<HVNotificationObserver>(object, std::move(objectRef), HVNotificationObserverModeImmediate);
}

std::shared_ptr<HVNotificationObserver> HVNotificationObserver::observerWitName(const QString &name, Block block)
{
    return observerWitName(name, HVNotificationObserverModeImmediate, std::move(block));
}

std::shared_ptr<HVNotificationObserver> HVNotificationObserver::observerWitName(const QString &name, quint64 mode,
                                                                                Block block)
{
    auto observer = std::make_shared<HVNotificationObserver>(nullptr, nullptr, mode);
    observer->addObserverHelper(HVNotificationObserverHelper::observerWitName(name, mode, std::move(block)));
    return observer;
}

HVNotificationObserver::HVNotificationObserver(const void *observedObject, std::shared_ptr<void> observedObjectRef,
                                               quint64 mode)
    : _observedObject(observedObject)
    , _observedObjectRef(std::move(observedObjectRef))
    , _mode(mode)
{
}

// The owner must call dispose() before letting go of the last reference, as nothing is disposed
// here.
HVNotificationObserver::~HVNotificationObserver()
{
    // The helpers stay registered until they go themselves, which unregisters them.
    HVEnsure(isDisposed());
}

void HVNotificationObserver::observeName(const QString &name, Block block)
{
    addObserverHelper(HVNotificationObserverHelper::observerWithObject(_observedObject, name, std::move(block),
                                                                       _observedObjectRef));
}

void HVNotificationObserver::observeNames(const QStringList &names, const Block &block)
{
    // Names are not checked for duplicates: a name listed twice gets two helpers, each with its
    // own copy of the block.
    for (const QString &name : names)
        observeName(name, block);
}

void HVNotificationObserver::addObserverHelper(const std::shared_ptr<HVNotificationObserverHelper> &helper)
{
    if (helper)
        _observations.append(helper);
}

void HVNotificationObserver::dispose()
{
    // The list is emptied before the helpers are disposed, so a nested or repeated call finds
    // nothing left to do. The sender reference is released only afterwards, which keeps the sender
    // alive while its helpers go.
    const auto observations = std::exchange(_observations, {});
    for (const auto &helper : observations)
        helper->dispose();
    _observedObjectRef.reset();
    HVObject::dispose();
}
