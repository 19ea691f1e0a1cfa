#pragma once

#include "Document/AppController.h"
#include "Document/MyDocument.h"

#include "LocalTilesServer.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class HVActionToolbar;
class HVActionToolbarItem;
class MapView;
class QAction;
class QDialog;
class QMenu;
class RouteEditorSwitchPane;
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

// Runs the main loop until the condition holds (five seconds at most, scaled by waitScale()).
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

class WindowSuiteTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // Closes every document the test opened, without asking.
    void TearDown() override;

    // The route document of the active document window.
    std::shared_ptr<MyDocument> frontDocument() const;
    // New from the File menu: the new document's window is shown and active.
    std::shared_ptr<MyDocument> newDocument();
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
    qsizetype wayPointCount(const std::shared_ptr<MyDocument> &document) const;
    // Imports the routes of a GPX text as a user does: the File menu's import, the file dialog
    // answered with a file of the text, "as routes" for its tracks, then the pane's Import
    // button. Answers whether the document then holds that many routes.
    bool importRoutes(const std::shared_ptr<MyDocument> &document, const QByteArray &gpx, qsizetype routeCount);

    QList<std::weak_ptr<platform::Document>> _openBefore;
};

} // namespace windowsuite
