#pragma once

#include "GeoSearchPlaceItem.h"
#include "GeoSearchPlaceService.h"
#include "GeoViewPackage/MapView.h"
#include "HVModelTreeNode.h"
#include "HVViewController.h"

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class MapMarker;
class MapView;

// The search logic of the place search over the map, without its widgets: the typed text goes to
// the place search service half a second after the last keystroke; the answer is sorted by the
// distance from the map's centre, freed of places that repeat a name, state and country, and
// grouped by region (state and country), nearest group first. Every place listed gets a pin; the
// chosen place's pin is selected and the map centres on it.
//
// The results are a flat list of tree nodes: a header (the region's name) followed by its places.
// Pins, popover, result list and spinner are left to a subclass through the hooks below.
//
// Main thread only: the service answers there, and the debounce runs on the main task queue.
class LocationSearchViewController : public HVViewController
{
    Q_OBJECT

public:
    using SearchResultEntry = std::shared_ptr<HVModelTreeNode>;
    using PlacesList = GeoSearchPlaceService::PlacesList;

    enum State : int {
        StateIdle = 0,
        StateSearching = 1,
        StateAnswered = 2,
    };

    // The wait after the last keystroke before the text is searched.
    static constexpr double SearchDelay = 0.5;
    static inline const QString StringsTable = QStringLiteral("LocationSearchViewController");

    explicit LocationSearchViewController(QWidget *parent = nullptr);
    LocationSearchViewController(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent = nullptr);
    ~LocationSearchViewController() override;

    MapView *mapView() const { return _mapView; }
    virtual void setMapView(MapView *mapView);
    const QString &searchString() const { return _searchString; }
    void setSearchString(const QString &searchString) { _searchString = searchString; }
    int state() const { return _state; }
    const GeoSearchPlaceItemPtr &selectedPlace() const { return _selectedPlace; }

    // Not nil, not the null object and not empty.
    static bool isUsableText(const QString &text);

    // Typed text: shows or hides the popover and, for a changed text, schedules its search (or,
    // for an empty one, removes the results at once).
    void updateWithSearchString(const QString &searchString);
    // Sends the search string to the place search service.
    void fetchForSearchString();
    // Removes the pins and the result entries.
    void invalidateSearchResult();
    // Centres the map on the entry's place (when asked) and moves the pin selection to it;
    // nothing for no entry or a header.
    void updateMarkerForSelectedSearchResult(const SearchResultEntry &entry, bool scrollToCenter);
    virtual void updateWithSelectedSearchResult(const SearchResultEntry &entry);
    // A touch on a result's pin selects its entry and shows it in the popover.
    void didTouchElement(const std::shared_ptr<MapMarker> &element);

    // Headers are the entries that have children.
    static bool isHeaderItem(const SearchResultEntry &entry);
    // The localised kind of the place; empty for a kind without a name.
    QString localizedTypeForPlace(const GeoSearchPlaceItemPtr &place);
    // The place's name, followed by its kind in brackets when the kind has a name.
    QString displayStringForPlace(const GeoSearchPlaceItemPtr &place);
    // The base's table first, then "LocationSearchViewController".
    QString localizedStringForKey(const QString &key) override;

    // Removes the pins, closes the popover, takes the field off the map and forgets the map.
    void dispose() override;

    // ---- Pins: a subclass must override these ----

    virtual void updateMarkerForPlace(const GeoSearchPlaceItemPtr &place, bool state);
    virtual void removeAllAnnotations();
    virtual std::shared_ptr<MapMarker> markerForPlace(const GeoSearchPlaceItemPtr &place);

    // ---- Hooks of the subclass: empty here ----

    virtual void updateProgressSpinnerWithState(bool state);
    virtual void presentPopover(bool present);
    virtual void dismiss();
    virtual SearchResultEntry selectedSearchResult() const;
    virtual void setSelectedSearchResult(const SearchResultEntry &entry);
    virtual void removeAllSearchResults();
    virtual SearchResultEntry searchResultEntryForPlace(const GeoSearchPlaceItemPtr &place) const;
    virtual void appendSearchResultEntries(const QList<SearchResultEntry> &entries);
    virtual void updateForSearchResultEntries();
    virtual void installInView(QWidget *view);
    virtual void removeFromView();

protected:
    // The service's answer for the searched text.
    void updateWithSearchResult(const QString &searchString, const PlacesList &places, const platform::Error &error);
    // Shows the service's failure to the user; nothing here.
    virtual void presentSearchError(const platform::Error &error);
    // The key of the deferred search on the main task queue.
    QString fetchTaskSignature() const;

private:
    int _state = StateIdle;
    GeoSearchPlaceItemPtr _selectedPlace;
    QPointer<MapView> _mapView;
    QString _searchString;
    bool _disposing = false;
};
