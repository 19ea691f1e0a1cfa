#pragma once

#include "Converter/AbstractHistoryImportController.h"
#include "Converter/MRImportResult.h"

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
class HVUserDefaultsObserver;
class MRRoute;
class MRSection;
class MRWorkout;
class QLabel;
class QPushButton;
class QTableView;
class RouteCourseImportListModel;

namespace platform {
class Error;
}

// The side panel through which recorded workouts reach the training diary. It reads one source
// (a workout file, a device or a helper program's data folder, or an import dictionary of the
// exchange converter), lists each workout as an import item with a check box, decides which
// items are hidden, which start checked and which diary each would go into, and enters the
// checked ones into the diary.
//
// Sources are read by history importers, one after another on the shared background queue;
// their reports arrive here on the main thread. Every operation of the window runs on the main
// thread.
class WorkoutCourseImportController : public AbstractHistoryImportController,
                                      public std::enable_shared_from_this<WorkoutCourseImportController>
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("WorkoutCourseImport");
    static inline const QString FileImportType = QStringLiteral("file");
    static inline const QString LaunchImportType = QStringLiteral("launch");
    static inline const QString IgnoreDatesDefaultsKey = QStringLiteral("MRRunLogController ImportIgnoreDates");
    static inline const QString MergeOptionsDefaultsKey = QStringLiteral("MRMergeOptions");
    // The helpers this window reads from; the helper list names them with these identifiers.
    static inline const QString GarminANTAgentIdentifier = QStringLiteral("garmin-ant-agent");
    static inline const QString GarminConnectIdentifier = QStringLiteral("garmin-connect");
    static inline const QString GarminMassStorageIdentifier = QStringLiteral("garmin-mass-storage");
    static inline const QString GarminTrainingCenterIdentifier = QStringLiteral("garmin-training-center");
    static inline const QString SuuntoMoveslinkIdentifier = QStringLiteral("suunto-moveslink");
    static inline const QString SuuntoMoveslink2Identifier = QStringLiteral("suunto-moveslink2");
    // An item starts checked only when its workout lies within this many seconds of now.
    static constexpr double RecentWorkoutInterval = 2419200;
    static constexpr double NothingAvailableAlertDelay = 0.1;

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

    // The modifier keys now held, as the platform's flags; tests put a script in its place.
    static quint64 currentModifierFlagsNow();
    static void setModifierFlagsSource(std::function<quint64()> source);
    static bool isOptionKeyDown();
    static bool isShiftKeyDown();
    // The clock of the default check; tests put a fixed one in its place.
    static platform::Date now();
    static void setClock(std::function<platform::Date()> clock);

    explicit WorkoutCourseImportController(HVWindowControllerDelegate *delegate = nullptr);
    ~WorkoutCourseImportController() override;

    // A window (layout loaded) listing the dictionary's workouts, the first one selected.
    static std::shared_ptr<WorkoutCourseImportController> routeImportControllerForImportDict(
        const MRImportResult &importDict, MyDocument *delegate);
    // Whether the source chosen for "launch" delivers positions. The device agent's answer comes
    // from a probe that its importer installs; without one, YES.
    using DataSourceGPSDataProbe = std::function<bool()>;
    static bool hasDataSourceGPSData();
    static void setDataSourceGPSDataProbe(DataSourceGPSDataProbe probe);

    QString windowNibName() const override { return NibName; }
    QString localizedStringForKey(const QString &key) override;

    // ---- The document's calls ----

    virtual void setDelegate(MyDocument *delegate);
    virtual void setImportType(const QString &importType);
    const QString &importType() const { return _importType; }
    virtual void setImportContext(const QString &path) { AbstractHistoryImportController::setImportContext(path); }
    // Adds the dictionary's workouts; the dictionary is held.
    virtual void addRouteItemsWithImportDict(const MRImportResult &importDict);
    // The dictionary the window holds; none when it was opened without one.
    const std::optional<MRImportResult> &importResult() const { return _importResult; }
    virtual void setImportResult(const MRImportResult &importDict);

    // ---- Opening ----

    void open(QObject *sender) override;
    void advance(QObject *sender) override;
    void installPanel(QWidget *panel);
    // The login pane of the online service; it advances the window itself.
    void installGarminConnectPane();
    const std::shared_ptr<GarminConnectImportController> &garminConnectController() const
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
    virtual void finalizeUpdateDataSources(const std::shared_ptr<AbstractHistoryImporter> &importer);
    bool importScheduled() const { return _importScheduled; }
    const QList<std::shared_ptr<AbstractHistoryImporter>> &scheduledImports() const { return _scheduledImports; }

    // ---- Building items (main thread) ----

    bool addRouteItemsWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &workouts);
    bool addRouteItemWithWorkout(const std::shared_ptr<MRWorkout> &workout);
    void updateRouteItemWithWorkout(const RouteItemPtr &item, const std::shared_ptr<MRWorkout> &workout);
    virtual void updateRouteItem(const RouteItemPtr &item);
    virtual void updateRouteItemWithImportWorkouts(const RouteItemPtr &item);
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

    // ---- Hidden dates (user default "MRRunLogController ImportIgnoreDates") ----

    static QList<platform::Date> t_ignoredRouteItems();
    static void t_setIgnoredRouteItems(const QList<platform::Date> &dates);

    // ---- Entering into the diary ----

    void import(QObject *sender) override;
    void importCheckedItemsAsActivities();
    std::optional<QList<std::shared_ptr<ASActivity>>> addDiaryEntriesForRouteItems(const RouteItemList &items,
                                                                                  platform::Error *error);

    void presentNothingAvailableForImportAlert();
    void close() override;
    void dispose() override;

    // ---- Outlets of the layout ----

    QPointer<QTableView> ibTableView;
    QPointer<QWidget> ibLaunchPane;
    QPointer<QWidget> ibImportPane;
    QPointer<QLabel> ibDescriptionTextField;
    QPointer<QLabel> ibLaunchDescriptionTextField;
    QPointer<QPushButton> ibLaunchActionButton;
    QPointer<QPushButton> ibImportButton;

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
    std::shared_ptr<WorkoutCourseImportController> self();

    QString _importType;
    bool _importScheduled = false;
    QList<std::shared_ptr<AbstractHistoryImporter>> _scheduledImports;
    std::optional<MRImportResult> _importResult;
    std::shared_ptr<HVUserDefaultsObserver> _userDefaultsObserver;
    RouteCourseImportListModel *_listModel = nullptr;
    std::shared_ptr<GarminConnectImportController> _garminConnectController;
};
