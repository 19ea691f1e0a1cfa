#include "RouteEditorTestSupport.h"
#include "Document/MRDocumentMap.h"

#include "SidePanels/MRAbstractRouteEditorPanelController.h"

#include "Array+HVKitAdditions.h"
#include "GeoSRTMService.h"
#include "LocalHttpServer.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MergeNetworkGenerator.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QFile>
#include <atomic>
#include <future>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace MRAbstractRouteEditorPanelControllerTestsFile {

using namespace routeeditortest;
using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using TrackPointPtr = MRAbstractRouteEditorPanelController::TrackPointPtr;

// The base with a content view of its own and a record of the location changes it hears of.
class TestRouteEditor : public MRAbstractRouteEditorPanelController
{
public:
    using MRAbstractRouteEditorPanelController::MRAbstractRouteEditorPanelController;

    QString windowNibName() const override { return QStringLiteral("TestRouteEditor"); }
    void didChangeTransitLocations() override
    {
        ++locationChanges;
        MRAbstractRouteEditorPanelController::didChangeTransitLocations();
    }
    // Lets a test decide what the inherited commit answers.
    bool commitEditing() override
    {
        if (!inheritedCommitSucceeds)
            return false;
        return MRAbstractRouteEditorPanelController::commitEditing();
    }

    int locationChanges = 0;
    bool inheritedCommitSucceeds = true;

protected:
    void loadWindow() override { setCentralWidget(new QWidget); }
};

// Positions in metres around 50.5° N, 8.5° E: inside the one elevation tile the tests serve.
const mergegen::Plane elevationPlane{8.5, 50.5};

std::shared_ptr<MRWayPoint> wayPointAt(double east, double north)
{
    return MRWayPoint::wayPointWithGeoPoint(elevationPlane.at(east, north));
}

// A route of one section from east 0 to the length, with that many points evenly spread, all
// of them at altitude 0 unless the altitude function says otherwise.
std::shared_ptr<MRRoute> straightRoute(double length, int points,
                                       const std::function<double(int)> &altitude = [](int) { return 0.0; },
                                       const mergegen::Plane &plane = elevationPlane)
{
    MRTrack::TrackPoints trackPoints;
    for (int i = 0; i < points; ++i) {
        GeoPoint position = plane.at(length * i / (points - 1), 0);
        position.alt = altitude(i);
        trackPoints.append(i == 0 || i == points - 1 ? MRWayPoint::wayPointWithGeoPoint(position)
                                                     : MRTrackPoint::trackPointWithGeoPosition(position));
    }
    return MRRoute::routeWithSection(MRSection::sectionWithTrackPoints(trackPoints));
}

const QString Python = QStringLiteral("/usr/bin/python3");
const QString TileName = QStringLiteral("N50E008");

QByteArray runFixture(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(Python, QStringList{moraveltest::sourcePath(QStringLiteral("tests/HVKitGeo/GeoSource/SRTM/srtm_fixture.py"))}
                              + arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// The panel on the document's map. Every refresh asks the shared elevation service for the
// altitudes the routes lack: the local server holds the one elevation tile that the tests' routes
// lie in, so that no test leaves the service remembering a failed look-up.
class RouteEditorPanelTest : public ::testing::Test, public EditorDocumentFixture
{
public:
    // The tile is made once, and fetched once through the service, so that it is in memory
    // before any test asks: a fetch that a test's end cut short would make the service wait for
    // its retry.
    static void SetUpTestSuite()
    {
        fixtures = new QTemporaryDir();
        ASSERT_TRUE(fixtures->isValid());
        runFixture({QStringLiteral("tiles"), fixtures->path(), TileName});
        QFile archive(fixtures->filePath(TileName + QStringLiteral(".hgt.zip")));
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
        server = new LocalHttpServer();
        LocalHttpServer::Route route;
        route.body = archive.readAll();
        route.headers = {{"Content-Type", "application/zip"}};
        server->setRoute(QStringLiteral("/srtm/version2_1/SRTM3/Eurasia/%1.hgt.zip").arg(TileName), route);
        platform::UserDefaults::standard().setObject(server->address(QString()), GeoSRTMService::BaseAddressKey);
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        auto answered = std::make_shared<std::atomic<bool>>(false);
        GeoSRTMService::defaultService()->altitudeForCoordinate(
            CLLocationCoordinate2D{elevationPlane.at(0, 0).lat, elevationPlane.at(0, 0).lon}, [answered](double, const platform::Error &) { *answered = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return answered->load(); }, 20000));
    }
    static void TearDownTestSuite()
    {
        platform::UserDefaults::standard().removeObjectForKey(GeoSRTMService::BaseAddressKey);
        delete server;
        server = nullptr;
        delete fixtures;
        fixtures = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(networkReachable()); }
    void TearDown() override
    {
        if (panel && !panel->isClosed())
            panel->close();
    }

    void open()
    {
        panel = std::make_shared<TestRouteEditor>(document.get());
        panel->open(nullptr);
    }
    QList<std::shared_ptr<MapMarker>> pins() const
    {
        QList<std::shared_ptr<MapMarker>> found;
        for (const auto &marker : map.markers().allMarkers()) {
            if (panel->isOwnMarker(marker))
                found.append(marker);
        }
        return found;
    }
    // Closes the undo group that the registrations so far opened, as the end of a user event does.
    void endStep()
    {
        if (undoManager()->groupingLevel() > 0)
            undoManager()->endUndoGrouping();
    }
    void placeWithPin(const TrackPointPtr &point)
    {
        panel->undoableAppendLayoutRouteLocation(panel->makeMapPinForTrackPoint(point));
    }

    static inline QTemporaryDir *fixtures = nullptr;
    static inline LocalHttpServer *server = nullptr;
    std::shared_ptr<TestRouteEditor> panel;
};

} // namespace MRAbstractRouteEditorPanelControllerTestsFile

using namespace MRAbstractRouteEditorPanelControllerTestsFile;

TEST_F(RouteEditorPanelTest, TheBusyCounterNeverGoesBelowZeroAndReportsEveryChange)
{
    open();
    QSignalSpy busy(panel.get(), &MRAbstractRouteEditorPanelController::isBusyChanged);
    panel->decBusy();
    EXPECT_EQ(panel->busyStack(), 0u);
    EXPECT_FALSE(panel->isBusy());
    EXPECT_EQ(busy.count(), 0);

    panel->incBusy();
    panel->incBusy();
    EXPECT_TRUE(panel->isBusy());
    panel->decBusy();
    EXPECT_EQ(panel->busyStack(), 1u);
    EXPECT_TRUE(panel->isBusy());
    panel->resetIsBusy();
    EXPECT_FALSE(panel->isBusy());
    EXPECT_EQ(busy.count(), 4);

    panel->incBusy();
    panel->close();
    EXPECT_FALSE(panel->isBusy());
}

TEST_F(RouteEditorPanelTest, OpeningStartsAnEmptyEditWithTheUndoStackCleared)
{
    int strayStep = 0;
    undoManager()->registerUndo(&strayStep, [] {});
    endStep();
    ASSERT_TRUE(undoManager()->canUndo());

    open();
    EXPECT_FALSE(panel->isClosed());
    EXPECT_FALSE(undoManager()->canUndo());
    EXPECT_EQ(panel->layoutRoute(), nullptr);
    EXPECT_TRUE(panel->transitLocations().isEmpty());
    EXPECT_NE(panel->toolbarView(), nullptr);
    EXPECT_EQ(map.toolbar().toolbar(), panel->toolbarView());
    EXPECT_FALSE(panel->isEditing());
}

TEST_F(RouteEditorPanelTest, EditingMeansALocationOrARouteThatIsNotEmpty)
{
    open();
    panel->setLayoutRoute(MRRoute::route());
    EXPECT_FALSE(panel->isEditing());
    panel->undoableAppendTransitLocation(wayPointAt(0, 0));
    EXPECT_TRUE(panel->isEditing());
    panel->undoableRemoveLastTransitLocation();
    EXPECT_FALSE(panel->isEditing());
    panel->setLayoutRoute(straightRoute(200, 3));
    EXPECT_TRUE(panel->isEditing());
}

TEST_F(RouteEditorPanelTest, AppendingAndRemovingLocationsAnnounceTheChangeAndUndo)
{
    open();
    QSignalSpy description(panel.get(), &MRAbstractRouteEditorPanelController::actionDescriptionChanged);
    QSignalSpy editing(panel.get(), &MRAbstractRouteEditorPanelController::isEditingChanged);
    const auto a = wayPointAt(0, 0);
    const auto b = wayPointAt(100, 0);
    panel->undoableAppendTransitLocation(a);
    endStep();
    panel->undoableAppendTransitLocation(b);
    // nil adds nothing and is no undo step: undoing must not take b away in its place.
    panel->undoableAppendTransitLocation(nullptr);
    endStep();
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{a, b}));
    EXPECT_EQ(panel->locationChanges, 3);
    EXPECT_EQ(description.count(), 3);
    EXPECT_EQ(editing.count(), 3);

    undoManager()->undo();
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{a}));
    undoManager()->redo();
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{a, b}));

    // Removing from an empty list changes nothing and leaves nothing to undo.
    panel->undoableRemoveLastTransitLocation();
    panel->undoableRemoveLastTransitLocation();
    panel->undoableRemoveLastTransitLocation();
    endStep();
    EXPECT_TRUE(panel->transitLocations().isEmpty());
    undoManager()->undo();
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{a, b}));
}

TEST_F(RouteEditorPanelTest, UndoingAPlacedLocationTakesItsPinToo)
{
    open();
    const auto a = wayPointAt(0, 0);
    const auto b = wayPointAt(100, 0);
    placeWithPin(a);
    endStep();
    placeWithPin(b);
    ASSERT_EQ(pins().size(), 2);
    const auto pinOfB = panel->mapPinForTrackPoint(b.get());
    ASSERT_NE(pinOfB, nullptr);
    EXPECT_EQ(pinOfB->representedObject().get(), static_cast<void *>(static_cast<MRTrackPoint *>(b.get())));
    EXPECT_EQ(panel->trackPointForMarker(pinOfB), b);

    undoManager()->undo();
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{a}));
    EXPECT_EQ(panel->mapPinForTrackPoint(b.get()), nullptr);
    EXPECT_EQ(pins().size(), 1);

    undoManager()->redo();
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{a, b}));
    EXPECT_EQ(panel->mapPinForTrackPoint(b.get()), pinOfB);
}

TEST_F(RouteEditorPanelTest, PinsArePanelMarkersWithTheirImagesAndOrigin)
{
    open();
    const auto a = wayPointAt(0, 0);
    const auto pin = panel->makeMapPinForTrackPoint(a);
    EXPECT_TRUE(map.markers().allMarkers().isEmpty());
    EXPECT_TRUE(panel->isOwnMarker(pin));
    EXPECT_EQ(pin->location().lat, a->latitude());
    EXPECT_EQ(pin->location().lon, a->longitude());
    using Panel = MRAbstractRouteEditorPanelController;
    EXPECT_EQ(pin->image(), Panel::pinImageNamed(Panel::PinImageName));
    EXPECT_EQ(pin->alternateImage(), Panel::pinImageNamed(Panel::AlternatePinImageName));
    EXPECT_EQ(pin->selectedImage(), Panel::pinImageNamed(Panel::SelectedPinImageName));
    EXPECT_EQ(pin->shadowImage(), Panel::pinImageNamed(Panel::PinShadowImageName));
    EXPECT_FALSE(pin->image().isNull());
    EXPECT_NE(pin->image(), pin->alternateImage());
    EXPECT_EQ(pin->imageOrigin().x, pin->image().width() / pin->image().devicePixelRatio() / 2);
    EXPECT_EQ(pin->imageOrigin().y, 0);

    // Another owner's marker at the same point is not the panel's pin.
    auto foreign = std::make_shared<MapMarker>();
    foreign->setRepresentedObject(a);
    map.markers().addMarker(foreign);
    EXPECT_EQ(panel->mapPinForTrackPoint(a.get()), nullptr);
    EXPECT_EQ(panel->trackPointForMarker(foreign), nullptr);
    map.markers().removeMarker(foreign);
}

TEST_F(RouteEditorPanelTest, ARoundTripGetsOnePinAndRepeatedPointsArePlacedOnce)
{
    open();
    const auto a = wayPointAt(0, 0);
    const auto b = wayPointAt(300, 0);
    const auto route = MRRoute::routeWithSection(routetest::section(a, b));
    route->appendSection(routetest::section(b, a, {elevationPlane.at(150, 40)}));
    ASSERT_EQ(route->lastWayPoint(), a);
    panel->setLayoutRoute(route);

    panel->undoableResetLayoutRouteLocations();
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{a}));
    EXPECT_EQ(pins().size(), 1);

    panel->undoableSetLayoutRouteLocations({a, b, a, b});
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{a, b}));
    EXPECT_EQ(pins().size(), 2);
}

TEST_F(RouteEditorPanelTest, ResettingTheLocationsFollowsTheRouteEnds)
{
    open();
    const auto a = wayPointAt(0, 0);
    const auto b = wayPointAt(300, 0);
    panel->undoableSetLayoutRouteLocations({a, b});

    // No start: no locations.
    panel->setLayoutRoute(MRRoute::route());
    panel->undoableResetLayoutRouteLocations();
    EXPECT_TRUE(panel->transitLocations().isEmpty());
    EXPECT_TRUE(pins().isEmpty());

    // A start without sections is its own last way point.
    panel->setLayoutRoute(MRRoute::routeFromWayPoint(b));
    panel->undoableResetLayoutRouteLocations();
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{b}));

    panel->setLayoutRoute(MRRoute::routeWithSection(routetest::section(a, b)));
    panel->undoableResetLayoutRouteLocations();
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{a, b}));
    EXPECT_EQ(pins().size(), 2);
}

TEST_F(RouteEditorPanelTest, RemovingAllStopsAtALocationWithoutPin)
{
    open();
    const auto a = wayPointAt(0, 0);
    const auto b = wayPointAt(100, 0);
    const auto c = wayPointAt(200, 0);
    placeWithPin(a);
    placeWithPin(b);
    // A location placed without pin (no subclass does so): the removal cannot take it.
    panel->undoableAppendTransitLocation(c);
    panel->undoableRemoveAllLayoutRouteLocations();
    EXPECT_EQ(panel->transitLocations(), (QList<TrackPointPtr>{a, b, c}));

    panel->undoableRemoveLastTransitLocation();
    panel->undoableRemoveAllLayoutRouteLocations();
    EXPECT_TRUE(panel->transitLocations().isEmpty());
    EXPECT_TRUE(pins().isEmpty());
}

TEST_F(RouteEditorPanelTest, RemovingTheLastLocationWithoutUndoLeavesNoUndoStep)
{
    open();
    placeWithPin(wayPointAt(0, 0));
    undoManager()->immediateRemoveAllActions();
    panel->removeLastLayoutRouteLocation();
    EXPECT_TRUE(panel->transitLocations().isEmpty());
    EXPECT_TRUE(pins().isEmpty());
    EXPECT_FALSE(undoManager()->canUndo());
    // Nothing left: nothing happens.
    panel->removeLastLayoutRouteLocation();
    panel->undoableRemoveLastLayoutRouteLocation();
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(RouteEditorPanelTest, UpdatingShowsTheRouteAndMarksItsEndsGreen)
{
    open();
    const auto a = wayPointAt(0, 0);
    const auto m = wayPointAt(150, 60);
    const auto b = wayPointAt(300, 0);
    const auto model = document->modelController();
    model->addWayPoints({a, m, b});
    const auto am = routetest::section(a, m);
    const auto mb = routetest::section(m, b);
    const auto other = routetest::section(a, b);
    model->addSections({am, mb, other});
    model->setSectionToState(other, MRSectionInteractionStateUsed);
    const auto route = MRRoute::routeWithSection(am);
    route->appendSection(mb);
    panel->setLayoutRoute(route);
    panel->undoableSetLayoutRouteLocations({a, m, b});
    // The route is the preview already: the refresh shows it again all the same.
    document->map().setPreviewRoute(route);
    endStep();

    panel->updateDependencies();
    endStep();

    EXPECT_TRUE(panel->mapPinForTrackPoint(a.get())->isAlternate());
    EXPECT_FALSE(panel->mapPinForTrackPoint(m.get())->isAlternate());
    EXPECT_TRUE(panel->mapPinForTrackPoint(b.get())->isAlternate());
    EXPECT_EQ(document->map().previewRoute(), route);
    EXPECT_EQ(other->interactionState(), MRSectionInteractionStateIdle);
    EXPECT_EQ(am->interactionState(), MRSectionInteractionStateUsed);
    EXPECT_EQ(mb->interactionState(), MRSectionInteractionStateUsed);

    // The refresh is an undo step of its own: undoing it refreshes again, as after any change.
    route->removeLastSection();
    undoManager()->undo();
    EXPECT_TRUE(panel->mapPinForTrackPoint(m.get())->isAlternate());
    EXPECT_FALSE(panel->mapPinForTrackPoint(b.get())->isAlternate());
}

TEST_F(RouteEditorPanelTest, CommittingNeedsTheInheritedCommitAndThenEmptiesTheUndoStack)
{
    open();
    placeWithPin(wayPointAt(0, 0));
    ASSERT_TRUE(undoManager()->canUndo());
    panel->inheritedCommitSucceeds = false;
    EXPECT_FALSE(panel->commitEditing());
    EXPECT_TRUE(undoManager()->canUndo());
    panel->inheritedCommitSucceeds = true;
    EXPECT_TRUE(panel->commitEditing());
    EXPECT_FALSE(undoManager()->canUndo());
    // Committing leaves the edit to the subclass.
    EXPECT_EQ(panel->transitLocations().size(), 1);
}

TEST_F(RouteEditorPanelTest, DiscardingTakesEverythingOfThePanelOffTheMap)
{
    open();
    const auto route = straightRoute(300, 4, [](int) { return 120.0; });
    panel->setLayoutRoute(route);
    panel->undoableResetLayoutRouteLocations();
    panel->updateDependencies();
    auto foreign = std::make_shared<MapMarker>();
    map.markers().addMarker(foreign);
    panel->incBusy();
    ASSERT_EQ(document->map().previewRoute(), route);

    panel->discardEditing();
    EXPECT_EQ(panel->layoutRoute(), nullptr);
    EXPECT_TRUE(panel->transitLocations().isEmpty());
    EXPECT_TRUE(pins().isEmpty());
    EXPECT_EQ(map.markers().allMarkers(), (QList<std::shared_ptr<MapMarker>>{foreign}));
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    EXPECT_FALSE(undoManager()->canUndo());
    EXPECT_FALSE(panel->isBusy());
    EXPECT_FALSE(panel->isEditing());
    map.markers().removeMarker(foreign);
}

TEST_F(RouteEditorPanelTest, ClosingDisposesThePanelAndTakesItsToolbarOffTheMap)
{
    open();
    placeWithPin(wayPointAt(0, 0));
    panel->setLayoutRoute(straightRoute(300, 4));
    ASSERT_NE(map.toolbar().toolbar(), nullptr);
    panel->close();
    EXPECT_TRUE(panel->isClosed());
    EXPECT_TRUE(panel->isDisposed());
    EXPECT_EQ(panel->document(), nullptr);
    EXPECT_EQ(panel->layoutRoute(), nullptr);
    EXPECT_TRUE(panel->transitLocations().isEmpty());
    EXPECT_EQ(map.toolbar().toolbar(), nullptr);
    EXPECT_TRUE(map.markers().allMarkers().isEmpty());
    EXPECT_FALSE(undoManager()->canUndo());
}

TEST_F(RouteEditorPanelTest, TextsComeFromThePanelThenTheEditorDocumentAndHelpTables)
{
    open();
    const auto table = [](const QString &name, const QString &key) {
        return platform::Bundle::main().stringsTable(name).value(key);
    };
    const QString editorText = table(QStringLiteral("MRRouteEditor"), QStringLiteral("removeLast"));
    const QString documentText = table(QStringLiteral("MyDocument"), QStringLiteral("noName"));
    const QString helpText = table(QStringLiteral("HelpStrings"), QStringLiteral("nothingToImport"));
    ASSERT_FALSE(editorText.isEmpty());
    ASSERT_FALSE(documentText.isEmpty());
    ASSERT_FALSE(helpText.isEmpty());
    EXPECT_EQ(panel->localizedStringForKey(QStringLiteral("removeLast")), editorText);
    EXPECT_EQ(panel->localizedStringForKey(QStringLiteral("noName")), documentText);
    EXPECT_EQ(panel->localizedStringForKey(QStringLiteral("nothingToImport")), helpText);
    EXPECT_EQ(panel->localizedStringForKey(QStringLiteral("noSuchKeyAnywhere")), QStringLiteral("noSuchKeyAnywhere"));
    EXPECT_EQ(panel->actionDescription(), QString());
}

// ---- Altitudes from the elevation service ----

TEST(RouteEditorElevationCount, OneSamplePerHundredMetresAndBothEnds)
{
    struct Case
    {
        double distance;
        std::size_t missing;
        std::size_t requests;
    };
    const Case cases[] = {
        {1000, 30, 12}, {1099, 30, 12}, {99, 30, 2},  {0, 5, 2},     {250, 3, 3},
        {40, 1, 1},     {1000, 0, 0},   {60000, 900, 502}, {80000, 600, 502},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MRAbstractRouteEditorPanelController::elevationRequestCountForDistance(c.distance, c.missing),
                  c.requests)
            << c.distance << " m, " << c.missing << " points";
}

namespace MRAbstractRouteEditorPanelControllerTestsFile {

// The altitudes the tile holds along the tests' routes, and the points the filling changed.
class RouteEditorElevationTest : public RouteEditorPanelTest
{
public:
    // What the tile holds at each point: a height, or nothing for a void.
    static QList<std::optional<double>> tileHeights(const MRTrack::TrackPoints &points)
    {
        QByteArray input;
        for (const auto &point : points)
            input += QByteArray::number(point->latitude(), 'f', 10) + ' ' + QByteArray::number(point->longitude(), 'f', 10) + '\n';
        const QList<QByteArray> lines = runFixture({QStringLiteral("heights"), fixtures->path()}, input).split('\n');
        QList<std::optional<double>> heights;
        for (const QByteArray &line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            bool ok = false;
            const double height = line.trimmed().toDouble(&ok);
            heights.append(ok ? std::optional<double>(height) : std::nullopt);
        }
        return heights;
    }

    // Fills the route's altitudes, waits for the answers, and answers the indexes of the route
    // points that got one, expecting for each the height the tile holds there.
    QList<std::size_t> filledIndexes(const std::shared_ptr<MRRoute> &route, qsizetype expected)
    {
        const auto track = route->routePointProxiesTrack();
        const MRTrack::TrackPoints points = track->trackPoints();
        const auto heights = tileHeights(points);
        EXPECT_EQ(heights.size(), points.size());
        QList<double> initial;
        for (const auto &point : points)
            initial.append(point->altitude());

        panel->updateElevationForRoute(route);
        // The answers come through the service's queue and then the main queue; every asked
        // point with a height gets it, the tile being in memory once the first has come.
        const auto changed = [&] {
            QList<std::size_t> indexes;
            for (qsizetype i = 0; i < points.size(); ++i) {
                if (points.at(i)->altitude() != initial.at(i))
                    indexes.append(std::size_t(i));
            }
            return indexes;
        };
        runMainLoopUntil([&] { return changed().size() >= expected; }, 20000);
        // By then the tile is in memory: anything asked for beyond has answered too.
        runMainLoopFor(300);
        const QList<std::size_t> indexes = changed();
        for (const std::size_t index : indexes) {
            EXPECT_TRUE(heights.value(qsizetype(index)).has_value()) << index;
            EXPECT_EQ(points.at(qsizetype(index))->altitude(), heights.value(qsizetype(index)).value_or(-1)) << index;
        }
        return indexes;
    }

    // The indexes the binary order visits first, of those the predicate lets in, asked of
    // the kit's enumeration, and the heights' voids taken out (a void answers nothing).
    static QList<std::size_t> expectedIndexes(const QList<std::size_t> &candidates, std::size_t count,
                                              const QList<std::optional<double>> &heights)
    {
        QList<std::size_t> visited;
        HVKitAdditions::enumerateObjectsInBinaryOrderUsingBlock<std::size_t>(
            candidates, [&](const std::size_t &index, std::size_t, bool *stop) {
                visited.append(index);
                if (std::size_t(visited.size()) == count)
                    *stop = true;
            });
        QList<std::size_t> answered;
        for (const std::size_t index : visited) {
            // A height of exactly 0 would not be told from the missing altitude it replaces.
            if (heights.value(qsizetype(index)).value_or(0) != 0)
                answered.append(index);
        }
        std::sort(answered.begin(), answered.end());
        return answered;
    }

};

} // namespace MRAbstractRouteEditorPanelControllerTestsFile

TEST_F(RouteEditorElevationTest, AKilometreOfThirtyPointsAsksForTwelve)
{
    open();
    const auto route = straightRoute(1005, 30);
    ASSERT_GE(route->distance(), 1000);
    ASSERT_LT(route->distance(), 1100);
    const auto heights = tileHeights(route->routePointProxiesTrack()->trackPoints());
    QList<std::size_t> all;
    for (std::size_t i = 0; i < 30; ++i)
        all.append(i);

    const auto expected = expectedIndexes(all, 12, heights);
    ASSERT_GE(expected.size(), 10);
    EXPECT_EQ(filledIndexes(route, expected.size()), expected);
}

TEST_F(RouteEditorElevationTest, ARouteUnderAHundredMetresAsksForItsEndsOnly)
{
    open();
    const auto route = straightRoute(90, 10);
    const auto heights = tileHeights(route->routePointProxiesTrack()->trackPoints());
    QList<std::size_t> ends;
    for (const std::size_t index : {std::size_t(0), std::size_t(9)}) {
        if (heights.value(qsizetype(index)).value_or(0) != 0)
            ends.append(index);
    }
    EXPECT_EQ(filledIndexes(route, ends.size()), ends);
}

TEST_F(RouteEditorElevationTest, OnlyPointsWithoutAltitudeAreAskedFor)
{
    open();
    // Every other point has an altitude already; the missing ones are sampled among themselves.
    const auto route = straightRoute(1005, 30, [](int i) { return i % 2 ? 250.0 : 0.0; });
    const auto heights = tileHeights(route->routePointProxiesTrack()->trackPoints());
    QList<std::size_t> missing;
    for (std::size_t i = 0; i < 30; i += 2)
        missing.append(i);
    const auto expected = expectedIndexes(missing, 12, heights);
    EXPECT_EQ(filledIndexes(route, expected.size()), expected);

    // A route whose points all have altitudes asks for nothing.
    const auto complete = straightRoute(1005, 30, [](int) { return 250.0; });
    EXPECT_TRUE(filledIndexes(complete, 0).isEmpty());
}

// The user closes the editor while its look-ups are under way: the service answers them while
// the panel is destroyed, and the answers reach the main thread after it is gone, the route and
// its points let go of by everyone else. The route starts in the run of voids of the tile's row
// 600 (columns 100 to 110), so some answers bring no height. Every point the panel asked for
// is let go of on the main thread only, whatever the answer (a point dropped on the service's
// queue could take the main thread's objects with it), the points with a height get it, and
// nothing crashes; a thread-sanitizer build reports any access of the service's queue to what
// the main thread destroys.
TEST_F(RouteEditorElevationTest, AnswersArrivingAfterThePanelIsGoneLetGoOfEverythingOnTheMainThread)
{
    open();
    // Latitude 50.5004 lies in row 600 of the tile, longitude 8.0875 in column 105.
    const mergegen::Plane voids{8.0875, 50.5004};
    // A kilometre asks for a dozen points, so the service is still answering while the panel goes.
    auto route = straightRoute(1005, 30, [](int) { return 0.0; }, voids);
    MRTrack::TrackPoints points = route->routePointProxiesTrack()->trackPoints();
    const auto heights = tileHeights(points);
    QList<std::size_t> all;
    for (std::size_t i = 0; i < std::size_t(points.size()); ++i)
        all.append(i);
    const auto expected = expectedIndexes(all, 12, heights);
    QList<std::size_t> asked;
    HVKitAdditions::enumerateObjectsInBinaryOrderUsingBlock<std::size_t>(all, [&](const std::size_t &index, std::size_t,
                                                                                 bool *stop) {
        asked.append(index);
        if (asked.size() == 12)
            *stop = true;
    });
    // The points asked for that the tile has no height for: only the look-ups hold them.
    QList<std::weak_ptr<MRTrackPoint>> voidPoints;
    for (const std::size_t index : asked) {
        if (!heights.value(qsizetype(index)).has_value())
            voidPoints.append(points.at(qsizetype(index)));
    }
    ASSERT_GE(voidPoints.size(), 2);
    ASSERT_GE(expected.size(), 4);
    MRTrack::TrackPoints kept;
    for (const std::size_t index : expected)
        kept.append(points.at(qsizetype(index)));

    // The service's queue holds the look-ups until the panel and the route are gone.
    const auto &queue = GeoSRTMService::defaultService()->dispatchQueue();
    std::promise<void> gate;
    queue->asynchronouslyDispatchBlock([opened = gate.get_future().share()] { opened.wait(); });
    panel->updateElevationForRoute(route);
    const std::weak_ptr<TestRouteEditor> gone = panel;
    panel->close();
    panel.reset();
    route.reset();
    points.clear();
    ASSERT_TRUE(gone.expired());
    gate.set_value();

    // The service has answered everything, and the main thread has not turned yet.
    queue->synchronouslyDispatchBlock([] {});
    for (const auto &point : std::as_const(voidPoints))
        EXPECT_FALSE(point.expired()) << "a point went on the service's queue";

    bool drained = false;
    HVDispatchMain([&] { drained = true; });
    EXPECT_TRUE(runMainLoopUntil([&] { return drained; }));
    for (qsizetype i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept.at(i)->altitude(), heights.value(qsizetype(expected.at(i))).value_or(-1)) << expected.at(i);
    // Nothing holds the points without a height any more.
    for (const auto &point : std::as_const(voidPoints))
        EXPECT_TRUE(point.expired());
}

TEST_F(RouteEditorElevationTest, AnswersAfterClosingStillSetTheAltitude)
{
    open();
    const auto route = straightRoute(90, 10);
    const auto points = route->routePointProxiesTrack()->trackPoints();
    const auto heights = tileHeights(points);
    panel->updateElevationForRoute(route);
    panel->close();
    if (heights.first().value_or(0) != 0) {
        EXPECT_TRUE(runMainLoopUntil([&] { return points.first()->altitude() != 0; }, 20000));
        EXPECT_EQ(points.first()->altitude(), *heights.first());
    }
}
