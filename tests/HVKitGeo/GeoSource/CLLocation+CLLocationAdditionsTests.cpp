/*
 * Covers the helpers around a location: its text form in both directions, the tests on accuracy,
 * altitude, age and equality, and the region spanned by several locations. Writing and reading
 * share a comma separated form whose component names can be given, and reading answers an empty
 * optional where no usable coordinate comes out. The last test checks that the projection classes
 * share one object, which depends on the pixel projection being asked first.
 */
#include "CLLocation+CLLocationAdditions.h"
#include "GeoLocationPixelProjection.h"
#include "GeoLocationRegion.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using namespace CLLocationAdditions;
using platform::Date;

// Fixed in UTC, so the expected time text does not depend on the time zone of the machine.
const Date march5 = Date::fromDateTime(QDateTime(QDate(2015, 3, 5), QTime(12, 0), QTimeZone::utc()));

TEST(CLLocationAdditionsTests, TextFormWritesNamedComponents)
{
    const platform::Location full = locationWithCoordinate2D({48.1, 11.5}, 520, march5);
    EXPECT_EQ(asString(full), QStringLiteral("48.10000, 11.50000, 520.00000, 2015-03-05T12:00:00Z"));
    // An altitude of exactly 0 is written as a bare 0, without the five decimals of other values.
    EXPECT_EQ(asString(locationWithCoordinate2D({48.1, 11.5}, 0, march5)),
              QStringLiteral("48.10000, 11.50000, 0, 2015-03-05T12:00:00Z"));
    EXPECT_EQ(asString(locationWithCoordinate2D({48.1, 11.5}, 520.0)), QStringLiteral("48.10000, 11.50000, 520.00000"));
    // The names are trimmed and the values follow the order of the list. Speed has no value here
    // and is left out together with its comma, so five names give four values.
    EXPECT_EQ(asStringWithComponents(full, QStringLiteral(" lon , lat,horizontalAccuracy,verticalAccuracy,speed")),
              QStringLiteral("11.50000, 48.10000, 70.00000, 12.00000"));
    // Times before 1970 are left out.
    EXPECT_EQ(asStringWithComponents(locationWithCoordinate2D({1, 2}, Date::fromTimeIntervalSince1970(-5)),
                                     QStringLiteral("lat,time")),
              QStringLiteral("1.00000"));
}

TEST(CLLocationAdditionsTests, TextFormReadsWhatItCan)
{
    const std::optional<platform::Location> plain = locationFromString(QStringLiteral("48.1,11.5"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->coordinate(), CLLocationCoordinate2DMake(48.1, 11.5));
    EXPECT_EQ(plain->altitude(), -1);
    EXPECT_EQ(plain->horizontalAccuracy(), -1);
    EXPECT_EQ(plain->verticalAccuracy(), 12);
    EXPECT_FALSE(plain->timestamp());

    const std::optional<platform::Location> full =
        locationFromString(QStringLiteral(" 48.1 , 11.5, 520, 2015-03-05T12:00:00Z"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->altitude(), 520);
    EXPECT_EQ(full->timestamp(), march5);

    // Latitude 0 is refused like one of 86, a lone number, a longitude of 200 and text that is no
    // number.
    EXPECT_FALSE(locationFromString(QStringLiteral("0,11.5")));
    EXPECT_FALSE(locationFromString(QStringLiteral("86,11.5")));
    EXPECT_FALSE(locationFromString(QStringLiteral("48.1")));
    EXPECT_FALSE(locationFromString(QStringLiteral("48.1,200")));
    EXPECT_FALSE(locationFromString(QStringLiteral("abc,def")));
    // The third value has no name in the list and is ignored.
    const auto swapped = locationFromString(QStringLiteral("11.5,48.1,3"), QStringLiteral("lon,lat"));
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->coordinate(), CLLocationCoordinate2DMake(48.1, 11.5));
}

TEST(CLLocationAdditionsTests, AccuracyAltitudeAgeAndEquality)
{
    const platform::Location accurate = locationWithCoordinate2DHorizontalAccuracy({48, 11}, 65);
    // A limit of 0 accepts any valid accuracy: 65 passes, while -1 fails further down.
    EXPECT_TRUE(hasAccuracy(accurate, 0));
    EXPECT_FALSE(hasAccuracy(accurate, 50));
    EXPECT_TRUE(hasAccuracy(accurate, platform::LocationAccuracyBest));
    EXPECT_FALSE(hasAccuracy(locationWithCoordinate2DHorizontalAccuracy({48, 11}, -1), 0));
    // An accuracy of 5 is answered as 10.
    EXPECT_EQ(bestAccuracy(locationWithCoordinate2DHorizontalAccuracy({48, 11}, 5)), 10);
    EXPECT_FALSE(hasAltitude(locationWithCoordinate2D({48, 11}, 0.0)));
    // Both 0 and the undefined value count as no altitude, but -3 is a real one, so a test on the
    // sign would not do.
    EXPECT_FALSE(hasAltitude(locationWithCoordinate2D({48, 11}, -9999999.999999)));
    EXPECT_TRUE(hasAltitude(locationWithCoordinate2D({48, 11}, -3.0)));
    EXPECT_TRUE(isBeforePastSeconds(locationWithCoordinate2D({48, 11}, march5), 60));
    // A location without a time answers false, while a time one hour ahead answers true.
    EXPECT_FALSE(isBeforePastSeconds(locationWithCoordinate2D({48, 11}), 60));
    EXPECT_TRUE(isBeforePastSeconds(locationWithCoordinate2D({48, 11}, Date::now().addingTimeInterval(3600)), 60));

    const platform::Location a(CLLocationCoordinate2DMake(48, 11), 500, 10, 5, march5);
    // Differs from the first by about 0.1 m in position, half a metre in altitude, in the
    // accuracies and by having no time, and still counts as equal.
    const platform::Location b(CLLocationCoordinate2DMake(48.000001, 11), 500.5, 12, 6, std::nullopt);
    const platform::Location far(CLLocationCoordinate2DMake(48.001, 11), 500, 10, 5, march5);
    EXPECT_TRUE(isEqualLocation(a, &b));
    EXPECT_TRUE(isEqualLocation(a, &a));
    EXPECT_FALSE(isEqualLocation(a, &far));
    EXPECT_FALSE(isEqualLocation(a, nullptr));
    // A thousandth of a degree of latitude is about 111.2 m; the tolerance leaves room for the
    // earth model.
    EXPECT_NEAR(hv_distanceFromLocation(a, far), 111.2, 0.2);
    EXPECT_EQ(geoLocationCoordinate(a), CLLocationCoordinate2DMake(48, 11));
}

TEST(CLLocationAdditionsTests, RegionOfLocations)
{
    // The centre lies midway between the extremes, (10 + 12) / 2 and (20 + 26) / 2, and the span
    // is their difference, 2 and 6.
    const GeoLocationRegion region = GeoLocationRegionMakeWithLocations(
        {locationWithCoordinate2D({10, 20}, 0.0), locationWithCoordinate2D({12, 26}, 0.0)});
    EXPECT_EQ(region.center, CLLocationCoordinate2DMake(11, 23));
    EXPECT_EQ(region.span, (GeoLocationSpan{2, 6}));
    EXPECT_EQ(GeoLocationRegionMakeWithLocations({}), GeoLocationRegionZero);

    // The zero coordinate is taken for a missing one and reported; only the report matters here,
    // so the region is dropped.
    testing::internal::CaptureStderr();
    GeoLocationRegionMakeWithLocations({locationWithCoordinate2D(GeoLocationCoordinate2DZero, 0.0)});
    const QString reports = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(reports.contains(
        QStringLiteral("GeoLocationCoordinate2DEquals(coordinate, GeoLocationCoordinate2DZero) == 0")))
        << reports.toStdString();
}

TEST(CLLocationAdditionsTests, TheProjectionFamilySharesTheFirstInstance)
{
    // Every caller asks the pixel projection first; the base class then answers the same object.
    GeoLocationPixelProjection &pixel = GeoLocationPixelProjection::sharedInstance();
    EXPECT_EQ(&GeoLocationProjection::sharedInstance(), &pixel);
    EXPECT_EQ(&GeoLocationPixelProjection::sharedInstance(), &pixel);
}

} // namespace
