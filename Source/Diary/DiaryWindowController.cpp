/*
 * Builds the diary window and keeps its entries table, map, charts and statistics grid in step
 * with the selected entries. The window comes up in stages: loadWindow() creates bare widgets,
 * setupViews() puts array controllers, models, formatters and delegates behind them, and
 * awakeFromNib() adds the toolbar, the menu and the two graph panes. One array controller holds
 * the diaries and another the entries; the table, the selection commands and the route preview
 * work on the entries controller's selection. Delayed work goes through schedule(), which drops a
 * block once the window is closed or gone. The chosen data view and the flag for a window in front
 * are kept in the user defaults, and a mutex guards the shared instance.
 */
#include "DiaryWindowController.h"
#include "DiaryHistoryGraphController.h"
#include "DiaryHistoryGraphDataSource.h"
#include "MRWorkoutGraphViewController.h"

#include "DiarySourceListItemDelegate.h"
#include "DiarySourceListModel.h"

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "Services/MRMainRouteDocument.h"
#include "Services/MRPreferenceValues.h"
#include "Services/MRPreferencesShowing.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "GeoViewPackage/MapView.h"
#include "HVApplicationLocalizer.h"
#include "HVArrayController.h"
#include "HVConfigurableColumnTableView.h"
#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVLabelGridView.h"
#include "HVNumberFormatter.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "DurationFormatter.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRVSplitView.h"
#include "MRWorkout.h"
#include "SpeedFormatter.h"

#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarDelegate.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QThread>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace DiaryWindowControllerFile {

std::shared_ptr<DiaryWindowController> *&sharedSlot()
{
    // Never released: the window lives as long as the process, and a static destructor would run
    // after the application object has gone.
    static auto *slot = new std::shared_ptr<DiaryWindowController>();
    return slot;
}

// Guards the shared slot. It is recursive because sharedInstance() calls awake() with the lock
// held, and a call from there back into sharedInstance() or isLoaded() on the same thread would
// deadlock on a plain mutex.
std::recursive_mutex &sharedMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The label grid's delegate: the grid asks for its rows through it on every reload.
class GridDelegate : public HVModelDisplayDataSourceDelegate
{
public:
    explicit GridDelegate(DiaryWindowController *controller)
        : _controller(controller)
    {
    }
    // Passes the request on to reloadLabelGridView(). Once the window is gone the request is
    // dropped silently; a data source that is no label grid is reported through hvdebug and left
    // unfilled.
    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override
    {
        auto *grid = dynamic_cast<HVLabelGridView *>(dataSource);
        if (!_controller)
            return;
        if (!grid) {
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [gridView isKindOfClass:[HVLabelGridView class]]");
            return;
        }
        _controller->reloadLabelGridView(grid);
    }

private:
    // A guarded pointer that turns null when the window is destroyed, so a late reload finds no
    // controller instead of a dangling one.
    QPointer<DiaryWindowController> _controller;
};

} // namespace DiaryWindowControllerFile

using namespace DiaryWindowControllerFile;

// Sets the names only. The widgets come from loadWindow() and the array controllers from
// setupViews(), so methods that can be called earlier test these members for null.
DiaryWindowController::DiaryWindowController()
    : HVWindowController(NibName)
{
    setObjectName(NibName);
}

// Cancels by rebuilding each signature from its recorded name. A name stays in the set after its
// block has run, so some of the cancelled signatures may have nothing pending.
void DiaryWindowController::cancelScheduledTasks()
{
    for (const QString &name : std::as_const(_scheduledTasks))
        HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature(name));
    _scheduledTasks.clear();
}

// Takes down what could still call back into this object: pending tasks first, then the key-value
// observers, the table model's binding and the observation of the entries. Observers that
// dispose() has already reset are null here and are skipped.
DiaryWindowController::~DiaryWindowController()
{
    cancelScheduledTasks();
    for (auto *observer : {&_selectedActivityObserver, &_activitiesArrayControllerObserver,
                           &_sportDiariesArrayControllerObserver})
        if (*observer)
            (*observer)->dispose();
    if (_tableModel)
        _tableModel->unbind();
    if (_ibActivitiesArrayController)
        _ibActivitiesArrayController->stopObservingAllObjectsForObserver(this);
}

// ---- The shared instance ----

namespace DiaryWindowControllerFile {

// The routes browser, below the diary, adds activities from routes through the shared window.
const bool routeActivityAddingProvided = [] {
    // Runs during static initialisation, for its side effect; the bool only gives the initialiser
    // something to set. The provider is a lambda, so no window is created until somebody asks for
    // the activity adder.
    MRRouteActivityAdding::setSharedProvider([] { return DiaryWindowController::sharedInstance(); });
    return true;
}();

} // namespace DiaryWindowControllerFile

// Creates the window controller on first use and returns the same one afterwards.
std::shared_ptr<DiaryWindowController> DiaryWindowController::sharedInstance()
{
    std::lock_guard lock(sharedMutex());
    std::shared_ptr<DiaryWindowController> &shared = *sharedSlot();
    if (!shared) {
        // The slot is filled before awake() runs. Code that asks for the shared instance during
        // awake() then gets this object; with the order reversed it would find an empty slot and
        // start building a second one.
        shared = std::make_shared<DiaryWindowController>();
        shared->awake();
    }
    return shared;
}

// Replaces the shared controller without waking the new one. After a null pointer, isLoaded()
// answers false and the next sharedInstance() builds a fresh controller.
void DiaryWindowController::setSharedInstance(const std::shared_ptr<DiaryWindowController> &controller)
{
    std::lock_guard lock(sharedMutex());
    *sharedSlot() = controller;
}

// Looks into the slot without filling it, so a caller can ask whether the diary exists without
// creating it, which sharedInstance() would do.
bool DiaryWindowController::isLoaded()
{
    std::lock_guard lock(sharedMutex());
    return bool(*sharedSlot());
}

// Built from the address of the class's meta object, not of an instance, so the signature is the
// same throughout the process and can be used before any diary window exists.
QString DiaryWindowController::openDiaryWindowIfNeededTaskSignature()
{
    return QString::asprintf("%p_%s", static_cast<const void *>(&DiaryWindowController::staticMetaObject),
                             "openDiaryWindowIfNeeded");
}

// Reopens the diary if it was the front window when the flag was last written. True means that the
// opening is scheduled for one second later, not that the window is already there; false means
// that nothing was scheduled.
bool DiaryWindowController::openDiaryWindowIfNeeded()
{
    if (!HVUserDefaults::standardUserDefaults()->boolForKey(DiaryWindowIsFrontKey))
        return false;
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(openDiaryWindowIfNeededTaskSignature(), 1.0, [] {
        DiaryWindowController::sharedInstance()->orderWindowFront(nullptr);
    });
    return true;
}

// A store set on this controller wins over the shared one. The choice is made anew on each call,
// so nothing here keeps an older shared store.
std::shared_ptr<ActivityStoreController> DiaryWindowController::storeController() const
{
    return _storeController ? _storeController : ActivityStoreController::sharedStoreController();
}

// Only remembers the store. setupViews() hands the store's object context to the array
// controllers, so a store meant for them has to be set before that runs.
void DiaryWindowController::setStoreController(const std::shared_ptr<ActivityStoreController> &store)
{
    _storeController = store;
}

QString DiaryWindowController::windowNibName() const
{
    return NibName;
}

QString DiaryWindowController::localizedStringForKey(const QString &key)
{
    return HVApplicationLocalizer::localize(key, NibName, &platform::Bundle::named(QStringLiteral("Moravel")));
}

// Prefixes the name with this object's address. Two controllers can then schedule the same name,
// such as selectDefaultDiary, and cancelling it for one leaves the other's task alone.
QString DiaryWindowController::taskSignature(const QString &name) const
{
    return QString::asprintf("%p_", static_cast<const void *>(this)) + name;
}

// Runs the block on the main queue after the delay, given in seconds, and records the name for
// cancelScheduledTasks(). The callers' blocks capture a plain this, which is sound only because
// the wrapper first checks that the controller still exists and is not closed or canceled.
// Dispatching such a block directly would lose that check.
void DiaryWindowController::schedule(const QString &name, double delay, std::function<void()> block)
{
    const QPointer<DiaryWindowController> weakSelf(this);
    _scheduledTasks.insert(name);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(name), delay, [weakSelf, block] {
        if (weakSelf && !weakSelf->isClosedOrCanceled())
            block();
    });
}

// ---- The window ("DiaryWindow") ----

void DiaryWindowController::loadWindow()
{
    // Only the widget tree is made here: source list, entries and side panel in a horizontal
    // splitter. No data is attached yet, since the array controllers the table needs are made in
    // setupViews().
    auto *content = new QWidget(this);
    content->setObjectName(NibName);
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *columns = new QSplitter(Qt::Horizontal, content);
    columns->setObjectName(QStringLiteral("diaryColumns"));
    outer->addWidget(columns);

    // The source list of filters.
    auto *sourceList = new QTreeView(columns);
    sourceList->setObjectName(QStringLiteral("sourceList"));
    sourceList->setHeaderHidden(true);
    sourceList->setRootIsDecorated(false);
    sourceList->setItemsExpandable(false);
    sourceList->setIndentation(10);
    sourceList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    sourceList->setMinimumWidth(170);
    _ibSourceList = sourceList;

    // The entries with their add and remove segments and the selection line.
    auto *entries = new QWidget(columns);
    auto *entriesLayout = new QVBoxLayout(entries);
    entriesLayout->setContentsMargins(0, 0, 0, 4);
    entriesLayout->setSpacing(4);
    auto *table = new HVConfigurableColumnTableView(entries);
    table->setIdentifier(QStringLiteral("runLogTableView"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    entriesLayout->addWidget(table, 1);
    _ibRunLogTableView = table;
    // orderWindowFront() gives this widget the keyboard focus, so the arrow keys work on the
    // entries as soon as the window opens.
    _firstResponderForAddEntry = table;

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 0);
    auto *segments = new platform::SegmentedControl(entries);
    segments->setObjectName(QStringLiteral("entriesSegmentsButton"));
    segments->setSegmentCount(2);
    segments->setLabel(QStringLiteral("+"), 0);
    segments->setLabel(QStringLiteral("−"), 1);
    connect(segments, &platform::SegmentedControl::actionTriggered, this, [this, segments] { entryAction(segments); });
    bar->addWidget(segments);
    _entriesSegmentsButton = segments;
    auto *actionButton = new QToolButton(entries);
    actionButton->setObjectName(QStringLiteral("actionButton"));
    actionButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(actionButton);
    _ibActionButton = actionButton;
    auto *status = new QLabel(entries);
    status->setObjectName(QStringLiteral("selectionStatusField"));
    bar->addWidget(status, 1);
    _ibSelectionStatusField = status;
    entriesLayout->addLayout(bar);

    // The side panel: the map over the data views.
    auto *side = new QWidget(columns);
    side->setObjectName(QStringLiteral("sidePanelBackgroundView"));
    _ibSidePanelBackgroundView = side;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    // Nothing is added to this splitter by addWidget(): children join it in the order they are
    // created. That makes the map section 0, the charts section 1 and the statistics grid section
    // 2. setupViews() and applyDataView() address the sizes by these indexes, so creating the
    // children in another order would resize the wrong section.
    auto *split = new MRVSplitView(Qt::Vertical, side);
    split->setObjectName(QStringLiteral("diaryWindowChartSplitView"));
    sideLayout->addWidget(split);
    _ibDiaryWindowChartSplitView = split;
    auto *map = new MapView(split);
    map->setMinimumHeight(160);
    // The layout's own frame for the map: the divider under it is placed from this height.
    map->resize(340, 240);
    _ibMapView = map;
    auto *stack = new QStackedWidget(split);
    stack->setObjectName(QStringLiteral("dataViews"));
    // The workout graph pane and the weeks graph are placed into these by their controllers.
    auto *workoutGraph = new QWidget(stack);
    workoutGraph->setObjectName(QStringLiteral("workoutGraphContainer"));
    // The layout starts empty on purpose of applyDataView(), which counts its items to tell
    // whether a graph controller has placed its pane here.
    new QVBoxLayout(workoutGraph);
    _workoutGraphView = workoutGraph;
    auto *weeksGraph = new QWidget(stack);
    weeksGraph->setObjectName(QStringLiteral("weeksGraphContainer"));
    new QVBoxLayout(weeksGraph);
    _ibRunLogHistoryView = weeksGraph;
    stack->addWidget(workoutGraph);
    stack->addWidget(weeksGraph);
    // No height of its own: its charts ask for the room their curves and legends need.
    _dataViews = stack;
    // The statistics grid holds the figures of every view: it stays under the chart.
    auto *gridScroll = new QScrollArea(split);
    gridScroll->setWidgetResizable(true);
    gridScroll->setFrameShape(QFrame::NoFrame);
    auto *grid = new HVLabelGridView(gridScroll);
    grid->setObjectName(QStringLiteral("statisticsGridView"));
    gridScroll->setWidget(grid);
    _ibStatisticsGridView = grid;
    split->setSizes({240, 200, 240});
    // The user cannot drag the chart section down to nothing. It disappears only when
    // applyDataView() hides the stack.
    split->setCollapsible(1, false);

    // The three panes already joined the splitter as its children; adding them again fixes their
    // order from left to right, on which the stretch factors and widths below depend.
    columns->addWidget(sourceList);
    columns->addWidget(entries);
    columns->addWidget(side);
    // A wider window widens the charts too, not the table alone, which scrolls to its further
    // columns: beside their 200-point legends, the charts need the room for weeks and curves.
    columns->setStretchFactor(1, 1);
    columns->setStretchFactor(2, 1);
    // The widths add up to 1180, the width given to the window below, and the first equals the
    // source list's minimum of 170.
    columns->setSizes({170, 510, 500});

    setCentralWidget(content);
    resize(1180, 680);
}

QWidget *DiaryWindowController::weeksGraphContainer() const
{
    return _ibRunLogHistoryView;
}

QWidget *DiaryWindowController::workoutGraphContainer() const
{
    return _workoutGraphView;
}

// Finishes the window after its widgets are loaded. The graph panes are set up near the end
// because they need the containers and the map, and the week of the selected entry is marked last,
// once the history graph has been set up.
void DiaryWindowController::awakeFromNib()
{
    HVWindowController::awakeFromNib();
    platform::systemLog(QString::asprintf("MRRunLogController: awakeFromNib: %p", static_cast<const void *>(this)));
    setupToolbar();
    setupActionMenu();
    updateSourceList();
    setWindowFlag(Qt::WindowFullscreenButtonHint, true);
    if (_ibRunLogTableView)
        _ibRunLogTableView->setDelegate(nullptr);
    platform::UserDefaults::standard();
    // The delay leaves time for a caller to choose a diary first. selectDefaultDiary() does
    // nothing when it finds a selection, so an earlier choice is kept.
    schedule(QStringLiteral("selectDefaultDiary"), 1.0, [this] { selectDefaultDiary(); });
    setupHistoryGraph();
    setupWorkoutGraph();
    selectHistoryWeekForSelectedEntry();
}

// Puts data behind the widgets. The array controllers come first because the table model is built
// on the entries controller. Each widget is tested before use, so a layout without one of them
// still gets the rest.
void DiaryWindowController::setupViews()
{
    HVWindowController::setupViews();
    if (!_ibActivitiesArrayController)
        _ibActivitiesArrayController = std::make_shared<HVArrayController>();
    if (!_ibSportDiariesArrayController)
        _ibSportDiariesArrayController = std::make_shared<HVArrayController>();
    _ibActivitiesArrayController->setSortDescriptors(sortDescriptors());
    // Entries made or deleted anywhere (an import, the browser panel, this window) join or leave
    // the list with the store's next change report; only those of the shown diary are listed.
    if (const auto store = storeController()) {
        // The entity name and context tell the controller which objects to follow. Without a store
        // neither is set, and the controller stays without a source of its own.
        _ibActivitiesArrayController->setEntityName(QStringLiteral("ASActivity"));
        _ibActivitiesArrayController->setManagedObjectContext(store->managedObjectContext());
        _ibActivitiesArrayController->setAutomaticallyPreparesContent(true);
    }
    const QPointer<DiaryWindowController> weakSelf(this);
    // Decides which entries are listed. Disposed entries and objects of another class are refused.
    // The shown diary is held weakly: when none is set, or it has been destroyed, entries of all
    // diaries pass.
    _ibActivitiesArrayController->setFilterBlock([weakSelf](const platform::ObjectPtr &object) {
        const auto entry = std::dynamic_pointer_cast<ASActivity>(object);
        if (!weakSelf || !entry || entry->isDisposed())
            return false;
        const auto shown = weakSelf->_shownDiary.lock();
        return !shown || entry->belongsToSportDiary() == shown;
    });
    // An empty selection must be allowed, as setSelectedActivity() clears the selection when it is
    // given null.
    _ibActivitiesArrayController->setAvoidsEmptySelection(false);
    // Entries that arrive through an import therefore leave the user's selection, and with it the
    // previewed route, as it was.
    _ibActivitiesArrayController->setSelectsInsertedObjects(false);

    // The diaries of the store's athlete, oldest first.
    _ibSportDiariesArrayController->setSortDescriptors({platform::SortDescriptor(QStringLiteral("date"), true)});
    _ibSportDiariesArrayController->setAvoidsEmptySelection(false);
    if (const auto store = storeController()) {
        // New diaries (made in the personal settings) join the list as the store reports them.
        _ibSportDiariesArrayController->setEntityName(QStringLiteral("ASSportDiary"));
        _ibSportDiariesArrayController->setManagedObjectContext(store->managedObjectContext());
        _ibSportDiariesArrayController->setAutomaticallyPreparesContent(true);
        QList<std::shared_ptr<ASSportDiary>> diaries = store->allDiariesForAthlete(store->activeAthlete());
        platform::ObjectList objects;
        for (const auto &diary : diaries)
            objects.append(diary);
        _ibSportDiariesArrayController->setContent(objects);
        // The selection is cleared after the content is set, because selectDefaultDiary() chooses
        // the active diary only when it finds nothing selected.
        _ibSportDiariesArrayController->setSelectedObjects({});
    }

    // The entries table.
    if (_ibRunLogTableView) {
        QList<platform::ArrayControllerTableModel::Column> columns;
        // Paired by position with tableViewAllColumnIdentifiers(), so both lists must keep the
        // same order and this one must not be the shorter. It has 27 entries. The key date appears
        // twice, for the date and week columns, and avgSpeed twice, for pace and speed; their
        // formatters make the difference. A new column needs an entry at the same place in both
        // lists.
        const QStringList keyPaths = {
            QStringLiteral("flagged"), QStringLiteral("date"), QStringLiteral("date"), QStringLiteral("title"),
            QStringLiteral("distance"), QStringLiteral("duration"), QStringLiteral("movingDuration"),
            QStringLiteral("avgSpeed"), QStringLiteral("avgSpeed"), QStringLiteral("avgHeartRate"),
            QStringLiteral("maxHeartRate"), QStringLiteral("avgPower"), QStringLiteral("maxPower"),
            QStringLiteral("ascent"), QStringLiteral("avgCadence"), QStringLiteral("workoutType"),
            QStringLiteral("calories"), QStringLiteral("temperature"), QStringLiteral("weight"),
            QStringLiteral("fitness"), QStringLiteral("bodyFat"), QStringLiteral("bodyMassIndex"),
            QStringLiteral("bloodPressure"), QStringLiteral("equipmentTitle"), QStringLiteral("routeName"),
            QStringLiteral("comment"), QStringLiteral("avgSpeedZone")};
        const QStringList identifiers = tableViewAllColumnIdentifiers();
        for (qsizetype i = 0; i < identifiers.size(); ++i)
            columns.append({identifiers[i], localizedStringForKey(identifiers[i]), keyPaths[i], i == 0});
        auto *model = new platform::ArrayControllerTableModel(_ibActivitiesArrayController, columns, _ibRunLogTableView);
        _ibRunLogTableView->setModel(model);
        // Must follow setModel(), which gives the view a new selection model; a binding made
        // earlier would hold on to the old one.
        model->bindSelection(_ibRunLogTableView->selectionModel());
        _tableModel = model;
        // Rows that arrive may need wider columns than the titles alone did.
        const auto fitColumns = [this] {
            // The fitting runs a tenth of a second later through schedule(), not inside the
            // model's own signal, so the view has handled the new rows by then and a closed window
            // is left alone.
            schedule(QStringLiteral("fitTableColumnsToEntries"), 0.1, [this] { fitTableColumnsToEntries(); });
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, fitColumns);
        connect(model, &QAbstractItemModel::modelReset, this, fitColumns);
        _ibRunLogTableView->setAutosaveName(QStringLiteral("MRRunLogTableView"));
        _ibRunLogTableView->awakeFromNib();

        // Scales the font by 11/13, so 13 points become 11. A font sized in pixels reports a point
        // size of -1, which the test leaves unchanged.
        QFont small = _ibRunLogTableView->font();
        if (small.pointSizeF() > 0)
            small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
        _ibRunLogTableView->setFont(small);
        // Taken from the table's metrics after the smaller font is set; measured before that, the
        // rows would be too tall. The 4 pixels are spacing.
        _ibRunLogTableView->verticalHeader()->setDefaultSectionSize(_ibRunLogTableView->fontMetrics().height() + 4);
        // Finds a column's cell by identifier, so the formatters below do not depend on column
        // positions. The name must occur in tableViewAllColumnIdentifiers(): for an unknown one
        // indexOf() gives -1, which is no column.
        const auto cell = [&](const QString &identifier) {
            return platform::TableColumnCell::dataCell(_ibRunLogTableView, int(identifiers.indexOf(identifier)));
        };
        auto dateFormatter = std::make_shared<LocalizedShortDateFormatter>();
        dateFormatter->setWeekDayStyle(1);
        cell(QStringLiteral("MRRunLogDateColumn"))->setFormatter(dateFormatter);
        auto weekFormatter = std::make_shared<LocalizedShortDateFormatter>();
        weekFormatter->setWeekOfYearStyle(1);
        cell(QStringLiteral("MRRunLogWeekColumn"))->setFormatter(weekFormatter);
        auto pace = SpeedFormatter::speedFormatter();
        pace->setBaseType(2);
        cell(QStringLiteral("MRRunLogPaceColumn"))->setFormatter(pace);
        // The title becomes the formatter's unit, so the column names the unit its figures are
        // shown in. The speed column below does the same.
        model->setColumnTitle(int(identifiers.indexOf(QStringLiteral("MRRunLogPaceColumn"))), pace->valueUnit());
        auto speed = SpeedFormatter::speedFormatter();
        speed->setBaseType(1);
        cell(QStringLiteral("MRRunLogSpeedColumn"))->setFormatter(speed);
        model->setColumnTitle(int(identifiers.indexOf(QStringLiteral("MRRunLogSpeedColumn"))), speed->valueUnit());
        // Distances, times and heights read in the user's units, as everywhere else.
        cell(QStringLiteral("MRRunLogDistanceColumn"))->setFormatter(LocalizedDistanceFormatter::localizedDistanceFormatter());
        cell(QStringLiteral("MRRunLogTimeColumn"))->setFormatter(DurationFormatter::durationFormatterWithFormatsZero(false));
        cell(QStringLiteral("MRRunLogMovingDurationColumn"))
            ->setFormatter(DurationFormatter::durationFormatterWithFormatsZero(false));
        cell(QStringLiteral("MRRunLogAscentColumn"))->setFormatter(LocalizedLengthFormatter::localizedLengthFormatter());
        // Heart rates, cadences, power and calories read in whole numbers, as devices count them;
        // a mean of 88.4 rpm is no figure of a sensor's.
        const auto whole = std::make_shared<HVNumberFormatter>();
        for (const QString &identifier :
             {QStringLiteral("MRRunLogHRColumn"), QStringLiteral("MRRunLogHRMaxColumn"), QStringLiteral("MRRunLogAvgPowerColumn"),
              QStringLiteral("MRRunLogMaxPowerColumn"), QStringLiteral("MRRunLogCadenceColumn"),
              QStringLiteral("MRRunLogKCalColumn")})
            cell(identifier)->setFormatter(whole);
        updateLocalizedUnits();
        // Comes after the fonts, formatters and unit titles, because the widths are measured from
        // the text as it will be shown.
        _ibRunLogTableView->resizeColumnsToContents();
        // The date and week columns get a fixed 110 pixels. This has to follow the automatic
        // sizing, which would overwrite it.
        for (const QString &identifier : {QStringLiteral("MRRunLogDateColumn"), QStringLiteral("MRRunLogWeekColumn")})
            _ibRunLogTableView->setColumnWidth(int(identifiers.indexOf(identifier)), 110);
    }

    if (_ibSourceList) {
        auto *model = new diarywindow::SourceListModel(this, _ibSourceList);
        _ibSourceList->setModel(model);
        _ibSourceList->setItemDelegate(new diarywindow::SourceListItemDelegate(_ibSourceList));
        _sourceListModel = model;
        // Connected after setModel(), since the view makes its selection model there; a connection
        // to an earlier one would never report a click.
        connect(_ibSourceList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { sourceListSelectionDidChange(); });
    }

    // The layout's own switcher is replaced by the toolbar's.
    if (_ibDiaryWindowChartSplitView) {
        _ibDiaryWindowChartSplitView->setAutosaveName(SplitViewAutosaveName);
        // Divider 0 goes to the map's height less 10 points; the chart under it takes the difference.
        QList<int> sizes = _ibDiaryWindowChartSplitView->sizes();
        // With a map 240 high and sizes of 240, 200 and 240, the first section becomes 230 and the
        // second 200 + 10 = 210, so the total stays 680. The size test guards the indexes, and the
        // lower bound of 0 covers a map less than 10 high.
        if (_ibMapView && sizes.size() == 3) {
            const int first = std::max(0, _ibMapView->height() - 10);
            sizes[1] += sizes[0] - first;
            sizes[0] = first;
            _ibDiaryWindowChartSplitView->setSizes(sizes);
        }
    }
    if (_ibMapView) {
        _ibMapView->setObjectName(MapView::DiaryWindowMapViewIdentifier);
        _ibMapView->modeState().setInteractionMode(2);
    }
    if (_ibStatisticsGridView) {
        // The controller keeps the delegate alive through this member while the grid is handed a
        // plain pointer. It is set before reloadData(), which asks the delegate for the rows.
        _gridDelegate = std::make_shared<GridDelegate>(this);
        _ibStatisticsGridView->setDelegate(static_cast<GridDelegate *>(_gridDelegate.get()));
        _ibStatisticsGridView->setTopMargin(0);
        _ibStatisticsGridView->setLabelWidth(0.5);
        _ibStatisticsGridView->reloadData();
        _ibStatisticsGridView->sizeToFit();
    }
}

void DiaryWindowController::setupLocalisation()
{
    HVWindowController::setupLocalisation();
    setWindowTitle(localizedStringForKey(QStringLiteral("windowTitle")));
}

// Releases the window's parts in order of dependence. The graph panes go first, as the workout
// pane was given the map view that is disposed after them; the base class goes last.
void DiaryWindowController::dispose()
{
    teardownHistoryGraph();
    teardownWorkoutGraph();
    if (_ibMapView)
        _ibMapView->dispose();
    if (_ibStatisticsGridView)
        _ibStatisticsGridView->dispose();
    _sourceListItems.clear();
    if (_selectedActivityObserver) {
        _selectedActivityObserver->dispose();
        _selectedActivityObserver.reset();
    }
    HVWindowController::dispose();
}

// Loads the widgets if needed, then shows the window. loadNib() has to come first, because the
// focus widget and the map are created by it.
void DiaryWindowController::orderWindowFront(QObject *)
{
    loadNib();
    makeKeyAndOrderFront();
    if (_firstResponderForAddEntry)
        _firstResponderForAddEntry->setFocus();
    previewSelectedEntryRoute();
}

// A closed controller counts as not visible whatever the widget reports. The selection setters and
// windowDidBecomeKey() rely on this to ignore calls meant for an open window.
bool DiaryWindowController::isVisible() const
{
    if (isClosed())
        return false;
    return QWidget::isVisible();
}

// Takes the same way as the title bar's close button: close() sends a close event, so
// windowShouldClose() can still refuse.
void DiaryWindowController::performClose(QObject *)
{
    QWidget::close();
}

void DiaryWindowController::cancel(QObject *)
{
}

// Paints the table widget itself onto the page, so the print has the columns, order and selection
// shown on screen. Cancelling the dialog prints nothing.
void DiaryWindowController::printDocument(QObject *)
{
    if (!_ibRunLogTableView)
        return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return;
    _ibRunLogTableView->render(&printer);
}

// ---- Diaries and store ----

std::shared_ptr<ASSportDiary> DiaryWindowController::activeSportDiary() const
{
    const auto store = storeController();
    return store ? store->activeSportDiary() : nullptr;
}

// With several diaries selected the last one counts. With none selected, as before
// selectDefaultDiary() has run, the store's active diary stands in; the result is null if there is
// none either.
std::shared_ptr<ASSportDiary> DiaryWindowController::selectedDiary() const
{
    if (_ibSportDiariesArrayController) {
        const platform::ObjectList selected = _ibSportDiariesArrayController->selectedObjects();
        if (!selected.isEmpty())
            if (auto diary = std::dynamic_pointer_cast<ASSportDiary>(selected.last()))
                return diary;
    }
    return activeSportDiary();
}

// Selects the active diary unless a diary is already selected. A call off the main thread, or a
// store without an active diary, is reported and changes nothing.
void DiaryWindowController::selectDefaultDiary()
{
    if (QThread::currentThread() != qApp->thread()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [NSThread isMainThread]");
        return;
    }
    if (!_ibSportDiariesArrayController || !_ibSportDiariesArrayController->selectionIndexes().isEmpty())
        return;
    const auto diary = activeSportDiary();
    if (!diary) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for activeSportDiary != nil");
        return;
    }
    _ibSportDiariesArrayController->setSelectedObjects({diary});
}

void DiaryWindowController::manageSportActivities(QObject *)
{
    MRShowPreferencesPane(MRPreferencesPersonalIdentifier);
}

void DiaryWindowController::saveDocument(QObject *)
{
    if (const auto store = storeController())
        store->save();
}

// ---- Selection ----

QList<std::shared_ptr<ASActivity>> DiaryWindowController::activitiesOf(const platform::ObjectList &objects)
{
    // Objects that are no activities are left out, so the result may be shorter than the input and
    // its indexes need not match those of the array controller.
    QList<std::shared_ptr<ASActivity>> entries;
    entries.reserve(objects.size());
    for (const auto &object : objects)
        if (auto entry = std::dynamic_pointer_cast<ASActivity>(object))
            entries.append(std::move(entry));
    return entries;
}

platform::ObjectList DiaryWindowController::objectsOf(const QList<std::shared_ptr<ASActivity>> &entries)
{
    platform::ObjectList objects;
    objects.reserve(entries.size());
    for (const auto &entry : entries)
        objects.append(entry);
    return objects;
}

QList<std::shared_ptr<ASActivity>> DiaryWindowController::selectedActivities() const
{
    return _ibActivitiesArrayController ? activitiesOf(_ibActivitiesArrayController->selectedObjects())
                                        : QList<std::shared_ptr<ASActivity>>();
}

// The one entry that stands for a multiple selection: the latest by date. With entries of Monday,
// Friday and Wednesday selected, it returns Friday's. The comparison is strict, so of two entries
// with the same date the first in the selection stays. Null when nothing is selected.
std::shared_ptr<ASActivity> DiaryWindowController::selectedActivity() const
{
    std::shared_ptr<ASActivity> latest;
    for (const auto &entry : selectedActivities())
        if (!latest || entry->date().timeIntervalSinceDate(latest->date()) > 0)
            latest = entry;
    return latest;
}

void DiaryWindowController::setSelectedEntries(const QList<std::shared_ptr<ASActivity>> &entries)
{
    if (_ibActivitiesArrayController)
        _ibActivitiesArrayController->setSelectedObjects(objectsOf(entries));
}

// Null clears the selection at once; an entry takes the delayed way through
// setSelectedActivities(). Calls to a window that is not visible are ignored.
void DiaryWindowController::setSelectedActivity(const std::shared_ptr<ASActivity> &activity)
{
    if (!isVisible())
        return;
    if (!activity) {
        _ibActivitiesArrayController->setSelectionIndexes({});
        return;
    }
    setSelectedActivities({activity});
}

// Shows and selects the given entries, switching diary if needed. The last entry decides the
// diary, and entries of other diaries are dropped: given two of one diary followed by one of
// another, only the last is selected. Nothing happens if that entry belongs to no diary.
void DiaryWindowController::setSelectedActivities(const QList<std::shared_ptr<ASActivity>> &activities)
{
    if (!isVisible() || activities.isEmpty())
        return;
    const auto diary = activities.last()->belongsToSportDiary();
    if (!diary)
        return;
    // Weak pointers, because the selection happens later: an entry deleted meanwhile is neither
    // kept alive nor selected.
    QList<std::weak_ptr<ASActivity>> ofDiary;
    for (const auto &entry : activities)
        if (entry && entry->belongsToSportDiary() == diary)
            ofDiary.append(entry);
    // The store's active diary and the list's selection are changed together, so
    // activeSportDiary() and selectedDiary() agree afterwards.
    storeController()->setActiveSportDiary(diary);
    _ibSportDiariesArrayController->setSelectedObjects({diary});
    schedule(QStringLiteral("setSelectedEntries:"), 0.1, [this, ofDiary] {
        QList<std::shared_ptr<ASActivity>> entries;
        for (const auto &weak : ofDiary)
            if (const auto entry = weak.lock(); entry && !entry->isDisposed())
                entries.append(entry);
        if (entries.isEmpty())
            return;
        // If even one wanted entry is missing from the list as now filtered, all entries are shown
        // before selecting, since an entry that is not listed has no row to select.
        const QList<std::shared_ptr<ASActivity>> listed = filteredDiaryEntries();
        if (!std::all_of(entries.cbegin(), entries.cend(), [&](const auto &entry) { return listed.contains(entry); }))
            showAllEntries();
        setSelectedEntries(entries);
        // Selection indexes count arranged objects, the same rows the table shows, so the first
        // one can serve as the row number. It is read back from the controller because the
        // selection may have come out empty.
        if (_ibRunLogTableView && _ibRunLogTableView->model() && !_ibActivitiesArrayController->selectionIndexes().isEmpty())
            _ibRunLogTableView->scrollTo(
                _ibRunLogTableView->model()->index(int(_ibActivitiesArrayController->selectionIndexes().first()), 0));
    });
}

// The entries after filtering and in the sort order of the table, not the store's full content.
QList<std::shared_ptr<ASActivity>> DiaryWindowController::filteredDiaryEntries() const
{
    return _ibActivitiesArrayController ? activitiesOf(_ibActivitiesArrayController->arrangedObjects())
                                        : QList<std::shared_ptr<ASActivity>>();
}

// Made on first use, with the newest entries on top, and kept. An order given to
// setSortDescriptors() before the views exist is stored in the same member, so setupViews() picks
// it up.
QList<platform::SortDescriptor> DiaryWindowController::sortDescriptors()
{
    if (!_sortDescriptors)
        _sortDescriptors = QList<platform::SortDescriptor>{platform::SortDescriptor(QStringLiteral("date"), false)};
    return *_sortDescriptors;
}

void DiaryWindowController::setSortDescriptors(const QList<platform::SortDescriptor> &descriptors)
{
    _sortDescriptors = descriptors;
    if (_ibActivitiesArrayController)
        _ibActivitiesArrayController->setSortDescriptors(descriptors);
}

// Moves to the row after the last selected one: with rows 2 and 4 selected, row 5 becomes the only
// selection. With none selected it takes row 0; at the end of the list, or in an empty list,
// nothing changes.
void DiaryWindowController::selectNext(QObject *)
{
    if (!_ibActivitiesArrayController)
        return;
    const auto &indexes = _ibActivitiesArrayController->selectionIndexes();
    const qsizetype next = indexes.isEmpty() ? 0 : indexes.last() + 1;
    if (next < _ibActivitiesArrayController->arrangedObjects().size())
        _ibActivitiesArrayController->setSelectionIndexes({next});
}

// Moves to the row before the first selected one: with rows 2 and 4 selected, row 1. Unlike
// selectNext(), it does nothing when no row is selected.
void DiaryWindowController::selectPrevious(QObject *)
{
    if (!_ibActivitiesArrayController)
        return;
    const auto &indexes = _ibActivitiesArrayController->selectionIndexes();
    if (!indexes.isEmpty() && indexes.first() > 0)
        _ibActivitiesArrayController->setSelectionIndexes({indexes.first() - 1});
}

void DiaryWindowController::toggleColumnAction(QObject *sender)
{
    if (_ibRunLogTableView)
        _ibRunLogTableView->toggleColumnAction(sender);
}

// ---- Route preview and map ----

void DiaryWindowController::previewSelectedEntryRoute()
{
    // The same entry as last time is skipped, so repeated selection notices do not zoom the map
    // again and undo the user's own panning.
    const auto entry = selectedActivity();
    if (entry == _lastSelectedPreviewRouteEntry)
        return;
    setPreviewRoute(entry ? entry->mergedRoute() : nullptr);
    _lastSelectedPreviewRouteEntry = entry;
}

// Puts the route on the map and fits the view to it. Null takes the preview away and leaves the
// map's position and zoom as they are.
void DiaryWindowController::setPreviewRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!_ibMapView)
        return;
    _ibMapView->preview().setPreviewRoute(route);
    if (route)
        _ibMapView->zoomToFitRoute(route, false);
    _ibMapView->update();
}

std::shared_ptr<MRRoute> DiaryWindowController::routeForSelectedEntry() const
{
    const auto entry = selectedActivity();
    return entry ? entry->mergedRoute() : nullptr;
}

std::shared_ptr<MRRoute> DiaryWindowController::selectedRouteInFrontDocument() const
{
    // The document is held in a local for the whole call, while the interfaces made from it are in
    // use. An empty interface set means that no route document is available, and the answer is
    // null.
    const auto shared = MRMainRouteDocument::document();
    const MRRouteDocumentInterfaces document(shared);
    return document ? document.model->activeSelectedRoute() : nullptr;
}

bool DiaryWindowController::canAddEntryForSelectedRoute() const
{
    return bool(selectedRouteInFrontDocument());
}

// Null when there is no document or its model has no controller yet, besides whatever the lookup
// itself returns.
std::shared_ptr<MRRoute> DiaryWindowController::routeFromDocumentModelWithIdentifier(const QString &identifier) const
{
    const auto shared = MRMainRouteDocument::document();
    const MRRouteDocumentInterfaces document(shared);
    if (!document || !document.model->modelController())
        return nullptr;
    return document.model->modelController()->routeWithIdentifier(identifier);
}

void DiaryWindowController::sendRouteToGoogleEarth(QObject *)
{
    const auto route = routeForSelectedEntry();
    const auto shared = MRMainRouteDocument::document();
    const MRRouteDocumentInterfaces document(shared);
    if (!route || !document)
        return;
    document.window->sendRouteToGoogleEarth(route);
}

// Lower levels are closer, so zooming in subtracts one: from level 3 to level 2. The result is not
// limited here.
void DiaryWindowController::zoomIn(QObject *)
{
    if (_ibMapView)
        _ibMapView->setZoomLevel(_ibMapView->zoomLevel() - 1);
}

void DiaryWindowController::zoomOut(QObject *)
{
    if (_ibMapView)
        _ibMapView->setZoomLevel(_ibMapView->zoomLevel() + 1);
}

// Level 1 lies two zoomIn() steps closer than the level 3 of zoomToNaturalSize().
void DiaryWindowController::zoomToHikingDetail(QObject *)
{
    if (_ibMapView)
        _ibMapView->setZoomLevel(1);
}

void DiaryWindowController::zoomToNaturalSize(QObject *)
{
    if (_ibMapView)
        _ibMapView->setZoomLevel(3);
}

// Forgets the last previewed entry first. Otherwise previewSelectedEntryRoute() would see the same
// entry and return without fitting the map again.
void DiaryWindowController::zoomToFit(QObject *)
{
    _lastSelectedPreviewRouteEntry.reset();
    previewSelectedEntryRoute();
}

void DiaryWindowController::reloadBackgroundMaps(QObject *)
{
    if (_ibMapView)
        _ibMapView->reloadBackgroundMap(true);
}

// ---- Data views ----

unsigned DiaryWindowController::selectedDataViewIndex() const
{
    // Read as a signed 64-bit value and range-checked before the conversion: -1 is caught here,
    // while after a cast to unsigned it would be a huge number.
    const qint64 index = platform::UserDefaults::standard().integerForKey(DataViewSwitcherKey);
    // A stored value of no view (written by hand, or by another version) shows the details, as
    // the switcher in the toolbar does.
    return index < DetailsView || index > WeeksView ? unsigned(DetailsView) : unsigned(index);
}

// Brings the chart area in line with the stored view. It can be called again at any time;
// setupWorkoutGraph() does so once its pane is in place, as the chart could not be shown before.
void DiaryWindowController::applyDataView()
{
    if (!_dataViews)
        return;
    const unsigned index = selectedDataViewIndex();
    // The workout and weeks views show their chart over the statistics grid, the details view the
    // grid alone; a chart whose controller placed nothing yet stays hidden.
    QWidget *chart = index == WorkoutView ? workoutGraphContainer() : index == WeeksView ? weeksGraphContainer() : nullptr;
    const bool showsChart = chart && chart->layout() && chart->layout()->count() > 0;
    if (showsChart)
        _dataViews->setCurrentWidget(chart);
    _dataViews->setVisible(showsChart);
    // A pane shown again gets no room of its own from the split view: it takes what its curves
    // and legend need, and at least two fifths of the column, from the map, or from the grid
    // when the map is at its own minimum.
    if (showsChart && _ibDiaryWindowChartSplitView) {
        // For a column 680 high and a size hint of 200, wanted is 272. From sizes of 400, 0 and
        // 280 with a map minimum of 160, the map gives 240 and the grid the other 32, which makes
        // 160, 272 and 248, again 680. A chart section that is already tall enough keeps the
        // user's divider.
        QList<int> sizes = _ibDiaryWindowChartSplitView->sizes();
        const int column = _ibDiaryWindowChartSplitView->height();
        const int wanted = std::max(_dataViews->minimumSizeHint().height(), column * 2 / 5);
        if (sizes.size() == 3 && sizes[1] < wanted) {
            const int missing = wanted - sizes[1];
            const int fromMap = std::min(missing, std::max(0, sizes[0] - (_ibMapView ? _ibMapView->minimumHeight() : 0)));
            sizes[0] -= fromMap;
            sizes[2] = std::max(0, sizes[2] - (missing - fromMap));
            sizes[1] = wanted;
            _ibDiaryWindowChartSplitView->setSizes(sizes);
        }
    }
}

// Switches the data view. A segmented control supplies the new index, so its segments must be
// numbered like the views; any other sender just applies the stored choice again.
void DiaryWindowController::toggleDataView(QObject *sender)
{
    if (auto *control = qobject_cast<platform::SegmentedControl *>(sender))
        platform::UserDefaults::standard().setInteger(control->selectedSegment(), DataViewSwitcherKey);
    // Must follow the writing of the default, since applyDataView() and selectedDataViewIndex()
    // read the choice from there and not from the control.
    applyDataView();
    const unsigned index = selectedDataViewIndex();
    // Only the chart now chosen is reloaded. The reload functions are empty while no pane is set
    // up, as after teardownWorkoutGraph(), and calling an empty std::function would throw.
    if (index == WorkoutView) {
        if (workoutGraphReload)
            workoutGraphReload();
    } else if (index == WeeksView) {
        if (historyGraphReload)
            historyGraphReload();
    }
    // Done for each view, because the grid stays visible under the charts and its figures may
    // differ between views.
    reloadStatisticsGrid();
}

void DiaryWindowController::reloadStatisticsGrid()
{
    if (!_ibStatisticsGridView)
        return;
    _ibStatisticsGridView->reloadData();
    // Follows the reload, because the size depends on the rows just filled in.
    _ibStatisticsGridView->sizeToFit();
}

// ---- Key state and closing ----

bool DiaryWindowController::event(QEvent *event)
{
    // Losing the key state is taken from Qt's own event, while gaining it arrives as a
    // notification in windowDidBecomeKey(). The event still goes on to the base class.
    if (event->type() == QEvent::WindowDeactivate)
        windowDidResignKey();
    return HVWindowController::event(event);
}

void DiaryWindowController::windowDidBecomeKey(const platform::Notification &notification)
{
    HVWindowController::windowDidBecomeKey(notification);
    windowDidBecomeKey();
}

// Tints the window with a light shade of the inactive highlight colour and records that the diary
// is in front, which openDiaryWindowIfNeeded() reads later.
void DiaryWindowController::windowDidBecomeKey()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Inactive, QPalette::Highlight).lighter(190));
    setPalette(palette);
    update();
    // The notice is delivered queued: one that arrives after the user closed the window must not
    // have the next document window open it again.
    if (isVisible())
        HVUserDefaults::standardUserDefaults()->setBool(true, DiaryWindowIsFrontKey);
}

// Gives back the application's palette and clears the flag, so the diary is not reopened later
// when another window was in front.
void DiaryWindowController::windowDidResignKey()
{
    setPalette(QApplication::palette());
    update();
    HVUserDefaults::standardUserDefaults()->setBool(false, DiaryWindowIsFrontKey);
}

// Pending edits are committed first. If that fails the close is refused, with the preview and the
// front flag still untouched; only a close that goes ahead clears them.
bool DiaryWindowController::windowShouldClose()
{
    if (!commitEditing())
        return false;
    setPreviewRoute(nullptr);
    HVUserDefaults::standardUserDefaults()->setBool(false, DiaryWindowIsFrontKey);
    return true;
}

void DiaryWindowController::windowWillClose()
{
    HVTrace(QStringLiteral("diary window will close"));
    HVWindowController::windowWillClose();
}

void DiaryWindowController::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window: the controller, its bindings and its selection stay.
    if (!windowShouldClose()) {
        // Qt accepts a close event by default, so without ignore() the window would close although
        // the edit was refused.
        event->ignore();
        return;
    }
    HVWindowController::closeEvent(event);
}
