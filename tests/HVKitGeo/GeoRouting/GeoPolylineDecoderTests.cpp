#include "GeoPolylineDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// The published examples of the format: three points without elevation.
const QString PublishedText = QStringLiteral("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
const std::vector<GeoPolylineElement> PublishedPoints{{38.5, -120.2, 0}, {40.7, -120.95, 0}, {43.252, -126.453, 0}};

struct Decoded
{
    bool whole = false;
    std::vector<GeoPolylineElement> points;
};

Decoded decode(const QString &text, bool elevation)
{
    Decoded decoded;
    decoded.whole = GeoPolylineDecoder().decodePolylineString(
        text, elevation, [&](double latitude, double longitude, double height, bool *stop) {
            EXPECT_FALSE(*stop);
            decoded.points.push_back({latitude, longitude, height});
        });
    return decoded;
}

QString encode(const std::vector<GeoPolylineElement> &points, bool elevation)
{
    return GeoPolylineDecoder().encodePolylineWithElevation(
        elevation, qsizetype(points.size()), [&](qsizetype index) { return points[std::size_t(index)]; });
}

void expectPoints(const std::vector<GeoPolylineElement> &actual, const std::vector<GeoPolylineElement> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(actual[k].latitude, expected[k].latitude, 1e-9) << "point " << k;
        EXPECT_NEAR(actual[k].longitude, expected[k].longitude, 1e-9) << "point " << k;
        EXPECT_NEAR(actual[k].elevation, expected[k].elevation, 1e-9) << "point " << k;
    }
}

TEST(GeoPolylineDecoder, PublishedExamplesBothWays)
{
    EXPECT_EQ(encode(PublishedPoints, false), PublishedText);
    const Decoded decoded = decode(PublishedText, false);
    EXPECT_TRUE(decoded.whole);
    // Without elevation in the text every point answers elevation 0.
    expectPoints(decoded.points, PublishedPoints);
}

TEST(GeoPolylineDecoder, EncodesToTheExactText)
{
    struct Case
    {
        const char *name;
        std::vector<GeoPolylineElement> points;
        bool elevation;
        QString text;
    };
    const Case cases[] = {
        // The published latitude and longitude values, each point followed by its elevation in
        // hundredths of a metre: 10000, then the difference 2345.
        {"elevation", {{38.5, -120.2, 100.0}, {40.7, -120.95, 123.45}}, true, QStringLiteral("_p~iF~ps|U_pR_ulLnnqCqqC")},
        {"origin", {{0, 0, 0}}, false, QStringLiteral("??")},
        // floor, not rounding: just below 0 is one unit below.
        {"floor", {{-0.000004, 0, 0}}, false, QStringLiteral("@?")},
        {"elevation floor", {{0, 0, -0.001}}, true, QStringLiteral("??@")},
        // The undefined altitude of a point without one fits the 32 bits of a value.
        {"undefined elevation", {{0, 0, -9999999.999999}}, true, QStringLiteral("??~~cjrz@")},
        {"no points", {}, true, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encode(c.points, c.elevation), c.text) << c.name;
    EXPECT_EQ(GeoPolylineDecoder().encodePolylineWithElevation(false, -1, nullptr), QString());
}

// Stores that encode what they decoded round to the nearest step: a value on the grid (only up
// to the error of a double) stays where it is, where cutting down would lose a step.
TEST(GeoPolylineDecoder, RoundingToTheNearestStepKeepsDecodedValues)
{
    const std::vector<GeoPolylineElement> points{{47.12345, 8.65432, 512.34}, {47.123456, -0.000004, -0.004}};
    const auto encodeNearest = [&](const std::vector<GeoPolylineElement> &list) {
        return GeoPolylineDecoder().encodePolylineWithElevation(
            true, qsizetype(list.size()), [&](qsizetype index) { return list[std::size_t(index)]; },
            GeoPolylineDecoder::Rounding::Nearest);
    };
    const Decoded once = decode(encodeNearest(points), true);
    expectPoints(once.points, {{47.12345, 8.65432, 512.34}, {47.12346, 0, 0}});
    std::vector<GeoPolylineElement> again = once.points;
    for (int trip = 0; trip < 10; ++trip)
        again = decode(encodeNearest(again), true).points;
    expectPoints(again, once.points);
}

TEST(GeoPolylineDecoder, EncodesTheEndsOfThe32BitRange)
{
    struct Case
    {
        std::int32_t number;
        QString text;
    };
    const Case cases[] = {{0, QStringLiteral("?")},
                          {-1, QStringLiteral("@")},
                          {15, QStringLiteral("]")},
                          {16, QStringLiteral("_@")},
                          {std::numeric_limits<std::int32_t>::min(), QStringLiteral("~~~~~~B")},
                          {std::numeric_limits<std::int32_t>::max(), QStringLiteral("}~~~~~B")}};
    for (const Case &c : cases) {
        QString text = QStringLiteral("x");
        GeoPolylineDecoder::encodeTo(text, c.number);
        EXPECT_EQ(text, QStringLiteral("x") + c.text) << c.number;
        // Both ends decode back: seven chunks are a whole value.
        const Decoded decoded = decode(c.text + QStringLiteral("?"), false);
        EXPECT_TRUE(decoded.whole) << c.number;
        ASSERT_EQ(decoded.points.size(), 1u);
        EXPECT_EQ(decoded.points[0].latitude, c.number / 100000.0);
    }
    // Values beyond 32 bits (or NaN) are held at the ends of the range instead of converted
    // without a defined result.
    EXPECT_EQ(encode({{1e300, -1e300, NAN}}, true), QStringLiteral("}~~~~~B~~~~~~B?"));
}

TEST(GeoPolylineDecoder, ElevationIsReadOnlyWhenAskedFor)
{
    const QString text = QStringLiteral("_p~iF~ps|U_pR_ulLnnqCqqC");
    const Decoded withElevation = decode(text, true);
    EXPECT_TRUE(withElevation.whole);
    expectPoints(withElevation.points, {{38.5, -120.2, 100.0}, {40.7, -120.95, 123.45}});
    // Read without elevation the same six values are three points of two.
    const Decoded without = decode(text, false);
    EXPECT_TRUE(without.whole);
    ASSERT_EQ(without.points.size(), 3u);
    EXPECT_EQ(without.points[1].latitude, 38.5 + 0.1);
    EXPECT_EQ(without.points[2].elevation, 0);
}

TEST(GeoPolylineDecoder, StopFlagAndEmptyText)
{
    int calls = 0;
    EXPECT_TRUE(GeoPolylineDecoder().decodePolylineString(PublishedText, false, [&](double, double, double, bool *stop) {
        ++calls;
        *stop = true;
    }));
    EXPECT_EQ(calls, 1);
    const Decoded empty = decode(QString(), true);
    EXPECT_TRUE(empty.whole);
    EXPECT_TRUE(empty.points.empty());
}

// A text that breaks off or is garbled: the points before the fault are handed over, the
// broken one is not, nothing is read past the end, and the caller learns of it.
TEST(GeoPolylineDecoder, BrokenTextsAreReported)
{
    struct Case
    {
        const char *name;
        QString text;
        bool elevation;
        std::size_t pointsBefore;
    };
    const Case cases[] = {
        {"cut inside the first value", QStringLiteral("_p~i"), false, 0},
        {"only a character that continues", QStringLiteral("_"), false, 0},
        {"latitude without longitude", QStringLiteral("_p~iF"), false, 0},
        {"cut inside the second point", QStringLiteral("_p~iF~ps|U_ulL"), false, 1},
        {"cut inside the last value", QStringLiteral("_p~iF~ps|U_ulLnnqC_mqNvxq"), false, 2},
        {"elevation missing", QStringLiteral("_p~iF~ps|U"), true, 0},
        {"last elevation cut", QStringLiteral("_p~iF~ps|U_pR_ulLnnqCqq"), true, 1},
        {"seven chunks that all continue", QStringLiteral("~~~~~~~?"), false, 0},
        {"a long run of chunks that continue", QString(1000, QLatin1Char('~')), false, 0},
        {"seventh chunk beyond 32 bits", QStringLiteral("~~~~~~C?"), false, 0},
        {"character below the range", QStringLiteral("??? ?"), false, 1},
        {"character above the range", QStringLiteral("??") + QChar(0x7f) + QStringLiteral("?"), false, 1},
        {"character far above the range", QStringLiteral("??") + QChar(0x20ac) + QStringLiteral("?"), false, 1},
    };
    for (const Case &c : cases) {
        const Decoded decoded = decode(c.text, c.elevation);
        EXPECT_FALSE(decoded.whole) << c.name;
        EXPECT_EQ(decoded.points.size(), c.pointsBefore) << c.name;
    }
}

// Random tracks come back within the precision: each value at most one unit below the original,
// because the encoder cuts down.
TEST(GeoPolylineDecoder, RandomTracksRoundTrip)
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> latitude(-90, 90), longitude(-180, 180), elevation(-500, 9000);
    std::normal_distribution<double> step(0, 0.01), climb(0, 5);
    for (int round = 0; round < 20; ++round) {
        const bool withElevation = round % 2 == 0;
        std::vector<GeoPolylineElement> points{{latitude(random), longitude(random), elevation(random)}};
        for (int k = 1; k < 500; ++k) {
            // Mostly small steps as on a route, now and then a jump across the world.
            const GeoPolylineElement &p = points.back();
            points.push_back(k % 97 == 0 ? GeoPolylineElement{latitude(random), longitude(random), elevation(random)}
                                         : GeoPolylineElement{std::clamp(p.latitude + step(random), -90.0, 90.0),
                                                              std::clamp(p.longitude + step(random), -180.0, 180.0),
                                                              p.elevation + climb(random)});
        }
        const Decoded decoded = decode(encode(points, withElevation), withElevation);
        ASSERT_TRUE(decoded.whole) << round;
        ASSERT_EQ(decoded.points.size(), points.size()) << round;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const GeoPolylineElement &in = points[k], &out = decoded.points[k];
            EXPECT_LE(out.latitude, in.latitude + 1e-9);
            EXPECT_GT(out.latitude, in.latitude - 1e-5 - 1e-9);
            EXPECT_LE(out.longitude, in.longitude + 1e-9);
            EXPECT_GT(out.longitude, in.longitude - 1e-5 - 1e-9);
            if (withElevation) {
                EXPECT_LE(out.elevation, in.elevation + 1e-9);
                EXPECT_GT(out.elevation, in.elevation - 1e-2 - 1e-9);
            } else {
                EXPECT_EQ(out.elevation, 0);
            }
        }
    }
}

} // namespace
