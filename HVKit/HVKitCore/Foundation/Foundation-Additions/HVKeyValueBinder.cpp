/*
 * Binds key paths of several objects to one stored value. The first binding supplies that value
 * and later ones receive it. After that, a change seen on a bound object enters through the
 * helper's block, goes to setValue(), which writes it to the bindings that differ, and ends in
 * updateBoundValues(), which reads them again. Comparing before writing is what ends the loop: a
 * write that comes back as a change finds the value already stored.
 */
#include "HVKeyValueBinder.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"

std::shared_ptr<HVKeyValueBinder> HVKeyValueBinder::binder()
{
    return std::make_shared<HVKeyValueBinder>();
}

HVKeyValueBinder::~HVKeyValueBinder()
{
    dispose();
}

void HVKeyValueBinder::bindToObject(const platform::ObjectPtr &object, const QString &keyPath)
{
    bindToObject(object, keyPath, HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange, nullptr);
}

void HVKeyValueBinder::bindToObject(const platform::ObjectPtr &object, const QString &keyPath, quint64 trigger,
                                    Block block)
{
    if (!HVEnsureParameterNotNil(object) || !HVEnsureParameterNotNil(keyPath))
        return;

    const QVariant current = object->valueForKeyPath(keyPath);
    // An empty list means there is nothing to agree with yet, so the object's own value is taken.
    // With A holding 1 bound first and B holding 2 bound next, B is set to 1.
    if (_observations.isEmpty())
        setValue(current);
    else if (!platform::isEqual(current, _value))
        object->setValueForKeyPath(_value, keyPath); // before it is observed: no callback

    // The binding's change block holds the binder weakly: the binder owns its bindings.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    auto binding = HVKeyValueObserverHelper::create<HVKeyValueBinderHelper>(
        object, keyPath, trigger, HVKeyValueObserverCallbackModeSynchronous, TBDispatchQueue::mainQueue(),
        [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &valueNew) {
            auto self = std::static_pointer_cast<HVKeyValueBinder>(weakSelf.lock());
            if (!self || self->isDisposed())
                return;
            self->setValue(valueNew);
            // setValue() has written the value out; this reads it back, so an object whose setter
            // kept something else is written once more.
            self->updateBoundValues();
        });
    binding->setBindingCallbackBlock(std::move(block));
    _observations.append(binding);
    callbackObservationFor(binding, HVKeyValueObserverEventInitial);
}

void HVKeyValueBinder::setValue(const QVariant &value)
{
    if (platform::isEqual(value, _value))
        return;
    // Stored before the walk, so a nested call with the same value returns at the check above.
    _value = value;
    // A copy: a write may bring a change back here, which must not disturb the walk.
    const auto observations = _observations;
    for (const auto &binding : observations)
        binding->propagateValue(value);
}

void HVKeyValueBinder::updateBoundValues()
{
    const auto observations = _observations;
    for (const auto &binding : observations)
        callbackObservationFor(binding, HVKeyValueObserverEventChange);
}

void HVKeyValueBinder::callbackObservationsExcept(const std::shared_ptr<HVKeyValueBinderHelper> &except)
{
    const auto observations = _observations;
    for (const auto &binding : observations)
        if (binding != except)
            callbackObservationFor(binding, HVKeyValueObserverEventChange);
}

void HVKeyValueBinder::callbackObservationFor(const std::shared_ptr<HVKeyValueBinderHelper> &binding, quint64 event)
{
    const platform::ObjectPtr object = binding ? binding->observedObject() : nullptr;
    if (!object)
        return;
    const QVariant read = object->valueForKeyPath(binding->keyPath());
    // Copied because the write below can change _value through a nested change; the block still
    // gets the value written here.
    const QVariant value = _value;
    if (!platform::isEqual(read, value)) {
        object->setValueForKeyPath(value, binding->keyPath());
        if (binding->bindingCallbackBlock())
            binding->bindingCallbackBlock()(object, binding->keyPath(), read, value);
    } else if (event == HVKeyValueObserverEventInitial) {
        if (binding->bindingCallbackBlock())
            binding->bindingCallbackBlock()(object, binding->keyPath(), read, value);
    }
}

void HVKeyValueBinder::dispose()
{
    if (isDisposed())
        return;
    HVObject::dispose();
    // The list is emptied first, so a call that arrives while the helpers are being disposed finds
    // no bindings.
    const auto observations = std::exchange(_observations, {});
    for (const auto &binding : observations)
        binding->dispose();
}
