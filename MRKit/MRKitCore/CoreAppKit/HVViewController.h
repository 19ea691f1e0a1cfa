#pragma once

#include "HVDisposing.h"
#include "HVStringLocalizerDelegate.h"
#include "UXViewController.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class HVNavigationController;
class HVViewControllerContext;
class HVViewControllerContextCoordinator;

// What a navigation controller tells the controllers on its stack: the appearance of their views
// (with the animated flag) and which navigation controller they are on.
class HVViewControllerNavigationItem
{
public:
    virtual ~HVViewControllerNavigationItem() = default;
    virtual void viewWillAppear(bool animated) = 0;
    virtual void viewDidAppear(bool animated) = 0;
    virtual void viewWillDisappear(bool animated) = 0;
    virtual void viewDidDisappear(bool animated) = 0;
    virtual HVNavigationController *navigationController() const = 0;
};

// Base of the kit's view controllers. Adds to the UI layer's view controller the dispose
// protocol, an identifier, the states visible, closed and cancelled with open(), close() and
// cancel(), a link to the navigation controller it was pushed on, hooks for setting up and
// tearing down bindings, localisation of its view, and an optional controller context.
//
// A controller is created closed. Without a context it sets up its bindings when its view is
// first built (awakeFromNib); a controller that answers usesControllerContext() does so when it
// is sent awake(). Closing tears the bindings down, closes and disposes it; a controller on top
// of a navigation controller is popped by its close.
//
// A controller on a navigation stack hears of its appearance from the navigation controller
// only: the platform's show and hide of its widget tell it nothing more.
//
// The context refers to the controller without owning it: widgets are owned by their Qt parent.
// Main thread only.
class HVViewController : public UXViewController,
                         public HVViewControllerNavigationItem,
                         public HVStringLocalizerDelegate,
                         public HVDisposing
{
    Q_OBJECT

public:
    explicit HVViewController(QWidget *parent = nullptr);
    HVViewController(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent = nullptr);
    ~HVViewController() override;

    // ---- Dispose protocol ----

    bool isDisposed() const override { return HVDisposing::isDisposed(); }
    void flush() override {}
    // State 2; with a controller context the bindings are set up here.
    void awake() override;
    // Builds the view, runs the block, then awake().
    void configureForAwake(const std::function<void()> &block);
    // Expects the controller to be closed. Once: drops the appearance block, tears the bindings
    // down and gives up its delayed work.
    void dispose() override;

    // ---- Open, close, cancel ----

    // QWidget's close() is hidden on purpose: closing a view controller is this close.
    void open(QObject *sender = nullptr);
    void close(QObject *sender = nullptr);
    // Marks the controller cancelled, then closes it.
    void cancel(QObject *sender = nullptr);
    void closeView(QObject *sender = nullptr);
    // Whether close() may go on: not while the controller's navigation controller holds it alone.
    virtual bool canClose() const;

    bool isVisible() const { return _isVisible; }
    bool isClosed() const { return _isClosed; }
    bool isCancelled() const { return _isCancelled; }
    // Whether the view has been placed in a window.
    bool isVisibleView(const QWidget *view) const;

    // Sent to the top view controller of a navigation controller when a controller above it
    // closes: before the closing controller's teardown and after it. Empty here.
    virtual void willCloseViewController(HVViewController *viewController);
    virtual void didCloseViewController(HVViewController *viewController);

    // ---- Appearance ----

    void viewWillAppear(bool animated) override;
    // Visible and open; runs the appearance block.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- Context ----

    virtual bool usesControllerContext() const { return false; }
    // Expects a controller context; its coordinator.
    std::shared_ptr<HVViewControllerContextCoordinator> contextCoordinator() const;
    virtual void didReceiveMemoryWarning();

    // ---- Hooks ----

    virtual void setupBindings() {}
    virtual void teardownBindings() {}
    // The key in the framework's "Localizable" table. Subclasses fall back to a table of their own.
    QString localizedStringForKey(const QString &key) override;

    // ---- Accessors ----

    const std::shared_ptr<HVViewControllerContext> &controllerContext() const { return _controllerContext; }
    void setControllerContext(const std::shared_ptr<HVViewControllerContext> &context);
    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    const std::function<void()> &viewDidAppearBlock() const { return _viewDidAppearBlock; }
    void setViewDidAppearBlock(std::function<void()> block) { _viewDidAppearBlock = std::move(block); }
    HVNavigationController *navigationController() const override;
    void setNavigationController(HVNavigationController *navigationController);

protected:
    // Expects a live controller; the UI layer's loading, then the view's texts localised with
    // the controller as the localiser's delegate.
    void viewDidLoad() override;
    // The view built: bindings set up unless the controller works in a context.
    void awakeFromNib() override;

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setup();

    bool _isVisible = false;
    bool _isClosed = true;
    bool _isCancelled = false;
    std::shared_ptr<HVViewControllerContext> _controllerContext;
    QString _identifier;
    std::function<void()> _viewDidAppearBlock;
    QPointer<HVNavigationController> _navigationController;
};
