#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {

class Bundle;

// The controller of one view, and the widget that holds it. The view is built in code the first
// time it is asked for (the platform's layout file becomes loadView()); awakeFromNib() follows
// once it exists. A view given with setView() counts as loaded and is not awoken.
//
// Showing and hiding the controller's widget tell viewWillAppear()/viewDidAppear() and
// viewWillDisappear()/viewDidDisappear().
class ViewController : public QWidget
{
    Q_OBJECT

public:
    explicit ViewController(QWidget *parent = nullptr);
    ViewController(const QString &nibName, Bundle *nibBundle, QWidget *parent = nullptr);
    ~ViewController() override;

    // The name of the view's layout (which also names its strings table) and the bundle that
    // holds the layout; a null name and nullptr when the view is built without one.
    virtual QString nibName() const;
    virtual Bundle *nibBundle() const;

    bool isViewLoaded() const { return _viewLoaded; }
    // The view, built first when it is not built yet.
    QWidget *view();
    // Makes the widget the controller's view, laid out to fill the controller's widget.
    virtual void setView(QWidget *view);

    // Whether the view has been placed in a window: it lies inside another widget, or is a
    // window of its own that is shown.
    static bool viewHasWindow(const QWidget *view);

    // Containment of controllers, apart from the widgets: adding a child does not place its
    // view. A child added to another controller leaves its old parent first.
    ViewController *parentViewController() const { return _parentViewController; }
    QList<ViewController *> childViewControllers() const;
    virtual void addChildViewController(ViewController *child);
    virtual void removeFromParentViewController();

protected:
    // Builds the view; the base makes the controller's own widget its view.
    virtual void loadView();
    virtual void awakeFromNib() {}
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString _nibName;
    Bundle *_nibBundle = nullptr;
    QPointer<QWidget> _view;
    bool _viewLoaded = false;
    bool _loadingView = false;
    QPointer<ViewController> _parentViewController;
    QList<QPointer<ViewController>> _childViewControllers;
};

} // namespace platform
