// The detail area of the workout import window (the form of the selected item's values or the
// laps of its workout), the route a workout without positions borrows, the action toolbar on the
// map and the list edits: hiding items for good, joining two workouts and splitting one.

#include "WorkoutCourseImportController.h"

#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"

#include "Diary/DiaryFormRows.h"
#include "Diary/DiaryWindowController.h"
#include "Diary/WorkoutLapCell.h"
#include "Services/MRPreferenceValues.h"
#include "Services/MRPreferencesShowing.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "Platform/AppKit/Application.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"
#include "GeoViewPackage/MapView.h"

#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVBackgroundView.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "HVLabelGridView.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "Image+UXKit.h"
#include "LocalizedShortDateFormatter.h"
#include "LocalizedTemperatureFormatter.h"
#include "MRRoute.h"
#include "MRTrackController.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NumberFormatter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace WorkoutCourseImportDetailsFile {

// The detail buttons' tags: the detail index each selects.
constexpr int InfoDetailIndex = 0;
// Tag of the laps page. toggleDetailViewWithButtonIndex compares with the info index alone, so a
// tag other than 0 leads to the laps page; a third page would need its own case there.
constexpr int LapsDetailIndex = 1;
// Name of the dynamic property in which a detail button carries its index. makeDetailButton writes
// it; toggleDetailView and toggleDetailViewWithButtonIndex read it back.
const char *const DetailTagProperty = "tag";

// The bundle in which reloadActionToolbar looks up its images. The pointer is borrowed: callers
// must not delete it.
const platform::Bundle *detailsBundle()
{
    return &platform::Bundle::named(QStringLiteral("Moravel"));
}

// A null workout answers false, the same as a workout without coordinates. Callers that mean "has
// a workout, but no positions" must therefore test the pointer as well, as reloadLabelGridView and
// deferredUpdateForSelectedActivityRouteChange do.
bool workoutHasPositions(const std::shared_ptr<MRWorkout> &workout)
{
    return workout && !workout->workoutPointsWithCoordinates().isEmpty();
}

// The text set here is the localization key, not the title the user reads. setupDetailViews later
// replaces it in place with the localized string.
QToolButton *makeDetailButton(QWidget *parent, const QString &name, const QString &titleKey, int tag)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(titleKey);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setProperty(DetailTagProperty, tag);
    return button;
}

// Builds a greyed, centered label that stands in for a detail page. Like the button titles, its
// text is a key at first. It has no parent yet; loadDetailArea puts it under the content view,
// which then owns it.
QLabel *makePlaceholder(const QString &name, const QString &textKey)
{
    auto *label = new QLabel(textKey);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setEnabled(false);
    return label;
}

// Makes a new formatter for each call, so a row that changes its format does not affect another
// row.
std::shared_ptr<platform::Formatter> plainNumberFormatter()
{
    return std::make_shared<platform::NumberFormatter>();
}

} // namespace WorkoutCourseImportDetailsFile

using namespace WorkoutCourseImportDetailsFile;

// Names a delayed task of this controller. The object's address goes in front because the tasks
// are put into the shared main queue, where two open import windows would otherwise use the same
// signatures.
QString WorkoutCourseImportController::detailTaskSignature(const QString &operation) const
{
    return QString::asprintf("%p_", static_cast<const void *>(this)) + operation;
}

// ---- Layout ----

QWidget *WorkoutCourseImportController::loadDetailArea(QWidget *parent, QTableView *list)
{
    // The order of the two addWidget calls matters: the list becomes pane 0 and the detail area
    // pane 1, and the stretch factors and each setSizes call in this file rely on that order.
    ibDetailSplitView = new QSplitter(Qt::Vertical, parent);
    ibDetailSplitView->setObjectName(QStringLiteral("detailSplitView"));
    ibDetailSplitView->setChildrenCollapsible(false);
    ibDetailSplitView->addWidget(list);

    // The detail area: the two detail buttons over the installed detail view.
    auto *detailArea = new QWidget(ibDetailSplitView);
    detailArea->setObjectName(QStringLiteral("detailArea"));
    auto *detailLayout = new QVBoxLayout(detailArea);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    auto *strip = new HVBackgroundView(QRectF(0, 0, 200, 22), detailArea);
    strip->setObjectName(QStringLiteral("detailSelectStrip"));
    strip->setGradientType(1);
    strip->setFixedHeight(22);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(4, 0, 4, 0);
    ibInfoSelectButton = makeDetailButton(strip, QStringLiteral("infoSelectButton"), QStringLiteral("details"),
                                          InfoDetailIndex);
    ibLapsSelectButton = makeDetailButton(strip, QStringLiteral("lapsSelectButton"), QStringLiteral("laps"),
                                          LapsDetailIndex);
    for (QAbstractButton *button : {ibInfoSelectButton.data(), ibLapsSelectButton.data()}) {
        // clicked comes from the user and not from setChecked, so toggleDetailViewWithButtonIndex
        // can set the checked states without coming back here.
        connect(button, &QAbstractButton::clicked, this, [this, button] { toggleDetailView(button); });
        stripLayout->addWidget(button);
    }
    stripLayout->addStretch(1);
    detailLayout->addWidget(strip);
    ibDetailContentView = new QWidget(detailArea);
    ibDetailContentView->setObjectName(QStringLiteral("detailContentView"));
    // The installed view sits one point below the top and one point short of the right edge.
    auto *contentLayout = new QVBoxLayout(ibDetailContentView);
    contentLayout->setContentsMargins(0, 1, 1, 0);
    detailLayout->addWidget(ibDetailContentView, 1);
    ibDetailSplitView->addWidget(detailArea);
    // Height gained by the window goes to the list, while the detail area keeps its size.
    ibDetailSplitView->setStretchFactor(0, 1);
    ibDetailSplitView->setStretchFactor(1, 0);
    // Qt reports the move after it has happened, so a divider outside its limits is put back with
    // setSizes. The first movable handle has index 1, hence index - 1 for the divider. Example: in
    // a splitter 600 high whose form and margin need 270, a drag to 400 is brought back to 330,
    // giving sizes 330 and 270, as long as the list's minimum is not above 330.
    connect(ibDetailSplitView.data(), &QSplitter::splitterMoved, this, [this](int position, int index) {
        if (!ibDetailSplitView)
            return;
        // The maximum is applied first and the minimum to its result, so the list's least height
        // wins when the window is too low for both.
        const double limited = splitViewConstrainMinCoordinate(
            ibDetailSplitView, splitViewConstrainMaxCoordinate(ibDetailSplitView, position, index - 1), index - 1);
        // A position that is already within the limits comes back unchanged, and the sizes are
        // then left as the user dragged them.
        if (std::lround(limited) != position) {
            const int total = ibDetailSplitView->height();
            ibDetailSplitView->setSizes({int(std::lround(limited)), std::max(0, total - int(std::lround(limited)))});
        }
    });

    // The detail views; one at a time is installed in the content view.
    auto *infoScroll = new QScrollArea;
    infoScroll->setObjectName(QStringLiteral("infoView"));
    infoScroll->setFrameShape(QFrame::NoFrame);
    // Lets the form follow the width of the scroll area; the 260 by 300 it is created with is just
    // a starting size.
    infoScroll->setWidgetResizable(true);
    ibSelectionInfoGridView = new HVLabelGridView(QRectF(0, 0, 260, 300));
    ibSelectionInfoGridView->setObjectName(QStringLiteral("selectionInfoGridView"));
    ibSelectionInfoGridView->setSideMargin(6);
    ibSelectionInfoGridView->setTopMargin(8);
    // Labels in a column of fixed points, so that the values keep the rest of a narrow panel.
    ibSelectionInfoGridView->setLabelWidth(78);
    ibSelectionInfoGridView->setDelegate(this);
    // The scroll area takes ownership of the form here, so the form goes away together with the
    // info page.
    infoScroll->setWidget(ibSelectionInfoGridView);
    ibInfoView = infoScroll;

    ibWorkoutLapsView = new QWidget;
    ibWorkoutLapsView->setObjectName(QStringLiteral("workoutLapsView"));
    auto *lapsLayout = new QVBoxLayout(ibWorkoutLapsView);
    lapsLayout->setContentsMargins(0, 0, 0, 0);
    ibWorkoutLapsTableView = new QTableView(ibWorkoutLapsView);
    ibWorkoutLapsTableView->setObjectName(QStringLiteral("workoutLapsTable"));
    ibWorkoutLapsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ibWorkoutLapsTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ibWorkoutLapsTableView->horizontalHeader()->hide();
    ibWorkoutLapsTableView->horizontalHeader()->setStretchLastSection(true);
    ibWorkoutLapsTableView->verticalHeader()->hide();
    lapsLayout->addWidget(ibWorkoutLapsTableView);

    ibInfoEmptyView = makePlaceholder(QStringLiteral("infoEmptyView"), QStringLiteral("noImportItems"));
    ibWorkoutLapsEmptyView = makePlaceholder(QStringLiteral("workoutLapsEmptyView"), QStringLiteral("noLaps"));
    // The content view becomes the parent of all four pages, but none is put into its layout yet.
    // installedDetailView therefore answers null until the first toggle installs one.
    for (QWidget *view : {ibInfoView.data(), ibWorkoutLapsView.data(), ibInfoEmptyView.data(), ibWorkoutLapsEmptyView.data()}) {
        view->setParent(ibDetailContentView);
        view->hide();
    }

    using Column = platform::ArrayControllerTableModel::Column;
    // The single column has the key path "self": a row stands for the whole lap object, and the
    // delegate set below for column 0 draws it.
    _lapsTableModel = new platform::ArrayControllerTableModel(
        ibWorkoutLapsController, {Column{QStringLiteral("lap"), QStringLiteral("lap"), QStringLiteral("self")}}, this);
    ibWorkoutLapsTableView->setModel(_lapsTableModel);
    // Must come after setModel, because a Qt view gets a new selection model with each model;
    // binding earlier would attach to the one that setModel replaces.
    _lapsTableModel->bindSelection(ibWorkoutLapsTableView->selectionModel());
    // The view does not take ownership of a column delegate, so the table is handed over to the
    // new cell. One delegate serves all rows, which is why tableViewWillDisplayCell can set the
    // speed format for the whole table.
    ibWorkoutLapsTableView->setItemDelegateForColumn(0, new WorkoutLapCell(ibWorkoutLapsTableView));
    return ibDetailSplitView;
}

// Expects the widgets of loadDetailArea to exist. It is meant to run once: the texts are used as
// keys and then overwritten by their translations, so a second run would look up the translated
// words.
void WorkoutCourseImportController::setupDetailViews()
{
    ibWorkoutLapsController->setObjectClass(platform::ClassRegistry::classNamed(QStringLiteral("MRWorkoutLap")));
    for (QAbstractButton *button : {ibInfoSelectButton.data(), ibLapsSelectButton.data()}) {
        if (button)
            button->setText(localizedStringForKey(button->text()));
    }
    for (QWidget *view : {ibInfoEmptyView.data(), ibWorkoutLapsEmptyView.data()}) {
        if (auto *label = qobject_cast<QLabel *>(view))
            label->setText(localizedStringForKey(label->text()));
    }
    // Without a store or its context the sport diary list stays unconfigured, and the rest of the
    // detail area is set up all the same.
    if (const auto store = ActivityStoreController::sharedStoreController()) {
        if (const auto context = store->managedObjectContext()) {
            _sportDiariesArrayController->setEntityName(QStringLiteral("ASSportDiary"));
            _sportDiariesArrayController->setManagedObjectContext(context);
            _sportDiariesArrayController->setAutomaticallyPreparesContent(true);
            _sportDiariesArrayController->setSortDescriptors({platform::SortDescriptor(QStringLiteral("date"), true)});
            _sportDiariesArrayController->fetch();
            // Comes after the fetch so that a selection made while the content arrives does not
            // stand, and no diary looks chosen before the user picks one.
            _sportDiariesArrayController->setSelectedObjects({});
        }
    }
    // Starts on the info page. With nothing selected, designatedDetailViewForDetailView turns this
    // into a placeholder.
    toggleDetailViewWithButtonIndex(InfoDetailIndex);
}

// ---- Bindings ----

void WorkoutCourseImportController::setupDetailBindings()
{
    auto *items = routeItemsArrayController();
    if (!items) {
        // The observations below need the extended array controller, so without it the setup stops
        // here and _observesItemDetails stays as it was.
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [self.ibRouteItemsArrayController isKindOfClass:[HVExtendedArrayController class]]");
        return;
    }
    // The observer blocks hold a weak pointer, so they neither keep the controller alive nor run
    // on one that is gone. This needs a controller owned by a shared_ptr, and so must not run from
    // the constructor.
    const std::weak_ptr<WorkoutCourseImportController> weakSelf = weak_from_this();
    // The initial trigger makes the blocks run for the present state as well, not just for later
    // changes.
    constexpr quint64 trigger = HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange;
    // Watches the key path on the objects in the list, not just on the selected one. The update
    // methods therefore get the changed item and drop it unless it is the selected one.
    items->addObserverContentObjectKeyPath(
        this, QStringLiteral("route"), trigger,
        [weakSelf](const platform::ObjectPtr &object, const QString &, const QVariant &, const QVariant &) {
            if (const auto self = weakSelf.lock())
                self->updateForActivityRouteChange(std::dynamic_pointer_cast<MRImportItem>(object));
        });
    items->addObserverContentObjectKeyPath(
        this, QStringLiteral("targetSportDiary"), trigger,
        [weakSelf](const platform::ObjectPtr &object, const QString &, const QVariant &, const QVariant &) {
            if (const auto self = weakSelf.lock())
                self->updateForActivitySportDiaryChange(std::dynamic_pointer_cast<MRImportItem>(object));
        });
    // Set as soon as both item observations exist and before the laps part, which may return
    // early; teardownDetailBindings then still removes them.
    _observesItemDetails = true;
    if (ibWorkoutLapsController) {
        if (!ibWorkoutLapsTableView) {
            hvdebug::fail(HV_CHECK_SITE(true), "ibWorkoutLapsTableView");
            return;
        }
        workoutLapsControllerObserver = HVKeyValueObserver::observerOnObject(ibWorkoutLapsController);
        workoutLapsControllerObserver->observeKeyPathChangeBlock(
            QStringLiteral("selectionIndexes"), trigger, [weakSelf](const std::shared_ptr<HVKeyValueObserverChange> &change) {
                if (const auto self = weakSelf.lock())
                    self->updateForWorkoutLapsControllerChange(change);
            });
    }
}

void WorkoutCourseImportController::teardownDetailBindings()
{
    // The flag pairs the removal with a completed registration: without one, or on a second call,
    // nothing is removed.
    if (_observesItemDetails) {
        if (auto *items = routeItemsArrayController()) {
            items->removeObserverContentObjectKeyPath(this, QStringLiteral("route"));
            items->removeObserverContentObjectKeyPath(this, QStringLiteral("targetSportDiary"));
        }
        _observesItemDetails = false;
    }
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->setPreviewRoute(nullptr);
    if (workoutLapsControllerObserver) {
        // The observation is ended explicitly before the pointer is dropped, so that it does not
        // depend on this being the last reference.
        workoutLapsControllerObserver->dispose();
        workoutLapsControllerObserver.reset();
    }
    if (_lapsTableModel)
        _lapsTableModel->unbind();
}

// ---- Detail views ----

void WorkoutCourseImportController::toggleDetailView(QObject *sender)
{
    // A sender without the tag property reads as 0 and so selects the info page.
    if (!sender)
        return;
    toggleDetailViewWithButtonIndex(sender->property(DetailTagProperty).toInt());
}

// Shows the page of the index, or the placeholder that fits the current selection, and brings the
// buttons in line. The selection and content updates call it again with the remembered index,
// because the same index can lead to another view once the items have changed.
void WorkoutCourseImportController::toggleDetailViewWithButtonIndex(int index)
{
    installDetailView(index == InfoDetailIndex ? ibInfoView.data() : ibWorkoutLapsView.data());
    // Remembers the requested page, not the installed one. If the user has chosen laps and passes
    // over a workout without laps, the laps page returns with the next workout that has some.
    _selectedDetailButtonIndex = index;
    // Both buttons are set by hand because a click toggles a checkable button on its own: a click
    // on the checked one would otherwise leave neither checked.
    for (QAbstractButton *button : {ibInfoSelectButton.data(), ibLapsSelectButton.data()}) {
        if (button)
            button->setChecked(button->property(DetailTagProperty).toInt() == index);
    }
}

// Decides which view really appears when a page is asked for. The order of the tests matters:
// first an empty list, then a missing workout, then a workout without laps. Example: the laps page
// asked for with a workout that has no laps gives ibWorkoutLapsEmptyView, while the info page for
// the same workout is returned as asked.
QWidget *WorkoutCourseImportController::designatedDetailViewForDetailView(QWidget *view) const
{
    // While an import is still scheduled, an empty list is not yet reported as having no items;
    // the test for a selected workout decides instead.
    if (!importScheduled() && routeItems().isEmpty())
        return ibInfoEmptyView;
    const auto workout = selectedRouteItem() ? selectedRouteItem()->workout() : nullptr;
    if (!workout)
        return ibWorkoutLapsEmptyView;
    if (view == ibWorkoutLapsView && !workout->hasLaps())
        return ibWorkoutLapsEmptyView;
    return view;
}

// Reads the installed page from the layout instead of keeping a second record of it, so the two
// cannot drift apart. Layout entries without a widget are skipped, and null means that nothing is
// installed.
QWidget *WorkoutCourseImportController::installedDetailView() const
{
    if (!ibDetailContentView || !ibDetailContentView->layout())
        return nullptr;
    QLayout *layout = ibDetailContentView->layout();
    for (int i = layout->count() - 1; i >= 0; --i) {
        if (QWidget *widget = layout->itemAt(i)->widget())
            return widget;
    }
    return nullptr;
}

// Swaps the page in the content view. The requested view first goes through
// designatedDetailViewForDetailView, so callers may pass a page for which the selection has
// nothing to show.
void WorkoutCourseImportController::installDetailView(QWidget *view)
{
    if (!view || !ibDetailContentView)
        return;
    QWidget *designated = designatedDetailViewForDetailView(view);
    if (designated == ibWorkoutLapsEmptyView) {
        // One placeholder serves both cases; it tells which one it is.
        const bool hasWorkout = selectedRouteItem() && selectedRouteItem()->workout();
        // Done before the comparison with the installed view: the placeholder may already be
        // showing while its reason has changed from "noSelectedWorkout" to "noLaps" or back.
        if (auto *label = qobject_cast<QLabel *>(designated))
            label->setText(localizedStringForKey(hasWorkout ? QStringLiteral("noLaps") : QStringLiteral("noSelectedWorkout")));
    }
    QWidget *installed = installedDetailView();
    if (designated && designated != installed) {
        QLayout *layout = ibDetailContentView->layout();
        if (installed) {
            // removeWidget takes the view out of the layout but leaves it visible and still a
            // child, so it has to be hidden as well. It is kept for the next switch.
            layout->removeWidget(installed);
            installed->hide();
        }
        designated->setParent(ibDetailContentView);
        layout->addWidget(designated);
        designated->show();
    }
    // Runs even when the page stays the same, so that the highlight on the map follows the lap
    // selected in the new workout.
    updateForLapsView();
}

// Fills a data source when it is a label grid and passes over other kinds.
void WorkoutCourseImportController::configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource)
{
    if (auto *grid = dynamic_cast<HVLabelGridView *>(dataSource))
        reloadLabelGridView(grid);
}

// Ends an edit still open in the form before the base commits, so that the base works with the
// values as typed. The result is that of the base.
bool WorkoutCourseImportController::commitEditing()
{
    if (ibSelectionInfoGridView)
        ibSelectionInfoGridView->commitEditing();
    return AbstractHistoryImportController::commitEditing();
}

// Builds the form for the selected item. The values are bound through the array controller's
// selection, but which rows exist is decided here from the current item. A change that adds or
// removes a row, such as the selection of a workout without calories, therefore needs a reload of
// the grid.
void WorkoutCourseImportController::reloadLabelGridView(HVLabelGridView *gridView)
{
    if (!gridView)
        return;
    // The bindings take a shared object pointer, so the controller's own shared pointer is used
    // instead of the raw one.
    const platform::ObjectPtr items =
        routeItemsArrayController() ? routeItemsArrayController()->shared_from_this() : nullptr;
    const RouteItemPtr item = selectedRouteItem();
    // Without a selected item no rows are added.
    if (!items || !item)
        return;
    const auto workout = item->workout();
    const auto label = [this](const QString &key) { return localizedStringForKey(key); };
    // Puts the selection in front of an item key: "route" becomes "selection.route".
    const auto selectionKey = [](const QString &key) { return QStringLiteral("%1.%2").arg(QStringLiteral("selection"), key); };
    // Adds a label row and binds it. The formatter is set before the binding, so that it is in
    // place when the first value arrives.
    const auto readOnly = [&](const QString &identifier, const QString &labelKey, const QString &keyPath,
                              const std::shared_ptr<platform::Formatter> &formatter) {
        gridView->addRowWithIdentifier(identifier, label(labelKey), HVModelDisplayLabelType, 0);
        if (formatter)
            gridView->setFormatter(formatter, identifier);
        gridView->bindValueOfRowWithIdentifier(identifier, items, keyPath);
    };

    const std::weak_ptr<WorkoutCourseImportController> weakSelf = weak_from_this();
    // The callback leads from this row to the preferences in which sport activities are managed.
    // It holds the controller weakly, since the form keeps it for as long as the row lives.
    DiaryFormRows::addSportDiaryRow(gridView, QStringLiteral("targetDiary"), label, _sportDiariesArrayController, items,
                                    selectionKey(QStringLiteral("targetSportDiary")), this, [weakSelf] {
                                        if (const auto self = weakSelf.lock())
                                            self->manageSportActivities(nullptr);
                                    });

    auto dateFormatter = std::make_shared<LocalizedShortDateFormatter>();
    dateFormatter->setWeekOfYearStyle(1);
    dateFormatter->setWeekDayStyle(1);
    dateFormatter->setTimeStyle(platform::DateFormatter::Style::Short);
    readOnly(QStringLiteral("date"), QStringLiteral("date:"), QStringLiteral("selection.workout.date"), dateFormatter);
    // This row, the heart rate and the temperature appear when the workout has such a value, so
    // the form shows no empty lines for data that was not recorded.
    if (workout && workout->hasCalories())
        readOnly(QStringLiteral("calories"), QStringLiteral("calories:"), QStringLiteral("selection.workout.calories"),
                 plainNumberFormatter());
    if (workout && workout->hasHeartRate()) {
        auto heartRate = std::make_shared<platform::NumberFormatter>();
        // The sections stand for positive, zero and negative numbers: 142 reads "142", and 0 reads
        // "-".
        heartRate->setFormat(QStringLiteral("0;-;-0"));
        readOnly(QStringLiteral("avgHeartRate"), QStringLiteral("hrAvg:"), QStringLiteral("selection.workout.avgHeartRate"),
                 heartRate);
    }
    readOnly(QStringLiteral("laps"), QStringLiteral("laps:"), QStringLiteral("selection.workout.numLaps"),
             plainNumberFormatter());
    // A workout that has borrowed a route has positions from then on, so the second test alone
    // would take the row away right after the choice. The saved workout marks that state and keeps
    // the row, so the user can pick another route or none.
    if (item->savedWorkout() || (workout && !workoutHasPositions(workout)))
        DiaryFormRows::addRouteRow(gridView, QStringLiteral("route"), label, modelController(), items,
                                   selectionKey(QStringLiteral("route")));
    // The rows from here on, apart from the temperature, bind to keys of the import item and not
    // of its workout; what the user enters is kept with the item.
    DiaryFormRows::addEquipmentRow(gridView, QStringLiteral("equipmentTitle"), label(QStringLiteral("equipment:")),
                                   ActivityStoreController::sharedStoreController(), items,
                                   selectionKey(QStringLiteral("equipmentTitle")));
    DiaryFormRows::addConditionRow(gridView, QStringLiteral("mood"), label(QStringLiteral("mood:")),
                                   ActivityStoreController::allMoodConditions(), label, items,
                                   selectionKey(QStringLiteral("mood")));
    DiaryFormRows::addConditionRow(gridView, QStringLiteral("weather"), label(QStringLiteral("weather:")),
                                   ActivityStoreController::allWeatherConditions(), label, items,
                                   selectionKey(QStringLiteral("weather")));
    if (workout && workout->hasTemperature())
        readOnly(QStringLiteral("avgTemperature"), QStringLiteral("temperature:"),
                 QStringLiteral("selection.workout.avgTemperature"),
                 LocalizedTemperatureFormatter::localizedTemperatureFormatter());
    gridView->addTextFieldRowWithIdentifier(QStringLiteral("comment"), label(QStringLiteral("comment:")), CommentRowHeight);
    gridView->bindValueOfRowWithIdentifier(QStringLiteral("comment"), items, selectionKey(QStringLiteral("comment")));
}

// ---- Laps ----

std::shared_ptr<MRWorkoutLap> WorkoutCourseImportController::workoutLapForRow(qsizetype row) const
{
    // Asks the selected item's workout and not the laps controller. Row numbers match because
    // delayedUpdateForImportRoutesSelectionIndexesChange fills the controller from the same laps
    // in the same order.
    const RouteItemPtr item = selectedRouteItem();
    return WorkoutLapCell::lapAtRow(item ? item->workout() : nullptr, row);
}

double WorkoutCourseImportController::tableViewHeightOfRow(QTableView *, qsizetype row) const
{
    return WorkoutLapCell::cellHeightForLap(workoutLapForRow(row));
}

// Sets the speed format on the delegate that draws the laps; the table and the row play no part.
// Delegates of another type are left alone.
void WorkoutCourseImportController::tableViewWillDisplayCell(QTableView *, QStyledItemDelegate *cell, int, qsizetype)
{
    auto *lapCell = dynamic_cast<WorkoutLapCell *>(cell);
    if (!lapCell)
        return;
    const RouteItemPtr item = selectedRouteItem();
    const auto diary = item ? item->targetSportDiary() : nullptr;
    // A diary that has been disposed is treated like no diary, so its kind is not read and the
    // format is chosen without a sport.
    lapCell->setSpeedFormatterBaseType(WorkoutLapCell::speedFormatterBaseTypeForSportKind(
        diary && !diary->isDisposed() ? std::optional(diary->kind()) : std::nullopt));
}

// Sets the height of each lap row and refreshes the cell's speed format. The rows are counted in
// the laps controller, so its content must be up to date before this is called.
void WorkoutCourseImportController::updateLapRowHeights()
{
    QTableView *table = ibWorkoutLapsTableView;
    if (!table)
        return;
    auto *cell = dynamic_cast<QStyledItemDelegate *>(table->itemDelegateForColumn(0));
    const qsizetype count = ibWorkoutLapsController->arrangedObjects().size();
    for (qsizetype row = 0; row < count; ++row) {
        table->setRowHeight(int(row), int(std::lround(tableViewHeightOfRow(table, row))));
        tableViewWillDisplayCell(table, cell, 0, row);
    }
    // A new speed format changes nothing in the model, so the table would not know that it has to
    // repaint.
    table->viewport()->update();
}

// Passes the selected lap on to the map when the laps page is installed; on the info page and the
// placeholders the highlight is left as it is.
void WorkoutCourseImportController::updateForLapsView()
{
    if (installedDetailView() == ibWorkoutLapsView)
        updateTrackControllerForSelectedLap();
}

// Highlights the selected lap on the map's track by giving the track controller the lap's start as
// a fraction of the workout's distance.
void WorkoutCourseImportController::updateTrackControllerForSelectedLap()
{
    // Tested here too because the delayed task of updateForWorkoutLapsControllerChange calls this
    // directly, and the page may have changed during the wait.
    if (installedDetailView() != ibWorkoutLapsView)
        return;
    const platform::ObjectList laps = ibWorkoutLapsController->selectedObjects();
    const auto lap = laps.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRWorkoutLap>(laps.last());
    const RouteItemPtr item = selectedRouteItem();
    const auto workout = item ? item->workout() : nullptr;
    const MRRouteDocumentInterfaces document = routeDocument();
    if (!lap || !workout || !document || !document.map->hiliteTrackController())
        return;
    const double distance = workout->distance();
    // A workout without length highlights from its start.
    double fraction = distance != 0 ? lap->startDistance() / distance : 0;
    // Lap and workout distances need not agree exactly. A lap starting at 2500 of 10000 gives 0.25
    // and passes; one starting at 10500 gives 1.05, is traced and becomes 1.
    if (std::isnan(fraction) || fraction < 0 || fraction > 1) {
        HVTrace(QStringLiteral("# -------------------------------"));
        HVTrace(QString::asprintf("selectedWorkoutLap.startDistance : %f", lap->startDistance()));
        HVTrace(QString::asprintf("selectedWorkout.distance : %f", distance));
        // NaN needs its own case because std::clamp would hand it back unchanged.
        fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    }
    document.map->hiliteTrackController()->setSelectionPercentFromWithTrack(fraction, lap);
}

// ---- Split view ----

double WorkoutCourseImportController::splitViewConstrainMinCoordinate(QSplitter *, double proposedMinimum, int) const
{
    // Keeps the list at its least height; the splitter and the divider index are not used.
    return std::max(proposedMinimum, SplitViewMinimumCoordinate);
}

// Leaves room below the divider for the whole form and its margin. In a low window the limit can
// even be negative, which is why the callers apply the list's minimum afterwards.
double WorkoutCourseImportController::splitViewConstrainMaxCoordinate(QSplitter *splitView, double proposedMaximum,
                                                                      int) const
{
    const double formHeight = ibSelectionInfoGridView ? ibSelectionInfoGridView->proposedSize().height() : 0;
    const double limit = (splitView ? splitView->height() : 0) - (formHeight + DetailAreaMargin);
    return std::min(proposedMaximum, limit);
}

// Gives the detail area more room when the form does not fit, and does not take room away, so a
// larger detail area chosen by the user stays. Example: with a height of 600 and 250 for form and
// margin, the divider goes to 350 and the panes get 350 and 250, if the list's minimum allows it.
void WorkoutCourseImportController::adjustSplitView(QSplitter *splitView)
{
    if (!splitView || !ibDetailContentView || !ibSelectionInfoGridView)
        return;
    const double formHeight = ibSelectionInfoGridView->proposedSize().height();
    if (ibDetailContentView->height() >= formHeight)
        return;
    const int total = splitView->height();
    // The list keeps its least height even when the form does not fit.
    const double divider = std::max(total - (formHeight + DetailAreaMargin), SplitViewMinimumCoordinate);
    // In a splitter lower than the list's minimum the difference is negative; the lower pane then
    // gets 0.
    splitView->setSizes({int(std::lround(divider)), std::max(0, total - int(std::lround(divider)))});
}

// ---- Updates ----

void WorkoutCourseImportController::updateForImportRoutesSelectionIndexesChange(
    const std::shared_ptr<HVKeyValueObserverChange> &change)
{
    if (isClosedOrCanceled())
        return;
    // The base reacts at once; just the costlier refresh of the detail area waits for the delayed
    // task.
    AbstractHistoryImportController::updateForImportRoutesSelectionIndexesChange(change);
    const std::weak_ptr<WorkoutCourseImportController> weakSelf = weak_from_this();
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
        detailTaskSignature(QStringLiteral("delayedUpdateForImportRoutesSelectionIndexesChange")), DetailUpdateDelay,
        [weakSelf] {
            // The window may have been closed or destroyed during the wait, so both are tested
            // again when the task runs.
            if (const auto self = weakSelf.lock(); self && !self->isClosedOrCanceled())
                self->delayedUpdateForImportRoutesSelectionIndexesChange();
        });
}

// Brings the detail area in line with the selected item. The order counts: the laps go in first
// because the row heights are counted from them, and the split view comes after the form's reload
// because it measures the form's new height.
void WorkoutCourseImportController::delayedUpdateForImportRoutesSelectionIndexesChange()
{
    const RouteItemPtr item = selectedRouteItem();
    const auto workout = item ? item->workout() : nullptr;
    platform::ObjectList laps;
    if (workout) {
        for (const auto &lap : workout->laps())
            laps.append(lap);
    }
    // Without a workout the list is empty, which clears the laps of the item selected before.
    ibWorkoutLapsController->setContent(laps);
    updateLapRowHeights();
    toggleDetailViewWithButtonIndex(_selectedDetailButtonIndex);
    validateActionToolbar();
    if (ibSelectionInfoGridView)
        ibSelectionInfoGridView->reloadData();
    adjustSplitView(ibDetailSplitView);
    // The display track is refreshed from the active source just when no preview route is set;
    // with one, this update leaves the map's display alone.
    if (const MRRouteDocumentInterfaces document = routeDocument(); document && !document.map->previewRoute())
        document.map->delayedUpdateDisplayTrackFromActiveSource();
}

void WorkoutCourseImportController::updateForImportRoutesContentChange(
    const std::shared_ptr<HVKeyValueObserverChange> &change)
{
    if (isClosedOrCanceled())
        return;
    AbstractHistoryImportController::updateForImportRoutesContentChange(change);
    // Items that arrive or go away can change which placeholder applies, even when the selected
    // page is the same.
    toggleDetailViewWithButtonIndex(_selectedDetailButtonIndex);
    // Passes on the selected item's route, which may be null.
    if (const RouteItemPtr item = selectedRouteItem())
        setPreviewRoute(item->route());
}

void WorkoutCourseImportController::updateForActivityRouteChange(const RouteItemPtr &item)
{
    // The observation reports changes of other items in the list too; the preview and the merge
    // below concern the selected one.
    if (isClosedOrCanceled() || !item || !isSelectedRouteItem(item))
        return;
    const std::weak_ptr<WorkoutCourseImportController> weakSelf = weak_from_this();
    // The deferred step replaces the item's workout, so it runs later and not in the middle of the
    // item's own change notification.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
        detailTaskSignature(QStringLiteral("deferredUpdateForSelectedActivityRouteChange")), DetailUpdateDelay,
        [weakSelf] {
            if (const auto self = weakSelf.lock(); self && !self->isClosedOrCanceled())
                self->deferredUpdateForSelectedActivityRouteChange();
        });
}

// Merges the chosen route into a workout without positions and shows it on the map. Example:
// choosing route A for workout W makes the item hold a copy of W with A, and W is saved. Choosing
// B then first restores W and makes a fresh copy with B. Choosing no route just restores W.
void WorkoutCourseImportController::deferredUpdateForSelectedActivityRouteChange()
{
    // Read again because the selection may have moved during the delay; the step works on the item
    // selected now.
    const RouteItemPtr item = selectedRouteItem();
    if (!item)
        return;
    // Back to the workout as imported first, so that a second route never merges into the first.
    if (const auto saved = item->savedWorkout()) {
        item->setWorkout(saved);
        item->setSavedWorkout(nullptr);
    }
    const auto workout = item->workout();
    const auto route = item->route();
    // A workout with positions of its own keeps them: the route is then previewed but not merged.
    if (workout && route && !workoutHasPositions(workout)) {
        // The merge goes into a copy, so that the imported workout stays unchanged and can be
        // restored. If the copy fails, the item keeps the workout it has.
        if (const auto merged = std::dynamic_pointer_cast<MRWorkout>(workout->copy())) {
            merged->mergeWithRoute(route);
            item->setWorkout(merged);
            // Besides making the way back possible, this marks the workout as borrowed, by which
            // reloadLabelGridView keeps the route row.
            item->setSavedWorkout(workout);
        }
    }
    if (const MRRouteDocumentInterfaces document = routeDocument()) {
        // A null route clears the preview, so it is passed on as it is; the map is moved just when
        // there is a route to focus on.
        document.map->setPreviewRoute(route);
        if (MapView *map = document.map->mapView(); map && route)
            map->routeFollower().focusOnRoute(route);
    }
}

void WorkoutCourseImportController::updateForActivitySportDiaryChange(const RouteItemPtr &item)
{
    if (isClosedOrCanceled() || !item || !isSelectedRouteItem(item))
        return;
    // Refreshes the track on the map after the change of sport, as the selection update does.
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->delayedUpdateDisplayTrackFromActiveSource();
    // The lap cells show pace or speed by the diary's sport.
    updateLapRowHeights();
}

void WorkoutCourseImportController::updateForWorkoutLapsControllerChange(const std::shared_ptr<HVKeyValueObserverChange> &)
{
    if (isClosedOrCanceled())
        return;
    // The change itself is not looked at: the delayed task reads the selected lap when it runs and
    // so uses the latest selection.
    const std::weak_ptr<WorkoutCourseImportController> weakSelf = weak_from_this();
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
        detailTaskSignature(QStringLiteral("updateTrackControllerForSelectedLap")), DetailUpdateDelay, [weakSelf] {
            if (const auto self = weakSelf.lock(); self && !self->isClosedOrCanceled())
                self->updateTrackControllerForSelectedLap();
        });
}

// ---- Editing the list ----

void WorkoutCourseImportController::hideImportItem(QObject *)
{
    // A copy of the selection, so removing items in the loop does not disturb the iteration.
    const RouteItemList selected = selectedRouteItems();
    if (selected.isEmpty())
        return;
    // Read once, extended in the loop and stored once after it, so that hiding several items
    // writes the list a single time.
    QList<platform::Date> dates = t_ignoredRouteItems();
    for (const auto &item : selected) {
        // Hidden items are remembered by date. The item's own date comes first and the workout's
        // serves as fallback; an item with neither is removed from the list but leaves no entry
        // behind.
        std::optional<platform::Date> date = item->date();
        if (!date && item->workout())
            date = item->workout()->date();
        if (date)
            dates.append(*date);
        removeRouteItem(item);
    }
    t_setIgnoredRouteItems(dates);
    // If the removal has left something selected, that selection stands.
    if (!selectedRouteItems().isEmpty())
        return;
    const RouteItemList remaining = routeItems();
    // Picks the next item in the order the user sees, which sorting can make different from the
    // order of routeItems. The test against the remaining items passes over an arranged object
    // that is no longer in the list.
    for (const auto &object : routeItemsArrayController()->arrangedObjects()) {
        const auto item = std::dynamic_pointer_cast<MRImportItem>(object);
        if (item && remaining.contains(item)) {
            setSelectedRouteItem(item);
            return;
        }
    }
    // Reached when none of the remaining items is among the arranged ones.
    if (!remaining.isEmpty())
        setSelectedRouteItem(remaining.first());
}

void WorkoutCourseImportController::appendImportItems(QObject *)
{
    // In the order they were added to the list.
    const RouteItemList checked = checkedRouteItems();
    // Joining takes exactly two checked items: one or three lead to the message, and nothing in
    // the list changes.
    if (checked.size() != 2) {
        presentError(errorWithDescription(QStringLiteral("cannotAppendWorkouts"),
                                          QStringLiteral("requiresMoreThanOneCheckedWorkout")));
        return;
    }
    // The earlier item supplies the first part, and also the name and the base of the new list
    // entry.
    const RouteItemPtr first = checked.at(0);
    const RouteItemPtr second = checked.at(1);
    const auto firstWorkout = first->workout();
    const auto secondWorkout = second->workout();
    if (!firstWorkout || !secondWorkout)
        return;
    const auto joined = firstWorkout->workoutByAppendingWorkout(secondWorkout);
    if (!joined)
        return;
    // The list item below takes over this identifier, so it has to exist before the item is made.
    if (joined->identifier().isEmpty())
        joined->updateIdentifier();
    // The list names the joined workout as the user knew its first part.
    if (joined->name().isEmpty())
        joined->setName(firstWorkout->name());
    const RouteItemPtr item = makeRouteItemWithWorkout(joined, first);
    item->setIdentifier(joined->identifier());
    // The list is touched here for the first time, after the steps that can still give up. The
    // additions and removals go through the undoable calls, so the user can take the join back.
    undoableAddRouteItem(item);
    undoableRemoveRouteItem(first);
    undoableRemoveRouteItem(second);
    HVUsageStatistic::addSharedCountForCategory(JoinUsageCategory);
}

void WorkoutCourseImportController::splitSelectedWorkoutAtIndexes(const HVIndexSet &indexes)
{
    const RouteItemPtr item = selectedRouteItem();
    if (!item)
        return;
    // The position is a single data point; no point or several points lead to the message.
    if (indexes.size() != 1) {
        presentError(errorWithDescription(QStringLiteral("cannotModifyWorkout"),
                                          QStringLiteral("requiresExactlyOneSelectedDataPoint")));
        return;
    }
    // Taken from the item as it is now, so after a route was merged in, the merged workout is the
    // one that is split.
    const auto workout = item->workout();
    if (!workout)
        return;
    const std::size_t count = std::size_t(workout->workoutPoints().size());
    const std::size_t index = *indexes.begin();
    // A point the workout does not have splits nothing.
    if (count <= 2 || index >= count)
        return;
    // The point at the index belongs to neither part.
    const auto left = workout->subWorkoutWithRange(NSMakeRange(0, index));
    // The index is below the count here, so the unsigned subtraction cannot wrap around. Example:
    // with 10 points and index 4, the left part takes points 0 to 3 and the right part 5 points
    // from 5 to 9.
    const auto right = workout->subWorkoutWithRange(NSMakeRange(index + 1, count - index - 1));
    // An index at an end asks for an empty range on that side. When either part is not delivered,
    // the workout stays whole.
    if (!left || !right)
        return;
    // Both new items are finished before the list changes, so the original is replaced by two
    // complete parts.
    RouteItemList parts;
    for (const auto &part : {left, right}) {
        if (part->identifier().isEmpty())
            part->updateIdentifier();
        if (part->name().isEmpty())
            part->setName(workout->name());
        // The split item is passed along as the source of the new entry, as the first item is in
        // appendImportItems.
        const RouteItemPtr partItem = makeRouteItemWithWorkout(part, item);
        partItem->setIdentifier(part->identifier());
        parts.append(partItem);
    }
    for (const auto &partItem : parts)
        undoableAddRouteItem(partItem);
    // The original goes last, after both parts are in the list.
    undoableRemoveRouteItem(item);
}

void WorkoutCourseImportController::openTrackInspector(QObject *sender)
{
    // The editor panel is opened through the application delegate, found by the action's name.
    // Without a delegate that answers to it, the button does nothing.
    const platform::ActionTarget delegate(platform::Application::delegate());
    if (delegate && delegate.respondsToAction(QStringLiteral("showTrackEditorPanel:")))
        delegate.performAction(QStringLiteral("showTrackEditorPanel:"), sender);
}

void WorkoutCourseImportController::playbackCourse(QObject *sender)
{
    // The document's map does the playback; without a document the call has no effect.
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->playbackCourse(sender);
}

// The sender is not used, so the sport diary row can call this with a null pointer.
void WorkoutCourseImportController::manageSportActivities(QObject *)
{
    MRShowPreferencesPane(MRPreferencesPersonalIdentifier);
}

// ---- Action toolbar ----

void WorkoutCourseImportController::reloadActionToolbar(HVActionToolbar *toolbar)
{
    if (!toolbar)
        return;
    // The buttons act on this controller by action name, not through signal connections.
    const platform::ActionTarget window(static_cast<QObject *>(this));
    // The identifier doubles as the localization key: "hideEntry" is the label's key and
    // "hideEntryToolTip" that of the tool tip. A new button therefore needs both strings.
    const auto addItem = [&](const QString &identifier, const QString &image, const QString &action) {
        auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(identifier);
        item->setLabel(localizedStringForKey(identifier));
        item->setToolTip(localizedStringForKey(identifier + QStringLiteral("ToolTip")));
        item->setImage(UXKit::imageNamed(image, detailsBundle()));
        item->setTarget(window);
        item->setAction(action);
        toolbar->addItem(item);
    };
    // The action strings here are compared literally in validateUserInterfaceItem. An action
    // renamed or added in one place alone ends up in the final false there.
    addItem(QStringLiteral("hideEntry"), QStringLiteral("actionToolsHide"), QStringLiteral("hideImportItem:"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemSpace());
    addItem(QStringLiteral("appendEntries"), QStringLiteral("actionToolsLink"), QStringLiteral("appendImportItems:"));
    addItem(QStringLiteral("trackInspector"), QStringLiteral("actionToolsInfo"), QStringLiteral("openTrackInspector:"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    addItem(QStringLiteral("playbackCourse"), QStringLiteral("actionToolsPlayback"), QStringLiteral("playbackCourse:"));
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    toolbar->addItem(new MRBackgroundMapActionToolbarItem(this));
}

// Tells whether a toolbar button can be used for the current selection.
// delayedUpdateForImportRoutesSelectionIndexesChange has the toolbar validated again after the
// selection has changed.
bool WorkoutCourseImportController::validateUserInterfaceItem(HVActionToolbarItem *item)
{
    if (!item)
        return false;
    const QString action = item->action();
    // Answered before the workout is looked at, because items without a workout can be hidden too.
    if (action == QLatin1String("hideImportItem:"))
        return !selectedRouteItems().isEmpty();
    const RouteItemPtr selected = selectedRouteItem();
    const auto workout = selected ? selected->workout() : nullptr;
    // Appending is enabled by the selected workout, although it works on the checked items; their
    // number is tested in appendImportItems, which tells the user what is needed.
    if (action == QLatin1String("appendImportItems:") || action == QLatin1String("openTrackInspector:"))
        return workout != nullptr;
    // Playback needs coordinates. A null workout gives false here, and a workout that has borrowed
    // a route qualifies.
    if (action == QLatin1String("playbackCourse:"))
        return workoutHasPositions(workout);
    return false;
}
