#pragma once

#include "SidePanels/MRActivityBrowsing.h"
#include "SidePanels/MRPanelEditorController.h"

#include "DiaryBrowserFilter.h"
#include "HVBackgroundView.h"
#include "HVExtendedArrayControllerDelegate.h"
#include "HVLabelGridView.h"
#include "HVModelDisplayDataSource.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSplitter>
#include <QString>
#include <QTableView>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class ActivityStoreController;
class ASActivity;
class HVExtendedArrayController;
class HVKeyValueObserver;
class MRRoute;
class MRWorkout;
class MRWorkoutLap;
class MRWorkoutGraphViewControlling;
class QObject;
class QStyledItemDelegate;
class QWidget;
struct GeoPoint;
struct GeoRect;

namespace platform {
class ArrayControllerTableModel;
class UndoManager;
} // namespace platform

// The activities panel of a route document's window, the first panel of its sources pane: the
// diary entries of the activity store (of every diary), narrowed by the filters the user picks
// in the filter editor, with the details or the laps of the selected entry below the list. Its
// toolbar turns the entry into a route of the document (make route), merges its track into the
// network (merge track), plays it back, sends it to the globe viewer and opens it in the diary
// window. While it is open the selected entry's course is previewed on the map, and the document
// lends its undo to the activity store, so that Undo acts on the diary edits made here.
//
// The filters (calendar, profile and diary) are kept in the user defaults and restored whenever
// the panel starts editing; the equipment and workout-type filters last as long as the panel.
// Main thread only.
class DiaryBrowserController : public MRPanelEditorController,
                               public MRActivityBrowsing,
                               public HVExtendedArrayControllerDelegate,
                               public HVModelDisplayDataSourceDelegate
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("DiaryBrowser");
    static inline const QString FilterNibName = QStringLiteral("DiaryBrowserFilter");
    // The user default of the stored filters.
    static inline const QString FilterPredicateDefaultsKey = QStringLiteral("DiaryBrowser FilterPredicate");
    // The delay of the preview after the last change of the list selection, in seconds.
    static constexpr double SelectionPreviewDelay = 1.0;
    // The delay before the diary window selects the entry after edit in diary, in seconds.
    static constexpr double OpenDiarySelectionDelay = 2.0;
    // The smallest height of the list above the details.
    static constexpr double SplitViewMinimumCoordinate = 100.0;
    // Room for the details' select buttons below the details grid.
    static constexpr double DetailAreaMargin = 24.0;
    static constexpr double DetailAreaAdjustment = 42.5;
    // The text row of the comment.
    static constexpr double CommentRowHeight = 85.0;
    // The profile and calendar values of a filter collection.
    static inline const QString TenWeeksBack = QStringLiteral("tenWeeksBack");
    static inline const QString SixMonthsBack = QStringLiteral("sixMonthsBack");
    static inline const QString OneYearBack = QStringLiteral("oneYearBack");
    static inline const QString FlaggedProfile = QStringLiteral("flagged");
    static inline const QString SimilarDistanceProfile = QStringLiteral("similarDistance");
    static inline const QString SimilarLocationProfile = QStringLiteral("similarLocation");
    static inline const QString VisibleLocationProfile = QStringLiteral("visibleLocation");

    explicit DiaryBrowserController(HVWindowControllerDelegate *delegate = nullptr);
    ~DiaryBrowserController() override;

    QString windowNibName() const override;

    // The activity store the panel lists; the application's shared one unless one was set.
    std::shared_ptr<ActivityStoreController> storeController() const;
    void setStoreController(const std::shared_ptr<ActivityStoreController> &store);
    platform::ManagedObjectContextPtr managedObjectContext() const;

    // ---- Selection ----

    // Among the selected activities the one with the latest date (of equal dates the first in
    // selection order); nullptr without selection.
    std::shared_ptr<ASActivity> selectedActivity() const override;
    // The selected activity's workout merged with its route; nullptr without an activity.
    virtual std::shared_ptr<MRWorkout> selectedWorkout() const;
    virtual std::shared_ptr<MRRoute> selectedRoute() const;
    // Reloads the list, arranges it again, selects exactly this activity (none for nullptr) and
    // scrolls the list to it.
    void setSelectedActivity(const std::shared_ptr<ASActivity> &activity) override;
    bool hasSelectedWorkoutWithCoordinates() const;
    // Whether the panel's view is shown in the sources pane.
    virtual bool isVisible() const;

    virtual bool canDeleteSelection() const;
    // Hands every selected activity to the store's delete, without asking.
    virtual void deleteSelection(QObject *sender);
    virtual void selectNext(QObject *sender);
    virtual void selectPrevious(QObject *sender);

    // The workout graph's data requests, forwarded by the document while the panel is visible:
    // the selected activity's value at the key path; nothing without an activity.
    virtual QVariant workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *controller,
                                                               const QString &keyPath);

    // ---- Filters ----

    // The active filters: "diary", "calendar", "profile", "equipment" and "workoutType", each
    // optional; empty means no filter.
    const QVariantMap &filterPredicateCollection() const { return _filterPredicateCollection; }
    void setFilterPredicateCollection(const QVariantMap &collection);
    // The filter editor while it is open.
    DiaryBrowserFilter *filterPredicatePane() const { return _filterPredicatePane; }
    void openFilterPredicatePane(QObject *sender);
    // The editor's Apply: its working copy becomes the filters, which are arranged and stored.
    void commitSubPane(DiaryBrowserFilter *pane);
    // The editor has closed: the panel forgets it and pops the pane stack.
    void finalizeCloseSubPane(DiaryBrowserFilter *pane);
    void saveFilterPredicateCollection();
    void restoreFilterPredicateCollection();
    // The display predicate of the list.
    bool respondsToShouldDisplayObject() const override { return true; }
    bool arrayControllerShouldDisplayObject(HVExtendedArrayController *controller,
                                            const platform::ObjectPtr &object) override;
    // The first date the calendar filter lets through: now's week start that many weeks back.
    static platform::Date calendarLimitForValue(const QString &value, platform::Date now, bool *found = nullptr);

    // ---- Actions ----

    void addRouteFromSelection(QObject *sender);
    void mergeTrackFromSelection(QObject *sender);
    bool canAddWayPointAtSelection() const;
    void addWayPointAtSelection(QObject *sender);
    void openDiary(QObject *sender);
    void playbackCourse(QObject *sender);
    void sendCourseToGoogleEarth(QObject *sender);
    void manageSportActivities(QObject *sender);
    void updateTemperatureForSelectedEntry(QObject *sender);
    void toggleDetailView(QObject *sender);

    // ---- Details ----

    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override;
    void reloadLabelGridView(HVLabelGridView *gridView);
    void installDetailView(QWidget *view);
    void updateForLapsView();
    void updateTrackControllerForSelectedLap();
    std::shared_ptr<MRWorkoutLap> workoutLapForRow(qsizetype row) const;
    double tableViewHeightOfRow(QTableView *tableView, qsizetype row) const;
    void tableViewWillDisplayCell(QTableView *tableView, QStyledItemDelegate *cell, int column, qsizetype row);
    double splitViewConstrainMinCoordinate(QSplitter *splitView, double proposedMinimum, int dividerIndex) const;
    double splitViewConstrainMaxCoordinate(QSplitter *splitView, double proposedMaximum, int dividerIndex) const;
    void adjustSplitView(QObject *sender);
    // The point the application remembers as the last location for the activity's bounds.
    static GeoPoint lastLocationForGeoBounds(const GeoRect &bounds, bool hasActivity);

    // ---- Toolbar ----

    void reloadActionToolbar(HVActionToolbar *toolbar) override;
    bool validateUserInterfaceItem(HVActionToolbarItem *item) override;
    // Menu items of the toolbar's actions follow the toolbar's rules; other actions the panel
    // performs (moving through the list, the filter editor, the detail views) stay enabled.
    bool validateMenuItem(QAction *item) override;
    bool validateAction(const QString &action) const;

    // ---- Life cycle ----

    void open(QObject *sender) override;
    void close() override;
    void startEditing() override;
    void finalizeEditing() override;
    void discardEditing() override;
    bool commitEditing() override;
    void dispose() override;
    QString localizedStringForKey(const QString &key) override;

    // ---- Updates ----

    void updateForDiaryEntriesSelectionChange();
    void deferredUpdateForDiaryEntriesSelectionChange();
    void updateForActivityRouteChange(const std::shared_ptr<ASActivity> &activity);
    void updateForTrackSelectionChange();
    void updateForWorkoutLapsControllerChange();

    // ---- Views, for the document and the tests ----

    HVExtendedArrayController *activitiesArrayController() const { return ibActivitiesArrayController.get(); }
    HVExtendedArrayController *sportDiariesArrayController() const { return ibSportDiariesArrayController.get(); }
    HVExtendedArrayController *workoutLapsController() const { return ibWorkoutLapsController.get(); }
    QTableView *tableView() const { return ibTableView; }
    QTableView *workoutLapsTableView() const { return ibWorkoutLapsTableView; }
    HVLabelGridView *infoDetailsGrid() const { return ibInfoDetailsGrid; }
    QWidget *detailContentView() const { return ibDetailContentView; }
    QWidget *infoView() const { return ibInfoView; }
    QWidget *workoutLapsView() const { return ibWorkoutLapsView; }
    QWidget *workoutLapsEmptyView() const { return ibWorkoutLapsEmptyView; }
    QAbstractButton *infoSelectButton() const { return ibInfoSelectButton; }
    QAbstractButton *lapsSelectButton() const { return ibLapsSelectButton; }
    QSplitter *detailSplitView() const { return ibDetailSplitView; }
    // The detail view installed last.
    QWidget *installedDetailView() const;
    platform::UndoManager *savedUndoManager() const { return _savedUndoManager; }

protected:
    void loadWindow() override;
    void setupViews() override;
    void setupLocalisation() override;
    void setupBindings() override;
    void teardownBindings() override;

private:
    QString taskSignature(const QString &operation) const;
    void rearrangeActivities();
    // The list rows of the arranged activities, kept in step with the array controller.
    void updateLapRowHeights();

    std::shared_ptr<HVExtendedArrayController> ibActivitiesArrayController;
    std::shared_ptr<HVExtendedArrayController> ibSportDiariesArrayController;
    QPointer<QTableView> ibTableView;
    QPointer<HVBackgroundView> ibFilterAreaGradient;
    QPointer<QAbstractButton> ibInfoSelectButton;
    QPointer<QAbstractButton> ibLapsSelectButton;
    QPointer<QWidget> ibDetailContentView;
    QPointer<QSplitter> ibDetailSplitView;
    QPointer<QWidget> ibInfoView;
    QPointer<HVLabelGridView> ibInfoDetailsGrid;
    std::shared_ptr<HVExtendedArrayController> ibWorkoutLapsController;
    QPointer<QWidget> ibWorkoutLapsView;
    QPointer<QTableView> ibWorkoutLapsTableView;
    QPointer<QWidget> ibWorkoutLapsEmptyView;
    QVariantMap _filterPredicateCollection;
    QPointer<DiaryBrowserFilter> _filterPredicatePane;
    platform::UndoManager *_savedUndoManager = nullptr;
    bool _hasSavedUndoManager = false;
    std::shared_ptr<HVKeyValueObserver> _activitiesArrayControllerObserver;
    std::shared_ptr<HVKeyValueObserver> _hiliteTrackControllerObserver;
    std::shared_ptr<HVKeyValueObserver> _workoutLapsControllerObserver;
    bool _observesActivityRoutes = false;

    std::shared_ptr<ActivityStoreController> _storeController;
    // The array controller holds its delegate weakly: this stands for the panel there.
    std::shared_ptr<HVExtendedArrayControllerDelegate> _activitiesDelegate;
    QPointer<platform::ArrayControllerTableModel> _tableModel;
    QPointer<platform::ArrayControllerTableModel> _lapsTableModel;
};
