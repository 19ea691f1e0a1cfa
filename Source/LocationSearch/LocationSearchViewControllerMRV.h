#pragma once

#include "GeoViewPackage/MapView.h"
#include "LocationSearchViewController.h"

#include "Services/MRDocumentServices.h"
#include "LocationSearch/MRLocationSearchControlling.h"

#include "Platform/AppKit/Popover.h"
#include "Platform/AppKit/TableView.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class HVDispatchTimer;
class HVExtendedArrayController;
class HVKeyValueObserver;
class HVNotificationObserver;
class HVProcessViewController;
class QLineEdit;

namespace platform {
class ArrayControllerTableModel;
}

// The place search of the document's map: a search field floating in the map's top-left corner
// and, below it, a popover with the results grouped by region in a table of group rows and place
// rows. Every place found gets a red pin on the map; choosing a row centres the map on the place
// and turns its pin blue, and a double click also closes the popover.
//
// The popover appears a quarter of a second after the last request to show it, and only while
// the search field or the popover has the keyboard: a 1-second timer (and the popover window's
// losing the keyboard) checks where the keyboard is, hides the popover when it went elsewhere
// and shows it again when the field gets it back with text in it.
//
// The notification "HVSearchForGeoCoordinate" puts the text of its "coordinate" entry into the
// field, searches it and, when it reads as latitude and longitude, centres the map there.
//
// The controller's own widget is the popover's content. Timers run on the platform clock.
// Main thread only.
class LocationSearchViewControllerMRV : public LocationSearchViewController,
                                       public MRLocationSearchControlling,
                                       public platform::PopoverDelegate,
                                       public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("LocationSearchViewControllerMRV");
    static inline const QString SearchForGeoCoordinateNotification = QStringLiteral("HVSearchForGeoCoordinate");
    static inline const QString CoordinateKey = QStringLiteral("coordinate");
    // The identifiers of the table's views: the group rows' title and the column of the places.
    static inline const QString GroupViewIdentifier = QStringLiteral("groupView");
    static inline const QString PlaceColumnIdentifier = QStringLiteral("place");
    static constexpr double PresentationDelay = 0.25;
    static constexpr double UpdateInterval = 1.0;
    static constexpr double FirstResponderCheckDelay = 0.1;
    // The field's distance from the map's left and top edges.
    static constexpr int SearchFieldLeftMargin = 12;
    static constexpr int SearchFieldTopMargin = 15;

    LocationSearchViewControllerMRV();
    ~LocationSearchViewControllerMRV() override;

    // A new controller for a document's map. Its widgets go with the map's window; the pointer
    // deletes the controller only while nothing else has.
    static std::shared_ptr<LocationSearchViewControllerMRV> create();

    // ---- The document's calls ----

    void setMapView(MapView *mapView) override;
    void configureForAwake(const std::function<void()> &block) override;
    // Places the search field in the view's top-left corner.
    void installInView(QWidget *view) override;
    void removeFromView() override;
    void dispose() override;

    // ---- Life cycle ----

    void viewDidLoad() override;
    void setupBindings() override;
    void teardownBindings() override;

    // ---- Pins ----

    void updateMarkerForPlace(const GeoSearchPlaceItemPtr &place, bool state) override;
    void removeAllAnnotations() override;
    std::shared_ptr<MapMarker> markerForPlace(const GeoSearchPlaceItemPtr &place) override;

    // ---- Popover, results and spinner ----

    void updateProgressSpinnerWithState(bool state) override;
    void presentPopover(bool present) override;
    void dismiss() override;
    // Escape in the field: the popover goes.
    void cancel(QObject *sender = nullptr);
    SearchResultEntry selectedSearchResult() const override;
    void setSelectedSearchResult(const SearchResultEntry &entry) override;
    void removeAllSearchResults() override;
    SearchResultEntry searchResultEntryForPlace(const GeoSearchPlaceItemPtr &place) const override;
    void appendSearchResultEntries(const QList<SearchResultEntry> &entries) override;
    void updateForSearchResultEntries() override;
    void updateWithSelectedSearchResult(const SearchResultEntry &entry) override;

    // ---- Actions and tracking ----

    // The search field's action.
    void updateForSearch(QObject *sender = nullptr);
    void updateForSelectionChange();
    void updateForTableViewDoubleClick();
    void updateForFirstResponderChange();
    void updateFromTimer();
    void windowDidResignKey();
    void windowDidBecomeKey();
    void registerSearchForGeoCoordinateNotification();
    void makeSearchFieldFirstResponder();
    bool isSearchFieldFirstResponder() const;
    bool isAnySubViewInPopoverWindowFirstResponder() const;

    // ---- Popover delegate ----

    void popoverDidShow(platform::Popover *popover) override;
    void popoverDidClose(platform::Popover *popover) override;

    // ---- Table delegate ----

    QWidget *viewForTableColumn(platform::TableView *tableView, const QString &columnIdentifier, int row) override;
    bool shouldSelectRow(platform::TableView *tableView, int row) override;
    bool isGroupRow(platform::TableView *tableView, int row) override;

    // ---- Outlets and state ----

    const std::shared_ptr<HVExtendedArrayController> &arrayController() const { return ibArrayController; }
    QWidget *popupContentView() const { return ibPopupContentView; }
    QLineEdit *searchField() const;
    platform::TableView *tableView() const { return ibTableView; }
    platform::Popover *popover() const { return _popover; }
    HVProcessViewController *processViewController() const;
    bool hasUpdateTimer() const { return _updateTimer != nullptr; }
    bool hasPendingPresentation() const { return _delayedPresentPopoverTimer != nullptr; }

protected:
    void loadView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Through the responder chain of the field's window: its document, or the window itself.
    void presentSearchError(const platform::Error &error) override;

private:
    // The entry of the table's row; nullptr outside the rows.
    SearchResultEntry entryAtRow(int row) const;
    void invalidateUpdateTimer();
    void dropPopover();
    void showPopoverRelativeToSearchField(const QRectF &rect);
    void watchPopoverWindow();
    // Reads "latitude,longitude"; false unless both are finite numbers within range.
    static bool coordinateFromText(const QString &text, CLLocationCoordinate2D *coordinate);
    void searchForGeoCoordinate(const platform::Notification &notification);
    QString firstResponderTaskSignature() const;

    std::shared_ptr<HVExtendedArrayController> ibArrayController;
    QPointer<QWidget> ibPopupContentView;
    QPointer<QLineEdit> ibSearchField;
    QPointer<platform::TableView> ibTableView;
    QPointer<platform::ArrayControllerTableModel> _tableModel;
    std::shared_ptr<HVDispatchTimer> _updateTimer;
    QPointer<platform::Popover> _popover;
    QPointer<HVProcessViewController> _processViewController;
    std::shared_ptr<HVKeyValueObserver> _arrayControllerObserver;
    std::shared_ptr<HVNotificationObserver> _searchForGeoCoordinateObserver;
    std::function<void()> _popoverDidShowBlock;
    std::shared_ptr<HVDispatchTimer> _delayedPresentPopoverTimer;
    // The popover's window, watched for its gaining and losing the keyboard.
    QPointer<QWidget> _watchedPopoverWindow;
    // Set while a showing of the popover may still make its window active.
    bool _popoverShowing = false;
};
