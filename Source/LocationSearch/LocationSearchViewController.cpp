/*
 * Turns typed text into a delayed place search and the answer into grouped result entries and
 * pins. updateWithSearchString() stores the text and queues fetchForSearchString(), which hands it
 * to the service; updateWithSearchResult() then sorts, groups and passes the entries on through
 * virtual hooks. The stored text and the state together decide whether an answer still counts, so
 * both are set before a search is sent. Choosing a result goes the other way, from an entry or a
 * touched pin to the place, its marker and the map's centre. dispose() may be entered a second
 * time while it closes the controller.
 */
#include "LocationSearchViewController.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Null.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace LocationSearchViewControllerFile {

// The localisation keys of the kinds of place, by kind.
QString keyForPlaceType(std::uint64_t type)
{
    // The keys go to localizedStringForKey() and are not meant for display. A kind not listed
    // gives an empty string, and displayStringForPlace() then shows the bare name.
    switch (type) {
    case GeoSearchPlaceTypeLocality:
        return QStringLiteral("locality");
    case GeoSearchPlaceTypeMountain:
        return QStringLiteral("mountain");
    case GeoSearchPlaceTypeLake:
        return QStringLiteral("lake");
    case GeoSearchPlaceTypeRiver:
        return QStringLiteral("river");
    case GeoSearchPlaceTypeDistrict:
        return QStringLiteral("district");
    case GeoSearchPlaceTypeCity:
        return QStringLiteral("city");
    case GeoSearchPlaceTypeStreet:
        return QStringLiteral("street");
    case GeoSearchPlaceTypeBuilding:
        return QStringLiteral("building");
    case GeoSearchPlaceTypeAirport:
        return QStringLiteral("airport");
    case GeoSearchPlaceTypeAccommodation:
        return QStringLiteral("accommodation");
    case GeoSearchPlaceTypeRestaurant:
        return QStringLiteral("restaurant");
    default:
        return QString();
    }
}

} // namespace LocationSearchViewControllerFile

using namespace LocationSearchViewControllerFile;

LocationSearchViewController::LocationSearchViewController(QWidget *parent)
    : HVViewController(parent)
{
}

LocationSearchViewController::LocationSearchViewController(const QString &nibName, platform::Bundle *nibBundle,
                                                           QWidget *parent)
    : HVViewController(nibName, nibBundle, parent)
{
}

LocationSearchViewController::~LocationSearchViewController()
{
    // The pending search is keyed by this object's address, so it leaves the queue before another
    // controller can be created at the same address.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(fetchTaskSignature());
}

void LocationSearchViewController::setMapView(MapView *mapView)
{
    // The pointer is weak: once the map is deleted it reads as null, and answers that arrive later
    // are dropped.
    _mapView = mapView;
}

bool LocationSearchViewController::isUsableText(const QString &text)
{
    // White space counts as usable, so a single blank is searched like any other text.
    return !text.isNull() && !text.isEmpty();
}

QString LocationSearchViewController::fetchTaskSignature() const
{
    // The address keeps the searches of two controllers apart; the suffix keeps this task apart
    // from others the same controller queues.
    return QString::asprintf("%p_", static_cast<const void *>(this)) + QStringLiteral("fetchForSearchString");
}

// ---- Typing and searching ----

void LocationSearchViewController::updateWithSearchString(const QString &searchString)
{
    if (isDisposed())
        return;
    const bool usable = isUsableText(searchString);
    // The popover is handled before the comparison below, so entering the same text again can
    // bring it back without a second search.
    presentPopover(usable);
    if (searchString == _searchString)
        return;
    // The text is stored now and not when the delay ends. If "Par" is being searched and "Pari" is
    // typed, the answer for "Par" no longer matches and is dropped at once.
    _searchString = searchString;
    if (usable) {
        updateProgressSpinnerWithState(true);
        // A pending search of an older text gives way: the search runs once, half a second
        // after the last keystroke.
        const QPointer<LocationSearchViewController> weakSelf(this);
        // The task carries no text of its own: fetchForSearchString() reads the stored string when
        // it runs.
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(fetchTaskSignature(), SearchDelay, [weakSelf] {
            if (weakSelf && !weakSelf->isDisposed())
                weakSelf->fetchForSearchString();
        });
    } else {
        // Without this, a search queued for the previous text would still wake up, though it would
        // find nothing to search for.
        HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(fetchTaskSignature());
        invalidateSearchResult();
        // Nothing is searched for any more: a spinner left running would still turn when the
        // popover comes back.
        updateProgressSpinnerWithState(false);
    }
}

void LocationSearchViewController::fetchForSearchString()
{
    if (!isUsableText(_searchString))
        return;
    HVTrace(QStringLiteral("search: %1").arg(_searchString));
    updateProgressSpinnerWithState(true);
    // Set before the service is called, so that an answer delivered during the call would be
    // accepted too.
    _state = StateSearching;
    const QPointer<LocationSearchViewController> weakSelf(this);
    // The answer comes back with the text it belongs to, which updateWithSearchResult() compares
    // with the current one. The weak pointer covers a controller deleted while the service works.
    GeoSearchPlaceService::sharedInstance()->searchPlaceWithString(
        _searchString, [weakSelf](const QString &searchString, const PlacesList &places, const platform::Error &error) {
            if (weakSelf)
                weakSelf->updateWithSearchResult(searchString, places, error);
        });
}

void LocationSearchViewController::updateWithSearchResult(const QString &searchString, const PlacesList &places,
                                                         const platform::Error &error)
{
    // Only the answer to the search under way counts, and only while the map has a centre to
    // measure from.
    if (_state != StateSearching || isDisposed() || searchString != _searchString || !_mapView)
        return;
    const CLLocationCoordinate2D centre = _mapView->centerCoordinate();
    if (!GeoLocationCoordinate2DIsValid(centre))
        return;
    // From here on a second answer to the same search is refused by the state test above.
    _state = StateAnswered;
    // The former results stay listed until this point, while the new search runs. They go even if
    // the answer brings an error and no places.
    invalidateSearchResult();

    PlacesList sorted = places;
    // The sort below dereferences its items, so null places have to go first.
    sorted.removeAll(nullptr);
    // The distances must be in place before the sort, which reads them from the places.
    GeoSearchPlaceService::sharedInstance()->updateDistancesForPlaces(sorted, centre);
    // Places at equal distance keep the order in which the service gave them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GeoSearchPlaceItemPtr &a, const GeoSearchPlaceItemPtr &b) {
                         return a->distance() < b->distance();
                     });

    // Nearest first: a place that repeats an earlier one's name, state and country is the
    // farther one and is left out; groups come in the order of their nearest place.
    QSet<QString> seenPaths;
    // A QHash has no order of its own, so this list remembers which region was met first. With A
    // in X at 2 km, B in Y at 5 km and C in X at 9 km it holds X, Y, and the entries become X, A,
    // C, Y, B.
    QList<QString> groupNames;
    QHash<QString, PlacesList> groups;
    for (const GeoSearchPlaceItemPtr &place : std::as_const(sorted)) {
        const QString fullPath = place->fullDisplayPath();
        if (seenPaths.contains(fullPath))
            continue;
        seenPaths.insert(fullPath);
        const QString region = place->regionDisplayPath();
        if (!groups.contains(region))
            groupNames.append(region);
        groups[region].append(place);
    }

    QList<SearchResultEntry> entries;
    for (const QString &groupName : std::as_const(groupNames)) {
        // A header represents a string and a place entry represents the place itself; code that
        // needs a place tells them apart by this.
        auto header = HVModelTreeNode::treeNodeWithRepresentedObject(groupName);
        header->setValue(groupName);
        entries.append(header);
        for (const GeoSearchPlaceItemPtr &place : std::as_const(groups[groupName])) {
            // A place without a name gets neither an entry nor a pin.
            if (!isUsableText(place->toponymName()))
                continue;
            auto entry = HVModelTreeNode::treeNodeWithRepresentedObject(platform::toVariant(place));
            entry->setValue(displayStringForPlace(place));
            entries.append(entry);
            // Having children is what makes a node a header for isHeaderItem(). An entry that is
            // only appended to the flat list would leave its header looking like a place.
            header->addChildNode(entry);
            updateMarkerForPlace(place, true);
        }
        // The header was appended before it was known whether a place would follow. If all places
        // of the region lack a name it is taken out again.
        if (header->isLeaf())
            entries.removeAll(header);
    }

    appendSearchResultEntries(entries);
    // An error does not discard the places that came with it: they have been handed over by now.
    if (error)
        presentSearchError(error);
    updateForSearchResultEntries();
    updateProgressSpinnerWithState(false);
}

void LocationSearchViewController::invalidateSearchResult()
{
    removeAllAnnotations();
    removeAllSearchResults();
}

void LocationSearchViewController::presentSearchError(const platform::Error &)
{
}

// ---- Choosing a result ----

void LocationSearchViewController::updateMarkerForSelectedSearchResult(const SearchResultEntry &entry,
                                                                      bool scrollToCenter)
{
    // A header has no place behind it, so the pin selection and the map stay as they are.
    if (!entry || isHeaderItem(entry))
        return;
    const auto place = platform::objectFromVariant<GeoSearchPlaceItem>(entry->representedObject());
    if (!place)
        return;
    // Centring comes before the test for the same place, so choosing a place again brings a map
    // that was moved away back to it.
    if (scrollToCenter && _mapView)
        _mapView->setCenterCoordinate(place->coordinate(), true);
    if (place == _selectedPlace)
        return;
    if (_selectedPlace) {
        // The earlier place may have lost its pin when newer results replaced it, so the marker
        // can be null.
        if (const auto marker = markerForPlace(_selectedPlace)) {
            marker->setSelected(false);
            marker->setNeedsDisplay();
        }
    }
    if (const auto marker = markerForPlace(place)) {
        marker->setSelected(true);
        marker->setNeedsDisplay();
    }
    _selectedPlace = place;
    // The pins are drawn with the map.
    if (_mapView)
        _mapView->setNeedsDisplay();
}

void LocationSearchViewController::updateWithSelectedSearchResult(const SearchResultEntry &entry)
{
    setSelectedSearchResult(entry);
}

void LocationSearchViewController::didTouchElement(const std::shared_ptr<MapMarker> &element)
{
    if (!HVAssertNotNil(element))
        return;
    // This cast checks nothing. The context test below has to pass before the place is used.
    const auto place = std::static_pointer_cast<GeoSearchPlaceItem>(element->representedObject());
    // The pins of this controller stand for places; any other marker is not one of them.
    if (!place || element->context().get() != static_cast<const void *>(this)) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("%1 is not of class %2")
                                               .arg(QStringLiteral("element.representedObject"),
                                                    QStringLiteral("[GeoSearchPlaceItem class]")));
        return;
    }
    const SearchResultEntry entry = searchResultEntryForPlace(place);
    // With no entry for the place this clears the selection, and the popover is left alone.
    setSelectedSearchResult(entry);
    if (entry) {
        presentPopover(true);
        updateWithSelectedSearchResult(entry);
    }
}

bool LocationSearchViewController::isHeaderItem(const SearchResultEntry &entry)
{
    return entry && !entry->isLeaf();
}

// ---- Texts ----

QString LocationSearchViewController::localizedTypeForPlace(const GeoSearchPlaceItemPtr &place)
{
    if (!place)
        return QString();
    const QString key = keyForPlaceType(place->type());
    return key.isEmpty() ? QString() : localizedStringForKey(key);
}

QString LocationSearchViewController::displayStringForPlace(const GeoSearchPlaceItemPtr &place)
{
    if (!place)
        return QString();
    const QString type = localizedTypeForPlace(place);
    if (type.isEmpty())
        return place->toponymName();
    // A place "Aare" whose kind is localised as "Fluss" gives "Aare (Fluss)". The name stays
    // outside arg(), so a "%1" within it is not replaced.
    return place->toponymName() + QStringLiteral(" (%1)").arg(type);
}

QString LocationSearchViewController::localizedStringForKey(const QString &key)
{
    const QString text = HVViewController::localizedStringForKey(key);
    // A result equal to the key is taken as a miss in the base's table.
    if (text != key)
        return text;
    return HVStringLocalizer::localize(key, StringsTable, nullptr);
}

// ---- Life cycle ----

void LocationSearchViewController::dispose()
{
    if (isDisposed())
        return;
    // close() below can call dispose() again. That inner call finds the flag set, skips this block
    // and goes straight to the base, after which the outer call sees the disposed state and
    // returns.
    if (!_disposing) {
        _disposing = true;
        HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(fetchTaskSignature());
        // Pins and popover are removed while the map and the field's place on it are still there;
        // forgetting the map first would leave the pins behind.
        removeAllAnnotations();
        dismiss();
        removeFromView();
        _mapView = nullptr;
        // A controller whose view has appeared is open: closing it tears its bindings down and
        // comes back here for the rest.
        if (!isClosed()) {
            close();
            if (isDisposed())
                return;
        }
    }
    HVViewController::dispose();
}

// ---- Pins ----

void LocationSearchViewController::updateMarkerForPlace(const GeoSearchPlaceItemPtr &, bool)
{
    // Not pure virtual, so a missing override is reported when the method is called and not when
    // the subclass is compiled.
    hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("ABSTRACT"));
}

void LocationSearchViewController::removeAllAnnotations()
{
    hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("ABSTRACT"));
}

std::shared_ptr<MapMarker> LocationSearchViewController::markerForPlace(const GeoSearchPlaceItemPtr &)
{
    hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("ABSTRACT"));
    // Null stands for a place without a pin; the callers here test for it.
    return nullptr;
}

// ---- Hooks ----

void LocationSearchViewController::updateProgressSpinnerWithState(bool)
{
}

// Called with true for repeated and changed texts alike, so an override must cope with a popover
// that is already up or on its way.
void LocationSearchViewController::presentPopover(bool)
{
}

void LocationSearchViewController::dismiss()
{
}

LocationSearchViewController::SearchResultEntry LocationSearchViewController::selectedSearchResult() const
{
    return nullptr;
}

void LocationSearchViewController::setSelectedSearchResult(const SearchResultEntry &)
{
}

// Called for an unusable text and before the entries of an accepted answer are appended.
void LocationSearchViewController::removeAllSearchResults()
{
}

LocationSearchViewController::SearchResultEntry
LocationSearchViewController::searchResultEntryForPlace(const GeoSearchPlaceItemPtr &) const
{
    return nullptr;
}

void LocationSearchViewController::appendSearchResultEntries(const QList<SearchResultEntry> &)
{
}

// Called once the entries of an answer have been appended, also when there were none.
void LocationSearchViewController::updateForSearchResultEntries()
{
}

void LocationSearchViewController::installInView(QWidget *)
{
}

// Called by dispose() after dismiss(), while the map is still known.
void LocationSearchViewController::removeFromView()
{
}
