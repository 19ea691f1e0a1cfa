/*
 * Puts a search field on the map and shows the results of the base class in a popover whose
 * content is this very widget. Text changes in the field start the base's search; the entries land
 * in an array controller that feeds the table, and a change of its selection moves the pin and the
 * map. A repeating timer and event filters watch where the keyboard is, and
 * updateForFirstResponderChange() opens or dismisses the popover accordingly. The field exists
 * from loadView() on and belongs to the map while installed, to this controller otherwise.
 * Popover, timers and observers are released by dispose(), whose steps must stand being repeated.
 */
#include "LocationSearchViewControllerMRV.h"

#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "HVDebug.h"
#include "HVDispatchTimer.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVNotificationObserver.h"
#include "HVProcessViewController.h"
#include "HVTaskQueue.h"
#include "Image+UXKit.h"
#include "LocationSearchGroupTextField.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Net/URLError.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace LocationSearchViewControllerMRVFile {

// The layout's sizes: the field on the map and the popover's content.
constexpr int SearchFieldWidth = 220;
constexpr int SearchFieldHeight = 24;
constexpr int PopupContentWidth = 320;
constexpr int PopupContentHeight = 280;
constexpr int PlaceRowHeight = 22;

// makePlaceCellView() gives its label this name and viewForTableColumn() finds the label by it, so
// both must use the same constant.
const QString TextFieldName = QStringLiteral("textField");

QImage pinImage(const QString &name)
{
    const QIcon icon = UXKit::imageNamed(name, &platform::Bundle::named(QStringLiteral("Moravel")));
    const QList<QSize> sizes = icon.availableSizes();
    // The first size the icon offers is used. An icon that reports no sizes is rendered at 20 by
    // 32.
    return icon.pixmap(sizes.isEmpty() ? QSize(20, 32) : sizes.constFirst()).toImage();
}

// The magnifier at the start of the search field.
QIcon magnifierIcon()
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x70, 0x70, 0x78), 1.6));
    painter.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    // The circle has its centre at 6.5, 6.5 and a radius of 4, so its edge on the diagonal lies
    // near 9.33; the handle starts at 9.5 and seems to grow out of it.
    painter.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

// A place row's cell: one text field.
QWidget *makePlaceCellView()
{
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(14, 0, 6, 0);
    auto *textField = new QLabel(cell);
    textField->setObjectName(TextFieldName);
    textField->setTextInteractionFlags(Qt::NoTextInteraction);
    textField->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(textField, 1);
    // Cell and label let mouse events through to the table's viewport, where row selection, the
    // double click and the event filter expect them.
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
    cell->setFixedHeight(PlaceRowHeight);
    return cell;
}

bool isInside(const QWidget *view, const QWidget *candidate)
{
    // isAncestorOf() is false for the widget itself, hence the separate comparison. A null on
    // either side gives false.
    return view && candidate && (candidate == view || view->isAncestorOf(candidate));
}

} // namespace LocationSearchViewControllerMRVFile

using namespace LocationSearchViewControllerMRVFile;

LocationSearchViewControllerMRV::LocationSearchViewControllerMRV()
    : LocationSearchViewController(NibName, nullptr)
{
    // Created here and not with the view, so that results and bindings can rely on it before the
    // view is loaded.
    ibArrayController = std::make_shared<HVExtendedArrayController>();
    // The list shows what the search found; nothing is chosen until the user chooses it.
    ibArrayController->setSelectsInsertedObjects(false);
    // A selection the array controller made by itself would reach updateForSelectionChange() and
    // move the map without the user having chosen anything.
    ibArrayController->setAvoidsEmptySelection(false);
}

LocationSearchViewControllerMRV::~LocationSearchViewControllerMRV()
{
    // Done here because the hooks that dispose() calls are virtual: in the base's destructor they
    // would no longer reach the overrides of this class.
    if (!isDisposed())
        dispose();
    if (_popover)
        delete _popover.data();
    // Taken off the map at the latest by the dispose; a field the map deleted is gone already.
    if (ibSearchField)
        delete ibSearchField.data();
}

std::shared_ptr<LocationSearchViewControllerMRV> LocationSearchViewControllerMRV::create()
{
    auto *controller = new LocationSearchViewControllerMRV;
    const QPointer<LocationSearchViewControllerMRV> guard(controller);
    // The controller is a widget and can be deleted by a Qt parent before the last shared pointer
    // goes. The guard is null by then, and deleting null does nothing.
    return std::shared_ptr<LocationSearchViewControllerMRV>(controller, [guard](LocationSearchViewControllerMRV *) {
        delete guard.data();
    });
}

QLineEdit *LocationSearchViewControllerMRV::searchField() const
{
    return ibSearchField;
}

HVProcessViewController *LocationSearchViewControllerMRV::processViewController() const
{
    return _processViewController;
}

// ---- The document's calls ----

void LocationSearchViewControllerMRV::setMapView(MapView *mapView)
{
    LocationSearchViewController::setMapView(mapView);
}

void LocationSearchViewControllerMRV::configureForAwake(const std::function<void()> &block)
{
    HVViewController::configureForAwake(block);
}

void LocationSearchViewControllerMRV::loadView()
{
    setObjectName(QStringLiteral("locationSearchPopupContentView"));
    // The controller is itself the view, so the popover's content and the receiver of the event
    // filters are one object.
    ibPopupContentView = this;
    setFixedSize(PopupContentWidth, PopupContentHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ibTableView = new platform::TableView(this);
    ibTableView->setObjectName(QStringLiteral("locationSearchTableView"));
    ibTableView->horizontalHeader()->hide();
    ibTableView->horizontalHeader()->setStretchLastSection(true);
    ibTableView->verticalHeader()->hide();
    ibTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // viewForTableColumn() asks for views by these identifiers. The group factory must make a
    // LocationSearchGroupTextField, since the result is cast to that class.
    ibTableView->registerViewFactory(GroupViewIdentifier, [] { return new LocationSearchGroupTextField; });
    ibTableView->registerViewFactory(PlaceColumnIdentifier, [] { return makePlaceCellView(); });
    // The column reads the key "value", which the base sets on headers and places alike.
    _tableModel = new platform::ArrayControllerTableModel(
        ibArrayController, {{PlaceColumnIdentifier, QString(), QStringLiteral("value"), false}}, ibTableView);
    ibTableView->setModel(_tableModel);
    // Must follow setModel(), which gives the table a new selection model; a binding made earlier
    // would hang on the old one.
    _tableModel->bindSelection(ibTableView->selectionModel());
    layout->addWidget(ibTableView);

    // The field lives on the map once installed; until then it belongs to no widget.
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("locationSearchField"));
    field->setFixedSize(SearchFieldWidth, SearchFieldHeight);
    field->setClearButtonEnabled(true);
    field->addAction(magnifierIcon(), QLineEdit::LeadingPosition);
    // A widget without a parent would appear as a window of its own if it were shown, so the field
    // stays hidden until installInView().
    field->hide();
    field->installEventFilter(this);
    // textChanged is emitted for typing, the clear button and setText() alike. Code that sets the
    // text and starts the search itself has to block the signal.
    QObject::connect(field, &QLineEdit::textChanged, this, [this] { updateForSearch(ibSearchField); });
    ibSearchField = field;
    // Last: the base makes this widget the view, which tells the controller its view is loaded.
    LocationSearchViewController::loadView();
}

void LocationSearchViewControllerMRV::viewDidLoad()
{
    LocationSearchViewController::viewDidLoad();
    if (ibSearchField)
        ibSearchField->setPlaceholderText(localizedStringForKey(QStringLiteral("searchPlace")));
    // Until this exists, and again after dispose(), updateProgressSpinnerWithState() does nothing.
    _processViewController = new HVProcessViewController(0, 1);
    // Registered once the view is loaded, so that a notification finds the field it writes into.
    registerSearchForGeoCoordinateNotification();
}

void LocationSearchViewControllerMRV::installInView(QWidget *view)
{
    if (!HVAssertNotNil(view))
        return;
    LocationSearchViewController::installInView(view);
    // Loads the view if that has not happened yet, as the field is made there. The parameter hides
    // the method of the same name, hence this->.
    this->view();
    if (!ibSearchField)
        return;
    // The field keeps its size and its distance to the map's top edge: a child widget keeps its
    // position from the top-left corner as the map is resized.
    ibSearchField->setParent(view);
    ibSearchField->move(SearchFieldLeftMargin, SearchFieldTopMargin);
    // setParent() hides a widget, so the field must be shown again each time it is installed.
    ibSearchField->show();
    ibSearchField->raise();
}

void LocationSearchViewControllerMRV::removeFromView()
{
    LocationSearchViewController::removeFromView();
    if (!ibSearchField)
        return;
    ibSearchField->hide();
    // Without a parent the field is no longer deleted along with the map; the destructor of this
    // controller deletes it.
    ibSearchField->setParent(nullptr);
}

void LocationSearchViewControllerMRV::dispose()
{
    // Read before the base runs, because the base sets the disposed state. When closing re-enters
    // this method, the inner and the outer call both read false here, so the steps below check
    // their members or can be repeated.
    const bool wasDisposed = isDisposed();
    LocationSearchViewController::dispose();
    if (wasDisposed)
        return;
    // Closing the controller brings it back here once more: everything below goes once.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(firstResponderTaskSignature());
    invalidateUpdateTimer();
    if (_delayedPresentPopoverTimer) {
        _delayedPresentPopoverTimer->dispose();
        _delayedPresentPopoverTimer.reset();
    }
    _popoverDidShowBlock = nullptr;
    // The model lets go of the array controller before that is disposed.
    if (_tableModel)
        _tableModel->unbind();
    if (ibArrayController && !ibArrayController->isDisposed())
        ibArrayController->dispose();
    if (_processViewController) {
        _processViewController->reset();
        // Deleted from the event loop, so a call of the process controller that is still on the
        // stack can finish.
        _processViewController->deleteLater();
        _processViewController = nullptr;
    }
    if (_searchForGeoCoordinateObserver) {
        _searchForGeoCoordinateObserver->dispose();
        _searchForGeoCoordinateObserver.reset();
    }
}

// ---- Bindings ----

void LocationSearchViewControllerMRV::setupBindings()
{
    LocationSearchViewController::setupBindings();
    // The test keeps a second call from adding another observer, which would handle each selection
    // change twice.
    if (ibArrayController && !_arrayControllerObserver) {
        _arrayControllerObserver = HVKeyValueObserver::observerOnObject(ibArrayController);
        const QPointer<LocationSearchViewControllerMRV> weakSelf(this);
        // Clicks in the table and setSelectedSearchResult() both change this key, so pin and map
        // are updated in one place whichever way a result was chosen.
        _arrayControllerObserver->observeKeyPath(QStringLiteral("selectionIndexes"), 3,
                                                 [weakSelf](const platform::ObjectPtr &, const QString &,
                                                            const QVariant &, const QVariant &) {
                                                     if (weakSelf)
                                                         weakSelf->updateForSelectionChange();
                                                 });
    }
    if (auto *table = findChild<platform::TableView *>()) {
        // As delegate this object supplies the cells and tells which rows are headers and which
        // can be selected.
        table->setTableDelegate(this);
        const QPointer<LocationSearchViewControllerMRV> weakSelf(this);
        table->setDoubleAction([weakSelf] {
            if (weakSelf)
                weakSelf->updateForTableViewDoubleClick();
        });
    }
}

void LocationSearchViewControllerMRV::teardownBindings()
{
    // The observer goes before the base tears down its part, so a later change of the selection no
    // longer reaches the pins.
    if (_arrayControllerObserver) {
        _arrayControllerObserver->dispose();
        _arrayControllerObserver.reset();
    }
    LocationSearchViewController::teardownBindings();
}

// ---- Pins ----

void LocationSearchViewControllerMRV::updateMarkerForPlace(const GeoSearchPlaceItemPtr &place, bool state)
{
    MapView *map = mapView();
    if (!map || !place)
        return;
    if (!state) {
        if (const auto marker = markerForPlace(place))
            map->markers().removeMarker(marker);
        return;
    }
    // Loaded with the first pin and then shared by the pins of all controllers of this class.
    static const QImage pin = pinImage(QStringLiteral("map-pin-red"));
    static const QImage selectedPin = pinImage(QStringLiteral("map-pin-blue"));
    static const QImage shadow = pinImage(QStringLiteral("map-pin-shadow"));
    auto marker = std::make_shared<MapMarker>();
    // The way back from a pin to its place: didTouchElement() reads it and markerForPlace()
    // searches by it.
    marker->setRepresentedObject(place);
    // The controller is the context only as an identity: the map does not keep it alive.
    marker->setContext(std::shared_ptr<void>(std::shared_ptr<void>(), static_cast<void *>(this)));
    GeoPoint location = HVZeroGeoPoint;
    const CLLocationCoordinate2D coordinate = place->coordinate();
    location.lat = coordinate.latitude;
    location.lon = coordinate.longitude;
    marker->setLocation(location);
    marker->setImage(pin);
    marker->setSelectedImage(selectedPin);
    marker->setShadowImage(shadow);
    // Half the pin's width, in units independent of the screen: an image 40 pixels wide with a
    // ratio of 2 gives 40 / 2 / 2 = 10.
    marker->setImageOrigin(CGPoint{pin.width() / pin.devicePixelRatio() / 2, 0});
    map->markers().addMarker(marker);
    map->setNeedsDisplay();
}

void LocationSearchViewControllerMRV::removeAllAnnotations()
{
    if (MapView *map = mapView()) {
        // The context picks out the markers this controller added; markers that others put on the
        // map stay.
        map->markers().removeMarkersWithContext(static_cast<const void *>(this));
        map->setNeedsDisplay();
    }
}

std::shared_ptr<MapMarker> LocationSearchViewControllerMRV::markerForPlace(const GeoSearchPlaceItemPtr &place)
{
    MapView *map = mapView();
    if (!map || !place)
        return nullptr;
    return map->markers().markerForRepresentedObject(place.get(), static_cast<const void *>(this));
}

// ---- Spinner ----

void LocationSearchViewControllerMRV::updateProgressSpinnerWithState(bool state)
{
    if (!_processViewController)
        return;
    if (!state) {
        _processViewController->stopProgress();
        return;
    }
    // The spinner is asked for when the text changes and again when the search is sent, so the
    // second request finds it running.
    if (_processViewController->state() == HVProcessViewController::ProcessViewControllerStateRunning)
        return;
    // The spinner lies over the result list, the scroll area inside the popover's content.
    QWidget *content = ibPopupContentView;
    auto *scrollView = content ? content->findChild<QAbstractScrollArea *>() : nullptr;
    if (scrollView)
        _processViewController->startProgressInView(scrollView, 0.0);
}

// ---- Popover ----

void LocationSearchViewControllerMRV::presentPopover(bool present)
{
    if (!present) {
        if (_popover) {
            if (_popover->isShown())
                _popover->close(); // its delegate drops it
            else
                // Never shown: no close will be reported, so it goes at once.
                dropPopover();
            // The timer is dropped even if it has already fired: as long as it is set, a later
            // call with true takes the presentation for pending.
            if (_delayedPresentPopoverTimer) {
                _delayedPresentPopoverTimer->dispose();
                _delayedPresentPopoverTimer.reset();
            }
        }
        // With text left in the field the timer goes on, so the popover can come back.
        if (!ibSearchField || !isUsableText(ibSearchField->text()))
            invalidateUpdateTimer();
        return;
    }
    if (_popover && _delayedPresentPopoverTimer) {
        // Pending: the presentation waits for a quiet quarter of a second. Once it has run,
        // the lag changes nothing.
        _delayedPresentPopoverTimer->setLag(PresentationDelay);
        return;
    }
    // A popover without a timer is one that a call with false has begun to close and whose closing
    // has not been reported yet. It is shown again if it has already vanished.
    if (_popover) {
        if (!_popover->isShown() && ibSearchField)
            showPopoverRelativeToSearchField(QRectF(ibSearchField->rect()));
        return;
    }
    if (!ibSearchField)
        return;
    view();
    _popover = new platform::Popover;
    _popover->setContentView(this);
    // The popover does not close by itself when the user clicks elsewhere;
    // updateForFirstResponderChange() makes that decision.
    _popover->setBehavior(platform::Popover::ApplicationDefined);
    _popover->setDelegate(this);
    // In the field's own coordinates, so 0, 0, 220, 24. The size is fixed, and the copy taken now
    // still fits when the timer fires.
    const QRectF rect(ibSearchField->rect());
    const QPointer<LocationSearchViewControllerMRV> weakSelf(this);
    // With keystrokes at 0, 0.1 and 0.2 seconds the popover appears at about 0.45 seconds and the
    // search starts at about 0.7.
    _delayedPresentPopoverTimer = HVDispatchTimer::scheduleWithDelay(PresentationDelay, [weakSelf, rect] {
        if (weakSelf)
            weakSelf->showPopoverRelativeToSearchField(rect);
    });
    // Showing the popover can take the keyboard from the field. The block gives it back and puts
    // the cursor at the end with nothing selected, so the next key adds to the text and does not
    // replace it.
    _popoverDidShowBlock = [weakSelf] {
        if (!weakSelf || weakSelf->isSearchFieldFirstResponder())
            return;
        weakSelf->makeSearchFieldFirstResponder();
        if (weakSelf->ibSearchField)
            weakSelf->ibSearchField->end(false);
    };
    // The timer of an earlier popover may still run because text was left in the field; one timer
    // at a time does the checking.
    invalidateUpdateTimer();
    // The check may end this timer (a new popover starts a new one): it then stops repeating.
    auto timerHolder = std::make_shared<std::weak_ptr<HVDispatchTimer>>();
    // The callback reaches its own timer through a weak pointer. A strong one would make the timer
    // own itself and keep it alive after _updateTimer is reset.
    _updateTimer = HVDispatchTimer::scheduleRepeatingWithInterval(UpdateInterval, [weakSelf, timerHolder](double) {
        if (!weakSelf)
            return false;
        weakSelf->updateFromTimer();
        const auto timer = timerHolder->lock();
        return timer && !timer->isDisposed();
    });
    *timerHolder = _updateTimer;
}

void LocationSearchViewControllerMRV::showPopoverRelativeToSearchField(const QRectF &rect)
{
    // The delay may end after the popover was dropped, the field deleted or the controller
    // disposed.
    if (!_popover || !ibSearchField || isDisposed())
        return;
    // Set before the popover is shown, since its window may become active during the call.
    // eventFilter() then knows that the activation was not the user's doing.
    _popoverShowing = true;
    _popover->showRelativeToRect(rect, ibSearchField, platform::Popover::MaxYEdge);
    // Looked up here and once more in popoverDidShow(), in case the window was not there yet.
    watchPopoverWindow();
}

void LocationSearchViewControllerMRV::watchPopoverWindow()
{
    // The popover's window tells its gaining and losing the keyboard, as a window's delegate
    // hears of it; a click into the results tells that the user went there.
    QWidget *window = _popover ? _popover->popoverWindow() : nullptr;
    // A new popover brings a new window: the filter moves over to it, and events of the old one
    // are no longer taken for the popover's.
    if (window && window != _watchedPopoverWindow) {
        if (_watchedPopoverWindow)
            _watchedPopoverWindow->removeEventFilter(this);
        window->installEventFilter(this);
        _watchedPopoverWindow = window;
    }
    // Repeating this does no harm: Qt keeps a filter object once per watched object and moves it
    // to the front.
    if (ibTableView)
        ibTableView->viewport()->installEventFilter(this);
}

void LocationSearchViewControllerMRV::dismiss()
{
    if (!_popover)
        return;
    presentPopover(false);
    // If the field kept the focus while it holds text, the next tick of the update timer would
    // open the popover again.
    if (isSearchFieldFirstResponder()) {
        if (QWidget *focus = ibSearchField->window()->focusWidget())
            focus->clearFocus();
    }
}

void LocationSearchViewControllerMRV::cancel(QObject *)
{
    dismiss();
}

void LocationSearchViewControllerMRV::popoverDidShow(platform::Popover *popover)
{
    // A late report from a popover that was already dropped must not run the block of its
    // successor.
    if (popover != _popover)
        return;
    watchPopoverWindow();
    if (_popoverDidShowBlock) {
        const std::function<void()> block = std::move(_popoverDidShowBlock);
        // The block is taken out before it runs, so it runs once. A function that was moved from
        // is not sure to be empty, hence the explicit null.
        _popoverDidShowBlock = nullptr;
        block();
    }
}

void LocationSearchViewControllerMRV::popoverDidClose(platform::Popover *popover)
{
    if (popover != _popover)
        return;
    dropPopover();
}

void LocationSearchViewControllerMRV::dropPopover()
{
    if (!_popover)
        return;
    platform::Popover *popover = _popover;
    // Cleared first: if the calls below lead to another report from this popover, it no longer
    // matches and is ignored.
    _popover = nullptr;
    // The content is this controller, which outlives the popover and will be the content of the
    // next one, so it is detached before the popover is deleted.
    popover->setContentView(nullptr);
    popover->setDelegate(nullptr);
    if (_watchedPopoverWindow) {
        _watchedPopoverWindow->removeEventFilter(this);
        _watchedPopoverWindow = nullptr;
    }
    // It may be reporting its own closing right now.
    popover->deleteLater();
}

void LocationSearchViewControllerMRV::invalidateUpdateTimer()
{
    if (!_updateTimer)
        return;
    // The timer's callback tests for the disposed state; this makes it stop repeating when the
    // call comes from inside the callback.
    _updateTimer->dispose();
    _updateTimer.reset();
}

// ---- Results ----

LocationSearchViewController::SearchResultEntry LocationSearchViewControllerMRV::selectedSearchResult() const
{
    if (!ibArrayController)
        return nullptr;
    const platform::ObjectList selected = ibArrayController->selectedObjects();
    // An empty selection gives null, which updateMarkerForSelectedSearchResult() ignores.
    return selected.isEmpty() ? nullptr : std::dynamic_pointer_cast<HVModelTreeNode>(selected.constLast());
}

void LocationSearchViewControllerMRV::setSelectedSearchResult(const SearchResultEntry &entry)
{
    if (!ibArrayController)
        return;
    // A null entry clears the selection. Either way a change is seen by the observer, which then
    // updates pin and map.
    ibArrayController->setSelectedObjects(entry ? platform::ObjectList{entry} : platform::ObjectList());
}

void LocationSearchViewControllerMRV::removeAllSearchResults()
{
    if (ibArrayController && !ibArrayController->isDisposed())
        ibArrayController->setContent(platform::ObjectList());
}

LocationSearchViewController::SearchResultEntry
LocationSearchViewControllerMRV::searchResultEntryForPlace(const GeoSearchPlaceItemPtr &place) const
{
    if (!ibArrayController || !place || !ibArrayController->content())
        return nullptr;
    const QVariant wanted = platform::toVariant(place);
    for (const platform::ObjectPtr &object : *ibArrayController->content()) {
        // Headers are compared too, but they represent a region's name and so do not match a
        // place.
        const auto entry = std::dynamic_pointer_cast<HVModelTreeNode>(object);
        if (entry && platform::isEqual(entry->representedObject(), wanted))
            return entry;
    }
    return nullptr;
}

void LocationSearchViewControllerMRV::appendSearchResultEntries(const QList<SearchResultEntry> &entries)
{
    if (!ibArrayController || ibArrayController->isDisposed())
        return;
    platform::ObjectList objects;
    objects.reserve(entries.size());
    for (const SearchResultEntry &entry : entries)
        objects.append(entry);
    // The list goes in as it stands: the flat order of header, places, next header is the order
    // meant for the table.
    ibArrayController->addObjects(objects);
}

void LocationSearchViewControllerMRV::updateForSearchResultEntries()
{
    if (ibArrayController && !ibArrayController->isDisposed())
        ibArrayController->rearrangeObjects();
}

void LocationSearchViewControllerMRV::updateWithSelectedSearchResult(const SearchResultEntry &entry)
{
    LocationSearchViewController::updateWithSelectedSearchResult(entry);
    if (!ibTableView || !ibArrayController)
        return;
    // Table rows follow the arranged objects, not the content, so the row has to be looked up
    // there. An entry not found gives -1 and nothing is scrolled.
    const qsizetype row = ibArrayController->arrangedObjects().indexOf(entry);
    if (row >= 0)
        ibTableView->scrollRowToVisible(int(row));
    // The keyboard moves into the popover's content, so the arrow keys go on from the chosen row.
    ibTableView->setFocus(Qt::OtherFocusReason);
}

LocationSearchViewController::SearchResultEntry LocationSearchViewControllerMRV::entryAtRow(int row) const
{
    // Rows outside the list give null. isHeaderItem() answers false for that, so such a row counts
    // as neither header nor group.
    if (!ibArrayController || row < 0 || row >= ibArrayController->arrangedObjects().size())
        return nullptr;
    return std::dynamic_pointer_cast<HVModelTreeNode>(ibArrayController->arrangedObjects().at(row));
}

// ---- Actions ----

void LocationSearchViewControllerMRV::updateForSearch(QObject *)
{
    if (ibSearchField)
        updateWithSearchString(ibSearchField->text());
}

void LocationSearchViewControllerMRV::updateForSelectionChange()
{
    updateMarkerForSelectedSearchResult(selectedSearchResult(), true);
}

void LocationSearchViewControllerMRV::updateForTableViewDoubleClick()
{
    // A double click on a row that is already selected changes no selection, so the map is centred
    // here explicitly.
    updateMarkerForSelectedSearchResult(selectedSearchResult(), true);
    dismiss();
}

// ---- Where the keyboard is ----

void LocationSearchViewControllerMRV::updateForFirstResponderChange()
{
    if (isDisposed())
        return;
    // With a popover the sole question is whether to close it: it stays while the field or
    // something in its content has the keyboard.
    if (_popover) {
        if (!isSearchFieldFirstResponder() && !isAnySubViewInPopoverWindowFirstResponder())
            dismiss();
        return;
    }
    // The way back: the user returned to a field that still holds text. presentPopover(false)
    // leaves the timer running in that case so that this is noticed.
    if (isSearchFieldFirstResponder() && ibSearchField && isUsableText(ibSearchField->text()))
        presentPopover(true);
}

void LocationSearchViewControllerMRV::updateFromTimer()
{
    updateForFirstResponderChange();
}

QString LocationSearchViewControllerMRV::firstResponderTaskSignature() const
{
    return QString::asprintf("%p_", static_cast<const void *>(this)) + QStringLiteral("updateForFirstResponderChange");
}

void LocationSearchViewControllerMRV::windowDidResignKey()
{
    const QPointer<LocationSearchViewControllerMRV> weakSelf(this);
    // While the keyboard passes from one window to another there may be no active window for a
    // moment. The check waits until that is over, and the shared signature lets a newer request
    // replace a pending one.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(firstResponderTaskSignature(), FirstResponderCheckDelay,
                                                      [weakSelf] {
                                                          if (weakSelf)
                                                              weakSelf->updateForFirstResponderChange();
                                                      });
}

void LocationSearchViewControllerMRV::windowDidBecomeKey()
{
    // The user went into the popover. The main window remembers its focus widget even while
    // inactive, so the field has to give up the focus or it would still count as the first
    // responder.
    if (!isSearchFieldFirstResponder())
        return;
    if (QWidget *focus = ibSearchField->window()->focusWidget())
        focus->clearFocus();
}

void LocationSearchViewControllerMRV::makeSearchFieldFirstResponder()
{
    if (ibSearchField)
        ibSearchField->setFocus(Qt::OtherFocusReason);
}

bool LocationSearchViewControllerMRV::isSearchFieldFirstResponder() const
{
    if (!ibSearchField)
        return false;
    // This asks for the window's focus widget, which does not depend on the window being active.
    // The field therefore still counts while another window, such as the popover's, has the
    // keyboard.
    const QWidget *window = ibSearchField->window();
    return window && isInside(ibSearchField, window->focusWidget());
}

bool LocationSearchViewControllerMRV::isAnySubViewInPopoverWindowFirstResponder() const
{
    if (!_popover)
        return false;
    const QWidget *window = _popover->popoverWindow();
    // A window that does not have the keyboard has no first responder that takes keys: a popover
    // the user clicked away from counts as left.
    if (!window || QApplication::activeWindow() != window)
        return false;
    return isInside(ibPopupContentView, window->focusWidget());
}

bool LocationSearchViewControllerMRV::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ibSearchField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancel(ibSearchField);
        // Escape ends here and is not passed on to the field.
        return true;
    }
    // A press in the results is the user's own move, so an activation that follows is treated as
    // going to the popover and the keyboard is not handed back.
    if (ibTableView && watched == ibTableView->viewport() && event->type() == QEvent::MouseButtonPress)
        _popoverShowing = false;
    if (watched == _watchedPopoverWindow) {
        if (event->type() == QEvent::WindowActivate) {
            if (_popoverShowing) {
                // Some window systems make every window they show active, and some do so late:
                // the popover gives the keyboard back to the window it belongs to, to the field
                // the user is typing into, or to wherever the user has moved on meanwhile.
                _popoverShowing = false;
                // window() is the one the field lives in now, usually the map's.
                if (ibSearchField)
                    ibSearchField->window()->activateWindow();
            } else {
                windowDidBecomeKey();
            }
        } else if (event->type() == QEvent::WindowDeactivate) {
            windowDidResignKey();
        }
    }
    // The events watched above, apart from Escape, are observed and not consumed: they still reach
    // their targets unless the base stops them.
    return LocationSearchViewController::eventFilter(watched, event);
}

// ---- Errors ----

void LocationSearchViewControllerMRV::presentSearchError(const platform::Error &searchError)
{
    // A search that never reached its service is told in the program's words: the system's
    // ("Host … not found") says nothing of what the user can do.
    platform::Error error = searchError;
    // Codes mean something within their domain alone, so the domain is tested first. The
    // replacement keeps domain and code and changes the texts; other errors are shown as they
    // came.
    if (error.domain() == platform::Error::UrlDomain &&
        (platform::URLError::isUnreachable(error.code()) || error.code() == platform::URLError::SecureConnectionFailed))
        error = platform::Error::withDescription(platform::Error::UrlDomain, error.code(),
                                                 localizedStringForKey(QStringLiteral("placeSearchUnreachable")), QString(),
                                                 localizedStringForKey(QStringLiteral("placeSearchUnreachableDetail")));
    QWidget *window = ibSearchField ? ibSearchField->window() : nullptr;
    // The cast gives null for a missing window and for one that is no window controller; the
    // application then presents the error.
    if (auto *windowController = dynamic_cast<platform::WindowController *>(window)) {
        if (platform::Document *document = windowController->document()) {
            document->presentError(error);
            return;
        }
    }
    platform::Application::presentError(error, window);
}

// ---- The coordinate notification ----

void LocationSearchViewControllerMRV::registerSearchForGeoCoordinateNotification()
{
    // Keeps a second registration from starting the same search twice.
    if (_searchForGeoCoordinateObserver)
        return;
    const QPointer<LocationSearchViewControllerMRV> weakSelf(this);
    _searchForGeoCoordinateObserver = HVNotificationObserver::observerWitName(
        SearchForGeoCoordinateNotification, [weakSelf](const platform::Notification &notification) {
            if (weakSelf)
                weakSelf->searchForGeoCoordinate(notification);
        });
}

void LocationSearchViewControllerMRV::searchForGeoCoordinate(const platform::Notification &notification)
{
    const QVariant value = notification.userInfo.value(CoordinateKey);
    // A missing key gives an invalid value, which is let through here and ends as an empty text
    // below. A value of another type is reported.
    if (value.isValid() && value.metaType().id() != QMetaType::QString) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("%1 is not of class %2")
                                               .arg(QStringLiteral("coordinate"), QStringLiteral("[NSString class]")));
        return;
    }
    const QString text = value.toString();
    if (text.isEmpty() || isDisposed())
        return;
    // The focus comes first: a popover opened by the search would be dismissed at the next check
    // if the field did not have the keyboard.
    makeSearchFieldFirstResponder();
    if (ibSearchField) {
        // The field shows the text; the search below is the one its action would start.
        const QSignalBlocker blocker(ibSearchField);
        ibSearchField->setText(text);
    }
    updateWithSearchString(text);
    CLLocationCoordinate2D coordinate{};
    // The text is searched as a name in any case; the map moves only if it also reads as a
    // coordinate. Distances are measured from the centre the map has when the answer arrives.
    if (coordinateFromText(text, &coordinate) && mapView())
        mapView()->setCenterCoordinate(coordinate, true);
}

bool LocationSearchViewControllerMRV::coordinateFromText(const QString &text, CLLocationCoordinate2D *coordinate)
{
    // Outside text: only two numbers that name a place on Earth move the map.
    const QStringList parts = text.split(QLatin1Char(','));
    // Parts after the second are ignored: "47.5, 8.25, 400" is read as 47.5 and 8.25.
    if (parts.size() < 2)
        return false;
    bool latitudeRead = false;
    bool longitudeRead = false;
    // The C locale takes the point as decimal sign whatever language the user has set.
    const double latitude = QLocale::c().toDouble(parts.at(0).trimmed(), &latitudeRead);
    const double longitude = QLocale::c().toDouble(parts.at(1).trimmed(), &longitudeRead);
    if (!latitudeRead || !longitudeRead || !std::isfinite(latitude) || !std::isfinite(longitude))
        return false;
    // The limits themselves are allowed: "90, 180" is accepted and "91, 8" is refused.
    if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180)
        return false;
    // The result is optional: a caller that passes null just learns whether the text is a
    // coordinate.
    if (coordinate)
        *coordinate = CLLocationCoordinate2DMake(latitude, longitude);
    return true;
}

// ---- Table ----

QWidget *LocationSearchViewControllerMRV::viewForTableColumn(platform::TableView *tableView,
                                                            const QString &columnIdentifier, int row)
{
    const SearchResultEntry entry = entryAtRow(row);
    if (entry && isHeaderItem(entry)) {
        auto *group = qobject_cast<LocationSearchGroupTextField *>(tableView->makeViewWithIdentifier(GroupViewIdentifier));
        if (!HVAssertNotNil(group))
            return nullptr;
        // The region's name goes in through setStringValue(), since this field ignores object
        // values.
        group->setStringValue(entry->representedObject().toString());
        return group;
    }
    const auto place = entry ? platform::objectFromVariant<GeoSearchPlaceItem>(entry->representedObject()) : nullptr;
    if (place) {
        QWidget *cellView = tableView->makeViewWithIdentifier(columnIdentifier);
        if (!HVAssertNotNil(cellView))
            return nullptr;
        // Both texts are set on every request, so nothing depends on what the view showed before.
        if (auto *textField = cellView->findChild<QLabel *>(TextFieldName)) {
            // The row's value: the name with the kind of place.
            textField->setText(entry->value().toString());
            // The full path tells places with the same name apart, which the row's text does not.
            textField->setToolTip(place->fullDisplayPath());
        }
        return cellView;
    }
    // Reached for a row without an entry or for an entry that is neither a header nor a place.
    hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("unknown row value class"));
    return nullptr;
}

bool LocationSearchViewControllerMRV::shouldSelectRow(platform::TableView *, int row)
{
    // A region's title cannot be chosen, so a click on it leaves the selected place and the map
    // alone.
    return !isHeaderItem(entryAtRow(row));
}

bool LocationSearchViewControllerMRV::isGroupRow(platform::TableView *, int row)
{
    // The same test as in shouldSelectRow(), so the rows drawn as groups are the ones that cannot
    // be selected.
    return isHeaderItem(entryAtRow(row));
}
