/*
 * Runs a side pane that hosts two panels, one for finding and downloading routes and one for
 * uploading them, behind a bar with two buttons. A button click goes through the base class's
 * panel switching, which relies on the index-based overrides here to install a controller, hand it
 * out and refresh the buttons. Controllers are created on first use, kept for later openings and
 * given the pane's current document weakly. The pane is also their delegate, so closing one panel
 * closes the other and finally the pane itself.
 */
#include "RouteExchangeSwitchPanel.h"

#include "RouteCourseUploadController.h"

#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "ImportExport/MRSidePanelFactory.h"
#include "RouteCourseImportController.h"
#include "HVApplicationLocalizer.h"

#include "HVBackgroundView.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Bundle.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace RouteExchangeSwitchPanelFile {

// The panels keep their document weakly, as window controllers do.
std::weak_ptr<platform::Document> weakDocument(platform::Document *document)
{
    if (!document)
        return {};
    // Locking the weak reference yields an empty pointer when no shared_ptr owns the document,
    // where shared_from_this() would throw. The shared pointer made here is temporary, so the
    // caller gains no ownership.
    return std::static_pointer_cast<platform::Document>(document->weak_from_this().lock());
}

} // namespace RouteExchangeSwitchPanelFile

using RouteExchangeSwitchPanelFile::weakDocument;

RouteExchangeSwitchPanel::RouteExchangeSwitchPanel()
    : MRSwitchPanelController(NibName, &platform::Bundle::main())
{
}

QPushButton *RouteExchangeSwitchPanel::importButton() const
{
    return _importButton;
}

QPushButton *RouteExchangeSwitchPanel::uploadButton() const
{
    return _uploadButton;
}

RouteExchangeSwitchPanel::~RouteExchangeSwitchPanel()
{
    // The panels report to this pane; they must not reach it once it is gone.
    if (_uploadController)
        _uploadController->setDelegate(nullptr);
    if (_downloadController)
        _downloadController->setDelegate(nullptr);
}

template<typename Controller>
bool RouteExchangeSwitchPanel::isOpen(const std::shared_ptr<Controller> &controller)
{
    // A controller that was never created counts as not open, so callers need no null check of
    // their own.
    return controller && !controller->isClosed();
}

void RouteExchangeSwitchPanel::loadView()
{
    // Texts are keys of the strings table of the same name; the localisation replaces them.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *switchBar = new HVBackgroundView(this);
    auto *buttons = new QHBoxLayout(switchBar);
    buttons->setContentsMargins(6, 3, 6, 3);
    _importButton = new QPushButton(QStringLiteral("importButton"), switchBar);
    _uploadButton = new QPushButton(QStringLiteral("uploadButton"), switchBar);
    for (QPushButton *button : {_importButton.data(), _uploadButton.data()}) {
        button->setCheckable(true);
        buttons->addWidget(button);
    }
    auto *contentArea = new QWidget(this);
    layout->addWidget(switchBar);
    layout->addWidget(contentArea, 1);
    setSwitchBar(switchBar);
    setContentArea(contentArea);
    // Each button carries its panel's index in the "tag" property, so both can be passed to the
    // same togglePanelView().
    _importButton->setProperty("tag", qulonglong(DownloadPanelIndex));
    _uploadButton->setProperty("tag", qulonglong(UploadPanelIndex));
    // The base switches panels and tells updateForPanel(), which sets the buttons' states; a
    // click must not flip a button on its own.
    QObject::connect(_importButton, &QPushButton::clicked, this, [this] { togglePanelView(_importButton); });
    QObject::connect(_uploadButton, &QPushButton::clicked, this, [this] { togglePanelView(_uploadButton); });
    setView(this);
}

QString RouteExchangeSwitchPanel::localizedStringForKey(const QString &key)
{
    return HVApplicationLocalizer::localize(key, NibName);
}

// Only controllers that already exist are updated here; one created later picks up document() when
// it is installed. A null document leaves them with an empty weak pointer.
void RouteExchangeSwitchPanel::setDocument(platform::Document *document)
{
    MRSwitchPanelController::setDocument(document);
    if (_downloadController)
        _downloadController->setDocument(weakDocument(document));
    if (_uploadController)
        _uploadController->setDocument(weakDocument(document));
}

void RouteExchangeSwitchPanel::viewDidLoad()
{
    MRSwitchPanelController::viewDidLoad();
    // The initial button states match the download panel opened just below.
    _importButton->setChecked(true);
    _uploadButton->setChecked(false);
    installDownloadController();
}

void RouteExchangeSwitchPanel::installDownloadController()
{
    HVTrace(QString());
    if (!_downloadController) {
        // The search panel comes from the side-panel factory, as the document's own does.
        const auto factory = MRSidePanelFactory::factory();
        // If there is no factory or it returns nothing, the pointer stays null, nothing is opened,
        // and the next call tries again. The document passed here as delegate is replaced by this
        // pane further down.
        _downloadController = factory ? factory->routeCourseImportControllerWithDelegate(document()) : nullptr;
        if (!_downloadController)
            return;
        // It reports to this pane, which closes the upload panel along with it.
        _downloadController->HVWindowController::setDelegate(this);
        _downloadController->setDocument(weakDocument(document()));
    }
    _downloadController->open(this);
}

void RouteExchangeSwitchPanel::installUploadController()
{
    HVTrace(QString());
    if (!_uploadController) {
        _uploadController = std::make_shared<RouteCourseUploadController>(this);
        _uploadController->setDocument(weakDocument(document()));
    }
    // Runs on every call, so an existing controller that was closed is opened again rather than
    // rebuilt.
    _uploadController->open(this);
}

void RouteExchangeSwitchPanel::showUploadPanel(QObject *)
{
    // Installing comes first so that viewControllerForPanelIndex() has a controller to return for
    // the upload index during the update.
    installUploadController();
    updateForPanel(UploadPanelIndex);
}

// The result is null until the panel has been installed. The pane keeps ownership, so callers must
// not delete it.
QObject *RouteExchangeSwitchPanel::viewControllerForPanelIndex(unsigned long index)
{
    switch (index) {
    case DownloadPanelIndex:
        return _downloadController.get();
    case UploadPanelIndex:
        return _uploadController.get();
    default:
        return MRSwitchPanelController::viewControllerForPanelIndex(index);
    }
}

void RouteExchangeSwitchPanel::installControllerForPanelIndex(unsigned long index)
{
    if (index == DownloadPanelIndex)
        installDownloadController();
    else if (index == UploadPanelIndex)
        installUploadController();
}

void RouteExchangeSwitchPanel::updateForPanel(unsigned long index)
{
    MRSwitchPanelController::updateForPanel(index);
    // The states come from currentPanelIndex(), read after the base has run, not from the
    // argument. If it equals UploadPanelIndex, the import button is unchecked and the upload
    // button checked. The null checks cover calls made before loadView() has built the buttons.
    if (_importButton)
        _importButton->setChecked(currentPanelIndex() == DownloadPanelIndex);
    if (_uploadButton)
        _uploadButton->setChecked(currentPanelIndex() == UploadPanelIndex);
}

void RouteExchangeSwitchPanel::closeView(QObject *sender)
{
    if (isOpen(_uploadController))
        _uploadController->close();
    // Tested only now, because closing the upload panel can already have closed this one through
    // windowControllerDidClose().
    if (isOpen(_downloadController))
        _downloadController->close();
    MRSwitchPanelController::closeView(sender);
}

void RouteExchangeSwitchPanel::windowControllerWillClose(HVWindowController *)
{
}

void RouteExchangeSwitchPanel::windowControllerDidClose(HVWindowController *controller)
{
    if (!controller)
        return;
    // One panel closed by the user takes the other along; the pane goes with the last.
    if (controller == _downloadController.get()) {
        // The isOpen() test ends the mutual closing: when the second panel reports its own close,
        // the first is already closed and is not closed again.
        if (isOpen(_uploadController))
            _uploadController->close();
    } else if (controller == _uploadController.get()) {
        if (isOpen(_downloadController))
            _downloadController->close();
    }
    // Calls the base version directly, since both panels are already closed and the override would
    // only check them again. A panel that was never created does not hold the pane open.
    if (!isOpen(_downloadController) && !isOpen(_uploadController))
        MRSwitchPanelController::closeView(nullptr);
}
