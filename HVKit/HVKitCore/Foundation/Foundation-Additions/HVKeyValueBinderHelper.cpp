/*
 * Writes a binder's value into the bound object only where it differs and hands the old and new
 * value to the block, which dispose() drops with its captures.
 */
#include "HVKeyValueBinderHelper.h"

void HVKeyValueBinderHelper::propagateValue(const QVariant &value)
{
    const platform::ObjectPtr object = observedObject();
    if (!object)
        return;
    const QVariant valueOld = object->valueForKeyPath(keyPath());
    if (platform::isEqual(value, valueOld))
        return;
    object->setValueForKeyPath(value, keyPath());
    if (_bindingCallbackBlock)
        _bindingCallbackBlock(object, keyPath(), valueOld, value);
}

void HVKeyValueBinderHelper::dispose()
{
    HVKeyValueObserverHelper::dispose();
    _bindingCallbackBlock = nullptr;
}
