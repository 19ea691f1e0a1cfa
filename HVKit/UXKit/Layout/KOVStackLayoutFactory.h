#pragma once

#include "UXRectEdge.h"
#include "UXTextFrame.h" // UXEdgeInsets

#include "Platform/AppKit/LayoutConstraint.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class ViewController;
}

// How the views sit along one axis of their container.
enum : unsigned {
    // Every view spans the container between the axis's two margins.
    KOVStackLayoutFill = 0,
    // The views follow one another in list order, `spacing` apart, from the starting margin to
    // the ending one.
    KOVStackLayoutSequence = 1,
    // Every view is centred and kept inside the margins.
    KOVStackLayoutCenter = 2,
    // Vertical axis only: the first view is centred, the others share its baseline.
    KOVStackLayoutBaseline = 3,
};

// Lays out sibling views inside one container with constraints, each axis on its own mode. It
// makes the constraints, activates and deactivates them as a set, keeps caller-supplied
// constraints beside them and makes them again after its settings change. It holds its
// container and its constraints weakly: active constraints belong to the views they constrain.
class KOVStackLayoutFactory
{
public:
    KOVStackLayoutFactory();
    virtual ~KOVStackLayoutFactory();

    // A factory for the views; an empty list is reported.
    static std::unique_ptr<KOVStackLayoutFactory> layoutFactoryWithViews(const QList<QWidget *> &views);

    QList<QWidget *> views() const;
    void setViews(const QList<QWidget *> &views);
    QList<platform::ViewController *> viewControllers() const;
    void setViewControllers(const QList<platform::ViewController *> &viewControllers);

    QWidget *containerView() const { return _containerView; }
    // A different container: the views laid out last are taken out of their superview.
    void setContainerView(QWidget *containerView);
    // Takes the view as container without removing anything, and makes the constraints again.
    void setAnchorView(QWidget *anchorView);

    unsigned horizontalLayout() const { return _horizontalLayout; }
    void setHorizontalLayout(unsigned layout) { _horizontalLayout = layout; }
    unsigned verticalLayout() const { return _verticalLayout; }
    void setVerticalLayout(unsigned layout) { _verticalLayout = layout; }
    const UXEdgeInsets &layoutMargins() const { return _layoutMargins; }
    void setLayoutMargins(const UXEdgeInsets &margins) { _layoutMargins = margins; }
    UXRectEdge flexibleMargins() const { return _flexibleMargins; }
    void setFlexibleMargins(UXRectEdge edges) { _flexibleMargins = edges; }
    double spacing() const { return _spacing; }
    void setSpacing(double spacing) { _spacing = spacing; }
    // Kept for callers; the factory itself never reads it.
    bool isInvalidated() const { return _isInvalidated; }
    void setIsInvalidated(bool invalidated) { _isInvalidated = invalidated; }

    // Adds the views that have no superview to the container, makes the constraints and
    // activates them.
    void installInView(QWidget *containerView);
    // Takes the views of the factory's view controllers, then installs into the controller's view.
    void installInViewController(platform::ViewController *viewController);

    // Makes the constraints again (deactivating those made before) without activating them.
    void updateConstraints();
    // Makes the constraints when they were never made or were dropped by deactivate().
    void ensureConstraints();
    // The constraints made (after ensureConstraints()) that still exist.
    platform::LayoutConstraintList constraints();
    void activate();
    void deactivate();

    platform::LayoutConstraintList customConstraints() const;
    void setCustomConstraints(const platform::LayoutConstraintList &constraints);
    void addCustomConstraints(const platform::LayoutConstraintList &constraints);
    // Keeps the constraint and activates it at once.
    void addCustomConstraint(const platform::LayoutConstraintRef &constraint);

    // Debugging: lays the container out on its own in a host sized to the container's fitting
    // size, to check that the constraints place everything. The container leaves its superview
    // and is not put back.
    void dbg_simulateLayout();

protected:
    virtual void configureDefaults();

private:
    using WeakConstraintList = std::vector<std::weak_ptr<platform::LayoutConstraint>>;
    static platform::LayoutConstraintList existing(const std::optional<WeakConstraintList> &list);

    QList<QPointer<QWidget>> _views;
    QList<QPointer<platform::ViewController>> _viewControllers;
    QPointer<QWidget> _containerView;
    unsigned _horizontalLayout = KOVStackLayoutFill;
    unsigned _verticalLayout = KOVStackLayoutFill;
    UXEdgeInsets _layoutMargins;
    UXRectEdge _flexibleMargins = UXRectEdgeNone;
    double _spacing = 0;
    std::optional<WeakConstraintList> _constraints;
    std::optional<WeakConstraintList> _customConstraints;
    // The constraints made but not activated yet: nothing else owns them until they are active,
    // and they must live until the caller activates them.
    platform::LayoutConstraintList _unactivatedConstraints;
    QList<QPointer<QWidget>> _constraintViews;
    bool _isInvalidated = false;
};
