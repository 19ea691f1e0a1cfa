#include "KOVStackLayoutFactory.h"

#include "View+LayoutConstraints.h"

#include "HVDebug.h"

#include "Platform/AppKit/ViewController.h"

#include <QLayout>

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutConstraintList;
using platform::LayoutConstraintRef;
using platform::LayoutRelation;

namespace KOVStackLayoutFactoryDetail {

void ensureFailed(const char *condition)
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QLatin1String(condition)));
}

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

} // namespace KOVStackLayoutFactoryDetail

using namespace KOVStackLayoutFactoryDetail;

KOVStackLayoutFactory::KOVStackLayoutFactory()
{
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
    if (views.isEmpty())
        ensureFailed("views.count > 0");
    auto factory = std::make_unique<KOVStackLayoutFactory>();
    factory->setViews(views);
    return factory;
}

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
    setViews(views);
    installInView(viewController ? viewController->view() : nullptr);
}

void KOVStackLayoutFactory::appendHorizontal(LayoutConstraintList &constraints, const QList<QWidget *> &views) const
{
    const UXEdgeInsets margins = _layoutMargins;
    switch (_horizontalLayout) {
    case KOVStackLayoutFill:
        for (QWidget *view : views) {
            if ((_flexibleMargins & UXRectEdgeLeft) != 0)
                ensureFailed("(self.flexibleMargins & UXRectEdgeLeft) == 0");
            append(constraints, LayoutConstraints::createConstraintsToFillSuperviewWithEdgeInsets(view, margins,
                UXRectEdgeLeft | UXRectEdgeRight, _flexibleMargins));
        }
        break;
    case KOVStackLayoutSequence:
        for (qsizetype i = 0; i < views.size(); ++i) {
            QWidget *view = views[i];
            if (i == 0)
                append(constraints, LayoutConstraints::createConstraintsToFillSuperviewWithEdgeInsets(view, margins,
                    UXRectEdgeLeft, _flexibleMargins));
            else
                constraints.push_back(make(views[i - 1], LayoutAttribute::Trailing, LayoutRelation::Equal, view,
                    LayoutAttribute::Leading, -_spacing));
            if (i == views.size() - 1)
                append(constraints, LayoutConstraints::createConstraintsToFillSuperviewWithEdgeInsets(view, margins,
                    UXRectEdgeRight, _flexibleMargins));
        }
        break;
    case KOVStackLayoutCenter:
        for (QWidget *view : views) {
            QWidget *superview = view->parentWidget();
            if (!superview) {
                ensureFailed("view.superview");
                continue;
            }
            constraints.push_back(make(superview, LayoutAttribute::CenterX, LayoutRelation::Equal, view,
                LayoutAttribute::CenterX, 0));
            constraints.push_back(make(view, LayoutAttribute::Left, LayoutRelation::GreaterThanOrEqual, superview,
                LayoutAttribute::Left, margins.left));
            constraints.push_back(make(superview, LayoutAttribute::Right, LayoutRelation::GreaterThanOrEqual, view,
                LayoutAttribute::Right, margins.right));
        }
        break;
    default:
        break;
    }
}

void KOVStackLayoutFactory::appendVertical(LayoutConstraintList &constraints, const QList<QWidget *> &views) const
{
    const UXEdgeInsets margins = _layoutMargins;
    switch (_verticalLayout) {
    case KOVStackLayoutFill:
        for (QWidget *view : views)
            append(constraints, LayoutConstraints::createConstraintsToFillSuperviewWithEdgeInsets(view, margins,
                UXRectEdgeTop | UXRectEdgeBottom, _flexibleMargins));
        break;
    case KOVStackLayoutSequence:
        for (qsizetype i = 0; i < views.size(); ++i) {
            QWidget *view = views[i];
            if (i == 0)
                append(constraints, LayoutConstraints::createConstraintsToFillSuperviewWithEdgeInsets(view, margins,
                    UXRectEdgeTop, _flexibleMargins));
            else
                constraints.push_back(make(views[i - 1], LayoutAttribute::Bottom, LayoutRelation::Equal, view,
                    LayoutAttribute::Top, -_spacing));
            if (i == views.size() - 1)
                append(constraints, LayoutConstraints::createConstraintsToFillSuperviewWithEdgeInsets(view, margins,
                    UXRectEdgeBottom, _flexibleMargins));
        }
        break;
    case KOVStackLayoutCenter:
        for (QWidget *view : views) {
            QWidget *superview = view->parentWidget();
            if (!superview) {
                ensureFailed("view.superview");
                continue;
            }
            constraints.push_back(make(superview, LayoutAttribute::CenterY, LayoutRelation::Equal, view,
                LayoutAttribute::CenterY, margins.bottom - margins.top));
            constraints.push_back(make(view, LayoutAttribute::Top, LayoutRelation::GreaterThanOrEqual, superview,
                LayoutAttribute::Top, margins.top, platform::LayoutPriorityDefaultHigh));
            constraints.push_back(make(superview, LayoutAttribute::Bottom, LayoutRelation::GreaterThanOrEqual, view,
                LayoutAttribute::Bottom, margins.bottom, platform::LayoutPriorityDefaultHigh));
        }
        break;
    case KOVStackLayoutBaseline:
        for (qsizetype i = 0; i < views.size(); ++i) {
            QWidget *view = views[i];
            QWidget *superview = view->parentWidget();
            if (i == 0) {
                if (superview)
                    constraints.push_back(make(superview, LayoutAttribute::CenterY, LayoutRelation::Equal, view,
                        LayoutAttribute::CenterY, 0));
            } else {
                if (!superview)
                    ensureFailed("view.superview");
                constraints.push_back(make(views[0], LayoutAttribute::LastBaseline, LayoutRelation::Equal, view,
                    LayoutAttribute::LastBaseline, 0));
            }
            if (!superview)
                continue;
            constraints.push_back(make(view, LayoutAttribute::Top, LayoutRelation::GreaterThanOrEqual, superview,
                LayoutAttribute::Top, margins.top));
            constraints.push_back(make(superview, LayoutAttribute::Bottom, LayoutRelation::GreaterThanOrEqual, view,
                LayoutAttribute::Bottom, margins.bottom));
        }
        break;
    default:
        break;
    }
}

void KOVStackLayoutFactory::updateConstraints()
{
    const QList<QWidget *> views = this->views();
    for (QWidget *view : views)
        platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);

    LayoutConstraintList constraints;
    appendHorizontal(constraints, views);
    appendVertical(constraints, views);

    if (_constraints)
        LayoutConstraint::deactivateConstraints(existing(_constraints));

    WeakConstraintList list;
    list.reserve(constraints.size());
    for (const auto &constraint : constraints)
        list.push_back(constraint);
    _constraints = std::move(list);
    _unactivatedConstraints = std::move(constraints);
    _constraintViews = _views;
}

void KOVStackLayoutFactory::ensureConstraints()
{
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
        host.layout()->invalidate();
        host.layout()->setGeometry(host.rect());
    }
    if (container->layout()) {
        container->layout()->invalidate();
        container->layout()->setGeometry(container->rect());
    }
    if (oldSuper)
        ensureFailed("oldSuper == ((void *)0)");
    container->setParent(nullptr);
}
