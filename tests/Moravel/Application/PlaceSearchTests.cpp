/*
 * Types a place name into the map's search field and checks what the window then shows, with a
 * local HTTP server answering in place of the geocoder. The fixture changes state that the whole
 * process shares, namely the simulated reachability, the geocoder's base address in the user
 * defaults and a switch on the shared search service, and gives it up after each test. One test
 * follows a good answer through the result rows, the pins and the chosen place to the closed
 * popover. The other swaps in addresses that cannot be reached and reads the alert.
 */
#include "WindowSuite.h"

#include "ClosedPort.h"
#include "GeoSearchPlaceService.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "HVExtendedArrayController.h"
#include "HVModelTreeNode.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "LocationSearch/LocationSearchViewControllerMRV.h"
#include "ShotSupport.h"

#include "Platform/AppKit/Popover.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHostAddress>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTcpServer>
#include <QTest>

#include <cmath>

namespace PlaceSearchTestsFile {

using namespace windowsuite;

// The document's map with its search field, asking a local Nominatim server.
class PlaceSearchTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        // The monitor may take up the simulated flags only after a while. If it never does, the
        // fatal failure keeps the test body from running, but TearDown still runs.
        ASSERT_TRUE(waitUntil([] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        // The search path is appended to this base, which is why the tests register their answer
        // under "/osm/search".
        platform::UserDefaults::standard().setObject(server.address(QStringLiteral("/osm")),
                                                     GeoSearchPlaceService::NominatimBaseAddressKey);
        GeoSearchPlaceService::sharedInstance()->setUsesPlatformGeocoder(false);
    }

    void TearDown() override
    {
        // This also clears the addresses that the unreachable-service test writes under the same
        // key.
        platform::UserDefaults::standard().removeObjectForKey(GeoSearchPlaceService::NominatimBaseAddressKey);
        GeoSearchPlaceService::sharedInstance()->setUsesPlatformGeocoder(std::nullopt);
        platform::NetworkReachability::endSimulation();
        WindowSuiteTest::TearDown();
    }

    // Each test has its own fixture object and so its own server, already built when SetUp asks
    // for its address.
    LocalHttpServer server;
};

// Draws the popover's window onto the document window's picture where it stands on the screen.
QImage windowWithPopover(QWidget *window, QWidget *popoverWindow)
{
    QImage picture = window->grab().toImage();
    QPainter painter(&picture);
    // The popover is a window of its own, so grabbing the document window leaves it out. Its
    // screen position is converted to the window's coordinates before it is painted in.
    painter.drawPixmap(window->mapFromGlobal(popoverWindow->pos()), popoverWindow->grab());
    painter.end();
    return picture;
}

// Three places in two regions become five rows and three pins; a click then selects a place and a
// double click ends the search.
TEST_F(PlaceSearchTest, TypingAPlaceListsItsResultsAndChoosingOneCentresTheMap)
{
    LocalHttpServer::Route answer;
    answer.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    // The order differs from the expected list on purpose: Grindelwald precedes the Eiger here but
    // follows it on screen, so rows left in the server's order would fail.
    answer.body = R"([
      {"lat": "46.5586", "lon": "7.8378", "type": "village", "address": {"village": "Grindelwald", "state": "Bern", "country": "Switzerland"}},
      {"lat": "46.6244", "lon": "8.0413", "type": "peak", "address": {"peak": "Eiger", "state": "Bern", "country": "Switzerland"}},
      {"lat": "46.5370", "lon": "7.9625", "type": "peak", "address": {"peak": "Jungfrau", "state": "Valais", "country": "Switzerland"}}
    ])";
    server.setRoute(QStringLiteral("/osm/search"), answer);

    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_NE(map, nullptr);
    const auto search = std::dynamic_pointer_cast<LocationSearchViewControllerMRV>(document->panelHost().locationSearchController());
    ASSERT_NE(search, nullptr);
    QLineEdit *field = map->findChild<QLineEdit *>(QStringLiteral("locationSearchField"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->pos(), QPoint(12, 15));

    // Zurich becomes the point from which the expected order of the results is reckoned.
    map->setCenterCoordinate({47.3769, 8.5417}, false);
    // The user clicks into the field and types.
    QTest::mouseClick(field, Qt::LeftButton);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Grindelwald"), Qt::NoModifier, 20);
    ASSERT_TRUE(waitUntil([&] { return search->popover() && search->popover()->isShown(); }));
    // Five objects are the three places plus one heading for each of the two regions.
    ASSERT_TRUE(waitUntil([&] { return search->arrayController()->arrangedObjects().size() == 5; }));
    // Eleven letters typed 20 ms apart must lead to one request, not one per letter.
    EXPECT_EQ(server.requests().filter(QStringLiteral("/osm/search")).size(), 1);
    EXPECT_TRUE(field->hasFocus() || search->isSearchFieldFirstResponder());

    platform::TableView *table = search->tableView();
    ASSERT_NE(table, nullptr);
    QStringList rows;
    // Regions keep their places together and are ordered by their nearest one. The Jungfrau, about
    // 103 km from Zurich, is nearer than Grindelwald at about 106 km, yet comes last, because the
    // Eiger at about 92 km puts Bern ahead of Valais.
    for (int row = 0; row < table->model()->rowCount(); ++row)
        rows << table->model()->index(row, 0).data().toString();
    // Nearest to Zurich first: the Eiger leads its region, and so the region leads the list.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Bern > Switzerland"), QStringLiteral("Eiger (Mountain)"),
                                 QStringLiteral("Grindelwald (City)"), QStringLiteral("Valais > Switzerland"),
                                 QStringLiteral("Jungfrau (Mountain)")}));
    int pins = 0;
    // A marker's context is compared by address with this controller, so markers set by anything
    // else are not counted.
    for (const auto &marker : map->markers().allMarkers())
        pins += marker->context().get() == static_cast<const void *>(search.get()) ? 1 : 0;
    EXPECT_EQ(pins, 3);

    const QString folder = qEnvironmentVariable("MORAVEL_SHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(waitForWindowToSettle(document));
        QDir().mkpath(folder);
        windowWithPopover(document->documentWindow(), search->popover()->popoverWindow())
            .save(QDir(folder).filePath(QStringLiteral("place-search-popover.png")));
    }

    // Choosing the Eiger centres the map on it and turns its pin blue.
    const QRect eigerRow = table->visualRect(table->model()->index(1, 0));
    // Row 0 is the region heading, so the Eiger is row 1. The click goes to the viewport because
    // visualRect answers in its coordinates.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, eigerRow.center());
    // Nothing waits here: the selection, the map's move and the pin's state must all be in place
    // when the click returns.
    const auto entry = search->selectedSearchResult();
    ASSERT_NE(entry, nullptr);
    const auto eiger = platform::objectFromVariant<GeoSearchPlaceItem>(entry->representedObject());
    ASSERT_NE(eiger, nullptr);
    EXPECT_EQ(eiger->toponymName(), QStringLiteral("Eiger"));
    EXPECT_NEAR(map->centerCoordinate().latitude, 46.6244, 1e-4);
    EXPECT_NEAR(map->centerCoordinate().longitude, 8.0413, 1e-4);
    const auto pin = search->markerForPlace(eiger);
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->isSelected());

    // A double click closes the popover and leaves the map where the place is.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, eigerRow.center());
    EXPECT_TRUE(waitUntil([&] { return !search->popover(); }));
    EXPECT_NEAR(map->centerCoordinate().latitude, 46.6244, 1e-4);
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("place-search-chosen"));
}

// A search whose service cannot be reached (a host name that does not resolve, a port where
// nothing listens) is answered within a few seconds, in the program's words: not the system's
// "Host … not found".
TEST_F(PlaceSearchTest, ASearchThatCannotReachItsServiceSaysSoInTheProgramsWords)
{
    const quint16 closedPort = moraveltest::closedPort();
    const auto text = [](const QString &key) {
        return platform::Bundle::main().localizedStringForKey(key, QString(), QStringLiteral("LocationSearchViewController"));
    };
    const QString title = text(QStringLiteral("placeSearchUnreachable"));
    // A lookup without an entry can hand back the key itself; the alert would then be compared
    // with a key instead of real words.
    ASSERT_NE(title, QStringLiteral("placeSearchUnreachable"));
    // The "invalid" top-level domain is reserved and never resolves, so the first address fails at
    // name lookup and the second at connecting.
    for (const QString &address : {QStringLiteral("http://places.moravel.invalid"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort)}) {
        SCOPED_TRACE(address.toStdString());
        platform::UserDefaults::standard().setObject(address, GeoSearchPlaceService::NominatimBaseAddressKey);
        const auto document = newDocument();
        ASSERT_NE(document, nullptr);
        QLineEdit *field = document->mapView()->findChild<QLineEdit *>(QStringLiteral("locationSearchField"));
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(field, Qt::LeftButton);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Grindelwald"), Qt::NoModifier, 20);

        QDialog *alert = nullptr;
        QString shown;
        const bool told = waitUntil(
            [&] {
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    auto *dialog = qobject_cast<QDialog *>(widget);
                    if (!dialog || !dialog->isVisible())
                        continue;
                    QString all;
                    for (const QLabel *label : dialog->findChildren<QLabel *>())
                        all += label->text() + QLatin1Char('\n');
                    // Other visible dialogs are passed over; alert and shown are set only on a
                    // match, so they count only once told is true.
                    if (all.contains(title)) {
                        alert = dialog;
                        shown = all;
                        return true;
                    }
                }
                return false;
            },
            8000);
        ASSERT_TRUE(told);
        EXPECT_TRUE(shown.contains(text(QStringLiteral("placeSearchUnreachableDetail")))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("Host"), Qt::CaseInsensitive)) << shown.toStdString();
        moraveltest::saveShot(alert, QStringLiteral("place-search-unreachable"));
        // The scan above covers every top-level window, so an alert left open could be taken for
        // the next address's answer.
        alert->reject();
        document->close();
        ASSERT_TRUE(drainMainQueues());
    }
}

} // namespace PlaceSearchTestsFile
