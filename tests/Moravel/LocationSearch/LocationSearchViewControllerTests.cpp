#include "LocationSearch/LocationSearchGroupTextField.h"
#include "LocationSearch/LocationSearchViewControllerMRV.h"

#include "GeoSearchPlaceService.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "HVExtendedArrayController.h"
#include "HVNetworkMonitor.h"
#include "HVProcessViewController.h"
#include "HVTaskQueue.h"
#include "LocalHttpServer.h"
#include "LocalTilesServer.h"
#include "ManualClockScope.h"
#include "TBDispatchMainQueue.h"

#include "Platform/AppKit/Popover.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Location/Geocoder.h"
#include "Platform/Net/NetworkReachability.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

// Named after the file: unity builds put several test files into one translation unit.
namespace LocationSearchViewControllerTestsFile {

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

const CLLocationCoordinate2D Zurich{47.3769, 8.5417};

// Counts the popover's appearances.
class CountingSearch : public LocationSearchViewControllerMRV
{
public:
    void popoverDidShow(platform::Popover *popover) override
    {
        ++shows;
        LocationSearchViewControllerMRV::popoverDidShow(popover);
    }
    int shows = 0;
};

// The platform geocoder of a system that has one: answers with the test's placemarks.
class PlacemarkGeocoder final : public platform::Geocoder
{
public:
    explicit PlacemarkGeocoder(QList<platform::Placemark> placemarks) : _placemarks(std::move(placemarks)) {}
    bool isAvailable() const override { return true; }
    void reverseGeocodeLocation(const platform::Location &, CompletionHandler completionHandler) override
    {
        completionHandler({}, makeError(ErrorGeocodeFoundNoResult, QStringLiteral("none")));
    }
    void geocodeAddressString(const QString &, CompletionHandler completionHandler) override
    {
        const QList<platform::Placemark> placemarks = _placemarks;
        platform::DispatchQueue::main()->async([placemarks, completionHandler] { completionHandler(placemarks, {}); });
    }

private:
    QList<platform::Placemark> _placemarks;
};

QByteArray nominatimPlace(double lat, double lon, const char *type, const QByteArray &address)
{
    return QStringLiteral(R"({"lat": "%1", "lon": "%2", "type": "%3", "address": {%4}})")
        .arg(lat, 0, 'f', 4)
        .arg(lon, 0, 'f', 4)
        .arg(QString::fromLatin1(type), QString::fromUtf8(address))
        .toUtf8();
}

// The search over a map in a shown window, asking a local Nominatim server, on the test clock.
class LocationSearchViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        ASSERT_TRUE(runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        platform::UserDefaults::standard().setObject(server.address(servicePath),
                                                     GeoSearchPlaceService::NominatimBaseAddressKey);
        GeoSearchPlaceService::sharedInstance()->setUsesPlatformGeocoder(false);

        window.resize(700, 500);
        map = new MapView(&window);
        map->setGeometry(0, 0, 700, 460);
        elsewhere = new QLineEdit(&window);
        elsewhere->setObjectName(QStringLiteral("elsewhere"));
        elsewhere->setGeometry(10, 465, 200, 24);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The map's geographic grid comes from the tile pipeline.
        tiles = LocalTilesServer::installNew();
        centreOnZurich();

        auto *controller = new CountingSearch;
        const QPointer<CountingSearch> guard(controller);
        search = std::shared_ptr<CountingSearch>(controller, [guard](CountingSearch *) { delete guard.data(); });
        CountingSearch *raw = search.get();
        MapView *mapView = map;
        search->configureForAwake([raw, mapView] {
            raw->setMapView(mapView);
            raw->installInView(mapView);
        });
        field = search->searchField();
        ASSERT_NE(field, nullptr);
    }

    void TearDown() override
    {
        search->dispose();
        search.reset();
        platform::UserDefaults::standard().removeObjectForKey(GeoSearchPlaceService::NominatimBaseAddressKey);
        GeoSearchPlaceService::sharedInstance()->setUsesPlatformGeocoder(std::nullopt);
        platform::Geocoder::setFactory({});
        MapViewTilesServer::install(nullptr);
        platform::Bundle::setMainBundleName({});
    }

    void centreOnZurich()
    {
        map->setCenterCoordinate(Zurich, false);
        ASSERT_TRUE(near(map->centerCoordinate(), Zurich));
    }

    // Moves the test clock on in small steps, letting what came due run at each, so that a
    // timer that re-arms itself is measured from the step it fired in.
    void advance(double seconds, double step = 0.05)
    {
        // In whole nanoseconds: a second cut into twenty steps of 0.05 s, each rounded down on its
        // own, came to a nanosecond less, and a timer due at its end fired a step late.
        std::int64_t left = std::llround(seconds * 1e9);
        const std::int64_t stepNanoseconds = std::llround(step * 1e9);
        while (left > 0) {
            const std::int64_t by = std::min(stepNanoseconds, left);
            left -= by;
            ASSERT_TRUE(stepClock(by)) << "a clock step did not settle";
        }
    }

    // One step: ends once what came due in it has run, and what that queued a few passes deep,
    // however busy the machine. Due deadlines reach the main thread from the dispatch timer
    // thread; a step that waited some real time instead left a late one to the next step, and
    // a repeating timer fired there moved on by a step.
    bool stepClock(std::int64_t nanoseconds)
    {
        const platform::ManualClock &manual = *clock.clock;
        const platform::DispatchQueuePtr mainQueue = platform::DispatchQueue::main();
        // Due at the step's end on either clock, and armed after every other deadline due by
        // then: the timer thread hands them to the main queue behind those.
        const auto handedOver = std::make_shared<int>(0);
        mainQueue->after(platform::DispatchTime::fromNanoseconds(manual.monotonicNanoseconds() + nanoseconds, false),
                         [handedOver] { ++*handedOver; });
        mainQueue->after(platform::DispatchTime::fromNanoseconds(manual.wallNanoseconds() + nanoseconds, true),
                         [handedOver] { ++*handedOver; });
        clock.clock->advanceNanoseconds(nanoseconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
        if (!runMainLoopUntil([&] { return *handedOver == 2; }))
            return false;
        // A firing hands its block on (a timer to the main queue, a popover's appearance to a
        // posted call, a window's activation to the window system's queue): a few passes, each
        // until the markers behind what was queued when it began have run.
        for (int pass = 0; pass < 4; ++pass) {
            const auto posted = std::make_shared<bool>(false);
            const auto dispatched = std::make_shared<bool>(false);
            const auto performed = std::make_shared<bool>(false);
            QMetaObject::invokeMethod(qApp, [posted] { *posted = true; }, Qt::QueuedConnection);
            mainQueue->async([dispatched] { *dispatched = true; });
            TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([performed] { *performed = true; });
            if (!runMainLoopUntil([&] { return *posted && *dispatched && *performed; }))
                return false;
        }
        return true;
    }

    void answer(const QList<QByteArray> &places, int status = 200)
    {
        LocalHttpServer::Route route;
        route.status = status;
        route.headers = {{"Content-Type", "application/json; charset=utf-8"}};
        route.body = "[" + places.join(",\n") + "]";
        server.setRoute(servicePath + QStringLiteral("/search"), route);
    }

    // The texts searched for at the server, in order.
    QStringList searchedTexts() const
    {
        QStringList texts;
        for (const QString &request : server.requests()) {
            if (!request.startsWith(servicePath + QStringLiteral("/search")))
                continue;
            const QUrlQuery query(QUrl(request).query());
            texts << query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        }
        return texts;
    }

    // The download manager schedules its transfers on the clock too: it moves on while waiting.
    bool waitUntil(const std::function<bool()> &condition)
    {
        return runMainLoopUntil([&] {
            clock.advanceSeconds(0.01);
            HVTaskQueue::defaultMainQueue()->updateFromTimer();
            return condition();
        });
    }

    bool waitForAnswer()
    {
        return waitUntil([&] { return search->state() == LocationSearchViewController::StateAnswered; });
    }

    // The searched text's answer listed: the debounce run, the request answered.
    void searchFor(const QString &text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
        advance(LocationSearchViewController::SearchDelay);
        ASSERT_TRUE(waitForAnswer());
    }

    QStringList rows() const
    {
        QStringList values;
        for (const auto &object : search->arrayController()->arrangedObjects())
            values << std::dynamic_pointer_cast<HVModelTreeNode>(object)->value().toString();
        return values;
    }

    QList<std::shared_ptr<MapMarker>> pins() const
    {
        QList<std::shared_ptr<MapMarker>> markers;
        for (const auto &marker : map->markers().allMarkers())
            if (marker->context().get() == static_cast<const void *>(search.get()))
                markers << marker;
        return markers;
    }

    GeoSearchPlaceItemPtr placeOfRow(int row) const
    {
        const auto entry =
            std::dynamic_pointer_cast<HVModelTreeNode>(search->arrayController()->arrangedObjects().value(row));
        return entry ? platform::objectFromVariant<GeoSearchPlaceItem>(entry->representedObject()) : nullptr;
    }

    bool popoverShown() const { return search->popover() && search->popover()->isShown(); }

    static bool near(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
    {
        return std::abs(a.latitude - b.latitude) < 1e-4 && std::abs(a.longitude - b.longitude) < 1e-4;
    }

    // The service's path on the server, the test's own: the search service keeps its answers for
    // the process by their address, and a server may get the port of an earlier test's one.
    static inline int servicesMade = 0;
    const QString servicePath = QStringLiteral("/osm%1").arg(++servicesMade);
    ManualClockScope clock;
    LocalHttpServer server;
    std::shared_ptr<LocalTilesServer> tiles;
    QWidget window;
    MapView *map = nullptr;
    QLineEdit *elsewhere = nullptr;
    std::shared_ptr<CountingSearch> search;
    QLineEdit *field = nullptr;
};

} // namespace LocationSearchViewControllerTestsFile

using namespace LocationSearchViewControllerTestsFile;

TEST_F(LocationSearchViewControllerTest, TheFieldFloatsInTheMapsTopLeftCorner)
{
    EXPECT_EQ(field->parentWidget(), map);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->pos(), QPoint(12, 15));
    EXPECT_FALSE(field->placeholderText().isEmpty());
    // It keeps its place and size as the map grows.
    const QSize size = field->size();
    map->resize(900, 600);
    EXPECT_EQ(field->pos(), QPoint(12, 15));
    EXPECT_EQ(field->size(), size);
}

TEST_F(LocationSearchViewControllerTest, TypingWithinHalfASecondSendsOneRequestForTheLongerText)
{
    answer({nominatimPlace(47.3769, 8.5417, "city", R"("city": "Zürich", "state": "Zürich", "country": "Switzerland")")});
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Zuri"));
    EXPECT_EQ(search->processViewController()->state(), HVProcessViewController::ProcessViewControllerStateRunning);
    advance(0.3);
    QTest::keyClicks(field, QStringLiteral("ch"));
    EXPECT_EQ(search->searchString(), QStringLiteral("Zurich"));
    // Half a second after the first keys, but not after the last: nothing asked yet.
    advance(0.3);
    EXPECT_TRUE(searchedTexts().isEmpty());
    advance(0.2);
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(searchedTexts(), QStringList{QStringLiteral("Zurich")});
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Zürich > Switzerland"), QStringLiteral("Zürich (City)")}));
    ASSERT_EQ(pins().size(), 1);
    EXPECT_TRUE(near(CLLocationCoordinate2D{pins().first()->location().lat, pins().first()->location().lon}, Zurich));
    EXPECT_FALSE(pins().first()->isSelected());
    EXPECT_EQ(search->processViewController()->state(), HVProcessViewController::ProcessViewControllerStateInitialized);
    advance(2.0);
    EXPECT_EQ(searchedTexts().size(), 1);
}

TEST_F(LocationSearchViewControllerTest, ClearingTheFieldHidesThePopoverRemovesResultsAndSendsNothing)
{
    answer({nominatimPlace(46.9480, 7.4474, "city", R"("city": "Bern", "state": "Bern", "country": "Switzerland")")});
    searchFor(QStringLiteral("Bern"));
    advance(0.3);
    ASSERT_TRUE(popoverShown());
    ASSERT_EQ(pins().size(), 1);
    ASSERT_EQ(rows().size(), 2);

    field->clear();
    EXPECT_FALSE(popoverShown());
    EXPECT_TRUE(pins().isEmpty());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(search->hasUpdateTimer());
    advance(2.0);
    EXPECT_EQ(searchedTexts().size(), 1);
    EXPECT_EQ(search->popover(), nullptr);
}

TEST_F(LocationSearchViewControllerTest, ResultsAreGroupedByRegionNearestFirstAndDuplicatesKeepTheNearest)
{
    answer({
        // Listed first, but farther than its namesake below: the nearer one is kept.
        nominatimPlace(47.5200, 8.8000, "city", R"("city": "Winterthur", "state": "Zürich", "country": "Switzerland")"),
        nominatimPlace(47.5600, 9.1000, "city", R"("city": "Winterthur", "state": "Thurgau", "country": "Switzerland")"),
        nominatimPlace(47.4000, 8.6000, "house", R"("road": "Winterthurerstrasse", "city": "Dübendorf", "state": "Zürich", "country": "Switzerland")"),
        nominatimPlace(47.4990, 8.7240, "city", R"("city": "Winterthur", "state": "Zürich", "country": "Switzerland")"),
        nominatimPlace(47.3800, 8.5500, "peak", R"("peak": "Winterthurer Gipfel", "country": "Switzerland")"),
    });
    searchFor(QStringLiteral("Winterthur"));
    EXPECT_EQ(rows(), (QStringList{
                          QStringLiteral("Switzerland"),
                          QStringLiteral("Winterthurer Gipfel (Mountain)"),
                          QStringLiteral("Zürich > Switzerland"),
                          QStringLiteral("Winterthurerstrasse, Dübendorf"),
                          QStringLiteral("Winterthur (City)"),
                          QStringLiteral("Thurgau > Switzerland"),
                          QStringLiteral("Winterthur (City)"),
                      }));
    // The kept Winterthur of Zürich is the one nearer to the map's centre.
    const GeoSearchPlaceItemPtr kept = placeOfRow(4);
    ASSERT_NE(kept, nullptr);
    EXPECT_NEAR(kept->coordinate().latitude, 47.4990, 1e-6);
    EXPECT_EQ(pins().size(), 4);
    EXPECT_NE(search->markerForPlace(kept), nullptr);
    // Headers are group rows that cannot be selected.
    EXPECT_TRUE(search->isGroupRow(search->tableView(), 0));
    EXPECT_FALSE(search->shouldSelectRow(search->tableView(), 0));
    EXPECT_TRUE(search->shouldSelectRow(search->tableView(), 1));
    auto *group = qobject_cast<LocationSearchGroupTextField *>(search->tableView()->viewAtColumnRow(0, 2));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->stringValue(), QStringLiteral("Zürich > Switzerland"));
    group->setObjectValue(QStringLiteral("something else"));
    EXPECT_EQ(group->stringValue(), QStringLiteral("Zürich > Switzerland"));
    EXPECT_FALSE(group->objectValue().isValid());
    QWidget *cell = search->tableView()->viewAtColumnRow(0, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->findChild<QLabel *>(QStringLiteral("textField"))->text(), QStringLiteral("Winterthurerstrasse, Dübendorf"));
}

TEST_F(LocationSearchViewControllerTest, GeocoderPlacesWithoutRegionOrNameFormTheEmptyGroupOrNothing)
{
    GeoSearchPlaceService::sharedInstance()->setUsesPlatformGeocoder(true);
    platform::Placemark lonely;
    lonely.coordinate = {47.36, 8.53};
    lonely.hasLocation = true;
    lonely.name = QStringLiteral("Lonely Hut");
    platform::Placemark nameless;
    nameless.coordinate = {47.35, 8.52};
    nameless.hasLocation = true;
    nameless.country = QStringLiteral("Nowhereland");
    platform::Geocoder::setFactory([lonely, nameless] {
        return std::make_shared<PlacemarkGeocoder>(QList<platform::Placemark>{lonely, nameless});
    });
    answer({});
    searchFor(QStringLiteral("Lonely"));
    // The place without a name has neither a row nor a pin, and its region no header.
    EXPECT_EQ(rows(), (QStringList{QString(), QStringLiteral("Lonely Hut (Locality)")}));
    EXPECT_EQ(pins().size(), 1);
}

TEST(LocationSearchViewController, APlacesRowShowsItsKindWhenTheKindHasAName)
{
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    // The kinds' texts are the localised keys; kinds without a key show the name alone.
    struct Case
    {
        std::uint64_t type;
        const char *key;
    };
    const Case cases[] = {
        {0, nullptr},      {1, "locality"}, {2, "mountain"},       {3, "lake"},
        {4, "river"},      {5, "district"}, {6, "city"},           {7, "street"},
        {8, "building"},   {9, "airport"},  {10, "accommodation"}, {11, "restaurant"},
        {12, nullptr},
    };
    LocationSearchViewControllerMRV search;
    for (const Case &c : cases) {
        auto place = std::make_shared<GeoSearchPlaceItem>();
        place->setToponymName(QStringLiteral("Uetliberg"));
        place->setType(c.type);
        const QString kind = c.key ? search.localizedStringForKey(QString::fromLatin1(c.key)) : QString();
        EXPECT_EQ(search.localizedTypeForPlace(place), kind) << c.type;
        EXPECT_EQ(search.displayStringForPlace(place),
                  c.key ? QStringLiteral("Uetliberg (%1)").arg(kind) : QStringLiteral("Uetliberg"))
            << c.type;
        if (c.key) {
            EXPECT_FALSE(kind.isEmpty()) << c.type;
        }
    }
    search.dispose();
    platform::Bundle::setMainBundleName({});
}

TEST_F(LocationSearchViewControllerTest, ChoosingAResultCentresTheMapAndTurnsItsPinBlue)
{
    answer({
        nominatimPlace(47.0502, 8.3093, "city", R"("city": "Luzern", "state": "Luzern", "country": "Switzerland")"),
        nominatimPlace(47.0600, 8.4000, "village", R"("village": "Luzernerli", "state": "Luzern", "country": "Switzerland")"),
    });
    searchFor(QStringLiteral("Luzern"));
    advance(0.3);
    ASSERT_TRUE(popoverShown());
    ASSERT_EQ(rows().size(), 3);
    const GeoSearchPlaceItemPtr first = placeOfRow(1);
    const GeoSearchPlaceItemPtr second = placeOfRow(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // A click on the header selects nothing.
    platform::TableView *table = search->tableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    EXPECT_FALSE(search->arrayController()->hasSelection());

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
    EXPECT_TRUE(near(map->centerCoordinate(), first->coordinate()));
    EXPECT_TRUE(search->markerForPlace(first)->isSelected());
    EXPECT_FALSE(search->markerForPlace(second)->isSelected());
    EXPECT_EQ(search->selectedPlace(), first);

    // The same place again centres the map again and leaves the pins.
    centreOnZurich();
    search->updateMarkerForSelectedSearchResult(search->selectedSearchResult(), true);
    EXPECT_TRUE(near(map->centerCoordinate(), first->coordinate()));
    EXPECT_TRUE(search->markerForPlace(first)->isSelected());

    // Another row moves the selection; a double click also closes the popover.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 0)).center());
    EXPECT_TRUE(near(map->centerCoordinate(), second->coordinate()));
    EXPECT_FALSE(search->markerForPlace(first)->isSelected());
    EXPECT_TRUE(search->markerForPlace(second)->isSelected());
    EXPECT_FALSE(popoverShown());
}

TEST_F(LocationSearchViewControllerTest, TouchingAPinSelectsItsRow)
{
    answer({
        nominatimPlace(46.2044, 6.1432, "city", R"("city": "Genève", "state": "Genève", "country": "Switzerland")"),
        nominatimPlace(46.5197, 6.6323, "city", R"("city": "Lausanne", "state": "Vaud", "country": "Switzerland")"),
    });
    searchFor(QStringLiteral("Lac Leman"));
    const GeoSearchPlaceItemPtr lausanne = placeOfRow(1);
    ASSERT_NE(lausanne, nullptr);
    search->didTouchElement(search->markerForPlace(lausanne));
    EXPECT_EQ(search->selectedSearchResult(), search->searchResultEntryForPlace(lausanne));
    EXPECT_TRUE(search->markerForPlace(lausanne)->isSelected());
    EXPECT_TRUE(near(map->centerCoordinate(), lausanne->coordinate()));
    advance(0.6);
    EXPECT_TRUE(popoverShown());
}

TEST_F(LocationSearchViewControllerTest, RepeatedPresentsShowThePopoverOnceAfterAQuarterSecondOfQuiet)
{
    answer({});
    field->setFocus();
    field->setText(QStringLiteral("Basel"));
    ASSERT_TRUE(search->hasPendingPresentation());
    advance(0.1);
    search->presentPopover(true);
    advance(0.1);
    search->presentPopover(true);
    // The first period ends at 0.25 s with requests in it; the next one, quiet, at 0.5 s.
    advance(0.25);
    EXPECT_FALSE(popoverShown());
    // Due at 0.5 s.
    advance(0.05);
    ASSERT_EQ(search->shows, 1);
    EXPECT_TRUE(popoverShown());
    // Requests while shown change nothing.
    search->presentPopover(true);
    advance(0.5);
    EXPECT_EQ(search->shows, 1);
    // The popover points down from the field and leaves the keyboard there.
    EXPECT_EQ(search->popover()->edge(), platform::Popover::MaxYEdge);
    EXPECT_TRUE(search->isSearchFieldFirstResponder());
    EXPECT_TRUE(runMainLoopUntil([&] { return QApplication::activeWindow() == &window; }));
}

TEST_F(LocationSearchViewControllerTest, ThePopoverStaysClosedWhileTheFieldHasNoFocus)
{
    answer({nominatimPlace(46.0037, 8.9511, "city", R"("city": "Lugano", "state": "Ticino", "country": "Switzerland")")});
    searchFor(QStringLiteral("Lugano"));
    advance(0.3);
    ASSERT_TRUE(popoverShown());

    elsewhere->setFocus();
    advance(1.0);
    EXPECT_FALSE(popoverShown());
    advance(3.0);
    EXPECT_FALSE(popoverShown());
    EXPECT_EQ(search->popover(), nullptr);
    EXPECT_TRUE(search->hasUpdateTimer());

    // Back in the field, the popover returns within about a second, with the same results.
    field->setFocus();
    advance(1.0);
    advance(0.3);
    EXPECT_TRUE(popoverShown());
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(searchedTexts().size(), 1);

    // Escape closes it and leaves the field.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(popoverShown());
    EXPECT_FALSE(search->isSearchFieldFirstResponder());
}

TEST_F(LocationSearchViewControllerTest, ACoordinateTextIsSearchedAndCentresTheMapOnlyWhenItNamesAPlace)
{
    answer({});
    struct Case
    {
        const char *text;
        bool centres;
    };
    const Case cases[] = {
        {"46.5,7.5", true},
        {" 46.8 , 9.1 ,extra", true},
        {"46.5", false},
        {"abc,def", false},
        {"95,7.5", false},
        {"46.5,181", false},
        {"nan,7.5", false},
        {"inf,7.5", false},
        {",", false},
    };
    int requests = 0;
    for (const Case &c : cases) {
        centreOnZurich();
        const QString text = QString::fromUtf8(c.text);
        platform::NotificationCenter::defaultCenter().post(LocationSearchViewControllerMRV::SearchForGeoCoordinateNotification,
                                                           nullptr, {{LocationSearchViewControllerMRV::CoordinateKey, text}});
        EXPECT_EQ(field->text(), text) << c.text;
        EXPECT_TRUE(search->isSearchFieldFirstResponder()) << c.text;
        EXPECT_EQ(!near(map->centerCoordinate(), Zurich), c.centres) << c.text;
        // Searched as text too.
        advance(LocationSearchViewController::SearchDelay);
        ASSERT_TRUE(waitUntil([&] { return searchedTexts().size() == requests + 1; })) << c.text;
        ++requests;
        EXPECT_EQ(searchedTexts().constLast(), text);
        waitForAnswer();
    }
    // An empty text changes nothing.
    centreOnZurich();
    platform::NotificationCenter::defaultCenter().post(LocationSearchViewControllerMRV::SearchForGeoCoordinateNotification,
                                                       nullptr, {{LocationSearchViewControllerMRV::CoordinateKey, QString()}});
    EXPECT_TRUE(near(map->centerCoordinate(), Zurich));
    EXPECT_EQ(field->text(), QString::fromUtf8(cases[std::size(cases) - 1].text));
}

TEST_F(LocationSearchViewControllerTest, AServiceFailureIsShownAndTheListStaysEmpty)
{
    answer({}, 500);
    searchFor(QStringLiteral("Chur"));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(pins().isEmpty());
    EXPECT_EQ(search->processViewController()->state(), HVProcessViewController::ProcessViewControllerStateInitialized);
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto *box = window.findChild<QMessageBox *>();
        return box && box->isVisible();
    }));
    delete window.findChild<QMessageBox *>();
}

TEST_F(LocationSearchViewControllerTest, ALateAnswerForAnOlderTextChangesNothing)
{
    LocalHttpServer::Route slow;
    slow.delayMs = 300;
    slow.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    slow.body = "[" + nominatimPlace(46.8, 9.8, "city", R"("city": "Davos", "state": "Graubünden", "country": "Switzerland")") + "]";
    server.setRoute(servicePath + QStringLiteral("/search"), slow);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Davos"));
    advance(LocationSearchViewController::SearchDelay);
    ASSERT_TRUE(waitUntil([&] { return !searchedTexts().isEmpty(); }));
    // The text changes while the answer is on its way.
    QTest::keyClicks(field, QStringLiteral(" Platz"));
    runMainLoopFor(600);
    EXPECT_EQ(search->state(), LocationSearchViewController::StateSearching);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(pins().isEmpty());
}

TEST_F(LocationSearchViewControllerTest, DisposingRemovesPinsPopoverAndField)
{
    answer({nominatimPlace(46.2, 7.3, "city", R"("city": "Sion", "state": "Valais", "country": "Switzerland")")});
    searchFor(QStringLiteral("Sion"));
    advance(0.3);
    ASSERT_TRUE(popoverShown());
    search->dispose();
    EXPECT_TRUE(pins().isEmpty());
    EXPECT_EQ(search->popover(), nullptr);
    EXPECT_EQ(field->parentWidget(), nullptr);
    EXPECT_EQ(search->mapView(), nullptr);
    // Typing into a disposed controller does nothing.
    search->updateWithSearchString(QStringLiteral("Sierre"));
    advance(1.0);
    EXPECT_EQ(searchedTexts().size(), 1);
}

