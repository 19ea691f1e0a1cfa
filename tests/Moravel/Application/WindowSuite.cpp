/*
 * Drives the running program the way a user does, through menus, clicks and file dialogs, and
 * waits for the results on behalf of the window tests. Everything rests on waitUntil, which keeps
 * the event loop turning until a condition holds, and on drainMainQueues, which lets work already
 * queued for the main thread run. Free functions find and choose menu items and dialogs, while the
 * fixture's methods combine them into whole steps such as opening a document or importing a file.
 * The program is launched once and shared through running(), so the fixture notes in SetUp which
 * documents and windows are there and TearDown closes the others. Most helpers report a problem by
 * a false or null result, which the calling test has to check.
 */
#include "WindowSuite.h"
#include "Document/MRDocumentMap.h"

#include "ShotSupport.h"

#include "ImportExport/RouteCourseImportController.h"
#include "Diary/DiaryBrowserController.h"
#include "Document/MRDocumentController.h"
#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVGraph2LegendView.h"
#include "HVGraph2View.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "HVTaskQueue.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "MenuItemElement.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/DocumentStackedPaneController.h"
#include "SidePanels/MRSwitchPanelController.h"
#include "SidePanels/MRRoutingServiceController.h"
#include "SidePanels/RouteEditorSwitchPane.h"
#include "SidePanels/RoutesBrowserController.h"
#include "TBDispatchMainQueue.h"
#include "Workouts/MRImportItem.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "TestSupport.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace windowsuite {

namespace {

// How often a wait looks at its condition when nothing arrives for the main thread, in ms.
constexpr int WakeInterval = 5;
// The shared task queue's usual delay, in seconds.
constexpr double TaskQueueDelay = 0.1;

} // namespace

// The one instance is made at the first call and handed out by reference, so what the launch code
// stores in it is what every test sees. SetUp stops when its controller is still null.
Running &running()
{
    static Running instance;
    return instance;
}

// Builds a track of eleven points a minute apart, so the run lasts 600 seconds. Latitude climbs
// from 47.3700 to 47.3850 and the heart rate from 120 to 150; longitude and elevation stay the
// same.
QByteArray runGPX(const platform::Date &start, const QString &name)
{
    // The name is escaped because a character such as & or < in it would otherwise make the XML
    // unreadable.
    QByteArray gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a running watch" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><name>)" + name.toHtmlEscaped().toUtf8() + R"(</name><trkseg>
)";
    for (int minute = 0; minute <= 10; ++minute) {
        const platform::Date time(start.timeIntervalSinceReferenceDate() + minute * 60.0);
        // The latitude is written with four fixed decimals. Minute 3, for instance, gives 47.3745
        // with a heart rate of 129.
        gpx += QStringLiteral("    <trkpt lat=\"%1\" lon=\"8.5400\"><ele>410</ele><hr>%2</hr><time>%3</time></trkpt>\n")
                   .arg(47.3700 + minute * 0.0015, 0, 'f', 4)
                   .arg(120 + minute * 3)
                   .arg(time.toDateTime().toString(Qt::ISODate))
                   .toUtf8();
    }
    gpx += "  </trkseg></trk>\n</gpx>\n";
    return gpx;
}

// Returns true as soon as the condition holds and false once the time is up. The condition is
// looked at before the clock, so it is tried at least once and still wins when it turns true
// during the last round of events. It runs many times, so it should be cheap and bear repeating.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Between looks at the condition the main thread sleeps until something arrives for it,
    // leaving the cores to the threads whose work the test waits for; the timer wakes it for a
    // condition that a thread makes true without posting anything.
    QTimer wake;
    // The timer is connected to nothing; its event alone ends the sleep below. Without it a quiet
    // event queue could hold the loop far beyond the time limit.
    wake.start(WakeInterval);
    while (!condition()) {
        // The limit is stretched by the suite's scale: 20000 ms at a scale of 2 means 40 seconds.
        if (timer.elapsed() > qint64(timeoutMs) * moraveltest::waitScale())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // processEvents leaves deleteLater requests alone when called like this, so they are
        // delivered by hand; otherwise a condition that waits for an object to disappear might
        // never hold.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Waits until the work that was queued at the start of a pass has run, in Qt's event queue, the
// dispatch queue and the task queue. Work which that work queues in turn may need another pass,
// which is why callers can ask for more than one. A pass that times out ends the whole call with
// false.
bool drainMainQueues(int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        // Shared with the markers: a marker that runs after a failed wait finds them still there.
        const auto posted = std::make_shared<bool>(false);
        const auto dispatched = std::make_shared<bool>(false);
        // A queued call lands behind the events already posted to the application object, so the
        // flag turns true only after those have been handled.
        QMetaObject::invokeMethod(qApp, [posted] { *posted = true; }, Qt::QueuedConnection);
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([dispatched] { *dispatched = true; });
        // The task queue's part: every task queued so far that runs before one queued now with
        // the usual delay would (a marker task would sit out that delay even when nothing waits).
        const auto &queue = HVTaskQueue::defaultMainQueue();
        // The backlog is noted once, before the wait, so tasks that are added later cannot prolong
        // it.
        const HVTaskQueue::Backlog backlog = queue->backlogForTesting(TaskQueueDelay);
        if (!waitUntil([&] { return *posted && *dispatched && !queue->isPendingForTesting(backlog); }))
            return false;
    }
    return true;
}

// True means that the click was sent, not that the command had an effect. A missing document,
// toolbar or item, or a button that is not visible, gives false without a click.
bool clickToolbarItem(const std::shared_ptr<MyDocument> &document, const QString &identifier)
{
    platform::Toolbar *toolbar = document ? document->documentToolbar().toolbar() : nullptr;
    platform::ToolbarItem *item = toolbar ? toolbar->itemWithIdentifier(identifier) : nullptr;
    QWidget *button = item ? toolbar->widgetForAction(item) : nullptr;
    if (!button || !button->isVisible())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Lists the texts that do not fit into their label on one line, so an empty list is the good
// result. A text 84 pixels wide in a label with 80 pixels of room is listed; labels that wrap, are
// hidden or hold no text are passed over.
QStringList cutGridTexts(const HVLabelGridView *grid)
{
    QStringList cut;
    for (const auto &row : grid->content()) {
        for (QWidget *view : {row->labelView(), row->contentView()}) {
            // A row's views need not be labels; the cast gives null for other kinds and the test
            // below skips them.
            auto *label = qobject_cast<QLabel *>(view);
            if (label && label->isVisible() && !label->wordWrap() && !label->text().isEmpty()
                && label->contentsRect().width() < label->fontMetrics().horizontalAdvance(label->text()))
                cut.append(label->text());
        }
    }
    return cut;
}

// Names the columns whose contents need more width than they have. The last visible column is not
// judged, and a table with no visible column gives an empty list because last stays at -1.
QStringList narrowTableColumns(QTableView *table)
{
    QStringList narrow;
    QHeaderView *header = table->horizontalHeader();
    int last = -1;
    for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column))
            last = column;
    for (int column = 0; column < last; ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int given = header->sectionSize(column);
        // The table is measured by really resizing it: a column of 60 pixels that grows to 75 here
        // is too narrow. Its old width is put back below, so the table looks the same afterwards.
        table->resizeColumnToContents(column);
        if (header->sectionSize(column) > given)
            narrow.append(table->model()->headerData(column, Qt::Horizontal).toString());
        header->resizeSection(column, given);
    }
    return narrow;
}

// Compares the height the legend's rows ask for with the height the legend has. No graph, no
// legend or a hidden one counts as not showing whole.
bool legendShowsWhole(const HVGraph2View *graph)
{
    const HVGraph2LegendView *legend = graph ? graph->rowsLegendView() : nullptr;
    return legend && legend->isVisible() && legend->gridView()
           && legend->gridView()->sizeHint().height() <= legend->height();
}

// When no shots are taken this returns before draining anything, so a test must not count on the
// call to let the window settle.
void saveSettledShot(QWidget *window, const QString &name)
{
    if (!moraveltest::takesShots())
        return;
    EXPECT_TRUE(drainMainQueues()) << name.toStdString();
    moraveltest::saveShot(window, name);
}

// Two kinds of sliding are checked: the stacked column itself and each switch panel within it.
// Without a document nothing can be moving, so the answer is true.
bool panesSettled(const std::shared_ptr<MyDocument> &document)
{
    const DocumentStackedPaneController *panes = document ? document->panelHost().paneController() : nullptr;
    if (panes && panes->isAnimating())
        return false;
    for (const auto &panel : document ? document->panelHost().activePanelControllers() : QList<std::shared_ptr<MRPanelController>>()) {
        if (const auto switchPanel = std::dynamic_pointer_cast<MRSwitchPanelController>(panel);
            switchPanel && switchPanel->isAnimating())
            return false;
    }
    return true;
}

bool mapTilesArrived(MapView *map)
{
    if (!map)
        return false;
    const auto &images = map->backgroundImages();
    // The zoom levels are compared so that images of another level do not pass for the ones the
    // map needs now. Besides that, no image may still be on its way.
    return images && !images->isEmpty() && long((*images->begin())->zoomLevel()) == map->zoomLevel()
           && !running().tiles->waitingForImages();
}

bool waitForWindowToSettle(const std::shared_ptr<MyDocument> &document)
{
    MapView *map = document ? document->mapView() : nullptr;
    // A missing or hidden map is not waited for, since only its panes matter then. The outcome is
    // kept so that the queues can be drained in either case.
    const bool settled = waitUntil(
        [&] { return panesSettled(document) && (!map || !map->isVisible() || mapTilesArrived(map)); }, 20000);
    // Draining stands first in the condition, so it also happens after a wait that failed.
    return drainMainQueues() && settled;
}

namespace {

// Searches the menus depth first and returns the first match, going into a submenu before the
// items after it. A negative tag accepts any item with the action; otherwise the tag tells apart
// items that share one, as the tools do with takeSelectedToolFrom: and tag 4. An item without a
// tag property counts as tag 0.
QAction *findItem(QMenu *menu, const QString &action, int tag)
{
    if (!menu)
        return nullptr;
    for (QAction *item : menu->actions()) {
        if (platform::ResponderChain::itemAction(item) == action
            && (tag < 0 || item->property("tag").toInt() == tag))
            return item;
        if (QAction *found = findItem(item->menu(), action, tag))
            return found;
    }
    return nullptr;
}

// Collects the submenus that lead to the item, outermost first and without the starting menu. An
// item that sits directly in the starting menu is found with an empty path.
bool pathTo(QMenu *menu, QAction *item, QList<QMenu *> &path)
{
    for (QAction *candidate : menu->actions()) {
        if (candidate == item)
            return true;
        if (QMenu *submenu = candidate->menu()) {
            path.append(submenu);
            if (pathTo(submenu, item, path))
                return true;
            // The item is not below this submenu, so it leaves the path again before the next one
            // is tried.
            path.removeLast();
        }
    }
    return false;
}

} // namespace

QAction *menuItem(const QString &action, int tag)
{
    return findItem(platform::Application::mainMenu(), action, tag);
}

// Looks through the controller's own list of menu elements and not the menu tree. The enumeration
// runs to its end, so when several elements share a command the last one is returned.
QAction *controllerItem(const QString &command)
{
    QAction *found = nullptr;
    running().controller->menuItemActions()->enumerateAllObjectsUsingBlock(
        [&](const std::shared_ptr<MenuItemElement> &element) {
            if (element->action() == command)
                found = element->menuItem();
        });
    return found;
}

// An empty list stands for a null item and for one that is not in any submenu of the main menu, so
// choose treats it as a failure.
QList<QMenu *> menuPath(QAction *item)
{
    QList<QMenu *> path;
    if (!item || !pathTo(platform::Application::mainMenu(), item, path))
        return {};
    return path;
}

// Opens the menus down to the item, reads whether it is enabled, closes them and triggers it. The
// result is that enabled state: a disabled item is not triggered and gives false, which lets a
// test check that a command is unavailable.
bool choose(QAction *item)
{
    // Google Test allows ASSERT only in functions without a return value, so the helpers here that
    // return something use EXPECT and then leave by hand.
    EXPECT_NE(item, nullptr);
    if (!item)
        return false;
    const QList<QMenu *> path = menuPath(item);
    EXPECT_FALSE(path.isEmpty()) << "not in the main menu: " << item->text().toStdString();
    // Opening a menu validates its items, as it does when the user opens it from the menu bar.
    for (QMenu *menu : path) {
        // popup returns at once, whereas exec would block until the user had picked something. The
        // menus open from the outside in, as under a pointer.
        menu->popup(QPoint(10, 10));
        waitUntil([menu] { return menu->isVisible(); }, 1000);
    }
    // Read while the menus are still open, so the answer is the one their opening has just
    // produced.
    const bool enabled = item->isEnabled();
    for (auto menu = path.rbegin(); menu != path.rend(); ++menu)
        (*menu)->hide();
    if (enabled)
        item->trigger();
    // Handles the events that are ready now. It does not wait for windows or tasks the command
    // starts, so callers wait for those themselves.
    QCoreApplication::processEvents();
    return enabled;
}

bool choose(const QString &action, int tag)
{
    QAction *item = menuItem(action, tag);
    EXPECT_NE(item, nullptr) << "no item for " << action.toStdString();
    return item && choose(item);
}

// Gives the first visible dialog of that name, or null when none appears before waitUntil's
// default limit. Hidden dialogs are passed over because Qt keeps them among the top-level widgets
// until they are deleted.
QDialog *waitForDialog(const QString &objectName)
{
    QDialog *found = nullptr;
    waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (dialog && dialog->objectName() == objectName && dialog->isVisible()) {
                found = dialog;
                return true;
            }
        }
        return false;
    });
    return found;
}

// For alerts that are known only by a button they hold. If several visible dialogs have such a
// button, the first in Qt's list is taken, so a test should have only one of them open.
QDialog *waitForAlertWithButton(const QString &buttonName)
{
    QDialog *found = nullptr;
    waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (dialog && dialog->isVisible() && dialog->findChild<QPushButton *>(buttonName)) {
                found = dialog;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Works only with Qt's own file dialog, whose name field can be reached as a child widget. The
// cast before accept is needed because QFileDialog makes that method protected while QDialog has
// it public; being virtual, the call still ends in the file dialog's version.
bool answerFileDialog(const QString &objectName, const QString &path)
{
    auto *dialog = qobject_cast<QFileDialog *>(waitForDialog(objectName));
    EXPECT_NE(dialog, nullptr) << "no file dialog " << objectName.toStdString();
    if (!dialog)
        return false;
    // As the user does: to the folder, then the file's name typed into the name field.
    dialog->setDirectory(QFileInfo(path).absolutePath());
    // This is the object name Qt gives to the name field of its own dialog.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(name, nullptr);
    if (name)
        name->setText(QFileInfo(path).fileName());
    else
        dialog->selectFile(path);
    // The dialog's own accept, as its button calls it: it checks the name and reports the file.
    static_cast<QDialog *>(dialog)->accept();
    QCoreApplication::processEvents();
    return true;
}

// ---- The fixture ----

void WindowSuiteTest::SetUp()
{
    ASSERT_NE(running().controller, nullptr) << "the program did not launch";
    // A key or click sent with modifiers leaves them as the application's current ones until the
    // next input event, so Shift of an earlier test's Ctrl+Shift+Z would still seem held (and an
    // import would list the workouts the diary has). Each test begins with no key held.
    if (QGuiApplication::keyboardModifiers() != Qt::NoModifier) {
        // The release goes to a widget that is never shown, so no window of the program receives a
        // key event from it.
        QWidget nobody;
        QTest::keyRelease(&nobody, Qt::Key_Shift, Qt::NoModifier);
    }
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
    forgetWindowSettings();
    _openBefore.clear();
    // The documents are held weakly here, so the list does not keep one alive that a test closes.
    for (const platform::DocumentPtr &document : MRDocumentController::sharedMRDocumentController()->documents())
        _openBefore.append(document);
    _windowsBefore.clear();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Only visible windows are noted. One that exists but is hidden now and is shown by the
        // test counts as opened by the test, and TearDown closes it.
        if (widget->isVisible())
            _windowsBefore.append(widget);
    }
}

// The order matters: dialogs go first because they could block a close, then the documents, and
// only then the windows that belong to none. The queues are drained after each round of closing,
// so nothing left over runs in the next test.
void WindowSuiteTest::TearDown()
{
    // Dialogs a failed test left open would stand in the next test's way.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
    const auto controller = MRDocumentController::sharedMRDocumentController();
    for (const platform::DocumentPtr &document : controller->documents()) {
        bool before = false;
        // A document that has gone since SetUp gives null here and so matches none of the open
        // ones.
        for (const auto &weak : std::as_const(_openBefore))
            before = before || weak.lock() == document;
        if (!before)
            document->close();
    }
    // What the test and the closing queued (window closes, deferred deletions, the documents'
    // last deferred updates) runs now, not in the next test, whatever that is.
    drainMainQueues(2);
    // A window the test opened that belongs to no document (the diary, an inspector) would stay
    // in front of the next test's windows and take its menu commands: the user closes it.
    QList<QPointer<QWidget>> opened;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Widgets with a parent are left out, since they go with the window that owns them.
        if (widget->isVisible() && !widget->parentWidget() && !_windowsBefore.contains(widget))
            opened.append(widget);
    }
    // Closing one window may delete another in the list; the guarded pointers turn null then, and
    // the window is skipped.
    for (const QPointer<QWidget> &window : std::as_const(opened)) {
        if (window)
            window->close();
    }
    // Deleted and merely hidden windows both count as closed.
    EXPECT_TRUE(waitUntil([&] {
        for (const QPointer<QWidget> &window : std::as_const(opened)) {
            if (window && window->isVisible())
                return false;
        }
        return true;
    })) << "a window the test opened does not close";
    drainMainQueues(2);
    forgetWindowSettings();
}

// Called at both ends of a test, so a choice left by anything that ran before does not count, and
// the test's own choice is not passed on.
void WindowSuiteTest::forgetWindowSettings()
{
    // The left column opens on the panel the user chose last: a test that switched it (to the
    // routes, say) would open every later test's windows on another panel.
    platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
}

// Null when no document is current or when the current one is of another class.
std::shared_ptr<MyDocument> WindowSuiteTest::frontDocument() const
{
    return std::dynamic_pointer_cast<MyDocument>(MRDocumentController::sharedMRDocumentController()->currentDocument());
}

// Recognises the new document by the growing count and takes the last in the controller's list. It
// waits only until the window is active; the map and the panes may still be moving, which
// newDocument waits for.
std::shared_ptr<MyDocument> WindowSuiteTest::newDocumentWindow()
{
    const qsizetype before = MRDocumentController::sharedMRDocumentController()->documents().size();
    EXPECT_TRUE(choose(QStringLiteral("newDocument:")));
    std::shared_ptr<MyDocument> document;
    waitUntil([&] {
        const QList<platform::DocumentPtr> documents = MRDocumentController::sharedMRDocumentController()->documents();
        if (documents.size() <= before)
            return false;
        // Assigned anew at each look, because the document can be listed before its window exists.
        document = std::dynamic_pointer_cast<MyDocument>(documents.last());
        return document && document->documentWindow() && document->documentWindow()->isActiveWindow();
    });
    EXPECT_NE(document, nullptr);
    return document;
}

std::shared_ptr<MyDocument> WindowSuiteTest::newDocument()
{
    const std::shared_ptr<MyDocument> document = newDocumentWindow();
    // A moment after it opens, a new document centres its map on the user's location (the city
    // of the time zone, at the coarsest level); a user looks at the map once it has settled.
    if (document) {
        // The task's signature is the document's address followed by the method name, so only this
        // document's task is awaited. The text must match the one the document queues it under, or
        // the wait would end at once.
        const QString centring = QString::asprintf("%p_", static_cast<const void *>(document.get()))
                                 + QStringLiteral("resetMapDisplayLocation");
        EXPECT_TRUE(waitUntil([&] { return !HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(centring); }));
        EXPECT_TRUE(waitForNewWindowLayout(document));
    }
    return document;
}

// Brings a new window to the point where its map keeps its size, so that a point worked out on the
// map stays right for the next click.
bool WindowSuiteTest::waitForNewWindowLayout(const std::shared_ptr<MyDocument> &document)
{
    // The left column slides its first panel in, and what that queued (its toolbar, its first
    // selection) runs.
    if (!waitUntil([&] { return panesSettled(document); }) || !drainMainQueues())
        return false;
    // The activities panel shows its first selection on the map a second after it changes
    // (DiaryBrowserController::SelectionPreviewDelay): an empty one collapses the graph pane
    // below the map, which changes the map's size and with it every place's point on it.
    const auto sources = document->panelHost().sourceController();
    // When there is no activities panel, as when the left column opens on another one, no preview
    // is pending and the drained queues are enough.
    if (const DiaryBrowserController *diary = sources ? sources->diaryBrowser() : nullptr) {
        const QString preview = QString::asprintf("%p_", static_cast<const void *>(diary))
                                + QStringLiteral("deferredUpdateForDiaryEntriesSelectionChange");
        // What the preview shows does not depend on how long it waited.
        HVTaskQueue::defaultMainQueue()->makeTaskDueForTesting(preview);
        // The task leaving the queue does not cover what it queued itself, so the queues are
        // drained once more afterwards.
        if (!waitUntil([&] { return !HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(preview); }))
            return false;
        return drainMainQueues();
    }
    return true;
}

// Menu commands go to the active window, so tests with several windows call this before they
// choose one. A failed ASSERT leaves only this method; the calling test goes on.
void WindowSuiteTest::activate(const std::shared_ptr<MyDocument> &document)
{
    QWidget *window = document ? document->documentWindow() : nullptr;
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(waitUntil([window] { return window->isActiveWindow(); }));
}

// The point is in the map widget's own coordinates, as mapPointForPlace returns them.
void WindowSuiteTest::clickMap(const std::shared_ptr<MyDocument> &document, QPoint point)
{
    MapView *view = document ? document->mapView() : nullptr;
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, point);
    QCoreApplication::processEvents();
}

// The way back from placeAtMapPoint, by way of the view's coordinates. The result is rounded to
// whole pixels, so turning it into a place again gives one close to the original and not exactly
// the same.
QPoint WindowSuiteTest::mapPointForPlace(MapView *map, const GeoPoint &place)
{
    return map->widgetPointFromViewPoint(map->screenPointForGeoPoint(place)).toPoint();
}

GeoPoint WindowSuiteTest::placeAtMapPoint(MapView *map, QPoint point)
{
    return map->geoPointForScreenPoint(map->viewPointFromWidgetPoint(QPointF(point)));
}

// Goes through the sources pane, the routes browser and its new-route item in turn, waiting for
// each before clicking on. A stage that never appears is reported by name and ends the call with
// null.
std::shared_ptr<RouteEditorSwitchPane> WindowSuiteTest::openNewRouteEditor(const std::shared_ptr<MyDocument> &document)
{
    std::shared_ptr<DocumentSourceController> sources;
    const bool shown = waitUntil([&] {
        // Fetched again at each look, since the pane may come into being only while the wait is
        // running.
        sources = document ? document->panelHost().sourceController() : nullptr;
        return sources && !sources->isClosed() && sources->view()->isVisible();
    });
    EXPECT_TRUE(shown) << "no sources pane";
    if (!shown)
        return nullptr;
    QTest::mouseClick(sources->routesButton(), Qt::LeftButton);
    RoutesBrowserController *browser = nullptr;
    if (!waitUntil([&] { return (browser = sources->routesBrowser()) && browser->toolbarView(); })) {
        ADD_FAILURE() << "no routes browser";
        return nullptr;
    }
    HVActionToolbarItem *newRoute = toolbarItem(browser->toolbarView(), QStringLiteral("newRoute"));
    // The item can be there before it is enabled, and a click on it then would do nothing.
    if (!newRoute || !waitUntil([&] { return newRoute->isEnabled(); })) {
        ADD_FAILURE() << "no enabled new-route item";
        return nullptr;
    }
    QTest::mouseClick(newRoute, Qt::LeftButton, {}, newRoute->rect().center());
    std::shared_ptr<RouteEditorSwitchPane> pane;
    const bool opened = waitUntil([&] {
        // The pane counts as open only when its import button is visible, so the caller can click
        // that button straight away.
        pane = document->panelHost().routeEditorSwitchPanelController();
        return pane && pane->view()->isVisible() && pane->worldController() && pane->worldController()->importButton()
               && pane->worldController()->importButton()->isVisible();
    });
    EXPECT_TRUE(opened) << "no route editor pane";
    return opened ? pane : nullptr;
}

// A null toolbar is treated like an empty one and gives null.
HVActionToolbarItem *WindowSuiteTest::toolbarItem(HVActionToolbar *toolbar, const QString &identifier)
{
    for (auto *item : toolbar ? toolbar->items() : QList<HVActionToolbarItem *>())
        if (item->identifier() == identifier)
            return item;
    return nullptr;
}

// Without a document or model the count is -1, which a test can tell from a document with no way
// points.
qsizetype WindowSuiteTest::wayPointCount(const std::shared_ptr<MyDocument> &document) const
{
    return document && document->modelController() ? document->modelController()->wayPoints().size() : -1;
}

// Puts a route into the model directly and then selects it in the table with a click, as a user
// would. The document must hold no other route, because the wait below expects exactly one row.
std::shared_ptr<MRRoute> WindowSuiteTest::addSelectedRoute(const std::shared_ptr<MyDocument> &document, const QString &name)
{
    MapView *map = document->mapView();
    EXPECT_NE(map, nullptr);
    if (!map)
        return nullptr;
    MRTrack::TrackPoints points;
    for (int i = 0; i < 3; ++i) {
        // The points lie at 30, 50 and 70 percent of the map's width, halfway down, so the route
        // is in view wherever the map stands. On a map 800 wide they are at 240, 400 and 560; the
        // altitudes are 400, 410 and 420.
        GeoPoint position = map->geoPointForScreenPoint(CGPoint{map->width() * (0.3 + 0.2 * i), map->height() * 0.5});
        position.alt = 400 + 10 * i;
        points.append(MRTrackPoint::trackPointWithGeoPosition(position));
    }
    auto route = MRRoute::routeWithTrackPoints(points);
    route->setName(name);
    document->modelController()->addRoute(route);

    std::shared_ptr<DocumentSourceController> sources;
    EXPECT_TRUE(waitUntil([&] {
        sources = document->panelHost().sourceController();
        return sources && !sources->isClosed() && sources->view()->isVisible();
    }));
    if (!sources)
        return nullptr;
    QTest::mouseClick(sources->routesButton(), Qt::LeftButton);
    QTableView *table = sources->routesBrowser() ? sources->routesBrowser()->routesTableView() : nullptr;
    EXPECT_NE(table, nullptr);
    if (!table)
        return nullptr;
    EXPECT_TRUE(waitUntil([&] { return table->isVisible() && table->model()->rowCount() == 1; }));
    // The click goes to the viewport because visualRect gives the row's place in the viewport's
    // coordinates, which the table's header shifts against the table's own.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(0, 0)).center());
    // The selection reaches the map some time after the click, so the route is handed back once
    // the map previews it.
    EXPECT_TRUE(waitUntil([&] { return document->map().previewRoute() == route; }));
    return route;
}

std::shared_ptr<WorkoutCourseImportController>
WindowSuiteTest::listWorkoutsForImport(const std::shared_ptr<MyDocument> &document, const QString &path,
                                       qsizetype workouts, bool asksWhatTheFileHolds)
{
    EXPECT_TRUE(choose(QStringLiteral("importFromFile:")));
    if (!answerFileDialog(QStringLiteral("importOpenPanel"), path)) {
        ADD_FAILURE() << "no file dialog for " << path.toStdString();
        return nullptr;
    }
    // The caller has to know whether the file raises the question: expecting one that does not
    // come fails the test, and one that is not expected stays open and blocks the import.
    if (asksWhatTheFileHolds) {
        QDialog *question = waitForAlertWithButton(QStringLiteral("defaultButton"));
        EXPECT_NE(question, nullptr) << "no question what " << path.toStdString() << " holds";
        if (!question)
            return nullptr;
        question->findChild<QPushButton *>(QStringLiteral("defaultButton"))->click();
    }
    std::shared_ptr<WorkoutCourseImportController> window;
    // The window is ready when nothing is scheduled any more, the number of rows is right and each
    // row has its workout. Rows alone are not enough, as a caller will read the workouts from
    // them.
    const bool listed = waitUntil([&] {
        window = document->panelHost().workoutCourseImportController();
        if (!window || !window->ibImportPane || !window->ibTableView || !window->ibTableView->isVisible()
            || window->importScheduled() || window->routeItems().size() != workouts)
            return false;
        const auto items = window->routeItems();
        return std::all_of(items.cbegin(), items.cend(), [](const auto &item) { return item->workout() != nullptr; });
    }, 15000);
    EXPECT_TRUE(listed) << "the import window did not list " << workouts << " workouts of " << path.toStdString();
    return listed ? window : nullptr;
}

// Takes the data through a real file and the open dialog, and returns true once the routes are in
// the model and the import pane has gone.
bool WindowSuiteTest::importRoutes(const std::shared_ptr<MyDocument> &document, const QByteArray &gpx,
                                   qsizetype routeCount)
{
    // The folder is deleted with this object when the function returns, so the file stays in place
    // during the final wait for the import.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Routes.gpx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(gpx);
    // Closing writes out what is still buffered, so the program reads the complete file.
    file.close();
    if (!choose(QStringLiteral("importFromFile:")) || !answerFileDialog(QStringLiteral("importOpenPanel"), path))
        return false;
    // A file with a track asks whether it is a route too.
    if (gpx.contains("<trk>")) {
        // The alternate button takes the track as a route. It is looked for in every visible
        // dialog, because the question is not known here by a name of its own.
        QPushButton *asRoutes = nullptr;
        if (!waitUntil([&] {
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    auto *dialog = qobject_cast<QDialog *>(widget);
                    if (dialog && dialog->isVisible())
                        asRoutes = dialog->findChild<QPushButton *>(QStringLiteral("alternateButton"));
                }
                return asRoutes != nullptr;
            }))
            return false;
        asRoutes->click();
    }
    QPushButton *import = nullptr;
    if (!waitUntil([&] {
            // The pane and its button are looked up again at each try, as the pane appears only
            // after the file has been read.
            const auto pane = document->panelHost().routeCourseImportController();
            import = pane && pane->importFilePane()
                         ? pane->importFilePane()->findChild<QPushButton *>(QStringLiteral("importButton"))
                         : nullptr;
            return import && import->isVisible();
        }))
        return false;
    import->click();
    return waitUntil([&] {
        // routeCount is the total in the document afterwards and not the number added: two routes
        // imported into a document that has one need a count of 3.
        return document->modelController()->routes().size() == routeCount && !document->panelHost().routeCourseImportController();
    }, 15000);
}

} // namespace windowsuite
