/*
 * Runs a view controller's life cycle as three flags: closed, cancelled and visible. Loading from
 * a nib localises the view and then sets up bindings; opening or appearing clears the closed flag.
 * Closing and cancelling both go through new_close, which ends in dispose. User errors are built
 * with texts localised through the controller and shown on its window.
 */
#include "HVViewControllerMRV.h"

#include "HVApplicationLocalizer.h"
#include "HVWindowController.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Bundle.h"

namespace {

// The last dot-separated part of the main bundle's identifier, asked each time: the main bundle
// can be named after the first error (as tests do).
QString errorDomain()
{
    // Section -1 counts from the end: "org.sample.Tool" gives "Tool", and an identifier without a
    // dot is returned whole.
    return platform::Bundle::main().bundleIdentifier().section(QLatin1Char('.'), -1);
}

} // namespace

HVViewControllerMRV::HVViewControllerMRV(QWidget *parent)
    : platform::ViewController(parent)
{
    flush();
    // During construction this call reaches this class's version, not a subclass override.
    initValues();
}

HVViewControllerMRV::HVViewControllerMRV(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent)
    : platform::ViewController(nibName, nibBundle, parent)
{
    flush();
    initValues();
}

HVViewControllerMRV::HVViewControllerMRV(WithView, QWidget *view, QWidget *parent)
    : HVViewControllerMRV(parent)
{
    setView(view);
}

HVViewControllerMRV::~HVViewControllerMRV() = default;

void HVViewControllerMRV::initValues()
{
    _isClosed = true;
}

void HVViewControllerMRV::awake()
{
}

void HVViewControllerMRV::awakeFromNib()
{
    platform::ViewController::awakeFromNib();
    // Texts are localised before the bindings are set up, so an override of setupBindings finds a
    // localised view.
    viewDidLoad();
    setupBindings();
}

void HVViewControllerMRV::viewDidLoad()
{
    HVApplicationLocalizer::localizeView(view(), this);
}

void HVViewControllerMRV::setupBindings()
{
}

void HVViewControllerMRV::teardownBindings()
{
}

void HVViewControllerMRV::open(QObject *)
{
    _isClosed = false;
    // Clears the mark of an earlier cancel; viewDidAppear leaves it as it is.
    _isCancelled = false;
}

void HVViewControllerMRV::viewWillAppear(bool)
{
}

void HVViewControllerMRV::viewDidAppear(bool)
{
    _isVisible = true;
    _isClosed = false;
}

void HVViewControllerMRV::viewWillDisappear(bool)
{
    _isVisible = false;
}

void HVViewControllerMRV::viewDidDisappear(bool)
{
}

void HVViewControllerMRV::new_close(QObject *)
{
    // dispose calls this again, so overrides of teardownBindings must tolerate running twice in
    // one close.
    teardownBindings();
    _isClosed = true;
    _isVisible = false;
    dispose();
}

void HVViewControllerMRV::closeView(QObject *sender)
{
    new_close(sender);
}

void HVViewControllerMRV::cancel(QObject *sender)
{
    // Set before closing, so that teardownBindings and dispose overrides can already tell a cancel
    // from a plain close; dispose keeps the flag.
    _isCancelled = true;
    new_close(sender);
}

void HVViewControllerMRV::didCloseViewController(HVViewControllerMRV *)
{
}

bool HVViewControllerMRV::isVisibleView(const QWidget *view) const
{
    // Depends on the given view having a window, not on the _isVisible flag.
    return viewHasWindow(view);
}

platform::Error HVViewControllerMRV::errorWithDescription(const QString &description, const QString &recoverySuggestion)
{
    return HVWindowController::userError(errorDomain(), HVStringLocalizer::localize(description, this),
                                         HVStringLocalizer::localize(recoverySuggestion, this));
}

void HVViewControllerMRV::presentErrorWithDescription(const QString &description, const QString &recoverySuggestion)
{
    platform::Application::presentError(errorWithDescription(description, recoverySuggestion), window());
}

QString HVViewControllerMRV::localizedStringForKey(const QString &key)
{
    return HVApplicationLocalizer::localize(key);
}

void HVViewControllerMRV::dispose()
{
    teardownBindings();
    _isClosed = true;
    _isVisible = false;
    _parentViewController = nullptr;
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(this), nullptr);
}
