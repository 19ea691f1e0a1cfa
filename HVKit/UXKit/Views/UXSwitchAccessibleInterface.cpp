#include "UXSwitchAccessibleInterface.h"

#include "UXSwitch.h"

#include <mutex>

namespace UXSwitchAccessibleInterfaceDetail {

QAccessibleInterface *switchFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("UXSwitch") && object && object->isWidgetType())
        return new UXSwitchAccessibleInterface(static_cast<UXSwitch *>(object));
    return nullptr;
}

} // namespace UXSwitchAccessibleInterfaceDetail

UXSwitchAccessibleInterface::UXSwitchAccessibleInterface(UXSwitch *control)
    : QAccessibleWidget(control, QAccessible::CheckBox)
{
}

void UXSwitchAccessibleInterface::installFactory()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(UXSwitchAccessibleInterfaceDetail::switchFactory); });
}

UXSwitch *UXSwitchAccessibleInterface::control() const
{
    return static_cast<UXSwitch *>(widget());
}

QAccessible::State UXSwitchAccessibleInterface::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = control()->isOn();
    return state;
}

QString UXSwitchAccessibleInterface::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return QString::number(control()->accessibilityAttributeValue(UXSwitch::AXValueAttribute).toInt());
    return QAccessibleWidget::text(t);
}

void *UXSwitchAccessibleInterface::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QStringList UXSwitchAccessibleInterface::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    if (!names.contains(pressAction()))
        names.append(pressAction());
    return names;
}

void UXSwitchAccessibleInterface::doAction(const QString &actionName)
{
    if (actionName == pressAction())
        control()->accessibilityPerformAction(UXSwitch::AXPressAction);
    else
        QAccessibleWidget::doAction(actionName);
}

QVariant UXSwitchAccessibleInterface::currentValue() const
{
    return control()->accessibilityAttributeValue(UXSwitch::AXValueAttribute);
}

void UXSwitchAccessibleInterface::setCurrentValue(const QVariant &value)
{
    control()->accessibilitySetValueForAttribute(value, UXSwitch::AXValueAttribute);
}
