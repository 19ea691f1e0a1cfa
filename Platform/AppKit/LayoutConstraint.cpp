#include "Platform/AppKit/LayoutConstraint.h"

#include "Platform/AppKit/ConstraintLayout.h"

#include <QLoggingCategory>

namespace platform {

namespace LayoutConstraintDetail {
constexpr const char *kTranslatesProperty = "translatesAutoresizingMaskIntoConstraints";
}

LayoutConstraintRef LayoutConstraint::constraintWithItem(QWidget *firstItem, LayoutAttribute firstAttribute,
    LayoutRelation relation, QWidget *secondItem, LayoutAttribute secondAttribute, double multiplier,
    double constant)
{
    LayoutConstraintRef constraint(new LayoutConstraint);
    constraint->_self = constraint;
    constraint->_firstItem = firstItem;
    constraint->_firstAttribute = firstAttribute;
    constraint->_relation = relation;
    constraint->_secondItem = secondItem;
    constraint->_secondAttribute = secondItem ? secondAttribute : LayoutAttribute::NotAnAttribute;
    constraint->_multiplier = multiplier;
    constraint->_constant = constant;
    return constraint;
}

void LayoutConstraint::setConstant(double constant)
{
    if (_constant == constant)
        return;
    _constant = constant;
    invalidateLayout();
}

void LayoutConstraint::setProperty(const QString &name, const QVariant &value)
{
    if (value.isValid())
        _properties.insert(name, value);
    else
        _properties.remove(name);
}

void LayoutConstraint::setPriority(LayoutPriority priority)
{
    if (_priority == priority)
        return;
    if (_active && (_priority == LayoutPriorityRequired || priority == LayoutPriorityRequired)) {
        qWarning("LayoutConstraint: the priority of an active constraint cannot change from or to required");
        return;
    }
    _priority = priority;
    invalidateLayout();
}

QWidget *LayoutConstraint::owningWidget() const
{
    QWidget *first = _firstItem;
    QWidget *second = _secondItem;
    if (!first)
        return nullptr;
    if (!second)
        return first->parentWidget();
    if (second == first->parentWidget())
        return second;
    if (first == second->parentWidget())
        return first;
    if (first->parentWidget() && first->parentWidget() == second->parentWidget())
        return first->parentWidget();
    return nullptr;
}

void LayoutConstraint::setActive(bool active)
{
    if (_active == active)
        return;
    auto self = _self.lock();
    if (active) {
        QWidget *owner = owningWidget();
        ConstraintLayout *layout = owner ? ConstraintLayout::forWidget(owner) : nullptr;
        if (!layout) {
            qWarning("LayoutConstraint: cannot activate a constraint whose items share no constrained superview");
            return;
        }
        _active = true;
        _owner = owner;
        layout->addConstraint(self);
    } else {
        _active = false;
        if (_owner) {
            if (auto *layout = qobject_cast<ConstraintLayout *>(_owner->layout()))
                layout->removeConstraint(this);
        }
        _owner = nullptr;
    }
}

void LayoutConstraint::invalidateLayout() const
{
    if (_active && _owner && _owner->layout())
        _owner->layout()->invalidate();
}

void LayoutConstraint::activateConstraints(const LayoutConstraintList &constraints)
{
    for (const auto &constraint : constraints) {
        if (constraint)
            constraint->setActive(true);
    }
}

void LayoutConstraint::deactivateConstraints(const LayoutConstraintList &constraints)
{
    for (const auto &constraint : constraints) {
        if (constraint)
            constraint->setActive(false);
    }
}

bool translatesAutoresizingMaskIntoConstraints(const QWidget *view)
{
    const QVariant value = view->property(LayoutConstraintDetail::kTranslatesProperty);
    return !value.isValid() || value.toBool();
}

void setTranslatesAutoresizingMaskIntoConstraints(QWidget *view, bool translates)
{
    view->setProperty(LayoutConstraintDetail::kTranslatesProperty, translates);
}

} // namespace platform
