#include "WindowSuite.h"

#include "GeoViewPackage/MapView.h"
#include "HVUserLocation.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <cstdlib>
#include <ctime>

namespace MapStartTestsFile {

using namespace windowsuite;

// Where the geo view keeps the last map location, "longitude,latitude[,altitude]".
const QString LastLocationKey = QStringLiteral("GeoViewLastLocation");

// The suite's user lives in Zurich; these tests are a user whose clock has no city (UTC) and
// whose settings hold no map location yet.
class MapStartTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        _storedLocation = defaults.objectForKey(LastLocationKey);
        defaults.removeObjectForKey(LastLocationKey);
        setTimeZone("UTC");
        // Nor does the user-location service know a place yet: what it found under the suite's
        // own time zone would be this user's best guess.
        _userLocation = HVUserLocation::sharedUserLocation();
        _savedFix = defaults.objectForKey(HVUserLocation::GeoLocationCoordinateKey);
        defaults.removeObjectForKey(HVUserLocation::GeoLocationCoordinateKey);
        HVUserLocation::setSharedUserLocation(std::make_shared<HVUserLocation>());
    }

    void TearDown() override
    {
        WindowSuiteTest::TearDown();
        HVUserLocation::setSharedUserLocation(_userLocation);
        platform::UserDefaults::standard().setObject(_savedFix, HVUserLocation::GeoLocationCoordinateKey);
        setTimeZone("Europe/Zurich");
        platform::UserDefaults::standard().setObject(_storedLocation, LastLocationKey);
    }

    static void setTimeZone(const char *zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

    // The title and texts of a dialog, to name it in a failure.
    static QString describe(QDialog *dialog)
    {
        QStringList texts{dialog->windowTitle(), QString::fromLatin1(dialog->metaObject()->className())};
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        return texts.join(QStringLiteral(" | "));
    }

    static QList<QDialog *> visibleDialogs()
    {
        QList<QDialog *> dialogs;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialogs.append(dialog);
        }
        return dialogs;
    }

    QVariant _storedLocation;
    QVariant _savedFix;
    std::shared_ptr<HVUserLocation> _userLocation;
};

// With no city and no stored location the map opens on the default region that the settings
// register, draws its scale bracket and places a way point from the first click.
TEST_F(MapStartTest, ANewDocumentWithoutACityOpensOnTheDefaultRegionAndTakesClicks)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_NE(map, nullptr);
    const GeoPoint center = map->centerGeoPoint();
    EXPECT_NEAR(center.lon, 8.6821, 0.01);
    EXPECT_NEAR(center.lat, 50.1109, 0.01);

    QLabel *bracket = map->bracketScaleField();
    ASSERT_NE(bracket, nullptr);
    // The bracket's label shows a distance once the map has drawn.
    EXPECT_TRUE(waitUntil([&] { return bracket->isVisible() && bracket->text().contains(QRegularExpression("\\d")); }))
        << bracket->text().toStdString();

    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 3));
    clickMap(document, {300, 250});
    EXPECT_TRUE(waitUntil([&] { return wayPointCount(document) == 1; })) << wayPointCount(document);
    EXPECT_TRUE(visibleDialogs().isEmpty());
}

// A stored map location wins over the default region.
TEST_F(MapStartTest, ANewDocumentWithoutACityOpensOnTheStoredMapLocation)
{
    platform::UserDefaults::standard().setString(QStringLiteral("11.5761,48.1374,520"),
                                                 LastLocationKey);
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const GeoPoint center = document->mapView()->centerGeoPoint();
    EXPECT_NEAR(center.lon, 11.5761, 0.01);
    EXPECT_NEAR(center.lat, 48.1374, 0.01);
}

// Return and Space over the map of an empty document do nothing the user sees: no alert.
TEST_F(MapStartTest, KeysOverTheMapOfAnEmptyDocumentShowNoAlert)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    MapView *map = document->mapView();
    ASSERT_NE(map, nullptr);
    map->setFocus();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
        QTest::keyClick(map, key);
        // An alert the key brought would be shown by then: a key's work runs at once or from the
        // main thread's queues, which hold nothing older once drained.
        ASSERT_TRUE(drainMainQueues());
        const QList<QDialog *> dialogs = visibleDialogs();
        EXPECT_TRUE(dialogs.isEmpty()) << "after key " << key << ": "
                                       << (dialogs.isEmpty() ? QString() : describe(dialogs.first())).toStdString();
    }
    EXPECT_EQ(wayPointCount(document), 0);
}

} // namespace MapStartTestsFile

namespace {

using WindowPlacementTest = windowsuite::WindowSuiteTest;

// New windows step down and right from the ones already open instead of covering them exactly.
TEST_F(WindowPlacementTest, NewDocumentWindowsCascade)
{
    const auto first = newDocument();
    ASSERT_NE(first, nullptr);
    const auto second = newDocument();
    ASSERT_NE(second, nullptr);
    const auto third = newDocument();
    ASSERT_NE(third, nullptr);
    QList<QPoint> corners;
    for (const auto &document : {first, second, third})
        corners.append(document->documentWindow()->geometry().topLeft());
    EXPECT_NE(corners.at(0), corners.at(1));
    EXPECT_NE(corners.at(1), corners.at(2));
    EXPECT_NE(corners.at(0), corners.at(2));
    // Each window stands where no other one stood.
    EXPECT_EQ(QSet<QPoint>(corners.cbegin(), corners.cend()).size(), 3);
    if (QScreen *screen = QGuiApplication::primaryScreen(); screen && !qEnvironmentVariable("MORAVEL_SHOT_DIR").isEmpty()) {
        const QPixmap desktop = screen->grabWindow(0);
        if (!desktop.isNull())
            desktop.save(QDir(qEnvironmentVariable("MORAVEL_SHOT_DIR")).filePath(QStringLiteral("windows-cascade.png")));
    }
}

} // namespace
