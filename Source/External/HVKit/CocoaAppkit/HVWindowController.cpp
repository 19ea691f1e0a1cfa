/*
 * Carries a window controller from built to open to closed through one set of flags. Building the
 * window leads to awakeFromNib(), whose last hook, setupBindings(), opens the controller. close()
 * ends editing, tells the delegate, takes the focus away, tears the bindings down, disposes, and
 * tells the delegate again. The flags and two suspension counters meet in
 * shouldHandleBindingChange(), which decides whether an observation callback may act. dispose()
 * and the destructor share one clean-up, so it can run twice on the same controller.
 */
#include "HVWindowController.h"

#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVWindowControllerDelegate.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/ViewController.h"
#include "Platform/Foundation/Bundle.h"

namespace {

// Restores a flag or counter when the scope ends, also when a hook raises.
template<typename Value>
class Restore
{
public:
    // The new value is passed by copy, so it may be computed from the old one: with a counter at
    // 0, passing counter + 1 gives 1 inside the scope and 0 after it.
    Restore(Value &value, Value during)
        : _value(value)
        , _before(value)
    {
        _value = during;
    }
    ~Restore() { _value = _before; }

private:
    Value &_value;
    Value _before;
};

// The last dot-separated part of the main bundle's identifier, worked out once.
// Asked each time: the main bundle can be named after the first error (as tests do).
QString windowErrorDomain()
{
    // An identifier such as "a.b.Editor" gives "Editor"; one without a dot is returned whole.
    return platform::Bundle::main().bundleIdentifier().section(QLatin1Char('.'), -1);
}

// No widget of the window has the focus, and none gets it when the window is shown again.
void clearResponders(QWidget *window)
{
    if (!window)
        return;
    if (QWidget *focus = window->focusWidget())
        focus->clearFocus();
    // Only a platform window controller keeps an initial first responder; any other window just
    // loses its focus.
    if (auto *controller = qobject_cast<platform::WindowController *>(window))
        controller->setInitialFirstResponder(nullptr);
}

} // namespace

HVWindowController::HVWindowController()
{
    HVTrace(QStringLiteral(""));
    // The call is virtual, but during construction it reaches this class's version, so a subclass
    // has to set its own values itself.
    initValues();
}

HVWindowController::HVWindowController(const QString &windowNibName)
    : platform::WindowController(windowNibName)
{
    initValues();
}

HVWindowController::HVWindowController(HVWindowControllerDelegate *delegate)
{
    // The layout's name is asked of windowNibName() when the window is built, so subclasses
    // answer it from their class.
    initValues();
    // This has to follow initValues(), which clears the delegate.
    setDelegate(delegate);
    if (auto *document = dynamic_cast<platform::Document *>(delegate)) {
        // A document that no shared pointer holds, for instance one still in its constructor,
        // cannot be shared here and is then not set.
        if (const std::weak_ptr<platform::Object> shared = document->weak_from_this(); !shared.expired())
            setDocument(std::static_pointer_cast<platform::Document>(shared.lock()));
    }
}

HVWindowController::~HVWindowController()
{
    // A destructor may not raise: a controller that was opened and not closed is reported, and
    // still gives up what it registered, so that nothing calls it once it is gone.
    HVEnsure(_isClosed);
    // After a normal close() this is the second run, so each step in it must bear repeating.
    disposeResources();
    // The document goes last because disposeResources() still needs it to reach the undo manager.
    setDocument({});
}

void HVWindowController::initValues()
{
    // _isCanceled, _duringClose and the binding suspension count are not reset here, so they
    // survive dispose().
    setDelegate(nullptr);
    _isClosed = true;
    _hasWindow = false;
    _suspendUpdateSortOrderStack = 0;
    // This class leaves the state word at 0 until dispose; it records no thread.
    _disposingState = 0;
    _disposingAllocationThread = nullptr;
}

QString HVWindowController::windowNibName() const
{
    const QString name = platform::WindowController::windowNibName();
    // The name also picks the strings table for localisation, so a subclass without a name fails
    // here on those calls too.
    HVAssert(!name.isEmpty());
    return name;
}

void HVWindowController::loadNib()
{
    loadedWindow();
}

void HVWindowController::windowDidLoad()
{
    platform::WindowController::windowDidLoad();
    _hasWindow = false;
}

void HVWindowController::awakeFromNib()
{
    platform::WindowController::awakeFromNib();
    HVAssert(_isClosed);
    // setupBindings() marks the controller open while a subclass may still be adding bindings.
    // This flag keeps callbacks ignored until the last hook has returned.
    Restore opening(_isOpening, true);
    setupViews();
    setupLocalisation();
    setupBindings();
}

void HVWindowController::setupViews()
{
}

void HVWindowController::setupLocalisation()
{
    // A controller whose view is shown elsewhere has no loaded window, so only its view is
    // localised; it must have been given one by now.
    if (isWindowLoaded())
        HVApplicationLocalizer::localizeWindow(this, windowNibName(), &platform::Bundle::main());
    else
        HVApplicationLocalizer::localizeView(contentView(), windowNibName(), &platform::Bundle::main());
}

void HVWindowController::setupBindings()
{
    // This is the one place that opens the controller. If an override leaves out the base call,
    // close() returns at once and binding changes stay ignored.
    _isClosed = false;
}

void HVWindowController::teardownBindings()
{
    if (_isClosed)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for _isClosed == __objc_no");
    // Set here so that a second teardown, with no setupBindings() in between, fails the check
    // above.
    _isClosed = true;
}

QWidget *HVWindowController::currentContentView()
{
    // The central widget is looked up on first use and kept. The pointer turns null when the
    // widget is destroyed, so the next call looks again.
    if (!_contentView && isWindowLoaded())
        _contentView = centralWidget();
    return _contentView;
}

QWidget *HVWindowController::contentView()
{
    QWidget *contentView = currentContentView();
    if (!HVAssertNotNil(contentView))
        return nullptr;
    return contentView;
}

void HVWindowController::setContentView(QWidget *view)
{
    // When either check fails, the view stored before stays in place.
    if (!HVAssertNotNil(view) || !HVAssert(!(_isCanceled)))
        return;
    _contentView = view;
}

bool HVWindowController::isVisible()
{
    // Reads the stored view without looking up the central widget, so the answer is false until a
    // view has been stored.
    return _contentView && !_duringClose && platform::ViewController::viewHasWindow(_contentView);
}

void HVWindowController::orderWindowFront(QObject *)
{
    if (isWindowLoaded())
        makeKeyAndOrderFront();
}

void HVWindowController::startEditing()
{
}

void HVWindowController::finalizeEditing()
{
}

void HVWindowController::discardEditing()
{
    // Editing ends the same way in both cases here, so an override of finalizeEditing() also runs
    // on close().
    finalizeEditing();
}

bool HVWindowController::commitEditing()
{
    // The window is found through the view, since a side panel's view sits in a window other than
    // this controller.
    QWidget *view = currentContentView();
    QWidget *window = view ? view->window() : nullptr;
    if (!window || !window->focusWidget())
        return true;
    // Taking the focus ends the edit of the widget that has it (a line edit reports its text).
    window->focusWidget()->clearFocus();
    // False when something that reacted to the lost focus has given it to a widget of the window
    // again.
    const bool committed = !window->focusWidget();
    if (auto *controller = qobject_cast<platform::WindowController *>(window))
        controller->setInitialFirstResponder(nullptr);
    return committed;
}

bool HVWindowController::isClosedOrCanceled() const
{
    return _isClosed || _isCanceled || _duringClose;
}

bool HVWindowController::canClose()
{
    return true;
}

void HVWindowController::beginClose()
{
    // Nothing in this class clears the flag, so from here on binding changes are ignored and
    // isVisible() is false, even before close() runs.
    _duringClose = true;
}

void HVWindowController::updateSortOrderFor(platform::ArrayController *arrayController)
{
    // Nested calls count 1, 2 and back to 1, 0, so the inner call does not resume handling for the
    // outer one.
    Restore suspended(_suspendUpdateSortOrderStack, _suspendUpdateSortOrderStack + 1);
    if (arrayController)
        arrayController->rearrangeObjects();
}

void HVWindowController::setShouldHandleBindingChange(bool shouldHandle)
{
    // Calls must come in pairs, false first. After false, false, true the count is 1 and handling
    // is still suspended; an extra true leaves -1, which uses up the next false.
    if (shouldHandle)
        --_suspendBindingChangeStack;
    else
        ++_suspendBindingChangeStack;
}

bool HVWindowController::shouldHandleBindingChange(void *) const
{
    return _suspendUpdateSortOrderStack <= 0 && _suspendBindingChangeStack <= 0 && !_isOpening && !isClosedOrCanceled();
}

void HVWindowController::observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &,
                                                void *context)
{
    shouldHandleBindingChange(context);
}

void HVWindowController::close()
{
    // Covers a repeated close() as well as a controller whose window was never built.
    if (_isClosed)
        return;
    HVTrace(QStringLiteral(""));
    // Editing ends while the bindings are still up and before the delegate hears of the closing.
    discardEditing();
    if (HVWindowControllerDelegate *delegate = this->delegate())
        delegate->windowControllerWillClose(this);
    // Nothing sets _hasWindow, so the window itself stays open here.
    if (_hasWindow)
        platform::WindowController::close();

    QWidget *view = contentView();
    QWidget *window = view ? view->window() : nullptr;
    clearResponders(window);
    // The window may be another controller's that merely shows this view, so its default button is
    // dropped along with the focus.
    if (auto *controller = qobject_cast<platform::WindowController *>(window))
        controller->setDefaultButton(nullptr);

    teardownBindings();
    // dispose() checks this flag, so it is set even if an override of teardownBindings() did not
    // call the base.
    _isClosed = true;

    // Read before dispose(), which clears the delegate.
    HVWindowControllerDelegate *delegate = this->delegate();
    dispose();
    if (delegate)
        delegate->windowControllerDidClose(this);
}

void HVWindowController::cancel(QObject *)
{
    if (_isCanceled)
        return;
    // Set before closing, so that the teardown hooks and the delegate can tell a cancel from a
    // plain close through isCanceled().
    _isCanceled = true;
    close();
}

void HVWindowController::windowWillClose()
{
    clearResponders(this);
}

void HVWindowController::windowWillClose(const platform::Notification &)
{
    windowWillClose();
}

void HVWindowController::windowDidBecomeKey(const platform::Notification &)
{
}

platform::Error HVWindowController::errorWithDescription(const QString &description, const QString &recoverySuggestion)
{
    return userError(windowErrorDomain(), localizedStringForKey(description), localizedStringForKey(recoverySuggestion));
}

platform::Error HVWindowController::userError(const QString &domain, const QString &localizedDescription,
                                              const QString &localizedRecoverySuggestion)
{
    QVariantMap userInfo;
    // The test is for null, not empty: an empty description counts as given and is stored.
    if (!localizedDescription.isNull()) {
        userInfo.insert(platform::Error::LocalizedDescriptionKey, localizedDescription);
        if (!localizedRecoverySuggestion.isNull())
            userInfo.insert(platform::Error::LocalizedRecoverySuggestionKey, localizedRecoverySuggestion);
    }
    return platform::Error(domain, 0, userInfo);
}

void HVWindowController::presentErrorWithDescription(const QString &description, const QString &recoverySuggestion)
{
    platform::Application::presentError(errorWithDescription(description, recoverySuggestion),
                                        isWindowLoaded() ? this : nullptr);
}

QString HVWindowController::localizedStringForKey(const QString &key)
{
    // Null stays null, which lets userError() leave the missing text out of the error.
    if (key.isNull())
        return {};
    return HVApplicationLocalizer::localize(key, windowNibName());
}

void HVWindowController::dispose()
{
    HVAssert(_isClosed);
    disposeResources();
}

void HVWindowController::disposeResources()
{
    // From dispose() this reaches a subclass's override; from the destructor it reaches this
    // class's version.
    initValues();
    setDelegate(nullptr);
    // Undo actions recorded with this controller as target would otherwise be called after it is
    // gone.
    if (platform::Document *document = this->document(); document && document->hasUndoManager())
        document->undoManager()->removeAllActionsWithTarget(this);
    // This has to come after initValues(), which puts the state back to 0.
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(this), nullptr);
}
