#pragma once

#include "HVDisposing.h"
#include "HVStringLocalizerDelegate.h"

#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/KeyValueObserver.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class HVWindowControllerDelegate;
class QObject;

namespace platform {
class ArrayController;
}

// The base of the application's window controllers, and of the side-panel editors that are built
// as window controllers (their content view is shown elsewhere).
//
// A controller starts closed. Building its window (loadNib()) runs, once the widgets exist, the
// hooks setupViews(), setupLocalisation() and setupBindings(), in this order, and leaves it open;
// close() tears the bindings down again and disposes it. While the hooks run, while an array
// controller is re-sorted through updateSortOrderFor(), while binding changes are suspended and
// once the controller is closing, closed or cancelled, shouldHandleBindingChange() answers false,
// so observation callbacks that fire then are ignored.
//
// Checks of this class are the application's: a failed one is reported and raises
// platform::InternalInconsistencyException.
class HVWindowController : public platform::WindowController,
                           public HVDisposing,
                           public HVStringLocalizerDelegate,
                           public platform::KeyValueObserver
{
    Q_OBJECT

public:
    HVWindowController();
    explicit HVWindowController(const QString &windowNibName);
    // The controller of the window named by windowNibName(), told of its closing by the
    // delegate; a delegate that is a document also becomes the controller's document.
    explicit HVWindowController(HVWindowControllerDelegate *delegate);
    ~HVWindowController() override;

    // A new controller of the class made with the delegate, its window built. The controller is a
    // top-level window with no Qt parent, so the caller holds it.
    template<typename Controller>
    static std::unique_ptr<Controller> windowControllerWithDelegate(HVWindowControllerDelegate *delegate)
    {
        auto controller = std::make_unique<Controller>(delegate);
        controller->loadNib();
        return controller;
    }

    // The name given at creation; subclasses answer their layout's name. A missing name is a
    // failed check.
    QString windowNibName() const override;
    // Builds the window.
    void loadNib();

    HVWindowControllerDelegate *delegate() const { return _delegate.load(); }
    void setDelegate(HVWindowControllerDelegate *delegate) { _delegate.store(delegate); }

    bool isClosed() const { return _isClosed; }
    bool isCanceled() const { return _isCanceled; }

    // The view the controller manages: the window's central widget unless one was given.
    // A controller without one fails its check and answers nullptr.
    QWidget *contentView();
    // The controller does not take the view: it belongs to its Qt parent (the panel that shows
    // it), and the controller forgets it when it is destroyed.
    void setContentView(QWidget *view);
    // Whether the content view is set and placed in a window, and the controller is not closing.
    // (The controller's own state, not the widget's visibility.)
    bool isVisible();
    void orderWindowFront(QObject *sender);

    virtual void startEditing();
    virtual void finalizeEditing();
    virtual void discardEditing();
    // Ends the edit in progress by taking the focus from the widget that has it; answers
    // whether that succeeded (true when nothing is being edited).
    virtual bool commitEditing();

    bool isClosedOrCanceled() const;
    virtual bool canClose();
    void beginClose();
    // Re-sorts the array controller with binding changes suspended.
    void updateSortOrderFor(platform::ArrayController *arrayController);
    // false suspends the handling of binding changes, true resumes it; calls nest.
    void setShouldHandleBindingChange(bool shouldHandle);
    // Whether an observation callback is to act now; the context is not looked at.
    bool shouldHandleBindingChange(void *context) const;
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                const platform::KeyValueChange &change, void *context) override;

    void close() override;
    virtual void cancel(QObject *sender);

    // The user's error: domain the last part of the main bundle's identifier, code 0, the
    // description and recovery suggestion looked up as keys.
    platform::Error errorWithDescription(const QString &description, const QString &recoverySuggestion);
    void presentErrorWithDescription(const QString &description, const QString &recoverySuggestion);
    // The error of the domain with code 0 whose information holds the localised description and
    // recovery suggestion: nothing without a description, the description alone without a
    // suggestion.
    static platform::Error userError(const QString &domain, const QString &localizedDescription,
                                     const QString &localizedRecoverySuggestion);

    // The key's text in the strings table named after the window's layout.
    QString localizedStringForKey(const QString &key) override;

    void dispose() override;

protected:
    // Sets the controller's values to those of a new controller. Runs at creation (the base's
    // values only) and again at dispose().
    virtual void initValues();

    void awakeFromNib() override;
    void windowDidLoad() override;
    virtual void setupViews();
    virtual void setupLocalisation();
    virtual void setupBindings();
    // Subclasses tear their own bindings down first, then call the base.
    virtual void teardownBindings();

    // Takes the focus and the initial focus from the window's widgets.
    virtual void windowWillClose();
    void windowWillClose(const platform::Notification &notification) override;
    void windowDidBecomeKey(const platform::Notification &notification) override;

private:
    // The content view without a check: nullptr when there is none.
    QWidget *currentContentView();
    // The common clean-up of dispose() and of the destructor.
    void disposeResources();

    QPointer<QWidget> _contentView;
    bool _duringClose = false;
    bool _isClosed = true;
    bool _isCanceled = false;
    bool _isOpening = false;
    bool _hasWindow = false;
    qint64 _suspendUpdateSortOrderStack = 0;
    qint64 _suspendBindingChangeStack = 0;
    // Not owned: delegates are the document or controller that made this controller and
    // outlive it.
    std::atomic<HVWindowControllerDelegate *> _delegate{nullptr};
};
