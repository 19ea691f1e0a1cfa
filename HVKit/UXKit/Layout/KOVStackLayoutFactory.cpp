/*
 * Turns a list of views, a mode for each axis, margins and spacing into layout constraints, and
 * manages them as one set. Installing parents the views, builds the constraints and activates
 * them; building runs the same code once for the horizontal and once for the vertical axis. The
 * setters for modes, margins and spacing only store values, so a change needs updateConstraints()
 * and then activate() to reach the layout. Fresh constraints are held strongly until activation
 * and weakly afterwards, so lists handed out contain just those still alive.
 */
#include "KOVStackLayoutFactory.h"

#include "View+LayoutConstraints.h"

#include "HVDebug.h"

#include "Platform/AppKit/ViewController.h"

#include <QLayout>

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutConstraintList;
using platform::LayoutConstraintRef;
using platform::LayoutPriority;
using platform::LayoutRelation;

namespace KOVStackLayoutFactoryDetail {

// Reports a broken precondition without throwing or returning a status, so a caller that can't go
// on has to leave by itself after the call.
void ensureFailed(const char *condition)
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QLatin1String(condition)));
}

// Reads as first = second + constant, or first >= second + constant, since the multiplier is fixed
// at 1. The priority is set here, before anything activates the constraint.
LayoutConstraintRef make(QWidget *first, LayoutAttribute firstAttribute, LayoutRelation relation,
    QWidget *second, LayoutAttribute secondAttribute, double constant,
    platform::LayoutPriority priority = platform::LayoutPriorityRequired)
{
    auto constraint = LayoutConstraint::constraintWithItem(first, firstAttribute, relation, second,
        secondAttribute, 1.0, constant);
    constraint->setPriority(priority);
    return constraint;
}

void append(LayoutConstraintList &to, const LayoutConstraintList &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// What tells the horizontal and the vertical axis apart; the modes are laid out alike on both.
struct StackAxis
{
    unsigned mode;
    // The margins a view is pinned to: left and right, or top and bottom.
    UXRectEdge startEdge, endEdge;
    // These attributes serve the margin limits. The horizontal axis uses left and right here but
    // leading and trailing between neighbours, so the two pairs are kept apart.
    LayoutAttribute start, end;
    // The edges that meet between neighbours in a sequence.
    LayoutAttribute sequenceStart, sequenceEnd;
    LayoutAttribute centre;
    double startMargin, endMargin;
    // How far a centred view's centre sits from its superview's.
    double centreOffset;
    // The priority that keeps a centred view inside the margins.
    LayoutPriority centreMarginPriority;
    // A flexible margin that filling cannot honour on this axis, reported with the message.
    UXRectEdge fillRejectsFlexibleEdge;
    // Null on the vertical axis, whose rejected edge is UXRectEdgeNone.
    const char *fillRejectsFlexibleEdgeMessage;
    bool hasBaseline;
};

// Appends the constraints of one axis and leaves those already in the list alone. An unknown mode
// adds none, which leaves the views unconstrained on that axis.
void appendAxis(LayoutConstraintList &constraints, const QList<QWidget *> &views, const StackAxis &axis,
    const UXEdgeInsets &margins, UXRectEdge flexibleMargins, double spacing)
{
    const auto fill = [&](QWidget *view, UXRectEdge edges) {
        append(constraints,
            LayoutConstraints::createConstraintsToFillSuperviewWithEdgeInsets(view, margins, edges, flexibleMargins));
    };
    // Limits the view on both sides without fixing its size. The second constraint puts the
    // superview first so that the margin stays positive: with margins 10 and 20 in a superview
    // from 0 to 100, the view starts at 10 or later and ends at 80 or earlier.
    const auto keepInside = [&](QWidget *view, QWidget *superview, LayoutPriority priority) {
        constraints.push_back(make(view, axis.start, LayoutRelation::GreaterThanOrEqual, superview, axis.start,
            axis.startMargin, priority));
        constraints.push_back(make(superview, axis.end, LayoutRelation::GreaterThanOrEqual, view, axis.end,
            axis.endMargin, priority));
    };
    switch (axis.mode) {
    case KOVStackLayoutFill:
        for (QWidget *view : views) {
            // A flexible edge is only reported; the view is still pinned to both edges.
            if ((flexibleMargins & axis.fillRejectsFlexibleEdge) != 0)
                ensureFailed(axis.fillRejectsFlexibleEdgeMessage);
            fill(view, axis.startEdge | axis.endEdge);
        }
        break;
    case KOVStackLayoutSequence:
        for (qsizetype i = 0; i < views.size(); ++i) {
            // The first view is pinned to the starting margin, the last to the ending one, and a
            // lone view to both. In between, the earlier view's end equals the later one's start
            // minus the spacing: with spacing 8, a view ending at 50 puts the next at 58.
            QWidget *view = views[i];
            if (i == 0)
                fill(view, axis.startEdge);
            else
                constraints.push_back(make(views[i - 1], axis.sequenceEnd, LayoutRelation::Equal, view,
                    axis.sequenceStart, -spacing));
            if (i == views.size() - 1)
                fill(view, axis.endEdge);
        }
        break;
    case KOVStackLayoutCenter:
        for (QWidget *view : views) {
            QWidget *superview = view->parentWidget();
            // Centring needs the superview as the other item, so a view without one is reported
            // and left out while the rest are still laid out.
            if (!superview) {
                ensureFailed("view.superview");
                continue;
            }
            // With the superview as first item, the view's centre is the superview's centre minus
            // the offset.
            constraints.push_back(make(superview, axis.centre, LayoutRelation::Equal, view, axis.centre,
                axis.centreOffset));
            keepInside(view, superview, axis.centreMarginPriority);
        }
        break;
    case KOVStackLayoutBaseline:
        // The horizontal axis has no baseline, so this mode adds nothing there.
        if (!axis.hasBaseline)
            break;
        for (qsizetype i = 0; i < views.size(); ++i) {
            QWidget *view = views[i];
            QWidget *superview = view->parentWidget();
            // The first view carries the row: it is centred without an offset, and each later view
            // is tied to its baseline directly, not to that of its neighbour.
            if (i == 0) {
                if (superview)
                    constraints.push_back(make(superview, axis.centre, LayoutRelation::Equal, view, axis.centre, 0));
            } else {
                if (!superview)
                    ensureFailed("view.superview");
                constraints.push_back(make(views[0], LayoutAttribute::LastBaseline, LayoutRelation::Equal, view,
                    LayoutAttribute::LastBaseline, 0));
            }
            if (superview)
                keepInside(view, superview, platform::LayoutPriorityRequired);
        }
        break;
    default:
        break;
    }
}

} // namespace KOVStackLayoutFactoryDetail

using namespace KOVStackLayoutFactoryDetail;

KOVStackLayoutFactory::KOVStackLayoutFactory()
{
    // A virtual call made during construction runs this class's version, so a subclass's override
    // is not reached from here.
    configureDefaults();
}

KOVStackLayoutFactory::~KOVStackLayoutFactory() = default;

void KOVStackLayoutFactory::configureDefaults()
{
    _layoutMargins = UXEdgeInsets();
    _flexibleMargins = UXRectEdgeNone;
}

std::unique_ptr<KOVStackLayoutFactory> KOVStackLayoutFactory::layoutFactoryWithViews(const QList<QWidget *> &views)
{
    // An empty list is reported, but the caller still gets a usable factory and may set the views
    // later.
    if (views.isEmpty())
        ensureFailed("views.count > 0");
    auto factory = std::make_unique<KOVStackLayoutFactory>();
    factory->setViews(views);
    return factory;
}

// Destroyed views have turned null in the list and are skipped, so the result can be shorter than
// the list that was set; the order is kept.
QList<QWidget *> KOVStackLayoutFactory::views() const
{
    QList<QWidget *> views;
    for (const auto &view : _views) {
        if (view)
            views.append(view);
    }
    return views;
}

void KOVStackLayoutFactory::setViews(const QList<QWidget *> &views)
{
    _views.clear();
    for (QWidget *view : views)
        _views.append(view);
}

QList<platform::ViewController *> KOVStackLayoutFactory::viewControllers() const
{
    QList<platform::ViewController *> controllers;
    for (const auto &controller : _viewControllers) {
        if (controller)
            controllers.append(controller);
    }
    return controllers;
}

void KOVStackLayoutFactory::setViewControllers(const QList<platform::ViewController *> &viewControllers)
{
    if (viewControllers == this->viewControllers())
        return;
    _viewControllers.clear();
    for (auto *controller : viewControllers)
        _viewControllers.append(controller);
}

void KOVStackLayoutFactory::setContainerView(QWidget *containerView)
{
    if (containerView == _containerView)
        return;
    _containerView = containerView;
    // These are the views of the last updateConstraints(), not the current list, so views set
    // since then keep their parent.
    for (const auto &view : _constraintViews) {
        if (view)
            view->setParent(nullptr);
    }
}

void KOVStackLayoutFactory::setAnchorView(QWidget *anchorView)
{
    if (!anchorView)
        ensureFailed("anchorView");
    _containerView = anchorView;
    updateConstraints();
}

void KOVStackLayoutFactory::installInView(QWidget *containerView)
{
    if (!containerView)
        ensureFailed("containerView");
    // The container comes first because changing it detaches the views laid out before; the loop
    // then adds those without a parent to the new one. A view sitting in another parent is
    // reported, not moved.
    setContainerView(containerView);
    for (QWidget *view : views()) {
        if (!view->parentWidget() && containerView)
            LayoutConstraints::addSubview(containerView, view);
        if (view->parentWidget() != containerView)
            ensureFailed("view.superview == containerView");
    }
    updateConstraints();
    activate();
}

void KOVStackLayoutFactory::installInViewController(platform::ViewController *viewController)
{
    QList<QWidget *> views;
    for (auto *controller : viewControllers())
        views.append(controller->view());
    // Replaces any views set directly. A null controller ends up as a null container, which
    // installInView() reports.
    setViews(views);
    installInView(viewController ? viewController->view() : nullptr);
}

void KOVStackLayoutFactory::updateConstraints()
{
    const QList<QWidget *> views = this->views();
    // Constraints derived from the autoresizing mask would compete with the ones made below.
    for (QWidget *view : views)
        platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);

    const UXEdgeInsets margins = _layoutMargins;
    const StackAxis horizontal{_horizontalLayout, UXRectEdgeLeft, UXRectEdgeRight, LayoutAttribute::Left,
        LayoutAttribute::Right, LayoutAttribute::Leading, LayoutAttribute::Trailing, LayoutAttribute::CenterX,
        margins.left, margins.right, 0, platform::LayoutPriorityRequired, UXRectEdgeLeft,
        "(self.flexibleMargins & UXRectEdgeLeft) == 0", false};
    // Centring is less strict here than horizontally: the margin limits have high instead of
    // required priority, so they can give way when a view is too tall.
    const StackAxis vertical{_verticalLayout, UXRectEdgeTop, UXRectEdgeBottom, LayoutAttribute::Top,
        LayoutAttribute::Bottom, LayoutAttribute::Top, LayoutAttribute::Bottom, LayoutAttribute::CenterY,
        margins.top, margins.bottom, margins.bottom - margins.top, platform::LayoutPriorityDefaultHigh,
        UXRectEdgeNone, nullptr, true};
    LayoutConstraintList constraints;
    appendAxis(constraints, views, horizontal, margins, _flexibleMargins, _spacing);
    appendAxis(constraints, views, vertical, margins, _flexibleMargins, _spacing);

    // The old set must be deactivated before the list is overwritten, because the list is the
    // factory's only record of it.
    if (_constraints)
        LayoutConstraint::deactivateConstraints(existing(_constraints));

    WeakConstraintList list;
    list.reserve(constraints.size());
    for (const auto &constraint : constraints)
        list.push_back(constraint);
    // The list gets a value even when no constraint was made, so ensureConstraints() does not
    // build again. The strong references move to the unactivated list, without which the new
    // constraints would die on return.
    _constraints = std::move(list);
    _unactivatedConstraints = std::move(constraints);
    _constraintViews = _views;
}

void KOVStackLayoutFactory::ensureConstraints()
{
    // Tests only whether a set exists; changed settings do not trigger a rebuild.
    if (!_constraints)
        updateConstraints();
}

LayoutConstraintList KOVStackLayoutFactory::existing(const std::optional<WeakConstraintList> &list)
{
    LayoutConstraintList constraints;
    if (!list)
        return constraints;
    for (const auto &weak : *list) {
        if (auto constraint = weak.lock())
            constraints.push_back(constraint);
    }
    return constraints;
}

LayoutConstraintList KOVStackLayoutFactory::constraints()
{
    ensureConstraints();
    return existing(_constraints);
}

void KOVStackLayoutFactory::activate()
{
    // This local list keeps the constraints alive throughout the call, including while the
    // unactivated list is cleared.
    const LayoutConstraintList generated = constraints();
    if (!generated.empty())
        LayoutConstraint::activateConstraints(generated);
    // Active constraints are owned by their views from here on.
    _unactivatedConstraints.clear();
    const LayoutConstraintList custom = existing(_customConstraints);
    if (!custom.empty())
        LayoutConstraint::activateConstraints(custom);
}

void KOVStackLayoutFactory::deactivate()
{
    if (_constraints) {
        LayoutConstraint::deactivateConstraints(existing(_constraints));
        // Dropping the list, not just deactivating it, makes the next activate() build from the
        // current settings. Custom constraints are forgotten as well and have to be added again.
        _constraints.reset();
        _unactivatedConstraints.clear();
    }
    if (_customConstraints) {
        LayoutConstraint::deactivateConstraints(existing(_customConstraints));
        _customConstraints.reset();
    }
}

LayoutConstraintList KOVStackLayoutFactory::customConstraints() const
{
    return existing(_customConstraints);
}

void KOVStackLayoutFactory::setCustomConstraints(const LayoutConstraintList &constraints)
{
    if (_customConstraints) {
        LayoutConstraint::deactivateConstraints(existing(_customConstraints));
        _customConstraints.reset();
    }
    addCustomConstraints(constraints);
}

void KOVStackLayoutFactory::addCustomConstraints(const LayoutConstraintList &constraints)
{
    for (const auto &constraint : constraints)
        addCustomConstraint(constraint);
}

void KOVStackLayoutFactory::addCustomConstraint(const LayoutConstraintRef &constraint)
{
    if (!constraint) {
        ensureFailed("constraint");
        return;
    }
    if (!_customConstraints)
        _customConstraints.emplace();
    // Only a weak reference is kept, so once inactive the constraint lives only as long as someone
    // else holds it.
    _customConstraints->push_back(constraint);
    constraint->setActive(true);
}

void KOVStackLayoutFactory::dbg_simulateLayout()
{
    QWidget *container = _containerView;
    if (!container) {
        ensureFailed("containerView");
        return;
    }
    QWidget *oldSuper = container->parentWidget();
    if (oldSuper)
        container->setParent(nullptr);
    QWidget host;
    host.setGeometry(0, 0, 0, 0);
    LayoutConstraints::addSubviewAutoConstraintsWithInset(&host, container, 0);
    QSize fitting;
    if (host.layout()) {
        host.layout()->activate();
        fitting = host.layout()->sizeHint();
    }
    host.setGeometry(QRect(QPoint(0, 0), fitting));
    if (host.layout()) {
        // Invalidating drops cached results, so the geometry is computed afresh for the new size.
        host.layout()->invalidate();
        host.layout()->setGeometry(host.rect());
    }
    if (container->layout()) {
        container->layout()->invalidate();
        container->layout()->setGeometry(container->rect());
    }
    if (oldSuper)
        ensureFailed("oldSuper == ((void *)0)");
    // The host is a local widget and deletes its children when it goes out of scope, so the
    // container must leave it first.
    container->setParent(nullptr);
}
