/*
 * Lists workouts read from a file or from a helper application's source and enters the checked
 * ones into the sport diary. Control runs from open, which may first show a launch or sign-in
 * pane, to advance, which looks up an importer in the registry and schedules it. The importer
 * works asynchronously and reports rows back on the main thread, where they are filtered against
 * the diary and the ignored dates. When the last scheduled importer has checked out, the listing
 * is finished; import then turns checked rows into diary entries. The registry, the clock and the
 * GPS probe are statics shared between windows.
 */
#include "WorkoutCourseImportController.h"

#include "ImportThreads.h"
#include "HVWindowControllerDelegate.h"

#include "GarminConnectImportController.h"
#include "MRDocumentWorkoutImportPanes.h"

#include "ASActivity.h"
#include "ASAthlete.h"
#include "ASSportDiary.h"
#include "AbstractHistoryImporter.h"
#include "ActivityStoreController.h"
#include "FITHistoryImporter.h"
#include "FitLogHistoryImporter.h"
#include "GPXHistoryImporter.h"
#include "GarminDeviceHistoryImporter.h"
#include "GarminGTCHistoryImporter.h"
#include "HRMHistoryImporter.h"
#include "PWXHistoryImporter.h"
#include "SuuntoMoves2Importer.h"
#include "SuuntoMovesImporter.h"
#include "TCXHistoryImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"

#include "RouteCourseImportListModel.h"
#include "Diary/DiaryWindowController.h"
#include "ImportExport/MRHelperApplicationsManager.h"
#include "Services/MRPreferenceValues.h"
#include "Services/MRPreferencesShowing.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"

#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "HVUserDefaultsObserver.h"
#include "LocalizedDistanceFormatter.h"
#include "MRRoute.h"
#include "SportActivityTools.h"
#include "TBDispatchQueue.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace WorkoutCourseImportControllerFile {

const QString DiaryWindowTable = QStringLiteral("DiaryWindow");
const QString PreferencesTable = QStringLiteral("Preferences");
const QString ApplicationNamePlaceholder = QStringLiteral("<applicationName>");

const platform::Bundle *moravelBundle()
{
    return &platform::Bundle::named(QStringLiteral("Moravel"));
}

using ImportThreads::isMainThread;

// Guard for the methods that importers report to. Off the main thread it records a failed check at
// the caller's site and returns false, on which the callers drop the report instead of touching
// the list.
bool ensureMainThread(const hvdebug::CheckSite &site)
{
    if (isMainThread())
        return true;
    hvdebug::fail(site, QStringLiteral("[NSThread isMainThread]"));
    return false;
}

// Two separate key spaces, so a file extension and a helper identifier cannot clash. File keys are
// lower case because fileImporter lowers the extension it looks up; helper identifiers are
// compared exactly as given.
struct Registry
{
    QHash<QString, WorkoutCourseImportController::ImporterEntry> files;
    QHash<QString, WorkoutCourseImportController::ImporterEntry> helpers;
};

// Gives importer classes with a (controller, context) constructor one common signature, so that
// the function's address can be stored as a factory. The context is the file's path for a file
// importer and the helper's identifier for a helper importer.
template<typename Importer>
std::shared_ptr<AbstractHistoryImporter> makeImporter(const std::shared_ptr<WorkoutCourseImportController> &controller,
                                                      const QString &context)
{
    return std::make_shared<Importer>(controller, context);
}

// The importers of this window by source; a further importer adds its line here.
Registry makeBuiltInRegistry()
{
    Registry registry;
    registry.files.insert(QStringLiteral("gpx"), {&makeImporter<GPXHistoryImporter>, QStringLiteral("FG")});
    registry.files.insert(QStringLiteral("tcx"), {&makeImporter<TCXHistoryImporter>, QStringLiteral("FT")});
    registry.files.insert(QStringLiteral("fit"), {&makeImporter<FITHistoryImporter>, QStringLiteral("FI")});
    using Controller = WorkoutCourseImportController;
    // The same importer class serves three identifiers. It is handed the identifier as its
    // context, while the separate usage categories keep the three apart in the statistics.
    registry.helpers.insert(Controller::GarminANTAgentIdentifier,
                            {&makeImporter<GarminDeviceHistoryImporter>, QStringLiteral("WA")});
    registry.helpers.insert(Controller::GarminConnectIdentifier,
                            {&makeImporter<GarminDeviceHistoryImporter>, QStringLiteral("WO")});
    registry.helpers.insert(Controller::GarminMassStorageIdentifier,
                            {&makeImporter<GarminDeviceHistoryImporter>, QStringLiteral("WM")});
    registry.helpers.insert(Controller::GarminTrainingCenterIdentifier,
                            {&makeImporter<GarminGTCHistoryImporter>, QStringLiteral("WC")});
    registry.files.insert(QStringLiteral("fitlog"), {&makeImporter<FitLogHistoryImporter>, QStringLiteral("FL")});
    // Only files of the exercise export are importers' files among the many kinds of XML.
    registry.files.insert(QStringLiteral("xml"),
                          {[](const std::shared_ptr<WorkoutCourseImportController> &controller, const QString &path)
                               -> std::shared_ptr<AbstractHistoryImporter> {
                               // The class makes its own object here instead of going through
                               // makeImporter. A null result is provided for:
                               // updateDataSourceWithFile tests it before asking the importer
                               // whether it recognises the file.
                               return HRMHistoryImporter::importerWithController(controller, path);
                           },
                           QStringLiteral("FH")});
    registry.files.insert(QStringLiteral("pwx"), {&makeImporter<PWXHistoryImporter>, QStringLiteral("FX")});
    // This helper and the next carry the same usage category, so their imports are counted
    // together.
    registry.helpers.insert(SuuntoMovesImporter::MoveslinkIdentifier,
                            {&makeImporter<SuuntoMovesImporter>, QStringLiteral("WU")});
    registry.helpers.insert(SuuntoMoves2Importer::Moveslink2Identifier,
                            {&makeImporter<SuuntoMoves2Importer>, QStringLiteral("WU")});
    return registry;
}

Registry &registry()
{
    // Built at the first call and not during static initialisation, whose order across translation
    // units is not defined; the keys include identifiers that belong to other classes. Later
    // inserts take no lock, so registration and lookup belong on one thread.
    static Registry registry = makeBuiltInRegistry();
    return registry;
}

// Holds the replacement for the system clock. An empty function stands for the real time, and
// now() tests for that before it calls.
std::function<platform::Date()> &importClock()
{
    static std::function<platform::Date()> clock;
    return clock;
}

// Holds the replacement answer for hasDataSourceGPSData. While it is empty, the devices themselves
// are asked.
WorkoutCourseImportController::DataSourceGPSDataProbe &gpsDataProbe()
{
    static WorkoutCourseImportController::DataSourceGPSDataProbe probe;
    return probe;
}

// A missing workout counts as one without positions, so callers may pass the result of a lookup
// unchecked.
bool hasPositions(const std::shared_ptr<MRWorkout> &workout)
{
    // Asked of every workout entered: read from the samples' values, so that a long recording
    // does not make its points only to be found positioned.
    return workout && workout->hasWorkoutPointWithCoordinates();
}

// When the workout was recorded; nothing for one without a time (an untimed track), whose start
// 0 would read as the reference date, 2001-01-01: its row keeps the date it was listed with.
std::optional<platform::Date> recordedDate(MRWorkout &workout)
{
    if (!workout.hasTime())
        return std::nullopt;
    return workout.date();
}

// Prefers the time the workout was recorded to the date its row was listed with. An untimed
// workout falls through to the item's own date, which may be missing too; ignoreRouteItem then has
// nothing to compare and lists the item.
std::optional<platform::Date> itemDate(const MRRouteItemBrowser::RouteItemPtr &item)
{
    if (const auto workout = item->workout())
        if (const auto date = recordedDate(*workout))
            return date;
    return item->date();
}

// Whether the route is the one `MRRoute::routeWithWorkout` made of the workout and both still
// name each other: such a route, handed on by the importer, need not be made a second time.
// A route whose name no longer follows the workout's (an unnamed workout's route named after an
// identifier it has since changed) is made again, so that the row shows what it always showed.
bool isRouteMadeOfWorkout(const std::shared_ptr<MRRoute> &route, const std::shared_ptr<MRWorkout> &workout)
{
    // The link has to hold in both directions. A route that still names the workout, while the
    // workout has since been given another route, is not accepted.
    if (!route || !workout || route->workout() != workout || workout->route() != route)
        return false;
    const QString workoutName = workout->name();
    // For a workout named "Evening" the route must bear that name; for an unnamed one the route
    // must be named by its own identifier. A different speed also makes the route count as
    // outdated, and updateRouteItemWithWorkout then makes a new one.
    return route->name() == (workoutName.isEmpty() ? route->identifier() : workoutName)
           && route->speed() == workout->speed();
}

// The store the window works on: the diary window's, which is the shared one unless a test
// gave it another.
std::shared_ptr<ActivityStoreController> storeController()
{
    if (const auto diary = DiaryWindowController::sharedInstance())
        return diary->storeController();
    // Used while no diary window exists. The result is tested for null by the callers, as there
    // may be no store to work on.
    return ActivityStoreController::sharedStoreController();
}

// The rows of the window: a workout is told by its start, so the title column leads with the
// date and time in the user's short format.
class WorkoutRowsModel : public RouteCourseImportListModel
{
public:
    using RouteCourseImportListModel::RouteCourseImportListModel;

    // Replaces the display text of the distance and title columns alone. Other columns and roles,
    // such as the check mark, keep the behaviour of the base model.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == DistanceColumn && role == Qt::DisplayRole) {
            // The workout's own distance, the one its diary entry keeps: the totals the device
            // stated, not the length of the route drawn through its positions, which a device
            // that measures by wheel or stride does not follow.
            const auto item = itemAtRow(index.row());
            const auto workout = item ? item->workout() : nullptr;
            // A distance of zero counts as not stated. Such a cell falls through to the base
            // model's text below instead of showing a zero.
            if (workout && workout->distance() > 0)
                return LocalizedDistanceFormatter::stringForDouble(workout->distance());
        }
        if (index.column() != TitleColumn || role != Qt::DisplayRole)
            return RouteCourseImportListModel::data(index, role);
        const auto item = itemAtRow(index.row());
        if (!item)
            return QVariant();
        QString name = title(*item);
        // A route made from an unnamed workout is named by its identifier, which tells the user
        // nothing: such a row shows its date alone.
        if (const auto route = item->route(); route && item->title().isEmpty() && name == route->identifier())
            name.clear();
        // The row shows the item's date and not the workout's, because the list is sorted by the
        // item's date as well. For an untimed workout this is the date it was listed with.
        const auto date = item->date();
        if (!date)
            return name;
        const QString when = QLocale().toString(date->toDateTime().toLocalTime(), QLocale::ShortFormat);
        // Both values go into a single arg call, so a percent sign followed by a digit in a title
        // is not read as a further placeholder. With an empty name the date stands alone, without
        // the two separating spaces.
        return name.isEmpty() ? when : QStringLiteral("%1  %2").arg(when, name);
    }
};

} // namespace WorkoutCourseImportControllerFile

using namespace WorkoutCourseImportControllerFile;

// ---- Importers, keys and clock ----

void WorkoutCourseImportController::registerFileImporter(const QString &extension, const QString &usageCategory,
                                                         ImporterFactory factory)
{
    // An existing key is replaced, so a registration can also override a built-in importer. The
    // extension is given without its dot, as QFileInfo::suffix delivers it, and "GPX" and "gpx"
    // share one entry.
    registry().files.insert(extension.toLower(), ImporterEntry{std::move(factory), usageCategory});
}

void WorkoutCourseImportController::registerHelperImporter(const QString &identifier, const QString &usageCategory,
                                                           ImporterFactory factory)
{
    // The identifier is stored unchanged, so it must be spelled exactly as the helper applications
    // manager gives it. As with files, a second registration replaces the first.
    registry().helpers.insert(identifier, ImporterEntry{std::move(factory), usageCategory});
}

// Hands out a copy of the entry, so that it stays usable when a later registration changes the
// hash. An unknown extension gives nothing, which the caller reports as an unknown file type.
std::optional<WorkoutCourseImportController::ImporterEntry> WorkoutCourseImportController::fileImporter(
    const QString &extension)
{
    const auto found = registry().files.constFind(extension.toLower());
    if (found == registry().files.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<WorkoutCourseImportController::ImporterEntry> WorkoutCourseImportController::helperImporter(
    const QString &identifier)
{
    const auto found = registry().helpers.constFind(identifier);
    if (found == registry().helpers.constEnd())
        return std::nullopt;
    return *found;
}

// The time against which applyDefaultCheck measures the age of a workout. Code here that needs the
// current time should ask this method, or a replaced clock has no effect on it.
platform::Date WorkoutCourseImportController::now()
{
    if (importClock())
        return importClock()();
    return platform::Date::now();
}

void WorkoutCourseImportController::setClock(std::function<platform::Date()> source)
{
    // An empty function brings back the real time. The replacement is kept in a static, so it
    // applies to windows that are already open too.
    importClock() = std::move(source);
}

// ---- Creation ----

WorkoutCourseImportController::WorkoutCourseImportController(HVWindowControllerDelegate *delegate)
    : AbstractHistoryImportController(delegate)
    , ibWorkoutLapsController(std::make_shared<HVExtendedArrayController>())
    , _importType(LaunchImportType)
    , _sportDiariesArrayController(std::make_shared<HVExtendedArrayController>())
{
    ibWorkoutLapsController->setAvoidsEmptySelection(false);
    _sportDiariesArrayController->setAvoidsEmptySelection(false);
    // Ties an action name to a member function. The handler captures this without owning it, so it
    // must not be called once the window has been destroyed.
    const auto action = [this](const QString &name, void (WorkoutCourseImportController::*method)(QObject *)) {
        registerAction(name, [this, method](QObject *sender) { (this->*method)(sender); });
    };
    action(QStringLiteral("hideImportItem:"), &WorkoutCourseImportController::hideImportItem);
    action(QStringLiteral("appendImportItems:"), &WorkoutCourseImportController::appendImportItems);
    action(QStringLiteral("openTrackInspector:"), &WorkoutCourseImportController::openTrackInspector);
    action(QStringLiteral("playbackCourse:"), &WorkoutCourseImportController::playbackCourse);
    action(QStringLiteral("manageSportActivities:"), &WorkoutCourseImportController::manageSportActivities);
    action(QStringLiteral("toggleDetailView:"), &WorkoutCourseImportController::toggleDetailView);
    setImportOptions(quint64(platform::UserDefaults::standard().integerForKey(MergeOptionsDefaultsKey)));
    // Newest first.
    if (auto *controller = routeItemsArrayController())
        controller->setSortDescriptors({platform::SortDescriptor(QStringLiteral("date"), false)});
}

WorkoutCourseImportController::~WorkoutCourseImportController()
{
    // A task started by scheduleImporter has its own reference to the importer, so clearing the
    // list does not destroy an importer that is still running. The task's weak pointer to the
    // window no longer locks by now.
    _scheduledImports.clear();
    _importScheduled = false;
    _importResult.reset();
}

std::shared_ptr<WorkoutCourseImportController> WorkoutCourseImportController::self()
{
    // Needs a window that is already owned by a shared pointer; otherwise shared_from_this throws
    // std::bad_weak_ptr. It can therefore not be used in the constructor, nor for a window made on
    // the stack.
    return shared_from_this();
}

// Makes a window over a result that has been read already. The result is kept in _importResult,
// which lets open pass over the launch pane and advance over the reading of sources. An empty
// result is not kept, and the window then goes the usual way.
std::shared_ptr<WorkoutCourseImportController> WorkoutCourseImportController::routeImportControllerForImportDict(
    const MRImportResult &importDict, platform::Document *delegate)
{
    auto window = std::make_shared<WorkoutCourseImportController>(dynamic_cast<HVWindowControllerDelegate *>(delegate));
    window->loadedWindow();
    // Remembered to find the place where the new rows start: with 0 rows before and 3 after, the
    // row at index 0 is selected. If the workouts were all turned down as listed or ignored, the
    // size does not grow and the selection is left alone.
    const qsizetype before = window->routeItems().size();
    window->addRouteItemsWithImportDict(importDict);
    const RouteItemList items = window->routeItems();
    if (items.size() > before)
        window->setSelectedRouteItem(items.at(before));
    return window;
}

// Answers true for every helper but the device agent, also when no helper is chosen at all. Only
// for the agent do the probe or its devices decide.
bool WorkoutCourseImportController::hasDataSourceGPSData()
{
    // A window made merely to resolve the helper for the launch type, by the same rules an import
    // would use. The identifier is copied out before the window is disposed.
    const auto window = std::make_shared<WorkoutCourseImportController>();
    window->setImportType(LaunchImportType);
    const QString identifier = window->helperApplicationIdentifier();
    window->dispose();
    if (identifier != GarminANTAgentIdentifier)
        return true;
    if (gpsDataProbe())
        return gpsDataProbe()();
    // The device agent's devices may record without positions: one that records them is enough.
    const auto devices = std::make_shared<GarminDeviceHistoryImporter>(nullptr, identifier);
    // The importer was made without a controller, since it is asked for its device names and
    // nothing else. With no device the loop is passed over and the answer is false.
    for (const QString &device : devices->devices()) {
        if (GarminDeviceHistoryImporter::hasGPSDataForDevice(device))
            return true;
    }
    return false;
}

void WorkoutCourseImportController::setDataSourceGPSDataProbe(DataSourceGPSDataProbe probe)
{
    gpsDataProbe() = std::move(probe);
}

void WorkoutCourseImportController::setDelegate(platform::Document *delegate)
{
    HVWindowController::setDelegate(dynamic_cast<HVWindowControllerDelegate *>(delegate));
}

void WorkoutCourseImportController::setImportType(const QString &importType)
{
    // Decides between a file and a helper in open and updateDataSourcesWithError. Set it before
    // the bindings are made: setupBindings builds the observed defaults key from it once, and a
    // later change does not move the observer to another key.
    _importType = importType;
}

// ---- Layout ----

void WorkoutCourseImportController::loadWindow()
{
    // The widgets get a parent in this tree, so Qt deletes them together with the window and no
    // explicit delete is needed.
    auto *root = new QWidget(this);
    setCentralWidget(root);

    // The launch pane: what the helper does, a button that starts (or fetches) it, and the
    // button that goes on to read its data.
    ibLaunchPane = new QWidget(root);
    ibLaunchPane->setObjectName(QStringLiteral("launchPane"));
    auto *launchLayout = new QVBoxLayout(ibLaunchPane);
    // The texts given to labels and buttons in this method are localisation keys.
    // setupLocalisation hands both panes to the localizer afterwards, so a widget placed outside
    // them would go on showing its key.
    auto *launchTitle = new QLabel(QStringLiteral("launchHelperApplicationTitle"), ibLaunchPane);
    launchTitle->setObjectName(QStringLiteral("launchTitle"));
    launchLayout->addWidget(launchTitle);
    ibLaunchDescriptionTextField = new QLabel(ibLaunchPane);
    ibLaunchDescriptionTextField->setObjectName(QStringLiteral("launchDescription"));
    ibLaunchDescriptionTextField->setWordWrap(true);
    launchLayout->addWidget(ibLaunchDescriptionTextField);
    ibLaunchActionButton = new QPushButton(ibLaunchPane);
    ibLaunchActionButton->setObjectName(QStringLiteral("launchActionButton"));
    // Passing this as the context object ends the connection when the window is destroyed, so the
    // captured pointer is not used after that. The button connections below follow the same
    // pattern.
    connect(ibLaunchActionButton, &QPushButton::clicked, this, [this] { openHelperApplication(nullptr); });
    launchLayout->addWidget(ibLaunchActionButton);
    auto *continueButton = new QPushButton(QStringLiteral("continueButton"), ibLaunchPane);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    connect(continueButton, &QPushButton::clicked, this, [this] { advance(nullptr); });
    launchLayout->addWidget(continueButton);
    launchLayout->addStretch(1);

    // The import pane: a description, the list and, below it, the progress and import button.
    ibImportPane = new QWidget(root);
    ibImportPane->setObjectName(QStringLiteral("importPane"));
    auto *importLayout = new QVBoxLayout(ibImportPane);
    ibDescriptionTextField = new QLabel(QStringLiteral("importDescription"), ibImportPane);
    ibDescriptionTextField->setObjectName(QStringLiteral("importDescription"));
    ibDescriptionTextField->setWordWrap(true);
    importLayout->addWidget(ibDescriptionTextField);
    ibTableView = new QTableView(ibImportPane);
    ibTableView->setObjectName(QStringLiteral("workoutItemsTable"));
    ibTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ibTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ibTableView->verticalHeader()->hide();
    // The table goes into the detail area first, and that area is what the pane lays out. Its
    // stretch of 1 gives it the spare height, while the description and the bottom row keep their
    // natural size.
    importLayout->addWidget(loadDetailArea(ibImportPane, ibTableView), 1);
    auto *bottom = new QHBoxLayout();
    auto *progress = new QProgressBar(ibImportPane);
    progress->setObjectName(QStringLiteral("progressIndicator"));
    // An empty range makes Qt draw a busy indicator. The number of workouts is not known while a
    // source is being read, so there is no share to show.
    progress->setRange(0, 0);
    progress->setMaximumWidth(80);
    progress->setTextVisible(false);
    progress->hide();
    setProgressIndicator(progress);
    bottom->addWidget(progress);
    bottom->addStretch(1);
    auto *cancelButton = new QPushButton(QStringLiteral("cancel"), ibImportPane);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(nullptr); });
    bottom->addWidget(cancelButton);
    ibImportButton = new QPushButton(QStringLiteral("importButton"), ibImportPane);
    ibImportButton->setObjectName(QStringLiteral("importButton"));
    ibImportButton->setDefault(true);
    connect(ibImportButton, &QPushButton::clicked, this, [this] { import(nullptr); });
    bottom->addWidget(ibImportButton);
    importLayout->addLayout(bottom);

    // Neither pane shows until open or advance installs one. The hidden state carries meaning
    // later: helperApplicationDidChange takes a visible launch pane as the sign that no source has
    // been read yet.
    ibLaunchPane->hide();
    ibImportPane->hide();
}

void WorkoutCourseImportController::windowDidLoad()
{
    AbstractHistoryImportController::windowDidLoad();
    HVAssertNotNil(ibImportPane.data());
}

void WorkoutCourseImportController::setupViews()
{
    AbstractHistoryImportController::setupViews();
    if (auto *controller = routeItemsArrayController())
        controller->setSortDescriptors({platform::SortDescriptor(QStringLiteral("date"), false)});
    if (ibTableView) {
        // The model is made once and survives a repeated setup, while the titles and the
        // attachment to the table are renewed.
        if (!_listModel)
            _listModel = new WorkoutRowsModel(this);
        // One title per column, in column order; the check mark column has none.
        _listModel->setHeaderTitles({QString(), localizedStringForKey(QStringLiteral("workoutColumn")),
                                     localizedStringForKey(QStringLiteral("distanceColumn"))});
        _listModel->attach(routeItemsArrayController(), ibTableView);
        ibTableView->horizontalHeader()->setSectionResizeMode(RouteCourseImportListModel::TitleColumn,
                                                             QHeaderView::Stretch);
        ibTableView->horizontalHeader()->setSectionResizeMode(RouteCourseImportListModel::DistanceColumn,
                                                             QHeaderView::ResizeToContents);
        ibTableView->resizeColumnToContents(RouteCourseImportListModel::CheckedColumn);
        ibTableView->clearSelection();
    }
    if (auto *indicator = progressIndicator())
        indicator->hide();
    setupDetailViews();
}

void WorkoutCourseImportController::setupBindings()
{
    AbstractHistoryImportController::setupBindings();
    setupDetailBindings();
    // Without an import type there is no defaults key to build, so the window does without the
    // helper observer. teardownBindings allows for that by testing the observer.
    if (_importType.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.importType");
        return;
    }
    _userDefaultsObserver = HVUserDefaultsObserver::userDefaultsObserver();
    // The callback holds the window weakly, so the observation does not keep a closed window
    // alive.
    const std::weak_ptr<WorkoutCourseImportController> weakSelf = weak_from_this();
    // The import type is filled into the key's pattern. The window thus hears of a new helper for
    // its own type and not of a choice made for another one.
    _userDefaultsObserver->observeKeyPath(MRHelperApplicationsManager::SelectedHelperApplicationDefaultFormat.arg(_importType),
                                          HVKeyValueObserverTriggerChange, [weakSelf](const auto &...) {
                                              if (const auto self = weakSelf.lock())
                                                  self->helperApplicationDidChange();
                                          });
}

void WorkoutCourseImportController::teardownBindings()
{
    teardownDetailBindings();
    AbstractHistoryImportController::teardownBindings();
    // The helper observer goes last.
    if (_userDefaultsObserver) {
        _userDefaultsObserver->dispose();
        _userDefaultsObserver.reset();
    }
}

void WorkoutCourseImportController::setupLocalisation()
{
    AbstractHistoryImportController::setupLocalisation();
    if (ibLaunchPane)
        HVStringLocalizer::localizeView(ibLaunchPane, this);
    if (ibImportPane)
        HVStringLocalizer::localizeView(ibImportPane, this);
}

QString WorkoutCourseImportController::localizedStringForKey(const QString &key)
{
    // Searches the window's own table, then the diary window's, then asks the base class. The
    // localizer gives the key back when it finds no translation, so text equal to the key means
    // "not found"; a translation spelled exactly like its key passes on to the next table as well.
    QString text = HVStringLocalizer::localize(key, NibName, moravelBundle());
    if (text == key)
        text = HVStringLocalizer::localize(key, DiaryWindowTable, moravelBundle());
    if (text == key)
        text = AbstractHistoryImportController::localizedStringForKey(key);
    // This text names the helper. The placeholder is filled in after the search, so it works
    // whichever table supplied the text. Without a manager the name is empty and the placeholder
    // simply disappears.
    if (key == QLatin1String("launchHelperApplicationDescription")) {
        const auto manager = MRHelperApplicationsManager::sharedManager();
        const QVariantMap helper = manager ? manager->helperApplicationWithIdentifier(helperApplicationIdentifier()) : QVariantMap();
        text.replace(ApplicationNamePlaceholder, helper.value(MRHelperApplicationsManager::ProgramKey).toString());
    }
    return text;
}

// ---- Launch pane values ----

QString WorkoutCourseImportController::helperApplicationIdentifier() const
{
    // Takes the user's selection first and the default of the import type second. The result is
    // empty without a manager or when the type has no helpers. Nothing is cached, so a changed
    // selection is in effect at the next call.
    const auto manager = MRHelperApplicationsManager::sharedManager();
    if (!manager)
        return {};
    const QString selected = manager->selectedHelperApplicationIdentifierForType(_importType);
    if (!selected.isEmpty())
        return selected;
    if (manager->helperApplicationsForType(_importType).isEmpty())
        return {};
    return manager->defaultHelperApplicationIdentifierForType(_importType);
}

QString WorkoutCourseImportController::descriptionForHelperApplication()
{
    const QString identifier = helperApplicationIdentifier();
    if (identifier.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(false), "self.helperApplicationIdentifier");
        return {};
    }
    // The manager needs no test here: helperApplicationIdentifier returns an empty string without
    // one, and that case has already left the method.
    const QVariantMap helper = MRHelperApplicationsManager::sharedManager()->helperApplicationWithIdentifier(identifier);
    // The helper's record holds a key of the preferences table and not the finished description,
    // hence the lookup before the program's name is put in.
    QString text = HVStringLocalizer::localize(helper.value(MRHelperApplicationsManager::DescriptionKey).toString(),
                                               PreferencesTable, moravelBundle());
    return text.replace(ApplicationNamePlaceholder, helper.value(MRHelperApplicationsManager::ProgramKey).toString());
}

QString WorkoutCourseImportController::actionButtonTitleForHelperApplication()
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    const QString identifier = helperApplicationIdentifier();
    const QVariantMap helper = manager ? manager->helperApplicationWithIdentifier(identifier) : QVariantMap();
    // The same question is asked in openHelperApplication. Keep the two alike, so that the
    // button's title matches what a click does: launch the program, or open its URL when it cannot
    // be launched.
    const bool canLaunch = manager && manager->canLaunchHelperApplicationWithIdentifier(identifier);
    QString format = localizedStringForKey(canLaunch ? QStringLiteral("launchApp") : QStringLiteral("aboutApp"));
    return format.replace(QStringLiteral("%@"), helper.value(MRHelperApplicationsManager::ProgramKey).toString());
}

QString WorkoutCourseImportController::actionDescription()
{
    return localizedStringForKey(QStringLiteral("actionDescription"));
}

// Empty without a manager, and also when the helper's record names no service, since a missing
// value converts to an empty string.
QString WorkoutCourseImportController::classNameForBonjourService() const
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    return manager ? manager->helperApplicationWithIdentifier(helperApplicationIdentifier())
                         .value(MRHelperApplicationsManager::BonjourSyncServiceKey)
                         .toString()
                   : QString();
}

void WorkoutCourseImportController::updateForImportSource()
{
    // The launch pane shows actionButtonTitleForHelperApplication, descriptionForHelperApplication
    // and actionDescription; it is refilled with their new values.
    updateLaunchPane();
}

void WorkoutCourseImportController::updateLaunchPane()
{
    // Without a helper the pane keeps the texts it has. Leaving here also avoids the failed check
    // that descriptionForHelperApplication records for an empty identifier.
    if (helperApplicationIdentifier().isEmpty())
        return;
    if (ibLaunchDescriptionTextField)
        ibLaunchDescriptionTextField->setText(descriptionForHelperApplication());
    if (ibLaunchActionButton)
        ibLaunchActionButton->setText(actionButtonTitleForHelperApplication());
}

void WorkoutCourseImportController::openHelperApplication(QObject *)
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    if (!manager)
        return;
    const QString identifier = helperApplicationIdentifier();
    if (manager->canLaunchHelperApplicationWithIdentifier(identifier))
        manager->launchHelperApplicationWithIdentifier(identifier);
    else
        manager->openURLForHelperApplicationWithIdentifier(identifier);
}

// ---- Opening ----

void WorkoutCourseImportController::installPanel(QWidget *panel)
{
    if (!HVAssertParameterNotNil(panel))
        return;
    MRPanelEditorController::installPanel(panel);
    installActionToolbar();
}

void WorkoutCourseImportController::open(QObject *sender)
{
    HVAssert(!isDisposed());
    HVAssert(routeDocument().document != nullptr);
    if (isDisposed() || !routeDocument())
        return;
    // Has to precede the rest of the method: the panes are used further down without a null test,
    // and they exist only once the window is loaded.
    loadedWindow();
    // The launch pane is passed over in four cases: a result was handed in, the source is a file,
    // the Option key is held down, or the chosen helper is the mass storage one. Each of them goes
    // straight to advance.
    if (!_importResult && _importType != FileImportType && !isOptionKeyDown()
        && helperApplicationIdentifier() != GarminMassStorageIdentifier) {
        // The online service signs in through its own pane, which advances the window once
        // the activities are in its folder.
        if (helperApplicationIdentifier() == GarminConnectIdentifier) {
            installGarminConnectPane();
            return;
        }
        updateLaunchPane();
        ibImportPane->hide();
        ibLaunchPane->show();
        installPanel(ibLaunchPane);
        // The document is asked to launch the helper as soon as the pane is in place. The window
        // then rests until the pane's continue button calls advance.
        routeDocument().window->launchHelperApplication(sender);
        return;
    }
    advance(sender);
}

void WorkoutCourseImportController::installGarminConnectPane()
{
    // The sign-in controller is made at the first need and used again when the pane is installed
    // anew. It is let go in dispose.
    if (!_garminConnectController) {
        _garminConnectController = GarminConnectImportController::create();
        _garminConnectController->setParentImportController(self());
    }
    if (ibImportPane)
        ibImportPane->hide();
    if (ibLaunchPane)
        ibLaunchPane->hide();
    QWidget *pane = _garminConnectController->view();
    pane->show();
    installPanel(pane);
}

void WorkoutCourseImportController::advance(QObject *)
{
    commitEditing();
    // With a result at hand the rows are already listed, so no source is read and the import pane
    // is shown at once.
    if (!_importResult) {
        platform::Error error;
        // A false return has two meanings. With the error filled in, that error is presented; with
        // the error still null, the source was refused without a message and the user gets the
        // general notice that there is nothing to import. The window is cancelled in both cases.
        if (!updateDataSourcesWithError(&error)) {
            // A refused source leaves nothing to wait for.
            stopProgress();
            if (!error.isNull())
                presentError(error);
            else if (routeDocument())
                routeDocument().messages->showAssistanceMessage(QStringLiteral("nothingToImport"));
            cancel(nullptr);
            return;
        }
        // Rows arrive later than this call, so an empty list alone proves nothing. The window
        // gives up only if no importer is pending, no result was set and no row exists.
        if (!_importResult && !_importScheduled && routeItems().isEmpty()) {
            stopProgress();
            if (routeDocument())
                routeDocument().messages->showAssistanceMessage(QStringLiteral("nothingToImport"));
            cancel(nullptr);
            return;
        }
    }
    if (!ibImportPane) {
        HVTrace(QStringLiteral("no import pane; closed %1").arg(isClosed() ? QStringLiteral("YES") : QStringLiteral("NO")));
        hvdebug::fail(HV_CHECK_SITE(true), "ibImportPane");
        return;
    }
    if (ibLaunchPane)
        ibLaunchPane->hide();
    if (_garminConnectController)
        _garminConnectController->view()->hide();
    ibImportPane->show();
    installPanel(ibImportPane);
}

// ---- Reading sources ----

void WorkoutCourseImportController::countUsage(const QString &category)
{
    // An importer registered with an empty category stays out of the statistics.
    if (!category.isEmpty())
        HVUsageStatistic::addSharedCountForCategory(category);
}

void WorkoutCourseImportController::startProgress()
{
    if (auto *indicator = progressIndicator())
        indicator->show();
}

void WorkoutCourseImportController::stopProgress()
{
    if (auto *indicator = progressIndicator())
        indicator->hide();
}

bool WorkoutCourseImportController::updateDataSourcesWithError(platform::Error *error)
{
    if (!error) {
        hvdebug::fail(HV_CHECK_SITE(false), "error");
        return false;
    }
    // For a file import the context has to hold the path as a string. Extension and importer are
    // both derived from it.
    if (_importType == FileImportType)
        return updateDataSourceWithFile(importContext().toString(), error);
    startProgress();
    const QString identifier = helperApplicationIdentifier();
    const auto entry = helperImporter(identifier);
    std::shared_ptr<AbstractHistoryImporter> importer;
    if (entry) {
        importer = entry->factory(self(), identifier);
        countUsage(entry->usageCategory);
    }
    // Two cases end here: no importer is registered for the identifier, or its factory returned
    // null. Both are reported as an unknown type.
    if (!importer) {
        *error = errorWithDescription(QStringLiteral("unknownFileType"), QStringLiteral("cannotImportFileTypeWithKnownFileTypes"));
        return false;
    }
    scheduleImporter(importer);
    return true;
}

bool WorkoutCourseImportController::updateDataSourceWithFile(const QString &path, platform::Error *error)
{
    // The caller must supply an error object, because false with the error left null is an outcome
    // of its own: a refusal without a message.
    if (!error) {
        hvdebug::fail(HV_CHECK_SITE(false), "error");
        return false;
    }
    startProgress();
    // Takes what follows the last dot: "Morning.Ride.GPX" gives "gpx". A name without a dot gives
    // an empty string, which matches none of the built-in importers.
    const QString extension = QFileInfo(path).suffix().toLower();
    const auto entry = fileImporter(extension);
    std::shared_ptr<AbstractHistoryImporter> importer;
    if (entry) {
        importer = entry->factory(self(), path);
        // XML is the one extension whose content is examined before scheduling. With the others
        // the ending alone decides, and an unreadable file shows itself only when the importer
        // runs.
        if (extension == QLatin1String("xml")) {
            // Only a file that this importer recognises is one of its kind; any other XML file
            // is refused without a message.
            if (!importer || !importer->canUnarchiveFromURL(QUrl::fromLocalFile(path), nullptr)) {
                stopProgress();
                return false;
            }
        }
        // Counted after the XML test, so a refused XML file does not enter the statistics.
        countUsage(entry->usageCategory);
    }
    if (!importer) {
        stopProgress();
        *error = errorWithDescription(QStringLiteral("unknownFileType"), QStringLiteral("cannotImportFileTypeWithKnownFileTypes"));
        return false;
    }
    scheduleImporter(importer);
    return true;
}

void WorkoutCourseImportController::scheduleImporter(const std::shared_ptr<AbstractHistoryImporter> &importer)
{
    // Set before the work is dispatched, because advance looks at it right after the update
    // returns and would otherwise take the empty list for a source without workouts.
    _importScheduled = true;
    // Only the first importer of a batch resets the count. One scheduled while others still run
    // adds to the same count, as they share a single ending in finalizeUpdateDataSources.
    if (_scheduledImports.isEmpty())
        _unlistedCount = 0;
    _scheduledImports.append(importer);
    const std::weak_ptr<WorkoutCourseImportController> weakSelf = weak_from_this();
    // The task owns the importer but refers to the window weakly, so by itself it does not keep a
    // closed window alive while a long source is being read.
    HVDispatchAsync([importer, weakSelf] {
        try {
            // The list pass comes before the content pass. updateRouteItem depends on this
            // relation: it expects that an item whose workout has just been read may have its row
            // already.
            importer->loadList();
            importer->loadContent();
        } catch (const std::exception &exception) {
            // A source that breaks an importer must not take the program with it: what was
            // listed so far stays, and the window still finishes.
            HVTrace(QStringLiteral("importer failed: %1").arg(QString::fromUtf8(exception.what())));
        }
        // After the importer's last report: the reports reach the window in slices, so a plain
        // dispatch to the main thread could end the listing before its last items joined it.
        AbstractHistoryImporter::performAfterReports([importer, weakSelf] {
            if (const auto self = weakSelf.lock())
                self->finalizeUpdateDataSources(importer);
        });
    });
}

void WorkoutCourseImportController::finalizeUpdateDataSources(const std::shared_ptr<AbstractHistoryImporter> &importer)
{
    if (!ensureMainThread(HV_CHECK_SITE(true)) || isClosed())
        return;
    // The importer checks itself out, and the last one finishes the batch. With two scheduled, the
    // first call leaves one in the list and returns; the second finds the list empty and goes on.
    _scheduledImports.removeAll(importer);
    if (!_scheduledImports.isEmpty())
        return;
    stopProgress();
    // Runs before the rows are counted, so that one filled row beside one that never received
    // content is treated as a single workout and gets its check mark.
    filterEmptyRouteItems();
    _importScheduled = false;
    reloadData();
    const RouteItemList items = routeItems();
    if (items.size() == 1) {
        // A sole row is checked whatever applyDefaultCheck decided, for instance when its workout
        // is older than RecentWorkoutInterval.
        items.first()->setChecked(true);
        announceCheckedRouteItemsChange();
    } else if (items.isEmpty()) {
        const std::weak_ptr<WorkoutCourseImportController> weakSelf = weak_from_this();
        // The signature contains the window's address, which keeps the tasks of two windows apart.
        // close() builds the same string to cancel the task, so both places must change together.
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
            QString::asprintf("%p_%s", static_cast<const void *>(this), "presentNothingAvailableForImportAlert"),
            NothingAvailableAlertDelay, [weakSelf] {
                if (const auto self = weakSelf.lock())
                    self->presentNothingAvailableForImportAlert();
            });
    }
}

void WorkoutCourseImportController::presentNothingAvailableForImportAlert()
{
    if (isClosed())
        return;
    // A file that held nothing readable is not "nothing new": the diary may not know any of it,
    // and another helper application would not read it either.
    if (_importType == FileImportType && _unlistedCount == 0) {
        // Shown when no item was left out by addRouteItem or addRouteItems. As soon as one was,
        // the count is above zero and the alert further down is used, which also offers the way to
        // the helper preferences.
        const auto alert = UXDispatchingAlertView::alertViewWithTitle(
            localizedStringForKey(QStringLiteral("importWorkoutsIsEmpty")),
            localizedStringForKey(QStringLiteral("importFileHoldsNoWorkoutDescription"))
                .replace(QStringLiteral("%@"), QFileInfo(importContext().toString()).fileName()));
        alert->addDefaultButtonWithTitle(localizedStringForKey(QStringLiteral("OK")));
        alert->showModalForWindow(contentView() ? contentView()->window() : nullptr);
        return;
    }
    const auto alert = UXDispatchingAlertView::alertViewWithTitle(
        localizedStringForKey(QStringLiteral("importWorkoutsIsEmpty")),
        localizedStringForKey(QStringLiteral("importWorkoutsIsEmptyDescription")));
    alert->addDefaultButtonWithTitle(localizedStringForKey(QStringLiteral("OK")));
    alert->addAlternateButtonWithTitle(
        HVStringLocalizer::localize(QStringLiteral("helperApplication"), PreferencesTable, moravelBundle()), [] {
            MRShowPreferencesPane(MRPreferencesSyncIdentifier);
        });
    alert->showModalForWindow(contentView() ? contentView()->window() : nullptr);
}

void WorkoutCourseImportController::helperApplicationDidChange()
{
    if (isClosed() || _importType == FileImportType)
        return;
    // The rows came from the former helper, so they go whether or not a new source is read right
    // away.
    removeAllRouteItems();
    // While the launch pane (or the service's sign-in pane) shows, nothing was read yet: its
    // continue reads the new helper's source, after the user has synchronised the device. Reading
    // it here as well would list every workout twice.
    const bool beforeList = (ibLaunchPane && !ibLaunchPane->isHidden())
                            || (_garminConnectController && !_garminConnectController->view()->isHidden());
    if (!beforeList) {
        // The old helper's importers still running would add their workouts to the new list.
        for (const auto &importer : std::as_const(_scheduledImports))
            importer->cancel();
        // updateDataSourcesWithError rejects a null pointer, so an error object is passed although
        // its content is not shown. The cancelled importers stay in _scheduledImports until their
        // own finalize call, and the new listing therefore ends only after they have checked out
        // too.
        platform::Error ignored;
        updateDataSourcesWithError(&ignored);
    }
    updateForImportSource();
}

// ---- Building items ----

void WorkoutCourseImportController::setImportResult(const MRImportResult &importDict)
{
    // Stores the result without making rows, unlike addRouteItemsWithImportDict. From then on open
    // and advance treat the window as already filled.
    _importResult = importDict;
}

void WorkoutCourseImportController::addRouteItemsWithImportDict(const MRImportResult &importDict)
{
    // An empty result is forgotten and not kept, for a stored one, even without workouts, would
    // stop advance from reading the sources.
    if (importDict.isEmpty()) {
        _importResult.reset();
        return;
    }
    _importResult = importDict;
    addRouteItemsWithWorkouts(importDict.workouts);
}

bool WorkoutCourseImportController::addRouteItemsWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    if (workouts.isEmpty())
        return false;
    bool added = false;
    // The call must stand to the left of the operator. Written the other way round, short-circuit
    // evaluation would skip the remaining workouts as soon as the first one had been added.
    for (const auto &workout : workouts)
        added = addRouteItemWithWorkout(workout) || added;
    const RouteItemList items = routeItems();
    // Counts the whole list and not just the new rows: one workout added to a list of two does not
    // get its check mark here. An existing selection is left as it is.
    if (items.size() == 1) {
        items.first()->setChecked(true);
        reloadData();
        if (selectedRouteItems().isEmpty())
            setSelectedRouteItem(items.first());
    } else {
        reloadData();
    }
    return added;
}

bool WorkoutCourseImportController::isListedWorkout(const std::shared_ptr<MRWorkout> &workout) const
{
    // The identifier is compared first because it costs least. An empty identifier never counts as
    // a match, which is why addRouteItemWithWorkout fills it in beforehand.
    if (!workout->identifier().isEmpty() && routeItemWithIdentifier(workout->identifier()))
        return true;
    // With this option set, two workouts over the same course are duplicates even if they were
    // recorded on different days. The comparison has to make a route from the workout first, so it
    // comes second.
    if (ignoresItemsWithSameCourse()) {
        const auto route = MRRoute::routeWithWorkout(workout);
        if (route && routeItemWithMatchingRoute(route))
            return true;
    }
    return false;
}

bool WorkoutCourseImportController::addRouteItemWithWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    if (!workout)
        return false;
    if (workout->identifier().isEmpty())
        workout->updateIdentifier();
    if (isListedWorkout(workout))
        return false;
    const auto item = MRImportItem::importItem();
    // The item is filled before it is judged, because ignoreRouteItem takes the date from the
    // item's workout. An item turned down here is simply dropped and no row was ever made for it.
    updateRouteItemWithWorkout(item, workout);
    if (ignoreRouteItem(item))
        return false;
    addRouteItem(item);
    return true;
}

void WorkoutCourseImportController::applyDefaultCheck(const RouteItemPtr &item,
                                                      const std::shared_ptr<MRWorkout> &workout) const
{
    const platform::Date date = workout->date();
    // Without a diary window no entry can be found, and the age alone decides about the check
    // mark.
    const auto diary = runLogController();
    const bool hasEntry = diary && diary->entryForDate(std::optional<platform::Date>(date));
    // The absolute difference treats a device clock that runs ahead like one that is behind: a
    // start two hours in the future gives an age of 7200 seconds. An untimed workout reads as
    // 2001-01-01, so measured against the present it is years old and stays unchecked.
    const double age = std::abs(now().timeIntervalSinceReferenceDate() - date.timeIntervalSinceReferenceDate());
    item->setChecked(!hasEntry && age < RecentWorkoutInterval);
}

std::shared_ptr<ASSportDiary> WorkoutCourseImportController::targetDiaryForWorkout(
    const std::shared_ptr<MRWorkout> &workout, const QString &diaryTitle) const
{
    const auto store = storeController();
    if (!store)
        return nullptr;
    const auto athlete = store->activeAthlete();
    std::shared_ptr<ASSportDiary> diary;
    // A title that matches no diary of the athlete is not an error; the search goes on by sport
    // kind.
    if (!diaryTitle.isEmpty())
        diary = store->diaryWithTitle(diaryTitle, athlete);
    if (!diary) {
        const std::uint64_t kind = workout->sportActivity();
        // The first diary of the workout's kind wins, in the store's order. Kind 0 means that the
        // sport is not known, and then the active diary is taken.
        if (kind != 0) {
            for (const auto &candidate : store->allDiariesForAthlete(athlete)) {
                if (candidate->kind() == kind) {
                    diary = candidate;
                    break;
                }
            }
        } else {
            diary = store->activeSportDiary();
        }
    }
    if (!diary) {
        // Reached when the athlete has no diary of this kind, or when the kind is unknown and no
        // diary is active. Looking up a target can thus add a diary to the store, titled with the
        // localised name of the sport. The result may still be null.
        diary = store->addDiaryWithSportKind(workout->sportActivity(), athlete);
        if (diary)
            diary->setValueForKey(SportActivityTools::localizedNameForSportKind(unsigned(workout->sportActivity())),
                                  QStringLiteral("title"));
    }
    return diary;
}

void WorkoutCourseImportController::updateRouteItemWithWorkout(const RouteItemPtr &item,
                                                               const std::shared_ptr<MRWorkout> &workout)
{
    if (!item || !workout)
        return;
    HVAssert(isMainThread());
    // Rows are told apart by their workout's identifier.
    if (workout->identifier().isEmpty())
        workout->updateIdentifier();
    applyDefaultCheck(item, workout);
    item->setWorkout(workout);
    // Keeps a route the importer has already made of this very workout; one that is missing or out
    // of date is replaced.
    if (!isRouteMadeOfWorkout(item->route(), workout))
        item->setRoute(MRRoute::routeWithWorkout(workout));
    item->setIdentifier(workout->identifier());
    if (const auto date = recordedDate(*workout))
        item->setDate(date);
    item->setComment(workout->propertyForKey(QStringLiteral("comment")).toString());
    item->setEquipmentTitle(workout->propertyForKey(QStringLiteral("equipment")).toString());
    item->setWorkoutType(workout->propertyForKey(QStringLiteral("workoutType")).toString());
    item->setSportDiaryTitle(workout->propertyForKey(QStringLiteral("diary")).toString());
    // Depends on the diary title stored in the line before, so the two must stay in this order.
    const auto diary = targetDiaryForWorkout(workout, item->sportDiaryTitle());
    const QVariant moodIndex = workout->propertyForKey(QStringLiteral("moodIndex"));
    const QStringList &moods = ActivityStoreController::allMoodConditions();
    // The property is a position in the shared list of moods. With five moods, 0 to 4 are
    // accepted; a missing, negative or larger index leaves the item's mood as it was. The weather
    // index below is handled alike.
    if (moodIndex.isValid() && moodIndex.toLongLong() >= 0 && moodIndex.toLongLong() < moods.size())
        item->setMood(moods.at(int(moodIndex.toLongLong())));
    const QVariant weatherIndex = workout->propertyForKey(QStringLiteral("weatherConditionIndex"));
    const QStringList &weathers = ActivityStoreController::allWeatherConditions();
    if (weatherIndex.isValid() && weatherIndex.toLongLong() >= 0 && weatherIndex.toLongLong() < weathers.size())
        item->setWeather(weathers.at(int(weatherIndex.toLongLong())));
    // A weather given as text is applied after the index and therefore takes precedence when the
    // workout carries both.
    const QVariant weather = workout->propertyForKey(QStringLiteral("weatherCondition"));
    if (weather.isValid())
        item->setWeather(weather.toString());
    item->setTargetSportDiary(diary);
}

void WorkoutCourseImportController::updateRouteItem(const RouteItemPtr &item)
{
    if (!ensureMainThread(HV_CHECK_SITE(true)) || isClosed() || !item)
        return;
    const auto workout = item->workout();
    if (!workout)
        return;
    // The list pass may have listed this very item already; only another item with the same
    // workout or course makes it a duplicate.
    const bool listed = routeItems().contains(item);
    // The test is limited to items that are not in the list, since a listed one would be found as
    // its own duplicate and its content would never be completed.
    if (!listed && isListedWorkout(workout))
        return;
    applyDefaultCheck(item, workout);
    // No title is passed here, so the workout's sport kind chooses the diary.
    item->setTargetSportDiary(targetDiaryForWorkout(workout, QString()));
    if (!item->route())
        item->setRoute(MRRoute::routeWithWorkout(workout));
    // A date from the list pass is kept. For an untimed workout recordedDate has nothing to offer,
    // and the item remains without a date.
    if (!item->date())
        item->setDate(recordedDate(*workout));
    // A new item goes through addRouteItem, which may still leave it out because of the diary or
    // the ignored dates. A listed one has its row already and needs nothing but a reload.
    if (!listed)
        addRouteItem(item);
    else
        delayedReloadData();
}

void WorkoutCourseImportController::updateRouteItemWithImportWorkouts(const RouteItemPtr &item)
{
    if (!ensureMainThread(HV_CHECK_SITE(true)) || isClosed() || !item)
        return;
    // One item can bring several workouts, such as a file with three. The first fills the item
    // itself; the other two get rows of their own through addRouteItemWithWorkout, which drops
    // duplicates.
    for (const auto &workout : item->importWorkouts()) {
        if (!item->workout()) {
            updateRouteItemWithWorkout(item, workout);
            delayedReloadData();
        } else {
            addRouteItemWithWorkout(workout);
        }
    }
}

void WorkoutCourseImportController::addRouteItem(const RouteItemPtr &item)
{
    if (!ensureMainThread(HV_CHECK_SITE(true)) || !item)
        return;
    if (isClosed())
        return;
    // Items left out are counted, so that an empty list can later be explained: something was
    // found but not listed, or nothing was found at all.
    if (ignoreRouteItem(item)) {
        ++_unlistedCount;
        return;
    }
    AbstractHistoryImportController::addRouteItem(item);
}

void WorkoutCourseImportController::addRouteItems(const RouteItemList &items)
{
    if (!ensureMainThread(HV_CHECK_SITE(true)) || isClosed())
        return;
    // A whole listing joins the table at once: added one by one, each item would update the
    // list's observation of all the items before it.
    RouteItemList listed;
    // Applies the same test and the same count as addRouteItem. Null entries are dropped without
    // being counted.
    for (const auto &item : items) {
        if (!item)
            continue;
        if (ignoreRouteItem(item))
            ++_unlistedCount;
        else
            listed.append(item);
    }
    if (!listed.isEmpty())
        AbstractHistoryImportController::addRouteItems(listed);
}

bool WorkoutCourseImportController::ignoreRouteItem(const RouteItemPtr &item) const
{
    // Holding Shift while the items come in lists everything, including workouts the diary already
    // has. The key is asked anew for every item, so it has to stay down during the listing.
    if (!item || isShiftKeyDown())
        return false;
    // Without a date there is nothing to look up in the diary or among the ignored dates, and the
    // item is listed.
    const auto date = itemDate(item);
    if (!date)
        return false;
    const auto diary = runLogController();
    if (diary && diary->entryForDate(date))
        return true;
    return t_ignoredRouteItems().contains(*date);
}

void WorkoutCourseImportController::filterEmptyRouteItems()
{
    for (const auto &item : routeItems()) {
        // A row that has neither a workout nor import workouts was announced by the list pass but
        // never got its content. This must not run before the last importer has finished, or rows
        // still waiting for their content would vanish.
        if (!item->workout() && item->importWorkouts().isEmpty())
            removeRouteItem(item);
    }
}

MRRouteItemBrowser::RouteItemPtr WorkoutCourseImportController::makeRouteItemWithWorkout(
    const std::shared_ptr<MRWorkout> &workout, const RouteItemPtr &templateItem)
{
    // The workout must not be null, as it is dereferenced for its date. The new item is returned
    // without joining the list, and it takes just the check mark and the target diary from the
    // template, not the comment, mood or equipment.
    const auto item = MRImportItem::importItem();
    item->setWorkout(workout);
    item->setDate(recordedDate(*workout));
    item->setRoute(MRRoute::routeWithWorkout(workout));
    if (templateItem) {
        item->setChecked(templateItem->checked());
        item->setTargetSportDiary(templateItem->targetSportDiary());
    }
    return item;
}

// ---- Queries ----

std::shared_ptr<MRWorkout> WorkoutCourseImportController::selectedWorkout() const
{
    const RouteItemPtr item = selectedRouteItem();
    if (!item)
        return nullptr;
    // A row with nothing but a route gets a workout made from it at the first query. It is stored
    // in the item, so later calls return the same object, and checkedWorkouts and workouts include
    // it from then on, although this method is const.
    if (!item->workout()) {
        if (const auto route = item->route()) {
            const auto workout = MRWorkout::workoutWithRoute(route, route->arrangedRoutePoints());
            item->setWorkout(workout);
        }
    }
    return item->workout();
}

bool WorkoutCourseImportController::hasSelectedWorkoutWithCoordinates() const
{
    return hasPositions(selectedWorkout());
}

QList<std::shared_ptr<MRWorkout>> WorkoutCourseImportController::checkedWorkouts() const
{
    QList<std::shared_ptr<MRWorkout>> workouts;
    for (const auto &item : routeItems()) {
        // A checked row without a workout is passed over, so the result can be shorter than the
        // list of checked rows.
        if (item->checked() && item->workout())
            workouts.append(item->workout());
    }
    return workouts;
}

QList<std::shared_ptr<MRWorkout>> WorkoutCourseImportController::workouts() const
{
    QList<std::shared_ptr<MRWorkout>> workouts;
    for (const auto &item : routeItems()) {
        if (item->workout())
            workouts.append(item->workout());
    }
    return workouts;
}

QList<std::shared_ptr<MRRoute>> WorkoutCourseImportController::routes() const
{
    QList<std::shared_ptr<MRRoute>> routes;
    for (const auto &item : routeItems()) {
        // The item's own route comes first, and the one its workout refers to is the substitute.
        // That one is left out if it is not an MRRoute, and a row with neither adds nothing.
        if (const auto route = item->route())
            routes.append(route);
        else if (const auto workout = item->workout(); workout && workout->route())
            if (const auto route = std::dynamic_pointer_cast<MRRoute>(workout->route()))
                routes.append(route);
    }
    return routes;
}

std::shared_ptr<MRSection> WorkoutCourseImportController::selectedRouteSection() const
{
    const RouteItemPtr item = selectedRouteItem();
    const auto route = item ? item->route() : nullptr;
    // The first section stands for the selected route. There is none without a selection, without
    // a route, or for a route that has no sections.
    if (!route || route->sections().isEmpty())
        return nullptr;
    return route->sections().first();
}

void WorkoutCourseImportController::setSelectedRouteSection(const std::shared_ptr<MRSection> &section)
{
    // Sections are not listed here: only clearing the selection has a meaning.
    if (!section)
        setSelectedRouteItem(nullptr);
}

std::shared_ptr<MRRoute> WorkoutCourseImportController::routeWithIdentifierPrefix(
    const QString &prefix, const QList<std::shared_ptr<MRRoute>> &routes)
{
    for (const auto &route : routes) {
        // Returns the first match in list order: the prefix "ab" with the identifiers "abc" and
        // "abd" gives the route "abc". Null entries in the list are tolerated.
        if (route && route->identifier().startsWith(prefix))
            return route;
    }
    return nullptr;
}

std::uint64_t WorkoutCourseImportController::selectedRouteItemWorkoutType() const
{
    const RouteItemPtr item = selectedRouteItem();
    const auto diary = item ? item->targetSportDiary() : nullptr;
    // An item may still refer to a diary that has been disposed meanwhile; it is treated like a
    // missing one. The result 0 is the same value that stands for an unknown sport kind elsewhere.
    if (!diary || diary->isDisposed())
        return 0;
    return diary->kind();
}

std::shared_ptr<DiaryWindowController> WorkoutCourseImportController::runLogController()
{
    // Null while no diary window exists, so callers have to test the result.
    return DiaryWindowController::sharedInstance();
}

// ---- Reports of the importers ----

void WorkoutCourseImportController::removeRouteItem(const RouteItemPtr &item)
{
    AbstractHistoryImportController::removeRouteItem(item);
}

// ---- Entering into the diary ----

void WorkoutCourseImportController::import(QObject *)
{
    // Values still being edited must reach the items before these are copied into entries. If an
    // edit is refused, the import stops and the window stays open.
    if (!commitEditing())
        return;
    importCheckedItemsAsActivities();
    if (platform::debugEnabled())
        return;
    // Runs whether or not an error was presented, so entries made before the error are saved as
    // well. With debugging enabled this point is not reached and nothing is saved here.
    if (const auto store = storeController())
        store->save();
}

void WorkoutCourseImportController::importCheckedItemsAsActivities()
{
    const RouteItemList items = checkedRouteItems();
    if (items.isEmpty())
        return;
    platform::Error error;
    const auto entries = addDiaryEntriesForRouteItems(items, &error);
    // The window stays open after an error. Entries for the other items may exist by then, because
    // addDiaryEntriesForRouteItems goes on past an item that fails.
    if (!error.isNull()) {
        presentError(error);
        return;
    }
    if (entries && !entries->isEmpty()) {
        // An open diary window turns to the diary the entries went to and shows them chosen.
        if (const auto diaryWindow = runLogController())
            diaryWindow->setSelectedActivities(*entries);
        const std::shared_ptr<ASActivity> last = entries->last();
        // The delayed task refers to the document weakly, as the user may close it before the task
        // runs; the task then ends without doing anything.
        std::weak_ptr<platform::Document> document;
        if (const MRRouteDocumentInterfaces current = routeDocument())
            document = std::dynamic_pointer_cast<platform::Document>(current.document->shared_from_this());
        // Runs after this method has returned, and so after close() below has taken the import
        // window down. The last entry is captured by a shared pointer and stays valid until then.
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
            QString::asprintf("%p_%s", static_cast<const void *>(this), "showActivityInBrowser"),
            MRRouteItemBrowser::DeferredUpdateDelay, [document, last] {
                const auto locked = document.lock();
                const MRRouteDocumentInterfaces target(locked);
                if (!target)
                    return;
                // An import the user started meanwhile keeps its window: the diary's panel
                // would take its place and the new list would be gone.
                if (const auto *panes = dynamic_cast<MRDocumentWorkoutImportPanes *>(target.document);
                    panes && panes->activeWorkoutImportController())
                    return;
                target.window->showActivityInBrowser(last);
            });
    }
    close();
}

std::optional<QList<std::shared_ptr<ASActivity>>> WorkoutCourseImportController::addDiaryEntriesForRouteItems(
    const RouteItemList &items, platform::Error *error)
{
    // Nothing to return is expressed by an empty optional and not by an empty list, here as at the
    // end of the method.
    if (items.isEmpty())
        return std::nullopt;
    const auto store = storeController();
    const auto diaryWindow = runLogController();
    if (!store || !diaryWindow)
        return std::nullopt;
    QList<std::shared_ptr<ASActivity>> entries;
    for (const auto &item : items) {
        // A saved workout takes precedence over the one the row was listed with. An item with
        // neither is skipped.
        const auto workout = item->savedWorkout() ? item->savedWorkout() : item->workout();
        if (!workout)
            continue;
        std::shared_ptr<ASSportDiary> selectedSportDiary = item->targetSportDiary();
        // The diary chosen when the row was made may have been disposed since then. The active
        // diary takes its place.
        if (!selectedSportDiary || selectedSportDiary->isDisposed())
            selectedSportDiary = store->activeSportDiary();
        // A diary without an owner is given to the active athlete.
        if (selectedSportDiary && !selectedSportDiary->valueForKey(QStringLiteral("belongsToAthlete")).isValid())
            selectedSportDiary->setValueForKey(platform::toVariant(store->activeAthlete()), QStringLiteral("belongsToAthlete"));
        if (!selectedSportDiary || selectedSportDiary->isDisposed()) {
            hvdebug::fail(HV_CHECK_SITE(true), "!(selectedSportDiary.isDisposed)");
            continue;
        }
        // Tested again after the assignment above, because a store without an active athlete has
        // no owner to give. Such an item is skipped and the rest go on.
        if (!platform::objectFromVariant<ASAthlete>(selectedSportDiary->valueForKey(QStringLiteral("belongsToAthlete")))) {
            hvdebug::fail(HV_CHECK_SITE(true), "!(selectedSportDiary.belongsToAthlete == ((void *)0))");
            continue;
        }
        platform::Error localError;
        const auto entry = diaryWindow->addEntryForWorkout(workout, selectedSportDiary, &localError);
        // The first error is the one reported: if the second and third of three items fail, the
        // caller sees the second item's error. The loop continues in any case.
        if (error && error->isNull())
            *error = localError;
        std::shared_ptr<ASActivity> result = entry;
        if (entry) {
            const QString identifier = entry->identifier();
            // A workout without positions has no course of its own to show, so the entry gets the
            // row's route, and the route is given the entry's identifier in return.
            if (!hasPositions(workout)) {
                const auto route = item->route();
                entry->setRoute(route);
                if (route)
                    route->setActivityIdentifier(identifier);
            }
            workout->setActivityIdentifier(identifier);
            // Blank fields are passed on as a null string or an invalid value and not as empty
            // text, which keeps "not given" apart from "given as empty" in the entry.
            entry->setEquipmentTitle(item->equipmentTitle().isEmpty() ? QString() : item->equipmentTitle());
            entry->setValueForKey(item->weather().isEmpty() ? QVariant() : QVariant(item->weather()), QStringLiteral("weather"));
            entry->setMood(item->mood().isEmpty() ? QString() : item->mood());
            entry->setComment(item->comment().isEmpty() ? QString() : item->comment());
            entry->setValueForKey(item->workoutType().isEmpty() ? QVariant() : QVariant(item->workoutType()),
                                  QStringLiteral("workoutType"));
            // A weight of zero means that none was entered, and the entry's own value is left
            // untouched.
            if (item->weight() > 0)
                entry->setValueForKey(item->weight(), QStringLiteral("weight"));
        } else {
            // No new entry was made, so the diary's existing entry for that date is taken instead,
            // if there is one. It is then selected and shown like a new one.
            result = diaryWindow->entryForDate(workout->date(), selectedSportDiary);
        }
        if (result)
            entries.append(result);
    }
    if (entries.isEmpty())
        return std::nullopt;
    return entries;
}

// ---- Closing ----

void WorkoutCourseImportController::close()
{
    // Withdraws the alert that finalizeUpdateDataSources may have queued. The signature must be
    // built exactly as it is there, or the waiting task is not found.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(
        QString::asprintf("%p_%s", static_cast<const void *>(this), "presentNothingAvailableForImportAlert"));
    AbstractHistoryImportController::close();
}

void WorkoutCourseImportController::dispose()
{
    // A repeated call ends here, so the teardown below happens once.
    if (isDisposed())
        return;
    if (_listModel)
        _listModel->detach();
    // The names must match those under which the detail views queue their delayed tasks, since
    // detailTaskSignature derives the signature from them. A task under another name would stay in
    // the queue after the window is disposed.
    for (const char *operation : {"delayedUpdateForImportRoutesSelectionIndexesChange",
                                  "deferredUpdateForSelectedActivityRouteChange", "updateTrackControllerForSelectedLap"})
        HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(detailTaskSignature(QLatin1String(operation)));
    if (_garminConnectController) {
        _garminConnectController->dispose();
        _garminConnectController.reset();
    }
    AbstractHistoryImportController::dispose();
}
