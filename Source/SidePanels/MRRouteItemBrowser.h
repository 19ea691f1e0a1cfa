#pragma once

#include "MRPanelEditorController.h"

#include "HVCollectionValues.h"

#include "Platform/Foundation/Date.h"

#include <QList>
#include <QSet>
#include <QVariantMap>

#include <memory>
#include <optional>

class HVExtendedArrayController;
class HVKeyValueObserver;
class HVKeyValueObserverChange;
class MRImportItem;
class MRRoute;
class MRWorkout;

// A side-panel editor that lists route items (import items, each wrapping a route or a workout)
// with a check box per row and a table selection. Checked items are the ones an export, upload
// or import acts on; the selected item is previewed on the map as the document's preview route.
//
// The list is the content of the layout's array controller. Adding, removing and property
// changes can be undone through the document's undo manager; an Option-click on one check box
// checks or unchecks every item; reloads are deferred and coalesced. Subclasses fill the list
// (updateDataSourcesWithError) and act on the checked items. Main thread only.
class MRRouteItemBrowser : public MRPanelEditorController
{
    Q_OBJECT
    Q_PROPERTY(bool hasCheckedRouteItems READ hasCheckedRouteItems NOTIFY hasCheckedRouteItemsChanged)

public:
    using RouteItemPtr = std::shared_ptr<MRImportItem>;
    using RouteItemList = QList<RouteItemPtr>;

    // How close another route must come to match an item's route, in metres.
    static constexpr double MatchingRouteAccuracy = 50.0;
    // The wait of the deferred reload and preview, in seconds.
    static constexpr double DeferredUpdateDelay = 0.1;

    explicit MRRouteItemBrowser(HVWindowControllerDelegate *delegate = nullptr);
    ~MRRouteItemBrowser() override;

    // ---- The list ----

    // All items, in the order they were added.
    RouteItemList routeItems() const;
    // The checked items in list order; empty when none is checked.
    RouteItemList checkedRouteItems() const;
    bool hasCheckedRouteItems() const;
    // The selected items while the panel is open and something is selected; empty otherwise.
    RouteItemList selectedRouteItems() const;
    // The last selected item, or nullptr.
    virtual RouteItemPtr selectedRouteItem() const;
    bool hasSingleSelectedRouteItem() const;
    bool isSelectedRouteItem(const RouteItemPtr &item) const;
    std::shared_ptr<MRRoute> selectedRoute() const;

    virtual void addRouteItem(const RouteItemPtr &item);
    // Nothing while the panel is closed.
    virtual void addRouteItems(const RouteItemList &items);
    void removeRouteItem(const RouteItemPtr &item);
    virtual void removeAllRouteItems();
    // A new checked-when-selected, public item holding the route, added; nullptr (nothing added)
    // when an item already holds a route with the route's identifier.
    RouteItemPtr addRouteItemWithRoute(const std::shared_ptr<MRRoute> &route, bool selected);
    // Refills the list with an item per route; a route is checked when it is the only one or
    // among the selected routes. Nothing happens for no routes.
    void setContentForRoutes(const QList<std::shared_ptr<MRRoute>> &routes,
                             const QList<std::shared_ptr<MRRoute>> &selectedRoutes);

    // Look-ups: the first matching item, or nullptr.
    RouteItemPtr routeItemWithIdentifier(const QString &identifier) const;
    RouteItemPtr routeItemWithRouteIdentifier(const QString &identifier) const;
    RouteItemPtr routeItemWithDate(const std::optional<platform::Date> &date) const;
    RouteItemPtr routeItemWithMatchingRoute(const std::shared_ptr<MRRoute> &route) const;

    // Selects exactly the item; nullptr selects nothing.
    void setSelectedRouteItem(const RouteItemPtr &item);
    // Selects the first item holding that very route; nothing when there is none.
    void setSelectedRouteItemWithRoute(const std::shared_ptr<MRRoute> &route);

    // ---- Reloading and the preview ----

    void reloadData();
    // reloadData() 0.1 s later, once for a burst of requests; dropped once the panel closes.
    void delayedReloadData();
    // Hands the route to the document as its preview route.
    void setPreviewRoute(const std::shared_ptr<MRRoute> &route);
    // Previews the selected item's route, unless that item was previewed last.
    virtual void previewSelectedRoute();

    // ---- Undoable edits ----

    void undoableAddRouteItem(const RouteItemPtr &item);
    void undoableRemoveRouteItem(const RouteItemPtr &item);
    // Sets the item's values at the key paths of the properties, undoably, and previews the
    // route under "route" of the properties.
    virtual void undoableSetPropertiesForRouteItem(const QVariantMap &properties, const RouteItemPtr &item);

    // ---- Subclasses ----

    // Loads the items; every concrete browser supplies it.
    virtual bool updateDataSourcesWithError(platform::Error *error);
    virtual void updateForImportRoutesContentChange(const std::shared_ptr<HVKeyValueObserverChange> &change);
    virtual void updateForImportRoutesSelectionIndexesChange(const std::shared_ptr<HVKeyValueObserverChange> &change);
    virtual void delayedUpdateForImportRoutesSelectionIndexesChange();
    virtual void updateForImportRouteCheckedStateChange(const RouteItemPtr &item);

    // The workout of the selected item; nullptr when none is selected or it has none.
    virtual std::shared_ptr<MRWorkout> selectedWorkout() const;
    // Splits the selected workout at its points of the indexes into separate items; the workout
    // import window does, a plain browser has no workouts to split.
    virtual void splitSelectedWorkoutAtIndexes(const HVIndexSet &indexes);

    // The document's model controller; the document must be a route document.
    std::shared_ptr<MRModelController> modelController() const;
    HVExtendedArrayController *routeItemsArrayController() const { return _ibRouteItemsArrayController.get(); }

    void close() override;
    void dispose() override;

signals:
    void hasCheckedRouteItemsChanged();

protected:
    void setupBindings() override;
    void teardownBindings() override;
    // The layout's array controller of the items; made with the browser, a layout may give its own.
    void setRouteItemsArrayController(const std::shared_ptr<HVExtendedArrayController> &controller);
    // The modifier flags of the event being handled (the platform's flags).
    virtual quint64 currentModifierFlags() const;
    // Announces that hasCheckedRouteItems may have changed.
    void announceCheckedRouteItemsChange();

private:
    QString taskSignature(const QString &operation) const;
    bool isRouteItem(const platform::ObjectPtr &object, const char *argumentName) const;

    std::shared_ptr<HVExtendedArrayController> _ibRouteItemsArrayController;
    // Items removed undoably, kept so that an undo adds back the very same object.
    QList<RouteItemPtr> _undoableRouteItemsPool;
    RouteItemPtr _lastSelectedRouteItem;
    std::shared_ptr<HVKeyValueObserver> _arrayControllerObserver;
    bool _observesCheckedState = false;
    // While setContentForRoutes adds its items, which announces their checked states once after.
    bool _addingRouteItemsInBulk = false;
};
