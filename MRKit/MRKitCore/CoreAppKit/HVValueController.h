#pragma once

#include "HVController.h"

#include <functional>

class HVMapping;

// A controller of exactly one value, bound under the name "value", with a placeholder that
// stands in for empty values and a block that runs after every change of the value.
class HVValueController : public HVController
{
public:
    using ChangedValueBlock = std::function<void(HVValueController *controller, const QVariant &value)>;

    static inline const QString ValueBinding = QStringLiteral("value");

    HVValueController();
    ~HVValueController() override;

    const QVariant &value() const { return _value; }
    // Ignored on a disposed controller and for a value equal to the current one; an empty value
    // becomes the placeholder when one is set. Writes the value back to a bound object.
    void setValue(const QVariant &value);

    // Binds "value"; the change block runs at least once, with the value read at the end.
    void bindValueToObject(const platform::ObjectPtr &observable, const QString &keyPath,
                           const std::shared_ptr<HVMapping> &mapping = nullptr);
    void unbindValue();

    const QVariant &nullPlaceholderValue() const { return _nullPlaceholderValue; }
    void setNullPlaceholderValue(const QVariant &value) { _nullPlaceholderValue = value; }
    const ChangedValueBlock &updateForChangedValueBlock() const { return _updateForChangedValueBlock; }
    void setUpdateForChangedValueBlock(ChangedValueBlock block) { _updateForChangedValueBlock = std::move(block); }

    // Runs the change block; subclasses refresh what they show and call the base.
    virtual void updateForChangedValue();

    void dispose() override;

protected:
    // Forgets the value without telling anyone: for a controller going away, whose observers and
    // bindings are gone already.
    void dropValue() { _value = QVariant(); }
    // The placeholder is what the controller shows for an empty value, not a value of the bound
    // object: it is written back as the empty value it stands for.
    QVariant controllerValueForBinding(const QString &binding) const override;

private:
    QVariant _value;
    QVariant _nullPlaceholderValue;
    ChangedValueBlock _updateForChangedValueBlock;
};
