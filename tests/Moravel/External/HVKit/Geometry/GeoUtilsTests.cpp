/*
 * Checks the record functions with the HV prefix and the static functions of GeoUtils against
 * values that can be worked out by hand, from single points up to rectangles, segments and painter
 * paths. Small builders make points that carry a geographic position, a screen position or both,
 * and the tests feed these to the functions and compare the returned records. Much of what is
 * pinned down concerns missing data: the pair -366, -188 stands for no position, an x or altitude
 * of 0 often for no value, and 9999999.999999 for no distance. The tests share no mutable state,
 * so they can run in any order.
 */
#include "GeoUtils.h"

#include "HVShape.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// NaN compares false with everything, itself included, so it fails range tests and cannot be
// checked with EXPECT_EQ; the tests use std::isnan on results instead.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Leaves x and y at 0, which several functions read as no screen position. The altitude is set
// afterwards because HVMakeGeoPoint takes no altitude, and the default 0 counts as unknown in the
// altitude tests below.
GeoPoint wgs(double lon, double lat, double alt = 0)
{
    GeoPoint point = HVMakeGeoPoint(0, 0, lon, lat);
    point.alt = alt;
    return point;
}

// Carries the sentinel pair instead of a longitude and latitude, which sends functions that handle
// both kinds of point down their screen branch.
GeoPoint screen(double x, double y)
{
    return HVMakeGeoPoint(x, y, HVGeoZeroLongitude, HVGeoZeroLatitude);
}

// A point with a screen position only and no position at all (not even the sentinel pair, which
// the unsharp comparison treats as "missing": two such points are always equal).
GeoPoint screenOnly(double x, double y)
{
    return HVMakeGeoPoint(x, y, NaN, NaN);
}

// Takes the corners as given, without sorting. The tests for inverted rects depend on this:
// geoRect(9, 47, 8, 48) really has its botLeft to the right of its topRight.
GeoRect geoRect(double lon1, double lat1, double lon2, double lat2)
{
    return {wgs(lon1, lat1), wgs(lon2, lat2)};
}

GeoRect screenRect(double x1, double y1, double x2, double y2)
{
    return {screen(x1, y1), screen(x2, y2)};
}

// The tolerance is absolute and applies to x and y separately. Calls whose result passes through a
// single-precision value widen it to 1e-6, since 1e-9 is finer than a float can resolve at these
// magnitudes.
void expectPoint(CGPoint actual, double x, double y, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

// Allows a few units in the last place per component, so an expected 0 has to come out as
// practically exactly 0. Origin and size are compared one by one so that a failure names the
// component.
void expectRect(const CGRect &actual, double x, double y, double width, double height)
{
    EXPECT_DOUBLE_EQ(actual.origin.x, x);
    EXPECT_DOUBLE_EQ(actual.origin.y, y);
    EXPECT_DOUBLE_EQ(actual.size.width, width);
    EXPECT_DOUBLE_EQ(actual.size.height, height);
}

} // namespace

// ---- Records, predicates and record functions ----

TEST(GeoUtilsRecords, ZeroPointsAreRecognisedExactly)
{
    // The zero test looks at less than operator== does: the corner of the zero rect passes it
    // here, yet compares unequal to HVZeroGeoPoint at the end of this test. Replacing the
    // predicate with a comparison against HVZeroGeoPoint would therefore change results.
    EXPECT_TRUE(HVIsZeroGeoPoint(HVZeroGeoPoint));
    EXPECT_TRUE(HVIsZeroGeoPoint(HVZeroGeoRect.botLeft));
    EXPECT_TRUE(HVIsZeroGeoPoint(HVZeroGeoRange.geoLocation));
    // The sentinel pair with screen coordinates is neither zero nor valid.
    GeoPoint shifted = HVZeroGeoPoint;
    shifted.x = 5;
    EXPECT_FALSE(HVIsZeroGeoPoint(shifted));
    EXPECT_FALSE(HVIsValidGeoPoint(shifted));
    // Corners of the zero rect are zero points but not the full zero point.
    EXPECT_NE(HVZeroGeoRect.botLeft, HVZeroGeoPoint);
}

TEST(GeoUtilsRecords, ValidityOfPoints)
{
    struct Case
    {
        double lon, lat;
        bool valid, validWGS;
    };
    // The two predicates answer different questions, and neither implies the other.
    // HVIsValidGeoPoint asks whether a position is present, so a 0 in either coordinate fails
    // while 500, 100 passes. HVIsValidWGSGeoPoint asks whether the coordinates lie within ±180 and
    // ±90, so 8.5, 0 passes while 500, 100 fails. NaN fails both.
    const Case cases[] = {
        {8.5, 47.3, true, true},
        {8.5, 0, false, true},         // on the equator: no position
        {0, 47.3, false, true},        // on the prime meridian: no position
        {-366.000001, -188, false, false}, // within 1e-5 of the sentinel pair
        {500, 100, true, false},       // no range test for HVIsValidGeoPoint
        {180, 90, true, true},         // bounds included
        {-180, -90, true, true},
        {180.000001, 45, true, false},
        {NaN, 45, false, false},
        {8, NaN, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << ", " << c.lat);
        EXPECT_EQ(HVIsValidGeoPoint(wgs(c.lon, c.lat)), c.valid);
        EXPECT_EQ(HVIsValidWGSGeoPoint(wgs(c.lon, c.lat)), c.validWGS);
    }
}

TEST(GeoUtilsRecords, ValidityOfRects)
{
    EXPECT_TRUE(HVIsValidGeoRect(geoRect(8, 47, 9, 48)));
    EXPECT_FALSE(HVIsValidGeoRect(geoRect(9, 47, 8, 48)));
    // One corner has a position and the other a screen place only. The rect cannot be read as
    // geographic, and it cannot be read as a screen rect either because the first corner's x and y
    // are 0.
    EXPECT_FALSE(HVIsValidGeoRect({wgs(8, 47), screen(10, 10)}));
    // Screen rects: the y order is not tested, but no coordinate may be 0.
    EXPECT_TRUE(HVIsValidGeoRect(screenRect(10, 50, 20, 5)));
    // Here y rises from 5 to 50, so it is the falling x, 20 to 10, that makes the rect invalid.
    EXPECT_FALSE(HVIsValidGeoRect(screenRect(20, 5, 10, 50)));
    EXPECT_FALSE(HVIsValidGeoRect(screenRect(0, 5, 10, 50)));
    EXPECT_FALSE(HVIsValidGeoRect(HVZeroGeoRect));
}

TEST(GeoUtilsRecords, ContainmentIsInclusiveAndFallsBackToScreen)
{
    const GeoRect rect = geoRect(8, 47, 9, 48);
    EXPECT_TRUE(HVIsGeoPointContainedInGeoRect(wgs(8.5, 47.5), rect));
    EXPECT_TRUE(HVIsGeoPointContainedInGeoRect(wgs(9, 48), rect));
    EXPECT_FALSE(HVIsGeoPointContainedInGeoRect(wgs(9.0001, 48), rect));
    // The zero point has x 0 and y 0, which would lie numerically inside -10 to 10. It is still
    // not contained, because a point without any place must not match a screen rect that happens
    // to span the origin.
    EXPECT_FALSE(HVIsGeoPointContainedInGeoRect(HVZeroGeoPoint, screenRect(-10, -10, 10, 10)));
    EXPECT_TRUE(HVIsGeoPointContainedInGeoRect(screen(10, 5), screenRect(5, 5, 10, 10)));
    EXPECT_FALSE(HVIsGeoPointContainedInGeoRect(screen(11, 5), screenRect(5, 5, 10, 10)));
}

TEST(GeoUtilsRecords, CenterOfRects)
{
    EXPECT_EQ(HVGeoRectGetCenter(HVZeroGeoRect), HVZeroGeoPoint);

    GeoRect rect = geoRect(8, 47, 9, 48);
    rect.botLeft.x = 100;
    rect.botLeft.y = 200;
    rect.topRight.x = 300;
    rect.topRight.y = 600;
    const GeoPoint center = HVGeoRectGetCenter(rect);
    // Each coordinate is the mean of the corners: x (100 + 300) / 2 = 200, y (200 + 600) / 2 =
    // 400, longitude 8.5 and latitude 47.5.
    EXPECT_EQ(center, HVMakeGeoPoint(200, 400, 8.5, 47.5));

    // Without a screen extent (topRight.x 0) x and y stay botLeft's; a screen rect has no position.
    rect.topRight.x = 0;
    EXPECT_EQ(HVGeoRectGetCenter(rect).x, 100);
    EXPECT_EQ(HVGeoRectGetCenter(rect).y, 200);
    const GeoPoint screenCenter = HVGeoRectGetCenter(screenRect(10, 10, 20, 30));
    EXPECT_EQ(screenCenter, HVMakeGeoPoint(15, 20, HVGeoZeroLongitude, HVGeoZeroLatitude));
}

TEST(GeoUtilsRecords, UnionTable)
{
    GeoRect b = geoRect(8, 47, 9, 48);
    b.botLeft.x = 10;
    b.botLeft.y = 20;
    b.topRight.x = 30;
    b.topRight.y = 40;
    // The altitude makes the shortcut visible: a zero first rect hands back b with its 512,
    // whereas a union that is really computed, further down, comes out with altitude 0.
    b.botLeft.alt = 512;

    // A zero first rect gives the second bit for bit.
    EXPECT_EQ(HVUnionGeoRect(HVZeroGeoRect, b), b);

    // A zero second rect is not skipped: sentinel positions, x and y widened to 0.
    const GeoRect withZero = HVUnionGeoRect(b, HVZeroGeoRect);
    // The union is not symmetric. A plain minimum and maximum would give longitudes -366 and 9,
    // but as soon as the second rect lacks a position both corners get the sentinel pair. The
    // screen part is still combined by minimum and maximum: x runs from min(10, 0) = 0 to max(30,
    // 0) = 30. Callers that accumulate a union must pass the possibly zero rect first.
    EXPECT_EQ(withZero.botLeft.lon, HVGeoZeroLongitude);
    EXPECT_EQ(withZero.botLeft.lat, HVGeoZeroLatitude);
    EXPECT_EQ(withZero.topRight.lon, HVGeoZeroLongitude);
    EXPECT_EQ(withZero.topRight.lat, HVGeoZeroLatitude);
    EXPECT_EQ(withZero.botLeft.x, 0);
    EXPECT_EQ(withZero.botLeft.y, 0);
    EXPECT_EQ(withZero.topRight.x, 30);
    EXPECT_EQ(withZero.topRight.y, 40);

    // Corners in the wrong order still give botLeft below and left of topRight; only x, y, lon
    // and lat are carried over.
    const GeoRect swapped{b.topRight, b.botLeft};
    // All four corners take part in the extremes. The longitudes 9, 8, 7.5 and 8.5 give 7.5 to 9,
    // and the latitudes 48, 47, 47.5 and 48.5 give 47 to 48.5, so the swapped corners of the first
    // rect do no harm.
    const GeoRect other = geoRect(7.5, 47.5, 8.5, 48.5);
    const GeoRect both = HVUnionGeoRect(swapped, other);
    EXPECT_EQ(both.botLeft.lon, 7.5);
    EXPECT_EQ(both.botLeft.lat, 47);
    EXPECT_EQ(both.topRight.lon, 9);
    EXPECT_EQ(both.topRight.lat, 48.5);
    EXPECT_EQ(both.botLeft.x, 0); // other has no screen position
    EXPECT_EQ(both.topRight.x, 30);
    EXPECT_EQ(both.botLeft.alt, 0);
    // The computed corners start from cleared records: weightCount and distance are 0, not the 1
    // and -9999999.999999 that a capped corner carries in the next test.
    EXPECT_EQ(both.botLeft.weightCount, 0u);
    EXPECT_EQ(both.botLeft.distance, 0);
}

TEST(GeoUtilsRecords, CappingTable)
{
    // A valid rect reaching latitude 89 stays as it is.
    const GeoRect high = geoRect(8, 47, 9, 89);
    EXPECT_EQ(HVCappedGeoRect(high), high);
    EXPECT_EQ(HVCappedGeoRect(HVZeroGeoRect), HVZeroGeoRect);

    // Latitude 95 is outside the world, so the corner is pulled back to 85.051125 and not to 90.
    // Capping is therefore not monotone: 89 stays 89, while 95 ends up below it. Do not assume
    // that a capped rect stays within 85.051125.
    GeoRect beyond = geoRect(8, 47, 9, 95);
    // These two values show that a clamped corner is built anew and not edited in place: its x of
    // 700 returns to 0, while the untouched botLeft equals the input.
    beyond.topRight.x = 700;
    beyond.topRight.alt = 33;
    const GeoRect capped = HVCappedGeoRect(beyond);
    EXPECT_EQ(capped.botLeft, beyond.botLeft);
    EXPECT_EQ(capped.topRight, HVMakeGeoPoint(0, 0, 9, 85.051125));
    EXPECT_EQ(capped.topRight.weightCount, 1u);
    EXPECT_EQ(capped.topRight.distance, -9999999.999999);
    EXPECT_EQ(capped.topRight.course, -1);
    EXPECT_EQ(capped.topRight.speed, -1);

    // Both corners outside the world; a zero corner stays as it is; NaN stays NaN.
    const GeoRect far = HVCappedGeoRect(geoRect(-200, -95, 200, 95));
    EXPECT_EQ(far.botLeft.lon, -180);
    EXPECT_EQ(far.botLeft.lat, -85.051125);
    EXPECT_EQ(far.topRight.lon, 180);
    EXPECT_EQ(far.topRight.lat, 85.051125);
    // The sentinel longitude -366 is less than -180, but clamping it would turn a missing position
    // into a real one at the edge of the world. The zero corner has to be recognised before the
    // range is applied; the other corner is still capped from 190 to 180.
    const GeoRect halfZero = HVCappedGeoRect({HVZeroGeoRect.botLeft, wgs(190, 10)});
    EXPECT_EQ(halfZero.botLeft, HVZeroGeoRect.botLeft);
    EXPECT_EQ(halfZero.topRight.lon, 180);
    const GeoRect notANumber = HVCappedGeoRect({wgs(8, 47), wgs(NaN, 10)});
    EXPECT_TRUE(std::isnan(notANumber.topRight.lon));
    EXPECT_EQ(notANumber.topRight.lat, 10);
}

TEST(GeoUtilsRecords, RectWithTwoPoints)
{
    EXPECT_EQ(HVMakeGeoRectWithGeoPoints(HVZeroGeoPoint, HVZeroGeoPoint), HVZeroGeoRect);

    GeoPoint p = wgs(9, 48, 400);
    p.x = 50;
    p.y = 60;
    p.time = 12;
    // With one zero point the other is copied whole to both corners, including its altitude 400
    // and time 12. Two real points, below, give computed corners in which altitude and time are 0.
    const GeoRect single = HVMakeGeoRectWithGeoPoints(HVZeroGeoPoint, p);
    EXPECT_EQ(single.botLeft, p);
    EXPECT_EQ(single.topRight, p);

    // One x of 0 drops all screen coordinates while the positions still span both points.
    const GeoRect spanned = HVMakeGeoRectWithGeoPoints(p, wgs(8, 49));
    EXPECT_EQ(spanned.botLeft.x, 0);
    EXPECT_EQ(spanned.topRight.y, 0);
    EXPECT_EQ(spanned.botLeft.lon, 8);
    EXPECT_EQ(spanned.botLeft.lat, 48);
    EXPECT_EQ(spanned.topRight.lon, 9);
    EXPECT_EQ(spanned.topRight.lat, 49);
    EXPECT_EQ(spanned.botLeft.alt, 0);
    EXPECT_EQ(spanned.topRight.time, 0);

    // Without positions the corners come from the screen extremes: x from min(30, 10) = 10 to 30,
    // y from 5 to 20. Inside this test the variable hides the helper function of the same name.
    const GeoRect screenOnly = HVMakeGeoRectWithGeoPoints(screen(30, 5), screen(10, 20));
    EXPECT_EQ(screenOnly.botLeft.x, 10);
    EXPECT_EQ(screenOnly.botLeft.y, 5);
    EXPECT_EQ(screenOnly.topRight.x, 30);
    EXPECT_EQ(screenOnly.topRight.y, 20);
    EXPECT_EQ(screenOnly.botLeft.lon, HVGeoZeroLongitude);
}

TEST(GeoUtilsRecords, ScreenRectAndLogTexts)
{
    GeoRect rect = screenRect(30, 40, 10, 5);
    // The origin is the smaller x and y and the size the absolute difference, 30 - 10 = 20 and 40
    // - 5 = 35, so corners in the wrong order do not lead to a negative size.
    expectRect(HVScreenRectFromGeoRect(rect), 10, 5, 20, 35);

    const GeoRect swapped{wgs(9.5, 48.25), wgs(8, 47)};
    // The text puts the smaller longitude and latitude first even though the rect was built the
    // other way round. Longitude precedes latitude and each number has six decimals; anything that
    // parses this text depends on that order.
    EXPECT_EQ(HVStringFromGeoRect(swapped), QStringLiteral("8.000000,47.000000,9.500000,48.250000"));
    GeoPoint p = wgs(8.5, -47.25, 512.5);
    p.x = 1;
    p.y = 2;
    EXPECT_EQ(HVStringFromGeoPoint(p), QStringLiteral("{{1.000000, 2.000000}, {8.500000, -47.250000}, 512.500000}"));
}

TEST(GeoUtilsRecords, RangeConstructionAndExtension)
{
    const GeoPoint where = wgs(8, 47);
    // The flag decides which index field is filled: true sets edge, false sets segment, and the
    // other one becomes NSNotFound. The range covers the index itself with length 1.
    const GeoRange edge = HVMakeGeoRangeWithLocationAtIndex(where, 7, true);
    EXPECT_EQ(edge.range, NSMakeRange(7, 1));
    EXPECT_EQ(edge.edge, 7u);
    EXPECT_EQ(edge.segment, NSNotFound);
    EXPECT_EQ(edge.geoLocation, where);
    const GeoRange segment = HVMakeGeoRangeWithLocationAtIndex(where, 7, false);
    EXPECT_EQ(segment.segment, 7u);
    EXPECT_EQ(segment.edge, NSNotFound);

    GeoRange range = HVMakeGeoRangeWithLocationAtIndex(where, 3, true);
    // The range now covers the indexes 3 and 4. Extending it to 9 gives 3 to 9, which is length 7;
    // extending it down to 1 gives 1 to 4, which is length 4. The location passed in replaces the
    // old one, and the flag decides anew between edge and segment.
    range.range = NSMakeRange(3, 2);
    const GeoPoint there = wgs(9, 48);
    const GeoRange extended = HVExtendGeoRangeWithLocationAtIndex(range, 9, false, there);
    EXPECT_EQ(extended.range, NSMakeRange(3, 7));
    EXPECT_EQ(extended.geoLocation, there);
    EXPECT_EQ(extended.segment, 9u);
    EXPECT_EQ(extended.edge, NSNotFound);
    const GeoRange asEdge = HVExtendGeoRangeWithLocationAtIndex(range, 1, true, there);
    EXPECT_EQ(asEdge.range, NSMakeRange(1, 4));
    EXPECT_EQ(asEdge.edge, 1u);
    EXPECT_EQ(asEdge.segment, NSNotFound);

    // An empty range starts anew; HVExtendGeoRangeToIndex keeps location and indexes.
    EXPECT_EQ(HVExtendGeoRangeWithLocationAtIndex(HVZeroGeoRange, 4, true, there),
              HVMakeGeoRangeWithLocationAtIndex(there, 4, true));
    const GeoRange widened = HVExtendGeoRangeToIndex(range, 0);
    EXPECT_EQ(widened.range, NSMakeRange(0, 5));
    EXPECT_EQ(widened.geoLocation, where);
    EXPECT_EQ(widened.edge, 3u);
}

TEST(GeoUtilsRecords, ExtendingAnEmptyRangeRaises)
{
    // HVExtendGeoRangeToIndex receives no location, so it has nothing to start an empty range with
    // and raises, unlike the variant with a location tested above. FAIL leaves the test if the
    // call returns normally. The reason text is checked because the exception type alone would not
    // tell which assertion fired.
    try {
        HVExtendGeoRangeToIndex(HVZeroGeoRange, 3);
        FAIL() << "no exception";
    } catch (const platform::InternalInconsistencyException &exception) {
        EXPECT_TRUE(exception.reason().contains(QStringLiteral("#ensure failed for HVIsEmptyGeoRange(geoRange) == 0")))
            << exception.reason().toStdString();
    }
}

TEST(GeoUtilsRecords, RangeUnionEqualityAndIntersection)
{
    GeoRange a = HVMakeGeoRangeWithLocationAtIndex(wgs(8, 47), 2, true);
    // The range covers 2 to 4 and b covers 8. The union spans 2 to 8, length 7, including the gap
    // 5 to 7 that belongs to neither. Since two ranges share no single location, edge or segment,
    // the result has none of them.
    a.range = NSMakeRange(2, 3);
    GeoRange b = HVMakeGeoRangeWithLocationAtIndex(wgs(9, 48), 8, false);

    const GeoRange both = HVUnionGeoRange(a, b);
    EXPECT_EQ(both.range, NSMakeRange(2, 7));
    EXPECT_TRUE(HVIsZeroGeoPoint(both.geoLocation));
    EXPECT_EQ(both.segment, NSNotFound);
    EXPECT_EQ(both.edge, NSNotFound);
    EXPECT_EQ(HVUnionGeoRange(a, HVZeroGeoRange), a);
    EXPECT_EQ(HVUnionGeoRange(HVZeroGeoRange, b), b);

    // Positions are compared with a tolerance of about 1e-5 degrees and altitude is ignored. An
    // offset of 0.000009 is still equal; adding 0.000002 makes 0.000011, which is not. Range,
    // segment and edge are not given such slack: a different segment alone breaks equality.
    GeoRange near = a;
    near.geoLocation.lat += 0.000009;
    near.geoLocation.alt = 100;
    EXPECT_TRUE(HVIsEqualGeoRange(a, near));
    near.geoLocation.lat += 0.000002;
    EXPECT_FALSE(HVIsEqualGeoRange(a, near));
    GeoRange otherSegment = a;
    otherSegment.segment = 4;
    EXPECT_FALSE(HVIsEqualGeoRange(a, otherSegment));

    // The first range ends with index 4, so a range starting at 5 merely touches it and does not
    // intersect. One starting at 4 shares an index and does.
    GeoRange touching = b;
    touching.range = NSMakeRange(5, 1);
    EXPECT_FALSE(HVIsIntersectingGeoRange(a, touching));
    touching.range = NSMakeRange(4, 1);
    EXPECT_TRUE(HVIsIntersectingGeoRange(a, touching));
    EXPECT_FALSE(HVIsIntersectingGeoRange(a, HVZeroGeoRange));
}

// ---- Planar points, lines and rectangles ----

TEST(GeoUtilsPlanar, NearestEdgeOfRect)
{
    // The results number the sides 0 for x = 0, 1 for y = 0, 2 for x = 10 and 3 for y = 10. Point
    // (9, 8) is 1 from side 2 and 2 from side 3, which gives 2. Ties depend on the order of the
    // tests in the function: side 1 wins at the centre, where all four are 5 away, and at (9, 9)
    // and (1, 9) side 3 wins over the vertical side.
    const CGRect rect = CGRectMake(0, 0, 10, 10);
    struct Case
    {
        CGPoint point;
        unsigned edge;
    };
    const Case cases[] = {
        {{9, 8}, 2}, {{8, 9}, 3}, {{9, 9}, 3}, {{5, 5}, 1}, {{1, 2}, 0}, {{2, 1}, 1}, {{1, 9}, 3}, {{9, 1}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(GeoUtils::nearestEdgeForRect(rect, c.point), c.edge);
    }
}

TEST(GeoUtilsPlanar, RectContainmentAndMaking)
{
    const CGRect outer = CGRectMake(0, 0, 10, 10);
    // The lower sides are inclusive and the upper ones exclusive: a rect may share the corner (0,
    // 0), but one reaching x = 10 or y = 10 is not contained. By this rule a rect does not contain
    // itself.
    EXPECT_TRUE(GeoUtils::containsRect(outer, CGRectMake(0, 0, 5, 5)));
    EXPECT_FALSE(GeoUtils::containsRect(outer, CGRectMake(5, 5, 5, 2)));
    EXPECT_FALSE(GeoUtils::containsRect(outer, CGRectMake(5, 5, 2, 5)));

    // The box of rect and point spans 0 to 15 and -5 to 10. The margin of 1 is added on every
    // side, so the origin moves to (-1, -6) and both sizes grow from 15 to 17.
    expectRect(GeoUtils::makeRectFromRect(CGRectMake(0, 0, 10, 10), CGPoint{15, -5}, 1), -1, -6, 17, 17);
    expectRect(GeoUtils::makeRectFromRect(CGRectMake(0, 0, 10, 10), CGPoint{5, 5}, 0), 0, 0, 10, 10);
    expectRect(GeoUtils::makeRectFromPoint({10, 2}, {4, 8}, 2), 2, 0, 10, 10);
    // A negative margin shrinks the box: 4 to 10 becomes 5 to 9, and 2 to 8 becomes 3 to 7.
    expectRect(GeoUtils::makeRectFromPoint({10, 2}, {4, 8}, -1), 5, 3, 4, 4);
    // An empty rect stands for the other; two empty rects give the first grown.
    expectRect(GeoUtils::makeRectFromRect(CGRectMake(0, 0, 10, 10), CGRectMake(20, 20, 0, 5), 0), 0, 0, 10, 10);
    // A rect counts as empty when one of its sizes is 0, so the height of 5 does not save it.
    // Otherwise its origin (20, 20) would stretch the result to 20.
    expectRect(GeoUtils::makeRectFromRect(CGRectMake(20, 20, 0, 5), CGRectMake(0, 0, 10, 10), 0), 0, 0, 10, 10);
    expectRect(GeoUtils::makeRectFromRect(CGRectMake(3, 4, 0, 0), CGRectMake(20, 20, 5, 0), 1), 2, 3, 2, 2);
    expectRect(GeoUtils::makeRectFromRect(CGRectMake(0, 0, 2, 2), CGRectMake(5, 6, 1, 1), 0), 0, 0, 6, 7);
}

TEST(GeoUtilsPlanar, BoundingBoxTests)
{
    // Off the line but inside the segment's box counts as on the line.
    EXPECT_TRUE(GeoUtils::isPointOnLineFrom({2, 8}, {0, 0}, {10, 10}));
    // Sides are inclusive and the two corners may come in any order; the first one here is the
    // larger. isWGS84Point, below, accepts even a top left and bottom right pair.
    EXPECT_TRUE(GeoUtils::isPointBetween({10, 0}, {10, 10}, {0, 0}));
    EXPECT_FALSE(GeoUtils::isPointBetween({10.5, 0}, {10, 10}, {0, 0}));
    EXPECT_TRUE(GeoUtils::isWGS84Point({8.5, 47.5}, {9, 47}, {8, 48}));
    EXPECT_FALSE(GeoUtils::isWGS84Point({8.5, 48.5}, {9, 47}, {8, 48}));
}

TEST(GeoUtilsPlanar, NearestPointOnSegment)
{
    const CGPoint notFound = HVNotFoundPoint;
    // Only the x range is tested: a vertical segment finds nothing off its x.
    EXPECT_EQ(GeoUtils::point({6, 5}, {5, 0}, {5, 10}), notFound);
    // The x test passes because 5 equals the segment's x. The foot would lie at y = 20, twice the
    // segment's length, and is held back to the end at y = 10.
    expectPoint(GeoUtils::point({5, 20}, {5, 0}, {5, 10}), 5, 10);
    // The parameter along the segment is a single-precision value.
    expectPoint(GeoUtils::point({3, 4}, {0, 0}, {10, 0}), 3, 0, 1e-6);
    // On the diagonal the foot is the mean of the coordinates, (3 + 4) / 2 = 3.5. In the next case
    // the parameter comes out as -40 / 200 = -0.2 and is raised to 0, which gives the start (10,
    // 0).
    expectPoint(GeoUtils::point({3, 4}, {0, 0}, {10, 10}), 3.5, 3.5, 1e-6);
    expectPoint(GeoUtils::point({10, -4}, {10, 0}, {0, 10}), 10, 0);
    EXPECT_EQ(GeoUtils::point({11, 0}, {0, 0}, {10, 0}), notFound);
    // A segment without length has no direction to project onto, so its own point is returned
    // instead of a division by zero.
    expectPoint(GeoUtils::point({2, 5}, {2, 2}, {2, 2}), 2, 2);
}

TEST(GeoUtilsPlanar, FootPointsAndDistances)
{
    // This function works on the infinite line, so a foot at x = 20 is returned although the
    // segment ends at 10. The functions tested below are limited to the segment and reject the
    // same input.
    expectPoint(GeoUtils::orthognalCrossingPointFor({20, 5}, {0, 0}, {10, 0}), 20, 0);
    expectPoint(GeoUtils::orthognalCrossingPointFor({3, 7}, {0, 0}, {10, 10}), 5, 5);
    // Within 1e-5 of an end, or on a segment without length: that end.
    expectPoint(GeoUtils::orthognalCrossingPointFor({10.000001, 3}, {0, 0}, {10, 3}), 10, 3);
    expectPoint(GeoUtils::orthognalCrossingPointFor({7, 7}, {1, 1}, {1.000001, 1}), 1, 1);

    // The absence of a foot is reported in three ways that callers must keep apart: CGPointZero
    // here, HVNotFoundPoint from GeoUtils::point, and 9999999.999999 from the distance function.
    EXPECT_EQ(GeoUtils::nearestPointFrom(CGPoint{20, 5}, CGPoint{0, 0}, CGPoint{10, 0}), CGPointZero);
    expectPoint(GeoUtils::nearestPointFrom(CGPoint{4, 5}, CGPoint{0, 0}, CGPoint{10, 0}), 4, 0);

    EXPECT_EQ(GeoUtils::distanceFromPoint({20, 5}, {0, 0}, {10, 0}), 9999999.999999);
    EXPECT_DOUBLE_EQ(GeoUtils::distanceFromPoint({4, 3}, {0, 0}, {10, 0}), 3);
    // The foot of (3, 7) is (5, 5), so the distance is the root of 4 + 4. In the next case both
    // ends coincide and the plain distance to them remains: offsets 3 and 4 give 5.
    EXPECT_DOUBLE_EQ(GeoUtils::distanceFromPoint({3, 7}, {0, 0}, {10, 10}), std::sqrt(8.0));
    EXPECT_DOUBLE_EQ(GeoUtils::distanceFromPoint({4, 5}, {1, 1}, {1, 1}), 5);
}

TEST(GeoUtilsPlanar, AnglesAndBaseVector)
{
    struct Case
    {
        CGPoint to;
        bool flipped;
        double angle;
    };
    // Angles run clockwise from the positive y axis through the full circle. The flag mirrors y
    // for screens whose y grows downwards, so (0, 1) turns from 0 into 180 and (1, 1) from 45 into
    // 135.
    const Case cases[] = {
        {{0, 1}, false, 0}, {{1, 0}, false, 90}, {{0, -1}, false, 180}, {{-1, 0}, false, 270},
        {{1, 1}, false, 45}, {{0, 1}, true, 180}, {{1, 1}, true, 135},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << ", " << c.to.y << (c.flipped ? " flipped" : ""));
        EXPECT_NEAR(GeoUtils::angleToNorthFromPoint({0, 0}, c.to, c.flipped), c.angle, 1e-9);
    }
    // Two equal points have no direction, and the result is NaN. The geographic counterpart,
    // tested further down, returns 0 for a zero point, so callers of this planar form have to test
    // for NaN themselves.
    EXPECT_TRUE(std::isnan(GeoUtils::angleToNorthFromPoint({3, 3}, {3, 3}, false)));

    EXPECT_NEAR(GeoUtils::angleBetweenVectorsFrom({0, 0}, {1, 0}, {0, 1}), 90, 1e-9);
    // The angle runs counterclockwise from the first vector to the second and covers the full
    // circle. The downward vector therefore gives 270 and not 90; swapping the two arguments
    // changes the result.
    EXPECT_NEAR(GeoUtils::angleBetweenVectorsFrom({0, 0}, {1, 0}, {0, -1}), 270, 1e-9);
    EXPECT_NEAR(GeoUtils::angleBetweenVectorsFrom({1, 1}, {2, 1}, {0, 1}), 180, 1e-9);
    // Parallel vectors whose cosine rounds just above 1 still give an angle.
    EXPECT_NEAR(GeoUtils::angleBetweenVectorsFrom({0, 0}, {0.3, 0.7}, {0.3 * 3, 0.7 * 3}), 0, 1e-6);

    // The result is a point, not a vector: the start moved along the axis with the larger
    // difference. From (1, 1) to (-4, 2) the differences are -5 and 1, so x goes to -4 and y stays
    // 1. Equal differences, as here, favour x.
    EXPECT_EQ(GeoUtils::baseVectorFrom({0, 0}, {3, 3}), (CGPoint{3, 0}));
    EXPECT_EQ(GeoUtils::baseVectorFrom({0, 0}, {1, 3}), (CGPoint{0, 3}));
    EXPECT_EQ(GeoUtils::baseVectorFrom({1, 1}, {-4, 2}), (CGPoint{-4, 1}));
}

// ---- Projections and transforms ----

namespace {

// A calibration: screen (0, 0) at lon 8, lat 47 and (1000, 1000) at lon 9, lat 48.
GeoPoint reference(double x, double y, double lon, double lat, double alt = 0)
{
    GeoPoint point = HVMakeGeoPoint(x, y, lon, lat);
    point.alt = alt;
    return point;
}

const GeoPoint gridA = reference(0, 0, 8, 47);
const GeoPoint gridB = reference(1000, 1000, 9, 48);

// Returns the reason of the assertion raised by the call, or an empty string if nothing was
// raised; the contains() checks then fail, as they look for non-empty texts. Other exception types
// are not caught and fail the test through the framework.
template<typename Call>
QString assertionReason(Call call)
{
    try {
        call();
    } catch (const platform::InternalInconsistencyException &exception) {
        return exception.reason();
    }
    return QString();
}

} // namespace

TEST(GeoUtilsTransforms, ScreenAndGeographicThroughTwoReferences)
{
    expectPoint(GeoUtils::transformWGS84Point({8.5, 47.25}, gridA, gridB), 500, 250);
    expectPoint(GeoUtils::transformWGS84Point({8.5, 47.25}, GeoRect{gridA, gridB}), 500, 250);

    const GeoPoint back = GeoUtils::transformPointToGeoPointUsingGeoPoint({500, 250}, gridA, gridB);
    EXPECT_EQ(back, HVMakeGeoPoint(500, 250, 8.5, 47.25));
    expectPoint(GeoUtils::transformPointToWGS84UsingGeoPoint({500, 250}, gridA, gridB), 8.5, 47.25);
    // The altitude follows x when both references have one.
    const GeoPoint withAltitude = GeoUtils::transformPointToGeoPointUsingGeoPoint(
        {250, 250}, reference(0, 0, 8, 47, 100), reference(1000, 1000, 9, 48, 500));
    // x 250 is a quarter of the way, so the altitude is 100 + 0.25 * 400 = 200. An altitude of 0
    // means unknown, and interpolating towards it would invent a value; hence the result 0 in the
    // next case.
    EXPECT_DOUBLE_EQ(withAltitude.alt, 200);
    const GeoPoint oneAltitude = GeoUtils::transformPointToGeoPointUsingGeoPoint(
        {250, 250}, reference(0, 0, 8, 47, 100), reference(1000, 1000, 9, 48));
    EXPECT_EQ(oneAltitude.alt, 0);
}

TEST(GeoUtilsTransforms, DegenerateAndInvalidReferences)
{
    // Equal longitudes give every point the first reference's x.
    const GeoPoint sameLon = reference(1000, 1000, 8, 48);
    // The longitudes differ by 0, so there is nothing to divide by and x falls back to the first
    // reference. The y axis is independent of this: latitude 47.5 is halfway and gives 500.
    expectPoint(GeoUtils::transformWGS84Point({8.7, 47.5}, gridA, sameLon), 0, 500);
    // References sharing their x: longitude and altitude are those of the first.
    const GeoPoint sameX = GeoUtils::transformPointToGeoPointUsingGeoPoint(
        {300, 500}, reference(0, 0, 8, 47, 100), reference(0, 1000, 9, 48, 500));
    EXPECT_EQ(sameX.lon, 8);
    EXPECT_DOUBLE_EQ(sameX.lat, 47.5);
    EXPECT_EQ(sameX.alt, 100);

    // A reference outside the WGS ranges: no screen point, no position, but the input's x and y.
    const GeoPoint outside = reference(1000, 1000, 200, 48);
    EXPECT_EQ(GeoUtils::transformWGS84Point({8.5, 47.5}, gridA, outside), CGPointZero);
    const GeoPoint lost = GeoUtils::transformPointToGeoPointUsingGeoPoint({500, 250}, gridA, outside);
    EXPECT_EQ(lost, HVMakeGeoPoint(500, 250, HVGeoZeroLongitude, HVGeoZeroLatitude));
    // The form taking a rect returns the complete zero point when the rect is invalid, so x and y
    // are lost. The form with two references, just above, keeps the 500 and 250 of the input.
    EXPECT_EQ(GeoUtils::transformPointToGeoPointUsingGeoRect({500, 250}, HVZeroGeoRect), HVZeroGeoPoint);

    // A computed position exactly at (0, 0) is no position.
    const GeoPoint origin = GeoUtils::transformPointToGeoPointUsingGeoPoint(
        {50, 50}, reference(0, 0, -1, -1, 100), reference(100, 100, 1, 1, 100));
    EXPECT_EQ(origin, HVMakeGeoPoint(50, 50, HVGeoZeroLongitude, HVGeoZeroLatitude));

    // The references start at y = 10, so the offset has to be removed first: (15 - 10) / 10 = 0.5
    // gives latitude 47.5, and x = 5 of 10 gives longitude 8.5.
    expectPoint(GeoUtils::transformPointToWGS84UsingReference({5, 15}, {0, 10}, {8, 47}, {10, 20}, {9, 48}), 8.5,
                47.5);
}

TEST(GeoUtilsTransforms, LocalGridAndScreenRects)
{
    const GeoRect grid{gridA, gridB};
    // The point's old screen place (1, 2) is overwritten with its place on the grid, 0.25 * 1000
    // and 0.75 * 1000, while the altitude of 40 is kept.
    const GeoPoint moved = GeoUtils::transformGeoPointToLocalGrid(reference(1, 2, 8.25, 47.75, 40), grid);
    EXPECT_DOUBLE_EQ(moved.x, 250);
    EXPECT_DOUBLE_EQ(moved.y, 750);
    EXPECT_EQ(moved.alt, 40);
    EXPECT_EQ(GeoUtils::transformGeoPointToLocalGrid(HVZeroGeoPoint, grid), HVZeroGeoPoint);
    EXPECT_EQ(GeoUtils::transformGeoRectToLocalGrid(HVZeroGeoRect, grid), HVZeroGeoRect);
    EXPECT_EQ(GeoUtils::transformedScreenPointForGeoPoint(HVZeroGeoPoint, grid), CGPointZero);
    EXPECT_EQ(GeoUtils::transformedScreenPointForGeoPoint(wgs(8.5, 47.5), HVZeroGeoRect), CGPointZero);

    // Corners given top right first still give a positive size.
    const GeoRect swapped{wgs(8.75, 47.5), wgs(8.25, 47.25)};
    // The corners land at x 750 and 250 and at y 500 and 250, from which the smaller values and
    // absolute differences are taken.
    expectRect(GeoUtils::transformedScreenRectForGeoRect(swapped, grid), 250, 250, 500, 250);
    EXPECT_EQ(GeoUtils::transformedScreenRectForGeoRect(swapped, HVZeroGeoRect), CGRectZero);
    // Unlike the screen rect above, this conversion treats the corners separately and does not
    // sort them: botLeft keeps the larger x of 750. An inverted input stays inverted.
    const GeoRect local = GeoUtils::transformGeoRectToLocalGrid(swapped, grid);
    EXPECT_DOUBLE_EQ(local.botLeft.x, 750);
    EXPECT_DOUBLE_EQ(local.topRight.y, 250);
}

TEST(GeoUtilsTransforms, ScreenRectToGeoRect)
{
    EXPECT_EQ(GeoUtils::transformRect(CGRectMake(0, 0, 10, 10), HVZeroGeoRect), HVZeroGeoRect);
    // The reversed references form an invalid rect, and the result is the zero rect. The screen
    // rect itself is not at fault.
    EXPECT_EQ(GeoUtils::transformRect(CGRectMake(0, 0, 10, 10), GeoRect{gridB, gridA}), HVZeroGeoRect);

    const GeoRect inside = GeoUtils::transformRect(CGRectMake(250, 500, 500, 250), GeoRect{gridA, gridB});
    EXPECT_EQ(inside.botLeft, HVMakeGeoPoint(250, 500, 8.25, 47.5));
    EXPECT_EQ(inside.topRight, HVMakeGeoPoint(750, 750, 8.75, 47.75));

    // The rect's top converts to latitude 95: clamped to the world and placed on the grid again.
    const GeoRect grid{reference(0, 0, 8, 80), reference(100, 100, 9, 90)};
    // The grid has 10 degrees per 100 units, so the top at y = 150 becomes 80 + 15 = 95. After
    // clamping to 85.051125 the y has to be computed again, (85.051125 - 80) * 10 = 50.51125;
    // keeping 150 would leave a corner whose screen place and position disagree.
    const GeoRect capped = GeoUtils::transformRect(CGRectMake(0, 0, 100, 150), grid);
    EXPECT_EQ(capped.botLeft.lon, 8);
    EXPECT_EQ(capped.botLeft.lat, 80);
    EXPECT_EQ(capped.topRight.lon, 9);
    EXPECT_EQ(capped.topRight.lat, 85.051125);
    EXPECT_DOUBLE_EQ(capped.topRight.x, 100);
    EXPECT_NEAR(capped.topRight.y, 50.51125, 1e-9);
}

TEST(GeoUtilsTransforms, ScaleAndFixedProjections)
{
    const double meters = GeoUtils::distanceWithWGS84ProjectionFor({8, 47}, {9, 48});
    // The scale is metres per screen unit: the distance on the sphere divided by the screen
    // diagonal, the root of 1000² + 1000².
    EXPECT_DOUBLE_EQ(GeoUtils::screenToGeoScaleBetweenGeoPoint(gridA, gridB), meters / std::sqrt(2e6));
    EXPECT_DOUBLE_EQ(GeoUtils::screenToGeoScaleForGeoRect(GeoRect{gridA, gridB}), meters / std::sqrt(2e6));
    // Both points have the screen place (0, 0), so metres are divided by a screen distance of 0
    // and the result is infinite. Zero points and positions that are practically equal give 0
    // instead, so a caller has to expect both values before dividing or multiplying.
    EXPECT_TRUE(std::isinf(GeoUtils::screenToGeoScaleBetweenGeoPoint(wgs(8, 47), wgs(9, 48))));
    EXPECT_EQ(GeoUtils::screenToGeoScaleBetweenGeoPoint(HVZeroGeoPoint, gridB), 0);
    EXPECT_EQ(GeoUtils::screenToGeoScaleBetweenGeoPoint(gridA, reference(5, 5, 8.000001, 47)), 0);
    EXPECT_EQ(GeoUtils::screenToGeoScaleForGeoRect(HVZeroGeoRect), 0);
    EXPECT_DOUBLE_EQ(GeoUtils::distanceBetweenPoint({0, 0}, {1000, 1000}, GeoRect{gridA, gridB}), meters);

    const GeoPoint geocentric = GeoUtils::transformGeoPointToRectangularProjection(wgs(0, 0));
    // Longitude 0 and latitude 0 lie on the X axis, so X is the equatorial radius in kilometres
    // and the other two axes are 0. The result reuses a GeoPoint as a plain triple and must not be
    // passed on as a position.
    EXPECT_DOUBLE_EQ(geocentric.lat, 6378.137);
    EXPECT_NEAR(geocentric.lon, 0, 1e-12);
    EXPECT_NEAR(geocentric.alt, 0, 1e-12);
    EXPECT_EQ(geocentric.weightCount, 1u);
    EXPECT_EQ(geocentric.speed, -1);

    EXPECT_EQ(GeoUtils::transverseToLatitude(0), 0);
    EXPECT_NEAR(GeoUtils::transverseToLatitude(1), 85.0511287798, 1e-9);
    EXPECT_NEAR(GeoUtils::transverseToLatitude(-1), -85.0511287798, 1e-9);
    // The input is meant for -1 to 1, the height of the world map. At 2 the result is twice the
    // value at 1, about 170.1 degrees, whereas the inverse Mercator formula stays below 90; this
    // fixes how inputs beyond the map are continued.
    EXPECT_NEAR(GeoUtils::transverseToLatitude(2), 2 * 85.0511287798, 1e-9);
}

// ---- Distances and bearings ----

namespace {

// Metres per degree of a great circle on the sphere of the distances.
constexpr double metersPerDegree = 6378137 * 3.141592653589793 / 180;

// Degrees of latitude and of longitude (at latitude 47) of a distance in metres on the sphere.
double northDegrees(double meters)
{
    // One degree is about 111319.49 m on this sphere, so 9 m are about 0.0000808 degrees, at every
    // latitude.
    return meters / metersPerDegree;
}

double eastDegrees(double meters)
{
    // Meridians converge, and at latitude 47 a degree of longitude is shorter by cos 47°, about
    // 0.682, or 75920 m. The offsets are therefore right near that latitude and must not be used
    // for points elsewhere.
    return meters / (metersPerDegree * std::cos(47 * 3.141592653589793 / 180));
}

} // namespace

TEST(GeoUtilsDistances, SentinelsAndPlainDistances)
{
    // The points are a little over 1 m apart, yet the distance is exactly 0, because coordinates
    // differing by less than about 1e-5 degrees count as the same position. The same test makes
    // two zero points 0 apart below, while one zero point against a real one gives the sentinel.
    EXPECT_EQ(GeoUtils::distanceBetweenGeoPoint(wgs(8, 47), wgs(8.000009, 47.000009)), 0);
    EXPECT_EQ(GeoUtils::distanceBetweenGeoPoint(HVZeroGeoPoint, wgs(8, 47)), 9999999.999999);
    EXPECT_EQ(GeoUtils::distanceBetweenGeoPoint(wgs(8, 47), HVZeroGeoPoint), 9999999.999999);
    EXPECT_EQ(GeoUtils::distanceBetweenGeoPoint(HVZeroGeoPoint, HVZeroGeoPoint), 0);
    EXPECT_NEAR(GeoUtils::distanceWithWGS84ProjectionFor({0, 0}, {1, 0}), metersPerDegree, 1e-6);
    EXPECT_NEAR(GeoUtils::distanceBetweenGeoPoint(wgs(8, 47), wgs(8, 48)), metersPerDegree, 1e-6);

    // The sketchy distance is the sum of squared differences in degrees, 0.1² = 0.01, without a
    // root or a correction for latitude. It suits comparisons between near points, not metres. The
    // arithmetic one takes the root: 0.3 and 0.4 give 0.5 degrees.
    EXPECT_NEAR(GeoUtils::sketchyDistanceBetweenGeoPoint(wgs(8, 47), wgs(8, 47.1)), 0.01, 1e-12);
    EXPECT_NEAR(GeoUtils::arithmeticDistanceBetweenGeoPoint(wgs(8, 47), wgs(8.3, 47.4)), 0.5, 1e-12);
    EXPECT_EQ(GeoUtils::sketchyDistanceBetweenGeoPoint(wgs(8, 47), HVZeroGeoPoint), 9999999.999999);
    EXPECT_EQ(GeoUtils::arithmeticDistanceBetweenGeoPoint(HVZeroGeoPoint, HVZeroGeoPoint), 0);
}

TEST(GeoUtilsDistances, UnsharpEqualityAtNineAndTenMetres)
{
    struct Case
    {
        GeoPoint a, b;
        bool equal;
        const char *what;
    };
    // The limit is strict: 10 m is not equal. Offsets of 1 µm either side of it show that the
    // limit is resolved far below a millimetre at every latitude.
    const double tenMeters = 10.000001;
    // One micrometre is about 9e-12 degrees, while neighbouring doubles near 47 are about 7e-15
    // apart. The offsets thus survive rounding, which an offset of exactly 10 m might not.
    const double justUnder = 9.999999;
    const GeoPoint base = wgs(8.5, 47);
    const Case cases[] = {
        {base, wgs(8.5, 47 + northDegrees(9)), true, "9 m north"},
        {base, wgs(8.5, 47 + northDegrees(tenMeters)), false, "10 m north"},
        {base, wgs(8.5, 47 + northDegrees(justUnder)), true, "just under 10 m north"},
        {base, wgs(8.5 + eastDegrees(9), 47), true, "9 m east"},
        {base, wgs(8.5 + eastDegrees(tenMeters), 47), false, "10 m east"},
        {base, wgs(8.5 + eastDegrees(justUnder), 47), true, "just under 10 m east"},
        {wgs(8.5, 47.3), wgs(8.5, 47.3 + northDegrees(tenMeters)), false, "10 m north at latitude 47.3"},
        {wgs(8.5, 10), wgs(8.5, 10 + northDegrees(tenMeters)), false, "10 m north at latitude 10"},
        {wgs(8.5, 0.5), wgs(8.5, 0.5 + northDegrees(justUnder)), true, "just under 10 m north at latitude 0.5"},
        // Near the pole 0.0003 degrees of longitude are 5 m, yet beyond the pre-filter.
        {wgs(8.5, 80), wgs(8.5003, 80), false, "0.0003 degrees of longitude"},
        {screenOnly(100, 100), screenOnly(109, 100), true, "9 screen units"},
        {screenOnly(100, 100), screenOnly(100, 110), false, "10 screen units"},
        {screenOnly(100, 100), screenOnly(120, 100), false, "20 screen units"},
        {screen(100, 100), screen(500, 500), true, "screen points carrying the sentinel pair"},
        {HVZeroGeoPoint, base, false, "zero and valid"},
        {HVZeroGeoPoint, HVZeroGeoRect.botLeft, true, "two zero points"},
    };
    // Both orders of the arguments are tried, since a pre-filter or a radius taken from the first
    // point could make the comparison depend on the order.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GeoUtils::unsharpEqualGeoPoint(c.a, c.b), c.equal);
        EXPECT_EQ(GeoUtils::unsharpEqualGeoPoint(c.b, c.a), c.equal);
    }
    const GeoRect rect = geoRect(8, 47, 9, 48);
    // Both corners have to match within the limit: 9 m at one corner passes, 11 m at the other is
    // enough to make the rects differ.
    EXPECT_TRUE(GeoUtils::unsharpEqualGeoRect(rect, geoRect(8, 47 + 9 / metersPerDegree, 9, 48)));
    EXPECT_FALSE(GeoUtils::unsharpEqualGeoRect(rect, geoRect(8, 47, 9, 48 + 11 / metersPerDegree)));
}

TEST(GeoUtilsDistances, FootPointsOnSegments)
{
    GeoPoint start = reference(100, 200, 8, 47, 400);
    GeoPoint end = reference(300, 400, 9, 47, 600);
    // The foot is a quarter along the segment, which gives x = 100 + 0.25 * 200 = 150. Both ends
    // have latitude 47, so y cannot be interpolated and stays at the start's 200 rather than
    // becoming 250. The altitude does not follow the quarter either, which would be 450, but lies
    // close to the mean of 400 and 600.
    const GeoPoint foot = GeoUtils::nearestGeoPointFrom(wgs(8.25, 47.1), start, end);
    EXPECT_DOUBLE_EQ(foot.lon, 8.25);
    EXPECT_DOUBLE_EQ(foot.lat, 47);
    EXPECT_DOUBLE_EQ(foot.x, 150);
    EXPECT_DOUBLE_EQ(foot.y, 200);
    EXPECT_NEAR(foot.alt, 500, 0.01); // close to the mean altitude of the ends
    EXPECT_EQ(foot.weightCount, 1u);
    EXPECT_EQ(foot.distance, -9999999.999999);
    EXPECT_EQ(foot.course, -1);
    EXPECT_EQ(foot.speed, -1);
    end.alt = 0;
    EXPECT_EQ(GeoUtils::nearestGeoPointFrom(wgs(8.25, 47.1), start, end).alt, 0);

    // Beyond the end: no foot, even 1 m from the end point.
    const GeoPoint beyond = wgs(9 + eastDegrees(1), 47);
    EXPECT_EQ(GeoUtils::nearestGeoPointFrom(beyond, start, end), HVZeroGeoPoint);
    EXPECT_EQ(GeoUtils::distanceFromGeoPoint(beyond, start, end), 9999999.999999);
    EXPECT_EQ(GeoUtils::sketchyDistanceFromGeoPoint(beyond, start, end), 9999999.999999);
    EXPECT_EQ(GeoUtils::nearestGeoPointFrom(HVZeroGeoPoint, start, end), HVZeroGeoPoint);
    EXPECT_EQ(GeoUtils::sketchyDistanceFromGeoPoint(start, HVZeroGeoPoint, end), 9999999.999999);

    // The point is 0.01 degrees north of the segment, about 1113 m. The sketchy form returns the
    // squared degrees instead, 0.01² = 0.0001, so results of the two must not be compared with
    // each other.
    EXPECT_NEAR(GeoUtils::distanceFromGeoPoint(wgs(8.5, 47.01), start, end), 0.01 * metersPerDegree, 1e-4);
    EXPECT_NEAR(GeoUtils::sketchyDistanceFromGeoPoint(wgs(8.5, 47.01), start, end), 0.0001, 1e-12);

    // Screen-only points: the foot in screen space, converted through the segment's ends.
    const GeoPoint screenFoot = GeoUtils::nearestGeoPointFrom(screen(150, 300), screen(100, 100), screen(200, 100));
    EXPECT_EQ(screenFoot, HVMakeGeoPoint(150, 100, HVGeoZeroLongitude, HVGeoZeroLatitude));
}

TEST(GeoUtilsDistances, AssertionsOnPointsOutsideTheWorld)
{
    const GeoPoint start = wgs(8, 47);
    const GeoPoint end = wgs(9, 47);
    // One argument at a time is invalid, and the text names it, which shows that each is checked.
    // The distance raises here, while nearestGeoPointFrom and the sketchy distance answer a zero
    // point with a sentinel; callers of this form must check validity first.
    EXPECT_TRUE(assertionReason([&] { GeoUtils::distanceFromGeoPoint(screen(1, 1), start, end); })
                    .contains(QStringLiteral("#ensure failed for HVIsValidWGSGeoPoint(checkPoint)")));
    EXPECT_TRUE(assertionReason([&] { GeoUtils::distanceFromGeoPoint(start, wgs(8, 95), end); })
                    .contains(QStringLiteral("HVIsValidWGSGeoPoint(startPoint)")));
    EXPECT_TRUE(assertionReason([&] { GeoUtils::isGeoPoint(start, start, wgs(200, 47), 0.1); })
                    .contains(QStringLiteral("HVIsValidWGSGeoPoint(b)")));
    EXPECT_TRUE(assertionReason([&] { GeoUtils::averageAltitudeForGeoPoint(start, HVZeroGeoPoint, end); })
                    .contains(QStringLiteral("invalid firstPoint")));
    EXPECT_TRUE(assertionReason([&] { GeoUtils::averageAltitudeForGeoPoint(start, end, wgs(8, -91)); })
                    .contains(QStringLiteral("invalid secondPoint")));
}

TEST(GeoUtilsDistances, SegmentTestsInterpolationAndAltitudes)
{
    const GeoPoint start = wgs(8, 47, 400);
    const GeoPoint end = wgs(9, 48, 600);
    // Without a tolerance only the box of the two ends counts, altitude included. The point lies
    // far off the diagonal and passes, while altitude 700 is above the 400 to 600 of the ends and
    // fails.
    EXPECT_TRUE(GeoUtils::isGeoPoint(wgs(8.2, 47.9, 500), start, end));
    EXPECT_FALSE(GeoUtils::isGeoPoint(wgs(8.2, 47.9, 700), start, end));
    EXPECT_FALSE(GeoUtils::isGeoPoint(wgs(9.2, 47.9, 500), start, end));
    // The tolerance is in degrees. This point is 0.1 / √2 = 0.071 from the diagonal and passes;
    // the next is 0.3 / √2 = 0.212 away and fails. The third lies on the extension of the segment,
    // 0.71 from its end, and fails even with a tolerance of 1: the tolerance does not lengthen the
    // segment.
    EXPECT_TRUE(GeoUtils::isGeoPoint(wgs(8.5, 47.6), start, end, 0.1));
    EXPECT_FALSE(GeoUtils::isGeoPoint(wgs(8.5, 47.8), start, end, 0.1));
    EXPECT_FALSE(GeoUtils::isGeoPoint(wgs(9.5, 48.5), start, end, 1));

    const GeoPoint middle = GeoUtils::geoPointBetweenGeoPoint(start, end, 0.25);
    EXPECT_DOUBLE_EQ(middle.lon, 8.25);
    EXPECT_DOUBLE_EQ(middle.lat, 47.25);
    EXPECT_DOUBLE_EQ(middle.alt, 450);
    EXPECT_EQ(middle.x, 0);
    EXPECT_EQ(middle.weightCount, 1u);
    // The start has no altitude, so the end's 600 is taken over unchanged instead of the 300 that
    // interpolating from 0 would give. The fraction is not limited to 0 to 1 either: 2 in the next
    // case gives 8 + 2 * 1 = 10.
    EXPECT_EQ(GeoUtils::geoPointBetweenGeoPoint(wgs(8, 47), end, 0.5).alt, 600);
    EXPECT_DOUBLE_EQ(GeoUtils::geoPointBetweenGeoPoint(start, end, 2).lon, 10);

    // A missing altitude at one end makes the result 0 here, in contrast to the interpolation
    // above, which falls back to the other end.
    EXPECT_EQ(GeoUtils::averageAltitudeForGeoPoint(wgs(8.5, 47.5), wgs(8, 47), end), 0);
    EXPECT_EQ(GeoUtils::averageAltitudeForGeoPoint(wgs(8.5, 47.5), wgs(8, 47, 600), end), 600);
    EXPECT_NEAR(GeoUtils::averageAltitudeForGeoPoint(wgs(8.5, 47.5), start, end), 500, 1e-3);
    // Longitude 9.5 is beyond the segment's 8 to 9, and the answer is the no-distance sentinel,
    // not 0. Callers must recognise it before using the value as an altitude.
    EXPECT_EQ(GeoUtils::averageAltitudeForGeoPoint(wgs(9.5, 47.5), start, end), 9999999.999999);
}

TEST(GeoUtilsDistances, CrossingOfLines)
{
    const GeoPoint crossing = GeoUtils::intersectionOfGeoPoint(wgs(8, 47), wgs(9, 48), wgs(8, 48), wgs(9, 47));
    EXPECT_DOUBLE_EQ(crossing.lon, 8.5);
    EXPECT_DOUBLE_EQ(crossing.lat, 47.5);
    EXPECT_EQ(crossing.alt, 0);
    EXPECT_EQ(crossing.weightCount, 1u);
    // Lines are infinite: the crossing may lie beyond the segments; tiny segments still cross.
    const GeoPoint beyond = GeoUtils::intersectionOfGeoPoint(wgs(8, 47), wgs(8.0001, 47.0001), wgs(8, 48),
                                                             wgs(8.0001, 47.9999));
    // The segments are 0.0001 degrees wide and cross 0.5 degrees away, some 5000 times their
    // extent. Rounding in their directions is magnified by that factor, hence the tolerance of
    // 1e-6.
    EXPECT_NEAR(beyond.lon, 8.5, 1e-6);
    EXPECT_NEAR(beyond.lat, 47.5, 1e-6);
    // With screen positions the crossing gets its screen point through the frame of the four.
    const GeoPoint onScreen = GeoUtils::intersectionOfGeoPoint(reference(100, 100, 8, 47), reference(200, 200, 9, 48),
                                                               reference(100, 200, 8, 48), reference(200, 100, 9, 47));
    EXPECT_DOUBLE_EQ(onScreen.x, 150);
    EXPECT_DOUBLE_EQ(onScreen.y, 150);

    // Parallel lines have no crossing and give the zero point, as does a zero input. The screen
    // branch, below, answers parallel lines in the same way.
    EXPECT_EQ(GeoUtils::intersectionOfGeoPoint(wgs(8, 47), wgs(9, 48), wgs(8, 48), wgs(9, 49)), HVZeroGeoPoint);
    EXPECT_EQ(GeoUtils::intersectionOfGeoPoint(HVZeroGeoPoint, wgs(9, 48), wgs(8, 48), wgs(9, 47)), HVZeroGeoPoint);
    // A crossing at longitude 0 and latitude 0 is no position.
    const GeoPoint atOrigin = GeoUtils::intersectionOfGeoPoint(wgs(-1, -1), wgs(1, 1), wgs(-1, 1), wgs(1, -1));
    EXPECT_EQ(atOrigin.lon, HVGeoZeroLongitude);
    EXPECT_EQ(atOrigin.lat, HVGeoZeroLatitude);

    // Screen-only points: crossing on the screen, no position.
    const GeoPoint screenCrossing
        = GeoUtils::intersectionOfGeoPoint(screen(10, 10), screen(30, 30), screen(10, 30), screen(30, 10));
    EXPECT_EQ(screenCrossing, HVMakeGeoPoint(20, 20, HVGeoZeroLongitude, HVGeoZeroLatitude));
    EXPECT_EQ(GeoUtils::intersectionOfGeoPoint(screen(10, 10), screen(30, 30), screen(10, 20), screen(30, 40)),
              HVZeroGeoPoint);
}

TEST(GeoUtilsDistances, Bearings)
{
    EXPECT_NEAR(GeoUtils::angleToNorthBetweenGeoPoint(wgs(8, 47), wgs(8, 48)), 0, 1e-9);
    // The bearing is planar, with longitude and latitude as plain axes, so two points on one
    // parallel give exactly 90. The initial bearing of the great circle would be about 89.6 here.
    EXPECT_NEAR(GeoUtils::angleToNorthBetweenGeoPoint(wgs(8, 47), wgs(9, 47)), 90, 1e-9);
    EXPECT_NEAR(GeoUtils::angleToNorthBetweenGeoPoint(wgs(8, 47), wgs(7, 46)), 225, 1e-9);
    // A zero point gives 0, which is also the bearing due north, so validity has to be tested
    // beforehand where the difference matters.
    EXPECT_EQ(GeoUtils::angleToNorthBetweenGeoPoint(HVZeroGeoPoint, wgs(8, 48)), 0);

    EXPECT_NEAR(GeoUtils::angleBetweenVectorsFromGeoPoint(wgs(8, 47), wgs(9, 47), wgs(8, 48)), 90, 1e-9);
    EXPECT_NEAR(GeoUtils::angleBetweenVectorsFromGeoPoint(screen(10, 10), screen(20, 10), screen(10, 0)), 270, 1e-9);

    EXPECT_EQ(GeoUtils::angleToBaseBetweenGeoPoint(HVZeroGeoPoint, wgs(9, 48)), 0);
    // North of the equator: the angle between a → b and a → (b's longitude on the equator).
    const GeoPoint a = wgs(8, 47);
    const GeoPoint b = wgs(9, 48);
    GeoPoint base = b;
    base.lat = 0;
    EXPECT_DOUBLE_EQ(GeoUtils::angleToBaseBetweenGeoPoint(a, b), GeoUtils::angleBetweenVectorsFromGeoPoint(a, b, base));
    // The segment points north while the equator lies to the south, so the angle is 180.
    EXPECT_NEAR(GeoUtils::angleToBaseBetweenGeoPoint(wgs(8, 10), wgs(8, 11)), 180, 1e-9);
    // South of it, turned by 180 degrees (in single precision).
    const GeoPoint south = wgs(8, -10);
    const GeoPoint east = wgs(9, -10);
    const double angle = GeoUtils::angleBetweenVectorsFromGeoPoint(south, east, wgs(9, 0));
    // The vectors are (1, 0) and (1, 10), and the angle between them is the arctangent of 10. The
    // half turn added south of the equator passes through a float, which leaves only about 1e-5 of
    // precision near 264; therefore the wider tolerance on the next line.
    EXPECT_NEAR(angle, 84.2894068625, 1e-6);
    EXPECT_NEAR(GeoUtils::angleToBaseBetweenGeoPoint(south, east), angle + 180, 1e-4);
}

// ---- Rectangles ----

TEST(GeoUtilsRects, CornerPoints)
{
    // The two altitudes differ so that the source of each field can be seen. Corner 1 takes x and
    // longitude from botLeft, y and latitude from topRight, and the rest, such as altitude 300 and
    // weightCount 4, from botLeft. The indexes run clockwise from the bottom left: 0, 1 top left,
    // 2 top right, 3 bottom right.
    GeoRect rect{reference(10, 20, 8, 47, 300), reference(30, 40, 9, 48, 900)};
    rect.botLeft.weightCount = 4;
    const GeoPoint topLeft = GeoUtils::cornerPointForGeoRect(rect, 1);
    EXPECT_EQ(topLeft.x, 10);
    EXPECT_EQ(topLeft.y, 40);
    EXPECT_EQ(topLeft.lon, 8);
    EXPECT_EQ(topLeft.lat, 48);
    EXPECT_EQ(topLeft.alt, 300);
    EXPECT_EQ(topLeft.weightCount, 4u);
    const GeoPoint bottomRight = GeoUtils::cornerPointForGeoRect(rect, 3);
    EXPECT_EQ(bottomRight.x, 30);
    EXPECT_EQ(bottomRight.y, 20);
    EXPECT_EQ(bottomRight.lon, 9);
    EXPECT_EQ(bottomRight.lat, 47);
    EXPECT_EQ(GeoUtils::cornerPointForGeoRect(rect, 0), rect.botLeft);
    EXPECT_EQ(GeoUtils::cornerPointForGeoRect(rect, 2), rect.topRight);
    EXPECT_TRUE(assertionReason([&] { GeoUtils::cornerPointForGeoRect(rect, 4); })
                    .contains(QStringLiteral("invalid index out of bounds")));
}

TEST(GeoUtilsRects, IntersectionTable)
{
    // The rect is about 760 m wide and 1113 m high, so the 5 m and 10 m of the cases are small
    // against its sides. Overlaps of that size at a border count as mere touching, which keeps
    // neighbouring tiles from intersecting through rounding.
    const GeoRect a = geoRect(8, 47, 8.01, 47.01);
    struct Case
    {
        GeoRect b;
        bool intersects;
        const char *what;
    };
    const Case cases[] = {
        {a, true, "identical"},
        {geoRect(7.99, 46.99, 8.02, 47.02), true, "containing a with margins"},
        {geoRect(8.0025, 47.0025, 8.0075, 47.0075), true, "inside a"},
        {geoRect(8.01, 47, 8.02, 47.01), false, "sharing the right side"},
        {geoRect(8.01 - eastDegrees(5), 47, 8.02, 47.01), false, "overlapping by 5 m along a side"},
        {geoRect(8.01 - eastDegrees(100), 47, 8.02, 47.01), true, "overlapping by 100 m"},
        {geoRect(8, 47.01 - northDegrees(5), 8.01, 47.02), false, "overlapping the top by 5 m"},
        {geoRect(8.01, 47.01, 8.02, 47.02), false, "sharing one corner"},
        {geoRect(8.01 + eastDegrees(5), 47.01 + northDegrees(5), 8.02, 47.02), false, "corner 7 m away"},
        {geoRect(8.002, 46.99, 8.003, 47.02), true, "a cross, no corner inside"},
        {geoRect(8.02, 47, 8.03, 47.01), false, "apart"},
        {HVZeroGeoRect, false, "the zero rect"},
        // Inside a, with a corner on or within 10 m of a's corner.
        {geoRect(8, 47, 8.004, 47.004), true, "inside a, sharing its bottom left corner"},
        {geoRect(8 + eastDegrees(5), 47 + northDegrees(5), 8.004, 47.004), true, "inside a, corner 7 m away"},
        {geoRect(8.006, 47.006, 8.01, 47.01), true, "inside a, sharing its top right corner"},
    };
    for (const Case &c : cases) {
        // The second check swaps the rects and goes through the free function, so it covers
        // symmetry and agreement of both entry points at once. The crossing case needs this most,
        // as neither rect has a corner inside the other.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GeoUtils::intersectsGeoRect(a, c.b), c.intersects);
        EXPECT_EQ(HVGeoRectIntersectsGeoRect(c.b, a), c.intersects);
    }
    EXPECT_FALSE(GeoUtils::intersectsGeoRect(HVZeroGeoRect, a));
    // The zero rect does not intersect even itself, although identical rects with positions do;
    // emptiness is decided before equality.
    EXPECT_FALSE(GeoUtils::intersectsGeoRect(HVZeroGeoRect, HVZeroGeoRect));
}

TEST(GeoUtilsRects, ScreenIntersectionTable)
{
    // Hides the helper of the same name on purpose for the result: its corners have NaN positions
    // instead of the sentinel pair. With the sentinel pair any two corners would count as equal in
    // the unsharp comparison, and the distances on the screen would not be tested.
    const auto screenRect = [](double x1, double y1, double x2, double y2) {
        return GeoRect{screenOnly(x1, y1), screenOnly(x2, y2)};
    };
    // The same limit of 10 applies here in screen units: an overlap of 5 along a side is touching,
    // an overlap of 10 is an intersection.
    const GeoRect a = screenRect(10, 10, 50, 50);
    struct Case
    {
        GeoRect b;
        bool intersects;
        const char *what;
    };
    const Case cases[] = {
        {a, true, "identical"},
        {screenRect(50, 10, 90, 50), false, "sharing a side"},
        {screenRect(45, 10, 90, 50), false, "overlapping by 5 along a side"},
        {screenRect(40, 10, 80, 50), true, "overlapping by 10"},
        {screenRect(50, 50, 90, 90), false, "sharing one corner"},
        {screenRect(10, 10, 20, 20), true, "inside, sharing a corner"},
        {screenRect(20, 0, 25, 60), true, "a cross"},
        {screenRect(61, 10, 90, 50), false, "apart"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GeoUtils::intersectsGeoRect(a, c.b), c.intersects);
        EXPECT_EQ(GeoUtils::intersectsGeoRect(c.b, a), c.intersects);
    }
}

TEST(GeoUtilsRects, DistancesToRects)
{
    const GeoRect rect = geoRect(8, 47, 8.01, 47.01);
    EXPECT_EQ(GeoUtils::distanceFromGeoPoint(wgs(8.005, 47.005), rect), 0);
    EXPECT_EQ(GeoUtils::distanceFromGeoPoint(HVZeroGeoPoint, rect), 9999999.999999);
    EXPECT_EQ(GeoUtils::distanceFromGeoPoint(wgs(8.005, 47.005), HVZeroGeoRect), 9999999.999999);
    // The top side is at 47.01, so the distance is the 0.01 degrees from there to 47.02, measured
    // to the side and not to a corner.
    EXPECT_NEAR(GeoUtils::distanceFromGeoPoint(wgs(8.005, 47.02), rect), 0.01 * metersPerDegree, 1e-4);
    // Beyond a corner: the distance to that corner.
    EXPECT_DOUBLE_EQ(GeoUtils::distanceFromGeoPoint(wgs(8.02, 47.03), rect),
                     GeoUtils::distanceBetweenGeoPoint(wgs(8.02, 47.03), wgs(8.01, 47.01)));

    EXPECT_EQ(GeoUtils::sketchyDistanceFromGeoPoint(wgs(8.005, 47.005), rect), 0);
    EXPECT_NEAR(GeoUtils::sketchyDistanceFromGeoPoint(wgs(8.005, 47.02), rect), 0.0001, 1e-12);
    // The nearest place is the corner (8, 47), 0.01 and 0.02 degrees away: 0.0001 + 0.0004 =
    // 0.0005, in squared degrees.
    EXPECT_NEAR(GeoUtils::sketchyDistanceFromGeoPoint(wgs(7.99, 46.98), rect), 0.0005, 1e-12);
    EXPECT_EQ(GeoUtils::sketchyDistanceFromGeoPoint(HVZeroGeoPoint, rect), 9999999.999999);

    // The rects share the corner at 8.01, 47.01, yet their distance is not 0. The function adds
    // the distances between matching corners, so it measures how far two rects differ and not the
    // gap between them.
    const GeoRect other = geoRect(8.01, 47.01, 8.02, 47.02);
    EXPECT_DOUBLE_EQ(GeoUtils::distanceBetweenGeoRect(rect, other),
                     GeoUtils::distanceBetweenGeoPoint(rect.botLeft, other.botLeft)
                         + GeoUtils::distanceBetweenGeoPoint(rect.topRight, other.topRight));
}

TEST(GeoUtilsRects, SupplementToAMinimumSize)
{
    const GeoPoint point = wgs(8.5, 47.5);
    // A rect without extent grows to the minimum size around its centre. The longitude width is a
    // fixed number of degrees per metre, independent of latitude: 1000 m give 0.01402… here, and
    // half of that appears on one side of the sentinel pair at the end of this test.
    const GeoRect grown = GeoUtils::supplementGeoRect({point, point}, CGSize{1000, 1000});
    EXPECT_NEAR(grown.topRight.lon - grown.botLeft.lon, 0.0140271152352449, 1e-12);
    EXPECT_NEAR(grown.topRight.lat - grown.botLeft.lat, 0.00898359364789584, 1e-12);
    EXPECT_NEAR((grown.topRight.lon + grown.botLeft.lon) / 2, 8.5, 1e-12);
    EXPECT_NEAR((grown.topRight.lat + grown.botLeft.lat) / 2, 47.5, 1e-12);

    // A larger rect keeps its extent; its screen coordinates take in the 0 of the minimum rect.
    const GeoRect large{reference(100, 100, 8, 47), reference(200, 200, 9, 48)};
    // The result is a union with the minimum rect, which has no screen place. Its zeros take part
    // in the extremes, so the left x drops from 100 to 0 while the right one stays 200.
    const GeoRect kept = GeoUtils::supplementGeoRect(large, CGSize{1000, 1000});
    EXPECT_EQ(kept.botLeft.lon, 8);
    EXPECT_EQ(kept.topRight.lat, 48);
    EXPECT_EQ(kept.botLeft.x, 0);
    EXPECT_EQ(kept.topRight.x, 200);

    // The zero rect gives the small rect around the sentinel pair.
    const GeoRect fromZero = GeoUtils::supplementGeoRect(HVZeroGeoRect, CGSize{1000, 2000});
    // Missing positions are not filtered out: the result is a rect around -366, -188 that no
    // longer equals the zero rect. Callers have to test for the zero rect before supplementing it.
    EXPECT_NEAR(fromZero.botLeft.lon, -366 - 0.00701355761762245, 1e-9);
    EXPECT_NEAR(fromZero.topRight.lat, -188 + 0.00898359364789584, 1e-9);
}

// ---- Point sequences ----

namespace {

// Points travel through these functions as QPointF values inside QVariants, and the expected lists
// are boxed in the same way so that whole lists can be compared with ==.
QVariantList boxed(std::initializer_list<CGPoint> points)
{
    QVariantList list;
    for (CGPoint point : points)
        list.append(QVariant::fromValue(QPointF(point.x, point.y)));
    return list;
}

} // namespace

TEST(GeoUtilsSequences, DouglasPeucker)
{
    // The middle point is 0.1 from the chord, so a tolerance of 0.5 drops it and 0.05 keeps it. In
    // the case with two equal peaks both are 1 from the chord; after the split at (3, 1), the
    // point (7, 1) is 4 / √50 = 0.57 from the new chord and falls below 0.6.
    const QVariantList bump = boxed({{0, 0}, {5, 0.1}, {10, 0}});
    EXPECT_EQ(GeoUtils::compressPoints(bump, 0.5), boxed({{0, 0}, {10, 0}}));
    EXPECT_EQ(GeoUtils::compressPoints(bump, 0.05), bump);
    // Points on the chord are always dropped.
    EXPECT_EQ(GeoUtils::compressPoints(boxed({{0, 0}, {2, 2}, {5, 5}, {10, 10}}), 0), boxed({{0, 0}, {10, 10}}));
    // Two points at the largest distance: split at the first.
    EXPECT_EQ(GeoUtils::compressPoints(boxed({{0, 0}, {3, 1}, {7, 1}, {10, 0}}), 0.6),
              boxed({{0, 0}, {3, 1}, {10, 0}}));
    const QVariantList two = boxed({{0, 0}, {1, 1}});
    // Two points leave nothing to drop. Equal data pointers show that the list comes back
    // implicitly shared and not rebuilt.
    const QVariantList same = GeoUtils::compressPoints(two, 0.1);
    EXPECT_EQ(same.constData(), two.constData());
}

TEST(GeoUtilsSequences, BoundsOfPoints)
{
    // A point at (0, 0) is treated as missing and skipped: the box spans x 2 to 5 and y 1 to 3,
    // not from the origin. This holds wherever it stands in the list, as the third case shows; a 0
    // in one coordinate is not tested here.
    expectRect(GeoUtils::boundsForPoints(boxed({{0, 0}, {2, 3}, {5, 1}})), 2, 1, 3, 2);
    expectRect(GeoUtils::boundsForPoints(boxed({{1, 1}})), 1, 1, 0, 0);
    expectRect(GeoUtils::boundsForPoints(boxed({{1, 1}, {0, 0}, {3, 4}})), 1, 1, 2, 3);
    expectRect(GeoUtils::boundsForPoints(boxed({{-1, 2}, {3, -4}})), -1, -4, 4, 6);
    EXPECT_EQ(GeoUtils::boundsForPoints(QVariantList()), CGRectZero);
}

TEST(GeoUtilsSequences, NearestPointOnPath)
{
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(10, 0);
    expectPoint(GeoUtils::nearestPointFrom(CGPoint{5, 3}, line), 5, 0);
    // The foot at x = 15 is past the end, so no segment offers one and the result is the origin,
    // the same as for an empty path. The end (10, 0) is not used as a substitute.
    expectPoint(GeoUtils::nearestPointFrom(CGPoint{15, 3}, line), 0, 0);
    expectPoint(GeoUtils::nearestPointFrom(CGPoint{5, 3}, QPainterPath()), 0, 0);

    // A closed path measures its closing segment too.
    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(10, 0);
    triangle.lineTo(10, 10);
    triangle.closeSubpath();
    // The closing segment runs from (10, 10) back to (0, 0). The foot on it is (4, 4), about 1.41
    // away, against 5 for the bottom side. The next point is 1 from the right side and about 3.5
    // from the closing one, so the right side wins.
    expectPoint(GeoUtils::nearestPointFrom(CGPoint{3, 5}, triangle), 4, 4);
    expectPoint(GeoUtils::nearestPointFrom(CGPoint{11, 6}, triangle), 10, 6);

    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(1, 1, 2, 1, 3, 0);
    // Curves are refused with an assertion instead of being approximated by their control points.
    // A path with curves has to be flattened into lines before it is passed in.
    EXPECT_TRUE(assertionReason([&] { GeoUtils::nearestPointFrom(CGPoint{1, 1}, curve); })
                    .contains(QStringLiteral("not implemented for NSCurveToBezierPathElement")));
}
