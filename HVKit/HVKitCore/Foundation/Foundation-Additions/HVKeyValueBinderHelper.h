#pragma once

#include "HVKeyValueObserverHelper.h"

// One bound key path of a binder: an observation helper that also writes the binder's value
// into the bound object.
class HVKeyValueBinderHelper : public HVKeyValueObserverHelper
{
public:
    using HVKeyValueObserverHelper::HVKeyValueObserverHelper;

    // Called with the object, the key path, the value it had and the value written.
    const Block &bindingCallbackBlock() const { return _bindingCallbackBlock; }
    void setBindingCallbackBlock(Block block) { _bindingCallbackBlock = std::move(block); }

    // Writes the value when the bound value is neither the same nor equal, then calls the
    // binding's block.
    void propagateValue(const QVariant &value);
    void dispose() override;

private:
    Block _bindingCallbackBlock;
};
