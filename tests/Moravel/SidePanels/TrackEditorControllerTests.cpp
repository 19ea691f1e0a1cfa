#include "SidePanels/TrackEditorController.h"
#include "Document/MRDocumentMap.h"

#include "Document/MyDocument.h"
#include "HVExtendedArrayController.h"
#include "HVTaskQueue.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "ManualClockScope.h"
#include "ModelTestSupport.h"
#include "RouteFixtures.h"
#include "TestSupport.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Bundle.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QMainWindow>
#include <QMutex>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace TrackEditorControllerTestsFile {

using moraveltest::runMainLoopUntil;

// A registered document whose window is the main window: a route "Line" over one section A-B of
// 20 points, the route shown as the document's preview route and its points in the document's
// track controller (as the document window's binding puts them there).
struct EditedDocument
{
    explicit EditedDocument(const QString &routeName = QStringLiteral("Line"))
    {
        document->setDocumentWindow(&window);
        model = document->modelController();
        for (const auto &controller :
             {document->wayPointsController(), document->sectionsController(), document->routesController()}) {
            controller->setAvoidsEmptySelection(false);
            controller->setSelectsInsertedObjects(false);
        }
        A = routetest::wayPoint(0, 0, QStringLiteral("A"));
        B = routetest::wayPoint(1900, 0, QStringLiteral("B"));
        model->addWayPoints({A, B});
        line = routetest::section(A, B, {}, 18);
        model->addSection(line);
        route = MRRoute::routeWithSection(line);
        route->setName(routeName);
        model->addRoute(route);
        model->setSelectionToNone();
        document->map().setPreviewRoute(route);
        showPoints();
    }
    ~EditedDocument()
    {
        document->setDocumentWindow(nullptr);
        document->dispose();
    }

    void showPoints()
    {
        const auto &points = document->map().arrangedRoutePointsForActiveRoute();
        document->hiliteTrackController()->setContent(platform::ObjectList(points.begin(), points.end()));
    }
    qsizetype routePointCount() const { return qsizetype(route->routePointProxiesTrack()->count()); }

    QMainWindow window;
    std::shared_ptr<MyDocument> document = MyDocument::create();
    std::shared_ptr<MRModelController> model;
    std::shared_ptr<MRWayPoint> A, B;
    MRSectionPtr line;
    std::shared_ptr<MRRoute> route;
};

// The elevation requests the editor made, answered by the test from a thread of its own, as the
// service answers on its queue.
class ElevationRequests
{
public:
    TrackEditorController::AltitudeLookup lookup()
    {
        return [this](CLLocationCoordinate2D coordinate, GeoSRTMService::AltitudeHandler handler) {
            QMutexLocker lock(&_mutex);
            _coordinates.append(coordinate);
            _handlers.append(std::move(handler));
        };
    }
    qsizetype count()
    {
        QMutexLocker lock(&_mutex);
        return _handlers.size();
    }
    CLLocationCoordinate2D coordinate(qsizetype index)
    {
        QMutexLocker lock(&_mutex);
        return _coordinates.at(index);
    }
    void answer(qsizetype index, double altitude, const platform::Error &error = {})
    {
        GeoSRTMService::AltitudeHandler handler;
        {
            QMutexLocker lock(&_mutex);
            handler = _handlers.at(index);
        }
        std::thread([handler, altitude, error] { handler(altitude, error); }).join();
    }

private:
    QMutex _mutex;
    QList<CLLocationCoordinate2D> _coordinates;
    QList<GeoSRTMService::AltitudeHandler> _handlers;
};

class TrackEditorControllerTest : public ::testing::Test
{
public:
    TrackEditorControllerTest()
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        platform::Application::setMainWindow(&edited->window);
        TrackEditorController::setAltitudeLookup(requests.lookup());
    }
    ~TrackEditorControllerTest() override
    {
        if (editor && !editor->isClosed())
            editor->close();
        editor.reset();
        TrackEditorController::setAltitudeLookup({});
        platform::Application::setMainWindow(nullptr);
        edited.reset();
        platform::Bundle::setMainBundleName({});
    }

    void openEditor()
    {
        editor = std::make_unique<TrackEditorController>(nullptr);
        editor->loadNib();
        advance(0.2);
    }
    void advance(double seconds)
    {
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
        QCoreApplication::processEvents();
    }
    void selectRows(int from, int to)
    {
        QItemSelection selection(editor->tableView()->model()->index(from, 0), editor->tableView()->model()->index(to, 0));
        editor->tableView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QString status() const { return editor->loadElevationStatusField()->text(); }
    const std::shared_ptr<MRTrackController> &track() const { return edited->document->hiliteTrackController(); }

    ManualClockScope clock;
    ElevationRequests requests;
    std::unique_ptr<EditedDocument> edited = std::make_unique<EditedDocument>();
    std::unique_ptr<TrackEditorController> editor;
};

// A track of points one second apart along a line, each with a time unless its index is listed.
std::shared_ptr<MRTrack> trackWithTimes(int count, const QList<int> &withoutTime)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < count; ++i) {
        auto point = MRTrackPoint::trackPointWithGeoPosition(routetest::at(10.0 * i, 0));
        if (!withoutTime.contains(i))
            point->setTime(700000000.0 + i);
        points.append(point);
    }
    return MRTrack::trackWithTrackPoints(points);
}

platform::ObjectList pointsOf(const std::shared_ptr<MRTrack> &track)
{
    const MRTrack::TrackPoints points = track->trackPoints();
    return platform::ObjectList(points.begin(), points.end());
}

} // namespace TrackEditorControllerTestsFile

using namespace TrackEditorControllerTestsFile;

// The window lists the main document's track points in its three columns, names itself after the
// route and, as rows are selected, selects them in the document's track controller and the last
// of them on the map; the editing commands are enabled only while there is a selection.
TEST_F(TrackEditorControllerTest, ListsTheMainDocumentsTrackAndFollowsTheTableSelection)
{
    openEditor();
    QTableView *table = editor->tableView();
    ASSERT_NE(table->model(), nullptr);
    EXPECT_EQ(editor->trackPointsArrayController(), track());
    EXPECT_EQ(table->model()->rowCount(), edited->routePointCount());
    EXPECT_EQ(platform::tableColumnIdentifier(table, 0), TrackEditorController::TimeColumnIdentifier);
    EXPECT_EQ(platform::tableColumnIdentifier(table, 1), TrackEditorController::DistanceColumnIdentifier);
    EXPECT_EQ(platform::tableColumnIdentifier(table, 2), TrackEditorController::AltitudeColumnIdentifier);
    EXPECT_EQ(table->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Altitude"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Line"));
    EXPECT_TRUE(status().isEmpty());
    // The distance column formats metres as a distance.
    auto *distanceCell = qobject_cast<QStyledItemDelegate *>(table->itemDelegateForColumn(1));
    ASSERT_NE(distanceCell, nullptr);
    const QString distance = distanceCell->displayText(table->model()->index(5, 1).data(), QLocale());
    EXPECT_FALSE(distance.isEmpty());
    EXPECT_NE(distance, table->model()->index(5, 1).data().toString());

    // Without an active route there is nothing the commands could change.
    edited->document->map().setPreviewRoute(nullptr);
    selectRows(1, 1);
    EXPECT_FALSE(editor->canRemoveSelection());
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    EXPECT_FALSE(editor->trimButton()->isEnabled());
    edited->document->map().setPreviewRoute(edited->route);

    // The section is selected on the map: the last selected row's point becomes its selected
    // track point.
    edited->model->setSelectedSection(edited->line);
    selectRows(4, 7);
    EXPECT_EQ(track()->selectionIndexes(), (platform::IndexList{4, 5, 6, 7}));
    EXPECT_EQ(edited->line->selectedTrackPointIndex(), 7u);
    EXPECT_TRUE(editor->canRemoveSelection());
    EXPECT_TRUE(editor->removeButton()->isEnabled());
    EXPECT_TRUE(editor->splitButton()->isEnabled());
    EXPECT_TRUE(editor->loadElevationButton()->isEnabled());

    // A selection made elsewhere (the map, the graph) shows in the table.
    track()->setSelectionIndexes({2});
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table->selectionModel()->selectedRows().constFirst().row(), 2);
    EXPECT_EQ(edited->line->selectedTrackPointIndex(), 2u);
}

// A route point stands for the section point it proxies; one without proxy is selected itself.
TEST_F(TrackEditorControllerTest, ARoutePointWithoutProxiedPointIsSelectedItself)
{
    // A section whose own inner points are route points that stand for nothing.
    const auto C = routetest::wayPoint(0, 500, QStringLiteral("C"));
    const auto D = routetest::wayPoint(400, 500, QStringLiteral("D"));
    MRTrack::TrackPoints own{C};
    for (int i = 1; i <= 3; ++i)
        own.append(MRRoutePoint::routePointWithGeoPoint(routetest::at(100.0 * i, 500)));
    own.append(D);
    const auto side = MRSection::sectionWithTrackPoints(own);
    side->setTrackPointsNoCopy(own);
    edited->model->addWayPoints({C, D});
    edited->model->addSection(side);
    openEditor();

    struct Case
    {
        const char *name;
        MRSectionPtr section;
        platform::ObjectList content;
        int row;
        std::size_t selectedIndex;
    };
    const auto proxies = edited->route->routePointProxiesTrack()->trackPoints();
    const auto ownPoints = side->trackPoints();
    const Case cases[] = {
        {"proxy", edited->line, platform::ObjectList(proxies.begin(), proxies.end()), 9, 9},
        {"own", side, platform::ObjectList(ownPoints.begin(), ownPoints.end()), 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(std::dynamic_pointer_cast<MRRoutePoint>(c.content.at(c.row)), nullptr);
        EXPECT_EQ(std::dynamic_pointer_cast<MRRoutePoint>(c.content.at(c.row))->proxy() != nullptr,
                  c.section == edited->line);
        track()->setContent(c.content);
        edited->model->setSelectedSection(c.section);
        c.section->setSelectedTrackPointIndex(NSNotFound);
        selectRows(c.row, c.row);
        EXPECT_EQ(c.section->selectedTrackPointIndex(), c.selectedIndex);
    }
}

// The time column shows only while the last point of the list has a time, whatever the earlier
// points have.
TEST_F(TrackEditorControllerTest, TheTimeColumnShowsOnlyWhileTheLastPointHasATime)
{
    openEditor();
    struct Case
    {
        const char *name;
        QList<int> withoutTime;
        bool shown;
    };
    const Case cases[] = {
        {"all timed", {}, true},
        {"last without time", {5}, false},
        {"only the last timed", {0, 1, 2, 3, 4}, true},
        {"none timed", {0, 1, 2, 3, 4, 5}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = trackWithTimes(6, c.withoutTime);
        track()->setContent(pointsOf(points));
        ASSERT_EQ(editor->tableView()->model()->rowCount(), 6);
        // The columns follow a change of the points a moment later.
        advance(0.2);
        EXPECT_EQ(!editor->tableView()->isColumnHidden(0), c.shown);
    }
    // The time column counts from the first point.
    const auto timed = trackWithTimes(6, {});
    track()->setContent(pointsOf(timed));
    EXPECT_DOUBLE_EQ(editor->tableView()->model()->index(3, 0).data().toDouble(), 3.0);
}

// Loading elevations counts the outstanding answers: one point never shows a count; for three
// the line is empty until the first answer, then "Loading (2)", then empty again.
TEST_F(TrackEditorControllerTest, LoadingElevationsCountsTheOutstandingAnswers)
{
    openEditor();
    const auto point = [&](int row) { return std::dynamic_pointer_cast<MRTrackPoint>(track()->arrangedObjects().at(row)); };

    selectRows(3, 3);
    editor->loadElevation(nullptr);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_NEAR(requests.coordinate(0).latitude, point(3)->latitude(), 1e-12);
    EXPECT_NEAR(requests.coordinate(0).longitude, point(3)->longitude(), 1e-12);
    EXPECT_TRUE(status().isEmpty());
    requests.answer(0, 321.0);
    ASSERT_TRUE(runMainLoopUntil([&] { return point(3)->altitude() == 321.0; }));
    EXPECT_TRUE(status().isEmpty());
    EXPECT_EQ(edited->line->trackPointAtIndex(3)->altitude(), 321.0);
    // The route's points are made anew after the change of altitude: the window's binding
    // brings them to the track controller.
    advance(0.2);
    edited->showPoints();

    const double before6 = point(6)->altitude();
    const double before7 = point(7)->altitude();
    selectRows(5, 7);
    editor->loadElevation(nullptr);
    ASSERT_EQ(requests.count(), 4);
    EXPECT_TRUE(status().isEmpty()) << "the line waits for the first answer";
    requests.answer(1, 512.5);
    ASSERT_TRUE(runMainLoopUntil([&] { return status() == QStringLiteral("Loading (2)"); }));
    EXPECT_EQ(point(5)->altitude(), 512.5);
    // A failed lookup counts as answered and keeps the altitude.
    requests.answer(2, 99.0, platform::Error(QStringLiteral("NSURLErrorDomain"), -1009));
    ASSERT_TRUE(runMainLoopUntil([&] { return status().isEmpty(); }));
    EXPECT_EQ(point(6)->altitude(), before6);
    // A void of the elevation model keeps the altitude the point has.
    requests.answer(3, GeoLocationUndefinedValue);
    runMainLoopUntil([] { return false; }, 100);
    EXPECT_EQ(point(7)->altitude(), before7);
    EXPECT_TRUE(status().isEmpty());
    // The route's own point took the altitude too.
    EXPECT_EQ(edited->line->trackPointAtIndex(5)->altitude(), 512.5);
}

TEST_F(TrackEditorControllerTest, TheStatusLineShowsCountsFromTwoUp)
{
    openEditor();
    const std::pair<qsizetype, QString> cases[] = {
        {qsizetype(NSNotFound), QString()}, {0, QString()}, {1, QString()}, {2, QStringLiteral("Loading (2)")},
        {17, QStringLiteral("Loading (17)")},
    };
    for (const auto &[count, text] : cases) {
        editor->updateDownloadStatusRemaining(count);
        EXPECT_EQ(status(), text) << count;
    }
}

// Answers that arrive after the window closed are dropped.
TEST_F(TrackEditorControllerTest, ElevationAnswersAfterClosingAreDropped)
{
    openEditor();
    selectRows(2, 3);
    const auto point = std::dynamic_pointer_cast<MRTrackPoint>(track()->arrangedObjects().at(2));
    const double before = point->altitude();
    editor->loadElevation(nullptr);
    ASSERT_EQ(requests.count(), 2);
    editor->windowShouldClose(nullptr);
    EXPECT_TRUE(editor->isClosed());
    requests.answer(0, 800.0);
    editor.reset();
    requests.answer(1, 800.0);
    runMainLoopUntil([] { return false; }, 100);
    EXPECT_EQ(point->altitude(), before);
}

// The window's delete command, its Delete key and the responder chain's "delete:" remove the
// selection exactly as the Remove command does.
TEST_F(TrackEditorControllerTest, DeleteRemovesTheSelectionAsRemoveSelectionDoes)
{
    struct Outcome
    {
        qsizetype count;
        platform::IndexList selection;
        bool operator==(const Outcome &) const = default;
    };
    const auto run = [&](const std::function<void()> &command, int from, int to) {
        if (editor)
            editor->close();
        editor.reset();
        edited = std::make_unique<EditedDocument>();
        platform::Application::setMainWindow(&edited->window);
        openEditor();
        selectRows(from, to);
        command();
        return Outcome{edited->routePointCount(), track()->selectionIndexes()};
    };
    for (const auto &[from, to] : {std::pair{6, 9}, std::pair{15, 19}}) {
        SCOPED_TRACE(from);
        const Outcome removed = run([&] { editor->removeSelection(nullptr); }, from, to);
        EXPECT_LT(removed.count, 20);
        EXPECT_EQ(run([&] { editor->delete_(nullptr); }, from, to), removed);
        EXPECT_EQ(run([&] { editor->performAction(QStringLiteral("delete:"), nullptr); }, from, to), removed);
    }
}

// Without a main document the table is empty and the commands do nothing.
TEST_F(TrackEditorControllerTest, WithoutAMainDocumentTheCommandsDoNothing)
{
    platform::Application::setMainWindow(nullptr);
    openEditor();
    EXPECT_EQ(editor->trackPointsArrayController(), nullptr);
    EXPECT_EQ(editor->tableView()->model(), nullptr);
    EXPECT_FALSE(editor->canRemoveSelection());
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    track()->setSelectionIndexes({5, 6});
    const qsizetype count = edited->routePointCount();
    for (const char *action : {"splitAtSelection:", "trimToSelection:", "removeSelection:", "delete:", "loadElevation:"})
        editor->performAction(QString::fromLatin1(action), nullptr);
    EXPECT_EQ(edited->routePointCount(), count);
    EXPECT_EQ(edited->model->wayPoints().size(), 2);
    EXPECT_EQ(requests.count(), 0);

    // The document's window becoming main brings its track.
    platform::Application::setMainWindow(&edited->window);
    EXPECT_EQ(editor->trackPointsArrayController(), track());
    EXPECT_EQ(editor->tableView()->model()->rowCount(), count);
}

// The table follows the main window to another document, and names itself after its route or,
// without a name, "No Name".
TEST_F(TrackEditorControllerTest, FollowsTheMainWindowToAnotherDocument)
{
    openEditor();
    EditedDocument other{QString()};
    platform::Application::setMainWindow(&other.window);
    EXPECT_EQ(editor->trackPointsArrayController(), other.document->hiliteTrackController());
    other.document->hiliteTrackController()->setSelectionIndexes({1});
    advance(0.2);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("No Name"));
    platform::Application::setMainWindow(&edited->window);
    EXPECT_EQ(editor->trackPointsArrayController(), track());
    advance(0.2);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Line"));
}

// Showing a closed editor is a failed check.
TEST_F(TrackEditorControllerTest, ShowingAClosedEditorFailsItsCheck)
{
    openEditor();
    editor->close();
    EXPECT_THAT(routetest::failure([&] { editor->showWindow(nullptr); }), ::testing::HasSubstr("!(_isClosed)"));
}
