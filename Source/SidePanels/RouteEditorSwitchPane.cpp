#include "RouteEditorSwitchPane.h"

#include "MRLayoutRoutePanelController.h"
#include "MRPanelEditorController.h"
#include "MRRoutingServiceController.h"
#include "MRPanelFactory.h"

#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "HVApplicationLocalizer.h"
#include "HVBackgroundView.h"
#include "HVDebug.h"
#include "HVViewStyle.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace RouteEditorSwitchPaneFile {

// The layout route editor lays out a new route, rather than changing one (its mode 1).
constexpr unsigned long LayoutNewRouteMode = 0;
// The switch bar's border after loading: along the top edge only.
constexpr unsigned SwitchBarTopBorderEdge = 32;

// The tables asked after the default one, in this order.
const QString RouteEditorStringsTable = QStringLiteral("MRRouteEditor");
const QString HelpStringsTable = QStringLiteral("HelpStrings");
const QString DocumentStringsTable = QStringLiteral("MyDocument");

// Window controllers keep their document weakly.
std::weak_ptr<platform::Document> switchPaneWeakDocument(platform::Document *document)
{
    if (!document)
        return {};
    return std::static_pointer_cast<platform::Document>(document->weak_from_this().lock());
}

template<typename Controller>
bool isOpen(const std::shared_ptr<Controller> &controller)
{
    return controller && !controller->isClosed();
}

// Carries the user's choice on the refusal's sheet to the pane while the pane is there: the sheet
// may outlive the pane, which must not be kept alive or reached after it has gone.
class RecoveryForwarder : public platform::ErrorRecoveryAttempter
{
public:
    explicit RecoveryForwarder(RouteEditorSwitchPane *pane)
        : _pane(pane)
    {
    }
    bool attemptRecoveryFromError(const platform::Error &error, qsizetype optionIndex) override
    {
        return _pane && _pane->attemptRecoveryFromError(error, optionIndex);
    }

private:
    QPointer<RouteEditorSwitchPane> _pane;
};

} // namespace RouteEditorSwitchPaneFile

using namespace RouteEditorSwitchPaneFile;

RouteEditorSwitchPane::RouteEditorSwitchPane()
    : MRSwitchPanelController(NibName, &platform::Bundle::main())
{
}

RouteEditorSwitchPane::~RouteEditorSwitchPane()
{
    // The editors report to this pane; they must not reach it once it is gone.
    if (_worldController)
        _worldController->setDelegate(nullptr);
    if (_localController)
        _localController->setDelegate(nullptr);
    // The view of the editor not shown has no parent that would take it along.
    for (const QPointer<QWidget> &view : std::as_const(_editorViews)) {
        if (view && !view->parentWidget())
            delete view.data();
    }
}

void RouteEditorSwitchPane::loadView()
{
    // Texts are keys; the localisation of the view replaces them.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *switchBar = new HVBackgroundView(this);
    switchBar->setObjectName(QStringLiteral("routeEditorSwitchBar"));
    auto *buttons = new QHBoxLayout(switchBar);
    buttons->setContentsMargins(6, 4, 6, 4);
    buttons->setSpacing(4);
    const auto makeButton = [&](const QString &key, unsigned long tag) {
        auto *button = new QPushButton(key, switchBar);
        button->setObjectName(key);
        button->setCheckable(true);
        button->setProperty("tag", qulonglong(tag));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button);
        // The pane decides the buttons' states; a click must not flip one on its own.
        QObject::connect(button, &QPushButton::clicked, this, [this, button] { togglePanelView(button); });
        return button;
    };
    _worldButton = makeButton(QStringLiteral("worldButton"), WorldPanelIndex);
    _localButton = makeButton(QStringLiteral("localButton"), LocalPanelIndex);
    auto *contentArea = new QWidget(this);
    contentArea->setObjectName(QStringLiteral("routeEditorContentArea"));
    layout->addWidget(switchBar);
    layout->addWidget(contentArea, 1);
    setSwitchBar(switchBar);
    setContentArea(contentArea);
    setView(this);
}

void RouteEditorSwitchPane::viewDidLoad()
{
    MRSwitchPanelController::viewDidLoad();
    if (_worldButton)
        _worldButton->setChecked(true);
    if (_localButton)
        _localButton->setChecked(false);
    // The pane sits at the top of the column: its bar needs no border below.
    if (HVBackgroundView *bar = switchBar()) {
        bar->setGradientType(1);
        bar->setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
        bar->setBorderWidth(1.0);
        bar->setBorderEdges(SwitchBarTopBorderEdge);
    }
}

QString RouteEditorSwitchPane::localizedStringForKey(const QString &key)
{
    QString text = MRSwitchPanelController::localizedStringForKey(key);
    for (const QString &table : {RouteEditorStringsTable, HelpStringsTable, DocumentStringsTable}) {
        if (text != key)
            break;
        text = HVApplicationLocalizer::localize(key, table);
    }
    return text;
}

// ---- The editors ----

MRRoutingServiceController *RouteEditorSwitchPane::worldController() const
{
    return _worldController.get();
}

MRLayoutRoutePanelController *RouteEditorSwitchPane::localController() const
{
    return _localController.get();
}

bool RouteEditorSwitchPane::hasDocument() const
{
    return hvdebug::checkNil(document(), false, "self.document", "", HV_CHECK_SITE(true));
}

void RouteEditorSwitchPane::installWorldController()
{
    if (!hasDocument())
        return;
    // The editor shows its view in the content area, which the view holds.
    view();
    if (!_worldController)
        _worldController = MRPanelEditorController::paneControllerWithDelegate<MRRoutingServiceController>(this);
    _worldController->setDocument(switchPaneWeakDocument(document()));
    _worldController->open(nullptr);
}

bool RouteEditorSwitchPane::makeLocalController()
{
    if (_localController)
        return true;
    const auto factory = MRPanelFactory::factory();
    _localController = factory ? factory->layoutRoutePanelControllerWithDelegate(this) : nullptr;
    if (_localController)
        return true;
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.messages->showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
    return false;
}

void RouteEditorSwitchPane::installLocalController()
{
    if (!hasDocument() || !makeLocalController())
        return;
    view();
    _localController->setDocument(document());
    _localController->setMode(LayoutNewRouteMode);
    _localController->open(nullptr);
}

void RouteEditorSwitchPane::installContentView(QWidget *view)
{
    if (view && !_editorViews.contains(view))
        _editorViews.append(view);
    MRSwitchPanelController::installContentView(view);
}

MRPanelEditorController *RouteEditorSwitchPane::shownEditor()
{
    QObject *shown = viewControllerForPanelIndex(currentPanelIndex());
    if (!shown)
        return nullptr;
    if (shown == static_cast<QObject *>(_worldController.get()))
        return _worldController.get();
    if (shown == static_cast<QObject *>(_localController.get()))
        return _localController.get();
    return nullptr;
}

QObject *RouteEditorSwitchPane::viewControllerForPanelIndex(unsigned long index)
{
    switch (index) {
    case WorldPanelIndex:
        return _worldController.get();
    case LocalPanelIndex:
        return _localController.get();
    default:
        return MRSwitchPanelController::viewControllerForPanelIndex(index);
    }
}

// ---- Switching ----

void RouteEditorSwitchPane::showWorldPanel(QObject *)
{
    showPanel(WorldPanelIndex);
}

void RouteEditorSwitchPane::showLocalPanel(QObject *)
{
    showPanel(LocalPanelIndex);
}

void RouteEditorSwitchPane::showPanel(unsigned long index)
{
    const MRPanelEditorController *shown = shownEditor();
    if (shown && !shown->isClosed() && currentPanelIndex() != index) {
        // Another editor is on show: leaving it must not lose its edit unasked.
        if (!canTogglePanelViewToIndex(index))
            index = currentPanelIndex();
        else
            installControllerForPanelIndex(index);
    } else if (index == LocalPanelIndex) {
        installLocalController();
        // Without a local editor the pane is not left empty.
        if (!_localController && !isOpen(_worldController))
            installWorldController();
    } else {
        installWorldController();
    }
    updateForPanel(index);
}

void RouteEditorSwitchPane::showDefaultPanel(QObject *)
{
    const qint64 stored = platform::UserDefaults::standard().integerForKey(DefaultPanelIndexKey);
    const bool valid = stored >= 0 && isValidPanelIndex(static_cast<unsigned long>(stored));
    // Another window may have stored the other panel while this pane shows an edit: the panel
    // is shown as the document's other commands show theirs.
    showPanel(valid ? static_cast<unsigned long>(stored) : WorldPanelIndex);
}

void RouteEditorSwitchPane::installControllerForPanelIndex(unsigned long index)
{
    switch (index) {
    case LocalPanelIndex:
        // Made first: the routing-service edit is not discarded for an editor that cannot come.
        if (!makeLocalController())
            return;
        if (_worldController) {
            if (!_worldController->canClose()) {
                hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("#ensure failed for [_worldController canClose]"));
                return;
            }
            _worldController->discardEditing();
        }
        installLocalController();
        break;
    case WorldPanelIndex:
        if (_localController) {
            if (!_localController->canClose()) {
                hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("#ensure failed for [_localController canClose]"));
                return;
            }
            _localController->discardEditing();
        }
        installWorldController();
        break;
    default:
        HVAssertSwitch(index);
        break;
    }
}

platform::Error RouteEditorSwitchPane::cannotSwitchErrorForIndex(unsigned long index)
{
    QVariantMap info;
    info.insert(platform::Error::LocalizedDescriptionKey,
                localizedStringForKey(QStringLiteral("canNotSwitchWhileDuringEditMode")));
    info.insert(platform::Error::LocalizedRecoverySuggestionKey,
                localizedStringForKey(QStringLiteral("discardEditRecoverySuggestion")));
    info.insert(platform::Error::LocalizedRecoveryOptionsKey,
                QStringList{localizedStringForKey(QStringLiteral("cancel")),
                            localizedStringForKey(QStringLiteral("discard"))});
    const platform::ErrorRecoveryAttempterPtr attempter = std::make_shared<RecoveryForwarder>(this);
    _pendingRefusal = attempter;
    info.insert(platform::Error::RecoveryAttempterKey, QVariant::fromValue(attempter));
    info.insert(TargetPanelIndexKey, QVariant::fromValue(qulonglong(index)));
    return platform::Error(ErrorDomain, CannotSwitchDuringEditError, info);
}

bool RouteEditorSwitchPane::canTogglePanelViewToIndex(unsigned long index)
{
    // The user is not offered to discard an edit for an editor that cannot come.
    if (index == LocalPanelIndex && !makeLocalController())
        return false;
    MRPanelEditorController *shown = shownEditor();
    if (!shown || shown->canClose())
        return true;
    // One question at a time: a command may ask more than once before it gives up, and the
    // sheet still up already asks it.
    if (!_pendingRefusal.expired())
        return false;
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.document->presentError(cannotSwitchErrorForIndex(index));
    return false;
}

bool RouteEditorSwitchPane::attemptRecoveryFromError(const platform::Error &error, qsizetype optionIndex)
{
    // Answered: the next refusal asks again.
    if (error.recoveryAttempter() == _pendingRefusal.lock())
        _pendingRefusal.reset();
    if (optionIndex != DiscardRecoveryOption || error.domain() != ErrorDomain
        || error.code() != CannotSwitchDuringEditError)
        return false;
    // A sheet answered after the pane has closed has nothing left to discard.
    if (isClosed())
        return false;
    if (MRPanelEditorController *shown = shownEditor())
        shown->discardEditing();
    const QVariant target = error.userInfo().value(TargetPanelIndexKey);
    const unsigned long index = target.isValid() ? static_cast<unsigned long>(target.toULongLong()) : WorldPanelIndex;
    if (isValidPanelIndex(index)) {
        installControllerForPanelIndex(index);
        updateForPanel(index);
    }
    return true;
}

void RouteEditorSwitchPane::updateForPanel(unsigned long index)
{
    // A panel whose editor could not be made or opened is not shown: the buttons stay on the
    // one that is.
    if (isValidPanelIndex(index)) {
        const bool open = index == WorldPanelIndex ? isOpen(_worldController) : isOpen(_localController);
        if (!open)
            index = currentPanelIndex();
    }
    MRSwitchPanelController::updateForPanel(index);
    const unsigned long current = currentPanelIndex();
    for (auto [button, panel] : {std::pair{_worldButton.data(), WorldPanelIndex}, std::pair{_localButton.data(), LocalPanelIndex}}) {
        if (!button)
            continue;
        button->setChecked(current == panel);
        button->setDown(false);
    }
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setInteger(static_cast<qint64>(current), DefaultPanelIndexKey);
    defaults.synchronize();
}

// ---- Closing ----

void RouteEditorSwitchPane::windowControllerWillClose(HVWindowController *)
{
}

void RouteEditorSwitchPane::windowControllerDidClose(HVWindowController *controller)
{
    // Closing the pane tells the document, which may let the pane go: the pane and its editors
    // stay until this call is done.
    const auto self = weak_from_this().lock();
    const auto world = _worldController;
    const auto local = _localController;
    if (controller && controller == world.get()) {
        if (isOpen(local))
            local->close();
    } else if (controller && controller == static_cast<HVWindowController *>(local.get())) {
        if (isOpen(world))
            world->close();
    }
    // The nested notifications of the closes above come here too and find the work done.
    if (!isOpen(world) && !isOpen(local))
        closeView(nullptr);
}

void RouteEditorSwitchPane::closeView(QObject *sender)
{
    // The editors' closes come back here, and the pane's own close tells the document, which
    // may let the pane go: the pane and its editors stay until this call is done.
    const auto self = weak_from_this().lock();
    const auto world = _worldController;
    const auto local = _localController;
    if (isOpen(local)) {
        local->discardEditing();
        local->close();
    }
    if (isOpen(world)) {
        world->discardEditing();
        world->close();
    }
    MRSwitchPanelController::closeView(sender);
}

void RouteEditorSwitchPane::dispose()
{
    MRSwitchPanelController::dispose();
    // An editor's close can be what disposes the pane, and that editor is still in its close:
    // the editors are let go with the pane itself. From now on they report to no one.
    for (MRPanelEditorController *editor :
         {static_cast<MRPanelEditorController *>(_worldController.get()),
          static_cast<MRPanelEditorController *>(_localController.get())}) {
        if (!editor)
            continue;
        editor->setDelegate(nullptr);
        if (!editor->isClosed())
            editor->close();
    }
}
