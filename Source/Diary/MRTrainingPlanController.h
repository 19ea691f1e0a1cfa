#pragma once

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/SortDescriptor.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class ASActivity;
class MRRunLogDataStore;
class QDateEdit;
class QLabel;
class QMimeData;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;
class SpeedFormatter;
class TrainingPlanTableModel;

namespace platform {
class ManagedObjectContext;
class UndoManager;
}

// The training plan window: a floating panel in which the user keeps a weekly plan of recurring
// workouts (plan units with a base distance, a speed, the days and an increase in percent) and
// lays it out week by week. Each week has a cycle factor (1.0, 1.2, 0.8, then again) and one week
// unit per plan unit, whose target distance follows the average of the running cycle. Week units
// are marked done and take the distance of a diary entry; events show the weeks left until them.
//
// The plan lives in the run-log store; changes stay in its context until saveDocument. One
// controller for the application, made on first use. Main thread only.
class MRTrainingPlanController : public QObject, public platform::KeyValueObserver
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("TrainingPlan");
    static inline const QString MovedRowsType = QStringLiteral("MovedRowsType");
    static inline const QString CompletionColumn = QStringLiteral("TrainingPlanCompletionStatusTableColumn");
    static constexpr double WeekSeconds = 604800.0;
    static constexpr int WeeksPage = 0;
    static constexpr int PlanPage = 1;

    // The shared controller, made on first use and kept until exit.
    static MRTrainingPlanController *sharedInstance();
    // The controller over another store (tests keep theirs in a folder of their own).
    explicit MRTrainingPlanController(const std::shared_ptr<MRRunLogDataStore> &store, QObject *parent = nullptr);
    ~MRTrainingPlanController() override;

    // Shows the panel as key window; 0.1 s later the week of today is selected, or the plan is
    // shown while there are no weeks.
    void orderWindowFront(QObject *sender);

    // ---- Actions ----

    void start(QObject *sender);
    void next(QObject *sender);
    void addWorkoutPlanUnit(QObject *sender);
    void selectToday(QObject *sender);
    void copyValuesFomRunLog(QObject *sender);
    void selectPreviousRunLogEntry(QObject *sender);
    void selectNextRunLogEntry(QObject *sender);
    void saveDocument(QObject *sender);
    // Buttons of the panel beside the named actions.
    void selectPreviousWeek(QObject *sender);
    void deleteWeek(QObject *sender);
    void addWeekUnit(QObject *sender);
    void deleteWeekUnit(QObject *sender);
    void removeWorkoutPlanUnit(QObject *sender);
    void addEvent(QObject *sender);
    void removeEvent(QObject *sender);

    // ---- Values ----

    std::shared_ptr<platform::ManagedObjectContext> managedObjectContext();
    // The plan: the cached one, else the last stored one, else a new one starting today.
    platform::ManagedObjectPtr workoutPlan();
    platform::ManagedObjectList workoutPlanUnits();
    platform::Date selectedWeekDate();
    void setSelectedWeekDate(const std::optional<platform::Date> &date);
    bool canSelectPreviousWeek();
    bool canSelectNextWeek();
    bool canDeleteWeek();
    bool canDeleteWeekUnit();
    const QList<platform::SortDescriptor> &sortDescriptors();
    void setSortDescriptors(const QList<platform::SortDescriptor> &descriptors) { _trainingsplanSortDescriptors = descriptors; }

    // ---- Queries ----

    platform::ManagedObjectPtr selectedWeek();
    platform::ManagedObjectPtr week() { return selectedWeek(); }
    platform::ManagedObjectPtr selectedWeekUnit();
    std::shared_ptr<ASActivity> selectedRunLogEntry();
    double kilometersForWeek(const platform::ManagedObjectPtr &week) const;
    platform::ManagedObjectPtr previousWeekForWeek(const platform::ManagedObjectPtr &week) const;
    platform::ManagedObjectPtr sameUnit(const platform::ManagedObjectPtr &unit, const platform::ManagedObjectPtr &week) const;
    // Whether every unit of the week has its plan unit; each one without is traced as a broken
    // relationship (a unit the user added by hand to one week).
    bool dbgCheckPlanUnitsForWeek(const platform::ManagedObjectPtr &week) const;
    double averageKilometersForCycleForUnit(const platform::ManagedObjectPtr &unit, const platform::ManagedObjectPtr &week) const;

    // ---- Table answers ----

    // The dragged rows of the plan or week table as "MovedRowsType" data.
    bool tableViewWriteRowsToPasteboard(QTableView *tableView, const QList<int> &rows, QMimeData *pasteboard);
    // Drops go above the proposed row; answers the move operation.
    Qt::DropAction tableViewValidateDrop(QTableView *tableView, int *proposedRow);
    bool tableViewAcceptDrop(QTableView *tableView, const QMimeData *pasteboard, int row);
    void moveObjectIn(const std::shared_ptr<platform::ArrayController> &controller, qsizetype from, qsizetype to);
    void tabViewDidSelectTabViewItem(int index);
    platform::UndoManager *windowWillReturnUndoManager();
    void windowWillClose();

    // ---- Work the panel runs ----

    void initUserInterface();
    void updateUserInterface();
    void updateWeekDateRange();
    void reorderManagedObjects(const std::shared_ptr<platform::ArrayController> &controller);
    void recalculateEventWeeksOffsets();
    void upgradeData();
    void upgradeDataForPaceForObject(const platform::ManagedObjectPtr &object);

    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override;

    // ---- Parts of the panel ----

    QWidget *panel() const { return _panel; }
    QTabWidget *tabView() const { return _tabView; }
    QTableView *planTableView() const { return _planTableView; }
    QTableView *weekTableView() const { return _weekTableView; }
    QTableView *eventsTableView() const { return _eventsTableView; }
    QDateEdit *planStartDate() const { return _planStartDate; }
    QLabel *weekDateRangeField() const { return _weekDateRangeField; }
    QDateEdit *weekDateRangeCalendar() const { return _weekDateRangeCalendar; }
    QPushButton *nextWeekButton() const { return _nextWeekButton; }
    QPushButton *buttonNamed(const QString &name) const;
    // The alert of a copy without week unit or diary entry, while it is shown.
    QMessageBox *copyAlert() const { return _copyAlert; }
    const std::shared_ptr<platform::ArrayController> &weeksController() const { return _weeksController; }
    const std::shared_ptr<platform::ArrayController> &weekUnitsController() const { return _weekUnitsController; }
    const std::shared_ptr<platform::ArrayController> &planUnitsController() const { return _planUnitsController; }
    const std::shared_ptr<platform::ArrayController> &eventsController() const { return _eventsController; }

    // Weeks, plan units and events as stored (after changes made elsewhere in the context).
    void reloadContent();

private:
    void awakeFromNib();
    void buildPanel();
    void setupLocalisation();
    void setupBindings();
    void teardownBindings();
    void setupTableViewAttributes(QTableView *tableView);
    QString localized(const QString &key) const;
    platform::ManagedObjectPtr insert(const QString &entity);
    void reloadWeekUnits();
    void reloadWeeks();
    void reloadPlanUnits();
    void reloadEvents();
    void selectWeek(const platform::ManagedObjectPtr &week);
    void updateEnabling();
    void queue(const QString &task, double delay, void (MRTrainingPlanController::*work)());
    QString taskSignature(const QString &task) const;
    std::shared_ptr<platform::ArrayController> controllerForTable(QTableView *tableView) const;

    // The nib's parts.
    QPointer<QWidget> _panel;
    QTableView *_planTableView = nullptr;
    QTableView *_weekTableView = nullptr;
    QTableView *_eventsTableView = nullptr;
    QDateEdit *_planStartDate = nullptr;
    QLabel *_weekDateRangeField = nullptr;
    QDateEdit *_weekDateRangeCalendar = nullptr;
    std::shared_ptr<platform::ArrayController> _weeksController;
    std::shared_ptr<platform::ArrayController> _weekUnitsController;
    std::shared_ptr<platform::ArrayController> _planUnitsController;
    std::shared_ptr<platform::ArrayController> _eventsController;
    QPushButton *_nextWeekButton = nullptr;
    QWidget *_planPane = nullptr;
    QTabWidget *_tabView = nullptr;
    std::shared_ptr<SpeedFormatter> _speedFormatter;
    QList<TrainingPlanTableModel *> _tableModels;
    QPointer<QMessageBox> _copyAlert;

    std::shared_ptr<MRRunLogDataStore> _coreDataDelegate;
    platform::ManagedObjectPtr _workoutPlan;
    QList<platform::SortDescriptor> _trainingsplanSortDescriptors;
    double _windowHeight = 0;
    std::optional<platform::Date> _selectedWeekDate;
    bool _bound = false;
    bool _updatingSelection = false;
};
