/*
 * Lets a constraint follow the visibility of a master view by swapping its constant for 0 and
 * back. All state lives in two properties of the constraint, so nothing has to be stored or
 * cleaned up beside it.
 */
#include "LayoutConstraint+TBExtensions.h"

#include "View+TBExtensions.h"

#include <QPointer>
#include <QVariant>

namespace TBExtensions {

QWidget *TBHidingMasterView(const platform::LayoutConstraintRef &constraint)
{
    if (!constraint)
        return nullptr;
    // The property holds a guarded pointer, so a destroyed master reads as null.
    return constraint->property(QLatin1String(kConstraintHidingMasterViewKey)).value<QPointer<QWidget>>();
}

void setTBHidingMasterView(const platform::LayoutConstraintRef &constraint, QWidget *master)
{
    if (!constraint)
        return;
    QWidget *current = TBHidingMasterView(constraint);
    if (current == master)
        return;
    // Leaving the old master first keeps the constraint from being registered with two at once.
    if (current)
        TBUnregisterHidingSlave(current, constraint);
    constraint->setProperty(QLatin1String(kConstraintHidingMasterViewKey),
        master ? QVariant::fromValue(QPointer<QWidget>(master)) : QVariant());
    if (master)
        TBRegisterHidingSlave(master, constraint);
}

std::optional<double> TBOriginalConstant(const platform::LayoutConstraint *constraint)
{
    if (!constraint)
        return std::nullopt;
    const QVariant value = constraint->property(QLatin1String(kConstraintOriginalConstantKey));
    if (!value.isValid())
        return std::nullopt;
    return value.toDouble();
}

void setTBOriginalConstant(platform::LayoutConstraint *constraint, std::optional<double> constant)
{
    if (!constraint)
        return;
    constraint->setProperty(QLatin1String(kConstraintOriginalConstantKey),
        constant ? QVariant(*constant) : QVariant());
}

bool isTBHidden(const platform::LayoutConstraint *constraint)
{
    // The stored value's presence is the flag, so a constraint whose constant was already 0 still
    // counts as hidden.
    return TBOriginalConstant(constraint).has_value();
}

void setTBHidden(platform::LayoutConstraint *constraint, bool hidden)
{
    if (!constraint || hidden == isTBHidden(constraint))
        return;
    if (hidden) {
        // Saved before it is overwritten: a constant of 12 is stored, becomes 0, and returns as 12
        // on showing.
        setTBOriginalConstant(constraint, constraint->constant());
        constraint->setConstant(0);
    } else {
        const double original = *TBOriginalConstant(constraint);
        setTBOriginalConstant(constraint, std::nullopt);
        constraint->setConstant(original);
    }
}

} // namespace TBExtensions
