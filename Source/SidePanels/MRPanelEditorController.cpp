/*
 * Gives side panels their shared life: loading a layout, handing its view to the delegate, running
 * named actions, and keeping a toolbar over the map view. Actions are looked up by name in a table
 * that the constructor starts and subclasses extend through registerAction. The map view and the
 * model controller are fetched through the document at each call and not stored, so they can be
 * null whenever there is no route document. The toolbar refers back to the panel without owning
 * it, so it has to be detached before the panel is destroyed.
 */
#include "MRPanelEditorController.h"

#include "MRContentViewHost.h"
#include "MREditorControllerRemoving.h"
#include "MREditorPaneHost.h"
#include "HVWindowControllerDelegate.h"

#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "Platform/AppKit/Application.h"
#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "MRModelController.h"
#include "UXDispatchingAlertView.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Bundle.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <cmath>

namespace {

// A toolbar delegate that is the panel itself: the toolbar does not own its delegate, and the
// panel takes itself off the toolbar before it goes.
std::shared_ptr<HVActionToolbarDelegate> unownedDelegate(HVActionToolbarDelegate *delegate)
{
    // The aliasing constructor with an empty owner yields a pointer that is not null but has no
    // reference count, so dropping the last copy deletes nothing. Whoever holds it must let it go
    // before the panel is destroyed.
    return std::shared_ptr<HVActionToolbarDelegate>(std::shared_ptr<HVActionToolbarDelegate>(), delegate);
}

} // namespace

MRPanelEditorController::MRPanelEditorController(HVWindowControllerDelegate *delegate)
    : HVWindowController(delegate)
{
    // The handlers capture a bare this, which holds because they live in the panel's own table.
    // open and advance are virtual, so a subclass's override runs without being registered again.
    registerAction(OpenAction, [this](QObject *sender) { open(sender); });
    registerAction(AdvanceAction, [this](QObject *sender) { advance(sender); });
    registerAction(ShowHelpForHelpButtonAction, [this](QObject *sender) { showHelpForHelpButton(sender); });
}

MRPanelEditorController::~MRPanelEditorController()
{
    // The toolbar may outlive the panel, and this is the last chance to clear its unowned delegate
    // pointer.
    disposeToolbar();
}

// ---- Opening and closing ----

void MRPanelEditorController::open(QObject *)
{
    installContentView();
}

void MRPanelEditorController::installContentView()
{
    if (!isWindowLoaded())
        loadNib();
    QWidget *view = contentView();
    if (!view)
        return;
    HVWindowControllerDelegate *delegate = this->delegate();
    // A pane host is tried first, so a delegate that is both kinds of host only gets
    // showEditorPane. A delegate that is neither leaves the view loaded but not shown.
    if (auto *paneHost = dynamic_cast<MREditorPaneHost *>(delegate))
        paneHost->showEditorPane(view);
    else if (auto *contentHost = dynamic_cast<MRContentViewHost *>(delegate))
        contentHost->installContentView(view);
    // Building the layout has opened the panel (its bindings are set up).
}

void MRPanelEditorController::installPanel(QWidget *panel)
{
    if (!panel) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("Invalid parameter not satisfying: %1").arg(QStringLiteral("panel")));
        // A null panel is reported and the present content view stays as it is.
        return;
    }
    setContentView(panel);
    installContentView();
}

void MRPanelEditorController::advance(QObject *)
{
}

void MRPanelEditorController::close()
{
    beginClose();
    // The delegate and the document are told before the base class closes, since both steps still
    // need to reach them from the panel.
    if (auto *tracking = dynamic_cast<MREditorControllerRemoving *>(delegate()))
        tracking->removeEditorController(this);
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->setPreviewRoute(nullptr);
    HVWindowController::close();
}

void MRPanelEditorController::dispose()
{
    if (_disposingState == HVDisposingStateDisposed)
        return;
    // removeActionToolbar finds the map view through the document, so it runs ahead of the base
    // class's disposal.
    removeActionToolbar();
    HVWindowController::dispose();
}

// ---- Action toolbar ----

HVActionToolbar *MRPanelEditorController::toolbarView() const
{
    return _toolbarView.data();
}

void MRPanelEditorController::reloadActionToolbar(HVActionToolbar *)
{
}

bool MRPanelEditorController::validateUserInterfaceItem(HVActionToolbarItem *)
{
    return false;
}

void MRPanelEditorController::validateActionToolbar()
{
    if (_toolbarView)
        _toolbarView->validateToolbarItems();
}

void MRPanelEditorController::installActionToolbar()
{
    // Each call builds a new toolbar, so the previous one is emptied and detached first. Otherwise
    // it would keep the panel as its delegate after _toolbarView has moved on.
    if (_toolbarView)
        _toolbarView->removeAllToolbarItems();
    disposeToolbar();
    auto *toolbar = new HVActionToolbar(QRectF());
    toolbar->setDelegate(unownedDelegate(this));
    _toolbarView = toolbar;
    if (MapView *mapView = this->mapView())
        mapView->toolbar().installToolbar(toolbar);
    // Loaded last, when the delegate that supplies the items is set and the toolbar has its place
    // in the map view.
    toolbar->reloadData();
}

void MRPanelEditorController::removeActionToolbar()
{
    if (!_toolbarView)
        return;
    _toolbarView->removeAllToolbarItems();
    MapView *mapView = this->mapView();
    // The map view is cleared only while it still holds this toolbar. If it has since taken
    // another panel's toolbar, installing nullptr would remove that one instead.
    if (mapView && _toolbarView->parentWidget() == mapView)
        mapView->toolbar().installToolbar(nullptr); // the map view lets the toolbar go
    else
        disposeToolbar();
    _toolbarView = nullptr;
}

void MRPanelEditorController::disposeToolbar()
{
    if (!_toolbarView)
        return;
    // Cleared before the deletion, because deleteLater only takes effect once the event loop runs
    // and the panel may be gone by then.
    _toolbarView->setDelegate(nullptr);
    // The map view owns a toolbar it shows and lets it go when it shows another.
    if (!_toolbarView->parentWidget())
        _toolbarView->deleteLater();
    _toolbarView = nullptr;
}

// ---- Actions and menus ----

void MRPanelEditorController::registerAction(const QString &action, std::function<void(QObject *)> handler)
{
    // Inserting under a name already in the table replaces its handler, so a subclass can redefine
    // an action registered by the constructor here.
    _actions.insert(action, std::move(handler));
}

bool MRPanelEditorController::respondsToAction(const QString &action) const
{
    return _actions.contains(action);
}

void MRPanelEditorController::performAction(const QString &action, QObject *sender)
{
    // An unknown name yields an empty function, which tests false, so the call does nothing. The
    // handler is a copy, so it stays valid even if it changes the table while running.
    if (const auto handler = _actions.value(action))
        handler(sender);
}

bool MRPanelEditorController::validateMenuItem(QAction *item)
{
    const QString action = platform::ResponderChain::itemAction(item);
    const platform::ActionTarget target = platform::ResponderChain::itemTarget(item);
    // An item with its own target is judged by that target alone; the panel's table is not
    // consulted even if it has the action.
    if (target)
        return target.respondsToAction(action);
    return respondsToAction(action);
}

void MRPanelEditorController::showHelpForHelpButton(QObject *sender)
{
    const platform::ActionTarget delegate(platform::Application::delegate());
    if (delegate && delegate.respondsToAction(ShowHelpForHelpButtonAction))
        delegate.performAction(ShowHelpForHelpButtonAction, sender);
}

bool MRPanelEditorController::presentError(const platform::Error &error)
{
    const MRRouteDocumentInterfaces document = routeDocument();
    return document && document.document->presentError(error);
}

void MRPanelEditorController::showAlertWithMessage(const QString &messageKey)
{
    // The message key "NoRoute", for example, is paired with the detail key "NoRouteDetail", so a
    // strings table needs both.
    const QString detailKey = QStringLiteral("%1Detail").arg(messageKey);
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(HVStringLocalizer::localize(messageKey, this),
                                                                  HVStringLocalizer::localize(detailKey, this));
    alert->addDefaultButtonWithTitle(QStringLiteral("OK"));
    alert->showModalForWindow(nullptr);
}

void MRPanelEditorController::updateLayoutDependencyForTextView(QLabel *textView, QWidget *alignView, unsigned layout)
{
    if (!HVAssert(layout == ViewMaxYMargin) || !HVAssertNotNil(textView))
        return;
    // A label without the property gives an invalid variant, which converts to 0 and so counts as
    // RegularControlSize.
    const unsigned controlSize = textView->property("controlSize").toUInt();
    if (!HVAssert(controlSize != MiniControlSize))
        return;
    QFont font = textView->font();
    // Small labels are measured at 11 points, others at the application's label size without its
    // fraction, so 13.5 becomes 13. The font is a copy used for measuring; the label's own font is
    // not changed.
    font.setPointSizeF(controlSize == SmallControlSize ? 11.0
                                                       : std::trunc(QApplication::font("QLabel").pointSizeF()));
    const QRect oldFrame = textView->geometry();
    // The height of 0 is no limit: with word wrap the text is broken at the width and the returned
    // rectangle grows as tall as the lines need.
    const QRect used = QFontMetrics(font).boundingRect(QRect(0, 0, oldFrame.width(), 0),
                                                       Qt::TextWordWrap | Qt::AlignLeft, textView->text());
    const int newHeight = used.height() + 2;
    // Widget coordinates grow downwards: the top edge stays where it is.
    textView->setGeometry(oldFrame.x(), oldFrame.y(), oldFrame.width(), newHeight);
    if (alignView) {
        // The view below keeps its bottom edge; its top follows the label's.
        const int delta = newHeight - oldFrame.height();
        const QRect below = alignView->geometry();
        alignView->setGeometry(below.x(), below.y() + delta, below.width(), below.height() - delta);
    }
}

// ---- The document ----

MRRouteDocumentInterfaces MRPanelEditorController::routeDocument() const
{
    return MRRouteDocumentInterfaces(document());
}

std::shared_ptr<MRModelController> MRPanelEditorController::modelController() const
{
    const MRRouteDocumentInterfaces document = routeDocument();
    return document ? document.model->modelController() : nullptr;
}

MapView *MRPanelEditorController::mapView() const
{
    const MRRouteDocumentInterfaces document = routeDocument();
    return document ? document.map->mapView() : nullptr;
}

void MRPanelEditorController::setupLocalisation()
{
    HVWindowController::setupLocalisation();
    // Texts the panel answers itself take precedence over its table.
    if (QWidget *view = contentView())
        HVApplicationLocalizer::localizeView(view, this);
}
