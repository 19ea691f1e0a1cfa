/*
 * Builds constraints that tie a view to its parent widget or fix its size, and adds child widgets
 * together with such constraints. The edge-pinning variants all end in the four-argument overload,
 * and every constraint is made by one helper. The parent is looked up at the moment the
 * constraints are built, so a subview has to be in its parent before it is pinned; the functions
 * that both add and pin keep that order. The builders return inactive constraints, while the
 * functions that take a subview activate theirs.
 */
#include "View+LayoutConstraints.h"

#include "HVDebug.h"

#include <QWidget>

using platform::LayoutConstraint;
using platform::LayoutPriorityRequired;
using platform::LayoutRelation;

namespace LayoutConstraints {

namespace ViewLayoutConstraintsDetail {

LayoutConstraintRef make(QWidget *first, LayoutAttribute firstAttribute, LayoutRelation relation,
    QWidget *second, LayoutAttribute secondAttribute, double constant)
{
    return LayoutConstraint::constraintWithItem(first, firstAttribute, relation, second, secondAttribute, 1.0,
        constant);
}

// For the edges top | left (1 | 2 = 3) the list holds left, then top, so the top constraint is
// returned; the left one is built too but not handed out. A view without a parent gives an empty
// list and so nullptr.
LayoutConstraintRef lastOrNull(const LayoutConstraintList &constraints)
{
    return constraints.empty() ? nullptr : constraints.back();
}

} // namespace ViewLayoutConstraintsDetail

using namespace ViewLayoutConstraintsDetail;

LayoutConstraintList createConstraintsToFillSuperviewWithEdgeInsets(QWidget *view, const UXEdgeInsets &insets,
    UXRectEdge edges, UXRectEdge flexibleEdges)
{
    LayoutConstraintList constraints;
    if (!view)
        return constraints;
    // This happens before the parent is checked, so a view without a parent has its translation
    // switched off even though it gets no constraints.
    platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    QWidget *superview = view->parentWidget();
    if (!superview)
        return constraints;
    // An edge in flexibleEdges only matters if it is also in edges; on its own it creates no
    // constraint.
    auto relationFor = [flexibleEdges](UXRectEdge edge) {
        return (flexibleEdges & edge) ? LayoutRelation::GreaterThanOrEqual : LayoutRelation::Equal;
    };
    // The view's own edge comes first on the leading sides and second on the trailing ones, so a
    // positive inset always moves the view inwards.
    if (edges & UXRectEdgeLeft)
        constraints.push_back(make(view, LayoutAttribute::Left, relationFor(UXRectEdgeLeft), superview,
            LayoutAttribute::Left, insets.left));
    // With a right inset of 10 in a superview 200 wide, this reads 200 = view.right + 10, so the
    // view ends at 190. If the edge is flexible it reads 200 >= view.right + 10, and the view may
    // end anywhere up to 190.
    if (edges & UXRectEdgeRight)
        constraints.push_back(make(superview, LayoutAttribute::Right, relationFor(UXRectEdgeRight), view,
            LayoutAttribute::Right, insets.right));
    if (edges & UXRectEdgeTop)
        constraints.push_back(make(view, LayoutAttribute::Top, relationFor(UXRectEdgeTop), superview,
            LayoutAttribute::Top, insets.top));
    if (edges & UXRectEdgeBottom)
        constraints.push_back(make(superview, LayoutAttribute::Bottom, relationFor(UXRectEdgeBottom), view,
            LayoutAttribute::Bottom, insets.bottom));
    return constraints;
}

LayoutConstraintList createConstraintsToFillSuperviewWithEdgeInsets(QWidget *view, const UXEdgeInsets &insets,
    UXRectEdge flexibleEdges)
{
    return createConstraintsToFillSuperviewWithEdgeInsets(view, insets, UXRectEdgeAll, flexibleEdges);
}

LayoutConstraintList createConstraintsToFillSuperviewWithEdgeInsets(QWidget *view, const UXEdgeInsets &insets)
{
    return createConstraintsToFillSuperviewWithEdgeInsets(view, insets, UXRectEdgeAll, UXRectEdgeNone);
}

LayoutConstraintList createConstraintsToFillSuperview(QWidget *view)
{
    return createConstraintsToFillSuperviewWithEdgeInsets(view, UXEdgeInsets(), UXRectEdgeAll, UXRectEdgeNone);
}

LayoutConstraintList createConstraintsToFillSuperviewOnEdges(QWidget *view, UXRectEdge edges)
{
    return createConstraintsToFillSuperviewWithEdgeInsets(view, UXEdgeInsets(), edges, UXRectEdgeNone);
}

LayoutConstraintRef createConstraintToFillSuperviewOnEdge(QWidget *view, UXRectEdge edges)
{
    return lastOrNull(createConstraintsToFillSuperviewWithEdgeInsets(view, UXEdgeInsets(), edges, UXRectEdgeNone));
}

LayoutConstraintRef createConstraintFlexibleToFillSuperviewOnEdge(QWidget *view, UXRectEdge edges)
{
    // Passing the same mask twice makes each pinned edge flexible: the view may stop short of the
    // superview's edge but not reach past it.
    return lastOrNull(createConstraintsToFillSuperviewWithEdgeInsets(view, UXEdgeInsets(), edges, edges));
}

LayoutConstraintList createConstraintsToFillSuperviewWithFrame(QWidget *view, const QRectF &frame)
{
    LayoutConstraintList constraints;
    if (!view)
        return constraints;
    platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    QWidget *superview = view->parentWidget();
    if (!superview)
        return constraints;
    // Only the left and top are fixed. For a frame at (20, 10) the view starts 20 from the left
    // and 10 from the top, and its extent has to come from other constraints, such as those of
    // createConstraintsForSize().
    constraints.push_back(
        make(view, LayoutAttribute::Left, LayoutRelation::Equal, superview, LayoutAttribute::Left, frame.x()));
    // The superview comes first so that the inequality reads "superview's right is at or beyond
    // the view's right"; with the items swapped it would let the view stick out.
    constraints.push_back(make(superview, LayoutAttribute::Right, LayoutRelation::GreaterThanOrEqual, view,
        LayoutAttribute::Right, 0));
    constraints.push_back(
        make(view, LayoutAttribute::Top, LayoutRelation::Equal, superview, LayoutAttribute::Top, frame.y()));
    constraints.push_back(make(superview, LayoutAttribute::Bottom, LayoutRelation::GreaterThanOrEqual, view,
        LayoutAttribute::Bottom, 0));
    return constraints;
}

LayoutConstraintRef createConstraintForWidth(QWidget *view, double width, LayoutPriority priority)
{
    auto constraint = make(view, LayoutAttribute::Width, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, width);
    // The priority is set while the constraint is still inactive, before the caller gets to see
    // it.
    constraint->setPriority(priority);
    return constraint;
}

LayoutConstraintRef createConstraintForHeight(QWidget *view, double height, LayoutPriority priority)
{
    auto constraint = make(view, LayoutAttribute::Height, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, height);
    constraint->setPriority(priority);
    return constraint;
}

LayoutConstraintList createConstraintsForSize(QWidget *view, const QSizeF &size, LayoutPriority priority)
{
    if (view)
        platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    return {createConstraintForWidth(view, size.width(), priority),
        createConstraintForHeight(view, size.height(), priority)};
}

namespace ViewLayoutConstraintsDetail {

// Pairs a floor with a weak pull towards it. For a value of 100, a content preference of 140 at a
// priority above 49 beats the equality and the view becomes 140; with no other preference the
// equality brings it down to 100. Without the second constraint nothing here would keep the view
// from being larger than needed.
LayoutConstraintList minimum(QWidget *view, LayoutAttribute attribute, double value, LayoutPriority priority)
{
    auto atLeast = make(view, attribute, LayoutRelation::GreaterThanOrEqual, nullptr,
        LayoutAttribute::NotAnAttribute, value);
    atLeast->setPriority(priority);
    auto tendency = make(view, attribute, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, value);
    tendency->setPriority(kLayoutPriorityTendency);
    return {atLeast, tendency};
}

} // namespace ViewLayoutConstraintsDetail

LayoutConstraintList createConstraintsForMinimumWidth(QWidget *view, double width, LayoutPriority priority)
{
    return minimum(view, LayoutAttribute::Width, width, priority);
}

LayoutConstraintList createConstraintsForMinimumHeight(QWidget *view, double height, LayoutPriority priority)
{
    return minimum(view, LayoutAttribute::Height, height, priority);
}

void addSubview(QWidget *view, QWidget *subview)
{
    if (!view || !subview)
        return;
    // setParent() hides a widget that was showing but does not mark it as hidden on purpose, so
    // the test below shows it again, while a widget hidden explicitly before the move stays
    // hidden.
    if (subview->parentWidget() != view)
        subview->setParent(view);
    // A child of a shown widget stays hidden until shown; the platform's subviews show at once
    // unless hidden on purpose.
    if (!subview->isHidden() || !subview->testAttribute(Qt::WA_WState_ExplicitShowHide))
        subview->show();
}

void addSubviewActivatingConstraints(QWidget *view, QWidget *subview, const LayoutConstraintList &constraints)
{
    if (!view || !subview)
        return;
    // There is no return after the report: when HVDebugBreak() comes back, the constraints are
    // still activated for the subview.
    if (subview->parentWidget() == view)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("![self.subviews containsObject:view]")));
    // Parenting comes before activation, so that constraints between the two widgets become active
    // with both in one widget tree.
    addSubview(view, subview);
    platform::setTranslatesAutoresizingMaskIntoConstraints(subview, false);
    LayoutConstraint::activateConstraints(constraints);
}

void addSubviewAutoConstraintsWithEdgeInsets(QWidget *view, QWidget *subview, const UXEdgeInsets &insets)
{
    if (!view || !subview)
        return;
    addSubview(view, subview);
    // The constraints can only be built after addSubview(), because the builder reads the
    // subview's parentWidget(). Built earlier, they would be missing or tied to the previous
    // parent.
    LayoutConstraint::activateConstraints(createConstraintsToFillSuperviewWithEdgeInsets(subview, insets));
}

void addSubviewAutoConstraintsWithInset(QWidget *view, QWidget *subview, double inset)
{
    // The inset applies to each side, so 8 in a view 100 wide leaves the subview 84 wide.
    addSubviewAutoConstraintsWithEdgeInsets(view, subview, UXEdgeInsets{inset, inset, inset, inset});
}

void addSubviewAutoConstraintsWithInitialFrame(QWidget *view, QWidget *subview, const QRectF &frame)
{
    if (!view || !subview)
        return;
    addSubview(view, subview);
    // A frame of 100 x 50 at (20, 10) fixes the subview at that size and place, and together with
    // the next call asks the view to be at least 120 wide and 60 high.
    LayoutConstraint::activateConstraints(createConstraintsForSize(subview, frame.size(), LayoutPriorityRequired));
    LayoutConstraint::activateConstraints(createConstraintsToFillSuperviewWithFrame(subview, frame));
}

LayoutConstraintRef selectConstraintWithFirstAttribute(const LayoutConstraintList &constraints,
    LayoutAttribute attribute)
{
    for (const auto &constraint : constraints) {
        // Null entries are skipped. Only the attribute is compared, not the item it belongs to, so
        // the right pin built above, whose first item is the superview, is still found under
        // Right.
        if (constraint && constraint->firstAttribute() == attribute)
            return constraint;
    }
    return nullptr;
}

} // namespace LayoutConstraints
