/*
 * Registers for change notifications of one key path and turns them into block calls on a dispatch
 * queue. A notification, the initial trigger and the dispose trigger meet in one routine, which
 * filters equal values, records the new value and dispatches the block. The recorded value then
 * serves as the old value of the next change. A mutex guards the object, queue, block and recorded
 * value, but is released before a block runs. Disposal removes the registration and reports its
 * event first, then drops what the callbacks need.
 */
#include "HVKeyValueObserverHelper.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Store/ManagedObject.h"

namespace {

// Counted without ordering: it is a diagnostic figure, read by nobody on a hot path.
std::atomic<qint64> livingHelpers{0};

bool sameOrEqual(const QVariant &a, const QVariant &b)
{
    return platform::isEqual(b, a);
}

} // namespace

qint64 HVKeyValueObserverHelperLivingInstancesCount()
{
    return livingHelpers.load(std::memory_order_relaxed);
}

HVKeyValueObserverHelper::HVKeyValueObserverHelper(const platform::ObjectPtr &object, const QString &keyPath,
                                                   quint64 trigger, quint64 callbackMode,
                                                   const std::shared_ptr<TBDispatchQueue> &queue, Block block)
    : _observedObject(object)
    , _keyPath(keyPath)
    , _trigger(trigger)
    , _callbackMode(callbackMode)
    , _callbackDispatchQueue(queue)
{
    HVEnsureParameterNotNil(object);
    HVEnsureParameterNotNil(keyPath);
    HVEnsureParameterNotNil(queue);
    HVEnsureParameterNotNil(block);
    _callbackBlock = std::move(block);
    // Read before registration, so the first notification already has an old value to compare
    // with. No lock is needed, as no other thread can know the helper yet.
    if (_observedObject && !_keyPath.isEmpty())
        _lastChangeValue = _observedObject->valueForKeyPath(_keyPath);
    // Counted as the last step: a constructor left by an exception gets no destructor call, so the
    // count stays balanced.
    livingHelpers.fetch_add(1, std::memory_order_relaxed);
}

HVKeyValueObserverHelper::~HVKeyValueObserverHelper()
{
    livingHelpers.fetch_sub(1, std::memory_order_relaxed);
    // The destructor does not dispose; it expects dispose() to have released the object already.
    HVEnsure(_observedObject == nullptr);
}

void HVKeyValueObserverHelper::startObserving()
{
    if (!_observedObject || _keyPath.isEmpty())
        return;
    // Only the change bit asks for values in the record: trigger 3 gives old and new, while
    // trigger 8 gives 0, as 8 & 2 is 0. Notifications still arrive then, and the new value is read
    // from the object.
    const unsigned options = (_trigger & HVKeyValueObserverTriggerChange)
                                 ? (platform::KeyValueObservingOptionOld | platform::KeyValueObservingOptionNew)
                                 : 0u;
    // Registration belongs to the main thread. The block keeps the helper and the object alive
    // until it has run, so a registration posted from another thread always finds both.
    auto self = std::static_pointer_cast<HVKeyValueObserverHelper>(shared_from_this());
    platform::ObjectPtr object = _observedObject;
    TBDispatchQueue::mainQueue()->dynamicallyDispatchBlock([self, object, options] {
        object->addObserver(self.get(), self->_keyPath, options, nullptr);
    });
}

void HVKeyValueObserverHelper::initiallyTriggerIfRequired()
{
    if (!(_trigger & HVKeyValueObserverTriggerInitial))
        return;
    platform::ObjectPtr object = observedObject();
    const QVariant value = object ? object->valueForKeyPath(_keyPath) : QVariant();
    // Synchronous whatever mode the helper was made with. The initial event also skips the
    // equality test, so a null current value is reported too.
    callbackForOldValue(platform::null(), value, HVKeyValueObserverCallbackModeSynchronous,
                        HVKeyValueObserverEventInitial);
}

void HVKeyValueObserverHelper::willDispose()
{
    // Keeps a repeated disposal from removing the registration or reporting the event twice.
    if (isDisposed())
        return;
    // The removal may be posted to the main thread when disposal runs elsewhere; it captures the
    // observed object and the helper, so it still finds both after dispose() has released them
    // here.
    platform::ObjectPtr object = observedObject();
    if (object) {
        std::shared_ptr<HVKeyValueObserverHelper> self =
            std::static_pointer_cast<HVKeyValueObserverHelper>(weak_from_this().lock());
        if (self) {
            TBDispatchQueue::mainQueue()->dynamicallyDispatchBlock([self, object] {
                object->removeObserver(self.get(), self->_keyPath, nullptr);
            });
        } else if (TBDispatchQueue::mainQueue()->isCurrentDispatchQueue()) {
            // Disposal from the destructor: only the main thread may still use this helper.
            object->removeObserver(this, _keyPath, nullptr);
        }
    }
    // Must be synchronous: dispose() clears the block and the queue right after this, and a later
    // delivery would find no block to call. A suspended helper drops this event as well.
    if (_trigger & HVKeyValueObserverTriggerDispose)
        callbackForOldValue(QVariant(), QVariant(), HVKeyValueObserverCallbackModeSynchronous,
                            HVKeyValueObserverEventDispose);
}

void HVKeyValueObserverHelper::dispose()
{
    willDispose();
    {
        // A delivery that copied the block before this point still completes with its own copies;
        // one that comes later finds an empty block.
        std::lock_guard lock(_mutex);
        _observedObject.reset();
        _callbackDispatchQueue.reset();
        _callbackBlock = nullptr;
    }
    _target.reset();
    HVObject::dispose();
}

void HVKeyValueObserverHelper::callbackForChange(const platform::KeyValueChange &change, quint64 mode, quint64 event)
{
    callbackForOldValue(change.oldValue, change.newValue, mode, event);
}

void HVKeyValueObserverHelper::callbackForOldValue(const QVariant &valueOld, const QVariant &valueNew, quint64 mode,
                                                   quint64 event)
{
    // The exemption holds for the every-change trigger alone: with 8 equal values pass, but with 9
    // (8 plus initial) they are filtered like any others.
    if (event == HVKeyValueObserverEventChange && _trigger != HVKeyValueObserverTriggerEveryChange
        && sameOrEqual(valueOld, valueNew))
        return;

    std::shared_ptr<TBDispatchQueue> queue;
    {
        // The value is recorded even if the delivery is dropped later. With 1 recorded, a change
        // to 2 during suspension reaches no block, and a change to 3 after resuming is reported as
        // 2 to 3. The queue is copied so that dispatching happens outside the lock.
        std::lock_guard lock(_mutex);
        _lastChangeValue = valueNew;
        queue = _callbackDispatchQueue;
    }
    if (!queue)
        return;

    // The delivery holds the helper, so an asynchronous one finds it; it checks the disposed and
    // suspended marks when it runs, not when it was made.
    auto self = std::static_pointer_cast<HVKeyValueObserverHelper>(weak_from_this().lock());
    // A raw pointer, because the shared one is null when no shared owner is left. The synchronous
    // dispatch returns only after the block has run, so the pointer holds for that long.
    HVKeyValueObserverHelper *helper = this;
    auto deliver = [helper, valueOld, valueNew] {
        if (helper->isDisposed() || helper->isSuspended())
            return;
        Block block;
        platform::ObjectPtr object;
        {
            // Locked for copying only. The block may call back into this helper, for example to
            // read the last value or dispose it, and would deadlock on this non-recursive mutex if
            // it were still held.
            std::lock_guard lock(helper->_mutex);
            block = helper->_callbackBlock;
            object = helper->_observedObject;
        }
        if (block)
            block(object, helper->_keyPath, valueOld, valueNew);
    };

    switch (mode) {
    case HVKeyValueObserverCallbackModeAsynchronous:
        if (!self)
            return; // an asynchronous delivery needs the helper to outlive this call
        queue->asynchronouslyDispatchBlock([self, deliver] { deliver(); });
        break;
    case HVKeyValueObserverCallbackModeSynchronous:
        queue->synchronouslyDispatchBlock([self, deliver] { deliver(); });
        break;
    default:
        break;
    }
}

bool HVKeyValueObserverHelper::hasObservationOnObject(const platform::Object *object, const QString &keyPath) const
{
    std::lock_guard lock(_mutex);
    return _observedObject.get() == object && _keyPath == keyPath;
}

void HVKeyValueObserverHelper::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                                      const platform::KeyValueChange &change, void *)
{
    platform::ObjectPtr observed = observedObject();
    HVEnsureEqualObjects(_keyPath, keyPath);
    HVEnsureEqualObjects(observed.get(), object);

    // A stored object that is a fault has no values to report yet.
    if (auto *managed = dynamic_cast<platform::ManagedObject *>(object); managed && managed->isFault())
        return;
    // Helpers with only the initial or dispose bit are registered too, but their notifications end
    // here and leave the recorded value as it was.
    if (!(_trigger & (HVKeyValueObserverTriggerChange | HVKeyValueObserverTriggerEveryChange)))
        return;

    QVariant valueOld;
    {
        std::lock_guard lock(_mutex);
        valueOld = _lastChangeValue;
    }
    // An invalid recorded value means there was nothing to record, so the old entry of the record
    // is used instead.
    if (!valueOld.isValid())
        valueOld = change.oldValue;
    const QVariant valueNew = object ? object->valueForKeyPath(keyPath) : QVariant();
    // With 5 recorded and the object now holding 7, this reports 5 to 7 and records 7; a further
    // notification that still reads 7 is filtered unless the trigger is 8.
    callbackForOldValue(valueOld, valueNew, _callbackMode, HVKeyValueObserverEventChange);
}

platform::ObjectPtr HVKeyValueObserverHelper::observedObject() const
{
    // The strong copy is made under the lock, so the caller's object survives a dispose() on
    // another thread.
    std::lock_guard lock(_mutex);
    return _observedObject;
}

QVariant HVKeyValueObserverHelper::lastChangeValue() const
{
    std::lock_guard lock(_mutex);
    return _lastChangeValue;
}

QString HVKeyValueObserverHelper::description() const
{
    QString text = HVObject::description();
    if (auto target = _target.lock())
        text += QStringLiteral(" target: <%1 %2>")
                    .arg(target->className(),
                         QStringLiteral("0x%1").arg(quintptr(target.get()), 0, 16));
    text += QStringLiteral(" keypath: %1").arg(_keyPath);
    return text;
}
