#pragma once

#include "Platform/AppKit/LayoutConstraint.h"

#include <QLayout>
#include <QRect>

namespace platform {

// A layout that places the child widgets of its widget by the active constraints relating them
// to the widget and to each other. It solves the kinds of constraint the system makes, each axis
// on its own, in order of priority (insertion order among equals):
// - a child's edge, centre or baseline equal to, or at least/most, an edge or centre of the
//   widget plus a constant (pins with insets, flexible pins, centring);
// - a child's width or height equal to, or at least, a constant (sizes at priorities);
// - an attribute of one child equal to an attribute of a sibling plus a constant (sequences,
//   shared baselines, equal widths).
// A size not fixed by constraints of priority above 250 is the child's size hint, bounded by
// the inequalities already met. A lower-priority constraint that contradicts a higher one is
// left unmet; a child that no constraint places keeps its size hint at the origin.
class ConstraintLayout : public QLayout
{
    Q_OBJECT

public:
    explicit ConstraintLayout(QWidget *parent = nullptr);
    ~ConstraintLayout() override;

    // The constraint layout of the widget, installed first when the widget has no layout;
    // nullptr when it has a layout of another kind.
    static ConstraintLayout *forWidget(QWidget *widget);

    void addConstraint(const LayoutConstraintRef &constraint);
    void removeConstraint(const LayoutConstraint *constraint);
    const LayoutConstraintList &constraints() const { return _constraints; }

    // The frame of each child for the widget's rectangle, as setGeometry() would place them.
    std::vector<std::pair<QWidget *, QRect>> solve(const QRect &rect) const;

    // The smallest size that meets the constraints pinning children to the widget's far edges.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // The layout keeps no items of its own: the constraints name the widgets.
    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;

    // The size a widget asks for: its size hint, unless it gives its own with the property
    // "intrinsicContentSize" (a hidden view that gives its space back does).
    static QSize intrinsicSize(const QWidget *widget);

    // The distance from a widget's top to its text baseline at the given height: the font's
    // ascent inside the contents rectangle, centred as labels and buttons centre their text.
    // A widget may give its own with the property "baselineOffset".
    static double baselineOffset(const QWidget *widget, double height);

private:
    LayoutConstraintList _constraints;
};

} // namespace platform
