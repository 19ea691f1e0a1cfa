/*
 * Lists the diary activities in a panel of the document window, filters them, and shows the
 * selected one as details, as laps and as a route preview on the map. A selection change in the
 * activities array controller refreshes the details at once and, after a delay, the preview and
 * the laps; selecting a lap then moves the selection in the map's track controller. Many actions
 * and updates start from selectedActivity(), which reduces a multiple selection to its latest
 * entry. Between startEditing() and finalizeEditing() the document may run on the store's undo
 * manager, while its own is kept here to be put back.
 */
#include "DiaryBrowserController.h"

#include "DiaryBrowserFilter.h"
#include "DiaryFormRows.h"
#include "DiaryWindowController.h"
#include "WorkoutLapCell.h"
#include "Diary/DocumentSourceController.h"

#include "ActivityStoreController.h"
#include "ASActivity.h"
#include "ASEquipment.h"
#include "ASSportDiary.h"
#include "ArrayController+HVKitAdditions.h"
#include "Date+MRKitAdditions.h"
#include "Services/MRDocumentServices.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "Platform/AppKit/Application.h"
#include "Services/MRPreferenceValues.h"
#include "Services/MRPreferencesShowing.h"
#include "DurationFormatter.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVApplicationLocalizer.h"
#include "HVBackgroundView.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "HVPopupButton.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "Image+UXKit.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "LocalizedTemperatureFormatter.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrackController.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "SidePanels/MRDistanceColumnDelegate.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/ControlBindings.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MutableDictionary.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QUuid>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace DiaryBrowserControllerFile {

// The main task queue's standard delay.
constexpr double StandardTaskDelay = 0.1;

// The array controller keeps its delegate weakly; the panel owns this stand-in and drops it
// when it is disposed.
class ActivitiesDelegate : public HVExtendedArrayControllerDelegate
{
public:
    explicit ActivitiesDelegate(DiaryBrowserController *panel)
        : _panel(panel)
    {
    }
    bool respondsToShouldDisplayObject() const override { return true; }
    bool arrayControllerShouldDisplayObject(HVExtendedArrayController *controller,
                                            const platform::ObjectPtr &object) override
    {
        // Once the panel is destroyed the pointer reads null and each object is let through, so a
        // late rearrange cannot call into a panel that is gone.
        return !_panel || _panel->arrayControllerShouldDisplayObject(controller, object);
    }

private:
    // Not an owning link: the panel owns this delegate, so a strong pointer back would tie the two
    // into a cycle.
    QPointer<DiaryBrowserController> _panel;
};

// Keeps the order of the list and drops null entries and objects of other classes, so callers can
// use each element without a check.
QList<std::shared_ptr<ASActivity>> activitiesOf(const platform::ObjectList &objects)
{
    QList<std::shared_ptr<ASActivity>> activities;
    for (const auto &object : objects) {
        if (auto activity = std::dynamic_pointer_cast<ASActivity>(object))
            activities.append(activity);
    }
    return activities;
}

// The parent owns the table. The selection mode is left to the caller, as the activity list takes
// several rows and the lap table one.
QTableView *makeTable(QWidget *parent, const QString &name)
{
    auto *table = new QTableView(parent);
    table->setObjectName(name);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setWordWrap(false);
    return table;
}

// The title is a localization key until setupLocalisation() replaces it. Being checkable, the
// button has already flipped its state when clicked is emitted, which the handlers in loadWindow()
// have to reckon with.
QToolButton *makeSelectButton(QWidget *parent, const QString &name, const QString &title)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(title);
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

// Each call makes a new formatter, so no two rows of the grid share one and its settings.
std::shared_ptr<platform::Formatter> plainNumber()
{
    return std::make_shared<platform::NumberFormatter>();
}

// The entry's number for the key as an integer, 0 when it has none.
long long integerValue(const std::shared_ptr<ASActivity> &activity, const QString &key)
{
    // No activity gives the same answer as no value, which lets reloadLabelGridView() ask without
    // a selection.
    if (!activity)
        return 0;
    const QVariant value = activity->valueForKey(key);
    // The cast cuts off the fraction: 150.7 becomes 150 and 0.9 becomes 0, so a row that needs a
    // value above 0 stays away for the latter.
    return platform::isNilOrNull(value) ? 0 : static_cast<long long>(value.toDouble());
}

// The edges belong to the world: longitude 180 passes, 180.5 does not. A NaN coordinate fails its
// comparison and so counts as outside.
bool isWithinWorld(const GeoPoint &point)
{
    return point.lon >= -180 && point.lon <= 180 && point.lat >= -90 && point.lat <= 90;
}

} // namespace DiaryBrowserControllerFile

using namespace DiaryBrowserControllerFile;

// Makes the array controllers and registers the actions, neither of which needs a view. The
// widgets come later in loadWindow() and the data in setupBindings(), so code that can run before
// them has to check its view pointers.
DiaryBrowserController::DiaryBrowserController(HVWindowControllerDelegate *delegate)
    : MRPanelEditorController(delegate)
    , ibActivitiesArrayController(std::make_shared<HVExtendedArrayController>())
    , ibSportDiariesArrayController(std::make_shared<HVExtendedArrayController>())
    , ibWorkoutLapsController(std::make_shared<HVExtendedArrayController>())
    , _activitiesDelegate(std::make_shared<ActivitiesDelegate>(this))
{
    ibActivitiesArrayController->setDelegate(_activitiesDelegate);
    // An empty selection stays possible here; selectedActivity() then returns null, and the
    // methods built on it handle that case.
    ibActivitiesArrayController->setAvoidsEmptySelection(false);
    ibActivitiesArrayController->setSelectsInsertedObjects(false);
    ibSportDiariesArrayController->setAvoidsEmptySelection(false);
    ibWorkoutLapsController->setAvoidsEmptySelection(false);
    // Turns a member function into the callback that registerAction() takes. The names, colon
    // included, must match the strings used in reloadActionToolbar(), validateAction() and
    // validateMenuItem(), as nothing but the text connects them.
    const auto action = [this](const QString &name, void (DiaryBrowserController::*method)(QObject *)) {
        registerAction(name, [this, method](QObject *sender) { (this->*method)(sender); });
    };
    action(QStringLiteral("selectNext:"), &DiaryBrowserController::selectNext);
    action(QStringLiteral("selectPrevious:"), &DiaryBrowserController::selectPrevious);
    action(QStringLiteral("openFilterPredicatePane:"), &DiaryBrowserController::openFilterPredicatePane);
    action(QStringLiteral("addRouteFromSelection:"), &DiaryBrowserController::addRouteFromSelection);
    action(QStringLiteral("mergeTrackFromSelection:"), &DiaryBrowserController::mergeTrackFromSelection);
    action(QStringLiteral("addWayPointAtSelection:"), &DiaryBrowserController::addWayPointAtSelection);
    action(QStringLiteral("openDiary:"), &DiaryBrowserController::openDiary);
    action(QStringLiteral("playbackCourse:"), &DiaryBrowserController::playbackCourse);
    action(QStringLiteral("sendCourseToGoogleEarth:"), &DiaryBrowserController::sendCourseToGoogleEarth);
    action(QStringLiteral("manageSportActivities:"), &DiaryBrowserController::manageSportActivities);
    action(QStringLiteral("updateTemperatureForSelectedEntry:"),
           &DiaryBrowserController::updateTemperatureForSelectedEntry);
    action(QStringLiteral("toggleDetailView:"), &DiaryBrowserController::toggleDetailView);
    action(QStringLiteral("deleteSelection:"), &DiaryBrowserController::deleteSelection);
}

// Repeats the clean-up of teardownBindings() and dispose(), so that a panel destroyed without them
// leaves no task or observer behind.
DiaryBrowserController::~DiaryBrowserController()
{
    const auto queue = HVTaskQueue::defaultMainQueue();
    // These names must equal the ones given to taskSignature() at dispatch. The task
    // "openDiarySelection" is not among them: it does not touch the panel and may run after the
    // panel is gone.
    for (const char *operation : {"deferredUpdateForDiaryEntriesSelectionChange", "validateActionToolbar",
                                  "updateTrackControllerForSelectedLap", "setSelectedActivity"})
        queue->cancelPerformSelectorsWithSignature(taskSignature(QString::fromLatin1(operation)));
    // The models are children of the panel, so they still exist in this body; QObject deletes them
    // after it.
    if (_tableModel)
        _tableModel->unbind();
    if (_lapsTableModel)
        _lapsTableModel->unbind();
    for (const auto &observer :
         {_activitiesArrayControllerObserver, _hiliteTrackControllerObserver, _workoutLapsControllerObserver}) {
        if (observer)
            observer->dispose();
    }
    // The flag pairs the removal with the registration in setupBindings(), which a panel may not
    // have reached, or which teardownBindings() may have undone already.
    if (_observesActivityRoutes)
        ibActivitiesArrayController->removeObserverContentObjectKeyPath(this, QStringLiteral("route"));
    // Others can hold the array controller through a shared pointer and so keep it longer than the
    // panel. Without a delegate it has no filter left to ask.
    ibActivitiesArrayController->setDelegate(nullptr);
}

QString DiaryBrowserController::windowNibName() const
{
    return NibName;
}

// The panel's address in front keeps the tasks of two open panels apart, so that cancelling in one
// leaves the other's alone. The result looks like 0x55d0_setSelectedActivity, with the address in
// the platform's own notation.
QString DiaryBrowserController::taskSignature(const QString &operation) const
{
    return QString::asprintf("%p_", static_cast<const void *>(this)) + operation;
}

// A store that was set wins and is returned without the check for a failed open. The shared store
// is looked up anew at each call, so a failure that happens later is noticed too. Callers have to
// be ready for null.
std::shared_ptr<ActivityStoreController> DiaryBrowserController::storeController() const
{
    if (_storeController)
        return _storeController;
    // A store that did not open has nothing to browse: the browser lists no entry over it (the
    // user was told when it failed).
    const auto shared = ActivityStoreController::sharedStoreController();
    return shared->failedToOpen() ? nullptr : shared;
}

// Call this before setupBindings(). The array controllers take their context there, and a store
// set later is used by storeController() but does not give them a new context.
void DiaryBrowserController::setStoreController(const std::shared_ptr<ActivityStoreController> &store)
{
    _storeController = store;
}

// Null stands for an empty browser and not for an error: setupBindings() then fetches nothing, and
// startEditing() leaves the document's undo manager in use.
platform::ManagedObjectContextPtr DiaryBrowserController::managedObjectContext() const
{
    const auto store = storeController();
    if (!store)
        return nullptr;
    try {
        return store->managedObjectContext();
    } catch (...) {
        // The browser may be the store's first user (the document window shows it at launch): a
        // store that fails to open now was presented to the user and leaves the browser empty.
        if (store->failedToOpen())
            return nullptr;
        // The store does not count as failed, so the exception has another cause and goes on to
        // the caller.
        throw;
    }
}

// ---- The layout ----

void DiaryBrowserController::loadWindow()
{
    // The tree is built in code: the filter strip on top, and below it a vertical splitter with
    // the list above the detail area. No entries are loaded here; the tables stay empty until
    // setupBindings() fetches.
    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("diaryBrowserView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The filter area: the filter editor and moving through the list.
    ibFilterAreaGradient = new HVBackgroundView(QRectF(0, 0, 200, 26), root);
    ibFilterAreaGradient->setObjectName(QStringLiteral("filterArea"));
    ibFilterAreaGradient->setGradientType(1);
    ibFilterAreaGradient->setFixedHeight(26);
    auto *filterRow = new QHBoxLayout(ibFilterAreaGradient);
    filterRow->setContentsMargins(4, 2, 4, 2);
    auto *filterButton = new QPushButton(QStringLiteral("filter"), ibFilterAreaGradient);
    filterButton->setObjectName(QStringLiteral("filterButton"));
    filterButton->setFlat(true);
    // Passing the panel as the context object ends the connection when the panel is destroyed. The
    // button goes along as the sender, as with an action sent from a menu.
    connect(filterButton, &QPushButton::clicked, this, [this, filterButton] { openFilterPredicatePane(filterButton); });
    filterRow->addWidget(filterButton);
    filterRow->addStretch(1);
    auto *previous = new QToolButton(ibFilterAreaGradient);
    previous->setObjectName(QStringLiteral("selectPreviousButton"));
    previous->setArrowType(Qt::UpArrow);
    previous->setAutoRaise(true);
    connect(previous, &QToolButton::clicked, this, [this, previous] { selectPrevious(previous); });
    auto *next = new QToolButton(ibFilterAreaGradient);
    next->setObjectName(QStringLiteral("selectNextButton"));
    next->setArrowType(Qt::DownArrow);
    next->setAutoRaise(true);
    connect(next, &QToolButton::clicked, this, [this, next] { selectNext(next); });
    filterRow->addWidget(previous);
    filterRow->addWidget(next);
    layout->addWidget(ibFilterAreaGradient);

    ibDetailSplitView = new QSplitter(Qt::Vertical, root);
    ibDetailSplitView->setObjectName(QStringLiteral("detailSplitView"));
    // Without this a drag to the edge would hide the list or the details altogether.
    ibDetailSplitView->setChildrenCollapsible(false);
    ibTableView = makeTable(ibDetailSplitView, NibName);
    // Several rows can be selected, which deleteSelection() uses in full. Views that show a single
    // activity go through selectedActivity().
    ibTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ibTableView->setAlternatingRowColors(true);
    ibDetailSplitView->addWidget(ibTableView);

    // The detail area: its two select buttons over the installed detail view.
    auto *detailArea = new QWidget(ibDetailSplitView);
    detailArea->setObjectName(QStringLiteral("detailArea"));
    auto *detailLayout = new QVBoxLayout(detailArea);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    auto *selectStrip = new HVBackgroundView(QRectF(0, 0, 200, 22), detailArea);
    selectStrip->setObjectName(QStringLiteral("detailSelectStrip"));
    selectStrip->setGradientType(1);
    selectStrip->setFixedHeight(22);
    auto *selectRow = new QHBoxLayout(selectStrip);
    selectRow->setContentsMargins(4, 0, 4, 0);
    ibInfoSelectButton = makeSelectButton(selectStrip, QStringLiteral("infoSelectButton"), QStringLiteral("details"));
    ibLapsSelectButton = makeSelectButton(selectStrip, QStringLiteral("lapsSelectButton"), QStringLiteral("laps"));
    // The click has already flipped the check mark. If the laps side is showing,
    // toggleDetailView() changes the view and installDetailView() sets both buttons. If the
    // details are showing already, the click has just unchecked the button, so it is checked again
    // and the pair behaves like radio buttons.
    connect(ibInfoSelectButton.data(), &QAbstractButton::clicked, this, [this] {
        if (installedDetailView() != ibInfoView)
            toggleDetailView(ibInfoSelectButton);
        else
            ibInfoSelectButton->setChecked(true);
    });
    connect(ibLapsSelectButton.data(), &QAbstractButton::clicked, this, [this] {
        // The test is against the details view because the laps side has two views, the table and
        // the notice for no laps. With either of them installed a click must not switch back to
        // the details.
        if (installedDetailView() == ibInfoView)
            toggleDetailView(ibLapsSelectButton);
        else
            ibLapsSelectButton->setChecked(true);
    });
    auto *wayPointButton = new QToolButton(selectStrip);
    wayPointButton->setObjectName(QStringLiteral("addWayPointButton"));
    wayPointButton->setAutoRaise(true);
    wayPointButton->setIcon(UXKit::imageNamed(QStringLiteral("actionToolsAddWayPoint"),
                                              &platform::Bundle::named(QStringLiteral("Moravel"))));
    // A key at this point; setupLocalisation() puts the translated text in its place.
    wayPointButton->setToolTip(QStringLiteral("addWayPointAtSelectionToolTip"));
    connect(wayPointButton, &QToolButton::clicked, this, [this, wayPointButton] { addWayPointAtSelection(wayPointButton); });
    selectRow->addWidget(ibInfoSelectButton);
    selectRow->addWidget(ibLapsSelectButton);
    selectRow->addStretch(1);
    selectRow->addWidget(wayPointButton);
    detailLayout->addWidget(selectStrip);
    ibDetailContentView = new QWidget(detailArea);
    ibDetailContentView->setObjectName(QStringLiteral("detailContentView"));
    detailLayout->addWidget(ibDetailContentView, 1);
    ibDetailSplitView->addWidget(detailArea);
    // When the panel changes its height, the list takes up the difference and the detail area
    // keeps its size.
    ibDetailSplitView->setStretchFactor(0, 1);
    ibDetailSplitView->setStretchFactor(1, 0);
    layout->addWidget(ibDetailSplitView, 1);
    // The list keeps its least height and the details no more than they need.
    connect(ibDetailSplitView.data(), &QSplitter::splitterMoved, this, [this](int position, int index) {
        if (!ibDetailSplitView)
            return;
        // QSplitter counts this handle as 1, after the widget below it, while the constrain
        // methods count dividers from 0, hence index - 1. The maximum is applied first and the
        // minimum last, so in a very low panel the least height of the list wins over the room for
        // the details.
        const double constrained = std::min(splitViewConstrainMaxCoordinate(ibDetailSplitView, position, index - 1),
                                            double(ibDetailSplitView->height()));
        const double limited = splitViewConstrainMinCoordinate(ibDetailSplitView, constrained, index - 1);
        // The limit is rounded before it is compared, as the position is a whole number: a drag to
        // 121 with a limit of 120.6 is left alone. Setting the sizes does not emit splitterMoved,
        // so the handler does not call itself.
        if (std::lround(limited) != position) {
            const int total = ibDetailSplitView->height();
            // The lower size stops at 0 when the least coordinate lies beyond the splitter's
            // height, as a negative size would make no sense.
            ibDetailSplitView->setSizes({int(limited), std::max(0, total - int(limited))});
        }
    });

    // The detail views; one at a time lives in the detail content view.
    ibInfoView = new QScrollArea;
    ibInfoView->setObjectName(QStringLiteral("infoView"));
    auto *infoScroll = static_cast<QScrollArea *>(ibInfoView.data());
    infoScroll->setFrameShape(QFrame::NoFrame);
    // The grid follows the size of the scroll area; the 240 by 300 rectangle below holds just
    // until the first layout.
    infoScroll->setWidgetResizable(true);
    ibInfoDetailsGrid = new HVLabelGridView(QRectF(0, 0, 240, 300));
    ibInfoDetailsGrid->setObjectName(QStringLiteral("infoDetailsGrid"));
    // The left column is narrow: less margin, and room for the longer labels.
    ibInfoDetailsGrid->setSideMargin(8);
    ibInfoDetailsGrid->setLabelWidth(0.4);
    ibInfoDetailsGrid->setTopMargin(8);
    // The panel supplies the rows of the grid, through configureModelDisplayDataSource() and
    // reloadLabelGridView().
    ibInfoDetailsGrid->setDelegate(this);
    // From here on the scroll area owns the grid and deletes it along with itself.
    infoScroll->setWidget(ibInfoDetailsGrid);

    ibWorkoutLapsView = new QWidget;
    ibWorkoutLapsView->setObjectName(QStringLiteral("workoutLapsView"));
    auto *lapsLayout = new QVBoxLayout(ibWorkoutLapsView);
    lapsLayout->setContentsMargins(0, 0, 0, 0);
    ibWorkoutLapsTableView = makeTable(ibWorkoutLapsView, QStringLiteral("workoutLapsTable"));
    // One lap at a time, since the selected lap stands for a single stretch of the track on the
    // map.
    ibWorkoutLapsTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ibWorkoutLapsTableView->horizontalHeader()->hide();
    // The single column takes the full width of the table, so each lap cell spans the whole row.
    ibWorkoutLapsTableView->horizontalHeader()->setStretchLastSection(true);
    lapsLayout->addWidget(ibWorkoutLapsTableView);

    // The text is a key that setupLocalisation() translates. The label is disabled further down,
    // which makes the style draw it in its muted colour.
    auto *empty = new QLabel(QStringLiteral("noLaps"));
    empty->setObjectName(QStringLiteral("workoutLapsEmptyView"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setEnabled(false);
    ibWorkoutLapsEmptyView = empty;

    // The hidden detail views belong to the content view, so that they go with the panel.
    for (QWidget *view : {ibInfoView.data(), ibWorkoutLapsView.data(), ibWorkoutLapsEmptyView.data()}) {
        // Qt shows a child together with its parent unless the child was hidden explicitly.
        // Without the hide() below, all three views would appear at once, and
        // installedDetailView() could not tell which one is installed.
        view->setParent(ibDetailContentView);
        view->hide();
    }

    // The list and the lap table over their array controllers.
    using Column = platform::ArrayControllerTableModel::Column;
    // The order of the columns matters beyond this call: setupViews() sets formatters for columns
    // 0, 2 and 3 and stretches column 1 by number. A column put in between shifts those numbers.
    _tableModel = new platform::ArrayControllerTableModel(
        ibActivitiesArrayController,
        {Column{QStringLiteral("date"), localizedStringForKey(QStringLiteral("date")), QStringLiteral("date")},
         Column{QStringLiteral("title"), localizedStringForKey(QStringLiteral("title")), QStringLiteral("title")},
         Column{QStringLiteral("distance"), localizedStringForKey(QStringLiteral("distance")), QStringLiteral("distance")},
         Column{QStringLiteral("duration"), localizedStringForKey(QStringLiteral("duration")), QStringLiteral("duration")}},
        this);
    ibTableView->setModel(_tableModel);
    // Has to follow setModel(), because the view makes a new selection model whenever it gets a
    // model. Binding earlier would tie the array controller to one that is no longer used.
    _tableModel->bindSelection(ibTableView->selectionModel());
    // The key path "self" stands for the lap object as a whole and not for one of its values, as
    // WorkoutLapCell draws the entire row.
    _lapsTableModel = new platform::ArrayControllerTableModel(
        ibWorkoutLapsController, {Column{QStringLiteral("lap"), QStringLiteral("lap"), QStringLiteral("self")}}, this);
    ibWorkoutLapsTableView->setModel(_lapsTableModel);
    _lapsTableModel->bindSelection(ibWorkoutLapsTableView->selectionModel());
    // The view does not take ownership of a delegate, so the table is also given as its parent.
    // updateLapRowHeights() fetches the delegate back from column 0.
    ibWorkoutLapsTableView->setItemDelegateForColumn(0, new WorkoutLapCell(ibWorkoutLapsTableView));
    setCentralWidget(root);
}

void DiaryBrowserController::setupViews()
{
    // Needs the widgets and the columns from loadWindow(). The base class goes first here and in
    // the other set-up steps, and last in teardownBindings().
    MRPanelEditorController::setupViews();
    if (QTableView *table = ibTableView) {
        table->setProperty("controlSize", unsigned(SmallControlSize));
        QFont small = table->font();
        // A font measured in pixels reports -1 as its point size and keeps it. Otherwise the size
        // shrinks in the ratio 11 to 13, so 13 points become 11.
        if (small.pointSizeF() > 0)
            small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
        table->setFont(small);
        // Depends on the smaller font, so it has to come after setFont(). A font height of 14
        // gives rows of 18.
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
        auto dateFormatter = std::make_shared<LocalizedShortDateFormatter>();
        // The formatters go by column number as laid out in loadWindow(). Column 1, the title, has
        // none and shows its text as it is.
        platform::TableColumnCell::dataCell(table, 0)->setFormatter(dateFormatter);
        platform::TableColumnCell::dataCell(table, 2)->setFormatter(LocalizedDistanceFormatter::localizedDistanceFormatter());
        platform::TableColumnCell::dataCell(table, 3)->setFormatter(DurationFormatter::durationFormatter());
        QHeaderView *header = table->horizontalHeader();
        // This call sets the mode of all columns at once, so the exception for the title column
        // has to follow it; the other way round the stretch would be lost.
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(1, QHeaderView::Stretch);
        // Inset by one point on each side, as the list sits in a frame of its own.
        QWidget *content = contentView();
        const QRect frame = table->geometry();
        // A content view 240 wide gives a table of 238. Without a content view the added and the
        // subtracted 2 cancel out and the table keeps its width.
        table->setGeometry(1, 1, (content ? content->width() : frame.width() + 2) - 2, frame.height());
    }
    HVKitArrayControllerAdditions::setSortByKeyPath(ibActivitiesArrayController.get(), QStringLiteral("date"), false);
    ibSportDiariesArrayController->setSortDescriptors({platform::SortDescriptor(QStringLiteral("date"), true)});
    // The panel starts with the details. This first installation also creates the layout of the
    // content view and checks the matching select button.
    installDetailView(ibInfoView);
    installActionToolbar();
}

// The texts put on the widgets in loadWindow() serve as keys and are overwritten with their
// translations. It therefore has to run once, as a second run would look up text that is already
// translated.
void DiaryBrowserController::setupLocalisation()
{
    MRPanelEditorController::setupLocalisation();
    for (QAbstractButton *button : {ibInfoSelectButton.data(), ibLapsSelectButton.data()}) {
        if (button)
            button->setText(localizedStringForKey(button->text()));
    }
    if (QWidget *content = contentView()) {
        // The search covers the whole tree below the content view, so the buttons inside the two
        // strips are found as well.
        for (auto *button : content->findChildren<QToolButton *>()) {
            // Buttons without a tooltip are passed over, so that no empty key is looked up.
            if (!button->toolTip().isEmpty())
                button->setToolTip(localizedStringForKey(button->toolTip()));
        }
    }
    if (ibWorkoutLapsEmptyView)
        HVApplicationLocalizer::localizeView(ibWorkoutLapsEmptyView, NibName, &platform::Bundle::main());
}

// Loads the activities and diaries first and registers the observers afterwards, so that their
// initial call already finds the fetched list. Each registration made here has its counterpart in
// teardownBindings().
void DiaryBrowserController::setupBindings()
{
    MRPanelEditorController::setupBindings();
    // The activities of every diary, kept in step with the store's changes.
    if (const auto context = managedObjectContext()) {
        ibActivitiesArrayController->setEntityName(QStringLiteral("ASActivity"));
        ibActivitiesArrayController->setManagedObjectContext(context);
        ibActivitiesArrayController->setAutomaticallyPreparesContent(true);
        ibActivitiesArrayController->fetch();
        ibSportDiariesArrayController->setEntityName(QStringLiteral("ASSportDiary"));
        ibSportDiariesArrayController->setManagedObjectContext(context);
        ibSportDiariesArrayController->setAutomaticallyPreparesContent(true);
        ibSportDiariesArrayController->fetch();
        // The diaries serve as the choices in the grid's diary row, so none of them is left
        // selected after the fetch.
        ibSportDiariesArrayController->setSelectedObjects({});
    }

    // Each block gets its own copy of this pointer. A notification that arrives after the panel is
    // destroyed then finds null and does nothing.
    const QPointer<DiaryBrowserController> weakSelf(this);
    _activitiesArrayControllerObserver = HVKeyValueObserver::observerOnObject(ibActivitiesArrayController);
    _activitiesArrayControllerObserver->observeKeyPathChangeBlock(
        QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
        [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &) {
            if (weakSelf)
                weakSelf->updateForDiaryEntriesSelectionChange();
        });
    // Watches the route of each activity in the list and not just of the selected one.
    // updateForActivityRouteChange() sorts out the changes that matter for the map.
    ibActivitiesArrayController->addObserverContentObjectKeyPath(
        this, QStringLiteral("route"), HVKeyValueObserverTriggerInitialAndChange,
        [weakSelf](const platform::ObjectPtr &object, const QString &, const QVariant &, const QVariant &) {
            if (weakSelf)
                weakSelf->updateForActivityRouteChange(std::dynamic_pointer_cast<ASActivity>(object));
        });
    _observesActivityRoutes = true;
    // Without a document, or a map that has a track controller for highlighting, this observer
    // stays null, and the clean-up code skips it.
    if (const MRRouteDocumentInterfaces document = routeDocument(); document && document.map->hiliteTrackController()) {
        _hiliteTrackControllerObserver = HVKeyValueObserver::observerOnObject(document.map->hiliteTrackController());
        _hiliteTrackControllerObserver->observeKeyPathChangeBlock(
            QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
            [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &) {
                if (weakSelf)
                    weakSelf->updateForTrackSelectionChange();
            });
    }
    _workoutLapsControllerObserver = HVKeyValueObserver::observerOnObject(ibWorkoutLapsController);
    _workoutLapsControllerObserver->observeKeyPathChangeBlock(
        QStringLiteral("selectionIndexes"), HVKeyValueObserverTriggerInitialAndChange,
        [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &) {
            if (weakSelf)
                weakSelf->updateForWorkoutLapsControllerChange();
        });
}

// Undoes setupBindings(). The observers are reset and the flag is cleared, so the destructor does
// not dispose or remove them a second time.
void DiaryBrowserController::teardownBindings()
{
    // The loop runs over the addresses of the members, because reset() must clear the members
    // themselves. Looping over the values would reset copies and leave the disposed observers in
    // place.
    for (auto *observer :
         {&_activitiesArrayControllerObserver, &_hiliteTrackControllerObserver, &_workoutLapsControllerObserver}) {
        if (*observer) {
            (*observer)->dispose();
            observer->reset();
        }
    }
    if (_observesActivityRoutes)
        ibActivitiesArrayController->removeObserverContentObjectKeyPath(this, QStringLiteral("route"));
    _observesActivityRoutes = false;
    if (_tableModel)
        _tableModel->unbind();
    if (_lapsTableModel)
        _lapsTableModel->unbind();
    MRPanelEditorController::teardownBindings();
}

// ---- Selection ----

std::shared_ptr<ASActivity> DiaryBrowserController::selectedActivity() const
{
    // A missing date counts as the earliest.
    const auto dateOf = [](const std::shared_ptr<ASActivity> &activity) -> std::optional<platform::Date> {
        const QVariant date = activity->valueForKey(QStringLiteral("date"));
        // A stored null and a missing value are treated alike; both make the date empty.
        if (platform::isNilOrNull(date))
            return std::nullopt;
        return date.value<platform::Date>();
    };
    std::shared_ptr<ASActivity> latest;
    std::optional<platform::Date> latestDate;
    for (const auto &activity : activitiesOf(ibActivitiesArrayController->selectedObjects())) {
        const auto date = dateOf(activity);
        // An empty optional sorts before any date, so an undated entry loses to a dated one, yet
        // it is taken when it comes first and nothing better follows. The comparison is strict, so
        // of equal dates the first in the list wins: with undated, May 3 and May 3 the result is
        // the second entry.
        if (!latest || latestDate < date) {
            latest = activity;
            latestDate = date;
        }
    }
    // Null when nothing is selected.
    return latest;
}

// Returns the merged workout of the activity. The lap list in
// deferredUpdateForDiaryEntriesSelectionChange() and the route row of the grid read
// activity->workout() instead, so a change to one of them does not reach the other.
std::shared_ptr<MRWorkout> DiaryBrowserController::selectedWorkout() const
{
    const auto activity = selectedActivity();
    return activity ? activity->mergedWorkout() : nullptr;
}

// Null without a selection or a route; the preview is then built from the workout.
std::shared_ptr<MRRoute> DiaryBrowserController::selectedRoute() const
{
    const auto activity = selectedActivity();
    return activity ? activity->mergedRoute() : nullptr;
}

void DiaryBrowserController::setSelectedActivity(const std::shared_ptr<ASActivity> &activity)
{
    if (ibTableView)
        ibTableView->viewport()->update();
    // The filter is applied before the new selection is set, so the profiles for similar distance
    // and location still compare with the entry that was selected until now.
    rearrangeActivities();
    // A null activity clears the selection.
    ibActivitiesArrayController->setSelectedObjects(activity ? platform::ObjectList{activity} : platform::ObjectList());
    if (!activity || !ibTableView || !_tableModel)
        return;
    // An activity that the filter hides is not among the arranged objects. Its row is then -1 and
    // the list does not scroll.
    const qsizetype row = ibActivitiesArrayController->arrangedObjects().indexOf(activity);
    if (row >= 0)
        ibTableView->scrollTo(_tableModel->index(int(row), 0));
}

// The condition for merging, playback, export and adding a way point. No workout counts as no
// coordinates.
bool DiaryBrowserController::hasSelectedWorkoutWithCoordinates() const
{
    const auto workout = selectedWorkout();
    return workout && workout->hasCoordinates();
}

bool DiaryBrowserController::isVisible() const
{
    // The cast lets this const method call the base version, and the qualified name keeps the call
    // from coming back here.
    return const_cast<DiaryBrowserController *>(this)->HVWindowController::isVisible();
}

bool DiaryBrowserController::canDeleteSelection() const
{
    return ibActivitiesArrayController->canRemove();
}

// Removes all selected activities, unlike the actions that work on the one from
// selectedActivity(). The condition is tested again because the action can be called without a
// menu having validated it.
void DiaryBrowserController::deleteSelection(QObject *)
{
    if (!canDeleteSelection())
        return;
    if (const auto store = storeController())
        store->deleteActivities(activitiesOf(ibActivitiesArrayController->selectedObjects()));
}

void DiaryBrowserController::selectNext(QObject *)
{
    const qsizetype count = ibActivitiesArrayController->arrangedObjects().size();
    if (count == 0)
        return;
    const auto &selection = ibActivitiesArrayController->selectionIndexes();
    // Continues below the last selected row and stops at the end of the list. With 5 rows, a
    // selection of 1 and 3 leads to 4, row 4 stays at 4, and no selection leads to 0.
    const qsizetype next = selection.isEmpty() ? 0 : std::min<qsizetype>(selection.last() + 1, count - 1);
    ibActivitiesArrayController->setSelectionIndexes({next});
    if (ibTableView && _tableModel)
        ibTableView->scrollTo(_tableModel->index(int(next), 0));
}

void DiaryBrowserController::selectPrevious(QObject *)
{
    const qsizetype count = ibActivitiesArrayController->arrangedObjects().size();
    if (count == 0)
        return;
    const auto &selection = ibActivitiesArrayController->selectionIndexes();
    // The mirror image of selectNext(), starting above the first selected row. With 5 rows, a
    // selection of 1 and 3 leads to 0, row 0 stays at 0, and no selection leads to 4.
    const qsizetype previous = selection.isEmpty() ? count - 1 : std::max<qsizetype>(selection.first() - 1, 0);
    ibActivitiesArrayController->setSelectionIndexes({previous});
    if (ibTableView && _tableModel)
        ibTableView->scrollTo(_tableModel->index(int(previous), 0));
}

// Hands the graph values of the selected activity. Which graph is asking makes no difference, and
// without a selection the value is invalid.
QVariant DiaryBrowserController::workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *,
                                                                           const QString &keyPath)
{
    const auto activity = selectedActivity();
    return activity ? activity->valueForKeyPath(keyPath) : QVariant();
}

// ---- Filters ----

void DiaryBrowserController::setFilterPredicateCollection(const QVariantMap &collection)
{
    // Just stores the filters. The list follows at the next rearrangeActivities(), and they
    // outlast the panel after saveFilterPredicateCollection().
    _filterPredicateCollection = collection;
}

void DiaryBrowserController::rearrangeActivities()
{
    ibActivitiesArrayController->rearrangeObjects();
}

// Turns a calendar choice into the earliest date that still passes. Months and years are counted
// in whole weeks, so one year back means 52 weeks or 364 days. An unknown or empty value leaves
// the count at 0, reports false through found, which may be null, and gives now back unchanged.
platform::Date DiaryBrowserController::calendarLimitForValue(const QString &value, platform::Date now, bool *found)
{
    std::uint64_t weeks = 0;
    if (value == TenWeeksBack)
        weeks = 10;
    else if (value == SixMonthsBack)
        weeks = 26;
    else if (value == OneYearBack)
        weeks = 52;
    if (found)
        *found = weeks > 0;
    return weeks > 0 ? MRKitAdditions::earlierDateWithWeeks(now, weeks) : now;
}

// Decides for one object whether the list shows it. The filters add up: the first that fails hides
// the entry, and a filter that is not set lets it pass. This runs for the objects of the list at
// each rearrange, so costly tests are felt with a long diary.
bool DiaryBrowserController::arrayControllerShouldDisplayObject(HVExtendedArrayController *controller,
                                                                const platform::ObjectPtr &object)
{
    // Objects of other array controllers, such as diaries and laps, are not filtered.
    if (controller != ibActivitiesArrayController.get())
        return true;
    const auto activity = std::dynamic_pointer_cast<ASActivity>(object);
    if (!activity) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [object isKindOfClass:[ASActivity class]]");
        return false;
    }
    const QVariantMap &filters = _filterPredicateCollection;
    // What counts is that the key is present. A missing key switches the test off, while a present
    // key is compared even if no diary comes out of it. Diaries are compared by identity and not
    // by name, so both must be the same object of one context.
    if (filters.contains(DiaryBrowserFilter::DiaryKey)) {
        const auto diary = platform::objectFromVariant<ASSportDiary>(filters.value(DiaryBrowserFilter::DiaryKey));
        if (activity->belongsToSportDiary() != diary)
            return false;
    }
    bool hasLimit = false;
    const platform::Date limit = calendarLimitForValue(filters.value(DiaryBrowserFilter::CalendarKey).toString(),
                                                       platform::Date::now(), &hasLimit);
    // Without a calendar limit undated and old entries pass alike. With one, an entry dated
    // exactly at the limit is still shown.
    if (hasLimit) {
        const QVariant date = activity->valueForKey(QStringLiteral("date"));
        // A missing date passes.
        if (!platform::isNilOrNull(date) && date.value<platform::Date>() < limit)
            return false;
    }
    const QString profile = filters.value(DiaryBrowserFilter::ProfileKey).toString();
    if (!profile.isEmpty()) {
        const auto store = storeController();
        // One profile applies at a time, and a name that matches none of the four lets the entry
        // pass.
        if (profile == FlaggedProfile) {
            const QVariant flagged = activity->valueForKey(QStringLiteral("flagged"));
            // An entry whose flag was not set at all counts as not flagged.
            if (platform::isNilOrNull(flagged) || !flagged.toBool())
                return false;
        } else if (profile == SimilarDistanceProfile) {
            // With nothing selected there is nothing to compare with, so the entry stays visible
            // instead of the list running empty. The next profile follows the same rule.
            if (const auto selected = selectedActivity(); selected && store
                && !store->hasActivitySimilarDistanceLike(activity, selected))
                return false;
        } else if (profile == SimilarLocationProfile) {
            if (const auto selected = selectedActivity(); selected && store
                && !store->hasActivitySimilarLocationLike(activity, selected))
                return false;
        } else if (profile == VisibleLocationProfile) {
            const MRRouteDocumentInterfaces document = routeDocument();
            MapView *map = document ? document.map->mapView() : nullptr;
            // Without a map the visible area is the zero rectangle, and the store decides whether
            // the activity lies in it.
            const GeoRect visible = map ? map->displayGeoRect() : HVZeroGeoRect;
            if (store && !store->isActivity(activity, visible))
                return false;
        }
    }
    // As with the diary, the presence of the key switches the test on and the objects are compared
    // by identity.
    if (filters.contains(DiaryBrowserFilter::EquipmentKey)) {
        const auto equipment = platform::objectFromVariant<ASEquipment>(filters.value(DiaryBrowserFilter::EquipmentKey));
        const auto own = platform::objectFromVariant<ASEquipment>(activity->valueForKey(QStringLiteral("equipment")));
        if (own != equipment)
            return false;
    }
    if (filters.contains(DiaryBrowserFilter::WorkoutTypeKey)) {
        // Types are plain values, so they are compared by content and not by identity.
        if (!platform::isEqual(activity->valueForKey(QStringLiteral("workoutType")),
                               filters.value(DiaryBrowserFilter::WorkoutTypeKey)))
            return false;
    }
    return true;
}

void DiaryBrowserController::openFilterPredicatePane(QObject *)
{
    // One pane at a time: further calls do nothing until finalizeCloseSubPane() has cleared the
    // pointer.
    if (_filterPredicatePane)
        return;
    auto *pane = new DiaryBrowserFilter(FilterNibName, &platform::Bundle::main());
    pane->setOwner(this);
    // The pane edits a copy of the filters. Cancelling it leaves the current ones as they are, and
    // commitSubPane() takes over the edited copy.
    pane->setWorkFilterPredicateCollection(platform::MutableDictionary::dictionaryWithDictionary(_filterPredicateCollection));
    // Set before the pane opens, because commitSubPane() and finalizeCloseSubPane() turn away a
    // pane that is not this one.
    _filterPredicatePane = pane;
    QWidget *view = pane->view();
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.window->pushEditorPane(view);
    pane->open(this);
}

void DiaryBrowserController::commitSubPane(DiaryBrowserFilter *pane)
{
    if (pane != _filterPredicatePane) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for paneController == self.filterPredicatePane");
        return;
    }
    // If the pane has no collection to give, the filters stay as they were; the list is rearranged
    // and saved all the same.
    if (const auto work = pane->workFilterPredicateCollection())
        _filterPredicateCollection = work->dictionary();
    rearrangeActivities();
    saveFilterPredicateCollection();
}

void DiaryBrowserController::finalizeCloseSubPane(DiaryBrowserFilter *pane)
{
    if (pane != _filterPredicatePane) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for paneController == self.filterPredicatePane");
        return;
    }
    // Cleared first, so that the filter button can open a new pane from here on.
    _filterPredicatePane = nullptr;
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.window->pushEditorPane(nullptr);
    // Popping took the pane out of the stack; nothing shows it again.
    pane->hide();
    // The pane may still be running the method that led here, so its deletion waits for the event
    // loop.
    pane->deleteLater();
}

// Keeps the calendar, profile and diary filters in the user defaults. Equipment and workout type
// are left out and so are not there after a restart. The diary is an object of the store, which
// the defaults cannot hold, so its identifier is stored in its place.
void DiaryBrowserController::saveFilterPredicateCollection()
{
    QVariantMap stored;
    for (const QString &key : {DiaryBrowserFilter::CalendarKey, DiaryBrowserFilter::ProfileKey}) {
        if (_filterPredicateCollection.contains(key))
            stored.insert(key, _filterPredicateCollection.value(key));
    }
    if (const auto diary =
            platform::objectFromVariant<ASSportDiary>(_filterPredicateCollection.value(DiaryBrowserFilter::DiaryKey))) {
        QVariant identifier = diary->valueForKey(QStringLiteral("identifier"));
        // Diaries made before diaries had identifiers get one now, saved with the store.
        if (platform::isNilOrNull(identifier) || identifier.toString().isEmpty()) {
            identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
            diary->setValueForKey(identifier, QStringLiteral("identifier"));
        }
        stored.insert(QStringLiteral("diaryIdentifier"), identifier.toString());
    }
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // An empty collection is written as well. It replaces what was stored before, so that filters
    // the user has removed do not return at the next start.
    defaults.setObject(stored, FilterPredicateDefaultsKey);
    defaults.synchronize();
}

// Lays the stored filters over the current ones; filters that are not stored, such as equipment,
// keep their present value.
void DiaryBrowserController::restoreFilterPredicateCollection()
{
    const QVariantMap stored = platform::UserDefaults::standard().dictionaryForKey(FilterPredicateDefaultsKey);
    // Nothing stored means nothing changes, and the list is not rearranged either.
    if (stored.isEmpty())
        return;
    QVariantMap collection = _filterPredicateCollection;
    for (const QString &key : {DiaryBrowserFilter::CalendarKey, DiaryBrowserFilter::ProfileKey}) {
        if (stored.contains(key) && !platform::isNilOrNull(stored.value(key)))
            collection.insert(key, stored.value(key));
    }
    const QVariant identifier = stored.value(QStringLiteral("diaryIdentifier"));
    if (!platform::isNilOrNull(identifier) && !identifier.toString().isEmpty()) {
        if (const auto store = storeController()) {
            // A diary that no longer exists is passed over without a message, and the diary filter
            // stays as it was before the call.
            if (const auto diary = store->diaryWithIdentifier(identifier.toString()))
                collection.insert(DiaryBrowserFilter::DiaryKey, platform::toVariant(diary));
        }
    }
    _filterPredicateCollection = collection;
    rearrangeActivities();
}

// ---- Life cycle ----

void DiaryBrowserController::open(QObject *sender)
{
    // Read before the list loads: its first (empty) selection is remembered in the document at
    // once and would replace the activity to come back to.
    const MRRouteDocumentInterfaces document = routeDocument();
    const QString identifier = document ? document.model->lastSelectedActivityIdentifier() : QString();
    MRPanelEditorController::open(sender);
    // Restores the filters before the selection task below runs, so that the activity is looked
    // for in the list as it is finally filtered.
    startEditing();
    const auto store = storeController();
    if (identifier.isEmpty() || !store)
        return;
    if (const auto activity = store->activityWithIdentifier(identifier)) {
        const QPointer<DiaryBrowserController> weakSelf(this);
        // Selecting the activity also writes its identifier back to the document, through
        // updateForDiaryEntriesSelectionChange(). The task holds the activity by a shared pointer,
        // but the panel weakly, and it does nothing if the panel has been closed within the 0.1
        // seconds.
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(QStringLiteral("setSelectedActivity")),
                                                          StandardTaskDelay, [weakSelf, activity] {
                                                              if (weakSelf && !weakSelf->isClosedOrCanceled())
                                                                  weakSelf->setSelectedActivity(activity);
                                                          });
    }
}

void DiaryBrowserController::startEditing()
{
    MRPanelEditorController::startEditing();
    // Undo in the document window acts on the diary while the panel is open. A store without
    // an undo manager of its own leaves the document's: the map's tools stay usable with the
    // panel open, and their edits must not lose their undo.
    const auto context = managedObjectContext();
    platform::UndoManager *storeUndo = context ? context->undoManager() : nullptr;
    if (const MRRouteDocumentInterfaces document = routeDocument(); document && storeUndo) {
        // A second startEditing() without a finalizeEditing() in between must not save again, as
        // the document's manager could by then be the store's. The separate flag is needed because
        // the saved manager may itself be null.
        if (!_hasSavedUndoManager) {
            _savedUndoManager = document.document->undoManager();
            _hasSavedUndoManager = true;
        }
        document.model->setUndoManagerInUse(storeUndo);
    }
    if (MapView *map = mapView())
        map->setEditable(false);
    // The filters are read back each time editing starts, not just at the first opening.
    restoreFilterPredicateCollection();
}

// Can run more than once for one panel, since close() calls it even after a commit or a discard.
// The flag sees to it that the undo manager is handed back a single time.
void DiaryBrowserController::finalizeEditing()
{
    MRPanelEditorController::finalizeEditing();
    if (const MRRouteDocumentInterfaces document = routeDocument(); document && _hasSavedUndoManager) {
        document.model->setUndoManagerInUse(_savedUndoManager);
        _hasSavedUndoManager = false;
        _savedUndoManager = nullptr;
    }
    if (MapView *map = mapView())
        map->setEditable(false);
}

// This class rolls nothing back itself; beyond the base class it ends the editing as a commit
// does.
void DiaryBrowserController::discardEditing()
{
    MRPanelEditorController::discardEditing();
    finalizeEditing();
}

bool DiaryBrowserController::commitEditing()
{
    bool committed = true;
    if (ibInfoDetailsGrid)
        committed = ibInfoDetailsGrid->commitEditing();
    // Taking the focus away makes an editor inside the list finish. If the same widget still has
    // the focus afterwards, it has refused, and the commit counts as failed; an earlier failure of
    // the grid is kept.
    if (QWidget *focus = QApplication::focusWidget(); focus && ibTableView && ibTableView->isAncestorOf(focus)) {
        focus->clearFocus();
        committed = committed && QApplication::focusWidget() != focus;
    }
    // Editing ends whatever the result. The return value tells the caller whether the grid and the
    // list gave up their edits.
    finalizeEditing();
    return committed;
}

void DiaryBrowserController::close()
{
    // A repeated call ends here, so the closing steps run once.
    if (isClosed())
        return;
    beginClose();
    // The pane is cancelled and not committed, so filter choices that were not confirmed are
    // dropped.
    if (DiaryBrowserFilter *pane = _filterPredicatePane)
        pane->cancel(nullptr);
    // The document gets its own undo back, however the panel ends.
    finalizeEditing();
    MRPanelEditorController::close();
}

void DiaryBrowserController::dispose()
{
    const auto queue = HVTaskQueue::defaultMainQueue();
    // The same tasks as in the destructor. A new delayed task that uses the panel has to be added
    // to both lists.
    for (const char *operation : {"deferredUpdateForDiaryEntriesSelectionChange", "validateActionToolbar",
                                  "updateTrackControllerForSelectedLap", "setSelectedActivity"})
        queue->cancelPerformSelectorsWithSignature(taskSignature(QString::fromLatin1(operation)));
    if (ibInfoDetailsGrid)
        ibInfoDetailsGrid->dispose();
    ibActivitiesArrayController->dispose();
    ibSportDiariesArrayController->dispose();
    // Forgets the saved manager without giving it back. That is the work of finalizeEditing(),
    // which has to come before this and is called from close().
    _savedUndoManager = nullptr;
    _hasSavedUndoManager = false;
    MRPanelEditorController::dispose();
}

QString DiaryBrowserController::localizedStringForKey(const QString &key)
{
    // A null key gives a null string, whereas an empty key that is not null goes through the
    // lookup.
    if (key.isNull())
        return {};
    QString result = MRPanelEditorController::localizedStringForKey(key);
    // A key that comes back unchanged counts as not found and is looked up among the texts of the
    // diary window. A translation that equals its key takes this second step too.
    if (result == key)
        result = HVApplicationLocalizer::localize(key, QStringLiteral("DiaryWindow"));
    return result;
}

// ---- Updates ----

void DiaryBrowserController::updateForDiaryEntriesSelectionChange()
{
    // A panel that is closing can still see its selection change. Without this check the
    // identifier that the next open() comes back to could be overwritten with an empty one.
    if (isClosedOrCanceled())
        return;
    const auto activity = selectedActivity();
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.model->setLastSelectedActivityIdentifier(activity ? activity->identifier() : QString());
    // Emptied at once, so that the laps of the previous activity do not stay in view until the
    // deferred update fills in the new ones.
    ibWorkoutLapsController->setContent(std::nullopt);
    validateActionToolbar();
    // The set of rows depends on the activity, so the grid is rebuilt and not merely given new
    // values. This has to come before adjustSplitView(), which goes by the grid's new height.
    if (ibInfoDetailsGrid)
        ibInfoDetailsGrid->reloadData();
    adjustSplitView(nullptr);
    const QPointer<DiaryBrowserController> weakSelf(this);
    // The map preview and the laps wait for SelectionPreviewDelay. The task reads the selection
    // when it runs and not when it was dispatched, so after a quick walk through the list it shows
    // the entry where the walk ended.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
        taskSignature(QStringLiteral("deferredUpdateForDiaryEntriesSelectionChange")), SelectionPreviewDelay, [weakSelf] {
            if (weakSelf && !weakSelf->isClosed())
                weakSelf->deferredUpdateForDiaryEntriesSelectionChange();
        });
}

void DiaryBrowserController::deferredUpdateForDiaryEntriesSelectionChange()
{
    const auto activity = selectedActivity();
    std::shared_ptr<MRRoute> route = selectedRoute();
    // The activity's own route comes first. Without one a route is built from the workout, and if
    // there is neither, a null route is passed to the map as the preview.
    if (!route) {
        if (const auto workout = selectedWorkout())
            route = MRRoute::routeWithWorkout(workout);
    }
    if (const MRRouteDocumentInterfaces document = routeDocument()) {
        document.map->setPreviewRoute(route, true);
        document.messages->updateStatusText();
        // If the map ends up without a preview, it is told to take its track from the active
        // source again.
        if (!document.map->previewRoute())
            document.map->delayedUpdateDisplayTrackFromActiveSource();
    }
    const auto workout = activity ? activity->workout() : nullptr;
    platform::ObjectList laps;
    if (workout) {
        for (const auto &lap : workout->laps())
            laps.append(lap);
    }
    // The row heights follow the content, as the rows have to exist before they can be sized.
    // updateForLapsView() comes last and picks the lap table or the notice for no laps.
    ibWorkoutLapsController->setContent(laps);
    updateLapRowHeights();
    updateForLapsView();
    // The application's delegate need not keep a last location; if it does not, the step is left
    // out. Without an activity the zero point is passed on.
    if (auto *delegate = dynamic_cast<MRLastLocationUpdating *>(platform::Application::delegate().get()))
        delegate->updateLastLocation(lastLocationForGeoBounds(activity ? activity->geoBounds() : HVZeroGeoRect,
                                                              activity != nullptr));
}

// Makes a point at the centre of the bounds, for use as the last known location. The fields that
// bounds cannot supply get fixed values. Without an activity or bounds the zero point is returned.
GeoPoint DiaryBrowserController::lastLocationForGeoBounds(const GeoRect &bounds, bool hasActivity)
{
    if (!hasActivity || bounds == HVZeroGeoRect)
        return HVZeroGeoPoint;
    const GeoPoint &low = bounds.botLeft;
    const GeoPoint &high = bounds.topRight;
    GeoPoint point;
    // The centre is the low edge plus half the extent: 100 and 300 give 200. A high edge of
    // exactly 0 is taken as no extent, and the result is then the low edge itself. The vertical
    // direction works the same way.
    const double dx = high.x == 0 ? 0 : std::fabs(high.x - low.x);
    const double dy = high.y == 0 ? 0 : std::fabs(high.y - low.y);
    point.x = low.x + dx / 2;
    point.y = low.y + dy / 2;
    // Longitude and latitude are averaged if both corners lie within the valid ranges, so 10 and
    // 14 give 12. Otherwise both are set to the zero coordinates, so that no value out of range is
    // passed on.
    if (isWithinWorld(low) && isWithinWorld(high)) {
        point.lon = low.lon + std::fabs(high.lon - low.lon) / 2;
        point.lat = low.lat + std::fabs(high.lat - low.lat) / 2;
    } else {
        point.lon = HVGeoZeroLongitude;
        point.lat = HVGeoZeroLatitude;
    }
    point.alt = 0;
    point.weightCount = 1;
    point.time = 0;
    point.distance = -9999999.999999;
    point.course = -1;
    point.speed = -1;
    return point;
}

void DiaryBrowserController::updateForActivityRouteChange(const std::shared_ptr<ASActivity> &activity)
{
    if (isClosedOrCanceled() || !activity)
        return;
    // The observer reports route changes of unselected activities too, and those have no bearing
    // on the map.
    if (!ibActivitiesArrayController->selectedObjects().contains(activity))
        return;
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->delayedUpdateDisplayTrackFromActiveSource();
}

void DiaryBrowserController::updateForTrackSelectionChange()
{
    if (isClosedOrCanceled())
        return;
    const QPointer<DiaryBrowserController> weakSelf(this);
    // The selected track point decides whether a way point can be added, so the actions are
    // validated anew. This happens a moment later and not inside the notification.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(QStringLiteral("validateActionToolbar")),
                                                      StandardTaskDelay, [weakSelf] {
                                                          if (weakSelf && !weakSelf->isClosed())
                                                              weakSelf->validateActionToolbar();
                                                      });
}

void DiaryBrowserController::updateForWorkoutLapsControllerChange()
{
    if (isClosedOrCanceled())
        return;
    const QPointer<DiaryBrowserController> weakSelf(this);
    // The lap is read when the task runs, so a selection that changes again within the delay is
    // picked up in its last state.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(QStringLiteral("updateTrackControllerForSelectedLap")),
                                                      StandardTaskDelay, [weakSelf] {
                                                          if (weakSelf && !weakSelf->isClosed())
                                                              weakSelf->updateTrackControllerForSelectedLap();
                                                      });
}

// ---- Actions ----

void DiaryBrowserController::addRouteFromSelection(QObject *)
{
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto model = modelController();
    if (!document || !model)
        return;
    if (!selectedActivity()) {
        document.messages->showAssistanceMessage(QStringLiteral("nothingToImport"));
        return;
    }
    // A selected activity may still yield no route, hence the second check with the same message.
    const auto route = MRRoute::routeWithWorkout(selectedWorkout());
    if (!route) {
        document.messages->showAssistanceMessage(QStringLiteral("nothingToImport"));
        return;
    }
    // The name is set before the route is added, so it enters the model already named.
    document.model->setDefaultNamesForRoutes({route});
    document.progress->showProgressIndication(true, QStringLiteral("importDataFromFile"));
    model->undoableAddRoute(route);
    auto merger = std::make_shared<MRModelMergeController>(model);
    // The merge may hand back a different route, and that is the one shown at the end. If it
    // returns none, the route just added is shown.
    const auto merged = merger->consolidatedMergeRoute(route, 7);
    document.progress->showProgressIndication(false, QString());
    // Showing the route switches to the routes browser, which closes this panel.
    document.window->showRouteInSourceView(merged ? merged : route);
}

void DiaryBrowserController::mergeTrackFromSelection(QObject *sender)
{
    // What is needed later is fetched into local variables here, because the panel may be closed
    // before the section is added to the model.
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto model = modelController();
    const auto workout = selectedWorkout();
    std::shared_ptr<MRSection> section;
    // A workout can claim coordinates and still deliver no points; the section is then missing and
    // the error below is presented.
    if (workout && workout->hasCoordinates()) {
        const auto points = workout->workoutPointsWithCoordinates();
        if (!points.isEmpty())
            section = MRSection::sectionWithTrackPoints(points);
    }
    // One message covers all three cases: no usable points, no document and no model.
    if (!section || !document || !model) {
        // Shown on the document's window, as the routes browser shows its merge error.
        presentError(errorWithDescription(QStringLiteral("cannotMergeTrack"), QStringLiteral("requiresValidElement")));
        return;
    }
    document.map->setPreviewRoute(nullptr);
    // Showing the merge panel closes this one: nothing of it is used afterwards.
    document.window->showMapModelMergePanelController(sender);
    section->touchModificationDate();
    model->addSection(section);
}

// True if the selected workout has coordinates, a track point is selected on the map, and the
// model has no way point at that position yet. The last condition keeps a second click from adding
// a double.
bool DiaryBrowserController::canAddWayPointAtSelection() const
{
    if (!hasSelectedWorkoutWithCoordinates())
        return false;
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto model = modelController();
    const auto tracks = document ? document.map->hiliteTrackController() : nullptr;
    if (!model || !tracks || tracks->selectionIndexes().isEmpty())
        return false;
    const platform::ObjectList selected = tracks->selectedObjects();
    // Of several selected points the last one counts. addWayPointAtSelection() picks the same one,
    // and the two have to agree.
    const auto point = selected.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRTrackPoint>(selected.last());
    if (!point)
        return false;
    return !model->wayPointAtGeoPoint(point->geoPosition());
}

void DiaryBrowserController::addWayPointAtSelection(QObject *)
{
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto model = modelController();
    if (!canAddWayPointAtSelection() || !model) {
        if (document)
            document.messages->showAssistanceMessage(QStringLiteral("nothingToImport"));
        return;
    }
    // The document, its track controller and a selected point are not tested again, as
    // canAddWayPointAtSelection() has just found them all. Loosening that method would take the
    // ground from under this line.
    const platform::ObjectList selected = document.map->hiliteTrackController()->selectedObjects();
    const auto point = std::dynamic_pointer_cast<MRTrackPoint>(selected.last());
    if (!point) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [trackPoint isKindOfClass:[MRTrackPoint class]]");
        return;
    }
    const auto wayPoint = model->makeWayPointWithTrackPoint(point);
    if (!wayPoint)
        return;
    model->undoableAddWayPoint(wayPoint);
    model->undoableSetSelectedWayPoint(wayPoint);
    // The position now has a way point, so the action is no longer possible until another point is
    // selected.
    validateActionToolbar();
}

void DiaryBrowserController::openDiary(QObject *sender)
{
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.window->showDiaryWindow(sender);
    const auto activity = selectedActivity();
    // The activity is read before the delay and held by the task, which uses nothing of the panel.
    // It therefore selects the right entry in the diary window even if this panel is closed or its
    // selection changes in the meantime.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature(QStringLiteral("openDiarySelection")),
                                                      OpenDiarySelectionDelay, [activity] {
                                                          if (const auto diary = DiaryWindowController::sharedInstance())
                                                              diary->setSelectedActivity(activity);
                                                      });
}

void DiaryBrowserController::playbackCourse(QObject *sender)
{
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->playbackCourse(sender);
}

void DiaryBrowserController::sendCourseToGoogleEarth(QObject *sender)
{
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.window->sendCourseToGoogleEarth(sender);
}

void DiaryBrowserController::manageSportActivities(QObject *)
{
    MRShowPreferencesPane(MRPreferencesPersonalIdentifier);
}

// Also called by the refresh button in the temperature row of the grid, which refers to this
// action by its name. The diary window's controller does the work, so without one nothing happens.
void DiaryBrowserController::updateTemperatureForSelectedEntry(QObject *)
{
    const auto activity = selectedActivity();
    const auto diary = DiaryWindowController::sharedInstance();
    if (activity && diary)
        diary->updateWeatherConditionsForActivity(activity, false);
}

void DiaryBrowserController::toggleDetailView(QObject *)
{
    // Whatever is installed other than the details, even the notice for no laps or nothing at all,
    // leads back to the details. In the other direction the lap table is named, and
    // updateForLapsView() exchanges it for the notice if there are no laps.
    installDetailView(installedDetailView() == ibInfoView ? ibWorkoutLapsView : ibInfoView);
}

// ---- Details ----

QWidget *DiaryBrowserController::installedDetailView() const
{
    if (!ibDetailContentView)
        return nullptr;
    for (QWidget *view : {ibInfoView.data(), ibWorkoutLapsView.data(), ibWorkoutLapsEmptyView.data()}) {
        // Asks whether the view would be visible if the content view were. A plain isVisible() is
        // false as long as the panel is not on screen, and the view installed in setupViews()
        // would then not be recognized.
        if (view && view->parentWidget() == ibDetailContentView && view->isVisibleTo(ibDetailContentView))
            return view;
    }
    return nullptr;
}

void DiaryBrowserController::installDetailView(QWidget *view)
{
    if (!view || !ibDetailContentView)
        return;
    QWidget *installed = installedDetailView();
    if (view != installed) {
        // The old view leaves the layout but stays a hidden child of the content view, so it can
        // be installed again and is deleted with the panel.
        if (installed) {
            if (auto *layout = ibDetailContentView->layout())
                layout->removeWidget(installed);
            installed->hide();
        }
        // The layout is made at the first installation and used again by the later ones.
        if (!ibDetailContentView->layout()) {
            auto *layout = new QVBoxLayout(ibDetailContentView);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        view->setParent(ibDetailContentView);
        view->setGeometry(ibDetailContentView->rect());
        ibDetailContentView->layout()->addWidget(view);
        view->show();
    }
    // Done even if the view did not change, because a click may have flipped a button in the
    // meantime.
    if (ibInfoSelectButton)
        ibInfoSelectButton->setChecked(view == ibInfoView);
    // The notice for no laps belongs to the laps side, so this button is checked for both views.
    if (ibLapsSelectButton)
        ibLapsSelectButton->setChecked(view == ibWorkoutLapsView || view == ibWorkoutLapsEmptyView);
    // This can lead back into this method once. Installing the lap table for an activity without
    // laps installs the notice, and the second pass finds the notice matching and ends there.
    updateForLapsView();
}

void DiaryBrowserController::updateForLapsView()
{
    // Keeps the laps side in step with the workout: the table without laps gives way to the
    // notice, and the notice gives way to the table once there are laps. If the table stays, the
    // map's selection is brought up to date. The details view is left alone.
    QWidget *installed = installedDetailView();
    const auto workout = selectedWorkout();
    const bool hasLaps = workout && workout->hasLaps();
    if (installed == ibWorkoutLapsView && !hasLaps)
        installDetailView(ibWorkoutLapsEmptyView);
    else if (installed == ibWorkoutLapsEmptyView && hasLaps)
        installDetailView(ibWorkoutLapsView);
    else if (installed == ibWorkoutLapsView)
        updateTrackControllerForSelectedLap();
}

void DiaryBrowserController::updateTrackControllerForSelectedLap()
{
    // A lap moves the map's selection just while the lap table is showing, so a selection left in
    // the hidden table has no effect.
    if (installedDetailView() != ibWorkoutLapsView)
        return;
    const platform::ObjectList laps = ibWorkoutLapsController->selectedObjects();
    const auto lap = laps.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRWorkoutLap>(laps.last());
    const auto workout = selectedWorkout();
    const MRRouteDocumentInterfaces document = routeDocument();
    if (!lap || !workout || !document || !document.map->hiliteTrackController())
        return;
    const double distance = workout->distance();
    // The start of the lap as a part of the whole distance: a lap that starts at 2500 in a workout
    // of 10000 gives 0.25. A distance of 0 gives 0 and avoids the division.
    double fraction = distance != 0 ? lap->startDistance() / distance : 0;
    // A lap that starts at 10200 of 10000 gives 1.02, is traced and becomes 1. NaN fails both
    // comparisons, so it needs a test of its own, and it is replaced by 0 because std::clamp()
    // would hand it back as NaN.
    if (fraction < 0 || fraction > 1 || std::isnan(fraction)) {
        HVTrace(QStringLiteral("# -------------------------------"));
        HVTrace(QString::asprintf("selectedWorkoutLap.startDistance : %f", lap->startDistance()));
        HVTrace(QString::asprintf("selectedWorkout.distance : %f", distance));
        fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    }
    document.map->hiliteTrackController()->setSelectionPercentFromWithTrack(fraction, lap);
}

// Null if no workout is selected or it has no laps. tableViewHeightOfRow() passes this null on to
// WorkoutLapCell.
std::shared_ptr<MRWorkoutLap> DiaryBrowserController::workoutLapForRow(qsizetype row) const
{
    const auto workout = selectedWorkout();
    if (!workout || !workout->hasLaps())
        return nullptr;
    return WorkoutLapCell::lapAtRow(workout, row);
}

double DiaryBrowserController::tableViewHeightOfRow(QTableView *, qsizetype row) const
{
    return WorkoutLapCell::cellHeightForLap(workoutLapForRow(row));
}

// One delegate draws all rows, so the speed format set here holds for the whole table and not for
// the given row. It depends on the kind of sport of the activity's diary; without a diary an empty
// optional is passed.
void DiaryBrowserController::tableViewWillDisplayCell(QTableView *, QStyledItemDelegate *cell, int, qsizetype)
{
    auto *lapCell = dynamic_cast<WorkoutLapCell *>(cell);
    if (!lapCell)
        return;
    const auto activity = selectedActivity();
    const auto diary = activity ? activity->belongsToSportDiary() : nullptr;
    lapCell->setSpeedFormatterBaseType(
        WorkoutLapCell::speedFormatterBaseTypeForSportKind(diary ? std::optional(diary->kind()) : std::nullopt));
}

void DiaryBrowserController::updateLapRowHeights()
{
    QTableView *table = ibWorkoutLapsTableView;
    if (!table) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for ibWorkoutLapsTableView");
        return;
    }
    auto *cell = dynamic_cast<QStyledItemDelegate *>(table->itemDelegateForColumn(0));
    const qsizetype count = ibWorkoutLapsController->arrangedObjects().size();
    // QTableView keeps a height for each row and does not ask for it while drawing, so the heights
    // are set by hand after each change of the laps.
    for (qsizetype row = 0; row < count; ++row) {
        table->setRowHeight(int(row), int(std::lround(tableViewHeightOfRow(table, row))));
        tableViewWillDisplayCell(table, cell, 0, row);
    }
    // A new speed format in the delegate does not cause a repaint by itself.
    table->viewport()->update();
}

double DiaryBrowserController::splitViewConstrainMinCoordinate(QSplitter *, double proposedMinimum, int) const
{
    return std::max(proposedMinimum, SplitViewMinimumCoordinate);
}

double DiaryBrowserController::splitViewConstrainMaxCoordinate(QSplitter *splitView, double proposedMaximum, int) const
{
    const double gridHeight = ibInfoDetailsGrid ? ibInfoDetailsGrid->proposedSize().height() : 0;
    // The divider may go down as far as the grid with its margin still fits below it. With a
    // splitter 500 high, a grid of 180 and a margin of, say, 20, the limit is 300: a proposed 350
    // becomes 300 and 250 stays.
    const double limit = (splitView ? splitView->height() : 0) - (gridHeight + DetailAreaMargin);
    return proposedMaximum < limit ? proposedMaximum : limit;
}

// Makes the detail area large enough for the grid. It does not shrink the area, so a larger one
// that the user has dragged open is kept.
void DiaryBrowserController::adjustSplitView(QObject *)
{
    if (!ibDetailSplitView || !ibDetailContentView || !ibInfoDetailsGrid)
        return;
    const double h = ibInfoDetailsGrid->proposedSize().height();
    if (ibDetailContentView->height() >= h)
        return;
    const int total = ibDetailSplitView->height();
    // The position counts from the top, so the needed height is taken off the total. With a total
    // of 500, a grid of 200 and 10 for margin less adjustment, the divider goes to 290. The least
    // height of the list has priority, and the grid then has to scroll.
    const double divider = splitViewConstrainMinCoordinate(ibDetailSplitView, total - (h + DetailAreaMargin - DetailAreaAdjustment), 0);
    ibDetailSplitView->setSizes({int(std::lround(divider)), std::max(0, total - int(std::lround(divider)))});
}

void DiaryBrowserController::configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource)
{
    // Data sources other than a label grid are ignored.
    if (auto *grid = dynamic_cast<HVLabelGridView *>(dataSource))
        reloadLabelGridView(grid);
}

void DiaryBrowserController::reloadLabelGridView(HVLabelGridView *gridView)
{
    if (!gridView)
        return;
    const auto entries = ibActivitiesArrayController;
    // The activity decides which rows there are, while the values are bound to the selection of
    // the array controller. The rows therefore have to be rebuilt when the selection changes,
    // whereas a changed value reaches its row through the binding.
    const auto activity = selectedActivity();
    const auto store = storeController();
    const auto label = [this](const QString &key) { return HVStringLocalizer::localize(key, this); };
    // Adds a row, then its formatter, then its binding. The order matters because the last two
    // refer to the row by its identifier.
    const auto bound = [&](const QString &identifier, const QString &labelKey, HVModelDisplayType type,
                           const QString &keyPath, const std::shared_ptr<platform::Formatter> &formatter) {
        gridView->addRowWithIdentifier(identifier, label(labelKey), type, 0);
        if (formatter)
            gridView->setFormatter(formatter, identifier);
        gridView->bindValueOfRowWithIdentifier(identifier, entries, keyPath);
    };

    DiaryFormRows::addSportDiaryRow(gridView, QStringLiteral("targetDiary"), label, ibSportDiariesArrayController, entries,
                                    QStringLiteral("selection.belongsToSportDiary"), this,
                                    [this] { manageSportActivities(nullptr); });

    // Calories and average heart rate get a row if there is something to show; a missing value
    // counts as 0 and leaves the row out.
    if (integerValue(activity, QStringLiteral("calories")) > 0)
        bound(QStringLiteral("calories"), QStringLiteral("calories:"), HVModelDisplayLabelType,
              QStringLiteral("selection.calories"), plainNumber());
    if (integerValue(activity, QStringLiteral("avgHeartRate")) > 0) {
        auto heartRate = std::make_shared<platform::NumberFormatter>();
        heartRate->setFormat(QStringLiteral("0;-;-0"));
        bound(QStringLiteral("avgHeartRate"), QStringLiteral("hrAvg:"), HVModelDisplayLabelType,
              QStringLiteral("selection.avgHeartRate"), heartRate);
    }
    bound(QStringLiteral("laps"), QStringLiteral("laps:"), HVModelDisplayLabelType, QStringLiteral("selection.numLaps"),
          plainNumber());

    const auto workout = activity ? activity->workout() : nullptr;
    // A workout with coordinates brings its own track, so choosing a route is offered for the
    // other activities. Without a selection the row is left out too.
    if (activity && !(workout && workout->hasCoordinates()))
        DiaryFormRows::addRouteRow(gridView, QStringLiteral("route"), label, modelController(), entries,
                                   QStringLiteral("selection.route"));

    // The choices are the distinct types of the entries listed at the moment, so a type that
    // occurs in filtered entries alone is not offered.
    gridView->addComboBoxRowWithIdentifier(QStringLiteral("workoutType"), label(QStringLiteral("workoutTypeAbbr:")),
                                           entries, QStringLiteral("arrangedObjects.@distinctUnionOfObjects.workoutType"));
    gridView->bindValueOfRowWithIdentifier(QStringLiteral("workoutType"), entries, QStringLiteral("selection.workoutType"));

    DiaryFormRows::addEquipmentRow(gridView, QStringLiteral("equipment"), label(QStringLiteral("equipment:")), store,
                                   entries, QStringLiteral("selection.equipmentTitle"));
    DiaryFormRows::addConditionRow(gridView, QStringLiteral("mood"), label(QStringLiteral("mood:")),
                                   ActivityStoreController::allMoodConditions(), label, entries,
                                   QStringLiteral("%1.%2").arg(QStringLiteral("selection"), QStringLiteral("mood")));
    DiaryFormRows::addConditionRow(gridView, QStringLiteral("weatherConditions"), label(QStringLiteral("weather:")),
                                   ActivityStoreController::allWeatherConditions(), label, entries,
                                   QStringLiteral("selection.weather"));

    bound(QStringLiteral("temperature"), QStringLiteral("temperature:"), HVModelDisplayTextFieldType,
          QStringLiteral("selection.temperature"), LocalizedTemperatureFormatter::localizedTemperatureFormatter());
    // Has to follow the temperature row, to which it attaches the refresh button. The action name
    // must match the one registered in the constructor.
    gridView->setUpdateAction(QStringLiteral("updateTemperatureForSelectedEntry:"), platform::ActionTarget(this),
                              HVLabelGridUpdateActionRefresh, QStringLiteral("temperature"));

    gridView->addRowWithIdentifier(QStringLiteral("flagged"), label(QStringLiteral("flagged")), HVModelDisplayCheckBoxType, 0);
    if (const auto row = gridView->rowWithIdentifier(QStringLiteral("flagged"))) {
        // If the row shows something other than a button, it keeps its look and is merely bound to
        // the value below.
        if (auto *box = qobject_cast<QAbstractButton *>(row->contentView())) {
            box->setText(label(QStringLiteral("flagged")));
            const platform::Bundle *bundle = &platform::Bundle::named(QStringLiteral("Moravel"));
            QIcon icon;
            const QIcon dot = UXKit::imageNamed(QStringLiteral("dot"), bundle);
            const QIcon flag = UXKit::imageNamed(QStringLiteral("flagged"), bundle);
            // The icon holds one picture for each state, a dot for off and a flag for on, so it
            // changes with the check box without further code.
            icon.addPixmap(dot.pixmap(QSize(14, 14)), QIcon::Normal, QIcon::Off);
            icon.addPixmap(flag.pixmap(QSize(14, 14)), QIcon::Normal, QIcon::On);
            box->setIcon(icon);
        }
    }
    gridView->bindValueOfRowWithIdentifier(QStringLiteral("flagged"), entries, QStringLiteral("selection.flagged"));

    bound(QStringLiteral("title"), QStringLiteral("name:"), HVModelDisplayTextFieldType, QStringLiteral("selection.title"),
          nullptr);
    gridView->addTextFieldRowWithIdentifier(QStringLiteral("comment"), label(QStringLiteral("comment:")), CommentRowHeight);
    gridView->bindValueOfRowWithIdentifier(QStringLiteral("comment"), entries, QStringLiteral("selection.comment"));
}

// ---- Toolbar ----

void DiaryBrowserController::reloadActionToolbar(HVActionToolbar *toolbar)
{
    if (!toolbar)
        return;
    const platform::Bundle *bundle = &platform::Bundle::named(QStringLiteral("Moravel"));
    const platform::ActionTarget panel(static_cast<QObject *>(this));
    // Label and tooltip arrive as keys. The panel is the target, and the action name leads to the
    // method registered in the constructor. validateUserInterfaceItem() passes the same name to
    // validateAction(), which answers false for a name it does not know.
    const auto addItem = [&](const QString &identifier, const QString &label, const QString &toolTip,
                             const QString &image, const QString &action) {
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(identifier);
        item->setLabel(HVStringLocalizer::localize(label, this));
        item->setToolTip(HVStringLocalizer::localize(toolTip, this));
        item->setImage(UXKit::imageNamed(image, bundle));
        item->setTarget(panel);
        item->setAction(action);
        toolbar->addItem(item);
    };
    addItem(QStringLiteral("editInDiary"), QStringLiteral("editInDiary"), QStringLiteral("editInDiaryToolTip"),
            QStringLiteral("actionToolsEdit"), QStringLiteral("openDiary:"));
    addItem(QStringLiteral("makeRoute"), QStringLiteral("makeRoute"), QStringLiteral("makeRouteToolTip"),
            QStringLiteral("toolbarNewRoute"), QStringLiteral("addRouteFromSelection:"));
    addItem(QStringLiteral("mergeTrack"), QStringLiteral("mergeTrack"), QStringLiteral("mergeTrackToolTip"),
            QStringLiteral("actionToolsMerge"), QStringLiteral("mergeTrackFromSelection:"));
    // The two flexible spaces divide the bar into three groups: diary and route actions, playback
    // and export, and the background map.
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    addItem(QStringLiteral("playbackCourse"), QStringLiteral("playbackCourse"), QStringLiteral("playbackCourseToolTip"),
            QStringLiteral("actionToolsPlayback"), QStringLiteral("playbackCourse:"));
    addItem(QStringLiteral("exportToGoogleEarth"), QStringLiteral("toolBarExportToGoogleEarthLabel"),
            QStringLiteral("toolBarExportToGoogleEarthToolTip"), QStringLiteral("toolBarExportToGoogleEarth"),
            QStringLiteral("sendCourseToGoogleEarth:"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    toolbar->addItem(new MRBackgroundMapActionToolbarItem(this));
}

bool DiaryBrowserController::validateUserInterfaceItem(HVActionToolbarItem *item)
{
    return item && validateAction(item->action());
}

bool DiaryBrowserController::validateMenuItem(QAction *item)
{
    const QString action = platform::ResponderChain::itemAction(item);
    // An item with a target of its own is not judged by the panel's rules and goes to the base
    // class.
    if (platform::ResponderChain::itemTarget(item))
        return MRPanelEditorController::validateMenuItem(item);
    // Holds the names that validateAction() knows. It is needed because validateAction() answers
    // false for any other name, which would disable items that the base class can judge. A new
    // action belongs in both places.
    static const QStringList toolbarActions = {
        QStringLiteral("addRouteFromSelection:"), QStringLiteral("openDiary:"), QStringLiteral("mergeTrackFromSelection:"),
        QStringLiteral("playbackCourse:"), QStringLiteral("sendCourseToGoogleEarth:"),
        QStringLiteral("addWayPointAtSelection:")};
    if (toolbarActions.contains(action))
        return validateAction(action);
    // Tested apart from the list, as validateAction() does not cover deletion.
    if (action == QLatin1String("deleteSelection:"))
        return canDeleteSelection();
    return MRPanelEditorController::validateMenuItem(item);
}

// Opening the diary and making a route need a selected activity; merging, playback and export need
// a workout with coordinates as well. The answer depends on the selection at the time of the call,
// so the toolbar has to be validated again after each change.
bool DiaryBrowserController::validateAction(const QString &action) const
{
    if (action == QLatin1String("addRouteFromSelection:") || action == QLatin1String("openDiary:"))
        return selectedActivity() != nullptr;
    if (action == QLatin1String("mergeTrackFromSelection:") || action == QLatin1String("playbackCourse:")
        || action == QLatin1String("sendCourseToGoogleEarth:"))
        return hasSelectedWorkoutWithCoordinates();
    if (action == QLatin1String("addWayPointAtSelection:"))
        return canAddWayPointAtSelection();
    return false;
}
