#pragma once

#include "Document/AppController.h"
#include "Document/MyDocument.h"

#include "LocalTilesServer.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class HVActionToolbar;
class HVActionToolbarItem;
class HVGraph2View;
class HVLabelGridView;
class MapView;
class MRRoute;
class QAction;
class QDialog;
class QMenu;
class QTableView;
class RouteEditorSwitchPane;
namespace platform {
class Date;
}
class WorkoutCourseImportController;
struct GeoPoint;

// The window suite drives the program as a user does: its main made the program's own
// application object and launched the program once (main menu, application controller, the
// default document), with map tiles from a local pipeline. Each test starts from the running
// application and closes the documents it opened.
namespace windowsuite {

// The environment variable naming an activity store file that main puts in place before it
// launches the program, for a test that starts the suite again over such a file.
inline constexpr const char *ActivityStoreFileVariable = "MORAVEL_WINDOWSUITE_ACTIVITY_STORE";
// The environment variable naming the user's language ("de") for a test that starts the suite
// again in that language; without it the suite runs untranslated.
inline constexpr const char *LanguageVariable = "MORAVEL_WINDOWSUITE_LANGUAGE";

// What main made; set before the tests run.
struct Running
{
    std::shared_ptr<AppController> controller;
    std::shared_ptr<LocalTilesServer> tiles;
};
Running &running();

// The item of the main menu that sends the action (with the tag, when one is given); nullptr
// when the menu has none.
QAction *menuItem(const QString &action, int tag = -1);
// The item of the main menu that the application controller answers for the command, such as
// "showTrainingPlan:" (items whose menu action is the shared "handleMenuItem:"); nullptr when none.
QAction *controllerItem(const QString &command);
// The menus from the menu bar down to the item, top first.
QList<QMenu *> menuPath(QAction *item);

// Chooses the item as a user does: each menu on the way opens (and so validates its items),
// then the item is clicked when it is enabled. Answers whether it was enabled.
bool choose(QAction *item);
bool choose(const QString &action, int tag = -1);

// The file dialog of that name, once it shows, answered with the path: the test's stand-in for
// the user's choice in the dialog. Answers whether the dialog showed.
bool answerFileDialog(const QString &objectName, const QString &path);
// The dialog of that name once it shows; nullptr when none showed within the wait.
QDialog *waitForDialog(const QString &objectName);
// The alert of the running program that shows a button of that name; nullptr when none showed
// within the wait.
QDialog *waitForAlertWithButton(const QString &buttonName);

// A run of ten minutes from the start along a street near Zurich, with the heart rate, as a
// watch writes it in GPX: one track of that name.
QByteArray runGPX(const platform::Date &start, const QString &name);

// Runs the main loop until the condition holds (twenty seconds at most, scaled by waitScale()).
// A condition that holds returns at once; the bound only ends a wait that would never end, and
// is wide because a window's first layout waited longer than five seconds on a machine busy with
// other builds and test runs.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000);

// Runs the main loop until everything the main thread had queued when it was called has run:
// its posted events, the main dispatch queue and the shared task queue's tasks of up to the
// task queue's usual delay (0.1 s), and what those queue in turn, a few passes deep. A test
// that checks that something does not happen (an alert, a change) calls it in place of a wait
// of some time: whatever would have done it was queued before and has run when it returns.
// Answers whether every pass ended within the wait.
bool drainMainQueues(int passes = 4);
// Clicks the item of the document window's toolbar as the user does; answers whether it shows.
bool clickToolbarItem(const std::shared_ptr<MyDocument> &document, const QString &identifier);

// A picture of the window (moraveltest::saveShot) once what the main thread had queued has run
// (drainMainQueues): the diary's status line, for one, follows its selection a tenth of a second
// later. Nothing when no pictures are taken.
void saveSettledShot(QWidget *window, const QString &name);

// The texts of the grid's shown row labels and one-line values that their label cuts: narrower
// than the text's width; empty when every label and value shows its text whole.
QStringList cutGridTexts(const HVLabelGridView *grid);
// The identifiers of the table's shown columns (all but the last, which takes what is left) that
// are narrower than what their title and cells need.
QStringList narrowTableColumns(QTableView *table);
// Whether the graph's legend shows all its rows: its grid needs no more height than it has.
bool legendShowsWhole(const HVGraph2View *graph);

// Whether the left column of the document's window has ended its last transition: a pane that
// slides in or out fades for half a second.
bool panesSettled(const std::shared_ptr<MyDocument> &document);
// Whether the map holds the tiles of its level and the tile pipeline has none queued: what a
// picture of the map shows then is what the user sees once the map has loaded.
bool mapTilesArrived(MapView *map);
// Waits until the document's panes have settled and, when it has a map, its tiles have arrived,
// then for whatever those queued to run: what a picture of the window needs. Answers whether
// all of that happened within the wait.
bool waitForWindowToSettle(const std::shared_ptr<MyDocument> &document);

class WindowSuiteTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // Closes every document the test opened, without asking.
    void TearDown() override;

    // The route document of the active document window.
    std::shared_ptr<MyDocument> frontDocument() const;
    // New from the File menu: the new document's window is shown and active, and laid out as
    // the user first sees it (waitForNewWindowLayout).
    std::shared_ptr<MyDocument> newDocument();
    // File ▸ New, until the new window is in front; its map and panels may still settle.
    std::shared_ptr<MyDocument> newDocumentWindow();
    // Waits until a new document window has its layout: its left column's first panel has slid
    // in and that panel's first selection has reached the window (which may take the graph pane
    // below the map away), so that the map's size, and a place's point on it, stay. Answers
    // whether that happened within the wait.
    static bool waitForNewWindowLayout(const std::shared_ptr<MyDocument> &document);
    // Brings the document's window to front with the keyboard, as a click on it does.
    void activate(const std::shared_ptr<MyDocument> &document);
    // Clicks the map view of the document's window at the point (in the view's coordinates).
    void clickMap(const std::shared_ptr<MyDocument> &document, QPoint point);
    // The point of the map view (widget coordinates, y down) over the place, and the place under
    // a point of it.
    static QPoint mapPointForPlace(MapView *map, const GeoPoint &place);
    static GeoPoint placeAtMapPoint(MapView *map, QPoint point);
    // The routes browser's new-route item, clicked as a user does from the document's sources
    // pane: the route editor pane it opens, once it shows its routing-service editor with the
    // editor's buttons; nullptr (with the failure reported) when it does not.
    std::shared_ptr<RouteEditorSwitchPane> openNewRouteEditor(const std::shared_ptr<MyDocument> &document);
    // The toolbar's item of that identifier; nullptr when it has none.
    static HVActionToolbarItem *toolbarItem(HVActionToolbar *toolbar, const QString &identifier);
    // A route of three points across the middle of the document's map, added to a new document
    // and selected in its routes panel; nullptr (with the failure reported) when it is not.
    static std::shared_ptr<MRRoute> addSelectedRoute(const std::shared_ptr<MyDocument> &document, const QString &name);
    qsizetype wayPointCount(const std::shared_ptr<MyDocument> &document) const;
    // Imports the routes of a GPX text as a user does: the File menu's import, the file dialog
    // answered with a file of the text, "as routes" for its tracks, then the pane's Import
    // button. Answers whether the document then holds that many routes.
    bool importRoutes(const std::shared_ptr<MyDocument> &document, const QByteArray &gpx, qsizetype routeCount);

    // File ▸ Import of a workout file as a user does it: the file dialog answered with the path
    // and, for a file whose track could be a route too, the question what it holds answered
    // "Activity". The workout import window once it lists that many workouts, each read; nullptr
    // (with the failure reported) when it does not within the wait.
    static std::shared_ptr<WorkoutCourseImportController> listWorkoutsForImport(const std::shared_ptr<MyDocument> &document,
                                                                               const QString &path, qsizetype workouts,
                                                                               bool asksWhatTheFileHolds = false);

    // Takes back the settings a window keeps of its own use, so that each test's windows open as
    // a new user's do.
    static void forgetWindowSettings();

    QList<std::weak_ptr<platform::Document>> _openBefore;
    QList<QPointer<QWidget>> _windowsBefore;
};

} // namespace windowsuite
