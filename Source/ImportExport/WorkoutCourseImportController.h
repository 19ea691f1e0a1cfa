#pragma once

#include "AbstractHistoryImportController.h"
#include "Workouts/HistoryImporterDelegate.h"
#include "Workouts/MRImportResult.h"

#include "HVModelDisplayDataSource.h"

#include "Platform/Foundation/Date.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AbstractHistoryImporter;
class ASActivity;
class ASSportDiary;
class DiaryWindowController;
class GarminConnectImportController;
class HVExtendedArrayController;
class HVKeyValueObserver;
class HVKeyValueObserverChange;
class HVLabelGridView;
class HVUserDefaultsObserver;
class MRRoute;
class MRSection;
class MRWorkout;
class MRWorkoutLap;
class QAbstractButton;
class QLabel;
class QPushButton;
class QSplitter;
class QStyledItemDelegate;
class QTableView;
class RouteCourseImportListModel;

namespace platform {
class ArrayControllerTableModel;
class Error;
} // namespace platform

// The side panel through which recorded workouts reach the training diary. It reads one source
// (a workout file, a device or a helper program's data folder, or an import dictionary of the
// exchange converter), lists each workout as an import item with a check box, decides which
// items are hidden, which start checked and which diary each would go into, and enters the
// checked ones into the diary.
//
// Sources are read by history importers, one after another on the shared background queue;
// their reports arrive here on the main thread. Every operation of the window runs on the main
// thread.
//
// Beside the list a detail area shows the selected item: a form of its values (target diary,
// route, equipment, mood, weather, comment) or the laps of its workout. A toolbar on the map hides
// items for good and joins two workouts; the document's split command splits the selected
// workout at one point. A workout without positions may borrow one of the document's routes.
class WorkoutCourseImportController : public AbstractHistoryImportController,
                                      public HistoryImporterDelegate,
                                      public HVModelDisplayDataSourceDelegate,
                                      public std::enable_shared_from_this<WorkoutCourseImportController>
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("WorkoutCourseImport");
    static inline const QString FileImportType = QStringLiteral("file");
    static inline const QString LaunchImportType = QStringLiteral("launch");
    static inline const QString MergeOptionsDefaultsKey = QStringLiteral("MRMergeOptions");
    // The hidden dates' defaults key, the helpers' identifiers, the hidden dates and the
    // modifier keys are those of HistoryImporterDelegate, which the importers read too.

    // An item starts checked only when its workout lies within this many seconds of now.
    static constexpr double RecentWorkoutInterval = 2419200;
    static constexpr double NothingAvailableAlertDelay = 0.1;
    // The wait of the detail updates queued on the main task queue, in seconds.
    static constexpr double DetailUpdateDelay = 0.1;
    // The least height of the list above the detail area, and the room of the detail buttons.
    static constexpr double SplitViewMinimumCoordinate = 100.0;
    static constexpr double DetailAreaMargin = 24.0;
    static constexpr double CommentRowHeight = 85.0;
    static inline const QString JoinUsageCategory = QStringLiteral("MA");

    // Makes a history importer for a source: the window, the context (file path or helper
    // identifier). Answers nullptr when it cannot.
    using ImporterFactory = std::function<std::shared_ptr<AbstractHistoryImporter>(
        const std::shared_ptr<WorkoutCourseImportController> &controller, const QString &context)>;
    struct ImporterEntry
    {
        ImporterFactory factory;
        // The usage category counted when the importer is made.
        QString usageCategory;
    };
    // The importers by lowercased file extension and by helper identifier. Each importer's own
    // file registers it here; a source without an entry is an unknown file type.
    static void registerFileImporter(const QString &extension, const QString &usageCategory, ImporterFactory factory);
    static void registerHelperImporter(const QString &identifier, const QString &usageCategory, ImporterFactory factory);
    static std::optional<ImporterEntry> fileImporter(const QString &extension);
    static std::optional<ImporterEntry> helperImporter(const QString &identifier);

    // The clock of the default check; tests put a fixed one in its place.
    static platform::Date now();
    static void setClock(std::function<platform::Date()> clock);

    explicit WorkoutCourseImportController(HVWindowControllerDelegate *delegate = nullptr);
    ~WorkoutCourseImportController() override;

    // A window (layout loaded) listing the dictionary's workouts, the first one selected.
    static std::shared_ptr<WorkoutCourseImportController> routeImportControllerForImportDict(
        const MRImportResult &importDict, platform::Document *delegate);
    // Whether the source chosen for "launch" delivers positions: only the device agent's devices
    // may not, and then YES when one of them records GPS data. A probe put in place (tests)
    // answers instead of the devices.
    using DataSourceGPSDataProbe = std::function<bool()>;
    static bool hasDataSourceGPSData();
    static void setDataSourceGPSDataProbe(DataSourceGPSDataProbe probe);

    QString windowNibName() const override { return NibName; }
    QString localizedStringForKey(const QString &key) override;

    // ---- The document's calls ----

    virtual void setDelegate(platform::Document *delegate);
    virtual void setImportType(const QString &importType);
    const QString &importType() const { return _importType; }
    virtual void setImportContext(const QString &path) { AbstractHistoryImportController::setImportContext(path); }
    // Adds the dictionary's workouts; the dictionary is held.
    virtual void addRouteItemsWithImportDict(const MRImportResult &importDict);
    // The dictionary the window holds; none when it was opened without one.
    const std::optional<MRImportResult> &importResult() const { return _importResult; }
    void setImportResult(const MRImportResult &importDict) override;

    // ---- Opening ----

    void open(QObject *sender) override;
    void advance(QObject *sender) override;
    void installPanel(QWidget *panel);
    // The login pane of the online service; it advances the window itself.
    void installGarminConnectPane();
    const std::shared_ptr<GarminConnectImportController> &garminConnectImportController() const
    {
        return _garminConnectController;
    }

    // ---- Launch pane values ----

    QString helperApplicationIdentifier() const;
    QString descriptionForHelperApplication();
    virtual QString actionButtonTitleForHelperApplication();
    virtual QString actionDescription();
    QString classNameForBonjourService() const;
    virtual void updateForImportSource();
    void openHelperApplication(QObject *sender);

    // ---- Reading sources ----

    bool updateDataSourcesWithError(platform::Error *error) override;
    virtual bool updateDataSourceWithFile(const QString &path, platform::Error *error);
    using AbstractHistoryImportController::finalizeUpdateDataSources;
    void finalizeUpdateDataSources(const std::shared_ptr<AbstractHistoryImporter> &importer) override;
    bool importScheduled() const { return _importScheduled; }
    const QList<std::shared_ptr<AbstractHistoryImporter>> &scheduledImports() const { return _scheduledImports; }

    // ---- Building items (main thread) ----

    bool addRouteItemsWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts);
    bool addRouteItemWithWorkout(const std::shared_ptr<MRWorkout> &workout);
    void updateRouteItemWithWorkout(const RouteItemPtr &item, const std::shared_ptr<MRWorkout> &workout);
    void updateRouteItem(const RouteItemPtr &item) override;
    void updateRouteItemWithImportWorkouts(const RouteItemPtr &item) override;
    void removeRouteItem(const RouteItemPtr &item) override;
    void addRouteItem(const RouteItemPtr &item) override;
    void addRouteItems(const RouteItemList &items) override;
    bool ignoreRouteItem(const RouteItemPtr &item) const;
    void filterEmptyRouteItems();
    RouteItemPtr makeRouteItemWithWorkout(const std::shared_ptr<MRWorkout> &workout, const RouteItemPtr &templateItem);

    // ---- Queries ----

    std::shared_ptr<MRWorkout> selectedWorkout() const override;
    bool hasSelectedWorkoutWithCoordinates() const;
    QList<std::shared_ptr<MRWorkout>> checkedWorkouts() const;
    QList<std::shared_ptr<MRWorkout>> workouts() const;
    QList<std::shared_ptr<MRRoute>> routes() const;
    std::shared_ptr<MRSection> selectedRouteSection() const;
    void setSelectedRouteSection(const std::shared_ptr<MRSection> &section);
    static std::shared_ptr<MRRoute> routeWithIdentifierPrefix(const QString &prefix,
                                                              const QList<std::shared_ptr<MRRoute>> &routes);
    std::uint64_t selectedRouteItemWorkoutType() const;
    static std::shared_ptr<DiaryWindowController> runLogController();

    // ---- Entering into the diary ----

    void import(QObject *sender) override;
    void importCheckedItemsAsActivities();
    std::optional<QList<std::shared_ptr<ASActivity>>> addDiaryEntriesForRouteItems(const RouteItemList &items,
                                                                                  platform::Error *error);

    // ---- Details of the selected item ----

    void toggleDetailView(QObject *sender);
    // 0 installs the form, any other index the laps.
    void toggleDetailViewWithButtonIndex(int index);
    int selectedDetailButtonIndex() const { return _selectedDetailButtonIndex; }
    QWidget *designatedDetailViewForDetailView(QWidget *view) const;
    QWidget *installedDetailView() const;
    void installDetailView(QWidget *view);
    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override;
    // The form's field being typed in reaches its item first.
    bool commitEditing() override;
    void reloadLabelGridView(HVLabelGridView *gridView);
    std::shared_ptr<MRWorkoutLap> workoutLapForRow(qsizetype row) const;
    double tableViewHeightOfRow(QTableView *tableView, qsizetype row) const;
    void tableViewWillDisplayCell(QTableView *tableView, QStyledItemDelegate *cell, int column, qsizetype row);
    void updateTrackControllerForSelectedLap();
    void updateForLapsView();
    double splitViewConstrainMinCoordinate(QSplitter *splitView, double proposedMinimum, int dividerIndex) const;
    double splitViewConstrainMaxCoordinate(QSplitter *splitView, double proposedMaximum, int dividerIndex) const;
    void adjustSplitView(QSplitter *splitView);

    // ---- Editing the list ----

    // Removes the selected items and remembers their dates, so that later imports skip them.
    void hideImportItem(QObject *sender);
    // Replaces exactly two checked items by one item of their joined workout, undoably.
    void appendImportItems(QObject *sender);
    // Replaces the selected item by the parts before and after the one point, undoably.
    void splitSelectedWorkoutAtIndexes(const HVIndexSet &indexes) override;
    void openTrackInspector(QObject *sender);
    void playbackCourse(QObject *sender);
    void manageSportActivities(QObject *sender);
    void reloadActionToolbar(HVActionToolbar *toolbar) override;
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override;

    // ---- Detail updates ----

    void updateForImportRoutesSelectionIndexesChange(const std::shared_ptr<HVKeyValueObserverChange> &change) override;
    void delayedUpdateForImportRoutesSelectionIndexesChange() override;
    void updateForImportRoutesContentChange(const std::shared_ptr<HVKeyValueObserverChange> &change) override;
    void updateForActivityRouteChange(const RouteItemPtr &item);
    void deferredUpdateForSelectedActivityRouteChange();
    void updateForActivitySportDiaryChange(const RouteItemPtr &item);
    void updateForWorkoutLapsControllerChange(const std::shared_ptr<HVKeyValueObserverChange> &change);

    void presentNothingAvailableForImportAlert();
    void close() override;
    void dispose() override;
    bool isDisposed() const override { return AbstractHistoryImportController::isDisposed(); }
    bool presentError(const platform::Error &error) override
    {
        return AbstractHistoryImportController::presentError(error);
    }

    // ---- Outlets of the layout ----

    QPointer<QTableView> ibTableView;
    QPointer<QWidget> ibLaunchPane;
    QPointer<QWidget> ibImportPane;
    QPointer<QLabel> ibDescriptionTextField;
    QPointer<QLabel> ibLaunchDescriptionTextField;
    QPointer<QPushButton> ibLaunchActionButton;
    QPointer<QPushButton> ibImportButton;
    QPointer<QSplitter> ibDetailSplitView;
    QPointer<QAbstractButton> ibInfoSelectButton;
    QPointer<QAbstractButton> ibLapsSelectButton;
    QPointer<QWidget> ibDetailContentView;
    QPointer<QWidget> ibInfoView;
    QPointer<HVLabelGridView> ibSelectionInfoGridView;
    QPointer<QWidget> ibInfoEmptyView;
    std::shared_ptr<HVExtendedArrayController> ibWorkoutLapsController;
    QPointer<QWidget> ibWorkoutLapsView;
    QPointer<QTableView> ibWorkoutLapsTableView;
    QPointer<QWidget> ibWorkoutLapsEmptyView;
    // The store's diaries, offered by the form's diary row.
    std::shared_ptr<HVExtendedArrayController> sportDiariesArrayController() const { return _sportDiariesArrayController; }

protected:
    void loadWindow() override;
    void windowDidLoad() override;
    void setupViews() override;
    void setupBindings() override;
    void teardownBindings() override;
    void setupLocalisation() override;
    quint64 currentModifierFlags() const override { return currentModifierFlagsNow(); }

private:
    // Default check and target diary of an item from its workout.
    void applyDefaultCheck(const RouteItemPtr &item, const std::shared_ptr<MRWorkout> &workout) const;
    std::shared_ptr<ASSportDiary> targetDiaryForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                        const QString &diaryTitle) const;
    bool isListedWorkout(const std::shared_ptr<MRWorkout> &workout) const;
    void scheduleImporter(const std::shared_ptr<AbstractHistoryImporter> &importer);
    void startProgress();
    void stopProgress();
    void helperApplicationDidChange();
    void updateLaunchPane();
    void countUsage(const QString &category);
    // The list's split view with the detail area below it; built with the import pane.
    QWidget *loadDetailArea(QWidget *parent, QTableView *list);
    void setupDetailViews();
    void setupDetailBindings();
    void teardownDetailBindings();
    QString detailTaskSignature(const QString &operation) const;
    void updateLapRowHeights();
    std::shared_ptr<WorkoutCourseImportController> self();

    QString _importType;
    bool _importScheduled = false;
    QList<std::shared_ptr<AbstractHistoryImporter>> _scheduledImports;
    // Workouts of the current listing left out because the diary has them or the user hid them:
    // an empty list says "nothing new" only when there were some.
    qsizetype _unlistedCount = 0;
    std::optional<MRImportResult> _importResult;
    std::shared_ptr<HVUserDefaultsObserver> _userDefaultsObserver;
    RouteCourseImportListModel *_listModel = nullptr;
    int _selectedDetailButtonIndex = 0;
    std::shared_ptr<HVKeyValueObserver> workoutLapsControllerObserver;
    bool _observesItemDetails = false;
    std::shared_ptr<HVExtendedArrayController> _sportDiariesArrayController;
    QPointer<platform::ArrayControllerTableModel> _lapsTableModel;
    std::shared_ptr<GarminConnectImportController> _garminConnectController;
};
