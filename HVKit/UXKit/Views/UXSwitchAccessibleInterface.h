#pragma once

#include <QAccessibleWidget>

class UXSwitch;

// What assistive technology sees of a switch: a check box, checked when on, whose value is 1 or
// 0 and may be set, and whose press action toggles it.
class UXSwitchAccessibleInterface : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit UXSwitchAccessibleInterface(UXSwitch *control);

    // Makes switches answer with this interface; once per process.
    static void installFactory();

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override { return 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    UXSwitch *control() const;
};
