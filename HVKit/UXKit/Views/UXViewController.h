#pragma once

#include "Platform/AppKit/ViewController.h"

// The kit's view-controller base, with the handheld life cycle the kit is written against:
// viewDidLoad() once when the view is first set, appearance hooks with an animated flag, a hook
// once before the first appearance, parent moves that announce themselves exactly once each,
// and the kit's dispose convention.
class UXViewController : public platform::ViewController
{
    Q_OBJECT

public:
    explicit UXViewController(QWidget *parent = nullptr);
    UXViewController(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent = nullptr);
    ~UXViewController() override;

    bool isViewLoaded() const { return _didLoad; }
    bool isDisposed() const { return _disposed; }

    // Sets the view; the first view set loads the controller (viewDidLoad()).
    void setView(QWidget *view) override;

    // Subclasses release their own resources, then call the base.
    virtual void dispose();

    // A move into this controller announces itself once to the child, with this controller.
    void addChildViewController(platform::ViewController *child) override;
    // Announces a move to no parent, also when there is none.
    void removeFromParentViewController() override;

    // The appearance hooks; the platform's show and hide reach them with animated false. The
    // kit's base view tells its controller here too when it enters or leaves a window.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The gate through which every part of one move passes, so that nested steps announce
    // the move once.
    void _willMoveToParentViewController(platform::ViewController *parent);
    void _didMoveToParentViewController(platform::ViewController *parent);

protected:
    // Subclasses override and call the base first. Makes the controller the delegate of a base view.
    virtual void viewDidLoad();
    // Once, before the first appearance.
    virtual void viewWillInitiallyAppear(bool animated);
    virtual void willMoveToParentViewController(platform::ViewController *parent);
    virtual void didMoveToParentViewController(platform::ViewController *parent);

    void awakeFromNib() override;

private:
    // Tells the children it swaps of their moves directly, besides the moves' own announcements.
    friend class UXTransitionViewController;

    bool _didLoad = false;
    qint64 _moveToParentViewControllerStack = 0;
    bool _once_willInitiallyAppear = false;
    bool _disposed = false;
};
