/*
 * Builds a controller's view on first request, keeps the parent and child links between
 * controllers, and turns the widget's show and hide events into appearance calls. view() drives
 * loadView(), which is expected to hand its result to setView(). The parent and child links are
 * guarded pointers kept on both sides, so adding and removing must change both together.
 */
#include "Platform/AppKit/ViewController.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace platform {

ViewController::ViewController(QWidget *parent)
    : ViewController(QString(), nullptr, parent)
{
}

ViewController::ViewController(const QString &nibName, Bundle *nibBundle, QWidget *parent)
    : QWidget(parent)
    , _nibName(nibName)
    , _nibBundle(nibBundle)
{
}

ViewController::~ViewController() = default;

QString ViewController::nibName() const
{
    return _nibName;
}

Bundle *ViewController::nibBundle() const
{
    return _nibBundle;
}

QWidget *ViewController::view()
{
    if (!_viewLoaded && !_loadingView) {
        // Marks the build as running, so that a loadView() that itself calls view() gets the view
        // as it stands instead of recursing.
        _loadingView = true;
        loadView();
        if (!_view)
            _view = this;
        _viewLoaded = true;
        _loadingView = false;
        // Runs after the flags are settled, so an override may call view() without starting
        // another build.
        awakeFromNib();
    }
    return _view;
}

void ViewController::setView(QWidget *view)
{
    if (view && view != this) {
        if (!layout()) {
            auto *fill = new QVBoxLayout(this);
            fill->setContentsMargins(0, 0, 0, 0);
        }
        if (layout()->indexOf(view) < 0)
            layout()->addWidget(view);
    }
    _view = view;
    // Setting nullptr also clears the loaded state, so the next view() builds again.
    _viewLoaded = view != nullptr;
}

bool ViewController::viewHasWindow(const QWidget *view)
{
    if (!view)
        return false;
    return view->window() != view || view->isVisible();
}

QList<ViewController *> ViewController::childViewControllers() const
{
    QList<ViewController *> children;
    for (const QPointer<ViewController> &child : _childViewControllers) {
        // A destroyed child leaves a null entry in the list, which is skipped here.
        if (child)
            children.append(child);
    }
    return children;
}

void ViewController::addChildViewController(ViewController *child)
{
    if (!child || child == this)
        return;
    if (child->_parentViewController == this)
        return;
    // Leaving the old parent first keeps the child in one list at a time. The qualified call runs
    // the base version even where a subclass overrides it.
    if (child->_parentViewController)
        child->ViewController::removeFromParentViewController();
    _childViewControllers.append(child);
    child->_parentViewController = this;
}

void ViewController::removeFromParentViewController()
{
    if (ViewController *parent = _parentViewController) {
        parent->_childViewControllers.removeAll(QPointer<ViewController>(this));
        _parentViewController = nullptr;
    }
}

void ViewController::loadView()
{
    setView(this);
}

void ViewController::viewWillAppear(bool)
{
}

void ViewController::viewDidAppear(bool)
{
}

void ViewController::viewWillDisappear(bool)
{
}

void ViewController::viewDidDisappear(bool)
{
}

// A container controller that tells the controllers it shows of their appearance itself marks
// them with this property, so that they do not hear it a second time from their widgets.
static bool appearanceIsManagedByContainer(const QWidget *controller)
{
    return controller->property("appearanceManagedByContainer").toBool();
}

void ViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window, and do
    // not count as appearing.
    if (event->spontaneous() || appearanceIsManagedByContainer(this))
        return;
    viewWillAppear(false);
    viewDidAppear(false);
}

void ViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || appearanceIsManagedByContainer(this))
        return;
    viewWillDisappear(false);
    viewDidDisappear(false);
}

} // namespace platform
