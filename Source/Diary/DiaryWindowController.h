#pragma once

#include "HVWindowController.h"
#include "DiarySourceListModel.h"
#include "SourceListItem.h"
#include "WebLogPublishSheet.h"
#include "SidePanels/MRRouteActivityAdding.h"

#include "HVConfigurableColumnTableView.h"
#include "HVLabelGridView.h"
#include "HVPopupButton.h"
#include "MRVSplitView.h"
#include "GeoViewPackage/MapView.h"

#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/UserInterfaceValidations.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Store/SortDescriptor.h"

#include <QLabel>
#include <QList>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class ActivityStoreController;
class ASActivity;
class ASSportDiary;
class ASTemporaryHistoryPeriod;
class DiaryHistoryGraphController;
class DiaryHistoryGraphDataSource;
class HVArrayController;
class HVConfigurableColumnTableView;
class HVKeyValueObserver;
class HVLabelGridView;
class HVPopupButton;
class MapView;
class MRRoute;
class MRVSplitView;
class MRWorkout;
class MRWorkoutGraphViewController;
class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QSegmentedControl;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QTemporaryDir;

namespace platform {
class ArrayControllerTableModel;
class FTPUpload;
class URLSession;
class URLSessionTask;
class SegmentedControl;
class Toolbar;
class ToolbarDelegate;
class ToolbarItem;
} // namespace platform

namespace diarywindow {
class SourceListModel;
}

// The training diary's window: the entries of the chosen sport diary in a table, narrowed by a
// source list of filters, the route of the selected entry on a map, and the details, aggregates
// or week summaries of the selection in a statistics grid. It is also where the rest of the
// application looks diary entries up and adds them (imports, the routes browser, the document's
// route command), so that every caller follows the store's one rule of what "an entry at that
// date" means.
//
// One instance for the whole process, made on first use and never released. Making it builds no
// widget: the window is built the first time it is shown. Main thread only.
class DiaryWindowController : public HVWindowController,
                              public platform::Responder,
                              public platform::UserInterfaceValidations,
                              public MRRouteActivityAdding
{
    Q_OBJECT

public:
    static inline const QString NibName = QStringLiteral("DiaryWindow");
    static inline const QString ErrorDomain = QStringLiteral("DiaryWindowControllerErrorDomain");
    static constexpr long ErrorCode = 1001;
    // The error keys; their texts and "<key>Detail" come from the window's strings table.
    static inline const QString EntryAlreadyExistsError = QStringLiteral("entryAlreadyExists");
    static inline const QString InvalidDiaryError = QStringLiteral("invalidDiary");
    static inline const QString CannotAddDiaryEntryError = QStringLiteral("cannotAddDiaryEntry");

    static inline const QString DiaryWindowIsFrontKey = QStringLiteral("DiaryWindowIsFront");
    static inline const QString DataViewSwitcherKey = QStringLiteral("MRRunLogDataViewSwitcher");
    static inline const QString FrameAutosaveName = QStringLiteral("MRRunLog");
    static inline const QString SplitViewAutosaveName = QStringLiteral("MRRunLogSplitView");

    // The data views of the switcher.
    enum DataView : unsigned { DetailsView = 0, WorkoutView = 1, WeeksView = 2 };

    // The whole diary, as a number of weeks back, in the statistics of the weeks view.
    static constexpr long OverallWeeks = 2147483647;

    DiaryWindowController();
    ~DiaryWindowController() override;

    // ---- The shared instance ----

    // Made on the first call (the store is the shared activity store) and kept for the process.
    static std::shared_ptr<DiaryWindowController> sharedInstance();
    // Puts another controller in its place (nullptr: the next call makes a new one).
    static void setSharedInstance(const std::shared_ptr<DiaryWindowController> &controller);
    static bool isLoaded();
    // When the diary was the key window at the last use, brings it to the front one second
    // later (a second call within that second starts the second again). Answers whether it will.
    static bool openDiaryWindowIfNeeded();
    // The task key of that delayed opening.
    static QString openDiaryWindowIfNeededTaskSignature();
    void awake() override {}

    // The store the diary reads and writes: the shared activity store unless another was set
    // before the window was built.
    std::shared_ptr<ActivityStoreController> storeController() const;
    void setStoreController(const std::shared_ptr<ActivityStoreController> &store);

    QString windowNibName() const override;
    QString windowFrameAutosaveName() const { return FrameAutosaveName; }
    // Shows the window (building it first) as the key window.
    virtual void orderWindowFront(QObject *sender);
    // Whether the window is shown and the controller is not closed.
    virtual bool isVisible() const;
    void performClose(QObject *sender);
    void cancel(QObject *sender) override;
    void printDocument(QObject *sender);
    void dispose() override;

    // ---- Diaries and store ----

    std::shared_ptr<ASSportDiary> activeSportDiary() const;
    virtual std::shared_ptr<ASSportDiary> selectedDiary() const;
    void selectDefaultDiary();
    void manageSportActivities(QObject *sender);
    void saveDocument(QObject *sender);

    // ---- Selection and navigation ----

    std::shared_ptr<ASActivity> selectedActivity() const;
    // Selects the entry (its diary becomes the active one) while the window is shown.
    virtual void setSelectedActivity(const std::shared_ptr<ASActivity> &activity);
    // Shows the last entry's diary (it becomes the active one) with its entries of the list
    // selected, while the window is shown; a filter that would hide one of them gives way to
    // the whole diary.
    virtual void setSelectedActivities(const QList<std::shared_ptr<ASActivity>> &activities);
    QList<std::shared_ptr<ASActivity>> selectedActivities() const;
    void setSelectedEntries(const QList<std::shared_ptr<ASActivity>> &entries);
    QList<std::shared_ptr<ASActivity>> filteredDiaryEntries() const;
    const std::shared_ptr<HVArrayController> &runLogArrayController() const { return _ibActivitiesArrayController; }
    const std::shared_ptr<HVArrayController> &sportDiariesArrayController() const
    {
        return _ibSportDiariesArrayController;
    }
    QList<platform::SortDescriptor> sortDescriptors();
    void setSortDescriptors(const QList<platform::SortDescriptor> &descriptors);
    void selectNext(QObject *sender);
    void selectPrevious(QObject *sender);
    void toggleColumnAction(QObject *sender);

    // ---- Route preview and map ----

    void previewSelectedEntryRoute();
    void setPreviewRoute(const std::shared_ptr<MRRoute> &route);
    std::shared_ptr<MRRoute> routeForSelectedEntry() const;
    std::shared_ptr<MRRoute> selectedRouteInFrontDocument() const;
    bool canAddEntryForSelectedRoute() const;
    std::shared_ptr<MRRoute> routeFromDocumentModelWithIdentifier(const QString &identifier) const;
    void sendRouteToGoogleEarth(QObject *sender);
    void zoomIn(QObject *sender);
    void zoomOut(QObject *sender);
    void zoomToHikingDetail(QObject *sender);
    void zoomToNaturalSize(QObject *sender);
    void zoomToFit(QObject *sender);
    void reloadBackgroundMaps(QObject *sender);

    // ---- Data views ----

    unsigned selectedDataViewIndex() const;
    void toggleDataView(QObject *sender);

    // ---- Entries ----

    virtual std::shared_ptr<ASActivity> entryForDate(const platform::Date &date,
                                                     const std::shared_ptr<ASSportDiary> &diary) const;
    // The entry at the date in the athlete's diaries, oldest diary first.
    std::shared_ptr<ASActivity> entryForDate(const std::optional<platform::Date> &date) const;
    virtual std::shared_ptr<ASActivity> entryForWorkout(const std::shared_ptr<MRWorkout> &workout) const;
    // The entries that used the stored route of the identifier, oldest first; nothing for none.
    std::optional<QList<std::shared_ptr<ASActivity>>> entriesForRouteIdentifier(const QString &identifier) const;
    virtual std::shared_ptr<ASActivity> entryForRouteIdentifier(const QString &identifier) const;
    virtual std::optional<QList<std::shared_ptr<ASActivity>>> entriesForRoute(const std::shared_ptr<MRRoute> &route) const;
    virtual QList<std::shared_ptr<ASActivity>> diaryEntries() const;
    // The newest 200 entries with a comment and public annotations; nothing for none.
    std::optional<QList<std::shared_ptr<ASActivity>>> weblogEntries() const;

    // A blank entry dated now.
    std::shared_ptr<ASActivity> addActivityToDiary(const std::shared_ptr<ASSportDiary> &diary, platform::Error *error);
    // The error must be given; "entryAlreadyExists" when the diary has an entry at the date.
    virtual std::shared_ptr<ASActivity> addEntryForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                           const std::shared_ptr<ASSportDiary> &diary,
                                                           platform::Error *error);
    virtual std::shared_ptr<ASActivity> addEntryForRoute(const std::shared_ptr<MRRoute> &route,
                                                         const platform::Date &date,
                                                         const std::shared_ptr<ASSportDiary> &diary,
                                                         platform::Error *error);
    // The routes browser's "add activity from route".
    bool addActivityFromRoute(const std::shared_ptr<MRRoute> &route, QObject *sender, platform::Error *error) override;
    void addEntry(QObject *sender);
    void entryAction(QObject *segmentedControl);
    virtual void removeEntry(const std::shared_ptr<ASActivity> &entry);
    // The selected diary's entry at the workout's date gives way to one for the workout, which
    // the window then shows in front of the sender's window.
    void replaceEntryWithWorkout(const std::shared_ptr<MRWorkout> &workout, QObject *sender);
    void removeSelection(QObject *sender);
    void delete_(QObject *sender);
    void setRouteForSelection(QObject *sender);
    platform::Error errorForKey(const QString &key, const QString &detail, const platform::Error &underlying);

    void updateWeatherConditionsForActivity(const std::shared_ptr<ASActivity> &entry, bool backgroundOnly);
    void updateTemperatureForSelectedEntry(QObject *sender);
    void updateCaloriesForSelectedEntry(QObject *sender);

    // ---- Statistics ----

    std::shared_ptr<ASTemporaryHistoryPeriod> historicalAggregatesFromDate(const std::optional<platform::Date> &start,
                                                                           const std::optional<platform::Date> &end) const;
    std::shared_ptr<ASActivity> bestActivityFromDate(const std::optional<platform::Date> &start,
                                                     const std::optional<platform::Date> &end) const;
    virtual double hardnessDistanceForRoute(const std::shared_ptr<MRRoute> &route) const;
    // The workout graph pane's questions.
    unsigned sportActivityTypeForContent() const;
    QVariant valueForKeyPathOfContent(const QString &keyPath) const;
    std::optional<QList<std::shared_ptr<MRWorkout>>> workoutsToDisplay() const;
    void updateWorkoutGraphViewControllerWithWorkout(const std::shared_ptr<MRWorkout> &workout);
    void selectHistoryWeekForSelectedEntry();

    // ---- Where the charts plug in ----
    //
    // The weeks graph and the workout graph pane are separate controllers; whoever builds them
    // fills these in and places their views in weeksGraphContainer() and workoutGraphContainer().

    // Reloads the weeks graph.
    std::function<void()> historyGraphReload;
    // Marks the weeks from the first to the last date in the weeks graph; no dates clear it.
    std::function<void(std::optional<platform::Date> first, std::optional<platform::Date> last)> historyGraphSelectWeeks;
    // Reloads the workout graph pane.
    std::function<void()> workoutGraphReload;
    // Gives the workout graph pane the workout to show (nullptr: none).
    std::function<void(const std::shared_ptr<MRWorkout> &workout)> workoutGraphSetContent;
    QWidget *weeksGraphContainer() const;
    QWidget *workoutGraphContainer() const;
    // The weeks graph shown in weeksGraphContainer(); nullptr until the window's views exist.
    DiaryHistoryGraphController *historyGraphViewController() const { return _historyGraphController.get(); }
    // The workout graph pane shown in workoutGraphContainer(); nullptr until the window's views exist.
    MRWorkoutGraphViewController *workoutGraphViewController() const { return _ibWorkoutGraphViewController.get(); }

    // ---- Source list ----

    const QList<std::shared_ptr<SourceListItem>> &sourceListItems() const { return _sourceListItems; }
    void updateSourceList();
    std::shared_ptr<SourceListItem> sourceListItemWithIdentifier(const QString &identifier,
                                                                 const std::shared_ptr<SourceListItem> &group) const;
    void filterWithRepresentedObject(const QVariant &representedObject, const QString &identifier);
    void actionForFilterMenu(QAction *menuItem);
    qsizetype sourceListNumberOfChildrenOfItem(const std::shared_ptr<SourceListItem> &item) const;
    std::shared_ptr<SourceListItem> sourceListChildOfItem(qsizetype index, const std::shared_ptr<SourceListItem> &item) const;
    QString sourceListObjectValueForItem(const std::shared_ptr<SourceListItem> &item) const;
    void sourceListSetObjectValue(const QVariant &value, const std::shared_ptr<SourceListItem> &item);
    bool sourceListIsItemExpandable(const std::shared_ptr<SourceListItem> &item) const;
    bool sourceListItemHasBadge(const std::shared_ptr<SourceListItem> &item) const;
    qint64 sourceListBadgeValueForItem(const std::shared_ptr<SourceListItem> &item) const;
    bool sourceListIsGroupAlwaysExpanded(const std::shared_ptr<SourceListItem> &) const { return true; }
    double sourceListHeightOfRowByItem(const std::shared_ptr<SourceListItem> &) const { return 22; }
    void sourceListSelectionDidChange();
    // The item of the source list's row (nullptr for none).
    std::shared_ptr<SourceListItem> sourceListItemAt(const QModelIndex &index) const;
    QModelIndex sourceListIndexOfItem(const std::shared_ptr<SourceListItem> &item) const;
    qint64 selectionChangeStack() const { return _selectionChangeStack; }

    // ---- Updates ----

    void coalescingUpdateForActiviySelectionChange();
    void updateForActiviySelectionChange();
    void updateForActivityWorkoutChange();
    void updateSelectionInfo();
    void updateCharts();
    void updateForActiviyEquipmentChange();
    void updateForActiviyWorkoutTypeChange();
    void updateForActiviyFlaggedChange();
    void updateForRunAggregateChange();
    void delayedUpdateForRunAggregateChange();
    void updateForSportDiarySelectionChange();
    void updateForSportDiariesContentChange();
    void updateLocalizedUnits();
    static QStringList keyPathsForDiaryEntriesAffectingAggregateChanges();
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                const platform::KeyValueChange &change, void *context) override;
    // The key of a deferred update of this controller on the main task queue.
    QString taskSignature(const QString &name) const;

    // ---- Toolbar, menus and keys ----

    platform::ToolbarItem *toolbarItemForItemIdentifier(platform::Toolbar *toolbar, const QString &identifier, bool willBeInserted);
    QStringList toolbarDefaultItemIdentifiers(platform::Toolbar *toolbar) const;
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar *toolbar) const;
    void addToolbarButtonItem(platform::ToolbarItem *item, const QString &titleKey, const QString &action);
    bool performKeyEquivalent(QKeyEvent *event);
    bool validateMenuItem(QAction *item);
    bool validateUserInterfaceItem(QObject *item) override;
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

    // ---- Clipboard ----

    // The clipboard type of the copied entries' stored-object addresses (an XML property list,
    // an array of texts); private, so that no other program's list is taken for ours.
    static inline const QString EntryURIsPasteboardType = QStringLiteral("application/x-moravel-diary-entry-uris");
    // A paste duplicates at most this many entries.
    static constexpr qsizetype MaximumPastedEntries = 1000;
    // The selected entries as tab-separated text with a header line, and their addresses.
    void copy(QObject *sender);
    // Duplicates the entries named on the clipboard into the selected diary, dated now, and
    // selects the last duplicate; nothing pasted clears the selection.
    void paste(QObject *sender);
    // The header line and one line per entry; fields holding a tab, a line end or a quote are quoted.
    QString tabSeparatedTextForEntries(const QList<std::shared_ptr<ASActivity>> &entries);
    // The live entry of this diary's store at the address; nullptr for anything else.
    std::shared_ptr<ASActivity> pasteboardEntryForURIText(const QString &text) const;

    // ---- Statistics grid and table ----

    void reloadLabelGridView(HVLabelGridView *gridView);
    void addActivityDetailsForGridView(HVLabelGridView *gridView);
    void addActivityWorkoutAggregatesForGridView(HVLabelGridView *gridView);
    void addActivityHeartrateAggregatesForGridView(HVLabelGridView *gridView, const QList<std::shared_ptr<ASActivity>> &entries);
    void addActivityHeartrateRangeForGridView(HVLabelGridView *gridView, const QList<std::shared_ptr<ASActivity>> &entries,
                                              unsigned zone, const QString &zoneKey);
    void addActivitySpeedAggregatesForGridView(HVLabelGridView *gridView, const QList<std::shared_ptr<ASActivity>> &entries);
    void addActivityWorkoutSpeedRangeForGridView(HVLabelGridView *gridView, const QList<std::shared_ptr<ASActivity>> &entries,
                                                 const QString &zone, unsigned activityType);
    void addActivityPowerAggregatesForGridView(HVLabelGridView *gridView, const QList<std::shared_ptr<ASActivity>> &entries);
    void addActivityWorkoutPowerRangeForGridView(HVLabelGridView *gridView, const QList<std::shared_ptr<ASActivity>> &entries,
                                                 const QString &zone, unsigned activityType);
    void addActivitiesHistoryForGridView(HVLabelGridView *gridView, long weeks);
    void addActivitiesBestPerformanceForGridView(HVLabelGridView *gridView, long weeks);
    // The fitness as a whole number, or "-", with the range of average fitness for the
    // athlete's gender and age: "52 (38-46)".
    QString stringForFitness(double fitness) const;
    static QStringList tableViewAllColumnIdentifiers();
    static QStringList tableViewOptionalColumnIdentifiers();

    // ---- Web log ----
    //
    // The public, commented entries of the active diary as a small static site: a page, a feed,
    // a style sheet and per entry its picture and its route as GPX and KML.

    static inline const QString WeblogTitleKey = QStringLiteral("MRRunLogTitle");
    static inline const QString WeblogSubtitleKey = QStringLiteral("MRRunLogSubtitle");
    static inline const QString WeblogDescriptionKey = QStringLiteral("MRRunLogDescription");
    static inline const QString WeblogCustomStyleLocationKey = QStringLiteral("MRRunLogCustomStyleLocation");
    // The map page of the route portal that the entries' "view" links open.
    static inline const QString WeblogRouteMapBaseAddressKey = QStringLiteral("MRGPSiesWebSiteURL");
    // The page and feed of the site, and the folder they are published in.
    static inline const QString WeblogPageName = QStringLiteral("weblog.html");
    static inline const QString WeblogFeedName = QStringLiteral("weblog.xml");
    static inline const QString WeblogStyleSheetName = QStringLiteral("blog-styles.css");
    static inline const QString WeblogFolderName = QStringLiteral("moravel");

    // Which of the two templates a text is filled for: the page is HTML; the feed is XML whose
    // entry texts carry HTML, escaped once more.
    enum class WeblogMarkup { Page, Feed };

    // Writes the site for the page's address into the export folder (made when there is none).
    // NO with the warning shown when no entry has a comment; NO with the error naming the file
    // when a file could not be written.
    bool exportBlogEntriesForRemoteURL(const QUrl &remoteURL, platform::Error *error = nullptr);
    // The template filled for the entries; a null text for no entries.
    QString replaceTemplate(const QString &text, const QList<std::shared_ptr<ASActivity>> &entries,
                            const QUrl &remoteURL, WeblogMarkup markup = WeblogMarkup::Page);
    // The page with the statistics placeholders filled.
    QString replaceStatisticsTemplate(const QString &page);
    // The entry's table of route, downloads, map link and figures; a null text for no entry.
    QString htmlDescriptionForEntry(const std::shared_ptr<ASActivity> &entry, const QUrl &folderURL);
    // The entry's name in file names and feed guids, the same on every export.
    static QString encodedBlogEntryIdentifier(const std::shared_ptr<ASActivity> &entry);
    QString htmlForWeblogProfile();
    QString htmlForBestPerformance();
    QString htmlForActivities();
    // 0 weeks stands for the whole diary.
    QString htmlForBestPerformanceForWeeks(unsigned weeks);
    QString htmlForActivityForWeeks(unsigned weeks);
    // The fitness with the range of its peers: "52 (38-46)", the range as a link in HTML form.
    QString stringForFitness(double fitness, bool formatHTML);
    void showNoBlogEntriesWarning();
    // The size of an entry's small picture: its longer side 150 points at the backing scale.
    static QSize reducedWeblogPictureSize(const QSize &picture, double backingScaleFactor);
    // The private folder the site was last written to; empty before the first export.
    QString weblogExportFolder() const;

    // ---- Web-log publishing ----

    static inline const QString PublishServerPathKey = QStringLiteral("MRRunLogPublishServerPath");
    static inline const QString PublishAccountKey = QStringLiteral("MRRunLogPublishAccount");
    // Where older versions kept the FTP password in clear; moved into the secret store.
    static inline const QString PublishPasswordKey = QStringLiteral("MRRunLogPublishPassword");
    static inline const QString PublishSiteURLKey = QStringLiteral("MRRunLogPublishSiteURL");
    // The blog-ping service told about a new page.
    static inline const QString BlogPingBaseAddressKey = QStringLiteral("MRRunLogBlogPingBaseAddress");
    // The secret store's service of the FTP password; the account is the FTP account at its server.
    static inline const QString PublishPasswordService = QStringLiteral("Moravel web log FTP");

    void publishBlogEntriesForWeb(QObject *sender);
    void confirmPublishBlogEntriesForWeb(QObject *sender);
    void cancelPublishBlogEntriesForWeb(QObject *sender);
    void previewBlogEntriesForWeb(QObject *sender);
    // The server path split into server and the folder below it: "ftp://host/a/b" gives "host"
    // and "a/b"; nothing is absent.
    static std::pair<QString, QString> serverAndSubPathForServerPath(const QString &serverPath);
    // The ping request for the page and the feed.
    static QUrl blogPingURL(const QUrl &baseAddress, const QString &title, const QUrl &pageURL, const QUrl &feedURL);
    // Moves a password left in the defaults into the secret store, once.
    void migratePublishPasswordFromDefaults();
    WebLogPublishSheet *publishSheet() const { return _ibPublishSheet; }
    bool isPublishing() const { return bool(_publishUpload); }
    bool isPingingBlogDirectories() const { return bool(_pingBlogDirectories); }

    // ---- Views, for the window's users and its tests ----

    HVConfigurableColumnTableView *runLogTableView() const { return _ibRunLogTableView; }
    QTreeView *sourceListView() const { return _ibSourceList; }
    HVLabelGridView *statisticsGridView() const { return _ibStatisticsGridView; }
    QLabel *selectionStatusField() const { return _ibSelectionStatusField; }
    platform::SegmentedControl *dataViewSwitcher() const { return _ibDataViewSwitcher; }
    HVPopupButton *activeDiaryPopupButton() const { return _activeDiaryPopupButton; }
    QToolButton *actionButton() const { return _ibActionButton; }
    platform::Toolbar *toolbar() const { return _toolbar; }
    MapView *mapView() const { return _ibMapView; }
    QStackedWidget *dataViews() const { return _dataViews; }
    QWidget *firstResponderForAddEntry() const { return _firstResponderForAddEntry; }
    std::shared_ptr<ASActivity> lastSelectedPreviewRouteEntry() const { return _lastSelectedPreviewRouteEntry; }
    // The time of the last weather error shown; none yet.
    static std::optional<platform::Date> &lastWeatherErrorPresentation();

    QString localizedStringForKey(const QString &key) override;

protected:
    void loadWindow() override;
    void awakeFromNib() override;
    void setupViews() override;
    void setupLocalisation() override;
    void setupBindings() override;
    void teardownBindings() override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void windowDidBecomeKey(const platform::Notification &notification) override;

public:
    // Key state and closing of the window.
    void windowDidBecomeKey();
    void windowDidResignKey();
    bool windowShouldClose();
    void windowWillClose() override;

private:
    // Places the weeks graph into its page and connects it to the entries shown.
    void setupHistoryGraph();
    void teardownHistoryGraph();
    // Places the workout graph pane into its page, showing the selected entry's workout.
    void setupWorkoutGraph();
    void teardownWorkoutGraph();
    void _updateForActiviySelectionChange();
    // Lists every entry of the shown diary, with "All Entries" chosen in the source list.
    void showAllEntries();
    // Widens the table's columns that are too narrow for the listed entries.
    void fitTableColumnsToEntries();
    void setupToolbar();
    void setupActionMenu();
    void applyDataView();
    void reloadStatisticsGrid();
    // Runs the block on the main task queue after the delay, under this controller's key of the
    // name; a new request of the name replaces a pending one.
    void schedule(const QString &name, double delay, std::function<void()> block);
    void cancelScheduledTasks();
    // A stored number of the entry, 0 when it has none.
    static double numberForKey(const std::shared_ptr<ASActivity> &entry, const QString &key);
    static QList<std::shared_ptr<ASActivity>> activitiesOf(const platform::ObjectList &objects);
    static platform::ObjectList objectsOf(const QList<std::shared_ptr<ASActivity>> &entries);
    QList<std::shared_ptr<ASActivity>> allActivitiesForActiveSportDiary() const;
    void presentError(const platform::Error &error);
    QString weekSectionTitle(long weeks);
    // The start of the week `weeks` back from now; the whole diary counts from the earliest time.
    static platform::Date startOfWeeksBack(platform::Date now, long weeks);
    // The statistics of given entries (the diary's, listed once for several sections).
    static std::shared_ptr<ASTemporaryHistoryPeriod> historicalAggregatesOfEntries(
        const QList<std::shared_ptr<ASActivity>> &entries, const std::optional<platform::Date> &start,
        const std::optional<platform::Date> &end);
    static std::shared_ptr<ASActivity> bestActivityOfEntries(const QList<std::shared_ptr<ASActivity>> &entries,
                                                             const std::optional<platform::Date> &start,
                                                             const std::optional<platform::Date> &end);
    void addActivitiesHistoryForGridView(HVLabelGridView *gridView, long weeks,
                                         const QList<std::shared_ptr<ASActivity>> &entries);
    void addActivitiesBestPerformanceForGridView(HVLabelGridView *gridView, long weeks,
                                                 const QList<std::shared_ptr<ASActivity>> &entries);

    std::shared_ptr<ActivityStoreController> _storeController;
    // The diary whose entries the list shows.
    std::weak_ptr<ASSportDiary> _shownDiary;
    std::shared_ptr<ASActivity> _lastSelectedPreviewRouteEntry;
    QList<std::shared_ptr<SourceListItem>> _sourceListItems;
    qint64 _selectionChangeStack = 0;
    std::shared_ptr<HVArrayController> _ibActivitiesArrayController;
    std::shared_ptr<HVArrayController> _ibSportDiariesArrayController;
    QPointer<HVConfigurableColumnTableView> _ibRunLogTableView;
    QPointer<platform::ArrayControllerTableModel> _tableModel;
    QPointer<QTreeView> _ibSourceList;
    QPointer<diarywindow::SourceListModel> _sourceListModel;
    QPointer<QWidget> _firstResponderForAddEntry;
    QPointer<QWidget> _ibRunLogHistoryView;
    std::unique_ptr<DiaryHistoryGraphDataSource> _historyGraphSource;
    std::unique_ptr<DiaryHistoryGraphController> _historyGraphController;
    QPointer<QWidget> _workoutGraphView;
    std::shared_ptr<MRWorkoutGraphViewController> _ibWorkoutGraphViewController;
    QPointer<platform::SegmentedControl> _ibDataViewSwitcher;
    QPointer<platform::SegmentedControl> _entriesSegmentsButton;
    QPointer<QToolButton> _ibActionButton;
    QPointer<QToolButton> _ibFilterButton;
    QPointer<MRVSplitView> _ibDiaryWindowChartSplitView;
    QPointer<QLabel> _ibSelectionStatusField;
    QPointer<QWidget> _ibSidePanelBackgroundView;
    QPointer<MapView> _ibMapView;
    QPointer<HVLabelGridView> _ibStatisticsGridView;
    QPointer<QStackedWidget> _dataViews;
    QPointer<HVPopupButton> _activeDiaryPopupButton;
    QPointer<platform::Toolbar> _toolbar;
    std::shared_ptr<platform::ToolbarDelegate> _toolbarDelegate;
    std::shared_ptr<HVKeyValueObserver> _selectedActivityObserver;
    std::shared_ptr<HVKeyValueObserver> _activitiesArrayControllerObserver;
    std::shared_ptr<HVKeyValueObserver> _sportDiariesArrayControllerObserver;
    std::shared_ptr<HVKeyValueObserver> _diaryPopupObserver;
    std::shared_ptr<void> _gridDelegate;
    std::optional<QList<platform::SortDescriptor>> _sortDescriptors;
    bool _observingStore = false;
    QSet<QString> _scheduledTasks;
    // ---- Web log ----
    QString weblogFolderForExport(bool fresh, platform::Error *error);
    QList<std::pair<QString, QString>> weblogStatisticsPlaceholders();
    QString fitnessText(double fitness, bool formatHTML, double threshold);
    QString publishPasswordAccount() const;
    QString publishPassword(platform::Error *error);
    void storePublishPassword(const QString &password);
    void endPublishing();
    void finishPublishing(const QString &result, const QUrl &pageURL, const QUrl &feedURL);
    void pingBlogDirectories(const QUrl &pageURL, const QUrl &feedURL);
    QPointer<WebLogPublishSheet> _ibPublishSheet;
    std::unique_ptr<QTemporaryDir> _weblogFolder;
    std::shared_ptr<platform::FTPUpload> _publishUpload;
    std::shared_ptr<platform::URLSession> _pingSession;
    std::shared_ptr<platform::URLSessionTask> _pingBlogDirectories;
    // The password of this session when no secret store could keep it.
    QString _sessionPublishPassword;
};
