#include "WindowSuite.h"

#include "Document/MRDocumentMap.h"
#include "GeoViewPackage/MapView.h"
#include "Button+UXKitAdditions.h"
#include "HVButtonArray.h"
#include "HVUserLocation.h"
#include "ShotSupport.h"

#include "Platform/AppKit/Button.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Location/FixedLocationSource.h"
#include "Platform/Location/LocationManager.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace CurrentLocationTestsFile {

using namespace windowsuite;

// The Eiger, where the user says the machine stands.
constexpr double FixedLatitude = 46.6244;
constexpr double FixedLongitude = 8.0413;

// A user without a positioning service who fixed the machine's position in the settings. The
// user-location service starts afresh (nothing known, nothing saved), so that what earlier tests
// found does not count.
class CurrentLocationTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        for (const QString &key : {HVUserLocation::GeoLocationCoordinateKey, HVUserLocation::GeoLocationAccuracyKey,
                                   HVUserLocation::GeoLocationTimestampKey, platform::FixedLocationSource::CoordinateKey}) {
            _stored.append(defaults.objectForKey(key));
            defaults.removeObjectForKey(key);
        }
        defaults.setString(QStringLiteral("%1, %2").arg(FixedLatitude).arg(FixedLongitude),
                           platform::FixedLocationSource::CoordinateKey);
        _previousSource = platform::LocationManager::source();
        _previousUserLocation = HVUserLocation::sharedUserLocation();
        HVUserLocation::setSharedUserLocation(std::make_shared<HVUserLocation>());
        platform::LocationManager::setSource(std::make_shared<platform::FixedLocationSource>());
    }

    void TearDown() override
    {
        WindowSuiteTest::TearDown();
        HVUserLocation::setSharedUserLocation(_previousUserLocation);
        platform::LocationManager::setSource(_previousSource);
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        const QString keys[] = {HVUserLocation::GeoLocationCoordinateKey, HVUserLocation::GeoLocationAccuracyKey,
                                HVUserLocation::GeoLocationTimestampKey, platform::FixedLocationSource::CoordinateKey};
        for (int i = 0; i < 4; ++i)
            defaults.setObject(_stored.at(i), keys[i]);
    }

    static bool centredOnTheFixedCoordinate(MapView *map)
    {
        const GeoPoint centre = map->centerGeoPoint();
        return std::abs(centre.lat - FixedLatitude) < 1e-4 && std::abs(centre.lon - FixedLongitude) < 1e-4;
    }

    QVariantList _stored;
    std::shared_ptr<platform::LocationSource> _previousSource;
    std::shared_ptr<HVUserLocation> _previousUserLocation;
};

// The map opens on the city of the time zone; once the position is known, the View menu's
// current-location command centres the map on it and gives the button its own image back.
TEST_F(CurrentLocationTest, TheCurrentLocationCommandCentresTheMapOnTheFixedPosition)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_NE(map, nullptr);
    // The new map asks for the user's location itself; the position comes from the settings.
    const auto userLocation = HVUserLocation::sharedUserLocation();
    ASSERT_TRUE(waitUntil([&] { return userLocation->locationSource() == HVUserLocationSourceDevice; }));
    // The fix is saved for the next start.
    EXPECT_TRUE(waitUntil([] {
        return !platform::UserDefaults::standard().stringForKey(HVUserLocation::GeoLocationCoordinateKey).isEmpty();
    }));
    EXPECT_FALSE(centredOnTheFixedCoordinate(map));

    HVButtonArray *buttons = document->map().buttonArray();
    ASSERT_NE(buttons, nullptr);
    platform::Button *button = buttons->buttonWithTag(MRDocumentMap::CurrentLocationButtonTag);
    ASSERT_NE(button, nullptr);
    const QImage normal = UXKitButtonAdditions::imageForState(button, 0).pixmap(QSize(22, 16)).toImage();

    ASSERT_TRUE(choose(QStringLiteral("zoomToCurrentLocation:")));
    EXPECT_TRUE(waitUntil([&] { return centredOnTheFixedCoordinate(map); }))
        << map->centerGeoPoint().lat << ", " << map->centerGeoPoint().lon;
    // The request is over: the button shows its own image again.
    EXPECT_EQ(UXKitButtonAdditions::imageForState(button, 0).pixmap(QSize(22, 16)).toImage(), normal);
    EXPECT_TRUE(waitForWindowToSettle(document));
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("current-location"));
}

// The alerts on screen, by their titles.
QStringList shownAlertTitles()
{
    QStringList titles;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        auto *title = dialog && dialog->isVisible() ? dialog->findChild<QLabel *>(QStringLiteral("messageText")) : nullptr;
        if (title)
            titles.append(title->text());
    }
    return titles;
}

// Without a positioning service and without a position in the settings, the command says that
// the position is not known, once, gives the button its own image back and leaves the map.
TEST_F(CurrentLocationTest, WithoutAPositionTheCurrentLocationCommandSaysSo)
{
    platform::UserDefaults::standard().removeObjectForKey(platform::FixedLocationSource::CoordinateKey);
    platform::LocationManager::setSource(nullptr);
    // Nor does the time zone name a city.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::shared_ptr<void> suiteZone(nullptr, [](void *) {
        setenv("TZ", "Europe/Zurich", 1);
        tzset();
    });
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_NE(map, nullptr);
    HVButtonArray *buttons = document->map().buttonArray();
    ASSERT_NE(buttons, nullptr);
    platform::Button *button = buttons->buttonWithTag(MRDocumentMap::CurrentLocationButtonTag);
    ASSERT_NE(button, nullptr);
    const QImage normal = UXKitButtonAdditions::imageForState(button, 0).pixmap(QSize(22, 16)).toImage();
    const GeoPoint before = map->centerGeoPoint();

    ASSERT_TRUE(choose(QStringLiteral("zoomToCurrentLocation:")));
    const QString unknown = QStringLiteral("Your position is not known");
    ASSERT_TRUE(waitUntil([&] { return shownAlertTitles().contains(unknown); }));
    EXPECT_EQ(shownAlertTitles().count(unknown), 1);
    EXPECT_EQ(UXKitButtonAdditions::imageForState(button, 0).pixmap(QSize(22, 16)).toImage(), normal);
    EXPECT_EQ(map->centerGeoPoint().lat, before.lat);
    EXPECT_EQ(map->centerGeoPoint().lon, before.lon);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (!dialog || !dialog->isVisible() || !dialog->findChild<QLabel *>(QStringLiteral("messageText")))
            continue;
        auto *detail = dialog->findChild<QLabel *>(QStringLiteral("informativeText"));
        ASSERT_NE(detail, nullptr);
        EXPECT_TRUE(detail->text().contains(QStringLiteral("FixedLocationSource coordinate")));
        moraveltest::saveShot(dialog, QStringLiteral("current-location-unknown"));
        if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("defaultButton")))
            ok->click();
    }
    EXPECT_TRUE(waitUntil([&] { return !shownAlertTitles().contains(unknown); }));
}

} // namespace CurrentLocationTestsFile
