/*
 * Builds a toolbar menu whose entries carry an action name and an integer tag, and keeps its check
 * marks and visible entries in step with the map source in use. setupView() creates the menu;
 * choosing a source comes back through performAction() to setMapSource(), which stores the tag in
 * the user defaults and refreshes the marks. The marks are worked out from what MapViewTilesServer
 * reports, not from the entry clicked, so they can be refreshed at any time the menu exists.
 */
#include "MRBackgroundMapActionToolbarItem.h"

#include "HVStringLocalizer.h"
#include "HVUserDefaults.h"
#include "HVWindowController.h"
#include "Image+UXKit.h"
#include "MapViewTilesServer.h"
#include "Menu+HVKitAdditions.h"
#include "MenuItem+HVKitAdditions.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Bundle.h"

#include <QAction>
#include <QMenu>

// The key under which the choice is stored: with another string, choices already saved would no
// longer be found.
const QString MRBackgroundMapActionToolbarItem::MapDownloadQualityKey = QStringLiteral("MRMapDownloadQuality");
const QString MRBackgroundMapActionToolbarItem::SetMapSourceAction = QStringLiteral("setMapSource:");
const QString MRBackgroundMapActionToolbarItem::ShowDocumentSettingsAction = QStringLiteral("showDocumentSettings:");

MRBackgroundMapActionToolbarItem::MRBackgroundMapActionToolbarItem(HVWindowController *windowController,
                                                                   QWidget *parent)
    : HVActionToolbarItem(QStringLiteral("MRBackgroundMapActionToolbarItem"), parent)
    , _windowController(windowController)
{
}

MRBackgroundMapActionToolbarItem::~MRBackgroundMapActionToolbarItem() = default;

QString MRBackgroundMapActionToolbarItem::localized(const QString &key) const
{
    return HVStringLocalizer::localize(key, _windowController.data());
}

// With targetsItem the command is bound to this object and ends in performAction(); without it the
// responder chain looks for a receiver. For the sources the tag is the MRMapQuality value that is
// stored later.
QAction *MRBackgroundMapActionToolbarItem::menuItem(const QString &titleKey, const QString &action, int tag,
                                                    bool targetsItem)
{
    QAction *item = HVKitAdditions::menuItemWithTitle(localized(titleKey), tag);
    platform::ResponderChain::setItemAction(item, action);
    if (targetsItem)
        platform::ResponderChain::setItemTarget(item, static_cast<QObject *>(this));
    platform::ResponderChain::connectItem(item);
    return item;
}

void MRBackgroundMapActionToolbarItem::setupView()
{
    setLabel(localized(QStringLiteral("backgroundMaps")));
    setToolTip(localized(QStringLiteral("mapDownloadsDetail")));
    setImage(UXKit::imageNamed(QStringLiteral("actionToolsMaps"), &platform::Bundle::named(QStringLiteral("Moravel"))));
    setWantsMenuImageArrow(true);

    auto *menu = new QMenu();
    // Without a target the settings command goes to the first responder that shows them: the
    // route document.
    menu->addAction(menuItem(QStringLiteral("displaySettings…"), ShowDocumentSettingsAction, 0, false));
    menu->addSeparator();
    const std::pair<const char *, MRMapQuality> sources[] = {
        {"roadsBackgroundMaps", MRMapRoadsQuality},
        {"osmBackgroundMaps", MRMapOpenStreetMapQuality},
        {"terrainBackgroundMaps", MRMapTerrainQuality},
        {"wmsBackgroundMaps", MRMapWMSQuality},
        {"satelliteBackgroundMaps", MRMapSatelliteQuality},
    };
    for (const auto &[titleKey, source] : sources)
        menu->addAction(menuItem(QString::fromUtf8(titleKey), SetMapSourceAction, int(source), true));
    // Fetched before setMenu(), since afterwards menu() answers the new menu and the old one could
    // no longer be released.
    QMenu *previous = this->menu();
    // QMenu does not take ownership of an action passed to addAction(); as its children the
    // actions are deleted together with the menu.
    for (QAction *item : menu->actions())
        item->setParent(menu);
    setMenu(menu);
    // Only a menu that this item owns is deleted, and only once control is back in the event loop,
    // so code still running in the old menu can finish.
    if (previous && previous->parent() == this)
        previous->deleteLater();
    // Has to follow setMenu(), because it works on menu() and returns at once when there is none.
    updateCheckedMapSource();
    HVActionToolbarItem::setupView();
}

void MRBackgroundMapActionToolbarItem::updateCheckedMapSource()
{
    QMenu *menu = this->menu();
    if (!menu)
        return;
    // The map shown: a stored source that cannot show tiles gives way to the default one.
    const qint64 source = MapViewTilesServer::mapSourceInUse();
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        const qint64 tag = HVKitAdditions::tag(item);
        // A source whose address or key is not set is not offered: it could show no tile.
        if (platform::ResponderChain::itemAction(item) == SetMapSourceAction)
            item->setVisible(MapViewTilesServer::offersMapSource(tag));
        HVKitAdditions::setState(item, tag == source ? 1 : 0);
    }
}

void MRBackgroundMapActionToolbarItem::setMapSource(QAction *sender)
{
    if (!sender)
        return;
    HVUserDefaults::standardUserDefaults()->setInteger(HVKitAdditions::tag(sender), MapDownloadQualityKey);
    // The entry checked now can differ from the one clicked, when the stored source cannot show
    // tiles.
    updateCheckedMapSource();
}

void MRBackgroundMapActionToolbarItem::menuWillOpen(QMenu *menu)
{
    HVActionToolbarItem::menuWillOpen(menu);
    // The default and the set of usable sources may have changed while the menu was closed.
    updateCheckedMapSource();
}

void MRBackgroundMapActionToolbarItem::dispose()
{
    _windowController = nullptr;
    HVActionToolbarItem::dispose();
}

bool MRBackgroundMapActionToolbarItem::respondsToAction(const QString &action) const
{
    return action == SetMapSourceAction;
}

void MRBackgroundMapActionToolbarItem::performAction(const QString &action, QObject *sender)
{
    // A sender that is not a QAction becomes null in the cast, and setMapSource() ignores null.
    if (action == SetMapSourceAction)
        setMapSource(qobject_cast<QAction *>(sender));
}
