/*
 * Runs the panel that finds courses on web portals or in a file, shows them in a list and on the
 * map, and merges the checked ones into the route document. open installs the pane for the import
 * mode and calls lookup, which queues one importer per portal or reads the file. Portal results
 * come back on the main thread through addImportElements as entries without a course; selecting or
 * checking an entry downloads its course, which arrives in updateRouteForElement. Markers on the
 * shared map carry the panel's address as their context, and this is how the panel finds and
 * removes its own.
 */
#include "RouteCourseImportController.h"

#include "ImportThreads.h"

#include "AbstractRouteWebImporter.h"
#include "RouteCourseImportListModel.h"

#include "Converter/MRGPXExchange.h"
#include "Workouts/MRImportResult.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewTouch.h"
#include "Model/MRModelController.h"
#include "Model/MRModelMergeController.h"
#include "Workouts/MRImportItem.h"

#include "GeoUtils.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVBezierPathSketch.h"
#include "HVCache.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "Image+UXKit.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FileData.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Net/PlaceholderAddress.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The activity filter: the codes each segment adds and the distance limits it sets (metres).
struct FilterSegment
{
    // GPSies is asked with names and EveryTrail with numbers, so a segment carries both lists and
    // each lookup takes the one it needs.
    QStringList gpsiesCodes;
    QList<int> everyTrailCodes;
    double lowerLimit;
    double upperLimit;
    // The string key of the button's caption; loadWindow puts the key on the button and
    // setupLocalisation exchanges it for the text.
    const char *titleKey;
};

// The row order is the order of the filter buttons, so moving a row changes what a button filters.
// The index is not checked here; callers loop from 0 to FilterSegmentCount - 1. Segment 1, for
// example, gives the name jogging, the numbers 9 and 12 and the limits 4000 and 25000.
const FilterSegment &filterSegmentAt(int segment)
{
    static const FilterSegment segments[RouteCourseImportController::FilterSegmentCount] = {
        {{QStringLiteral("walking"), QStringLiteral("trekking")}, {5, 13, 28}, 0, 10000, "filterWalking"},
        {{QStringLiteral("jogging")}, {9, 12}, 4000, 25000, "filterRunning"},
        {{QStringLiteral("biking"), QStringLiteral("racingbike"), QStringLiteral("mountainbiking"),
          QStringLiteral("skating"), QStringLiteral("crossskating")},
         {6, 8},
         10000,
         999000,
         "filterCycling"},
    };
    return segments[segment];
}

// Short names for the keys the importers define, bound by reference so that the panel has no
// spelling of its own that could drift away from theirs.
const QString &CommandKey = AbstractRouteWebImporter::CommandKey;
const QString &ListCommand = AbstractRouteWebImporter::ListCommand;
const QString &BoundingBoxKey = AbstractRouteWebImporter::BoundingBoxKey;
const QString &CenterLocationKey = AbstractRouteWebImporter::CenterLocationKey;
const QString &TrackTypesKey = AbstractRouteWebImporter::TrackTypesKey;
const QString &LowerLimitKey = AbstractRouteWebImporter::TrackDistanceLowerLimitKey;
const QString &UpperLimitKey = AbstractRouteWebImporter::TrackDistanceUpperLimitKey;
const QString &UrlKey = AbstractRouteWebImporter::UrlKey;

// validateUserInterfaceItem compares these names to decide which toolbar items are enabled. Two of
// them, zoomToFit: and sendCourseToGoogleEarth:, are also sent to the document as they stand, so
// their spelling must match what the document responds to.
const QString ZoomToFitAction = QStringLiteral("zoomToFit:");
const QString ZoomToAllAction = QStringLiteral("zoomToAll:");
const QString PlaybackCourseAction = QStringLiteral("playbackCourse:");
const QString SendCourseToGoogleEarthAction = QStringLiteral("sendCourseToGoogleEarth:");

// Sketches this small or smaller in either direction are not worth drawing.
constexpr double MinimumSketchExtent = 10.0;
// Drawing attributes of the route sketches: a wide line.
constexpr unsigned long SketchAttributes = 2;

const platform::Bundle *applicationBundle()
{
    return &platform::Bundle::named(QStringLiteral("Moravel"));
}

QImage imageNamed(const QString &name)
{
    // Markers take a QImage, so the icon is rendered once at its own size. A null icon or one
    // without a size gives a null image.
    const QIcon icon = UXKit::imageNamed(name, applicationBundle());
    const QSizeF size = UXKit::imageSize(icon);
    if (icon.isNull() || size.isEmpty())
        return QImage();
    return icon.pixmap(size.toSize()).toImage();
}

// Route files are fetched from portal-supplied addresses: only web addresses are followed, so
// that a list entry cannot make the program read a local file or talk another protocol.
bool isWebAddress(const QString &urlString)
{
    const QUrl url(urlString);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

using ImportThreads::isMainThread;

} // namespace

// No shared pointer owns the panel yet, so shared_from_this and weak_from_this cannot be used
// here. Whatever hands the panel to others, such as observers, importers and the map, is therefore
// set up later in setupBindings, lookup and open.
RouteCourseImportController::RouteCourseImportController(HVWindowControllerDelegate *delegate)
    : AbstractHistoryImportController(delegate)
{
    // Set to an empty map rather than left unset, because unset is the state that dispose leaves
    // behind.
    _lookupSpecification = QVariantMap();
    setIgnoresItemsWithSameCourse(true);
    // Portal search is the default. Another mode has to be set before open, which chooses the pane
    // by it and starts the lookup at once.
    _importMode = PortalImportMode;
    _listModel = new RouteCourseImportListModel(this);
}

RouteCourseImportController::~RouteCourseImportController()
{
    // The map's markers and its interaction delegate hold the bare address of this panel and do
    // not keep it alive. They have to go here too, in case the panel is destroyed without dispose;
    // otherwise the map would call into freed memory.
    removeRouteItemMarkers();
    if (_markerMapView && _markerMapView->modeState().interactionModeDelegate().get() == this)
        _markerMapView->modeState().setInteractionModeDelegate(nullptr);
}

// Returns a copy made under the lock, so a reader on another thread does not meet a map that is
// just being replaced. After dispose the value is unset and callers get an empty map.
QVariantMap RouteCourseImportController::lookupSpecification() const
{
    std::lock_guard lock(_lookupSpecificationLock);
    return _lookupSpecification.value_or(QVariantMap());
}

void RouteCourseImportController::setLookupSpecification(const QVariantMap &lookup)
{
    std::lock_guard lock(_lookupSpecificationLock);
    _lookupSpecification = lookup;
}

// ---- Layout ----

void RouteCourseImportController::loadWindow()
{
    // Captions are set to their string keys here and translated later by setupLocalisation. The
    // list part is built outside both panes, because the same list serves portal and file mode;
    // open moves it into the pane it installs. All three parts start hidden.
    auto *root = new QWidget(this);
    setCentralWidget(root);

    // The list part, which the installed pane takes in.
    ibListView = new QWidget(root);
    auto *listLayout = new QVBoxLayout(ibListView);
    listLayout->setContentsMargins(0, 0, 0, 0);
    ibTableView = new QTableView(ibListView);
    ibTableView->setObjectName(QStringLiteral("routeItemsTable"));
    ibTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ibTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ibTableView->verticalHeader()->hide();
    ibTableView->horizontalHeader()->setStretchLastSection(false);
    listLayout->addWidget(ibTableView, 1);
    auto *bottom = new QHBoxLayout();
    auto *progress = new QProgressBar(ibListView);
    progress->setObjectName(QStringLiteral("progressIndicator"));
    // With a range from 0 to 0 the bar only shows that work is going on; showProgress and
    // hideProgress switch its visibility and nothing else.
    progress->setRange(0, 0);
    progress->setMaximumWidth(80);
    progress->setTextVisible(false);
    progress->hide();
    setProgressIndicator(progress);
    bottom->addWidget(progress);
    bottom->addStretch(1);
    auto *importButton = new QPushButton(QStringLiteral("importButton"), ibListView);
    importButton->setObjectName(QStringLiteral("importButton"));
    connect(importButton, &QPushButton::clicked, this, [this] { import(nullptr); });
    bottom->addWidget(importButton);
    listLayout->addLayout(bottom);

    // The portal pane: the activity filter, the source menu and the search button above the list.
    ibImportPane = new QWidget(root);
    ibImportPane->setObjectName(QStringLiteral("importPane"));
    auto *portalLayout = new QVBoxLayout(ibImportPane);
    auto *title = new QLabel(QStringLiteral("portalPaneTitle"), ibImportPane);
    portalLayout->addWidget(title);
    ibFilterTypeSwitch = new QWidget(ibImportPane);
    ibFilterTypeSwitch->setObjectName(QStringLiteral("filterTypeSwitch"));
    auto *switchLayout = new QHBoxLayout(ibFilterTypeSwitch);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setSpacing(0);
    // A button's position in ibFilterSegments is its segment number, so the buttons must be
    // appended in the order of the filter table. They are checkable but not grouped, so none, one
    // or several can be on together.
    for (int segment = 0; segment < FilterSegmentCount; ++segment) {
        auto *button = new QToolButton(ibFilterTypeSwitch);
        button->setCheckable(true);
        button->setText(QString::fromLatin1(filterSegmentAt(segment).titleKey));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        switchLayout->addWidget(button);
        ibFilterSegments.append(button);
    }
    portalLayout->addWidget(ibFilterTypeSwitch);
    auto *sourceRow = new QHBoxLayout();
    sourceRow->addWidget(new QLabel(QStringLiteral("sourceLabel"), ibImportPane));
    ibImportSourceMenu = new QComboBox(ibImportPane);
    ibImportSourceMenu->setObjectName(QStringLiteral("importSourceMenu"));
    sourceRow->addWidget(ibImportSourceMenu, 1);
    auto *searchButton = new QPushButton(QStringLiteral("searchButton"), ibImportPane);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    connect(searchButton, &QPushButton::clicked, this, [this] { lookup(nullptr); });
    sourceRow->addWidget(searchButton);
    portalLayout->addLayout(sourceRow);
    // Hidden until lookup finds that no portal can be asked; the next lookup hides it again before
    // it starts.
    ibSearchStatusField = new QLabel(ibImportPane);
    ibSearchStatusField->setObjectName(QStringLiteral("searchStatus"));
    ibSearchStatusField->setWordWrap(true);
    ibSearchStatusField->hide();
    portalLayout->addWidget(ibSearchStatusField);

    // The file pane: a short explanation above the list.
    ibImportFilePane = new QWidget(root);
    ibImportFilePane->setObjectName(QStringLiteral("importFilePane"));
    auto *fileLayout = new QVBoxLayout(ibImportFilePane);
    fileLayout->addWidget(new QLabel(QStringLiteral("filePaneTitle"), ibImportFilePane));
    auto *description = new QLabel(QStringLiteral("filePaneDescription"), ibImportFilePane);
    description->setWordWrap(true);
    fileLayout->addWidget(description);

    ibImportPane->hide();
    ibImportFilePane->hide();
    ibListView->hide();
}

void RouteCourseImportController::windowDidLoad()
{
    AbstractHistoryImportController::windowDidLoad();
    HVAssertNotNil(ibImportFilePane.data());
    HVAssertNotNil(ibImportPane.data());
}

void RouteCourseImportController::setupViews()
{
    AbstractHistoryImportController::setupViews();
    if (auto *controller = routeItemsArrayController()) {
        // The nearest item is selected after each answer, not the last one added.
        controller->setSelectsInsertedObjects(false);
        // Ascending order by distance puts the course nearest to the map's center first. The
        // values come from updateDistancesToCenter, which therefore has to run before the list is
        // reloaded.
        controller->setSortDescriptors({platform::SortDescriptor(QStringLiteral("distanceToCenter"), true)});
    }
    if (ibTableView) {
        // The titles follow the column order; the first column holds the check boxes and gets no
        // title.
        _listModel->setHeaderTitles({QString(), localizedStringForKey(QStringLiteral("routeColumn")),
                                     localizedStringForKey(QStringLiteral("distanceColumn"))});
        _listModel->attach(routeItemsArrayController(), ibTableView);
        // Sections exist only once the table has its model.
        ibTableView->horizontalHeader()->setSectionResizeMode(RouteCourseImportListModel::TitleColumn, QHeaderView::Stretch);
        // The lengths are short: the names get the room of the narrow side pane.
        ibTableView->horizontalHeader()->setSectionResizeMode(RouteCourseImportListModel::DistanceColumn,
                                                             QHeaderView::ResizeToContents);
        ibTableView->resizeColumnToContents(RouteCourseImportListModel::CheckedColumn);
    }
    rebuildSourceMenu();
    setImportOptions(1);
}

// Fills the source menu again in the current language and keeps the user's choice. The choice is
// remembered by tag and not by position, so it survives a change in the order of the entries.
void RouteCourseImportController::rebuildSourceMenu()
{
    if (!ibImportSourceMenu)
        return;
    const int previousTag = ibImportSourceMenu->currentIndex() >= 0 ? ibImportSourceMenu->currentData().toInt() : AllSourcesTag;
    ibImportSourceMenu->clear();
    ibImportSourceMenu->addItem(localizedStringForKey(QStringLiteral("displayAll")), int(AllSourcesTag));
    // The separator takes up an index of its own: All is 0, the separator 1, GPSies 2, EveryTrail
    // 3 and MyTrails 4. Code that wants the source must therefore read the item's data and not its
    // index.
    ibImportSourceMenu->insertSeparator(ibImportSourceMenu->count());
    ibImportSourceMenu->addItem(localizedStringForKey(QStringLiteral("gpsies.com")), int(GPSiesSourceTag));
    ibImportSourceMenu->addItem(localizedStringForKey(QStringLiteral("everytrail.com")), int(EveryTrailSourceTag));
    ibImportSourceMenu->addItem(localizedStringForKey(QStringLiteral("mytrails.com")), int(MyTrailsSourceTag));
    // A tag that is no longer in the menu gives -1, and the choice falls back to the first entry,
    // which asks all sources.
    const int index = ibImportSourceMenu->findData(previousTag);
    ibImportSourceMenu->setCurrentIndex(index >= 0 ? index : 0);
}

void RouteCourseImportController::setupBindings()
{
    HVAssertNotNil(delegate());
    AbstractHistoryImportController::setupBindings();
    const auto model = modelController();
    // Without a model controller there is no map origin to follow; the panel still works, but its
    // distances are then not refreshed when the map moves.
    if (!model)
        return;
    _modelControllerObserver = HVKeyValueObserver::observerOnObject(model);
    std::weak_ptr<RouteCourseImportController> weakSelf = weak_from_this();
    // The initial trigger also reports the present origin, not only later changes. The block holds
    // the panel weakly, because the panel owns the observer and a strong pointer would keep both
    // alive.
    _modelControllerObserver->observeKeyPath(QStringLiteral("originGeoPoint"),
                                             HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
                                             [weakSelf](auto &&...) {
                                                 if (const auto self = weakSelf.lock())
                                                     self->updateForOriginChangeObservationContext();
                                             });
}

void RouteCourseImportController::teardownBindings()
{
    // The observer is ended before the base class takes its own bindings down, so no origin change
    // reaches a panel that is half unbound. Resetting the pointer makes a second call harmless.
    if (_modelControllerObserver) {
        _modelControllerObserver->dispose();
        _modelControllerObserver.reset();
    }
    AbstractHistoryImportController::teardownBindings();
}

void RouteCourseImportController::setupLocalisation()
{
    AbstractHistoryImportController::setupLocalisation();
    if (ibImportFilePane)
        HVStringLocalizer::localizeView(ibImportFilePane, this);
    if (ibImportPane)
        HVStringLocalizer::localizeView(ibImportPane, this);
    // The list part needs a call of its own, because it belongs to neither pane until open has
    // moved it.
    if (ibListView)
        HVStringLocalizer::localizeView(ibListView, this);
    // The caption on the button serves as the key for its own translation, so nothing else has to
    // remember which key belongs to which button.
    for (const auto &button : std::as_const(ibFilterSegments))
        if (button)
            button->setText(localizedStringForKey(button->text()));
}

QString RouteCourseImportController::localizedStringForKey(const QString &key)
{
    // The panel's own string table comes first and the base class is asked only when the key comes
    // back unchanged. A text defined here thus wins over one of the same key in the base class.
    const QString text = HVStringLocalizer::localize(key, NibName, applicationBundle());
    if (text != key)
        return text;
    return AbstractHistoryImportController::localizedStringForKey(key);
}

QToolButton *RouteCourseImportController::filterSegment(int segment) const
{
    // Numbers outside the list give null, as does any number before loadWindow has made the
    // buttons. The two methods below build on this: such a segment reads as not selected, and
    // setting it does nothing.
    if (segment < 0 || segment >= ibFilterSegments.size())
        return nullptr;
    return ibFilterSegments.at(segment);
}

bool RouteCourseImportController::isSelectedForFilterSegment(int segment) const
{
    const auto *button = filterSegment(segment);
    return button && button->isChecked();
}

void RouteCourseImportController::setSelectedForFilterSegment(bool selected, int segment)
{
    if (auto *button = filterSegment(segment))
        button->setChecked(selected);
}

// ---- Life ----

void RouteCourseImportController::open(QObject *)
{
    // The order matters: the map is connected first, then the window is loaded so that the panes
    // exist, then the pane is filled and installed, and only then does the lookup start, which
    // needs the list and the progress indicator.
    const MRRouteDocumentInterfaces document = routeDocument();
    HVAssertNotNil(document.document);
    if (!document)
        return;
    if (auto *map = mapView()) {
        // The map is remembered because markers must later be removed from the map they were added
        // to, whatever mapView returns by then.
        _markerMapView = map;
        // The shared pointer is built on an empty owner, so it carries the address without owning
        // the panel. The map cannot keep the panel alive this way, and dispose and the destructor
        // have to take the pointer back.
        map->modeState().setInteractionModeDelegate(
            std::shared_ptr<MapViewInteractionDelegate>(std::shared_ptr<void>(), static_cast<MapViewInteractionDelegate *>(this)));
    }
    loadedWindow();
    HVAssertNotNil(ibImportFilePane.data());
    HVAssertNotNil(ibImportPane.data());
    QWidget *pane = _importMode == PortalImportMode ? ibImportPane.data() : ibImportFilePane.data();
    QWidget *other = _importMode == PortalImportMode ? ibImportFilePane.data() : ibImportPane.data();
    other->hide();
    // Adding the list to the pane's layout also makes the pane its parent, so the list moves out
    // of any place it had before.
    pane->layout()->addWidget(ibListView);
    ibListView->show();
    pane->show();
    installPanel(pane);
    installActionToolbar();
    lookup(nullptr);
}

void RouteCourseImportController::lookup(QObject *)
{
    HVAssert(routeDocument().document != nullptr);
    if (!routeDocument())
        return;
    // Old entries and their markers go before anything new is asked for, so results of two
    // searches do not mix in the list.
    removeAllRouteItems();
    showProgress();
    if (ibSearchStatusField)
        ibSearchStatusField->hide();
    if (_importMode == PortalImportMode) {
        // Counted anew for each search; queueImporter adds one for each portal that has a usable
        // address, and the test below relies on that.
        _portalRequests = 0;
        const int tag = ibImportSourceMenu && ibImportSourceMenu->currentIndex() >= 0
                            ? ibImportSourceMenu->currentData().toInt()
                            : int(AllSourcesTag);
        const bool all = tag >= 11;
        if (all || tag == GPSiesSourceTag)
            lookupFromGPSies();
        if (all || tag == EveryTrailSourceTag)
            lookupFromEveryTrail();
        if (all || tag == WikiLocSourceTag)
            lookupFromWikiLoc();
        if (all || tag == MyTrailsSourceTag)
            lookupFromMyTrails();
        // Without a portal to ask nothing would ever arrive: the user learns why at once.
        if (_portalRequests == 0) {
            hideProgress();
            if (ibSearchStatusField) {
                ibSearchStatusField->setText(localizedStringForKey(QStringLiteral("noRoutePortal")));
                ibSearchStatusField->show();
            }
        }
    } else if (_importMode == FileImportMode) {
        // In file mode the import context is taken as the path of the file, so it has to be set
        // before open or lookup is called.
        updateDataSourceWithFile(importContext().toString());
    }
}

void RouteCourseImportController::close()
{
    // The importers check for cancellation under this lock before they hand a result over, so
    // none arrives after the close.
    AbstractRouteWebImporter::synchronizedWithController(static_cast<const AbstractRouteWebImporterCallback *>(this),
                                                         [this] { importOperationQueue()->cancelAllOperations(); });
    AbstractHistoryImportController::close();
}

void RouteCourseImportController::dispose()
{
    // A second call ends here, so the map and the base class are not cleaned up twice.
    if (isDisposed())
        return;
    removeAllRouteItems();
    removeRouteItemMarkers();
    // The delegate is taken back only if it is still this panel; another one may have put itself
    // in its place since open.
    if (_markerMapView
        && _markerMapView->modeState().interactionModeDelegate().get()
            == static_cast<MapViewInteractionDelegate *>(this))
        _markerMapView->modeState().setInteractionModeDelegate(nullptr);
    {
        // The inner block frees the lock before the base class disposes, so none of that code runs
        // while the lock is held.
        std::lock_guard lock(_lookupSpecificationLock);
        _lookupSpecification.reset();
    }
    AbstractHistoryImportController::dispose();
}

// ---- Searching ----

std::shared_ptr<HVCache> RouteCourseImportController::listLookupContext() const
{
    // Makes a fresh context for each portal, so that the keys one lookup adds do not show up in
    // the request of another.
    auto context = HVCache::cache();
    context->setObject(ListCommand, CommandKey);
    return context;
}

QString RouteCourseImportController::boundingBoxForLookup() const
{
    const auto *map = mapView();
    if (!map)
        return QString();
    const GeoRect rect = map->visibleGeoRect();
    return QString::asprintf("%f,%f,%f,%f", std::min(rect.botLeft.lon, rect.topRight.lon),
                             std::min(rect.botLeft.lat, rect.topRight.lat), std::max(rect.botLeft.lon, rect.topRight.lon),
                             std::max(rect.botLeft.lat, rect.topRight.lat));
}

void RouteCourseImportController::setDefaultFilterForDistanceForContext(HVCache &context) const
{
    for (int segment = 0; segment < FilterSegmentCount; ++segment) {
        if (!isSelectedForFilterSegment(segment))
            continue;
        // The context has one lower and one upper limit, so with several segments checked the
        // values of the last one stay: walking and cycling together give 10000 to 999000. With
        // none checked no limit is set at all.
        context.setObject(filterSegmentAt(segment).lowerLimit, LowerLimitKey);
        context.setObject(filterSegmentAt(segment).upperLimit, UpperLimitKey);
    }
}

void RouteCourseImportController::lookupFromGPSies()
{
    const auto context = listLookupContext();
    context->setObject(boundingBoxForLookup(), BoundingBoxKey);
    // The names of all checked segments are joined, so walking and running give walking, trekking
    // and jogging. With nothing checked an empty list is passed on.
    QVariantList codes;
    for (int segment = 0; segment < FilterSegmentCount; ++segment)
        if (isSelectedForFilterSegment(segment))
            for (const QString &code : filterSegmentAt(segment).gpsiesCodes)
                codes.append(code);
    context->setObject(codes, TrackTypesKey);
    setDefaultFilterForDistanceForContext(*context);
    queueImporter(GPSiesImporterName, context);
}

void RouteCourseImportController::lookupFromEveryTrail()
{
    const auto context = listLookupContext();
    if (const auto *map = mapView()) {
        const GeoPoint center = map->centerGeoPoint();
        // EveryTrail is asked around a point and not within a box. The order is longitude,
        // latitude, altitude: 8.54321, 47.37 and 0.5 become "8.54321,47.37000,0.500". Without a
        // map the key is left out.
        context->setObject(QString::asprintf("%.5f,%.5f,%.3f", center.lon, center.lat, center.alt), CenterLocationKey);
    }
    QVariantList codes;
    for (int segment = 0; segment < FilterSegmentCount; ++segment)
        if (isSelectedForFilterSegment(segment))
            for (int code : filterSegmentAt(segment).everyTrailCodes)
                codes.append(code);
    context->setObject(codes, TrackTypesKey);
    setDefaultFilterForDistanceForContext(*context);
    queueImporter(EveryTrailImporterName, context);
}

void RouteCourseImportController::lookupFromWikiLoc()
{
    // The panel offers no Wikiloc search; Wikiloc items still download their routes.
}

void RouteCourseImportController::lookupFromMyTrails()
{
    // MyTrails gets the box and the distance limits but no track types, so of the activity filter
    // only the limits have an effect here.
    const auto context = listLookupContext();
    context->setObject(boundingBoxForLookup(), BoundingBoxKey);
    setDefaultFilterForDistanceForContext(*context);
    queueImporter(MyTrailsImporterName, context);
}

std::shared_ptr<AbstractRouteWebImporter> RouteCourseImportController::importerWithName(
    const QString &name, const std::shared_ptr<HVCache> &context)
{
    // The importer reports back to the panel through this shared pointer. shared_from_this throws
    // unless a shared pointer already owns the panel, so the panel must have been created that way
    // before any lookup or download.
    return AbstractRouteWebImporter::importerWithClassName(name, shared_from_this(), context);
}

// Queues the importer of one portal and tells whether that portal really gets asked. An unknown
// name queues nothing and returns false. Only portals that are asked raise _portalRequests, which
// lets lookup tell the user when there are none.
bool RouteCourseImportController::queueImporter(const QString &name, const std::shared_ptr<HVCache> &context)
{
    const auto importer = importerWithName(name, context);
    if (!importer)
        return false;
    importOperationQueue()->addOperation(importer);
    const QUrl list = importer->listURL();
    // A portal whose address this copy ships as a placeholder is never asked.
    const bool asked = list.isValid() && !list.isEmpty() && !platform::PlaceholderAddress::isPlaceholder(list);
    if (asked)
        ++_portalRequests;
    return asked;
}

// ---- Receiving lists ----

void RouteCourseImportController::addImportElements(const QList<std::shared_ptr<MRImportItem>> &elements)
{
    // Takes in the list of one portal and may run several times per search, as the portals answer
    // one by one. The user's selection is carried across each answer, so a late portal does not
    // take it away.
    HVAssert(isMainThread());
    const auto selected = selectedRouteItem();
    std::shared_ptr<MRImportItem> itemToSelect;
    const auto controller = routeItemsArrayController();
    // This call and its counterpart below enclose all the additions, so observers of the content
    // are told of one change and not of one for each entry.
    if (controller)
        controller->willChangeValueForKey(QStringLiteral("content"));
    // An answer that comes after the panel was closed adds none of its entries.
    if (!isClosed())
        for (const auto &element : elements)
            addRouteItem(element);
    // The distances are brought up to date before reloadData, because the list is sorted by them.
    updateDistancesToCenter();
    if (selected) {
        // The answer brings new objects even for a course already known, so the selected entry is
        // looked up by its address. If it is not listed, the old object is put back so that the
        // selection has something to point at.
        if (const auto same = entryWithURLString(selected->urlString())) {
            itemToSelect = same;
        } else {
            addRouteItem(selected);
            itemToSelect = selected;
        }
    }
    if (controller)
        controller->didChangeValueForKey(QStringLiteral("content"));
    reloadData();
    if (itemToSelect)
        setSelectedRouteItem(itemToSelect);
}

std::shared_ptr<MRImportItem> RouteCourseImportController::entryWithURLString(const QString &urlString) const
{
    // The first entry with the address wins, and null means that none has it. This comparison ties
    // the separate objects made for list and course downloads to the listed entry.
    for (const auto &item : routeItems())
        if (item->urlString() == urlString)
            return item;
    return nullptr;
}

void RouteCourseImportController::updateDistancesToCenter()
{
    // The map is only asked for while there is a route document; without either, the old distances
    // stay as they are.
    const auto *map = routeDocument() ? mapView() : nullptr;
    if (!map)
        return;
    const GeoPoint center = map->centerGeoPoint();
    for (const auto &item : routeItems()) {
        const double distance = GeoUtils::distanceBetweenGeoPoint(center, item->geoLocation());
        // Differences of up to 1.0 are ignored, so tiny moves of the map do not set off change
        // notices for the whole list. With 1500 stored, 1500.6 is dropped and 1502 is written.
        if (std::abs(distance - item->distanceToCenter()) > 1.0)
            item->setDistanceToCenter(distance);
    }
}

void RouteCourseImportController::updateForOriginChangeObservationContext()
{
    if (isClosedOrCanceled())
        return;
    // The update is put off by a tenth of a second instead of running inside the change notice.
    // The task name contains the panel's address, so two open panels do not share a task. Since
    // the panel may be gone or disposed by the time it runs, the block checks for both.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
        QStringLiteral("%1_delayedUpdateForOriginChangeObservationContext").arg(quintptr(this)), 0.1,
        [weakSelf = weak_from_this()] {
            if (const auto self = weakSelf.lock())
                if (!self->isDisposed())
                    self->delayedUpdateForOriginChangeObservationContext();
        });
}

void RouteCourseImportController::delayedUpdateForOriginChangeObservationContext()
{
    auto *controller = routeItemsArrayController();
    if (!controller)
        return;
    // Saved before the reload and set again after it, because new distances can change the order
    // of the rows and the selection should stay with the courses and not with the row numbers.
    const platform::ObjectList selected = controller->selectedObjects();
    updateDistancesToCenter();
    reloadData();
    controller->setSelectedObjects(selected);
}

// ---- Items and markers ----

void RouteCourseImportController::addRouteItem(const std::shared_ptr<MRImportItem> &item)
{
    // Adds the entry to the list and gives it two markers on the map, a pin for the place and a
    // course for the line. The course marker is added even before the course is loaded;
    // drawMapMarker draws nothing until then.
    HVAssert(isMainThread());
    HVAssertNotNil(item);
    if (!item)
        return;
    AbstractHistoryImportController::addRouteItem(item);
    // The base class may leave an entry out, and then no markers are made, as nothing in the list
    // would answer to them.
    if (!routeItems().contains(item))
        return;
    if (auto *map = mapView()) {
        _markerMapView = map;
        map->markers().addMarker(makeMapPinForRouteItem(item));
        map->markers().addMarker(makeMapCourseForRouteItem(item));
        map->setNeedsDisplay();
    }
}

void RouteCourseImportController::removeAllRouteItems()
{
    AbstractHistoryImportController::removeAllRouteItems();
    removeRouteItemMarkers();
}

void RouteCourseImportController::removeRouteItemMarkers()
{
    // Works on the remembered map and not on the current one. Only markers with this panel as
    // context are removed, so those of others on the same map stay.
    if (!_markerMapView)
        return;
    _markerMapView->markers().removeMarkersWithContext(static_cast<void *>(this));
    _markerMapView->setNeedsDisplay();
}

std::shared_ptr<MapMarker> RouteCourseImportController::makeMapPinForRouteItem(const std::shared_ptr<MRImportItem> &item)
{
    auto marker = std::make_shared<MapMarker>();
    marker->setLayer(MapMarker::TopLayer);
    marker->setRepresentedObject(item);
    // The context is the panel's address as a tag, without ownership. It must be cast from this
    // class to void pointer as in the other places that compare it, because a cast from a base
    // class could give a different address.
    marker->setContext(std::shared_ptr<void>(std::shared_ptr<void>(), static_cast<void *>(this)));
    // Loaded on first use and then shared by all pins of the program run.
    static const QImage pin = imageNamed(QStringLiteral("map-pin-orange"));
    static const QImage selectedPin = imageNamed(QStringLiteral("map-pin-blue"));
    static const QImage shadow = imageNamed(QStringLiteral("map-pin-shadow"));
    marker->setImage(pin);
    marker->setSelectedImage(selectedPin);
    marker->setShadowImage(shadow);
    // Puts the origin at half the width in logical units, so that the pin is centered over its
    // place. An image 32 pixels wide with a pixel ratio of 2 is 16 units wide and gets the origin
    // 8.
    marker->setImageOrigin(CGPoint{pin.width() / pin.devicePixelRatio() / 2, 0});
    marker->setLocation(item->geoLocation());
    return marker;
}

std::shared_ptr<MapMarker> RouteCourseImportController::makeMapCourseForRouteItem(const std::shared_ptr<MRImportItem> &item)
{
    auto marker = std::make_shared<MapMarker>();
    // The line lies below the network layer and the pin in the top layer, so a course does not
    // cover the pins.
    marker->setLayer(MapMarker::BelowNetworkLayer);
    marker->setRepresentedObject(item);
    marker->setContext(std::shared_ptr<void>(std::shared_ptr<void>(), static_cast<void *>(this)));
    // The marker calls back to this panel to be drawn and to measure the distance to a click. The
    // pointer does not own the panel, so the marker must be off the map before the panel goes.
    marker->setDelegate(std::shared_ptr<MapMarkerDelegate>(std::shared_ptr<void>(), static_cast<MapMarkerDelegate *>(this)));
    marker->setLocation(item->geoLocation());
    return marker;
}

QList<std::shared_ptr<MapMarker>> RouteCourseImportController::markersForRouteItem(const MRImportItem *item) const
{
    QList<std::shared_ptr<MapMarker>> found;
    if (!_markerMapView || !item)
        return found;
    // Both the context and the represented object must match. An entry normally has two markers,
    // its pin and its course, and both are returned.
    for (const auto &marker : _markerMapView->markers().allMarkers())
        if (marker->context().get() == static_cast<const void *>(this) && marker->representedObject().get() == item)
            found.append(marker);
    return found;
}

void RouteCourseImportController::selectMarkerForRouteItem(const std::shared_ptr<MRImportItem> &item)
{
    if (!_markerMapView)
        return;
    // Called with null first to start from no selected marker, then with true for each marker of
    // the entry, so that pin and course are selected together. A null entry therefore just clears
    // the selection.
    _markerMapView->markers().selectMarker(nullptr, false);
    for (const auto &marker : markersForRouteItem(item.get()))
        _markerMapView->markers().selectMarker(marker, true);
}

void RouteCourseImportController::updateForImportRoutesSelectionIndexesChange(
    const std::shared_ptr<HVKeyValueObserverChange> &)
{
    if (isClosedOrCanceled())
        return;
    // The map follows the selection at once, while the preview waits for a short delay, so moving
    // quickly through the list does not have to start work inside each change.
    selectMarkerForRouteItem(selectedRouteItem());
    if (_markerMapView)
        _markerMapView->setNeedsDisplay();
    // The browser's handling, with this panel's preview, which also starts the download.
    announceCheckedRouteItemsChange();
    // The delayed block may run after the panel has gone or been closed, so it holds the panel
    // weakly and checks both before the preview.
    const QPointer<RouteCourseImportController> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(QString::asprintf("%p_", static_cast<const void *>(this))
                                                          + QStringLiteral("previewSelectedRoute"),
                                                      DeferredUpdateDelay, [weakSelf]() {
                                                          if (weakSelf && !weakSelf->isClosedOrCanceled())
                                                              weakSelf->previewSelectedRoute();
                                                      });
    validateActionToolbar();
}

void RouteCourseImportController::updateForImportRouteCheckedStateChange(const std::shared_ptr<MRImportItem> &item)
{
    // Goes through all checked entries and not only the one that changed. This costs little, since
    // scheduleLoadRouteForElement returns at once for an entry whose course is there or already
    // asked for.
    for (const auto &routeItem : routeItems())
        if (routeItem->checked())
            scheduleLoadRouteForElement(routeItem);
    AbstractHistoryImportController::updateForImportRouteCheckedStateChange(item);
}

// ---- Route loading ----

void RouteCourseImportController::previewSelectedRoute()
{
    // Three cases: with nothing selected the base class alone runs; with a loaded course it shows
    // the preview and the load call returns at once; with a course still missing only the download
    // starts. When that arrives, updateRouteForElement calls this method again and the second case
    // applies.
    const auto item = selectedRouteItem();
    if (!item || item->route())
        AbstractHistoryImportController::previewSelectedRoute();
    if (item)
        scheduleLoadRouteForElement(item);
}

void RouteCourseImportController::scheduleLoadRouteForElement(const std::shared_ptr<MRImportItem> &element)
{
    // Nothing is done for a null entry, for one already asked for, or for one that has its course.
    // This lets callers ask freely, without keeping track themselves.
    if (!element || element->loadScheduled() || element->route())
        return;
    const QString urlString = element->urlString();
    if (!isWebAddress(urlString)) {
        HVTrace(QStringLiteral("not a web address, not loaded: %1").arg(urlString));
        return;
    }
    HVTrace(QString());
    showProgress();
    // Set before the importer exists: a route is asked for at most once, even when its portal
    // is unknown or the download fails.
    element->setLoadScheduled(platform::Date::now());
    // The context holds only the address and no list command, which is what sets a course download
    // apart from a search.
    const auto context = HVCache::cache();
    context->setObject(urlString, UrlKey);
    if (const auto importer = importerWithName(element->importer(), context))
        importOperationQueue()->addOperation(importer);
    else if (importOperationQueue()->operationCount() == 0)
        hideProgress(); // nothing runs that would stop the indicator
}

void RouteCourseImportController::updateRouteForElement(const std::shared_ptr<MRImportItem> &element)
{
    // Takes the loaded course from the importer's element into the listed entry of the same
    // address; the two may be different objects. If the entry has left the list in the meantime,
    // the course is dropped.
    HVAssert(isMainThread());
    if (!element)
        return;
    if (const auto entry = entryWithURLString(element->urlString())) {
        entry->setRoute(element->route());
        // An empty comment does not overwrite the one the entry got with the list.
        if (!element->comment().isEmpty())
            entry->setComment(element->comment());
    }
    // The course marker is already on the map but had nothing to draw, so a redraw is enough to
    // make the line appear.
    if (_markerMapView)
        _markerMapView->setNeedsDisplay();
    _listModel->refreshRows();
    previewSelectedRoute();
}

void RouteCourseImportController::finalizePerformOperation(const std::shared_ptr<AbstractRouteWebImporter> &)
{
    HVAssert(isMainThread());
    // Called while the finishing importer may still be counted in the queue, so a count of one is
    // taken to mean that no other is left. With two or more the indicator stays on.
    if (importOperationQueue()->operationCount() < 2)
        hideProgress();
}

bool RouteCourseImportController::presentError(const platform::Error &error)
{
    return AbstractHistoryImportController::presentError(error);
}

// ---- File mode ----

void RouteCourseImportController::updateDataSourceWithFile(const QString &path)
{
    showProgress();
    // Only the last suffix counts and its case does not, so Ride.GPX and ride.old.gpx are both
    // read as gpx.
    const QString extension = QFileInfo(path).suffix().toLower();
    const bool isGPX = extension == QLatin1String("gpx");
    // A recorded track's file is read as the parser goes: its bytes are never held whole beside
    // the workout and route made of them.
    const bool streamed = isGPX && QFile(path).open(QIODevice::ReadOnly);
    QByteArray data;
    if (!streamed) {
        platform::Error error;
        data = platform::FileData::read(path, &error);
        // Null means that reading failed. An array that is empty but not null goes on to the
        // parser, which decides what to make of it.
        if (data.isNull()) {
            presentError(error);
            hideProgress();
            return;
        }
    }
    const auto &exchange = MRGPXExchange::sharedInstance();
    // Stays unset when parsing fails and also for a suffix that none of the branches knows. In the
    // second case readError is unset too, so no entries are added and no error is shown.
    std::optional<MRImportResult> result;
    platform::Error readError;
    if (streamed)
        result = exchange.unarchiveElementsFromGPXWithFile(path, &readError);
    else if (isGPX)
        result = exchange.unarchiveElementsFromGPXWithData(data, &readError);
    else if (extension == QLatin1String("tcx"))
        result = exchange.unarchiveElementsFromTCXWithData(data, &readError);
    else if (extension == QLatin1String("kml"))
        result = exchange.unarchiveElementsFromKMLWithData(data, &readError);
    if (result)
        for (const auto &route : result->routes)
            addRouteItemWithRoute(route, true);
    else if (!readError.isNull())
        presentError(readError);
    hideProgress();
    reloadData();
}

// ---- Import ----

void RouteCourseImportController::import(QObject *)
{
    // An edit still open in a field has to be accepted first; if that fails, nothing is imported
    // and the panel stays as it is.
    if (!commitEditing())
        return;
    importCheckedItemsAsRoutes();
    HVUsageStatistic::addSharedCountForCategory(QStringLiteral("SG"));
}

void RouteCourseImportController::importCheckedItemsAsRoutes()
{
    // Collects the loaded courses of the checked entries, merges them with any waypoints into the
    // document and then closes the panel. The panel stays open when nothing is checked, when the
    // merge reports failure, and when there is no course among the results.
    const auto checked = checkedRouteItems();
    if (checked.isEmpty())
        return;
    const MRRouteDocumentInterfaces document = routeDocument();
    if (!document)
        return;
    HVTrace(QString());
    showProgress();
    // The options are stored before the merge, so the choice is remembered even if the merge does
    // not go through.
    platform::UserDefaults::standard().setObject(QVariant::fromValue(quint64(importOptions())), MRMergeOptionsPreferencesKey);
    MRImportResult importResult;
    for (const auto &item : checked) {
        const auto route = item->route();
        // A checked entry whose download has not finished or has failed has no course yet and is
        // passed over without holding up the others.
        if (!route)
            continue;
        // A course counts as a duplicate if it is the same object or has the same identifier.
        // Empty identifiers are not compared, as otherwise two different courses without one would
        // be taken for the same.
        const bool listed = std::any_of(importResult.routes.begin(), importResult.routes.end(), [&](const auto &other) {
            return other == route || (!route->identifier().isEmpty() && other->identifier() == route->identifier());
        });
        if (!listed)
            importResult.routes.append(route);
    }
    // Waypoints come with the import data and not from the list, so they are taken along whatever
    // is checked. Values that are not waypoints are skipped.
    for (const QVariant &value : importDict().value(QStringLiteral("waypoints")).toList())
        if (const auto wayPoint = platform::objectFromVariant<MRWayPoint>(value))
            importResult.waypoints.append(wayPoint);
    // Names are completed before the merge, so the courses enter the document with them.
    document.model->setDefaultNamesForRoutes(importResult.routes);
    if (!importResult.isEmpty()) {
        const bool merged = document.model->importAndMergeElementsWithDict(importResult, importOptions());
        hideProgress();
        if (!merged)
            return;
    } else {
        hideProgress();
    }
    if (importResult.routes.isEmpty())
        return;
    const auto model = document.model->modelController();
    // The course is looked up again by its identifier, so that the window gets the object the
    // model holds after the merge. Of several imported courses the last one is shown.
    const auto route = model ? model->routeWithIdentifier(importResult.routes.last()->identifier()) : nullptr;
    // The sources pane shows the route once the panel has gone.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
        QStringLiteral("%1_showRouteInSourceView").arg(quintptr(document.document)), 0.1,
        [weakDocument = document.document->weak_from_this(), route] {
            const auto locked = weakDocument.lock();
            if (const MRRouteDocumentInterfaces shown{std::dynamic_pointer_cast<platform::Document>(locked)})
                shown.window->showRouteInSourceView(route);
        });
    close();
}

// ---- Toolbar ----

void RouteCourseImportController::reloadActionToolbar(HVActionToolbar *toolbar)
{
    // Sets up one toolbar item. The action name is stored beside the block because
    // validateUserInterfaceItem decides by the name, while a click runs the block.
    const auto addItem = [&](const QString &identifier, const QString &labelKey, const QString &toolTipKey,
                             const QString &image, const QString &action, std::function<void()> perform) {
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(identifier);
        item->setLabel(localizedStringForKey(labelKey));
        item->setToolTip(localizedStringForKey(toolTipKey));
        item->setImage(UXKit::imageNamed(image, applicationBundle()));
        item->setAction(action);
        item->setActionBlock(std::move(perform));
        // The toolbar can outlive the panel: its items ask only a panel that still exists.
        item->setIsEnabledBlock([weakSelf = QPointer<RouteCourseImportController>(this), item] {
            return weakSelf && weakSelf->validateUserInterfaceItem(item);
        });
        toolbar->addItem(item);
    };
    // Makes a block that sends an action to the document by name. The document is looked up at the
    // time of the click, and an action it does not respond to is passed over.
    const auto documentAction = [this](const QString &action) {
        return [weakSelf = QPointer<RouteCourseImportController>(this), action] {
            if (!weakSelf)
                return;
            const platform::ActionTarget target(static_cast<platform::Object *>(weakSelf->routeDocument().document));
            if (target && target.respondsToAction(action))
                target.performAction(action, weakSelf.data());
        };
    };
    addItem(QStringLiteral("zoomToSelection"), QStringLiteral("zoomToSelection"), QStringLiteral("zoomToSelectionToolTip"),
            QStringLiteral("actionToolsZoomToSelectedPin"), ZoomToFitAction, documentAction(ZoomToFitAction));
    addItem(QStringLiteral("zoomToAll"), QStringLiteral("zoomToAllElements"), QStringLiteral("zoomToAllElementsToolTip"),
            QStringLiteral("actionToolsZoomToAllPins"), ZoomToAllAction,
            [weakSelf = QPointer<RouteCourseImportController>(this)] {
                if (weakSelf)
                    weakSelf->zoomToAll(nullptr);
            });
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    addItem(QStringLiteral("playbackCourse"), QStringLiteral("playbackCourse"), QStringLiteral("playbackCourseToolTip"),
            QStringLiteral("actionToolsPlayback"), PlaybackCourseAction,
            [weakSelf = QPointer<RouteCourseImportController>(this)] {
                // If the panel has gone, an empty set of interfaces takes the place of the
                // document, and the test fails in the same way as for a missing document.
                if (const MRRouteDocumentInterfaces document = weakSelf ? weakSelf->routeDocument() : MRRouteDocumentInterfaces())
                    document.map->playbackCourse(nullptr);
            });
    addItem(QStringLiteral("exportToGoogleEarth"), QStringLiteral("toolBarExportToGoogleEarthLabel"),
            QStringLiteral("toolBarExportToGoogleEarthToolTip"), QStringLiteral("toolBarExportToGoogleEarth"),
            SendCourseToGoogleEarthAction, documentAction(SendCourseToGoogleEarthAction));
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    toolbar->addItem(new MRBackgroundMapActionToolbarItem(this));
}

bool RouteCourseImportController::validateUserInterfaceItem(HVActionToolbarItem *item)
{
    if (!item)
        return false;
    const QString action = item->action();
    // These three act on one course and need a selection, while zooming to all only needs a list
    // that is not empty. Any other name leaves its item disabled.
    if (action == ZoomToFitAction || action == PlaybackCourseAction || action == SendCourseToGoogleEarthAction)
        return selectedRouteItem() != nullptr;
    if (action == ZoomToAllAction)
        return !routeItems().isEmpty();
    return false;
}

void RouteCourseImportController::zoomToAll(QObject *)
{
    auto *map = mapView();
    if (!map)
        return;
    GeoRect rect = HVZeroGeoRect;
    for (const auto &item : routeItems()) {
        if (const auto route = item->route()) {
            rect = HVUnionGeoRect(rect, route->geoBounds());
        } else {
            // A course not yet loaded has no bounds, so its place counts as a rectangle without
            // size and is still brought into view.
            const GeoPoint location = item->geoLocation();
            rect = HVUnionGeoRect(rect, GeoRect{location, location});
        }
    }
    map->zoomToGeoRect(rect, false);
}

// ---- Map interaction ----

void RouteCourseImportController::mapViewDidMouseDown(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch)
{
    if (!mapView || !touch)
        return;
    const auto marker = mapView->markers().markerNearLocation(touch->location());
    // The map also carries markers of others; a click on one of those is left alone.
    if (!marker || marker->context().get() != static_cast<void *>(this))
        return;
    std::shared_ptr<MRImportItem> item;
    // The marker's object is only compared by address. The entry itself is taken from the panel's
    // own list, which also rules out an object that is no longer listed.
    for (const auto &routeItem : routeItems())
        if (routeItem.get() == marker->representedObject().get())
            item = routeItem;
    if (!item)
        return;
    // The markers are selected directly, so the map shows the click without waiting for the list
    // to report its new selection.
    selectMarkerForRouteItem(item);
    setSelectedRouteItem(item);
    mapView->setNeedsDisplay();
}

bool RouteCourseImportController::mapViewCanEndInteractionMode(MapView *, unsigned long, unsigned long)
{
    return true;
}

bool RouteCourseImportController::deleteForMapView(MapView *)
{
    return false;
}

// ---- Route sketches ----

namespace {

// The listed item a marker of the panel stands for; the marker's object is only trusted once it
// is found among the panel's own items.
std::shared_ptr<MRImportItem> itemForMarker(const QList<std::shared_ptr<MRImportItem>> &items, const MapMarker &marker)
{
    const void *object = marker.representedObject().get();
    for (const auto &item : items)
        if (item.get() == object)
            return item;
    return nullptr;
}

} // namespace

void RouteCourseImportController::drawMapMarker(MapMarker &marker)
{
    const auto item = itemForMarker(routeItems(), marker);
    // A marker with an object that is not in the list would mean that list and map no longer
    // agree. A marker without any object is allowed and is simply not drawn.
    HVEnsure(item != nullptr || marker.representedObject() == nullptr);
    if (!item)
        return;
    const auto route = item->route();
    // Until the download has brought the course, and while the marker is on no map, there is
    // nothing to draw; the pin alone shows the entry.
    auto *map = marker.mapView();
    if (!route || !map)
        return;
    const auto selected = selectedRouteItems();
    const bool isSelected = std::any_of(selected.begin(), selected.end(), [&](const auto &other) { return other == item; });
    // Selected courses get the system's selection color at full strength; the others are orange
    // and slightly transparent, so that the map shows through.
    QColor color = isSelected ? platform::alternateSelectedControlColor() : QColor(255, 128, 0);
    if (!isSelected)
        color.setAlphaF(0.9);
    const auto sketch = map->sketches().sketchPathForTrack(route->track(), SketchAttributes, color);
    if (!sketch)
        return;
    const QRectF bounds = sketch->bounds();
    // Both directions must exceed the limit, so a sketch of 200 by 8 is left out just like one of
    // 5 by 5.
    if (bounds.width() > MinimumSketchExtent && bounds.height() > MinimumSketchExtent)
        sketch->drawInRect(map->visibleRect().toQRectF());
}

double RouteCourseImportController::mapMarkerDistanceToHitPoint(MapMarker &marker, CGPoint point)
{
    // Gives the distance on the screen between a click and the drawn course. NoHitDistance is
    // returned when the entry, its course, its points or the map is missing.
    const auto item = itemForMarker(routeItems(), marker);
    const auto route = item ? item->route() : nullptr;
    const auto *map = marker.mapView();
    const auto track = route ? route->track() : nullptr;
    if (!track || !map)
        return NoHitDistance;
    // The points are worked out for the part of the map now displayed, so the result is in screen
    // units and changes with the zoom.
    const QList<CGPoint> points = track->screenPointsWithCalibration(map->displayGeoRect());
    if (points.isEmpty())
        return NoHitDistance;
    double nearest = NoHitDistance;
    for (qsizetype index = 0; index < points.size(); ++index) {
        const CGPoint &at = points.at(index);
        // For a point at 0, 0 and a click at 3, 4 this gives 5. A course with a single point is
        // measured by this line alone.
        nearest = std::min(nearest, std::hypot(at.x - point.x, at.y - point.y));
        // The stretch between two neighbors is measured too, as a click can lie on the line and
        // yet be far from both end points. The first point has no predecessor and is skipped.
        if (index > 0)
            nearest = std::min(nearest, GeoUtils::distanceFromPoint(point, points.at(index - 1), at));
    }
    return nearest;
}

// ---- Progress ----

void RouteCourseImportController::showProgress()
{
    // The indicator does not count its users: one hideProgress ends it however often it was shown.
    // Callers with work running side by side therefore look at the queue before hiding it.
    if (auto *indicator = progressIndicator()) {
        indicator->show();
    }
}

void RouteCourseImportController::hideProgress()
{
    if (auto *indicator = progressIndicator())
        indicator->hide();
}
