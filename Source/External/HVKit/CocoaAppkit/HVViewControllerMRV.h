#pragma once

#include "HVDisposing.h"
#include "HVStringLocalizerDelegate.h"

#include "Platform/AppKit/ViewController.h"
#include "Platform/Foundation/Error.h"

#include <QPointer>
#include <QString>

class QObject;

// The base of the application's panel and graph view controllers. A controller starts closed;
// opening it or showing its view opens it, and closing or cancelling it tears its bindings down
// and disposes it. Once its view is built, the view's texts are localised through the controller
// and its bindings are set up.
//
// It is not disposed when it is destroyed: its owner closes it first.
class HVViewControllerMRV : public platform::ViewController, public HVStringLocalizerDelegate, public HVDisposing
{
    Q_OBJECT

public:
    // Marks the constructor that takes the controller's view.
    struct WithView
    {
    };

    explicit HVViewControllerMRV(QWidget *parent = nullptr);
    HVViewControllerMRV(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent = nullptr);
    HVViewControllerMRV(WithView, QWidget *view, QWidget *parent = nullptr);
    ~HVViewControllerMRV() override;

    bool isClosed() const { return _isClosed; }
    bool isCancelled() const { return _isCancelled; }
    // Whether the view has appeared and not begun to disappear since. (The controller's own
    // state, not the widget's visibility.)
    bool isVisible() const { return _isVisible; }

    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    // Not owned: the parent controller is the Qt parent or owner of this one.
    HVViewControllerMRV *parentViewController() const { return _parentViewController; }
    void setParentViewController(HVViewControllerMRV *parent) { _parentViewController = parent; }

    // The state stays "initialised".
    void awake() override;

    virtual void viewDidLoad();
    virtual void setupBindings();
    virtual void teardownBindings();

    virtual void open(QObject *sender);
    void new_close(QObject *sender);
    virtual void closeView(QObject *sender);
    virtual void cancel(QObject *sender);
    virtual void didCloseViewController(HVViewControllerMRV *viewController);
    bool isVisibleView(const QWidget *view) const;

    // The user's error: domain the last part of the main bundle's identifier, code 0, the
    // description and recovery suggestion looked up as keys through this controller.
    platform::Error errorWithDescription(const QString &description, const QString &recoverySuggestion);
    void presentErrorWithDescription(const QString &description, const QString &recoverySuggestion);

    // The key's text in the default strings table.
    QString localizedStringForKey(const QString &key) override;

    // No guard: a second call repeats the teardown and the clean-up.
    void dispose() override;

protected:
    virtual void initValues();

    void awakeFromNib() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    bool _isClosed = true;
    bool _isCancelled = false;
    bool _isVisible = false;
    QString _identifier;
    QPointer<HVViewControllerMRV> _parentViewController;
};
