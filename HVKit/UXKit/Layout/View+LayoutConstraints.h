#pragma once

#include "UXRectEdge.h"
#include "UXTextFrame.h" // UXEdgeInsets

#include "Platform/AppKit/LayoutConstraint.h"

#include <QRectF>
#include <QSizeF>

class QWidget;

// Builders of the constraints the system needs most often. The view passed first is the one
// constrained, unless the function adds a subview. Functions that answer constraints only make
// them; they neither add nor activate them unless said so. Every constraint has multiplier 1.
namespace LayoutConstraints {

using platform::LayoutAttribute;
using platform::LayoutConstraintList;
using platform::LayoutConstraintRef;
using platform::LayoutPriority;

// A priority low enough that any other preference wins: a size "tends to" a value.
constexpr LayoutPriority kLayoutPriorityTendency = 49;

// Pins the view to its superview's edges. For each edge in `edges`, in the order left, right,
// top, bottom: the view's edge is the superview's edge moved inwards by the edge's inset, or at
// least that far inwards when the edge is in `flexibleEdges`. The view stops translating its
// autoresizing mask; without a superview the answer is empty.
LayoutConstraintList createConstraintsToFillSuperviewWithEdgeInsets(QWidget *view, const UXEdgeInsets &insets,
    UXRectEdge edges, UXRectEdge flexibleEdges);
LayoutConstraintList createConstraintsToFillSuperviewWithEdgeInsets(QWidget *view, const UXEdgeInsets &insets,
    UXRectEdge flexibleEdges);
LayoutConstraintList createConstraintsToFillSuperviewWithEdgeInsets(QWidget *view, const UXEdgeInsets &insets);
LayoutConstraintList createConstraintsToFillSuperview(QWidget *view);
LayoutConstraintList createConstraintsToFillSuperviewOnEdges(QWidget *view, UXRectEdge edges);
// The constraint of the last of the given edges (left, right, top, bottom order), or nullptr.
LayoutConstraintRef createConstraintToFillSuperviewOnEdge(QWidget *view, UXRectEdge edges);
LayoutConstraintRef createConstraintFlexibleToFillSuperviewOnEdge(QWidget *view, UXRectEdge edges);

// Fixes the view's origin at the frame's origin inside its superview, the superview reaching at
// least to the view's right and bottom; the frame's size is not used.
LayoutConstraintList createConstraintsToFillSuperviewWithFrame(QWidget *view, const QRectF &frame);

LayoutConstraintRef createConstraintForWidth(QWidget *view, double width, LayoutPriority priority);
LayoutConstraintRef createConstraintForHeight(QWidget *view, double height, LayoutPriority priority);
// Width, then height, at the priority; the view stops translating its autoresizing mask.
LayoutConstraintList createConstraintsForSize(QWidget *view, const QSizeF &size, LayoutPriority priority);
// At least the width at the priority, then the width itself at priority 49: the view tends to
// the minimum but may grow.
LayoutConstraintList createConstraintsForMinimumWidth(QWidget *view, double width, LayoutPriority priority);
LayoutConstraintList createConstraintsForMinimumHeight(QWidget *view, double height, LayoutPriority priority);

// Adds the subview (reporting one that is a subview already), switches off its autoresizing
// translation and activates the constraints.
void addSubviewActivatingConstraints(QWidget *view, QWidget *subview, const LayoutConstraintList &constraints);
// Adds the subview pinned to all of the view's edges with the insets.
void addSubviewAutoConstraintsWithEdgeInsets(QWidget *view, QWidget *subview, const UXEdgeInsets &insets);
void addSubviewAutoConstraintsWithInset(QWidget *view, QWidget *subview, double inset);
// Adds the subview with the frame's size (required) at the frame's origin; the view may be
// larger on the right and bottom.
void addSubviewAutoConstraintsWithInitialFrame(QWidget *view, QWidget *subview, const QRectF &frame);

// The first constraint of the list, in list order, whose first attribute is the one given.
LayoutConstraintRef selectConstraintWithFirstAttribute(const LayoutConstraintList &constraints,
    LayoutAttribute attribute);

// Adds a child widget the platform's way: it becomes a child of the view and is shown with it.
void addSubview(QWidget *view, QWidget *subview);

} // namespace LayoutConstraints
