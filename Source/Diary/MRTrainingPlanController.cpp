/*
 * Runs a floating training plan window, built in code, whose rows are managed objects of the run
 * log store. Plan units are the templates; start() copies them into a first week, and next()
 * derives each further week from the one before. Commands change the store's context, reload the
 * array controllers and then set the selection. The controllers report back through
 * observeValueForKeyPath, which refills the units of the selected week, renumbers rows and
 * refreshes title and buttons. While code sets a date picker, _updatingSelection keeps the
 * picker's signal from acting as a user's choice.
 */
#include "MRTrainingPlanController.h"

#include "TrainingPlanTableModel.h"

#include "Services/MRDocumentWindowPanels.h"
#include "Services/MRMainRouteDocument.h"
#include "Services/MRRouteDocumentInterfaces.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DiaryWindowController.h"
#include "SidePanels/DocumentSourceController.h"
#include "Workouts/ASActivity.h"
#include "Workouts/MRRunLogDataStore.h"

#include "Date+MRKitAdditions.h"
#include "DurationFormatter.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "SpeedFormatter.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/WindowFrame.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QDataStream>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <cmath>

namespace {

using platform::ManagedObjectPtr;

// These are the attribute and relationship keys of the stored objects; Number and Distance also
// serve as column identifiers in the tables.
const QString Number = QStringLiteral("number");
const QString Distance = QStringLiteral("distance");
const QString Cycle = QStringLiteral("cycle");
const QString PlanWeek = QStringLiteral("planWeek");
const QString DateFrom = QStringLiteral("dateFrom");
const QString PlanUnit = QStringLiteral("planUnit");
const QString Units = QStringLiteral("units");

// A missing object, an unset value and a null all read as 0, so sums can run over incomplete
// units. Where 0 and unset must be told apart, hasValue is the test to use.
double number(const ManagedObjectPtr &object, const QString &key)
{
    if (!object)
        return 0;
    const QVariant value = object->valueForKey(key);
    return value.isValid() && !platform::isNull(value) ? value.toDouble() : 0;
}

bool hasValue(const ManagedObjectPtr &object, const QString &key)
{
    if (!object)
        return false;
    const QVariant value = object->valueForKey(key);
    return value.isValid() && !platform::isNull(value);
}

// Gives no date for a missing object as well as for an unset value; the callers choose their own
// fallback, often today.
std::optional<platform::Date> dateOf(const ManagedObjectPtr &object, const QString &key)
{
    if (!hasValue(object, key))
        return std::nullopt;
    return object->valueForKey(key).value<platform::Date>();
}

// Gives nullptr for null and for an object that is not a managed object, so callers test the
// result where the list could hold something else.
ManagedObjectPtr managed(const platform::ObjectPtr &object)
{
    return std::dynamic_pointer_cast<platform::ManagedObject>(object);
}

// A list of managed object pointers does not convert to a list of object pointers, though the
// single pointers do, so the elements are copied over one by one.
platform::ObjectList objectList(const platform::ManagedObjectList &objects)
{
    platform::ObjectList list;
    list.reserve(objects.size());
    for (const ManagedObjectPtr &object : objects)
        list.append(object);
    return list;
}

// Today at this moment, as "today" reads.
platform::Date today()
{
    return platform::Date::now();
}

// The object name is how buildPanel and updateEnabling find the button again, so it must stay
// fixed. The key is just the first text, which localisation replaces.
QPushButton *button(QWidget *parent, const QString &name, const QString &key)
{
    auto *result = new QPushButton(key, parent);
    result->setObjectName(name);
    return result;
}

} // namespace

MRTrainingPlanController *MRTrainingPlanController::sharedInstance()
{
    // Kept until exit, as the panel's state is.
    static MRTrainingPlanController *const shared = new MRTrainingPlanController(MRRunLogDataStore::sharedInstance());
    return shared;
}

MRTrainingPlanController::MRTrainingPlanController(const std::shared_ptr<MRRunLogDataStore> &store, QObject *parent)
    : QObject(parent)
    , _coreDataDelegate(store)
{
    // The order is fixed: awakeFromNib uses the controllers, tables and table models that
    // buildPanel makes.
    buildPanel();
    awakeFromNib();
    // Left empty, so that sortDescriptors() fills in its default on the first call.
    _trainingsplanSortDescriptors.clear();
}

MRTrainingPlanController::~MRTrainingPlanController()
{
    // Both delayed tasks are cancelled under the signatures that queue() gave them.
    for (const char *task : {"initUserInterface", "updateUserInterface"})
        HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature(QString::fromLatin1(task)));
    // Each removal pairs with an addObserver call in setupBindings. A key path added there needs
    // its line here as well, or the controller would keep an observer that no longer exists.
    if (_bound) {
        _weeksController->removeObserver(this, QStringLiteral("selectionIndexes"));
        _weeksController->removeObserver(this, QStringLiteral("arrangedObjects"));
        _weekUnitsController->removeObserver(this, QStringLiteral("arrangedObjects"));
        _weekUnitsController->removeObserver(this, QStringLiteral("selectionIndexes"));
        _planUnitsController->removeObserver(this, QStringLiteral("arrangedObjects"));
        _eventsController->removeObserver(this, QStringLiteral("selectionIndexes"));
    }
    // The models are children of the tables and go with the panel. They are unbound first, while
    // the controllers and the selection models they listen to still exist.
    for (TrainingPlanTableModel *model : _tableModels)
        model->unbind();
    // The panel is a window without a parent, so nothing else deletes it.
    delete _panel;
}

QString MRTrainingPlanController::localized(const QString &key) const
{
    return HVApplicationLocalizer::localize(key, NibName);
}

// ---- The panel ----

void MRTrainingPlanController::buildPanel()
{
    // The controllers start empty and have to exist before the table models, which take them as
    // their source.
    _weeksController = std::make_shared<platform::ArrayController>(platform::ObjectList());
    _weekUnitsController = std::make_shared<platform::ArrayController>(platform::ObjectList());
    _planUnitsController = std::make_shared<platform::ArrayController>(platform::ObjectList());
    _eventsController = std::make_shared<platform::ArrayController>(platform::ObjectList());
    _speedFormatter = SpeedFormatter::speedFormatter();

    _panel = new QWidget(nullptr, Qt::Tool);
    _panel->setObjectName(NibName);
    // Closing merely hides the window, because orderWindowFront shows the same widget again.
    _panel->setAttribute(Qt::WA_DeleteOnClose, false);
    // Until a week is chosen the title names the window; the week's figures join it then.
    _panel->setWindowTitle(QStringLiteral("panelTitle"));
    auto *layout = new QVBoxLayout(_panel);
    _tabView = new QTabWidget(_panel);
    layout->addWidget(_tabView);

    // Page 0: the weeks.
    auto *weeksPage = new QWidget;
    auto *weeks = new QVBoxLayout(weeksPage);
    auto *weekBar = new QHBoxLayout;
    weekBar->addWidget(button(weeksPage, QStringLiteral("previousWeek"), QStringLiteral("previousWeek")));
    _weekDateRangeField = new QLabel(weeksPage);
    _weekDateRangeField->setObjectName(QStringLiteral("weekDateRangeField"));
    _weekDateRangeField->setAlignment(Qt::AlignCenter);
    weekBar->addWidget(_weekDateRangeField, 1);
    _nextWeekButton = button(weeksPage, QStringLiteral("nextWeek"), QStringLiteral("nextWeek"));
    weekBar->addWidget(_nextWeekButton);
    weeks->addLayout(weekBar);
    auto *dateBar = new QHBoxLayout;
    _weekDateRangeCalendar = new QDateEdit(weeksPage);
    _weekDateRangeCalendar->setObjectName(QStringLiteral("weekDateRangeCalendar"));
    _weekDateRangeCalendar->setCalendarPopup(true);
    dateBar->addWidget(_weekDateRangeCalendar);
    dateBar->addWidget(button(weeksPage, QStringLiteral("today"), QStringLiteral("today")));
    dateBar->addStretch(1);
    dateBar->addWidget(button(weeksPage, QStringLiteral("deleteWeek"), QStringLiteral("deleteWeek")));
    weeks->addLayout(dateBar);
    _weekTableView = new QTableView(weeksPage);
    _weekTableView->setObjectName(QStringLiteral("weekTableView"));
    weeks->addWidget(_weekTableView, 2);
    auto *unitBar = new QHBoxLayout;
    unitBar->addWidget(button(weeksPage, QStringLiteral("addWeekUnit"), QStringLiteral("addWeekUnit")));
    unitBar->addWidget(button(weeksPage, QStringLiteral("deleteWeekUnit"), QStringLiteral("deleteWeekUnit")));
    unitBar->addStretch(1);
    unitBar->addWidget(button(weeksPage, QStringLiteral("olderEntry"), QStringLiteral("<")));
    unitBar->addWidget(button(weeksPage, QStringLiteral("copyFromDiary"), QStringLiteral("copyFromDiary")));
    unitBar->addWidget(button(weeksPage, QStringLiteral("newerEntry"), QStringLiteral(">")));
    weeks->addLayout(unitBar);
    auto *eventsTitle = new QLabel(QStringLiteral("events"), weeksPage);
    weeks->addWidget(eventsTitle);
    _eventsTableView = new QTableView(weeksPage);
    _eventsTableView->setObjectName(QStringLiteral("eventsTableView"));
    weeks->addWidget(_eventsTableView, 1);
    auto *eventBar = new QHBoxLayout;
    eventBar->addWidget(button(weeksPage, QStringLiteral("addEvent"), QStringLiteral("addEvent")));
    eventBar->addWidget(button(weeksPage, QStringLiteral("removeEvent"), QStringLiteral("removeEvent")));
    eventBar->addStretch(1);
    weeks->addLayout(eventBar);
    // The order of the two addTab calls fixes the page numbers. The enabling tests compare the
    // current index with WeeksPage, and initUserInterface switches to PlanPage.
    _tabView->addTab(weeksPage, QStringLiteral("weeksTab"));

    // Page 1: the plan.
    _planPane = new QWidget;
    auto *plan = new QVBoxLayout(_planPane);
    auto *startBar = new QHBoxLayout;
    startBar->addWidget(new QLabel(QStringLiteral("planStart"), _planPane));
    _planStartDate = new QDateEdit(_planPane);
    _planStartDate->setObjectName(QStringLiteral("planStartDate"));
    _planStartDate->setCalendarPopup(true);
    startBar->addWidget(_planStartDate);
    startBar->addStretch(1);
    startBar->addWidget(button(_planPane, QStringLiteral("start"), QStringLiteral("start")));
    plan->addLayout(startBar);
    _planTableView = new QTableView(_planPane);
    _planTableView->setObjectName(QStringLiteral("planTableView"));
    plan->addWidget(_planTableView, 1);
    auto *planBar = new QHBoxLayout;
    planBar->addWidget(button(_planPane, QStringLiteral("addWorkoutPlanUnit"), QStringLiteral("addWorkoutPlanUnit")));
    planBar->addWidget(button(_planPane, QStringLiteral("removeWorkoutPlanUnit"), QStringLiteral("removeWorkoutPlanUnit")));
    planBar->addStretch(1);
    plan->addLayout(planBar);
    _tabView->addTab(_planPane, QStringLiteral("planTab"));

    auto *saveBar = new QHBoxLayout;
    saveBar->addStretch(1);
    saveBar->addWidget(button(_panel, QStringLiteral("save"), QStringLiteral("save")));
    layout->addLayout(saveBar);

    // Each name must equal the object name of a button made above. A click runs the member
    // function with the button itself as the sender.
    const std::pair<const char *, void (MRTrainingPlanController::*)(QObject *)> actions[] = {
        {"previousWeek", &MRTrainingPlanController::selectPreviousWeek},
        {"nextWeek", &MRTrainingPlanController::next},
        {"today", &MRTrainingPlanController::selectToday},
        {"deleteWeek", &MRTrainingPlanController::deleteWeek},
        {"addWeekUnit", &MRTrainingPlanController::addWeekUnit},
        {"deleteWeekUnit", &MRTrainingPlanController::deleteWeekUnit},
        {"olderEntry", &MRTrainingPlanController::selectPreviousRunLogEntry},
        {"copyFromDiary", &MRTrainingPlanController::copyValuesFomRunLog},
        {"newerEntry", &MRTrainingPlanController::selectNextRunLogEntry},
        {"addEvent", &MRTrainingPlanController::addEvent},
        {"removeEvent", &MRTrainingPlanController::removeEvent},
        {"start", &MRTrainingPlanController::start},
        {"addWorkoutPlanUnit", &MRTrainingPlanController::addWorkoutPlanUnit},
        {"removeWorkoutPlanUnit", &MRTrainingPlanController::removeWorkoutPlanUnit},
        {"save", &MRTrainingPlanController::saveDocument},
    };
    for (const auto &[name, action] : actions) {
        QPushButton *target = buttonNamed(QString::fromLatin1(name));
        // A structured binding cannot be captured by its plain name before C++20, so the action is
        // copied into the lambda under the same name.
        connect(target, &QPushButton::clicked, this, [this, target, action = action] { (this->*action)(target); });
    }
    // Connected after both pages are in: adding the first page already changes the current index
    // and would otherwise run updateUserInterface on a half-built panel.
    connect(_tabView, &QTabWidget::currentChanged, this, [this](int index) { tabViewDidSelectTabViewItem(index); });
    // Noon places the moment well inside the chosen day. The guard skips the signal that
    // updateWeekDateRange causes when it sets the picker; without it, showing a week would start
    // another selection.
    connect(_weekDateRangeCalendar, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (!_updatingSelection)
            setSelectedWeekDate(platform::Date::fromDateTime(QDateTime(date, QTime(12, 0))));
    });
    // A new start date goes straight into the plan object. Existing weeks keep their dates, since
    // start() is what reads this value.
    connect(_planStartDate, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (!_updatingSelection && workoutPlan())
            workoutPlan()->setValueForKey(QVariant::fromValue(platform::Date::fromDateTime(QDateTime(date, QTime(12, 0)))),
                                          QStringLiteral("startDate"));
    });

    using Column = platform::ArrayControllerTableModel::Column;
    const std::shared_ptr<platform::Formatter> distance = LocalizedDistanceFormatter::localizedDistanceFormatter();
    const auto makeModel = [&](QTableView *table, const std::shared_ptr<platform::ArrayController> &controller,
                               QList<Column> columns) {
        // The column titles arrive as localisation keys and are translated here. An empty title
        // and "#" are kept as they are.
        for (Column &column : columns) {
            if (!column.title.isEmpty() && column.title != QLatin1String("#"))
                column.title = localized(column.title);
        }
        auto *model = new TrainingPlanTableModel(controller, columns, table);
        table->setModel(model);
        // The selection model has to be fetched after setModel, which gives the view a new one.
        model->bindSelection(table->selectionModel());
        // The list lets other methods reload the tables of one controller, and lets the destructor
        // unbind them all.
        _tableModels.append(model);
        return model;
    };
    auto *planModel = makeModel(_planTableView, _planUnitsController,
                                {{Number, QStringLiteral("#"), Number},
                                 {QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("title")},
                                 {Distance, QStringLiteral("distance"), Distance},
                                 {QStringLiteral("speed"), QStringLiteral("speed"), QStringLiteral("speed")},
                                 {QStringLiteral("increase"), QStringLiteral("increase"), QStringLiteral("increase")}});
    auto *weekModel = makeModel(_weekTableView, _weekUnitsController,
                                {{CompletionColumn, QString(), QStringLiteral("completed"), true},
                                 {Number, QStringLiteral("#"), Number},
                                 {QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("title")},
                                 {Distance, QStringLiteral("distance"), Distance},
                                 {QStringLiteral("speed"), QStringLiteral("speed"), QStringLiteral("speed")}});
    auto *eventsModel = makeModel(_eventsTableView, _eventsController,
                                  {{QStringLiteral("date"), QStringLiteral("date"), QStringLiteral("date")},
                                   {QStringLiteral("title"), QStringLiteral("eventTitle"), QStringLiteral("title")},
                                   {QStringLiteral("weeksUntil"), QStringLiteral("weeksUntil"), QStringLiteral("weeksUntil")}});
    for (TrainingPlanTableModel *model : {planModel, weekModel}) {
        model->setFormatter(Distance, distance);
        model->setFormatter(QStringLiteral("speed"), _speedFormatter);
        for (const char *key : {"title", "distance", "speed", "increase"})
            model->setEditable(QString::fromLatin1(key));
    }
    eventsModel->setFormatter(QStringLiteral("date"), LocalizedShortDateFormatter::localizedShortDateFormatter());
    eventsModel->setEditable(QStringLiteral("date"));
    eventsModel->setEditable(QStringLiteral("title"));
    // Just the two numbered tables can be reordered by dragging. Events are sorted by date, so a
    // dragged position would have no number to be kept in.
    for (QTableView *table : {_planTableView, _weekTableView}) {
        // The cast holds because makeModel gave both tables a TrainingPlanTableModel.
        auto *model = static_cast<TrainingPlanTableModel *>(table->model());
        model->writeRows = [this, table](const QList<int> &rows) {
            auto *data = new QMimeData;
            tableViewWriteRowsToPasteboard(table, rows, data);
            return data;
        };
        // A drop passes two stages: tableViewValidateDrop decides whether the table takes rows at
        // all, then tableViewAcceptDrop checks the data and moves the row. The row is copied
        // because the first stage takes a pointer it could change.
        model->acceptDrop = [this, table](const QMimeData *data, int row) {
            int target = row;
            if (tableViewValidateDrop(table, &target) != Qt::MoveAction)
                return false;
            return tableViewAcceptDrop(table, data, target);
        };
        table->setDragEnabled(true);
        table->setAcceptDrops(true);
        table->setDropIndicatorShown(true);
        table->setDragDropMode(QAbstractItemView::DragDrop);
        table->setDefaultDropAction(Qt::MoveAction);
    }
    _panel->resize(560, 520);
}

QPushButton *MRTrainingPlanController::buttonNamed(const QString &name) const
{
    return _panel ? _panel->findChild<QPushButton *>(name) : nullptr;
}

void MRTrainingPlanController::awakeFromNib()
{
    setupLocalisation();
    // The observers are in place before reloadContent fills the controllers, so the first load
    // already passes through the numbering and the refresh of the window.
    setupBindings();
    const QList<platform::SortDescriptor> byNumber{platform::SortDescriptor(Number, true)};
    // Weeks and units are shown by ascending number. previousWeekForWeek and reorderManagedObjects
    // depend on this order.
    _weeksController->setSortDescriptors(byNumber);
    _weekUnitsController->setSortDescriptors(byNumber);
    _planUnitsController->setSortDescriptors(byNumber);
    _eventsController->setSortDescriptors({platform::SortDescriptor(QStringLiteral("date"), true)});
    for (QTableView *table : {_planTableView, _weekTableView, _eventsTableView})
        setupTableViewAttributes(table);
    QFont small = _planStartDate->font();
    small.setPointSizeF(11);
    _planStartDate->setFont(small);
    _planStartDate->adjustSize();
    // The completion column was given an empty title in buildPanel; its header gets the check mark
    // here.
    _weekTableView->model()->setHeaderData(0, Qt::Horizontal, QStringLiteral("✓"));
    // Without a store the window still exists, but its tables stay empty.
    if (!managedObjectContext())
        return;
    // Old paces are converted before the tables are filled, so the first display already shows
    // speeds.
    upgradeData();
    workoutPlan();
    reloadContent();
}

void MRTrainingPlanController::setupLocalisation()
{
    HVApplicationLocalizer::localizeWindow(_panel, NibName, &platform::Bundle::main());
    _tabView->setTabText(WeeksPage, localized(QStringLiteral("weeksTab")));
    _tabView->setTabText(PlanPage, localized(QStringLiteral("planTab")));
}

void MRTrainingPlanController::setupTableViewAttributes(QTableView *tableView)
{
    QFont font = tableView->font();
    font.setPointSizeF(11.0);
    tableView->setFont(font);
    tableView->horizontalHeader()->setFont(font);
    tableView->verticalHeader()->hide();
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The workout's name takes the room the numbers leave.
    QHeaderView *header = tableView->horizontalHeader();
    // Otherwise the last column would stretch as well and share the spare width with the title.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    const auto *model = static_cast<const platform::ArrayControllerTableModel *>(tableView->model());
    // A negative result means that the table has no title column; every section then keeps the
    // width of its contents.
    const int title = model->columnWithIdentifier(QStringLiteral("title"));
    if (title >= 0)
        header->setSectionResizeMode(title, QHeaderView::Stretch);
    tableView->resizeColumnsToContents();
}

// From here on the controllers drive the window. Events are watched for their selection alone, as
// they carry no numbers to keep in order.
void MRTrainingPlanController::setupBindings()
{
    _weeksController->addObserver(this, QStringLiteral("selectionIndexes"), platform::KeyValueObservingOptionNew);
    _weeksController->addObserver(this, QStringLiteral("arrangedObjects"), platform::KeyValueObservingOptionNew);
    _weekUnitsController->addObserver(this, QStringLiteral("arrangedObjects"), platform::KeyValueObservingOptionNew);
    _weekUnitsController->addObserver(this, QStringLiteral("selectionIndexes"), platform::KeyValueObservingOptionNew);
    _planUnitsController->addObserver(this, QStringLiteral("arrangedObjects"), platform::KeyValueObservingOptionNew);
    _eventsController->addObserver(this, QStringLiteral("selectionIndexes"), platform::KeyValueObservingOptionNew);
    // Tells the destructor that there are observers to remove.
    _bound = true;
}

void MRTrainingPlanController::teardownBindings()
{
    // Writes a trace line and nothing more: the observers stay until the destructor, so a closed
    // panel goes on following its controllers and is current when shown again.
    HVTrace(QStringLiteral("teardownBindings for %1 with panel %2").arg(QString::number(quintptr(this), 16), NibName));
}

void MRTrainingPlanController::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                                      const platform::KeyValueChange &, void *)
{
    // The units are reloaded before the interface is refreshed, because updateEnabling looks at
    // the selection among the units of the newly chosen week.
    if (object == _weeksController.get() && keyPath == QLatin1String("selectionIndexes")) {
        reloadWeekUnits();
        if (const ManagedObjectPtr week = _weeksController->selectedObjects().isEmpty()
                                              ? nullptr
                                              : managed(_weeksController->selectedObjects().last()))
            _selectedWeekDate = dateOf(week, DateFrom);
        updateUserInterface();
    } else if (keyPath == QLatin1String("arrangedObjects")) {
        // Renumbering can set the sort descriptors and so may lead back here. The second pass
        // finds the numbers already given, which ends the chain.
        if (object == _weeksController.get())
            reorderManagedObjects(_weeksController);
        else if (object == _weekUnitsController.get())
            reorderManagedObjects(_weekUnitsController);
        else if (object == _planUnitsController.get())
            reorderManagedObjects(_planUnitsController);
    } else if (object == _weekUnitsController.get()) {
        // A change of arranged objects was caught by the branch above, so what arrives here is a
        // new selection among the week's units.
        updateEnabling();
    } else if (object == _eventsController.get()) {
        recalculateEventWeeksOffsets();
    }
}

QString MRTrainingPlanController::taskSignature(const QString &task) const
{
    // The address of this object is part of the signature, so cancelling touches no task of
    // another instance.
    return QStringLiteral("%1_%2").arg(quintptr(this), 0, 16).arg(task);
}

void MRTrainingPlanController::queue(const QString &task, double delay, void (MRTrainingPlanController::*work)())
{
    // The delay can outlast the controller. QPointer then reads as null and the task does nothing.
    const QPointer<MRTrainingPlanController> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(task), delay, [weakSelf, work] {
        if (weakSelf)
            (weakSelf.data()->*work)();
    });
}

void MRTrainingPlanController::orderWindowFront(QObject *)
{
    // A position is chosen just for a window that is hidden and has none yet. WA_Moved marks a
    // widget with an explicit position, so a window the user has moved reopens where it was.
    if (!_panel->isVisible() && !_panel->testAttribute(Qt::WA_Moved))
        platform::WindowFrame::placeNewWindow(_panel);
    _panel->show();
    _panel->raise();
    _panel->activateWindow();
    queue(QStringLiteral("initUserInterface"), 0.1, &MRTrainingPlanController::initUserInterface);
}

void MRTrainingPlanController::initUserInterface()
{
    // With no week selected the plan page comes up, since its start button makes the first week.
    if (selectedWeek())
        selectToday(nullptr);
    else
        _tabView->setCurrentIndex(PlanPage);
}

void MRTrainingPlanController::windowWillClose()
{
    teardownBindings();
}

platform::UndoManager *MRTrainingPlanController::windowWillReturnUndoManager()
{
    const auto context = managedObjectContext();
    return context ? context->undoManager() : nullptr;
}

void MRTrainingPlanController::tabViewDidSelectTabViewItem(int)
{
    // The page counts in the enabling tests: the previous, next and delete commands for weeks work
    // on the weeks page only.
    updateUserInterface();
}

// ---- Store ----

std::shared_ptr<platform::ManagedObjectContext> MRTrainingPlanController::managedObjectContext()
{
    return _coreDataDelegate ? _coreDataDelegate->managedObjectContext() : nullptr;
}

ManagedObjectPtr MRTrainingPlanController::insert(const QString &entity)
{
    const auto context = managedObjectContext();
    // The failure is reported and nullptr returned, so a caller that uses the result needs an open
    // context first.
    if (!context) {
        hvdebug::fail(HV_CHECK_SITE(true), "managedObjectContext is nil");
        return nullptr;
    }
    return context->insertNewObjectForEntityForName(entity);
}

platform::ManagedObjectPtr MRTrainingPlanController::workoutPlan()
{
    // The plan is cached, but one that has been deleted since is looked up again.
    if (_workoutPlan && !_workoutPlan->isDeleted())
        return _workoutPlan;
    const auto context = managedObjectContext();
    if (!context) {
        hvdebug::fail(HV_CHECK_SITE(true), "managedObjectContext is nil");
        return nullptr;
    }
    const std::optional<platform::FetchRequest> request =
        context->persistentStoreCoordinator()->managedObjectModel()->fetchRequestTemplateForName(
            MRRunLogDataStore::AllWorkoutPlansTemplate);
    const platform::ManagedObjectList plans = request ? context->fetchObjects(*request) : platform::ManagedObjectList();
    // If the store holds several plans, the last one fetched is used.
    if (!plans.isEmpty()) {
        _workoutPlan = plans.last();
    } else {
        // Reading the plan can therefore change the store: with no plan found, and also with no
        // request template, one is inserted that starts today.
        _workoutPlan = context->insertNewObjectForEntityForName(QStringLiteral("WorkoutPlan"));
        _workoutPlan->setValueForKey(QVariant::fromValue(today()), QStringLiteral("startDate"));
    }
    return _workoutPlan;
}

platform::ManagedObjectList MRTrainingPlanController::workoutPlanUnits()
{
    const ManagedObjectPtr plan = workoutPlan();
    return plan ? plan->objectsForKey(Units) : platform::ManagedObjectList();
}

const QList<platform::SortDescriptor> &MRTrainingPlanController::sortDescriptors()
{
    // The default is descending by number, made on first use. The controllers do not use this
    // list; they get ascending descriptors in awakeFromNib.
    if (_trainingsplanSortDescriptors.isEmpty())
        _trainingsplanSortDescriptors = {platform::SortDescriptor(Number, false)};
    return _trainingsplanSortDescriptors;
}

void MRTrainingPlanController::reloadContent()
{
    reloadPlanUnits();
    reloadWeeks();
    reloadEvents();
    // setDate emits dateChanged, whose handler would write the start date back to the plan with
    // its time of day changed to noon.
    _updatingSelection = true;
    if (const auto start = dateOf(workoutPlan(), QStringLiteral("startDate")))
        _planStartDate->setDate(MRKitAdditions::calendarDate(*start).date());
    _updatingSelection = false;
}

void MRTrainingPlanController::reloadWeeks()
{
    const auto context = managedObjectContext();
    const platform::ObjectList weeks =
        context ? objectList(context->fetchObjects(platform::FetchRequest(QStringLiteral("Week")))) : platform::ObjectList();
    // The selection is read before the content is replaced and set again afterwards, so a reload
    // leaves the user on the same week.
    const platform::ObjectList selected = _weeksController->selectedObjects();
    _weeksController->setContent(weeks);
    _weeksController->setSelectedObjects(selected);
}

void MRTrainingPlanController::reloadWeekUnits()
{
    const platform::ObjectList selected = _weeksController->selectedObjects();
    const ManagedObjectPtr week = selected.isEmpty() ? nullptr : managed(selected.last());
    // A week that is deleted but still selected counts as no week, which empties the unit table
    // and avoids reading its relationship.
    _weekUnitsController->setContent(week && !week->isDeleted() ? objectList(week->objectsForKey(Units)) : platform::ObjectList());
}

void MRTrainingPlanController::reloadPlanUnits()
{
    _planUnitsController->setContent(objectList(workoutPlanUnits()));
}

void MRTrainingPlanController::reloadEvents()
{
    const auto context = managedObjectContext();
    _eventsController->setContent(
        context ? objectList(context->fetchObjects(platform::FetchRequest(QStringLiteral("Event")))) : platform::ObjectList());
    // The week offsets are worked out anew after each load, because they depend on today's date as
    // well as on the event.
    recalculateEventWeeksOffsets();
}

// ---- Selection ----

platform::ManagedObjectPtr MRTrainingPlanController::selectedWeek()
{
    // Of several selected weeks the last one counts, as in reloadWeekUnits and
    // updateUserInterface. With none selected the arranged weeks are written to the trace.
    const platform::ObjectList selected = _weeksController->selectedObjects();
    if (selected.isEmpty()) {
        QStringList content;
        for (const auto &week : _weeksController->arrangedObjects())
            content.append(week->description());
        HVTrace(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(Q_FUNC_INFO), QString::number(quintptr(this), 16),
                                              content.join(QStringLiteral(", "))));
        return nullptr;
    }
    return managed(selected.last());
}

platform::ManagedObjectPtr MRTrainingPlanController::selectedWeekUnit()
{
    const platform::ObjectList selected = _weekUnitsController->selectedObjects();
    return selected.isEmpty() ? nullptr : managed(selected.last());
}

void MRTrainingPlanController::selectWeek(const platform::ManagedObjectPtr &week)
{
    // A null week clears the selection.
    _weeksController->setSelectedObjects(week ? platform::ObjectList{week} : platform::ObjectList());
}

platform::Date MRTrainingPlanController::selectedWeekDate()
{
    // canRemove serves here as the test for a selection; without one the answer is today.
    if (!_weeksController->canRemove())
        return today();
    return dateOf(selectedWeek(), DateFrom).value_or(today());
}

void MRTrainingPlanController::setSelectedWeekDate(const std::optional<platform::Date> &date)
{
    // Without a selected week nothing happens, so selectToday selects the first week before it
    // calls this.
    if (!date || !_weeksController->canRemove())
        return;
    // A Wednesday and the Friday after it lead to the same target, since both are taken back to
    // the first day of their week.
    const platform::Date target = MRKitAdditions::firstDayOfWeek(*date);
    const platform::ObjectList weeks = _weeksController->content().value_or(platform::ObjectList());
    ManagedObjectPtr last;
    for (const platform::ObjectPtr &object : weeks) {
        last = managed(object);
        const auto from = dateOf(last, DateFrom);
        // A margin of less than one day (86400 seconds) accepts a start that a clock change has
        // moved by an hour, 3600 seconds. The neighbouring weeks are seven days away and cannot
        // match.
        if (from && std::fabs(from->timeIntervalSinceDate(target)) < 86400) {
            selectWeek(last);
            return;
        }
    }
    // No week covers the date: the last one in the content is selected, and the beep tells the
    // user that it is not the week asked for.
    selectWeek(last);
    platform::Application::beep();
}

void MRTrainingPlanController::selectToday(QObject *)
{
    // With no weeks there is nothing to fall back on, so the selection is cleared and the beep is
    // the whole answer.
    if (_weeksController->arrangedObjects().isEmpty()) {
        _weeksController->setSelectionIndexes({});
        platform::Application::beep();
        return;
    }
    if (!_weeksController->canRemove())
        _weeksController->setSelectionIndexes({0});
    setSelectedWeekDate(today());
}

void MRTrainingPlanController::selectPreviousWeek(QObject *)
{
    const platform::IndexList selection = _weeksController->selectionIndexes();
    // With several weeks selected the step starts from the first of them; at index 0 the selection
    // stays.
    if (!selection.isEmpty() && selection.first() > 0)
        _weeksController->setSelectionIndexes({selection.first() - 1});
}

// ---- Enabling ----

bool MRTrainingPlanController::canSelectPreviousWeek()
{
    const platform::IndexList selection = _weeksController->selectionIndexes();
    return !selection.isEmpty() && selection.first() > 0 && _tabView->currentIndex() == WeeksPage;
}

bool MRTrainingPlanController::canSelectNextWeek()
{
    const platform::IndexList selection = _weeksController->selectionIndexes();
    // With five weeks and index 3 selected, 4 < 5 means a later week exists. At index 4 the test
    // fails, and next() would make a new week.
    const bool laterWeek = !selection.isEmpty() && selection.last() + 1 < _weeksController->arrangedObjects().size();
    // The question has a side effect: it also labels the button, which moves on to an existing
    // week or creates one. updateEnabling relies on this to keep the text current.
    _nextWeekButton->setText(localized(laterWeek ? QStringLiteral("nextWeek") : QStringLiteral("newWeek")));
    return !selection.isEmpty() && _tabView->currentIndex() == WeeksPage &&
           !_weeksController->selectedObjects().isEmpty();
}

bool MRTrainingPlanController::canDeleteWeek()
{
    const platform::IndexList selection = _weeksController->selectionIndexes();
    // Only the last week can be deleted, so no gap opens in the chain of weeks that next() and
    // averageKilometersForCycleForUnit build on. With five weeks, index 4 passes as 5 >= 5.
    return !selection.isEmpty() && selection.last() + 1 >= _weeksController->arrangedObjects().size() &&
           _tabView->currentIndex() == WeeksPage;
}

bool MRTrainingPlanController::canDeleteWeekUnit()
{
    const platform::ObjectList selected = _weekUnitsController->selectedObjects();
    // A unit that comes from the plan cannot be deleted from a week; one added by hand has no plan
    // unit and can.
    return selected.size() == 1 && !hasValue(managed(selected.first()), PlanUnit);
}

void MRTrainingPlanController::updateEnabling()
{
    buttonNamed(QStringLiteral("previousWeek"))->setEnabled(canSelectPreviousWeek());
    _nextWeekButton->setEnabled(canSelectNextWeek());
    buttonNamed(QStringLiteral("deleteWeek"))->setEnabled(canDeleteWeek());
    buttonNamed(QStringLiteral("deleteWeekUnit"))->setEnabled(canDeleteWeekUnit());
    // A new unit needs a week to belong to, whichever page is in front.
    buttonNamed(QStringLiteral("addWeekUnit"))->setEnabled(!_weeksController->selectedObjects().isEmpty());
}

void MRTrainingPlanController::updateUserInterface()
{
    updateEnabling();
    const ManagedObjectPtr week = _weeksController->selectedObjects().isEmpty()
                                      ? nullptr
                                      : managed(_weeksController->selectedObjects().last());
    // The buttons are already up to date here. Without a week the title keeps its last text.
    if (!week || _weeksController->arrangedObjects().isEmpty())
        return;
    // Weeks made by start() and next() carry a plan week number; one without it is reported and
    // leaves the title alone.
    if (!hasValue(week, PlanWeek)) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for week");
        return;
    }
    const QString distanceForWeekString = LocalizedDistanceFormatter::sharedFormatter()->stringFromFloat(kilometersForWeek(week));
    if (distanceForWeekString.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for distanceForWeekString");
        return;
    }
    // Each arg call fills the lowest placeholder left, so the localised text needs five, in this
    // order: the word for week, the plan week, the number of weeks, the cycle in percent and the
    // distance. A cycle factor of 1.2 appears as 120.
    _panel->setWindowTitle(localized(QStringLiteral("windowTitle"))
                               .arg(localized(QStringLiteral("week")))
                               .arg(qint64(number(week, PlanWeek)))
                               .arg(_weeksController->arrangedObjects().size())
                               .arg(number(week, Cycle) * 100, 0, 'f', 0)
                               .arg(distanceForWeekString));
    updateWeekDateRange();
}

void MRTrainingPlanController::updateWeekDateRange()
{
    const auto from = dateOf(selectedWeek(), DateFrom);
    if (!from)
        return;
    // 518400 seconds are six days of 86400, so the label names the first and the last day of the
    // week, such as the 3rd and the 9th.
    const platform::Date to = from->addingTimeInterval(518400);
    _weekDateRangeField->setText(QStringLiteral("%1 - %2").arg(LocalizedShortDateFormatter::stringWithShortDateFormatForDate(*from),
                                                               LocalizedShortDateFormatter::stringWithShortDateFormatForDate(to)));
    // Setting the picker emits dateChanged, which would otherwise select the week once more.
    _updatingSelection = true;
    const QDate monday = MRKitAdditions::calendarDate(*from).date();
    _weekDateRangeCalendar->setDate(monday);
    // The picker shows the whole week as its range: the six days after the Monday are marked too.
    if (QCalendarWidget *calendar = _weekDateRangeCalendar->calendarWidget()) {
        // A null date clears all earlier formats, so the days of the week shown before lose their
        // mark.
        calendar->setDateTextFormat(QDate(), QTextCharFormat());
        QTextCharFormat inWeek;
        inWeek.setBackground(_panel->palette().color(QPalette::Highlight).lighter(160));
        // The days 0 to 6 pass, as 6 * 86400 is exactly 518400; that makes seven marked days.
        for (int day = 0; day * 86400 <= 518400; ++day)
            calendar->setDateTextFormat(monday.addDays(day), inWeek);
    }
    _updatingSelection = false;
}

// ---- Weeks ----

double MRTrainingPlanController::kilometersForWeek(const platform::ManagedObjectPtr &week) const
{
    double sum = 0;
    if (week) {
        // Planned and run distances share one key, because copyValuesFomRunLog overwrites the
        // planned value. The sum therefore mixes both, and a unit without a distance adds 0.
        for (const ManagedObjectPtr &unit : week->objectsForKey(Units))
            sum += number(unit, Distance);
    }
    return sum;
}

platform::ManagedObjectPtr MRTrainingPlanController::previousWeekForWeek(const platform::ManagedObjectPtr &week) const
{
    if (!week)
        return nullptr;
    const platform::ObjectList weeks = _weeksController->arrangedObjects();
    const qsizetype index = weeks.indexOf(week);
    // The first week, at index 0, and a week not in the list, at -1, both give nullptr, which ends
    // the walk back through a cycle.
    return index > 0 ? managed(weeks.at(index - 1)) : nullptr;
}

platform::ManagedObjectPtr MRTrainingPlanController::sameUnit(const platform::ManagedObjectPtr &unit,
                                                               const platform::ManagedObjectPtr &week) const
{
    if (!unit || !week)
        return nullptr;
    // Units of different weeks belong together if they point to the same plan unit; title and
    // number play no part. A unit added by hand has no plan unit and so has no counterpart.
    const platform::ObjectPtr planUnit = platform::objectFromVariant(unit->valueForKey(PlanUnit));
    if (!planUnit)
        return nullptr;
    for (const ManagedObjectPtr &candidate : week->objectsForKey(Units)) {
        if (platform::objectFromVariant(candidate->valueForKey(PlanUnit)) == planUnit)
            return candidate;
    }
    return nullptr;
}

bool MRTrainingPlanController::dbgCheckPlanUnitsForWeek(const platform::ManagedObjectPtr &week) const
{
    bool complete = true;
    if (!week)
        return complete;
    for (const ManagedObjectPtr &unit : week->objectsForKey(Units)) {
        // This is a diagnostic: each unit without a plan unit is traced, those added by hand
        // included. next() calls it for the trace and goes on whatever the result.
        if (!hasValue(unit, PlanUnit)) {
            HVTrace(QStringLiteral("inverse to-many relationship broken: %1").arg(unit->description()));
            complete = false;
        }
    }
    return complete;
}

double MRTrainingPlanController::averageKilometersForCycleForUnit(const platform::ManagedObjectPtr &unit,
                                                                  const platform::ManagedObjectPtr &week) const
{
    if (!unit || !week)
        return 0;
    double sum = 0;
    int count = 0;
    // Walks back from the given week to the one that opened the cycle and averages the unit's
    // distance over the weeks on the way.
    for (ManagedObjectPtr current = week; current; current = previousWeekForWeek(current)) {
        const ManagedObjectPtr same = sameUnit(unit, current);
        // A week without this unit ends the walk, so weeks further back do not count even if they
        // have it.
        if (!same)
            break;
        const bool completed = same->valueForKey(QStringLiteral("completed")).toBool();
        const ManagedObjectPtr planUnit = managed(platform::objectFromVariant(same->valueForKey(PlanUnit)));
        const double done = completed ? number(same, Distance) : 0;
        // The larger of the distance run and the planned share counts; an uncompleted unit counts
        // with its share. For a plan of 10 km, a week at 1.2 with 13 km run gives max(13, 12) = 13
        // and an uncompleted week at 1.0 gives 10, so the average is 11.5.
        sum += std::max(done, number(planUnit, Distance) * number(current, Cycle));
        ++count;
        // A cycle factor of exactly 1.0 opens a cycle.
        if (number(current, Cycle) == 1.0)
            break;
    }
    // The count is 0 if the very first week has no such unit.
    return count > 0 ? sum / count : 0;
}

void MRTrainingPlanController::start(QObject *)
{
    const auto context = managedObjectContext();
    const ManagedObjectPtr plan = workoutPlan();
    if (!context || !plan)
        return;
    // Starting the plan discards all existing weeks, with no question asked here.
    for (const platform::ObjectPtr &week : _weeksController->content().value_or(platform::ObjectList()))
        context->deleteObject(managed(week));
    // The deletions are carried out before the new week is inserted, so that the old weeks are
    // gone when reloadWeeks fetches.
    context->processPendingChanges();

    const ManagedObjectPtr week = insert(QStringLiteral("Week"));
    week->setValueForKey(1, PlanWeek);
    // The factor 1.0 marks this week as the opening of a cycle, where the averaging stops.
    week->setValueForKey(1.0, Cycle);
    week->setValueForKey(1, Number);
    const platform::Date start = dateOf(plan, QStringLiteral("startDate")).value_or(today());
    // A start date in the middle of a week is taken back to its first day, which
    // setSelectedWeekDate expects when it compares dates.
    week->setValueForKey(QVariant::fromValue(MRKitAdditions::firstDayOfWeek(start)), DateFrom);
    for (const platform::ObjectPtr &object : _planUnitsController->arrangedObjects()) {
        const ManagedObjectPtr planUnit = managed(object);
        const ManagedObjectPtr unit = insert(QStringLiteral("WeekUnit"));
        // The distance is copied unscaled, as the first week has the factor 1.0.
        for (const char *key : {"number", "title", "distance", "speed", "daysOfWeek"})
            unit->setValueForKey(planUnit->valueForKey(QString::fromLatin1(key)), QString::fromLatin1(key));
        // The link to the plan unit lets sameUnit recognise the unit in other weeks. It also bars
        // the unit from deletion by hand.
        unit->setValueForKey(platform::toVariant(planUnit), PlanUnit);
        week->addObject(unit, Units);
    }
    context->processPendingChanges();
    // The week has to be in the controller's content before it can be selected.
    reloadWeeks();
    selectWeek(week);
    _tabView->setCurrentIndex(WeeksPage);
    queue(QStringLiteral("updateUserInterface"), 1.0, &MRTrainingPlanController::updateUserInterface);
}

void MRTrainingPlanController::next(QObject *)
{
    if (!canSelectNextWeek())
        return;
    const platform::IndexList selection = _weeksController->selectionIndexes();
    const qsizetype index = selection.last();
    const platform::ObjectList weeks = _weeksController->arrangedObjects();
    // A later week exists, so the command just moves the selection. The rest of the method runs on
    // the last week alone and appends a new one.
    if (index + 1 < weeks.size()) {
        _weeksController->setSelectionIndexes({index + 1});
        return;
    }
    const ManagedObjectPtr lastWeek = selectedWeek();
    if (!lastWeek) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for lastWeek != nil");
        return;
    }
    const auto context = managedObjectContext();
    dbgCheckPlanUnitsForWeek(lastWeek);
    const ManagedObjectPtr week = insert(QStringLiteral("Week"));
    week->setValueForKey(qint64(number(lastWeek, PlanWeek)) + 1, PlanWeek);
    // The new week is numbered one above the count, so it sorts to the end: after four weeks it
    // gets 5.
    week->setValueForKey(weeks.size() + 1, Number);
    const platform::Date lastDate = dateOf(lastWeek, DateFrom).value_or(today());
    // A fixed number of seconds is added, so the start can drift by an hour over a clock change;
    // the one-day margin in setSelectedWeekDate absorbs that.
    const platform::Date newDate = lastDate.addingTimeInterval(WeekSeconds);
    week->setValueForKey(QVariant::fromValue(newDate), DateFrom);
    HVTrace(QStringLiteral("lastWeek: %1 > newWeek: %2")
                .arg(lastDate.toDateTime().toString(Qt::ISODate), newDate.toDateTime().toString(Qt::ISODate)));
    // Rounded to tenths: 1.0 + 0.2 + 0.2 must land on the factor that opens the next cycle.
    double cycle = std::round((number(lastWeek, Cycle) + 0.2) * 10) / 10;
    // The factors run 1.0, 1.2, 0.8 and then 1.0 again: 1.2 + 0.2 gives 1.4, which exceeds 1.3 and
    // falls back to 0.8, the easy week before the next cycle.
    if (cycle > 1.3)
        cycle = 0.8;
    week->setValueForKey(cycle, Cycle);
    for (const ManagedObjectPtr &lastUnit : lastWeek->objectsForKey(Units)) {
        const ManagedObjectPtr planUnit = managed(platform::objectFromVariant(lastUnit->valueForKey(PlanUnit)));
        // A unit the user added by hand to one week is not carried on.
        if (!planUnit)
            continue;
        const ManagedObjectPtr unit = insert(QStringLiteral("WeekUnit"));
        // The distance is not among the copied keys; it is worked out below from the weeks already
        // done.
        for (const char *key : {"number", "title", "duration", "speed", "daysOfWeek"})
            unit->setValueForKey(planUnit->valueForKey(QString::fromLatin1(key)), QString::fromLatin1(key));
        unit->setValueForKey(platform::toVariant(planUnit), PlanUnit);
        // The average is taken from the previous week backwards. The new week has no part in it.
        const double average = averageKilometersForCycleForUnit(lastUnit, lastWeek);
        HVTrace(QStringLiteral("averageKilometersForCycleForUnit: %1").arg(average, 0, 'f', 6));
        // The plan's increase applies when a cycle opens; the other weeks scale by their factor.
        // For 10 km with 5 percent increase and nothing run beyond the plan, the week at 1.2 gets
        // 10 * 1.2 = 12, the week at 0.8 gets 11 * 0.8 = 8.8, and the next opening week gets (8 +
        // 12 + 10) / 3 * 1.05 = 10.5.
        const double factor = cycle == 1.0 ? 1 + number(planUnit, QStringLiteral("increase")) / 100 : cycle;
        unit->setValueForKey(average * factor, Distance);
        week->addObject(unit, Units);
    }
    context->processPendingChanges();
    reloadWeeks();
    selectWeek(week);
}

void MRTrainingPlanController::deleteWeek(QObject *)
{
    if (!canDeleteWeek())
        return;
    const ManagedObjectPtr week = selectedWeek();
    // The index is read before the deletion, as the reload changes the selection.
    const qsizetype index = _weeksController->selectionIndexes().last();
    managedObjectContext()->deleteObject(week);
    managedObjectContext()->processPendingChanges();
    reloadWeeks();
    // The week before becomes the selected one. At index 0 the deleted week was the only one, and
    // nothing is left to select.
    if (index > 0)
        _weeksController->setSelectionIndexes({index - 1});
}

void MRTrainingPlanController::addWeekUnit(QObject *)
{
    const ManagedObjectPtr week = selectedWeek();
    if (!week)
        return;
    // The unit gets neither a number nor a plan unit here. reorderManagedObjects numbers it, and
    // the missing plan unit means that next() does not carry it into later weeks.
    const ManagedObjectPtr unit = insert(QStringLiteral("WeekUnit"));
    week->addObject(unit, Units);
    reloadWeekUnits();
    // The new unit can be selected only after the reload has put it into the controller's content.
    _weekUnitsController->setSelectedObjects({unit});
}

void MRTrainingPlanController::deleteWeekUnit(QObject *)
{
    if (!canDeleteWeekUnit())
        return;
    managedObjectContext()->deleteObject(selectedWeekUnit());
    // Pending changes are processed first, so the week's relationship no longer lists the unit
    // when reloadWeekUnits reads it.
    managedObjectContext()->processPendingChanges();
    reloadWeekUnits();
}

void MRTrainingPlanController::addWorkoutPlanUnit(QObject *)
{
    const ManagedObjectPtr plan = workoutPlan();
    if (!plan) {
        hvdebug::fail(HV_CHECK_SITE(true), "workoutPlan must not be nil");
        return;
    }
    const ManagedObjectPtr unit = insert(QStringLiteral("WorkoutPlanUnit"));
    // Setting the unit's side of the relationship is enough: reloadPlanUnits reads the plan's
    // units, where the store's inverse has added it.
    unit->setValueForKey(platform::toVariant(plan), QStringLiteral("workoutPlan"));
    reloadPlanUnits();
    _planUnitsController->setSelectedObjects({unit});
}

void MRTrainingPlanController::removeWorkoutPlanUnit(QObject *)
{
    const platform::ObjectList selected = _planUnitsController->selectedObjects();
    if (selected.isEmpty())
        return;
    // Works on a copy of the selection, so the loop is not disturbed if the controller changes in
    // the meantime.
    for (const platform::ObjectPtr &unit : selected)
        managedObjectContext()->deleteObject(managed(unit));
    managedObjectContext()->processPendingChanges();
    reloadPlanUnits();
}

void MRTrainingPlanController::addEvent(QObject *)
{
    const ManagedObjectPtr event = insert(QStringLiteral("Event"));
    // An event dated now counts as lying ahead, so it shows one week until the user changes the
    // date.
    event->setValueForKey(QVariant::fromValue(today()), QStringLiteral("date"));
    reloadEvents();
    _eventsController->setSelectedObjects({event});
}

void MRTrainingPlanController::removeEvent(QObject *)
{
    const platform::ObjectList selected = _eventsController->selectedObjects();
    for (const platform::ObjectPtr &event : selected)
        managedObjectContext()->deleteObject(managed(event));
    managedObjectContext()->processPendingChanges();
    reloadEvents();
}

void MRTrainingPlanController::saveDocument(QObject *)
{
    if (_coreDataDelegate)
        _coreDataDelegate->saveManagedObjectContext();
}

// ---- Numbers and moves ----

void MRTrainingPlanController::reorderManagedObjects(const std::shared_ptr<platform::ArrayController> &controller)
{
    if (!controller)
        return;
    // Makes the numbers run from 1 without gaps in the order shown: rows numbered 1, 2 and 4
    // become 1, 2 and 3.
    const platform::ObjectList arranged = controller->arrangedObjects();
    qint64 counter = 0;
    bool unnumbered = false;
    for (const platform::ObjectPtr &object : arranged) {
        const ManagedObjectPtr item = managed(object);
        if (!item)
            continue;
        const qint64 present = qint64(number(item, Number));
        // An item whose number is unset or 0 is new. It is left out of the count, so it does not
        // push the numbered rows along.
        if (hasValue(item, Number) && present != 0) {
            ++counter;
            // Only a number that differs is written, which spares the store changes that change
            // nothing.
            if (present != counter)
                item->setValueForKey(counter, Number);
        } else {
            // A new row gets the row count as its number: beside rows 1 and 2 it becomes 3 and
            // moves to the end, even if the missing number had sorted it to the top.
            item->setValueForKey(arranged.size(), Number);
            unnumbered = true;
        }
    }
    // Setting the descriptors again makes the controller sort by the numbers just given.
    if (unnumbered)
        controller->setSortDescriptors({platform::SortDescriptor(Number, true)});
    // The numbers were written past the table models, so the rows of this controller are reloaded.
    // No table shows the weeks, and for them the loop finds nothing.
    for (TrainingPlanTableModel *model : _tableModels) {
        if (model->arrayController() == controller)
            model->reloadRows();
    }
}

std::shared_ptr<platform::ArrayController> MRTrainingPlanController::controllerForTable(QTableView *tableView) const
{
    if (tableView == _weekTableView)
        return _weekUnitsController;
    if (tableView == _planTableView)
        return _planUnitsController;
    // The events table ends here, which makes tableViewValidateDrop refuse drops on it.
    return nullptr;
}

bool MRTrainingPlanController::tableViewWriteRowsToPasteboard(QTableView *tableView, const QList<int> &rows,
                                                              QMimeData *pasteboard)
{
    if (!pasteboard)
        return false;
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // tableViewAcceptDrop reads the rows back as the same QList<int>, so the type has to change in
    // both places or in neither.
    stream << rows;
    pasteboard->setData(MovedRowsType, data);
    // Rows move only inside the table they came from, in this program.
    pasteboard->setProperty("sourceTable", QVariant::fromValue(static_cast<QObject *>(tableView)));
    return true;
}

Qt::DropAction MRTrainingPlanController::tableViewValidateDrop(QTableView *tableView, int *proposedRow)
{
    // Each row of the two numbered tables is a valid target here; tableViewAcceptDrop checks the
    // range later.
    if (!controllerForTable(tableView) || !proposedRow)
        return Qt::IgnoreAction;
    // The drop goes above the proposed row.
    return Qt::MoveAction;
}

bool MRTrainingPlanController::tableViewAcceptDrop(QTableView *tableView, const QMimeData *pasteboard, int row)
{
    const std::shared_ptr<platform::ArrayController> controller = controllerForTable(tableView);
    // Data without moved rows counts as handled: the answer is true and nothing moves.
    if (!controller || !pasteboard || !pasteboard->hasFormat(MovedRowsType))
        return true;
    // Row numbers mean something in their own table only, so a drop from the other table is
    // refused.
    if (pasteboard->property("sourceTable").value<QObject *>() != tableView)
        return false;
    QList<int> rows;
    QDataStream stream(pasteboard->data(MovedRowsType));
    stream >> rows;
    const qsizetype count = controller->arrangedObjects().size();
    // The rows may be out of date or unreadable by now. Target and source are checked against the
    // current count; the target may equal the count, which means below the last row.
    if (stream.status() != QDataStream::Ok || rows.isEmpty() || rows.last() < 0 || rows.last() >= count || row < 0 ||
        row > count)
        return false;
    // Of several dragged rows, the last one in the list is moved.
    moveObjectIn(controller, rows.last(), row);
    return true;
}

void MRTrainingPlanController::moveObjectIn(const std::shared_ptr<platform::ArrayController> &controller, qsizetype from,
                                            qsizetype to)
{
    // This is a copy. The controller keeps its old order until the numbers are written and
    // rearrangeObjects sorts by them.
    platform::ObjectList arranged = controller->arrangedObjects();
    if (from < 0 || from >= arranged.size())
        return;
    const platform::ObjectPtr object = arranged.takeAt(from);
    // The target is counted with the row still in place, so a move down loses one. In A, B, C, D,
    // moving row 0 above row 3 gives target 2 and the order B, C, A, D; moving row 3 above row 1
    // keeps target 1 and gives A, D, B, C.
    const qsizetype target = from < to ? to - 1 : to;
    if (target < arranged.size())
        arranged.insert(target, object);
    else
        arranged.append(object);
    // The new order becomes the numbers, which order the rows.
    for (qsizetype index = 0; index < arranged.size(); ++index)
        arranged.at(index)->setValueForKey(index + 1, Number);
    controller->rearrangeObjects();
    // The moved row stays selected at its new place.
    controller->setSelectionIndexes({std::min(target, arranged.size() - 1)});
    reorderManagedObjects(controller);
}

// ---- Events ----

void MRTrainingPlanController::recalculateEventWeeksOffsets()
{
    const platform::Date now = today();
    // Counted from the start of today: an event later today, or one just dated "today", lies
    // ahead and not in the past.
    const platform::Date reference =
        platform::Date::fromDateTime(QDateTime(MRKitAdditions::calendarDate(now).date(), QTime(0, 0)));
    for (const platform::ObjectPtr &object : _eventsController->arrangedObjects()) {
        const ManagedObjectPtr event = managed(object);
        if (!event)
            continue;
        // An event without a date is dated now. The line below relies on that, as it uses the date
        // without a test.
        if (!hasValue(event, QStringLiteral("date")))
            event->setValueForKey(QVariant::fromValue(now), QStringLiteral("date"));
        const double seconds = dateOf(event, QStringLiteral("date"))->timeIntervalSinceDate(reference);
        QVariant weeks;
        // The first week ahead counts as 1, and from then on whole weeks are counted down: 3 days
        // give 1, 10 days also 1, and 15 days 2. An event before today gets an empty value.
        if (seconds >= 0)
            weeks = seconds < WeekSeconds ? qint64(1) : qint64(std::floor(std::floor(seconds) / WeekSeconds));
        // This runs at each change of the event selection, so unchanged values are not written
        // again to the store.
        if (!platform::isEqual(event->valueForKey(QStringLiteral("weeksUntil")), weeks))
            event->setValueForKey(weeks, QStringLiteral("weeksUntil"));
    }
    for (TrainingPlanTableModel *model : _tableModels) {
        if (model->arrayController() == _eventsController)
            model->reloadRows();
    }
}

// ---- Diary entries ----

namespace MRTrainingPlanControllerFile {

// The sources pane of the main route document's window, whose diary browser the entry commands
// also serve; nullptr when none shows.
std::shared_ptr<DocumentSourceController> mainDocumentSourceController()
{
    const MRRouteDocumentInterfaces document(MRMainRouteDocument::document());
    return document.window ? document.window->sourceController() : nullptr;
}

} // namespace MRTrainingPlanControllerFile

using namespace MRTrainingPlanControllerFile;

std::shared_ptr<ASActivity> MRTrainingPlanController::selectedRunLogEntry()
{
    std::shared_ptr<ASActivity> entry;
    // The diary window is asked first, but a diary browser in the main document's pane overrides
    // it, even if nothing is selected there.
    if (const auto diary = DiaryWindowController::sharedInstance(); diary && diary->isVisible())
        entry = diary->selectedActivity();
    if (const auto sources = mainDocumentSourceController()) {
        if (DiaryBrowserController *browser = sources->diaryBrowser())
            entry = browser->selectedActivity();
    }
    return entry;
}

void MRTrainingPlanController::selectPreviousRunLogEntry(QObject *sender)
{
    // Both lists show the newest entry first: the previous entry is the next row.
    if (const auto diary = DiaryWindowController::sharedInstance(); diary && diary->isVisible())
        diary->selectNext(sender);
    // If both the diary window and the pane's browser show, both move on by one entry, while
    // selectedRunLogEntry reads the pane's.
    if (const auto sources = mainDocumentSourceController()) {
        if (DiaryBrowserController *browser = sources->diaryBrowser())
            browser->selectNext(sender);
    }
}

void MRTrainingPlanController::selectNextRunLogEntry(QObject *sender)
{
    // The mirror of selectPreviousRunLogEntry: the newer entry is the row above.
    if (const auto diary = DiaryWindowController::sharedInstance(); diary && diary->isVisible())
        diary->selectPrevious(sender);
    if (const auto sources = mainDocumentSourceController()) {
        if (DiaryBrowserController *browser = sources->diaryBrowser())
            browser->selectPrevious(sender);
    }
}

void MRTrainingPlanController::copyValuesFomRunLog(QObject *)
{
    const ManagedObjectPtr unit = selectedWeekUnit();
    const std::shared_ptr<ASActivity> entry = selectedRunLogEntry();
    if (!unit || !entry) {
        // An alert from an earlier attempt is removed first, so repeated clicks do not pile up
        // windows.
        delete _copyAlert;
        _copyAlert = new QMessageBox(QMessageBox::Critical, localized(QStringLiteral("copyDistanceMessage")),
                                     localized(QStringLiteral("copyDistanceMessageDetail")), QMessageBox::NoButton, _panel);
        // The detail passed as the main text moves to the smaller informative text, and the
        // message itself takes its place.
        _copyAlert->setInformativeText(_copyAlert->text());
        _copyAlert->setText(localized(QStringLiteral("copyDistanceMessage")));
        _copyAlert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        _copyAlert->setWindowModality(Qt::WindowModal);
        _copyAlert->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once; the alert blocks the panel but not the rest of the program.
        _copyAlert->open();
        return;
    }
    const QVariant distance = entry->valueForKey(Distance);
    // An entry without a distance leaves the unit as it was, neither overwritten nor marked as
    // completed.
    if (!distance.isValid() || platform::isNull(distance))
        return;
    // The planned distance of this week's unit is replaced. The plan unit keeps its own, which
    // averageKilometersForCycleForUnit compares with.
    unit->setValueForKey(distance, Distance);
    // Without this mark the distance run would not count in the average for the next week.
    unit->setValueForKey(true, QStringLiteral("completed"));
    HVUsageStatistic::addSharedCountForCategory(QStringLiteral("CA"));
    // The values were set past the table models, so the tables are reloaded first; then the title
    // gets the week's new total.
    for (TrainingPlanTableModel *model : _tableModels)
        model->reloadRows();
    updateUserInterface();
}

// ---- Older data ----

void MRTrainingPlanController::upgradeData()
{
    for (const ManagedObjectPtr &unit : workoutPlanUnits()) {
        // A plan unit that has a speed is taken as converted and skipped together with its week
        // units, so later starts leave it alone.
        if (hasValue(unit, QStringLiteral("speed")))
            continue;
        upgradeDataForPaceForObject(unit);
        // The week units made from this plan unit are reached through its relationship, so units
        // added by hand to a week are not visited.
        for (const ManagedObjectPtr &weekUnit : unit->objectsForKey(QStringLiteral("weeksUnits")))
            upgradeDataForPaceForObject(weekUnit);
    }
}

void MRTrainingPlanController::upgradeDataForPaceForObject(const platform::ManagedObjectPtr &object)
{
    // Week units of this store keep no pace of their own.
    if (!object || !object->entity() || !object->entity()->hasProperty(QStringLiteral("pace")) ||
        !hasValue(object, QStringLiteral("pace")))
        return;
    // The pace was kept as a time of day: its hours, minutes and seconds per kilometre.
    const QTime time = MRKitAdditions::calendarDate(platform::Date(number(object, QStringLiteral("pace")))).time();
    // A pace of 5:30 gives 330 seconds per kilometre, which is stored below as 1000 / 330, about
    // 3.03 metres per second.
    const int seconds = 3600 * time.hour() + 60 * time.minute() + time.second();
    // A pace of 0:00 says nothing about the speed: the unit is left without one.
    if (seconds > 0)
        object->setValueForKey(1000.0 / seconds, QStringLiteral("speed"));
    // Clearing the pace, also one of 0:00, marks the object as done: the test at the top then
    // returns early.
    object->setValueForKey(QVariant(), QStringLiteral("pace"));
}
