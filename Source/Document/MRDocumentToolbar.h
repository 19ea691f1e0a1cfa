#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

class MyDocument;
class QAction;
class QMenu;
class QObject;

namespace platform {
struct KeyValueChange;
struct Notification;
class Toolbar;
class ToolbarDelegate;
class ToolbarItem;
}

// The document window's toolbar and the map tools: the toolbar's delegate with its item
// catalogue, the selected tool, which follows the map view's interaction mode and drives it, and
// the validation of the document's menu and toolbar items with the check marks of the rating,
// section label and background map menus.
//
// The selected tool is the document's key "selectedTool": the tool control is bound to it, and
// its changes are announced on the document, so the document answers the key through this
// object. The platform finds the validation on the document, which passes it here.
//
// Main thread only.
class MRDocumentToolbar
{
public:
    explicit MRDocumentToolbar(MyDocument &document);
    ~MRDocumentToolbar();

    MRDocumentToolbar(const MRDocumentToolbar &) = delete;
    MRDocumentToolbar &operator=(const MRDocumentToolbar &) = delete;

    // The tools of the map tool control: tools 0 to 4 are its segments; the track editor tool
    // opens the track editor window and gives way to the tool before it.
    enum Tool : unsigned long {
        SelectionTool = 0,
        HandTool = 1,
        ZoomTool = 2,
        PlaceWayPointsTool = 3,
        LayoutSectionsTool = 4,
        TrackEditorTool = 5,
    };
    // What an interaction mode without a tool maps to.
    static constexpr unsigned long NotFound = static_cast<unsigned long>(std::numeric_limits<long>::max());

    static inline const QString ToolbarIdentifier = QStringLiteral("My Document Toolbar Identifier");
    static inline const QString SelectedToolKey = QStringLiteral("selectedTool");
    static inline const QString SelectedToolWillChangeNotification =
        QStringLiteral("MRSelectedToolWillChangeNotification");

    static inline const QString ActivitiesToolbarItemIdentifier = QStringLiteral("MRActivitiesToolbarItemIdentifier");
    static inline const QString RoutesToolbarItemIdentifier = QStringLiteral("MRRoutesToolbarItemIdentifier");
    static inline const QString TracksToolbarItemIdentifier = QStringLiteral("MRTracksToolbarItemIdentifier");
    static inline const QString AthleteSettingsToolbarItemIdentifier =
        QStringLiteral("MRAthleteSettingsToolbarItemIdentifier");
    static inline const QString ImportWorkoutDataFromIphoneToolbarItemIdentifier =
        QStringLiteral("MRImportWorkoutDataFromIphoneToolbarItemIdentifier");
    static inline const QString ImportFromGPSToolbarItemIdentifier = QStringLiteral("MRImportFromGPSToolbarItemIdentifier");
    static inline const QString ExportToGPSToolbarItemIdentifier = QStringLiteral("MRExportToGPSToolbarItemIdentifier");
    static inline const QString RunLogToolbarItemIdentifier = QStringLiteral("MRRunLogToolbarItemIdentifier");
    static inline const QString TrainingPlanToolbarItemIdentifier = QStringLiteral("MRTrainingPlanToolbarItemIdentifier");
    static inline const QString RoutesNearbyToolbarItemIdentifier = QStringLiteral("MRRoutesNearbyToolbarItemIdentifier");
    static inline const QString LocationsToolbarItemIdentifier = QStringLiteral("MRLocationsToolbarItemIdentifier");
    static inline const QString WayPointSearchToolbarItemIdentifier =
        QStringLiteral("MRWayPointSearchToolbarItemIdentifier");
    static inline const QString ScaleSliderToolbarItemIdentifier = QStringLiteral("MRScaleSliderToolbarItemIdentifier");
    static inline const QString AppStoreToolbarItemIdentifier = QStringLiteral("MRAppStoreToolbarItemIdentifier");

    // ---- Toolbar ----

    // Makes the window's toolbar, customisable and autosaved, and puts it on the document window.
    void setupToolbar();
    platform::Toolbar *toolbar() const;
    // The search item while it is in the toolbar, else nullptr.
    platform::ToolbarItem *toolbarSearchItem() const;

    // The toolbar's delegate.
    platform::ToolbarItem *toolbarItemForItemIdentifier(platform::Toolbar *toolbar, const QString &identifier,
                                                        bool willBeInserted);
    QStringList toolbarDefaultItemIdentifiers(platform::Toolbar *toolbar) const;
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar *toolbar) const;
    QStringList toolbarSelectableItemIdentifiers(platform::Toolbar *toolbar) const;
    void toolbarWillAddItem(const platform::Notification &notification);
    void toolbarDidRemoveItem(const platform::Notification &notification);

    // ---- Map tools ----

    // The selected tool, kept in step with the map view's interaction mode both ways.
    unsigned long selectedTool() const { return _selectedTool; }
    void setSelectedTool(unsigned long tool);
    unsigned long previousTool() const { return _previousTool; }
    unsigned long toolForMapViewInteractionMode(unsigned long mode) const;
    unsigned long mapViewInteractionModeForTool(unsigned long tool) const;
    void updateForSelectedTool();
    void resetSelectedTool();
    void notifyDidChangeSelectedTool();
    void mapViewDidChangeInteractionMode(const platform::Notification &notification);
    void selectedToolWillChange(const platform::Notification &notification);
    void updateForMapViewInteractionModeChange(const platform::KeyValueChange &change);
    // Whether the tool may be chosen, from the Route menu and the tool control alike.
    bool canSelectTool(unsigned long tool) const;
    // Called with 1 when a panel that edits the network opens and 0 when it goes (other values
    // leave the tools): the control then offers the editing tools (segments 3 and 4) as the
    // Route menu does.
    void setModeForMapViewTools(unsigned long flag);

    // Toolbar commands passed on to the application's delegate.
    void showDiaryWindow(QObject *sender);
    void showTrainingPlan(QObject *sender);

    // ---- Menu and toolbar validation ----
    //
    // One rule table decides the commands it knows for menu items, toolbar items and other
    // items alike; each kind of item adds its own rules for the rest.

    // YES when the table decides the action, with the decision in *result; NO (and, for the
    // route export actions, *result still set to hasRoutePointsTrackContainer) when it does not.
    bool validateAction(const QString &action, bool *result) const;
    bool validateMenuItem(QAction *item);
    bool validateToolbarItem(QObject *item);
    bool validateUserInterfaceItem(QObject *item);
    // Checks the item whose tag is the selected section's rating; none without a selected section.
    void updateRatingForMenu(QMenu *menu);
    // The selected section's rating becomes the sender's tag; the map then labels sections with
    // their ratings.
    void setSectionRating(QObject *sender);
    // The map labels sections by the item's tag; the item alone of its menu is checked.
    void setSectionLabelDisplay(QObject *sender);
    void updateSectionLabelDisplayTypeForMenuItem(QAction *item);
    // The map-quality menu shows the sources that can show tiles, the map in use checked.
    void updateCheckedMapSourceMenu();
    void setBackgroundMapSource(QObject *sender);
    // Steps "MRMapDownloadQuality" to the next of the sources 1 to 5 that can show tiles, round
    // again after the last.
    void changeBackgroundMaps(QObject *sender);

private:
    MyDocument &_document;

    QPointer<platform::Toolbar> _toolbar;
    std::shared_ptr<platform::ToolbarDelegate> _toolbarDelegate;
    QPointer<platform::ToolbarItem> _toolbarSearchItem;
    unsigned long _previousTool = 0;
    unsigned long _selectedTool = NotFound;
};
