/*
 * Tests the lookup of a position and country code by time zone name, with the table that comes
 * with the kit and with small tables built here. An unknown name given directly yields the zero
 * coordinate, while a failed lookup of the system's own zone yields (-188, -366). Tests of the
 * latter set the TZ variable for their duration, so the result does not depend on the machine.
 */
#include "GeoSourceTimeZones.h"

#include "GeoLocationCoordinate2D.h"
#include "OutputCapture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace timeZonesTests {

// Points the system time zone at a name for the test's lifetime.
class SystemTimeZoneScope
{
public:
    explicit SystemTimeZoneScope(const char *name)
        : _saved(qgetenv("TZ"))
    {
        qputenv("TZ", name);
        // The C library keeps its own copy of the zone settings and reads TZ again on this call.
        tzset();
    }
    ~SystemTimeZoneScope()
    {
        // Runs at the end of the scope even when an ASSERT leaves the test early.
        qputenv("TZ", _saved);
        tzset();
    }

private:
    QByteArray _saved;
};

// Wraps rows in the shared, read-only form the constructor takes, so a test can supply its own
// table.
GeoSourceTimeZones::Table table(const QVariantList &rows)
{
    return std::make_shared<const QVariantList>(rows);
}

TEST(GeoSourceTimeZonesTests, KitTableHoldsTheZonesOfTzdata)
{
    const GeoSourceTimeZones zones;
    ASSERT_TRUE(zones.timeZonesTable());
    EXPECT_GT(zones.timeZonesTable()->size(), 300);
    // One table per process.
    EXPECT_EQ(GeoSourceTimeZones().timeZonesTable(), zones.timeZonesTable());

    // Berlin is listed at 52°30' north and 13°22' east. 22/60 has no finite decimal form, hence
    // the tolerance.
    const CLLocationCoordinate2D berlin = zones.systemGeoLocationForTimeZoneName(QStringLiteral("Europe/Berlin"));
    EXPECT_NEAR(berlin.latitude, 52.5, 1e-6);
    EXPECT_NEAR(berlin.longitude, 13.366667, 1e-6);
    EXPECT_EQ(zones.systemCountryCodeForTimeZoneName(QStringLiteral("Europe/Berlin")), QStringLiteral("DE"));
    // Southern and western positions are negative.
    const CLLocationCoordinate2D santiago = zones.systemGeoLocationForTimeZoneName(QStringLiteral("America/Santiago"));
    EXPECT_LT(santiago.latitude, -33);
    EXPECT_LT(santiago.longitude, -70);

    // An unknown name gives zero here and a null country code, so a caller can tell it from a
    // found row by the code.
    EXPECT_EQ(zones.systemGeoLocationForTimeZoneName(QStringLiteral("Europe/Atlantis")), GeoLocationCoordinate2DZero);
    EXPECT_TRUE(zones.systemCountryCodeForTimeZoneName(QStringLiteral("Europe/Atlantis")).isNull());
    // Names compare exactly.
    EXPECT_TRUE(zones.systemCountryCodeForTimeZoneName(QStringLiteral("europe/berlin")).isNull());
}

TEST(GeoSourceTimeZonesTests, FirstRowOfANameWinsAndTextsReadAsNumbers)
{
    // A row holds latitude, longitude, a value left null here, the name and the country code. The
    // one-element row and the plain string stand at both ends to show that malformed entries are
    // passed over without hiding the good ones.
    const GeoSourceTimeZones zones(table({
        QVariantList{QStringLiteral("not a row")},
        QVariantList{1.0, 2.0, QString(), QStringLiteral("Test/Short")},
        QVariantList{QStringLiteral("52.5"), QStringLiteral("-13.25"), QString(), QStringLiteral("Test/Twice"),
                     QStringLiteral("AA")},
        QVariantList{10.0, 20.0, QString(), QStringLiteral("Test/Twice"), QStringLiteral("BB")},
        QVariantList{qint64(7), qint64(8), QString(), QStringLiteral("Test/Integers"), QStringLiteral("CC")},
        QStringLiteral("not a list"),
    }));
    // The texts "52.5" and "-13.25" are read as numbers, and the later row with 10, 20 and BB is
    // ignored.
    EXPECT_EQ(zones.systemGeoLocationForTimeZoneName(QStringLiteral("Test/Twice")), CLLocationCoordinate2DMake(52.5, -13.25));
    EXPECT_EQ(zones.systemCountryCodeForTimeZoneName(QStringLiteral("Test/Twice")), QStringLiteral("AA"));
    EXPECT_EQ(zones.systemGeoLocationForTimeZoneName(QStringLiteral("Test/Integers")), CLLocationCoordinate2DMake(7, 8));
    // A row without a country code is not read.
    EXPECT_EQ(zones.systemGeoLocationForTimeZoneName(QStringLiteral("Test/Short")), GeoLocationCoordinate2DZero);
    EXPECT_TRUE(zones.systemCountryCodeForTimeZoneName(QStringLiteral("Test/Short")).isNull());
}

TEST(GeoSourceTimeZonesTests, DefaultTimeZoneIsLookedUpAndTraced)
{
    const SystemTimeZoneScope zone("Europe/Berlin");
    // Stops the test if Qt has not taken up the changed variable, since the checks below would
    // then concern another zone.
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
    const GeoSourceTimeZones zones;
    CLLocationCoordinate2D coordinate;
    // Has to be in place before the lookup, which writes the zone's name to standard error.
    OutputCapture capture;
    coordinate = zones.geoLocationCoordinateForDefaultTimeZone();
    EXPECT_TRUE(capture.standardError().contains("NSTimeZone Europe/Berlin"));
    EXPECT_NEAR(coordinate.latitude, 52.5, 1e-6);
    EXPECT_EQ(zones.countryCodeForDefaultTimeZone(), QStringLiteral("DE"));
}

TEST(GeoSourceTimeZonesTests, NothingFoundWithoutTableOrRow)
{
    const SystemTimeZoneScope zone("Europe/Berlin");
    // An explicit null means no table, whereas the default constructor brings the kit's own.
    const GeoSourceTimeZones missing(nullptr);
    EXPECT_FALSE(missing.timeZonesTable());
    // Both numbers lie outside the ranges of latitude (-90 to 90) and longitude (-180 to 180), so
    // the answer cannot be mistaken for a place.
    EXPECT_EQ(missing.geoLocationCoordinateForDefaultTimeZone(), CLLocationCoordinate2DMake(-188, -366));
    EXPECT_TRUE(missing.countryCodeForDefaultTimeZone().isNull());

    // A row that stores the no-coordinate value approximately is answered as exactly that value.
    const GeoSourceTimeZones marker(table({QVariantList{-188.000001, -366.0, QString(), QStringLiteral("Europe/Berlin"),
                                                        QStringLiteral("DE")}}));
    const CLLocationCoordinate2D coordinate = marker.geoLocationCoordinateForDefaultTimeZone();
    // The stored -188.000001 is off by a millionth and comes back as -188 itself, so callers can
    // test for the value with plain equality.
    EXPECT_EQ(coordinate.latitude, -188);
    EXPECT_EQ(coordinate.longitude, -366);
}

} // namespace timeZonesTests
