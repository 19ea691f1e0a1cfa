/*
 * Lets the user pick the service that supplies the map tiles and override that service's base
 * address. Both choices live in the user defaults; the pop-up and the address field are only views
 * of them, refilled by the synchronize methods. Each menu item carries its service, and the chosen
 * item decides which defaults key the address field reads and writes. A changed choice is stored
 * first, then the map is reloaded and the tile cache folder removed. The panel also holds one
 * notification observation on the map view, which has to be released before the panel goes.
 */
#include "MapSettingsPanelController.h"

#include "Converter/OpenStreetMapServer.h"
#include "Converter/WMSService.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVFileManager.h"
#include "AbstractGeoSource.h"
#include "GeoServiceSettings.h"

#include "Platform/AppKit/PopUpButton.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Lets a QVariant hold the shared pointer, which is how a menu item carries its service in its
// data.
Q_DECLARE_METATYPE(std::shared_ptr<WMSService>)

namespace MapSettingsPanelControllerFile {

// The point size of the panel's tables.
constexpr double TableFontSize = 11.0;

} // namespace MapSettingsPanelControllerFile

using namespace MapSettingsPanelControllerFile;

MapSettingsPanelController::MapSettingsPanelController(HVWindowControllerDelegate *delegate)
    : MRPanelEditorController(delegate)
{
    // Menu items send their action by name through the responder chain, so the name registered
    // here must be the one setupViews gives the items.
    registerAction(TakeValueFromMapSourcesMenuAction, [this](QObject *sender) { takeValueFromMapSourcesMenu(sender); });
    registerAction(CloseAction, [this](QObject *sender) { close(sender); });
    registerAction(QStringLiteral("setMapTransparency:"), [this](QObject *sender) { setMapTransparency(sender); });
    registerAction(QStringLiteral("measureMapRotationDegrees:"),
                   [this](QObject *sender) { measureMapRotationDegrees(sender); });
    registerAction(QStringLiteral("measureMapOverlap:"), [this](QObject *sender) { measureMapOverlap(sender); });
}

MapSettingsPanelController::~MapSettingsPanelController()
{
    // Covers a panel destroyed without teardownBindings; after a teardown this call finds nothing
    // left to remove.
    stopObservingMapView();
}

QString MapSettingsPanelController::windowNibName() const
{
    return NibName;
}

void MapSettingsPanelController::setDocument(platform::Document *document)
{
    // The base class takes a weak pointer, so the panel does not keep the document alive. A null
    // document, or one that no shared pointer owns, leaves it empty, which clears the document.
    std::weak_ptr<platform::Document> weak;
    if (document)
        weak = std::static_pointer_cast<platform::Document>(document->weak_from_this().lock());
    platform::WindowController::setDocument(weak);
}

QWidget *MapSettingsPanelController::contentView()
{
    // The views are built on first demand, so a caller may ask for the content view without
    // loading the window beforehand.
    if (!isWindowLoaded())
        loadNib();
    return HVWindowController::contentView();
}

// ---- The layout ----

void MapSettingsPanelController::loadWindow()
{
    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("mapSettingsView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto *sourceLabel = new QLabel(QStringLiteral("mapSourceLabel"), root);
    sourceLabel->setObjectName(QStringLiteral("mapSourceLabel"));
    layout->addWidget(sourceLabel);

    ibMapSourcesMenu = new platform::PopUpButton(QRectF(), false, root);
    ibMapSourcesMenu->setObjectName(QStringLiteral("mapSourcesMenu"));
    ibMapSourcesMenu->setToolTip(QStringLiteral("mapSourceToolTip"));
    layout->addWidget(ibMapSourcesMenu);

    ibMapSourceDetailText = new QLabel(QStringLiteral("mapSourceDetail"), root);
    ibMapSourceDetailText->setObjectName(QStringLiteral("mapSourceDetailText"));
    ibMapSourceDetailText->setWordWrap(true);
    layout->addWidget(ibMapSourceDetailText);

    auto *addressLabel = new QLabel(QStringLiteral("tileAddressLabel"), root);
    addressLabel->setObjectName(QStringLiteral("tileAddressLabel"));
    layout->addSpacing(4);
    layout->addWidget(addressLabel);
    ibTileAddressField = new QLineEdit(root);
    ibTileAddressField->setObjectName(QStringLiteral("tileAddressField"));
    ibTileAddressField->setToolTip(QStringLiteral("tileAddressToolTip"));
    addressLabel->setBuddy(ibTileAddressField);
    // Qt emits editingFinished on Return and also when the field loses focus, so the handler must
    // cope with text that has not changed.
    connect(ibTileAddressField, &QLineEdit::editingFinished, this,
            [this] { takeValueFromTileAddressField(ibTileAddressField); });
    layout->addWidget(ibTileAddressField);
    ibTileAddressProblemText = new QLabel(root);
    ibTileAddressProblemText->setObjectName(QStringLiteral("tileAddressProblemText"));
    ibTileAddressProblemText->setWordWrap(true);
    ibTileAddressProblemText->setStyleSheet(QStringLiteral("color: #b00020;"));
    // Stays hidden until an address is refused; takeValueFromTileAddressField shows it, and an
    // accepted address or a newly synchronized field hides it again.
    ibTileAddressProblemText->hide();
    layout->addWidget(ibTileAddressProblemText);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    _closeButton = new QPushButton(QStringLiteral("closeMapSettings"), root);
    _closeButton->setObjectName(QStringLiteral("closeMapSettingsButton"));
    connect(_closeButton, &QPushButton::clicked, this, [this] { close(_closeButton); });
    buttons->addWidget(_closeButton);
    layout->addLayout(buttons);

    setCentralWidget(root);
}

void MapSettingsPanelController::setupViews()
{
    MRPanelEditorController::setupViews();

    auto *menu = new QMenu(ibMapSourcesMenu);
    const auto server = OpenStreetMapServer::sharedServer();
    // Without a shared server the list is empty and the pop-up simply gets a menu with no items.
    for (const auto &service : server ? server->services() : QList<std::shared_ptr<WMSService>>()) {
        if (!service)
            continue;
        // A name is no mnemonic: "Hiking & Ski Map" shows its ampersand.
        QString title = service->name();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto *item = new QAction(title, menu);
        // The item shares ownership of the service, so the service lives at least as long as the
        // item. serviceOfItem reads it back with the same type.
        item->setData(QVariant::fromValue(service));
        platform::ResponderChain::setItemAction(item, TakeValueFromMapSourcesMenuAction);
        platform::ResponderChain::setItemTarget(item, static_cast<QObject *>(this));
        platform::ResponderChain::connectItem(item);
        menu->addAction(item);
    }
    // The new menu replaces, and deletes, the items of the old one.
    ibMapSourcesMenu->setPopUpMenu(menu);
    // Needs the new menu in place, because it looks for the stored service among the pop-up's
    // items.
    synchronizeMapSourcesMenu();

    // Drops an earlier observation first; a second setup would otherwise overwrite its identifier
    // and leave it registered with no way to remove it.
    stopObservingMapView();
    if (MapView *map = mapView()) {
        // The callback holds a guarded pointer that turns null when the panel is destroyed, so a
        // late notification does nothing.
        const QPointer<MapSettingsPanelController> weakSelf(this);
        _measureRotationObservation = platform::NotificationCenter::defaultCenter().addObserver(
            this, MapView::MeasureRotationDegreesDidFinishNotification, static_cast<const void *>(map),
            [weakSelf](const platform::Notification &notification) {
                if (weakSelf)
                    weakSelf->mapViewMeasureRotationDegreesDidFinish(notification);
            });
    }
}

void MapSettingsPanelController::teardownBindings()
{
    stopObservingMapView();
    MRPanelEditorController::teardownBindings();
}

void MapSettingsPanelController::stopObservingMapView()
{
    // Zero stands for no observation. That makes the method harmless to repeat, as setup, teardown
    // and destructor all call it.
    if (_measureRotationObservation == 0)
        return;
    platform::NotificationCenter::defaultCenter().removeObserver(_measureRotationObservation);
    _measureRotationObservation = 0;
}

// ---- The map service ----

std::shared_ptr<WMSService> MapSettingsPanelController::serviceOfItem(const QAction *item)
{
    // Gives null for a missing item and also for an item whose data holds no service.
    return item ? item->data().value<std::shared_ptr<WMSService>>() : nullptr;
}

void MapSettingsPanelController::synchronizeMapSourcesMenu()
{
    if (!ibMapSourcesMenu)
        return;
    const QString identifier =
        platform::UserDefaults::standard().stringForKey(OpenStreetMapServer::TileSourceDefaultsKey);
    // Stays null when nothing is stored or when the stored identifier belongs to no listed
    // service; the pop-up is then given no selection instead of a wrong one.
    QAction *chosen = nullptr;
    if (QMenu *menu = ibMapSourcesMenu->popUpMenu()) {
        for (QAction *item : menu->actions()) {
            const auto service = serviceOfItem(item);
            if (service && !identifier.isEmpty() && service->identifier() == identifier) {
                chosen = item;
                break;
            }
        }
    }
    ibMapSourcesMenu->selectItem(chosen);
    ibMapSourcesMenu->synchronizeTitleAndSelectedItem();
    // Has to follow selectItem, since the field's key comes from the item now chosen.
    synchronizeTileAddressField();
}

void MapSettingsPanelController::takeValueFromMapSourcesMenu(QObject *sender)
{
    // An item sends its action before the pop-up has taken it as its choice.
    if (auto *item = qobject_cast<QAction *>(sender); item && ibMapSourcesMenu)
        ibMapSourcesMenu->selectItem(item);

    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Written before the service is looked at, so the quality is stored even if the choice turns
    // out to have no identifier.
    defaults.setInteger(OpenStreetMapDownloadQuality, DownloadQualityDefaultsKey);

    const auto service = ibMapSourcesMenu ? serviceOfItem(ibMapSourcesMenu->selectedItem()) : nullptr;
    const QString sourceIdentifier = service ? service->identifier() : QString();
    // Returning here keeps the previously stored service and leaves the map and its cache
    // untouched.
    if (sourceIdentifier.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for sourceIdentifier");
        return;
    }
    defaults.setObject(sourceIdentifier, OpenStreetMapServer::TileSourceDefaultsKey);

    reloadMapTiles();
    synchronizeMapSourcesMenu();
}

void MapSettingsPanelController::reloadMapTiles()
{
    // The map may be missing; the cache folder is removed all the same, so a map opened later does
    // not find the old tiles there.
    MapView *map = mapView();
    if (map)
        map->reloadData();
    // The tiles of the former service would otherwise be shown again from the cache.
    if (const auto server = OpenStreetMapServer::sharedServer()) {
        const QString cacheFolder = server->pathToCacheDirectory();
        if (!cacheFolder.isEmpty())
            HVFileManager::sharedInstance().removeDirectoryAtPath(cacheFolder);
    }
    if (map)
        map->deleteBackgoundMapsForAllZoomLevels();
}

// ---- The tile address ----

QString MapSettingsPanelController::tileAddressKeyOfChosenService() const
{
    // Each step may be missing: the pop-up, the chosen item, its service or the service's source.
    // All of them end in an empty key, which callers read as "this service has no editable
    // address".
    const auto service = ibMapSourcesMenu ? serviceOfItem(ibMapSourcesMenu->selectedItem()) : nullptr;
    const auto source = service ? service->geoSource() : nullptr;
    return source ? source->baseAddressKey() : QString();
}

void MapSettingsPanelController::synchronizeTileAddressField()
{
    if (!ibTileAddressField)
        return;
    const QString key = tileAddressKeyOfChosenService();
    ibTileAddressField->setEnabled(!key.isEmpty());
    const QString own = key.isEmpty() ? QString() : platform::UserDefaults::standard().stringForKey(key);
    const QString shipped = key.isEmpty() ? QString() : GeoServiceSettings::shippedValueForKey(key).toString();
    // The shipped address stands greyed in an empty field: it is what an empty field means.
    ibTileAddressField->setPlaceholderText(shipped);
    // An address equal to the shipped one is shown as an empty field, so the text appears only
    // when the user's own differs. With "A" shipped, a stored "A" shows just the placeholder,
    // while a stored "B" shows "B".
    ibTileAddressField->setText(own == shipped ? QString() : own);
    if (ibTileAddressProblemText)
        ibTileAddressProblemText->hide();
}

void MapSettingsPanelController::takeValueFromTileAddressField(QObject *)
{
    if (!ibTileAddressField)
        return;
    const QString key = tileAddressKeyOfChosenService();
    if (key.isEmpty())
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString text = ibTileAddressField->text().trimmed();
    // Read before the default is written, so that the comparison at the end can tell whether the
    // address in effect changed. Merely leaving the field then clears no cache.
    const QString before = GeoServiceSettings::stringForKey(key);
    // A "{s}" slot takes a mirror's name: the address is checked with one in its place.
    QString probe = text;
    probe.replace(QStringLiteral("{s}"), QStringLiteral("a"));
    // Empty text skips the check because it means a return to the shipped address. The slots are
    // counted in the text, as the probe has none left: "{s}.tiles" is checked as "a.tiles", while
    // "{s}{s}.tiles" has two slots and is refused.
    if (!text.isEmpty() && (text.count(QStringLiteral("{s}")) > 1 || GeoServiceSettings::baseAddressFromString(probe).isEmpty())) {
        if (ibTileAddressProblemText) {
            ibTileAddressProblemText->setText(localizedStringForKey(QStringLiteral("tileAddressRefused")));
            ibTileAddressProblemText->show();
        }
        // The refused text stays in the field for correction, and the stored address remains as it
        // was.
        return;
    }
    if (ibTileAddressProblemText)
        ibTileAddressProblemText->hide();
    if (text.isEmpty())
        defaults.removeObjectForKey(key);
    else
        defaults.setObject(text, key);
    if (GeoServiceSettings::stringForKey(key) != before)
        reloadMapTiles();
}

void MapSettingsPanelController::close(QObject *sender)
{
    // Closing means asking the document's window to show the document settings in its place;
    // without a document nothing happens.
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.window->showDocumentSettings(sender);
}

// ---- Commands without a control ----

void MapSettingsPanelController::setMapTransparency(QObject *)
{
}

void MapSettingsPanelController::measureMapRotationDegrees(QObject *)
{
}

void MapSettingsPanelController::measureMapOverlap(QObject *)
{
}

void MapSettingsPanelController::mapViewMeasureRotationDegreesDidFinish(const platform::Notification &)
{
}

// ---- Texts and controls ----

bool MapSettingsPanelController::controlTextShouldEndEditing(QWidget *control, QWidget *)
{
    // The log names the control by class and object name, for example "<QLineEdit:
    // tileAddressField>". The answer is true in every case, so this method never holds the user in
    // a field.
    const QString name = control ? QStringLiteral("<%1: %2>").arg(QString::fromLatin1(control->metaObject()->className()),
                                                                  control->objectName())
                                 : QStringLiteral("(null)");
    platform::systemLog(QStringLiteral("textDidEndEditing: %1").arg(name));
    return true;
}

QString MapSettingsPanelController::localizedStringForKey(const QString &key)
{
    const QString text = MRPanelEditorController::localizedStringForKey(key);
    // A lookup that hands back the key itself counts as not found, and only then is the fallback
    // table asked. A text that is identical to its key therefore also goes on to that table.
    if (text != key)
        return text;
    return HVApplicationLocalizer::localize(key, FallbackStringsTable);
}

void MapSettingsPanelController::setupTableViewAttributes(QTableView *tableView)
{
    if (!tableView)
        return;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(TableFontSize);
    tableView->horizontalHeader()->setFont(font);
    tableView->setFont(font);
    // Comes after both fonts are set, because the column widths are measured with them; the last
    // column then takes up the remaining width.
    tableView->resizeColumnsToContents();
    tableView->horizontalHeader()->setStretchLastSection(true);
}
