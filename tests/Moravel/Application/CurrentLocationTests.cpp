#include "WindowSuite.h"

#include "GeoViewPackage/MapView.h"
#include "Button+UXKitAdditions.h"
#include "HVButtonArray.h"
#include "HVUserLocation.h"
#include "ShotSupport.h"

#include "Platform/AppKit/Button.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Location/FixedLocationSource.h"
#include "Platform/Location/LocationManager.h"

#include <QImage>

#include <cmath>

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

    HVButtonArray *buttons = document->buttonArray();
    ASSERT_NE(buttons, nullptr);
    platform::Button *button = buttons->buttonWithTag(MyDocument::CurrentLocationButtonTag);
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

} // namespace CurrentLocationTestsFile
