/*
 * Keeps one value in step with a bound object. setValue() swaps an empty input for the
 * placeholder, stores it between the two change notices and then runs the change block;
 * controllerValueForBinding() turns the placeholder back into an empty value on the way out.
 * Binding ends with an explicit refresh, because setValue() stays silent when nothing changed.
 */
#include "HVValueController.h"

#include "HVMapping.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"

namespace {

const auto hvValueControllerRegistration = platform::ClassRegistration<HVValueController, HVController>(QStringLiteral("HVValueController"))
                                               .property("value", &HVValueController::value, &HVValueController::setValue)
                                               .property("nullPlaceholderValue", &HVValueController::nullPlaceholderValue,
                                                         &HVValueController::setNullPlaceholderValue);

} // namespace

HVValueController::HVValueController() = default;

// The base's destructor disposes; the value controller's own clean-up has nothing left to drop then.
HVValueController::~HVValueController() = default;

void HVValueController::setValue(const QVariant &value)
{
    if (isDisposed() || platform::isEqual(value, _value))
        return;
    QVariant newValue = value;
    if (platform::isNilOrNull(value) && _nullPlaceholderValue.isValid()) {
        // The first comparison saw the raw empty input, so the swapped value needs its own. With
        // the placeholder "none" already stored, a null differs from "none" above but stops here,
        // without notices or a block run.
        if (platform::isEqual(_nullPlaceholderValue, _value))
            return;
        newValue = _nullPlaceholderValue;
    }
    willChangeValueForKey(ValueBinding);
    _value = newValue;
    didChangeValueForKey(ValueBinding);
    updateForChangedValue();
}

void HVValueController::bindValueToObject(const platform::ObjectPtr &observable, const QString &keyPath,
                                          const std::shared_ptr<HVMapping> &mapping)
{
    std::optional<QVariantMap> options;
    if (mapping)
        options = QVariantMap{{HVControllerMappingBindingOption, platform::toVariant(mapping)}};
    bind(ValueBinding, observable, keyPath, options);

    if (platform::isNilOrNull(_value) && _nullPlaceholderValue.isValid()) {
        setValue(_nullPlaceholderValue);
        updateForChangedValue();
        return;
    }
    QVariant observed = observable ? observable->valueForKeyPath(keyPath) : QVariant();
    if (mapping)
        observed = mapping->valueForLeftKey(observed);
    setValue(observed);
    // Needed for a value equal to the stored one, which setValue() ignores. After a real change
    // the block runs a second time with the same value, so it must bear repetition.
    updateForChangedValue();
}

void HVValueController::unbindValue()
{
    unbind(ValueBinding);
}

void HVValueController::updateForChangedValue()
{
    if (_updateForChangedValueBlock)
        _updateForChangedValueBlock(this, _value);
}

QVariant HVValueController::controllerValueForBinding(const QString &binding) const
{
    if (binding == ValueBinding && _nullPlaceholderValue.isValid() && platform::isEqual(_value, _nullPlaceholderValue))
        return QVariant();
    return HVController::controllerValueForBinding(binding);
}

void HVValueController::dispose()
{
    HVController::dispose();
    unbindValue();
    // The stored value stays readable after disposal. Clearing the block releases whatever it
    // captured.
    _nullPlaceholderValue = QVariant();
    _updateForChangedValueBlock = nullptr;
}
