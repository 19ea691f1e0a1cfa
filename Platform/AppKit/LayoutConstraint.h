#pragma once

#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <vector>

namespace platform {

// The attributes of a view a constraint relates. Top, bottom and the centre y grow downwards, as
// on screen; leading and trailing are left and right (the system is written left to right).
enum class LayoutAttribute {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
    LastBaseline = 11,
    FirstBaseline = 12,
};

enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

using LayoutPriority = float;
constexpr LayoutPriority LayoutPriorityRequired = 1000;
constexpr LayoutPriority LayoutPriorityDefaultHigh = 750;
constexpr LayoutPriority LayoutPriorityDefaultLow = 250;

class LayoutConstraint;
using LayoutConstraintRef = std::shared_ptr<LayoutConstraint>;
using LayoutConstraintList = std::vector<LayoutConstraintRef>;

// One linear relation between two attributes of two views:
//   firstItem.firstAttribute  (relation)  secondItem.secondAttribute * multiplier + constant
// A constraint without a second item relates the first item's attribute to the constant alone
// (a width or height). Only an active constraint takes part in layout; while active it is owned
// by the constraint layout of the views' common superview, so callers may keep weak pointers to
// it, which expire when the views go.
class LayoutConstraint
{
public:
    static LayoutConstraintRef constraintWithItem(QWidget *firstItem, LayoutAttribute firstAttribute,
        LayoutRelation relation, QWidget *secondItem, LayoutAttribute secondAttribute, double multiplier,
        double constant);

    QWidget *firstItem() const { return _firstItem; }
    LayoutAttribute firstAttribute() const { return _firstAttribute; }
    LayoutRelation relation() const { return _relation; }
    QWidget *secondItem() const { return _secondItem; }
    LayoutAttribute secondAttribute() const { return _secondAttribute; }
    double multiplier() const { return _multiplier; }

    double constant() const { return _constant; }
    // Changing the constant of an active constraint lays its views out again.
    void setConstant(double constant);

    LayoutPriority priority() const { return _priority; }
    // A required constraint may not change its priority once active (the platform's rule); the
    // change is refused with a warning.
    void setPriority(LayoutPriority priority);

    bool isActive() const { return _active; }
    // Activating hands the constraint to the constraint layout of the widget that holds both
    // items (installing one when the widget has no layout); it fails with a warning when the
    // items share no such widget or that widget has another kind of layout.
    void setActive(bool active);

    // The widget whose layout solves the constraint: the common parent of the two items, the
    // parent of a lone item, or nullptr.
    QWidget *owningWidget() const;

    // Values that other parts of the system attach to the constraint under names of their own,
    // as a widget keeps dynamic properties; an invalid value removes the name.
    QVariant property(const QString &name) const { return _properties.value(name); }
    void setProperty(const QString &name, const QVariant &value);

    static void activateConstraints(const LayoutConstraintList &constraints);
    static void deactivateConstraints(const LayoutConstraintList &constraints);

private:
    LayoutConstraint() = default;
    void invalidateLayout() const;

    std::weak_ptr<LayoutConstraint> _self;
    QPointer<QWidget> _firstItem;
    QPointer<QWidget> _secondItem;
    LayoutAttribute _firstAttribute = LayoutAttribute::NotAnAttribute;
    LayoutAttribute _secondAttribute = LayoutAttribute::NotAnAttribute;
    LayoutRelation _relation = LayoutRelation::Equal;
    double _multiplier = 1.0;
    double _constant = 0;
    LayoutPriority _priority = LayoutPriorityRequired;
    bool _active = false;
    // Where the active constraint was handed to; kept so deactivation finds it after reparenting.
    QPointer<QWidget> _owner;
    QHash<QString, QVariant> _properties;
};

// The platform's switch "translates its autoresizing mask into constraints": off means the
// widget's frame comes from constraints alone. Kept as a property of the widget.
bool translatesAutoresizingMaskIntoConstraints(const QWidget *view);
void setTranslatesAutoresizingMaskIntoConstraints(QWidget *view, bool translates);

} // namespace platform
