/*
 * Runs the route import panel on a document and map view, with recording subclasses at both ends:
 * one notes which importers the panel asks for, the other which merges reach the document. The
 * fixture leaves the panel unopened, so that a test can choose its mode first. Opening in portal
 * mode starts a search; tests then hand in answers, change selection or checks, turn the task
 * queue and look at the resulting requests, list, markers and preview. Importing passes the
 * checked routes to the document's model, whose answer decides whether the panel closes. One test
 * runs the importers against a local HTTP server.
 */
#include "ImportExport/RouteCourseImportController.h"
#include "Document/MRDocumentMap.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"

#include "Workouts/MRImportResult.h"
#include "Converter/MRGPXExchange.h"
#include "MRWorkout.h"
#include "Document/MyDocument.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewTouch.h"
#include "Workouts/MRImportItem.h"

#include "Document/SidePanelDoubles.h"
#include "GeoViewPackage/ColourTilesServer.h"
#include "HVNetworkMonitor.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Net/NetworkReachability.h"

#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "MenuItem+HVKitAdditions.h"
#include "HVCache.h"
#include "HVExtendedArrayController.h"
#include "HVTaskQueue.h"
#include "LocalHttpServer.h"
#include "ManualClockScope.h"
#include "ModelTestSupport.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QComboBox>
#include <QLocale>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace RouteCourseImportControllerTestsFile {

using namespace sidepaneldoubles;

// The document's side of an import: the merges it was asked for, answering as the test says.
class ImportDocument : public MyDocument
{
public:
    // Construction has two steps: init() runs on the finished object, because a virtual call such
    // as makeModel() made from a base constructor would not reach the override below.
    static std::shared_ptr<ImportDocument> make()
    {
        auto document = std::make_shared<ImportDocument>();
        document->init();
        return document;
    }

    // One entry for each merge call, in call order. A refused merge is recorded too, so the size
    // counts attempts and not successes.
    QList<MRImportResult> merges;
    // Runs parallel to merges: the options at an index belong to the result at the same index.
    QList<unsigned long> mergeOptionsSeen;
    // What the model reports back to the panel. A test sets it to false to play a merge that
    // failed.
    bool mergeAnswer = true;

protected:
    // The network part, recording the merges into the document.
    class RecordingModel : public MRRouteDocumentModel
    {
    public:
        // The document is passed on to the base and also kept under its derived type, since the
        // recording lists exist only in ImportDocument.
        explicit RecordingModel(ImportDocument &document)
            : MRRouteDocumentModel(document)
            , _recorder(document)
        {
        }

        // The base implementation is not called, so an import leaves the network as it was and a
        // test can judge only what was handed over.
        bool importAndMergeElementsWithDict(const MRImportResult &importDict, unsigned long mergeOptions) override
        {
            _recorder.merges.append(importDict);
            _recorder.mergeOptionsSeen.append(mergeOptions);
            return _recorder.mergeAnswer;
        }

    private:
        // Not owned. The document creates this model with a reference to itself, so the model must
        // not be used after the document is gone.
        ImportDocument &_recorder;
    };

    // The hook through which the recording model takes the place of the ordinary one.
    std::unique_ptr<MRRouteDocumentModel> makeModel() override { return std::make_unique<RecordingModel>(*this); }
};

// The panel with its importers recorded instead of run: the class name and the lookup context
// of every importer it asked for.
class RecordingPanel : public RouteCourseImportController
{
public:
    using RouteCourseImportController::RouteCourseImportController;

    // One call to importerWithName(), with the lookup context as it stood at that moment.
    struct Request
    {
        QString importer;
        QVariantMap context;
    };

    // Names stay in request order and duplicates are kept, so comparing the whole list also proves
    // that nothing was asked for twice.
    QStringList importers() const
    {
        QStringList names;
        for (const auto &request : requests)
            names.append(request.importer);
        return names;
    }
    // Searches are told from downloads by their command. A context without that key gives an
    // invalid variant, which does not equal "list", and is passed over.
    QList<Request> listRequests() const
    {
        QList<Request> found;
        for (const auto &request : requests)
            if (request.context.value(QStringLiteral("command")) == QStringLiteral("list"))
                found.append(request);
        return found;
    }
    // A request counts as a download when its context has a "url" key, whatever the importer.
    // Repeats are kept, which is what lets the tests check that a route is fetched once.
    QStringList downloads() const
    {
        QStringList urls;
        for (const auto &request : requests)
            if (request.context.contains(QStringLiteral("url")))
                urls.append(request.context.value(QStringLiteral("url")).toString());
        return urls;
    }

    // Grows over the whole test. Tests clear it before a step whose requests they want to see
    // alone.
    QList<Request> requests;
    // Whether the importers asked for run for real (against the test's server).
    bool runsImporters = false;

protected:
    // Records first and then decides, so a request is noted in both modes. With runsImporters off
    // the panel gets a null importer: it has asked, but nothing is fetched, and answers come only
    // from the test itself.
    std::shared_ptr<AbstractRouteWebImporter> importerWithName(const QString &name,
                                                               const std::shared_ptr<HVCache> &context) override
    {
        requests.append({name, context->asDictionary()});
        return runsImporters ? RouteCourseImportController::importerWithName(name, context) : nullptr;
    }
};

// Builds a straight line due north at a constant 400 m. A step of 0.001 degrees of latitude is
// about 111 m, so five points from 47.3 end at 47.304, some 445 m on. A count of zero gives an
// empty list.
MRTrack::TrackPoints pointsNorth(int count, double lon, double lat)
{
    MRTrack::TrackPoints points;
    for (int i = 0; i < count; ++i)
        points.append(MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(lon, lat + 0.001 * i, 400)));
    return points;
}

// An entry as a portal's list would give it: title, start point and download address, but no route
// yet. The name goes into the address, so items with different names have different addresses.
// Tests that need a route set it themselves.
std::shared_ptr<MRImportItem> portalItem(const QString &name, double lon, double lat,
                                         const QString &importer = QStringLiteral("GPSiesImporter"))
{
    auto item = MRImportItem::importItem();
    item->setTitle(name);
    item->setImporter(importer);
    item->setUrlString(QStringLiteral("http://127.0.0.1:9/routes/%1.kml").arg(name));
    item->setGeoLocation(modeltest::geoPoint(lon, lat));
    return item;
}

// Two tracks of three and two points, which the file mode is expected to list as two separate
// items. The points have no times.
const QByteArray GPXFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><name>Ridge</name><trkseg>
    <trkpt lat="47.300" lon="8.500"><ele>400</ele></trkpt>
    <trkpt lat="47.301" lon="8.501"><ele>410</ele></trkpt>
    <trkpt lat="47.302" lon="8.502"><ele>420</ele></trkpt>
  </trkseg></trk>
  <trk><name>Valley</name><trkseg>
    <trkpt lat="47.310" lon="8.510"><ele>400</ele></trkpt>
    <trkpt lat="47.311" lon="8.511"><ele>400</ele></trkpt>
  </trkseg></trk>
</gpx>
)";

// KML writes longitude before latitude, the reverse of the attribute order in the GPX above. The
// single line string gives one route. The portal test serves the same bytes as a download.
const QByteArray KMLFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
  <Placemark><name>Lake</name><LineString><coordinates>
          8.53,47.35,400
          8.54,47.351,400
          8.55,47.352,400
        </coordinates></LineString></Placemark>
</Document></kml>
)";

// A route document with its map over Zürich and the panel, opened in the mode the test sets.
class RouteCourseImportControllerTest : public ::testing::Test
{
protected:
    // The order matters: the view needs the document's model controller, and the document has its
    // map view before the panel is made for it. The panel is only created here and not installed,
    // because the file tests must set mode and context before it opens.
    void SetUp() override
    {
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        document = ImportDocument::make();
        sources = std::make_shared<SourceControllerDouble>();
        sources->closed = false;
        document->panelHost().setSourceController(sources);
        view = std::make_unique<MapView>();
        view->setIdentifier(MyDocument::MainDocumentMapViewIdentifier);
        view->setModelController(document->modelController());
        view->setFrame(QRectF(0, 0, 800, 600));
        // About 2.4 m a point: a route of a few hundred metres spans a hundred points.
        view->setZoomLevelCenterGeoPoint(2, modeltest::geoPoint(8.5, 47.3));
        // Comes after the frame and the zoom, which together fix the visible area that the
        // searches send as their bounding box.
        view->updateDisplayGeoRect();
        document->setMapView(view.get());
        document->panelHost().setPaneController(std::make_shared<PaneStackDouble>());
        panel = RouteCourseImportController::paneControllerWithDelegate<RecordingPanel>(document.get());
    }

    // Takes things down from the panel outwards. The document holds the view by raw pointer, so
    // that pointer is cleared and the document disposed before the view goes. The preview route is
    // removed while the map still has its document.
    void TearDown() override
    {
        if (!panel->isDisposed())
            panel->close();
        panel->dispose();
        panel.reset();
        document->map().setPreviewRoute(nullptr);
        document->setMapView(nullptr);
        document->dispose();
        view->dispose();
        view.reset();
        platform::Bundle::setMainBundleName(previousMainBundle);
    }

    // Moving the clock runs nothing by itself; the queue has to be turned afterwards for due tasks
    // to run. Tests call this between changing a selection or check and looking at the downloads
    // or the preview.
    void advance(double seconds = 0.2)
    {
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }

    // ASSERT_TRUE returns only from this helper when it fails. The calling test is marked as
    // failed but goes on with its next line.
    void openPortalPane() { ASSERT_TRUE(document->panelHost().installEditorPanelController(panel)); }

    // The view's markers may include others than the panel's, so they are filtered by context: the
    // panel marks its own by setting itself there, and the addresses are compared.
    QList<std::shared_ptr<MapMarker>> panelMarkers() const
    {
        QList<std::shared_ptr<MapMarker>> markers;
        for (const auto &marker : view->markers().allMarkers())
            if (marker->context().get() == static_cast<void *>(panel.get()))
                markers.append(marker);
        return markers;
    }

    // Gives the items in the order the list shows them, sorted by the array controller. An object
    // of another type would appear as a null entry and make a comparison fail, not vanish.
    QList<std::shared_ptr<MRImportItem>> arrangedItems() const
    {
        QList<std::shared_ptr<MRImportItem>> items;
        for (const auto &object : panel->routeItemsArrayController()->arrangedObjects())
            items.append(std::dynamic_pointer_cast<MRImportItem>(object));
        return items;
    }

    // Declared first, so the manual clock is in place before the other members are built and is
    // the last of them to be destroyed.
    ManualClockScope clock;
    // The map's geometry comes from the installed tiles pipeline.
    ColourTilesServerScope tiles;
    QString previousMainBundle;
    std::shared_ptr<ImportDocument> document;
    std::shared_ptr<SourceControllerDouble> sources;
    // The only owner of the view. The document and the panel's event calls work with plain
    // pointers to it.
    std::unique_ptr<MapView> view;
    std::shared_ptr<RecordingPanel> panel;
};

// ---- Searching ----

TEST_F(RouteCourseImportControllerTest, OpeningSearchesAllPortalsButWikilocAroundTheVisibleMap)
{
    openPortalPane();
    EXPECT_EQ(panel->contentView(), panel->importPane());
    // Copied once, so the indexes below refer to a fixed list. The next check fixes the order:
    // index 0 is GPSies, 1 is EveryTrail and 2 is MyTrails.
    const auto requests = panel->listRequests();
    ASSERT_EQ(panel->importers(), QStringList({QStringLiteral("GPSiesImporter"), QStringLiteral("EveryTrailImporter"),
                                               QStringLiteral("MyTrailsImporter")}));
    const GeoRect visible = view->visibleGeoRect();
    // The corners go bottom left, then top right, each with longitude first. "%f" writes six
    // decimals, and the panel's text has to match to the last digit.
    const QString box = QString::asprintf("%f,%f,%f,%f", visible.botLeft.lon, visible.botLeft.lat, visible.topRight.lon,
                                          visible.topRight.lat);
    EXPECT_EQ(requests[0].context.value(QStringLiteral("boundingBox")).toString(), box);
    const GeoPoint center = view->centerGeoPoint();
    EXPECT_NEAR(center.lon, 8.5, 1e-3);
    // This portal is searched around a point and not within a box: longitude and latitude with
    // five decimals, altitude with three, so the text begins like "8.50000,47.30000,".
    EXPECT_EQ(requests[1].context.value(QStringLiteral("centerLocation")).toString(),
              QString::asprintf("%.5f,%.5f,%.3f", center.lon, center.lat, center.alt));
    EXPECT_FALSE(requests[1].context.contains(QStringLiteral("boundingBox")));
    EXPECT_EQ(requests[2].context.value(QStringLiteral("boundingBox")).toString(), box);
    // With no activity chosen the key is left out altogether, not sent as an empty list.
    EXPECT_FALSE(requests[2].context.contains(QStringLiteral("trackTypes")));
}

TEST_F(RouteCourseImportControllerTest, TheSourceMenuPicksOnePortal)
{
    openPortalPane();
    const struct
    {
        // Stored as the entry's item data. It is not the entry's position, so the index has to be
        // looked up through findData(), which gives -1 for a tag the menu lacks.
        int tag;
        QStringList importers;
    } cases[] = {
        {0, {QStringLiteral("GPSiesImporter")}},
        {1, {QStringLiteral("EveryTrailImporter")}},
        {3, {QStringLiteral("MyTrailsImporter")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        auto *menu = panel->importSourceMenu();
        ASSERT_GE(menu->findData(c.tag), 0);
        menu->setCurrentIndex(menu->findData(c.tag));
        // Cleared after the menu change, so that only the requests of the explicit lookup are
        // compared.
        panel->requests.clear();
        panel->lookup(nullptr);
        EXPECT_EQ(panel->importers(), c.importers);
    }
    // The menu offers no Wikiloc search.
    EXPECT_LT(panel->importSourceMenu()->findData(int(RouteCourseImportController::WikiLocSourceTag)), 0);
}

TEST_F(RouteCourseImportControllerTest, TheActivityFilterGivesEachPortalItsCodesAndTheLastSegmentsLimits)
{
    openPortalPane();
    const struct
    {
        QList<int> segments;
        QStringList gpsies;
        QVariantList everyTrail;
        // An invalid variant stands for "no limit is sent".
        QVariant lower;
        QVariant upper;
    } cases[] = {
        {{}, {}, {}, QVariant(), QVariant()},
        {{1}, {QStringLiteral("jogging")}, {9, 12}, 4000.0, 25000.0},
        {{0, 2},
         {QStringLiteral("walking"), QStringLiteral("trekking"), QStringLiteral("biking"), QStringLiteral("racingbike"),
          QStringLiteral("mountainbiking"), QStringLiteral("skating"), QStringLiteral("crossskating")},
         {5, 13, 28, 6, 8},
         10000.0,
         999000.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.segments.size());
        // Each segment is switched on or off explicitly, so the choice of the previous case does
        // not carry over. For {0, 2} segment 1, on in the case before, is turned off again.
        for (int segment = 0; segment < RouteCourseImportController::FilterSegmentCount; ++segment)
            panel->setSelectedForFilterSegment(c.segments.contains(segment), segment);
        panel->requests.clear();
        panel->lookup(nullptr);
        const auto requests = panel->listRequests();
        ASSERT_EQ(requests.size(), 3);
        // With segments 0 and 2 on, the codes of both arrive joined in one list, seven for this
        // portal and five for the next, while a single distance range is sent.
        EXPECT_EQ(requests[0].context.value(QStringLiteral("trackTypes")).toStringList(), c.gpsies);
        QVariantList everyTrail;
        // The codes are brought to int first, so the comparison does not depend on the type the
        // variants hold.
        for (const auto &code : requests[1].context.value(QStringLiteral("trackTypes")).toList())
            everyTrail.append(code.toInt());
        EXPECT_EQ(everyTrail, c.everyTrail);
        for (const auto &request : requests) {
            SCOPED_TRACE(request.importer.toStdString());
            EXPECT_EQ(request.context.value(QStringLiteral("trackDistanceLowerLimit")).toDouble(), c.lower.toDouble());
            EXPECT_EQ(request.context.value(QStringLiteral("trackDistanceUpperLimit")).toDouble(), c.upper.toDouble());
            // Needed beside the two comparisons above: a missing key and an invalid variant both
            // read as 0.0, so those would also pass if a limit of zero were sent in the case
            // without a filter.
            EXPECT_EQ(request.context.contains(QStringLiteral("trackDistanceUpperLimit")), c.upper.isValid());
        }
    }
}

// ---- Lists ----

TEST_F(RouteCourseImportControllerTest, ListsAreOrderedNearestFirstAndTheSelectionSurvivesALaterAnswer)
{
    openPortalPane();
    const auto far = portalItem(QStringLiteral("far"), 8.6, 47.3);
    const auto near = portalItem(QStringLiteral("near"), 8.501, 47.3);
    const auto middle = portalItem(QStringLiteral("middle"), 8.55, 47.3);
    // Handed in out of order on purpose. From the centre at 8.5 the distances are about 7.5 km, 75
    // m and 3.8 km, so the sort has to move each item.
    panel->addImportElements({far, near, middle});
    EXPECT_EQ(arrangedItems(), QList<std::shared_ptr<MRImportItem>>({near, middle, far}));
    // Nothing was selected before, so the nearest item becomes the selection.
    EXPECT_EQ(panel->selectedRouteItem(), near);
    // At latitude 47.3 a degree of longitude is about 75.5 km (111.3 km times cos 47.3), so 0.001
    // degrees is roughly 75 m.
    EXPECT_NEAR(near->distanceToCenter(), 75, 5);
    // Each item has its pin and its route sketch on the map.
    EXPECT_EQ(panelMarkers().size(), 6);

    panel->setSelectedRouteItem(middle);
    // Only about 7.5 m from the centre, so it goes in front of the others and moves middle from
    // index 1 to 2. The selection must follow the item and not its index.
    const auto nearest = portalItem(QStringLiteral("nearest"), 8.5001, 47.3, QStringLiteral("EveryTrailImporter"));
    panel->addImportElements({nearest});
    EXPECT_EQ(arrangedItems().first(), nearest);
    EXPECT_EQ(panel->selectedRouteItem(), middle);

    // An empty answer keeps what is listed and selected.
    panel->addImportElements({});
    EXPECT_EQ(arrangedItems().size(), 4);
    EXPECT_EQ(panel->selectedRouteItem(), middle);

    // A new search starts from an empty list and takes the panel's markers off the map.
    panel->lookup(nullptr);
    // The list is emptied at once, before any answer. The recording panel's importers give none,
    // so it stays empty for these checks.
    EXPECT_TRUE(panel->routeItems().isEmpty());
    EXPECT_TRUE(panelMarkers().isEmpty());
}

// ---- Route downloads ----

TEST_F(RouteCourseImportControllerTest, EachItemsRouteIsDownloadedOnceWhenItIsSelectedOrChecked)
{
    openPortalPane();
    QList<std::shared_ptr<MRImportItem>> items;
    // The items lie 0.01 degrees apart going east from the map's centre, so items[0] is the
    // nearest and is selected on arrival.
    for (int i = 0; i < 5; ++i)
        items.append(portalItem(QStringLiteral("r%1").arg(i), 8.5 + 0.01 * i, 47.3));
    panel->addImportElements(items);
    advance();
    // The nearest is selected and its download starts, without a preview yet.
    EXPECT_EQ(panel->downloads(), QStringList({items[0]->urlString()}));
    EXPECT_EQ(document->map().previewRoute(), nullptr);
    // The item remembers that its download was asked for. This holds even though the importer was
    // null, so a request without a result is not repeated.
    EXPECT_TRUE(items[0]->loadScheduled().has_value());
    panel->setSelectedRouteItem(items[1]);
    advance();
    // Going back to the first item must not fetch it again, although its route has still not
    // arrived: the list below keeps two entries and not three.
    panel->setSelectedRouteItem(items[0]);
    advance();
    EXPECT_EQ(panel->downloads(), QStringList({items[0]->urlString(), items[1]->urlString()}));

    panel->requests.clear();
    // These three are checked but not selected, which shows that a check alone is enough to start
    // a download.
    for (int i = 2; i < 5; ++i) {
        items[i]->setChecked(true);
        advance();
    }
    EXPECT_EQ(panel->downloads(),
              QStringList({items[2]->urlString(), items[3]->urlString(), items[4]->urlString()}));
    // Besides naming the importer of each download, this proves that checking items started no new
    // search.
    EXPECT_EQ(panel->importers(), QStringList(3, QStringLiteral("GPSiesImporter")));

    // The route arrives: the list entry takes it and its comment, and the selected one is shown.
    auto answer = MRImportItem::importItem();
    answer->setUrlString(items[0]->urlString());
    answer->setRoute(MRRoute::routeWithTrackPoints(pointsNorth(5, 8.5, 47.3)));
    answer->setComment(QStringLiteral("Lovely ridge walk (wikiloc.com)"));
    panel->updateRouteForElement(answer);
    advance();
    // Compares pointers: the entry takes over the same route object, and the preview below shows
    // that object too.
    EXPECT_EQ(items[0]->route(), answer->route());
    EXPECT_EQ(items[0]->comment(), answer->comment());
    EXPECT_EQ(document->map().previewRoute(), answer->route());
}

TEST_F(RouteCourseImportControllerTest, AddressesThatAreNotWebAddressesAreNeverFetched)
{
    openPortalPane();
    // Placed exactly at the centre, so it is selected on arrival and checked later. Both ways of
    // starting a download are tried on it.
    auto local = portalItem(QStringLiteral("local"), 8.5, 47.3);
    local->setUrlString(QStringLiteral("file:///etc/passwd"));
    auto other = portalItem(QStringLiteral("other"), 8.6, 47.3);
    other->setImporter(QStringLiteral("UnknownImporter"));
    panel->addImportElements({local, other});
    advance();
    local->setChecked(true);
    other->setChecked(true);
    advance();
    // The file address is never handed to an importer; the unknown portal is asked for once and
    // gives none.
    EXPECT_EQ(panel->downloads(), QStringList{other->urlString()});
    // The refused item is not marked as scheduled, unlike the unknown portal's item, whose request
    // was made and gave nothing.
    EXPECT_FALSE(local->loadScheduled().has_value());
    EXPECT_TRUE(other->loadScheduled().has_value());
}

// ---- The map ----

TEST_F(RouteCourseImportControllerTest, AClickNearARouteSketchSelectsItsItemAndBothMarkers)
{
    openPortalPane();
    // About 1.3 km from the centre, against about 940 m for the second item.
    auto first = portalItem(QStringLiteral("first"), 8.49, 47.29);
    auto second = portalItem(QStringLiteral("second"), 8.51, 47.295);
    second->setRoute(MRRoute::routeWithTrackPoints(pointsNorth(5, 8.51, 47.295)));
    panel->addImportElements({first, second});
    // The second is the nearer to the centre and comes selected; the click is to change that.
    panel->setSelectedRouteItem(first);
    ASSERT_EQ(panel->selectedRouteItem(), first);

    // Beside the route's middle, a few points off the line and far from either pin.
    GeoPoint click = modeltest::geoPoint(8.51, 47.297);
    const CGPoint onRoute = view->screenPointForGeoPoint(click);
    // The route runs due north, so a shift along x is the full distance from the line: 4 points,
    // or about 10 m. The shift is made in screen coordinates because hits are measured there.
    click = view->geoPointForScreenPoint(CGPoint{onRoute.x + 4, onRoute.y});
    panel->mapViewDidMouseDown(view.get(), MapViewTouch::mapViewTouchWithLocation(click, nullptr));
    EXPECT_EQ(panel->selectedRouteItem(), second);
    QList<std::shared_ptr<MapMarker>> selected;
    for (const auto &marker : panelMarkers())
        if (marker->isSelected())
            selected.append(marker);
    // The item's pin and its sketch are selected together, and the markers of the item selected
    // before are not.
    ASSERT_EQ(selected.size(), 2);
    for (const auto &marker : selected)
        EXPECT_EQ(marker->representedObject().get(), second.get());

    // A click far from everything changes nothing.
    panel->mapViewDidMouseDown(view.get(), MapViewTouch::mapViewTouchWithLocation(modeltest::geoPoint(8.4, 47.25), nullptr));
    EXPECT_EQ(panel->selectedRouteItem(), second);
}

TEST_F(RouteCourseImportControllerTest, ARouteSketchIsHitAlongItsLineAndNotWithoutARoute)
{
    openPortalPane();
    auto routed = portalItem(QStringLiteral("routed"), 8.5, 47.3);
    routed->setRoute(MRRoute::routeWithTrackPoints(pointsNorth(3, 8.5, 47.3)));
    // Has the same start point as the routed item, so the route is the only difference between the
    // two results.
    auto bare = portalItem(QStringLiteral("bare"), 8.5, 47.3);
    panel->addImportElements({routed, bare});
    std::shared_ptr<MapMarker> routedSketch, bareSketch;
    for (const auto &marker : panelMarkers()) {
        // The sketches lie below the network; this skips the pins, which the panel also puts on
        // the map for each item.
        if (marker->layer() != MapMarker::BelowNetworkLayer)
            continue;
        (marker->representedObject().get() == routed.get() ? routedSketch : bareSketch) = marker;
    }
    ASSERT_TRUE(routedSketch && bareSketch);
    const CGPoint start = view->screenPointForGeoPoint(modeltest::geoPoint(8.5, 47.3));
    const CGPoint end = view->screenPointForGeoPoint(modeltest::geoPoint(8.5, 47.302));
    // Both ends have the same longitude, so the line is vertical on screen, and a point 7 to the
    // right of its middle is exactly 7 away from it.
    const CGPoint beside = CGPoint{(start.x + end.x) / 2 + 7, (start.y + end.y) / 2};
    EXPECT_NEAR(panel->mapMarkerDistanceToHitPoint(*routedSketch, beside), 7, 0.01);
    // Without a route there is no line to measure, even with the start point close by. The
    // sentinel is compared exactly, as it is returned and not computed.
    EXPECT_EQ(panel->mapMarkerDistanceToHitPoint(*bareSketch, beside), RouteCourseImportController::NoHitDistance);
}

// ---- Import ----

TEST_F(RouteCourseImportControllerTest, ImportHandsEachCheckedRouteOverOnceAndClosesThePanel)
{
    // import() writes this key, and the test reads it back at the end.
    UserDefaultScope mergeOptions(QStringLiteral("MRMergeOptions"), QVariant());
    openPortalPane();
    const auto route = MRRoute::routeWithTrackPoints(pointsNorth(5, 8.5, 47.3));
    const auto other = MRRoute::routeWithTrackPoints(pointsNorth(5, 8.52, 47.3));
    auto a = portalItem(QStringLiteral("a"), 8.5, 47.3);
    // Another portal's item with the same route object as a. Both are checked, yet the route may
    // be handed over only once.
    auto b = portalItem(QStringLiteral("b"), 8.5, 47.3, QStringLiteral("MyTrailsImporter"));
    auto c = portalItem(QStringLiteral("c"), 8.52, 47.3);
    auto unchecked = portalItem(QStringLiteral("unchecked"), 8.53, 47.3);
    a->setRoute(route);
    b->setRoute(route);
    c->setRoute(other);
    // It has a route and is missing from the merge only because it is not checked.
    unchecked->setRoute(MRRoute::routeWithTrackPoints(pointsNorth(5, 8.53, 47.3)));
    panel->addImportElements({a, b, c, unchecked});
    for (const auto &item : {a, b, c})
        item->setChecked(true);
    panel->setImportOptions(2);

    panel->import(nullptr);
    // All routes travel in one merge call. The four items give two routes: a and b share one, c
    // adds the second, and the order follows the list.
    ASSERT_EQ(document->merges.size(), 1);
    EXPECT_EQ(document->merges[0].routes, QList<std::shared_ptr<MRRoute>>({route, other}));
    EXPECT_EQ(document->mergeOptionsSeen, QList<unsigned long>({2}));
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("MRMergeOptions")), 2);
    EXPECT_TRUE(panel->isClosed());
}

TEST_F(RouteCourseImportControllerTest, ImportWithoutRoutesOrWithAFailedMergeKeepsThePanelOpen)
{
    openPortalPane();
    auto waiting = portalItem(QStringLiteral("waiting"), 8.5, 47.3);
    panel->addImportElements({waiting});
    waiting->setChecked(true);
    // A checked item whose route has not arrived gives nothing to merge, so the document is not
    // asked at all.
    panel->import(nullptr);
    EXPECT_TRUE(document->merges.isEmpty());
    EXPECT_FALSE(panel->isClosed());

    waiting->setRoute(MRRoute::routeWithTrackPoints(pointsNorth(5, 8.5, 47.3)));
    document->mergeAnswer = false;
    panel->import(nullptr);
    // The model was asked this time and refused. The list and the checks stay as they were, so the
    // same import can be tried again.
    EXPECT_EQ(document->merges.size(), 1);
    EXPECT_FALSE(panel->isClosed());
    EXPECT_TRUE(waiting->checked());
    EXPECT_EQ(panel->routeItems().size(), 1);
}

// ---- Toolbar ----

TEST_F(RouteCourseImportControllerTest, ZoomToAllNeedsAListAndShowsAnUnroutedItemsStartPoint)
{
    openPortalPane();
    HVActionToolbar *toolbar = panel->toolbarView();
    ASSERT_NE(toolbar, nullptr);
    HVActionToolbarItem *zoomToAll = nullptr;
    HVActionToolbarItem *zoomToSelection = nullptr;
    QStringList identifiers;
    for (auto *item : toolbar->items()) {
        identifiers.append(item->identifier());
        if (item->identifier() == QStringLiteral("zoomToAll"))
            zoomToAll = item;
        if (item->identifier() == QStringLiteral("zoomToSelection"))
            zoomToSelection = item;
    }
    // Only the first five entries are compared, so what follows them in the toolbar is left open
    // here.
    EXPECT_EQ(identifiers.mid(0, 5), QStringList({QStringLiteral("zoomToSelection"), QStringLiteral("zoomToAll"),
                                                  HVActionToolbarItem::FlexibleSpaceItemIdentifier,
                                                  QStringLiteral("playbackCourse"), QStringLiteral("exportToGoogleEarth")}));
    ASSERT_TRUE(zoomToAll && zoomToSelection);
    // The list is still empty, since the searches made on opening gave no importer, and nothing is
    // selected.
    EXPECT_FALSE(panel->validateUserInterfaceItem(zoomToAll));
    EXPECT_FALSE(panel->validateUserInterfaceItem(zoomToSelection));

    // It has no route, so its start point is all there is to zoom to. It lies 0.2 degrees east and
    // 0.1 north of the starting centre, so the checks below fail if the map does not move.
    const auto lone = portalItem(QStringLiteral("lone"), 8.7, 47.4);
    panel->addImportElements({lone});
    EXPECT_TRUE(panel->validateUserInterfaceItem(zoomToAll));
    EXPECT_TRUE(panel->validateUserInterfaceItem(zoomToSelection));
    panel->zoomToAll(nullptr);
    EXPECT_NEAR(view->centerGeoPoint().lon, 8.7, 1e-3);
    EXPECT_NEAR(view->centerGeoPoint().lat, 47.4, 1e-3);
}

// The maps menu of the panel's toolbar names the map sources in the user's language, never by
// their keys.
TEST_F(RouteCourseImportControllerTest, TheMapsMenuNamesItsSourcesInTheUsersLanguage)
{
    openPortalPane();
    HVActionToolbar *toolbar = panel->toolbarView();
    ASSERT_NE(toolbar, nullptr);
    MRBackgroundMapActionToolbarItem *maps = nullptr;
    for (auto *item : toolbar->items()) {
        if (auto *found = dynamic_cast<MRBackgroundMapActionToolbarItem *>(item))
            maps = found;
    }
    ASSERT_NE(maps, nullptr);

    // Setting the default locale is not enough by itself: strings a bundle has cached for the
    // previous language would still be returned, so the caches of all bundles are flushed as well.
    const auto useLanguage = [](const QLocale &locale) {
        QLocale::setDefault(locale);
        for (platform::Bundle *bundle : platform::Bundle::allBundles())
            bundle->flushCaches();
    };
    struct Language
    {
        QLocale locale;
        QStringList titles;
    };
    const Language languages[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {"Maps", "Road Maps", "OpenStreetMap", "Terrain Maps", "Map Service", "Satellite Images"}},
        {QLocale(QLocale::German, QLocale::Germany),
         {"Karten", "Straßenkarten", "OpenStreetMap", "Geländekarten", "Kartendienst", "Satellitenbilder"}},
    };
    for (const Language &language : languages) {
        useLanguage(language.locale);
        // Run again for each language, after the switch, so that the label and the menu are built
        // from the strings of that language.
        maps->setupView();
        ASSERT_NE(maps->menu(), nullptr);
        // The toolbar label comes first, then the menu's entries: one label and five entries make
        // the six titles. Separators and entries without a positive tag are passed over.
        QStringList titles{maps->label()};
        for (QAction *action : maps->menu()->actions()) {
            if (!action->isSeparator() && HVKitAdditions::tag(action) > 0)
                titles.append(action->text());
        }
        EXPECT_EQ(titles, language.titles) << language.locale.name().toStdString();
    }
    // Sets the C locale as the default when the loop is done and flushes the caches again, so
    // German strings do not stay behind.
    useLanguage(QLocale::c());
}

// ---- Against a portal ----

TEST_F(RouteCourseImportControllerTest, APortalsListIsShownAndTheSelectedRouteDownloadedFromIt)
{
    LocalHttpServer server;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    // All three portals are searched on opening, so each base address is pointed at the local
    // server and no request goes out to a real site.
    UserDefaultScope gpsies(QStringLiteral("GPSiesImporterBaseAddress"), base);
    UserDefaultScope everyTrail(QStringLiteral("EveryTrailImporterBaseAddress"), base);
    UserDefaultScope myTrails(QStringLiteral("MyTrailsImporterBaseAddress"), base);
    // One argument fills both places of %1. Later calls to arg() fill the lowest marker still
    // left, so the length goes to %3 and the longitude to %4.
    const QString track = QStringLiteral(
        "<track><title>%1</title><fileId>%1</fileId><downloadLink>%2</downloadLink>"
        "<trackLengthM>%3</trackLengthM><startPointLon>%4</startPointLon><startPointLat>47.3</startPointLat></track>");
    // The farther track is listed first, so finding "Near" on top later proves that the panel
    // sorted the answer.
    const QString list = QStringLiteral("<?xml version=\"1.0\"?><gpsies><tracks>%1%2</tracks></gpsies>")
                             .arg(track.arg(QStringLiteral("Far"), server.address(QStringLiteral("/far.kml")))
                                      .arg(5000)
                                      .arg(8.56),
                                  track.arg(QStringLiteral("Near"), server.address(QStringLiteral("/near.kml")))
                                      .arg(3000)
                                      .arg(8.501));
    LocalHttpServer::Route answer;
    answer.headers = {{"Content-Type", "text/xml"}};
    answer.body = list.toUtf8();
    server.setRoute(QStringLiteral("/api.do"), answer);
    answer.headers = {{"Content-Type", "application/vnd.google-earth.kml+xml"}};
    answer.body = KMLFile;
    server.setRoute(QStringLiteral("/near.kml"), answer);
    // Has to be set before the panel opens, because opening already asks for the importers of the
    // first search.
    panel->runsImporters = true;
    // Real sockets, on the real clock.
    platform::Clock::install(nullptr);
    platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    // The monitor takes up the simulated state only as the main loop runs, so the test waits for
    // it before it opens the panel and starts searching.
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
    openPortalPane();

    // The main loop serves the sockets, while advance() in each turn gives the task queue its
    // chance to run.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        advance();
        return panel->routeItems().size() == 2;
    }));
    EXPECT_EQ(arrangedItems().first()->title(), QStringLiteral("Near"));
    // The nearest is selected, so its route is fetched, and then shown.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        advance();
        return arrangedItems().first()->route() != nullptr;
    }));
    // A separate wait, because the preview may follow the route's arrival only on a later turn of
    // the queue.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        advance();
        return document->map().previewRoute() != nullptr;
    }));
    EXPECT_EQ(document->map().previewRoute(), arrangedItems().first()->route());
    // The far track is neither selected nor checked, so it is not fetched, and the near one is
    // fetched once however many turns the waits took.
    EXPECT_EQ(server.requests().filter(QStringLiteral("/far.kml")).size(), 0);
    EXPECT_EQ(server.requests().filter(QStringLiteral("/near.kml")).size(), 1);
}

// ---- File mode ----

class RouteCourseImportFileTest : public RouteCourseImportControllerTest
{
protected:
    // The file is closed when the local QFile is destroyed on return, so the content is complete
    // before the panel reads it. EXPECT_TRUE is used because the ASSERT macros need a function
    // that returns void.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Removed with its files when the fixture is destroyed, which is after TearDown() has disposed
    // the panel.
    QTemporaryDir folder;
};

TEST_F(RouteCourseImportFileTest, TheFileModeListsTheRoutesOfGPXTCXAndKMLFilesChecked)
{
    // The upper-case extension is deliberate: the file type has to be recognised regardless of
    // case.
    const QString gpx = write(QStringLiteral("tracks.GPX"), GPXFile);
    // Context and mode are set before opening, since opening is what reads the file and picks the
    // pane.
    panel->setImportContext(gpx);
    panel->setImportMode(RouteCourseImportController::FileImportMode);
    openPortalPane();
    EXPECT_EQ(panel->contentView(), panel->importFilePane());
    EXPECT_TRUE(panel->requests.isEmpty());
    ASSERT_EQ(panel->routeItems().size(), 2);
    // Unlike portal items, these have their route from the start and arrive checked, so they are
    // ready to import without a download.
    for (const auto &item : panel->routeItems()) {
        EXPECT_TRUE(item->checked());
        EXPECT_NE(item->route(), nullptr);
    }

    // Further files add to the list.
    panel->updateDataSourceWithFile(write(QStringLiteral("lake.kml"), KMLFile));
    EXPECT_EQ(panel->routeItems().size(), 3);
    panel->updateDataSourceWithFile(
        moraveltest::sourcePath(QStringLiteral("tests/Moravel/Converter/Data/garmin-activity.tcx")));
    EXPECT_EQ(panel->routeItems().size(), 4);
    // Another kind of file adds nothing and shows nothing.
    panel->updateDataSourceWithFile(write(QStringLiteral("notes.txt"), "no routes"));
    EXPECT_EQ(panel->routeItems().size(), 4);

    // No item was checked by the test, so all four routes going over shows that the files added
    // later came in checked too.
    panel->import(nullptr);
    ASSERT_EQ(document->merges.size(), 1);
    EXPECT_EQ(document->merges[0].routes.size(), 4);
}

// A walk as a watch records it: time, elevation and heart rate every second, about 120 m long,
// so that it is read as a workout and its route.
const QByteArray RecordedWalkGPX = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx creator="a sports watch" version="1.1" xmlns="http://www.topografix.com/GPX/1/1" xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1">
 <metadata><time>2024-05-18T06:00:00Z</time></metadata>
 <trk><name>Long walk</name><type>hiking</type><trkseg>
<trkpt lat="46.9500000" lon="7.4500000"><ele>619.5</ele><time>2024-05-18T06:00:00Z</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>109</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>
<trkpt lat="46.9501800" lon="7.4500000"><ele>620.0</ele><time>2024-05-18T06:00:15Z</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>112</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>
<trkpt lat="46.9503600" lon="7.4500100"><ele>621.2</ele><time>2024-05-18T06:00:30Z</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>115</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>
<trkpt lat="46.9505400" lon="7.4500300"><ele>622.9</ele><time>2024-05-18T06:00:45Z</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>118</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>
<trkpt lat="46.9507200" lon="7.4500600"><ele>624.1</ele><time>2024-05-18T06:01:00Z</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>121</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>
<trkpt lat="46.9509000" lon="7.4501000"><ele>623.4</ele><time>2024-05-18T06:01:15Z</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>119</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>
 </trkseg></trk>
</gpx>
)";

// The route a recorded track hands to the network is the one its bytes give the converter:
// the same points in order (position, elevation, time), the same title and the same derived
// figures, whichever way the file is read.
TEST_F(RouteCourseImportFileTest, ARecordedTracksRouteIsTheOneItsBytesGiveWhenItIsImported)
{
    UserDefaultScope mergeOptions(QStringLiteral("MRMergeOptions"), QVariant());
    const QString path = write(QStringLiteral("walk.gpx"), RecordedWalkGPX);
    panel->setImportContext(path);
    panel->setImportMode(RouteCourseImportController::FileImportMode);
    openPortalPane();
    // The recording counts as one entry in the list, although it holds a workout as well as a
    // route.
    ASSERT_EQ(panel->routeItems().size(), 1);
    panel->import(nullptr);
    ASSERT_EQ(document->merges.size(), 1);
    ASSERT_EQ(document->merges[0].routes.size(), 1);
    const auto imported = document->merges[0].routes.first();

    // The expected route comes straight from the converter, without the panel or the file. The
    // result is checked for null before its routes are counted.
    const auto fromBytes = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithData(RecordedWalkGPX);
    ASSERT_TRUE(fromBytes && fromBytes->routes.size() == 1);
    const auto expected = fromBytes->routes.first();
    EXPECT_EQ(imported->name(), expected->name());
    // Only the beginning is fixed, as the full name is already compared with the converter's.
    EXPECT_TRUE(imported->name().startsWith(QStringLiteral("Long walk"))) << imported->name().toStdString();
    EXPECT_DOUBLE_EQ(imported->distance(), expected->distance());
    EXPECT_DOUBLE_EQ(imported->ascent(), expected->ascent());
    EXPECT_DOUBLE_EQ(imported->duration(), expected->duration());
    // The file's own figures: six timed points over 75 seconds.
    EXPECT_DOUBLE_EQ(imported->duration(), 75);
    ASSERT_NE(imported->workout(), nullptr);
    ASSERT_NE(expected->workout(), nullptr);
    EXPECT_DOUBLE_EQ(imported->workout()->startTime(), expected->workout()->startTime());
    const auto points = imported->track()->trackPoints();
    const auto expectedPoints = expected->track()->trackPoints();
    // Both counts are asserted before the loop, which uses one index for the two lists.
    ASSERT_EQ(points.size(), 6);
    ASSERT_EQ(points.size(), expectedPoints.size());
    for (qsizetype i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i]->geoPosition(), expectedPoints[i]->geoPosition()) << "point " << i;
    // Fixed values from the file, so an error that changed both routes in the same way would still
    // be noticed.
    EXPECT_DOUBLE_EQ(points.first()->geoPosition().lat, 46.95);
    EXPECT_DOUBLE_EQ(points.last()->geoPosition().lat, 46.9509);
    // Compared as float, so the altitude has to agree only to single precision.
    EXPECT_FLOAT_EQ(float(points.last()->geoPosition().alt), 623.4f);
}

} // namespace RouteCourseImportControllerTestsFile
