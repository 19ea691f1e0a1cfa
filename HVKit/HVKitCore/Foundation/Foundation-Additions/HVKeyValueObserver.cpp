/*
 * Manages the observations on one object as a list of helpers, one per registered key path.
 * Registration and disposal run synchronously on the dispatch queue, while a mutex guards the
 * list, the object and the suspend count. The list doubles as the life sign: it exists, even if
 * empty, until dispose() takes it out, and registration checks for it. Coalesced observations go
 * another way: their changes only note a pending block, which runs later on the queue.
 */
#include "HVKeyValueObserver.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"

#include <QSet>

std::shared_ptr<HVKeyValueObserver> HVKeyValueObserver::observerOnObject(const platform::ObjectPtr &observedObject)
{
    return create(observedObject, HVKeyValueObserverCallbackModeSynchronous, TBDispatchQueue::mainQueue());
}

std::shared_ptr<HVKeyValueObserver> HVKeyValueObserver::create(const platform::ObjectPtr &observedObject,
                                                               quint64 callbackMode,
                                                               const std::shared_ptr<TBDispatchQueue> &dispatchQueue)
{
    return std::make_shared<HVKeyValueObserver>(observedObject, callbackMode, dispatchQueue);
}

HVKeyValueObserver::HVKeyValueObserver(const platform::ObjectPtr &observedObject, quint64 callbackMode,
                                       const std::shared_ptr<TBDispatchQueue> &dispatchQueue)
    : _observedObject(observedObject)
    , _dispatchQueue(dispatchQueue ? dispatchQueue : std::shared_ptr<TBDispatchQueue>(TBDispatchQueue::mainQueue()))
    , _callbackMode(callbackMode)
    , _observations(QList<std::shared_ptr<HVKeyValueObserverHelper>>())
{
    // A null object is only reported here; observeKeyPath() later refuses to register on it.
    HVEnsureParameterNotNil(observedObject);
}

HVKeyValueObserver::~HVKeyValueObserver()
{
    dispose();
    // dispose() has to have released the object by now.
    HVEnsureNil(_observedObject);
}

// Gives a null pointer once destruction has begun, or when no shared pointer owns the observer.
std::shared_ptr<HVKeyValueObserver> HVKeyValueObserver::sharedSelf() const
{
    return std::const_pointer_cast<HVKeyValueObserver>(
        std::static_pointer_cast<const HVKeyValueObserver>(weak_from_this().lock()));
}

// Creates a helper on the dispatch queue and lists it. The lock is not held while the helper is
// made or triggered, so code reached from there does not run under it. That leaves a gap for
// dispose(), hence the check before and after.
void HVKeyValueObserver::addObservation(const std::function<std::shared_ptr<HVKeyValueObserverHelper>()> &makeHelper)
{
    std::shared_ptr<HVKeyValueObserverHelper> helper;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        {
            std::lock_guard lock(_mutex);
            if (!_observations)
                return; // disposed meanwhile: nothing may be registered any more
        }
        helper = makeHelper();
        helper->setTarget(_target);
        {
            std::lock_guard lock(_mutex);
            if (!_observations) {
                // The list vanished while the helper was being made, so dispose() never saw this
                // helper and it must be disposed here.
                helper->dispose();
                helper.reset();
                return;
            }
            _observations->append(helper);
        }
        // Triggered only after it is listed, so a block that runs now already finds its key path
        // among the observed ones.
        helper->initiallyTriggerIfRequired();
    });
}

void HVKeyValueObserver::observeKeyPath(const QString &keyPath, quint64 trigger, Block block)
{
    platform::ObjectPtr object;
    bool listed = false;
    {
        // The state is copied under the lock and judged afterwards, so the reports below are made
        // without holding it.
        std::lock_guard lock(_mutex);
        object = _observedObject;
        listed = _observations.has_value();
    }
    if (!listed)
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("_observations")));
    if (!_dispatchQueue)
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("_dispatchQueue")));
    if (!object)
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("_observedObject")));
    if (keyPath.isEmpty())
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("keyPath")));
    if (trigger == 0)
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("trigger > 0")));
    if (!block)
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("block")));
    // Going on without these would register nothing or call nothing.
    if (!listed || !_dispatchQueue || !object || keyPath.isEmpty() || !block)
        return;

    const quint64 mode = _callbackMode;
    auto queue = _dispatchQueue;
    // Capturing by reference and moving the block are possible because addObservation() waits for
    // the queue and calls this function at most once.
    addObservation([&] {
        return HVKeyValueObserverHelper::create(object, keyPath, trigger, mode, queue, std::move(block));
    });
}

void HVKeyValueObserver::observeKeyPathChangeBlock(const QString &keyPath, quint64 trigger, ChangeBlock changeBlock)
{
    Block block;
    // An empty change block leaves block empty as well, so observeKeyPath() reports and refuses it
    // instead of wrapping a call that would fail.
    if (changeBlock)
        block = [changeBlock](const platform::ObjectPtr &object, const QString &path, const QVariant &valueOld,
                              const QVariant &valueNew) {
            changeBlock(std::make_shared<HVKeyValueObserverChange>(object, path, valueOld, valueNew));
        };
    observeKeyPath(keyPath, trigger, std::move(block));
}

void HVKeyValueObserver::observeKeyPaths(const QStringList &keyPaths, quint64 trigger, Block block)
{
    for (const QString &keyPath : keyPaths)
        observeKeyPath(keyPath, trigger, block);
}

void HVKeyValueObserver::observeKeyPathsChangeBlock(const QStringList &keyPaths, quint64 trigger,
                                                    ChangeBlock changeBlock)
{
    // Checked once here, so a missing block gives one report and not one for each key path.
    if (!HVEnsureNotNil(changeBlock))
        return;
    for (const QString &keyPath : keyPaths)
        observeKeyPathChangeBlock(keyPath, trigger, changeBlock);
}

void HVKeyValueObserver::observeCoalescedKeyPaths(const QStringList &keyPaths, quint64 trigger, CoalescedBlock block)
{
    // One identifier serves the whole call. If three of its key paths change in one turn, the
    // first change stores the block, the other two find the identifier, and the block runs once. A
    // separate call gets its own identifier and its own run.
    const QUuid identifier = QUuid::createUuid();
    // Held weakly because the observer owns the helpers and they own this block; a strong pointer
    // would keep the observer alive through itself.
    std::weak_ptr<HVKeyValueObserver> weakSelf = sharedSelf();
    for (const QString &keyPath : keyPaths) {
        observeKeyPath(keyPath, trigger,
                       [weakSelf, identifier, block](const platform::ObjectPtr &, const QString &, const QVariant &,
                                                     const QVariant &) {
                           if (auto self = weakSelf.lock())
                               self->setNeedsCallbackWithID(identifier, block);
                       });
    }
}

void HVKeyValueObserver::setNeedsCallbackWithID(const QUuid &identifier, CoalescedBlock block)
{
    if (_callbackByObserverID && _callbackByObserverID->contains(identifier))
        return; // the block stored first runs
    if (!_callbackByObserverID)
        _callbackByObserverID.emplace();
    _callbackByObserverID->insert(identifier, std::move(block));
    std::weak_ptr<HVKeyValueObserver> weakSelf = sharedSelf();
    // Each new identifier queues a pass, but the first pass runs all pending blocks. With two
    // identifiers waiting, the second pass finds no table and returns.
    _dispatchQueue->asynchronouslyDispatchBlock([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || self->isDisposed() || !self->_callbackByObserverID)
            return;
        // The table is moved out before any block runs. A block that changes an observed value
        // then starts a new table and a new pass, and the walk here is undisturbed.
        const QHash<QUuid, CoalescedBlock> blocks = std::move(*self->_callbackByObserverID);
        self->_callbackByObserverID.reset();
        for (const CoalescedBlock &pending : blocks)
            if (pending)
                pending();
    });
}

void HVKeyValueObserver::unobserveKeyPath(const QString &keyPath)
{
    // Expected to be called on the dispatch queue, where helpers are also added.
    HVEnsure(_dispatchQueue->isCurrentDispatchQueue());
    QList<std::shared_ptr<HVKeyValueObserverHelper>> removed;
    {
        std::lock_guard lock(_mutex);
        if (!_observations)
            return;
        // Removes every registration of the key path, not just one. Going backwards keeps the
        // remaining indexes valid, and prepending keeps the order of registration.
        for (qsizetype i = _observations->size() - 1; i >= 0; --i) {
            if (_observations->at(i)->keyPath() == keyPath) {
                removed.prepend(_observations->at(i));
                _observations->removeAt(i);
            }
        }
    }
    // Disposed after the lock is released, so helper code does not run under it.
    for (const auto &helper : removed)
        helper->dispose();
}

QStringList HVKeyValueObserver::keyPaths() const
{
    HVEnsure(_dispatchQueue->isCurrentDispatchQueue());
    std::lock_guard lock(_mutex);
    if (!_observations)
        return {};
    // A key path registered twice is listed once. The set gives no fixed order.
    QSet<QString> distinct;
    for (const auto &helper : *_observations)
        distinct.insert(helper->keyPath());
    return QStringList(distinct.begin(), distinct.end());
}

bool HVKeyValueObserver::hasObservationOnObject(const platform::Object *object, const QString &keyPath) const
{
    HVEnsure(_dispatchQueue->isCurrentDispatchQueue());
    std::lock_guard lock(_mutex);
    if (!_observations)
        return false;
    for (const auto &helper : *_observations)
        if (helper->hasObservationOnObject(object, keyPath))
            return true;
    return false;
}

// Calls nest, and only the outermost pair reaches the helpers. For suspend, suspend, resume,
// resume the count goes 1, 2, 1, 0; the helpers are suspended at the first step and released at
// the last.
void HVKeyValueObserver::suspend()
{
    std::lock_guard lock(_mutex);
    if (_suspendStack == 0 && _observations)
        for (const auto &helper : *_observations)
            helper->setSuspend(true);
    ++_suspendStack;
}

void HVKeyValueObserver::resume()
{
    std::lock_guard lock(_mutex);
    if (!HVEnsureGreater(_suspendStack, 0))
        return; // the count never goes below zero
    if (_suspendStack == 1 && _observations)
        for (const auto &helper : *_observations)
            helper->setSuspend(false);
    --_suspendStack;
}

bool HVKeyValueObserver::isSuspended() const
{
    std::lock_guard lock(_mutex);
    return _suspendStack != 0;
}

void HVKeyValueObserver::dispose()
{
    if (isDisposed())
        return;
    // The block can use a plain this pointer because the call waits for it. The destructor also
    // comes through here, when no shared pointer can be had any more.
    _dispatchQueue->synchronouslyDispatchBlock([this] {
        // Asked again on the queue, since another call may have finished disposing while this one
        // waited.
        if (isDisposed())
            return;
        std::optional<QList<std::shared_ptr<HVKeyValueObserverHelper>>> observations;
        platform::ObjectPtr object;
        {
            std::lock_guard lock(_mutex);
            // Taking the list out under the lock stops further registration; the helpers are then
            // disposed outside it. The local object pointer keeps the observed object alive until
            // they are done.
            observations.swap(_observations);
            object = std::move(_observedObject);
            _observedObject.reset();
        }
        if (observations)
            for (const auto &helper : *observations)
                helper->dispose();
        _target.reset();
        _callbackByObserverID.reset();
    });
    HVObject::dispose();
}

platform::ObjectPtr HVKeyValueObserver::observedObject() const
{
    // Copied under the lock because dispose() can clear the member on the queue's thread. The
    // result is null after that.
    std::lock_guard lock(_mutex);
    return _observedObject;
}
