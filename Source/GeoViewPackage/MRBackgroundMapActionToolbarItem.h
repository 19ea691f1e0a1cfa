#pragma once

#include "HVActionToolbarItem.h"

#include "HVWindowController.h"
#include "Platform/AppKit/Responder.h"

#include <QPointer>

class HVWindowController;
class QAction;

// The item of the side panels' action toolbars that chooses the source of the background map:
// its menu opens the document's map settings and stores the chosen source kind as the user
// default "MRMapDownloadQuality", which the map views follow. Whenever the menu opens it shows
// only the sources that can show tiles, the one in use checked. Titles are looked up with the
// item's window controller.
//
// Main thread only.
class MRBackgroundMapActionToolbarItem : public HVActionToolbarItem, public platform::Responder
{
    Q_OBJECT

public:
    static const QString MapDownloadQualityKey; // "MRMapDownloadQuality"
    static const QString SetMapSourceAction;     // "setMapSource:"
    static const QString ShowDocumentSettingsAction; // "showDocumentSettings:"

    // initWithWindowController: the item class's name as identifier.
    explicit MRBackgroundMapActionToolbarItem(HVWindowController *windowController, QWidget *parent = nullptr);
    ~MRBackgroundMapActionToolbarItem() override;

    // Label, tool tip, image and menu arrow, and a new menu with the stored source checked.
    void setupView() override;
    // The item of the map in use (MapViewTilesServer::mapSourceInUse, the stored
    // "MRMapDownloadQuality" unless its source cannot show tiles) is checked, every other one
    // not; a source that cannot show tiles is hidden (MapViewTilesServer::offersMapSource).
    void updateCheckedMapSource();
    // Stores the sender's tag as "MRMapDownloadQuality".
    void setMapSource(QAction *sender);
    void menuWillOpen(QMenu *menu) override;
    void dispose() override;

    HVWindowController *windowController() const { return _windowController; }
    void setWindowController(HVWindowController *windowController) { _windowController = windowController; }

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    using HVActionToolbarItem::performAction;

private:
    QString localized(const QString &key) const;
    QAction *menuItem(const QString &titleKey, const QString &action, int tag, bool targetsItem);

    // Qt owns the controller; the item only looks its texts up through it, and forgets it when
    // the controller goes first.
    QPointer<HVWindowController> _windowController;
};
