// The document window's toolbar and the map tools: the toolbar's delegate with its item
// catalogue, and the selected tool, which follows the map view's interaction mode and drives it.

#include "MRDocumentToolbar.h"

#include "MRDocumentMessages.h"
#include "MyDocument.h"

#include "MRDocumentMap.h"

#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "Image+UXKit.h"

#include "Platform/AppKit/ControlBindings.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarDelegate.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QLineEdit>
#include <QSlider>

namespace MRDocumentToolbarFile {

// Keys of the views kept while their items are out of the toolbar.
const QString ScaleSliderRetainKey = QStringLiteral("ibMapViewScaleSlider");
const QString SearchFieldRetainKey = QStringLiteral("ibWayPointSearchField");

// One entry of the item catalogue: keys of the texts, the image and the action. An empty tool
// tip key means no tool tip.
struct CatalogueEntry
{
    // The toolbar stores and asks by this key, and catalogueEntry() compares it exactly. Two
    // entries with the same identifier would leave the second unreachable, because the search
    // stops at the first match.
    QString identifier;
    QString labelKey;
    QString paletteLabelKey;
    QString toolTipKey;
    // Empty for the way point search and the scale slider, which show a view instead of an image
    // and never reach the code that loads one.
    QString image;
    // Spelled with its trailing colon, exactly as validateAction() compares it; a spelling that
    // differs there makes the rule table pass the command over. Empty for the two items built
    // around a view.
    QString action;
};

// Built on the first call and kept until the program ends, so pointers into the list stay valid.
// The order of the entries has no effect on the toolbar; that comes from the default and allowed
// identifier lists.
const QList<CatalogueEntry> &catalogue()
{
    static const QList<CatalogueEntry> entries{
        {MRDocumentToolbar::ActivitiesToolbarItemIdentifier, QStringLiteral("activities"), QStringLiteral("activities"), {},
         QStringLiteral("toolbarActivities"), QStringLiteral("showActivitiesBrowser:")},
        {MRDocumentToolbar::RoutesToolbarItemIdentifier, QStringLiteral("toolbarMyRoutes"), QStringLiteral("toolbarMyRoutesLabel"),
         QStringLiteral("toolbarMyRoutesToolTip"), QStringLiteral("toolbarRoutes"), QStringLiteral("showRoutesBrowser:")},
        {MRDocumentToolbar::TracksToolbarItemIdentifier, QStringLiteral("trackNetwork"), QStringLiteral("trackNetwork"), {},
         QStringLiteral("toolbarTracks"), QStringLiteral("showMapModelMergePanelController:")},
        {MRDocumentToolbar::AthleteSettingsToolbarItemIdentifier, QStringLiteral("settings"), QStringLiteral("settings"), {},
         QStringLiteral("prefsPersonal"), QStringLiteral("showPersonalPreferences:")},
        {MRDocumentToolbar::ImportWorkoutDataFromIphoneToolbarItemIdentifier, QStringLiteral("iPhone"), QStringLiteral("iPhone"),
         {}, QStringLiteral("toolBarImportFromiPhone"), QStringLiteral("importWorkoutsFromiPhone:")},
        {MRDocumentToolbar::ImportFromGPSToolbarItemIdentifier, QStringLiteral("toolbarImportFromGPS"),
         QStringLiteral("toolbarImportFromGPSLabel"), QStringLiteral("toolbarImportFromGPSToolTip"),
         QStringLiteral("toolbarImportFromGPS"), QStringLiteral("importWorkoutsFromGPSUnit:")},
        {MRDocumentToolbar::ExportToGPSToolbarItemIdentifier, QStringLiteral("toolbarExportToGPS"),
         QStringLiteral("toolbarExportToGPSLabel"), QStringLiteral("toolbarExportToGPSToolTip"),
         QStringLiteral("toolbarExportToGPS"), QStringLiteral("sendGPXToGPSUnit:")},
        {MRDocumentToolbar::RunLogToolbarItemIdentifier, QStringLiteral("toolbarRunLog"), QStringLiteral("toolbarRunLogLabel"),
         QStringLiteral("toolbarRunLogToolTip"), QStringLiteral("toolbarRunLog"), QStringLiteral("showDiaryWindow:")},
        {MRDocumentToolbar::TrainingPlanToolbarItemIdentifier, QStringLiteral("toolbarTrainingPlan"),
         QStringLiteral("toolbarTrainingPlanLabel"), QStringLiteral("toolbarTrainingPlanToolTip"),
         QStringLiteral("toolbarTrainingPlan"), QStringLiteral("showTrainingPlan:")},
        {MRDocumentToolbar::RoutesNearbyToolbarItemIdentifier, QStringLiteral("toolbarRoutesNearby"),
         QStringLiteral("toolbarRoutesNearbyLabel"), QStringLiteral("toolbarRoutesNearbyToolTip"),
         QStringLiteral("toolbarRouteSign"), QStringLiteral("showNearbyTracks:")},
        {MRDocumentToolbar::LocationsToolbarItemIdentifier, QStringLiteral("toolbarLocations"),
         QStringLiteral("toolbarLocationsLabel"), {}, QStringLiteral("toolbarLocations"),
         QStringLiteral("showLocationsBrowser:")},
        {MRDocumentToolbar::WayPointSearchToolbarItemIdentifier, QStringLiteral("toolbarSearch"), QStringLiteral("toolbarSearchLabel"),
         QStringLiteral("toolbarSearchToolTip"), {}, {}},
        {MRDocumentToolbar::ScaleSliderToolbarItemIdentifier, QStringLiteral("toolbarZoom"), QStringLiteral("toolbarZoomLabel"),
         QStringLiteral("toolbarZoomToolTip"), {}, {}},
        {MRDocumentToolbar::AppStoreToolbarItemIdentifier, QStringLiteral("AppStore"), QStringLiteral("AppStore"),
         QStringLiteral("Find more Software written by me that is available on the Mac and iOS AppStore"),
         QStringLiteral("toolbarAppStore"), QStringLiteral("openAppStoreLink:")},
    };
    return entries;
}

// Linear search that returns a pointer into the static catalogue, which the caller must not
// delete. Identifiers of the toolbar's own items, such as the spaces and Print, have no entry and
// give null.
const CatalogueEntry *catalogueEntry(const QString &identifier)
{
    for (const CatalogueEntry &entry : catalogue()) {
        if (entry.identifier == identifier)
            return &entry;
    }
    return nullptr;
}

// The toolbar's delegate: answers through the document while it lives. The toolbar holds it
// weakly, and the document keeps it, so neither keeps the other alive.
class Delegate : public platform::ToolbarDelegate
{
public:
    explicit Delegate(const std::weak_ptr<MyDocument> &document)
        : _document(document)
    {
    }

    // Like the overrides below, this locks the weak pointer first, and the resulting shared
    // pointer keeps the document alive until the call returns. Once the document is gone the
    // answer is a null item or an empty list, and notifications are dropped.
    platform::ToolbarItem *toolbarItemForItemIdentifier(platform::Toolbar *toolbar, const QString &identifier,
                                                        bool willBeInserted) override
    {
        const auto document = _document.lock();
        return document ? document->documentToolbar().toolbarItemForItemIdentifier(toolbar, identifier, willBeInserted) : nullptr;
    }
    QStringList toolbarDefaultItemIdentifiers(platform::Toolbar *toolbar) override
    {
        const auto document = _document.lock();
        return document ? document->documentToolbar().toolbarDefaultItemIdentifiers(toolbar) : QStringList();
    }
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar *toolbar) override
    {
        const auto document = _document.lock();
        return document ? document->documentToolbar().toolbarAllowedItemIdentifiers(toolbar) : QStringList();
    }
    QStringList toolbarSelectableItemIdentifiers(platform::Toolbar *toolbar) override
    {
        const auto document = _document.lock();
        return document ? document->documentToolbar().toolbarSelectableItemIdentifiers(toolbar) : QStringList();
    }
    void toolbarWillAddItem(const platform::Notification &notification) override
    {
        if (const auto document = _document.lock())
            document->documentToolbar().toolbarWillAddItem(notification);
    }
    void toolbarDidRemoveItem(const platform::Notification &notification) override
    {
        if (const auto document = _document.lock())
            document->documentToolbar().toolbarDidRemoveItem(notification);
    }

private:
    // A shared pointer here would close a cycle, as the document's toolbar object owns this
    // delegate through _toolbarDelegate.
    std::weak_ptr<MyDocument> _document;
};

// A notification without the item key, or with an object of another type, ends up as null through
// the variant conversion and the cast, so callers need just one null test.
platform::ToolbarItem *itemFromNotification(const platform::Notification &notification)
{
    return qobject_cast<platform::ToolbarItem *>(notification.userInfo.value(platform::Toolbar::ItemKey).value<QObject *>());
}

// The application's delegate as the opener of the document's other windows, if it is one.
std::shared_ptr<MRApplicationWindowShowing> applicationWindows()
{
    // The dynamic cast gives null both when there is no application delegate and when it does not
    // implement the interface. Callers test for that and then do nothing.
    return std::dynamic_pointer_cast<MRApplicationWindowShowing>(MyDocument::appController());
}

} // namespace MRDocumentToolbarFile

using namespace MRDocumentToolbarFile;

// Keeps a plain reference, so the document must outlive this object.
MRDocumentToolbar::MRDocumentToolbar(MyDocument &document)
    : _document(document)
{
}

MRDocumentToolbar::~MRDocumentToolbar() = default;

platform::Toolbar *MRDocumentToolbar::toolbar() const
{
    return _toolbar;
}

platform::ToolbarItem *MRDocumentToolbar::toolbarSearchItem() const
{
    // Set in toolbarWillAddItem() and cleared in toolbarDidRemoveItem(), so it is null again after
    // the search item has been taken out of the toolbar.
    return _toolbarSearchItem;
}

// ---- Toolbar ----

void MRDocumentToolbar::setupToolbar()
{
    // One delegate serves repeated setups. shared_from_this() needs a document that a shared
    // pointer already owns, so this method cannot run from the document's constructor.
    if (!_toolbarDelegate)
        _toolbarDelegate = std::make_shared<Delegate>(std::static_pointer_cast<MyDocument>(_document.shared_from_this()));
    auto *toolbar = new platform::Toolbar(ToolbarIdentifier, _document.documentWindow());
    toolbar->setShowsBaselineSeparator(false);
    toolbar->setAllowsUserCustomization(true);
    toolbar->setAutosavesConfiguration(true);
    toolbar->setDisplayMode(platform::Toolbar::DisplayMode::Default);
    toolbar->setDelegate(_toolbarDelegate);
    // Kept while their items are out of the toolbar: a removed item gives its view back to the
    // window, and the re-added item shows the same view again.
    _document._retainPool.insert(ScaleSliderRetainKey, QVariant::fromValue<QObject *>(_document.windowSetup().mapViewScaleSliderView()));
    _document._retainPool.insert(SearchFieldRetainKey, QVariant::fromValue<QObject *>(_document.windowSetup().wayPointSearchFieldView()));
    _toolbar = toolbar;
    // Attached last: the delegate, the retained views and _toolbar are then in place for whatever
    // the window or toolbar asks while attaching.
    toolbar->attachToWindow(_document.documentWindow());
}

// Finds the catalogue entry and builds one of three kinds of item: the search field, the scale
// slider or a plain image button. Each successful call makes a new item, but the two view items
// wrap the single view that the window setup holds. The toolbar and the insertion flag play no
// part in the result.
platform::ToolbarItem *MRDocumentToolbar::toolbarItemForItemIdentifier(platform::Toolbar *, const QString &identifier, bool)
{
    const CatalogueEntry *entry = catalogueEntry(identifier);
    if (!entry)
        return nullptr;
    // The keys are localized with the document as context, when the item is made; an existing item
    // does not follow later changes by itself.
    const auto text = [this](const QString &key) { return HVStringLocalizer::localize(key, &_document); };

    if (identifier == WayPointSearchToolbarItemIdentifier) {
        // A failed check is reported and the item left out: raising here would unwind through the
        // toolbar's loading of its items.
        QLineEdit *field = _document.windowSetup().wayPointSearchFieldView();
        // The field must exist and also sit in a parent widget; with either missing, no item is
        // made, so nothing has to be released here.
        if (!HVEnsureNotNil(field) || !HVEnsureNotNil(field->parentWidget()))
            return nullptr;
        auto *item = new platform::ToolbarItem(identifier);
        item->setLabel(text(entry->labelKey));
        item->setPaletteLabel(text(entry->paletteLabelKey));
        item->setToolTip(text(entry->toolTipKey));
        item->setView(field);
        const QSize size = field->size();
        item->setMinSize(size);
        // The field may grow by 10 in width and not at all in height: a field of 180 by 22 gives a
        // minimum of 180 by 22 and a maximum of 190 by 22.
        item->setMaxSize(QSize(size.width() + 10, size.height()));
        HVApplicationLocalizer::localizeToolbarItem(item, &_document);
        // The item leaves here without target or action. toolbarWillAddItem() sets both once the
        // toolbar announces the item.
        return item;
    }

    if (identifier == ScaleSliderToolbarItemIdentifier) {
        QSlider *slider = _document.windowSetup().mapViewScaleSliderView();
        if (!HVEnsureNotNil(slider))
            return nullptr;
        auto *item = new platform::ToolbarItem(identifier);
        item->setLabel(text(entry->labelKey));
        item->setPaletteLabel(text(entry->paletteLabelKey));
        item->setToolTip(text(entry->toolTipKey));
        // The item's view is this parent and not the slider itself, so that whatever else the
        // parent holds moves into the toolbar along with it.
        QWidget *holder = slider->parentWidget();
        // The slider shows in the view that holds it; as long as that view has no size the item
        // has none either.
        const QSize size = holder && !qobject_cast<platform::Toolbar *>(holder) ? holder->size() : QSize(0, 0);
        item->setView(holder);
        item->setMinSize(size);
        // Minimum and maximum are equal, which fixes the size: a holder of 120 by 24 can neither
        // shrink nor grow.
        item->setMaxSize(size);
        // Qt also moves the current value into the new range, so a slider standing at 0 goes to 1.
        slider->setRange(1, 18);
        return item;
    }

    // The remaining catalogue entries are plain buttons that differ only in their texts, image and
    // action.
    auto *item = new platform::ToolbarItem(identifier);
    item->setLabel(text(entry->labelKey));
    item->setPaletteLabel(text(entry->paletteLabelKey));
    if (!entry->toolTipKey.isEmpty())
        item->setToolTip(text(entry->toolTipKey));
    item->setImage(UXKit::imageNamed(entry->image, &platform::Bundle::named(QStringLiteral("Moravel"))));
    // The command goes straight to the document whatever has the focus. The cast selects the
    // document's platform::Object base, the type this target is made from.
    item->setTarget(platform::ActionTarget(static_cast<platform::Object *>(&_document)));
    // validateToolbarItem() reads this action back to decide whether the item is enabled. The
    // actions showDiaryWindow:, showTrainingPlan: and openAppStoreLink: are not in the rule table,
    // so those items are enabled by their identifiers instead.
    item->setItemAction(entry->action);
    return item;
}

// The order here is the order of the items in the toolbar. The scale slider is left out and is
// available only through customization. Whatever is listed here must also be in the allowed list.
QStringList MRDocumentToolbar::toolbarDefaultItemIdentifiers(platform::Toolbar *) const
{
    return {ActivitiesToolbarItemIdentifier,
            RoutesToolbarItemIdentifier,
            TracksToolbarItemIdentifier,
            AthleteSettingsToolbarItemIdentifier,
            platform::Toolbar::SpaceItemIdentifier,
            ImportWorkoutDataFromIphoneToolbarItemIdentifier,
            ImportFromGPSToolbarItemIdentifier,
            ExportToGPSToolbarItemIdentifier,
            platform::Toolbar::SpaceItemIdentifier,
            RoutesNearbyToolbarItemIdentifier,
            LocationsToolbarItemIdentifier,
            platform::Toolbar::SpaceItemIdentifier,
            RunLogToolbarItemIdentifier,
            TrainingPlanToolbarItemIdentifier,
            platform::Toolbar::FlexibleSpaceItemIdentifier,
            AppStoreToolbarItemIdentifier,
            platform::Toolbar::FlexibleSpaceItemIdentifier,
            WayPointSearchToolbarItemIdentifier};
}

// Holds every catalogue entry plus five items that the toolbar supplies itself. A new catalogue
// entry must be added here as well before the user can place it.
QStringList MRDocumentToolbar::toolbarAllowedItemIdentifiers(platform::Toolbar *) const
{
    return {ActivitiesToolbarItemIdentifier,
            RoutesToolbarItemIdentifier,
            TracksToolbarItemIdentifier,
            AthleteSettingsToolbarItemIdentifier,
            RunLogToolbarItemIdentifier,
            TrainingPlanToolbarItemIdentifier,
            RoutesNearbyToolbarItemIdentifier,
            LocationsToolbarItemIdentifier,
            ImportWorkoutDataFromIphoneToolbarItemIdentifier,
            ImportFromGPSToolbarItemIdentifier,
            ExportToGPSToolbarItemIdentifier,
            WayPointSearchToolbarItemIdentifier,
            ScaleSliderToolbarItemIdentifier,
            AppStoreToolbarItemIdentifier,
            platform::Toolbar::PrintItemIdentifier,
            platform::Toolbar::CustomizeToolbarItemIdentifier,
            platform::Toolbar::FlexibleSpaceItemIdentifier,
            platform::Toolbar::SpaceItemIdentifier,
            platform::Toolbar::SeparatorItemIdentifier};
}

// Items that stay highlighted after a click. The list also decides which items get the click
// handling in toolbarWillAddItem(), which passes null for the toolbar, so the answer must not
// depend on that argument.
QStringList MRDocumentToolbar::toolbarSelectableItemIdentifiers(platform::Toolbar *) const
{
    return {ActivitiesToolbarItemIdentifier,           RoutesToolbarItemIdentifier,
            TracksToolbarItemIdentifier,               ImportWorkoutDataFromIphoneToolbarItemIdentifier,
            ImportFromGPSToolbarItemIdentifier,        ExportToGPSToolbarItemIdentifier,
            RoutesNearbyToolbarItemIdentifier,         LocationsToolbarItemIdentifier};
}

// Completes an item just before it goes into the toolbar: target and action for the search and
// Print items, then, for selectable items, the two connections that can undo a click's highlight.
void MRDocumentToolbar::toolbarWillAddItem(const platform::Notification &notification)
{
    platform::ToolbarItem *item = itemFromNotification(notification);
    if (!item)
        return;
    const platform::ActionTarget target(static_cast<platform::Object *>(&_document));
    if (item->itemIdentifier() == WayPointSearchToolbarItemIdentifier) {
        // Remembered so that toolbarSearchItem() can return the item in the toolbar rather than
        // build one.
        _toolbarSearchItem = item;
        item->setTarget(target);
        item->setItemAction(QStringLiteral("searchWayPointUsingToolbarSearchField:"));
    } else if (item->itemIdentifier() == platform::Toolbar::PrintItemIdentifier) {
        // The toolbar makes the Print item itself, so it has no catalogue entry and gets its tool
        // tip, target and action here.
        item->setToolTip(HVStringLocalizer::localize(QStringLiteral("toolbarPrintToolTip"), &_document));
        item->setTarget(target);
        item->setItemAction(QStringLiteral("printDocument:"));
    }
    if (!toolbarSelectableItemIdentifiers(nullptr).contains(item->itemIdentifier()))
        return;
    // A panel item's action says which item is selected when its panel opens or is refused for
    // a reason it tells. An action that said nothing (the panel is not available, a panel
    // refused to give way) leaves the item that was selected before: the clicked one must not
    // stay highlighted over a panel that is not there. Connected here, these run around the
    // action: the toggle before it is sent, the trigger after.
    auto *toolbar = qobject_cast<platform::Toolbar *>(item->parent());
    // What the toolbar looked like just before a click. Each item has its own record, so toggling
    // one item does not disturb what another has noted.
    struct Click
    {
        QString selectedBefore;
        quint64 changesBefore = 0;
    };
    // Shared by the two lambdas, because the record has to outlive this method; it is freed when
    // both connections are gone.
    const auto click = std::make_shared<Click>();
    // Qt emits toggled before triggered when a click changes a checkable action, which is why the
    // state can be noted here and judged below. With the item as context object, the connection
    // ends with the item.
    QObject::connect(item, &QAction::toggled, item, [toolbar, click] {
        if (!toolbar)
            return;
        click->selectedBefore = toolbar->selectedItemIdentifier();
        click->changesBefore = toolbar->selectionChangeCount();
    });
    // With a count of 7 noted at the toggle, the click itself makes it 8. If the action selects
    // nothing, 8 equals 7 + 1 and the earlier item is selected again; if the action makes its own
    // selection the count reaches 9 and its choice stands.
    QObject::connect(item, &QAction::triggered, item, [toolbar, click] {
        // The click's own selection is one change; a second is the action's word.
        if (toolbar && toolbar->selectionChangeCount() == click->changesBefore + 1)
            toolbar->setSelectedItemIdentifier(click->selectedBefore);
    });
}

void MRDocumentToolbar::toolbarDidRemoveItem(const platform::Notification &notification)
{
    platform::ToolbarItem *item = itemFromNotification(notification);
    // Compares the item and not its identifier: if a newer search item has already been
    // remembered, removing an older one leaves the newer in place.
    if (item && item == _toolbarSearchItem)
        _toolbarSearchItem = nullptr;
}

// ---- Tools ----

unsigned long MRDocumentToolbar::toolForMapViewInteractionMode(unsigned long mode) const
{
    // Route layout and delegate mode give the selection tool here, but
    // updateForMapViewInteractionModeChange() returns before it asks about them, so that the
    // answer does not switch the map out of those modes.
    switch (mode) {
    case MapView::MVSelectionMode:
        return SelectionTool;
    case MapView::MVScrollMode:
        return HandTool;
    case MapView::MVZoomMode:
        return ZoomTool;
    case MapView::MVPlaceWaypointsMode:
        return PlaceWayPointsTool;
    case MapView::MVLayoutSectionMode:
        return LayoutSectionsTool;
    case MapView::MVLayoutRouteMode:
    case MapView::MVDelegateMode:
        return SelectionTool;
    default:
        HVTrace(QStringLiteral("unknown mode: %1").arg(mode));
        return NotFound;
    }
}

unsigned long MRDocumentToolbar::mapViewInteractionModeForTool(unsigned long tool) const
{
    // The tools up to this one are numbered one below their map modes: the hand tool is 1 and
    // scroll mode is 2. mapViewDidChangeInteractionMode() relies on the same offset in reverse, so
    // the two enumerations must keep the same order.
    if (tool <= LayoutSectionsTool)
        return tool + 1;
    HVTrace(QStringLiteral("unknown tool: %1").arg(tool));
    // The track editor tool also ends here, since it opens a panel and has no map mode.
    return MapView::MVStaticMode;
}

// Every change of tool passes through here, whether it starts at a control or in the map. The map
// may refuse to leave its mode; otherwise the tool is stored and updateForSelectedTool() carries
// it out, between the two key-value calls that tell observers.
void MRDocumentToolbar::setSelectedTool(unsigned long tool)
{
    // Also ends the loop between tool and map: switching the map's mode reports back to this
    // method with the tool just stored, and that call stops here.
    if (tool == _selectedTool)
        return;
    const unsigned long mode = mapViewInteractionModeForTool(tool);
    MapView *map = _document.mapView();
    // Without a map the mode counts as static, so a tool can still be stored and nothing can
    // refuse it.
    const unsigned long currentMode = map ? map->interactionMode() : MapView::MVStaticMode;
    // When the map changed its mode first, the two modes already agree; there is then nothing to
    // ask the map and no notification to post, and only the tool has to catch up.
    if (mode != currentMode) {
        if (map && !map->modeSwitch().canEndInteractionModeWithNewMode(mode)) {
            // The control has already shown the refused tool: it is told to show the kept one.
            HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("notifyDidChangeSelectedTool"),
                                                             _document.shared_from_this(), QVariant());
            return;
        }
        // Posted after the map has agreed and before _selectedTool changes, so a receiver still
        // finds the old tool.
        platform::NotificationCenter::defaultCenter().post(SelectedToolWillChangeNotification,
                                                           static_cast<const void *>(&_document));
    }
    _document.willChangeValueForKey(SelectedToolKey);
    // resetSelectedTool() returns to this one. Going from the hand tool to the track editor stores
    // the hand tool here, and the reset selects it again.
    _previousTool = _selectedTool;
    // Must be stored before updateForSelectedTool() runs, because the map's report of its new mode
    // is compared with this value.
    _selectedTool = tool;
    updateForSelectedTool();
    _document.didChangeValueForKey(SelectedToolKey);
}

void MRDocumentToolbar::updateForSelectedTool()
{
    // Saved first, so that the history records the state from before the map's mode changes.
    if (const auto &history = _document.map().selectionHistoryController())
        history->saveState();
    MapView *map = _document.mapView();
    const unsigned long tool = _selectedTool;
    switch (tool) {
    case SelectionTool:
        if (map)
            map->modeState().setInteractionMode(MapView::MVSelectionMode);
        // The selection tool has no hint of its own; the status text goes back to what the
        // messages object works out.
        _document.messages().updateStatusText();
        break;
    case HandTool:
    case ZoomTool:
    case PlaceWayPointsTool:
    case LayoutSectionsTool: {
        if (map)
            map->modeState().setInteractionMode(tool + 1);
        // In tool order, starting with the hand tool, hence the index tool - 1: the zoom tool is
        // 2, sets mode 3 and takes the hint at index 1. A tool added in between needs its hint at
        // the matching place.
        static const QStringList hintKeys{QStringLiteral("handToolMessageText"), QStringLiteral("zoomToolMessageText"),
                                          QStringLiteral("placeWayPointToolMessageText"),
                                          QStringLiteral("selectSectionStart")};
        _document.messages().setStatusText(HVApplicationLocalizer::localize(hintKeys.at(int(tool) - 1)),
                                 MRDocumentMessaging::StatusStateNextStep);
        break;
    }
    // The map's mode is left as it was, so when the earlier tool is selected again its mode
    // normally matches already and the map has nothing to refuse.
    case TrackEditorTool:
        if (const auto windows = applicationWindows())
            windows->showTrackEditorPanel(&_document);
        // After the current event the control goes back to the tool before.
        HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("resetSelectedTool"), _document.shared_from_this(),
                                                         QVariant(), 0.0);
        break;
    default:
        HVTrace(QStringLiteral("unknown tool: %1").arg(tool));
        break;
    }
}

// Called by name through the main queue, with the document as receiver. The outer pair of
// key-value calls tells observers even when setSelectedTool() returns early, so a control that
// shows the track editor reads the tool again.
void MRDocumentToolbar::resetSelectedTool()
{
    _document.willChangeValueForKey(SelectedToolKey);
    setSelectedTool(_previousTool);
    _document.didChangeValueForKey(SelectedToolKey);
}

// Changes no value: the pair of calls only makes observers read the selected tool again. It too is
// called by name on the document, so the string in setSelectedTool() must follow if the name
// changes.
void MRDocumentToolbar::notifyDidChangeSelectedTool()
{
    _document.willChangeValueForKey(SelectedToolKey);
    _document.didChangeValueForKey(SelectedToolKey);
}

void MRDocumentToolbar::mapViewDidChangeInteractionMode(const platform::Notification &notification)
{
    MapView *map = _document.mapView();
    // A notification from another map is ignored, while one that names no object is taken as meant
    // for this document's map.
    if (!map || (notification.object && notification.object != static_cast<const void *>(map)))
        return;
    // The mode is read from the map and not from the notification, so a late notification still
    // leads to the mode now in force.
    switch (const unsigned long mode = map->interactionMode()) {
    case MapView::MVSelectionMode:
    case MapView::MVScrollMode:
    case MapView::MVZoomMode:
    case MapView::MVPlaceWaypointsMode:
    case MapView::MVLayoutSectionMode:
        // The reverse of tool + 1: scroll mode, 2, gives the hand tool, 1. When the tool caused
        // the mode change it is already selected and the call returns at once.
        setSelectedTool(mode - 1);
        break;
    default:
        // Static, route layout and touch modes have no tool of their own.
        break;
    }
}

void MRDocumentToolbar::selectedToolWillChange(const platform::Notification &)
{
}

// A second way to learn of a mode change, through key-value observing. It may run beside the
// notification for the same change: whichever comes second finds the tool already selected.
void MRDocumentToolbar::updateForMapViewInteractionModeChange(const platform::KeyValueChange &change)
{
    MapView *map = _document.mapView();
    if (change.newValue == change.oldValue || !map)
        return;
    // The observed values serve only to see that something changed; the map is asked for the mode
    // itself.
    const unsigned long mode = map->interactionMode();
    // Modes the map takes on its own (route layout, touch) keep the tool, as the mode
    // notification does: selecting the selection tool would switch the map out of them again.
    if (mode == MapView::MVStaticMode || mode == MapView::MVLayoutRouteMode || mode == MapView::MVDelegateMode)
        return;
    const unsigned long tool = toolForMapViewInteractionMode(mode);
    if (tool != _selectedTool)
        setSelectedTool(tool);
}

// Shared by the tool menu items and the segmented control. A negative tag becomes a very large
// number in the unsigned parameter and so fails the upper bound.
bool MRDocumentToolbar::canSelectTool(unsigned long tool) const
{
    // The map takes every tool's mode whichever panel shows (its letter keys switch to them as
    // well), so no panel withholds a tool.
    return _document.mapView() && tool <= TrackEditorTool;
}

// Flag 1 enables the way point and section segments outright, flag 0 enables them as
// canSelectTool() allows, and other values leave them as they are. The selected segment is then
// checked in each case, so a disabled one does not stay selected.
void MRDocumentToolbar::setModeForMapViewTools(unsigned long flag)
{
    platform::SegmentedControl *control = _document.windowSetup().mapViewModeTools();
    if (!control)
        return;
    if (flag == 0 || flag == 1) {
        // A greyed button beside a Route menu item that works would only mislead: both follow
        // one rule.
        control->setEnabledForSegment(flag == 1 || canSelectTool(PlaceWayPointsTool), PlaceWayPointsTool);
        // Segments are addressed by tool number, so their order in the control must match the
        // order of the tools.
        control->setEnabledForSegment(flag == 1 || canSelectTool(LayoutSectionsTool), LayoutSectionsTool);
    }
    // A negative index means that no segment is selected, which leaves nothing to correct.
    const int selected = control->selectedSegment();
    if (selected < 0 || control->isEnabledForSegment(selected))
        return;
    // Segment 0 belongs to the selection tool. The control is set directly, since the tool itself
    // changes only if the disabled segment was also the tool in force.
    control->setSelectedSegment(0);
    // The map leaves the disabled tool's mode as well: no editing goes on without its tool.
    if (_selectedTool == static_cast<unsigned long>(selected))
        setSelectedTool(SelectionTool);
}

// ---- Toolbar commands ----

void MRDocumentToolbar::showDiaryWindow(QObject *sender)
{
    // Does nothing when the application's delegate cannot open the document's other windows; the
    // same holds for the training plan below.
    if (const auto windows = applicationWindows())
        windows->showDiaryWindow(sender);
}

void MRDocumentToolbar::showTrainingPlan(QObject *sender)
{
    if (const auto windows = applicationWindows())
        windows->showTrainingPlan(sender);
}
