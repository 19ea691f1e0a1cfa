#pragma once

#include "MRPanelEditorController.h"

#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace platform {
class Document;
}
class QTableView;
class QWidget;
class WMSService;

// The map settings of the document: the pane in which the user chooses the map service that
// supplies the background map tiles of the OpenStreetMap family. The route document makes it
// once, with itself as delegate, and pushes its view onto the pane stack over the open side
// panel, popping it again with the same command; it is not a side panel of its own, so opening
// other panels leaves it alone. Main thread only.
class MapSettingsPanelController : public MRPanelEditorController
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("MapSettingsPanel");
    // The table asked for the texts this panel's own table lacks.
    static inline const QString FallbackStringsTable = QStringLiteral("MyDocument");
    // The map view's choice of background maps, and the value that takes them from the
    // OpenStreetMap-family services.
    static inline const QString DownloadQualityDefaultsKey = QStringLiteral("MRMapDownloadQuality");
    static constexpr long OpenStreetMapDownloadQuality = 5;

    static inline const QString TakeValueFromMapSourcesMenuAction = QStringLiteral("takeValueFromMapSourcesMenu:");
    static inline const QString CloseAction = QStringLiteral("close:");

    explicit MapSettingsPanelController(HVWindowControllerDelegate *delegate = nullptr);
    ~MapSettingsPanelController() override;

    QString windowNibName() const override;

    // The document whose map the pane sets up.
    virtual void setDocument(platform::Document *document);
    using platform::WindowController::setDocument;
    // The pane, its layout built on first use.
    virtual QWidget *contentView();

    // Selects the item of the service stored under "MRMapOpenStreetMapTileSource"; none when no
    // service has that identifier.
    void synchronizeMapSourcesMenu();
    // Applies the service of the chosen item: background maps from the OpenStreetMap family,
    // the service stored, the tile cache and the map's background images dropped so that the
    // map loads the new service's tiles. An item whose service has no identifier is a failed
    // check.
    void takeValueFromMapSourcesMenu(QObject *sender);
    // The tile address of the chosen service: the base address its tiles are asked from, a
    // setting shared by the services of one provider. The field shows it (empty: the shipped
    // address, shown greyed); an address the user ends editing with is stored when it is an
    // http or https address with a host, an empty field returns to the shipped address, and the
    // map loads its tiles anew from there. Anything else is refused, said so under the field,
    // and stores nothing.
    void synchronizeTileAddressField();
    void takeValueFromTileAddressField(QObject *sender);
    // Hides the pane: the document's settings command pops it, as it is the active pane.
    void close(QObject *sender);
    using MRPanelEditorController::close;

    // Commands of controls this pane does not show; they do nothing.
    void setMapTransparency(QObject *sender);
    void measureMapRotationDegrees(QObject *sender);
    void measureMapOverlap(QObject *sender);
    void mapViewMeasureRotationDegreesDidFinish(const platform::Notification &notification);

    // Logs the control whose editing ends and lets it end.
    bool controlTextShouldEndEditing(QWidget *control, QWidget *fieldEditor);
    // The panel's own table first, then the document's.
    QString localizedStringForKey(const QString &key) override;
    // Header and cells of every column in the system font of size 11, columns fitted to it.
    void setupTableViewAttributes(QTableView *tableView);

    platform::PopUpButton *mapSourcesMenu() const { return ibMapSourcesMenu; }
    QLabel *mapSourceDetailText() const { return ibMapSourceDetailText; }
    QLineEdit *tileAddressField() const { return ibTileAddressField; }
    QLabel *tileAddressProblemText() const { return ibTileAddressProblemText; }
    QPushButton *closeButton() const { return _closeButton; }
    // The service an item of the menu stands for; nullptr for none.
    static std::shared_ptr<WMSService> serviceOfItem(const QAction *item);

protected:
    void loadWindow() override;
    void setupViews() override;
    void teardownBindings() override;

private:
    void stopObservingMapView();
    // Drops the tiles loaded so far, in memory, on disk and in the map, so that the map loads
    // them from the service as it is set now.
    void reloadMapTiles();
    // The setting holding the chosen service's tile address; empty when it has none.
    QString tileAddressKeyOfChosenService() const;

    QPointer<platform::PopUpButton> ibMapSourcesMenu;
    QPointer<QLabel> ibMapSourceDetailText;
    QPointer<QLineEdit> ibTileAddressField;
    QPointer<QLabel> ibTileAddressProblemText;
    QPointer<QPushButton> _closeButton;
    // 0 while the pane does not observe its map.
    platform::NotificationCenter::Token _measureRotationObservation = 0;
};
