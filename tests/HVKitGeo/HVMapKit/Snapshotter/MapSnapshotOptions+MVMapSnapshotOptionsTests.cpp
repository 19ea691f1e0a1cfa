/*
 * Pins down the three ways of comparing snapshot options: the digest as text, equality with a
 * tolerance, and the hash. Every test starts from the same example options and changes single
 * fields, so a difference in the result can be traced to the field changed. The digest and hash
 * expectations are exact values, so any change to scaling, field order or mixing fails here.
 */
#include "MapSnapshotOptions+MVMapSnapshotOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace MVMapSnapshotOptionsTests {

using platform::MapSnapshotOptions;
using platform::MapType;

MapSnapshotOptions exampleOptions()
{
    MapSnapshotOptions options;
    options.setRegion({{47.5, 8.25}, {0.1, 0.2}});
    options.setSize({256, 256});
    options.setMapType(MapType::Standard);
    return options;
}

TEST(MVMapSnapshotOptions, CacheDigestWritesTruncatedHexadecimal)
{
    // Degrees are multiplied by 100000 and written in hexadecimal: 47.5 gives 4750000, or 487AB0,
    // and 8.25 gives 825000, or C96A8. The spans follow as 10000 and 20000, then map type 0 and
    // the size, 256 being 100.
    EXPECT_EQ(MVMapSnapshotOptions::cacheDigest(exampleOptions()), QStringLiteral("487AB0-C96A8-2710-4E20-0-100-100"));

    // A southern latitude is written as the two's complement of its 64 bits.
    MapSnapshotOptions south = exampleOptions();
    // -33.9 becomes -3390000, whose 64-bit pattern ends in CC45D0.
    south.setRegion({{-33.9, 151.2}, {0.1, 0.2}});
    EXPECT_TRUE(MVMapSnapshotOptions::cacheDigest(south).startsWith(QStringLiteral("FFFFFFFFFFCC45D0-")))
        << MVMapSnapshotOptions::cacheDigest(south).toStdString();

    // Fractions are cut toward zero; the map type is decimal.
    MapSnapshotOptions other = exampleOptions();
    // Scaled, these are 1.9, -1.9 and 1.1. Cutting toward zero gives 1, -1 and 1; rounding down
    // would turn -1.9 into -2 and end the second field in E.
    other.setRegion({{0.000019, -0.000019}, {0.000011, 0}});
    // 1024.9 is cut to 1024, or 400, and 15.5 to 15, or F.
    other.setSize({1024.9, 15.5});
    other.setMapType(MapType::MutedStandard);
    EXPECT_EQ(MVMapSnapshotOptions::cacheDigest(other), QStringLiteral("1-FFFFFFFFFFFFFFFF-1-0-5-400-F"));
}

TEST(MVMapSnapshotOptions, EqualityAllowsSmallDifferencesOfPosition)
{
    struct Case
    {
        const char *name;
        // Applied to a fresh copy of the example options, so the changes of one case do not carry
        // over to the next.
        std::function<void(MapSnapshotOptions &)> change;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](MapSnapshotOptions &) {}, true},
        {"centre 1e-6 away",
         [](MapSnapshotOptions &o) {
             o.setRegion({{47.500001, 8.250001}, {0.1, 0.2}});
         },
         true},
        {"centre 1e-5 away",
         [](MapSnapshotOptions &o) {
             // Only the latitude moves here, so one coordinate outside the tolerance is enough to
             // make the options unequal.
             o.setRegion({{47.50001, 8.25}, {0.1, 0.2}});
         },
         false},
        {"span 1e-6 wider",
         [](MapSnapshotOptions &o) {
             o.setRegion({{47.5, 8.25}, {0.100001, 0.200001}});
         },
         true},
        {"longitude span 0.01 wider",
         [](MapSnapshotOptions &o) {
             o.setRegion({{47.5, 8.25}, {0.1, 0.21}});
         },
         false},
        {"latitude span 0.01 wider",
         [](MapSnapshotOptions &o) {
             o.setRegion({{47.5, 8.25}, {0.11, 0.2}});
         },
         false},
        {"satellite", [](MapSnapshotOptions &o) { o.setMapType(MapType::Satellite); }, false},
        {"a fraction of a point larger",
         [](MapSnapshotOptions &o) {
             // Sizes get no tolerance: a thousandth of a point breaks equality, although the
             // digest cuts both heights to 256.
             o.setSize({256, 256.001});
         },
         false},
        {"without points of interest", [](MapSnapshotOptions &o) { o.setShowsPointsOfInterest(false); }, false},
        {"without buildings", [](MapSnapshotOptions &o) { o.setShowsBuildings(false); }, false},
        {"another scale", [](MapSnapshotOptions &o) { o.setScale(2); }, true},
    };
    const MapSnapshotOptions reference = exampleOptions();
    for (const Case &c : cases) {
        MapSnapshotOptions options = exampleOptions();
        c.change(options);
        // Compared in both directions, as the result must not depend on which side carries the
        // change.
        EXPECT_EQ(MVMapSnapshotOptions::isEqual(reference, options), c.equal) << c.name;
        EXPECT_EQ(MVMapSnapshotOptions::isEqual(options, reference), c.equal) << c.name;
    }
    EXPECT_TRUE(MVMapSnapshotOptions::isEqual(reference, reference));
}

TEST(MVMapSnapshotOptions, HashMixesEveryField)
{
    const MapSnapshotOptions reference = exampleOptions();
    const quint64 hash = MVMapSnapshotOptions::hash(reference);
    // Two separately built but equal options have to hash alike.
    EXPECT_EQ(MVMapSnapshotOptions::hash(exampleOptions()), hash);

    // Worked by hand from the mixing steps: flags 6, then 256, shift, 256, type 0.
    quint64 expected = 2 * (2 * 1 + 1);
    // (6 + 256) shifted by 2 is 1048, plus 256 is 1304; the next step makes 2 * 4 * 1304 = 10432.
    expected = ((expected + 256) << 2) + 256;
    expected = 2 * (4 * expected + 0);
    // From here the scaled latitude, longitude and spans are added in turn, each followed by a
    // shift of ten bits, so swapping two of them changes the result.
    expected = (expected + 4750000) << 10;
    expected = (expected + 825000) << 10;
    expected = (expected + 10000) << 10;
    // From here on the running value exceeds a double's 53 bits; the hash adds its double fields
    // through a double, so the last expected step does too.
    expected = quint64(double(expected) + 20000) << 10;
    EXPECT_EQ(hash, expected);

    MapSnapshotOptions noBuildings = exampleOptions();
    noBuildings.setShowsBuildings(false);
    MapSnapshotOptions south = exampleOptions();
    // Only the sign of the latitude differs, so a hash that used its magnitude would fail here.
    south.setRegion({{-47.5, 8.25}, {0.1, 0.2}});
    MapSnapshotOptions hybrid = exampleOptions();
    hybrid.setMapType(MapType::Hybrid);
    for (const MapSnapshotOptions &other : {noBuildings, south, hybrid})
        EXPECT_NE(MVMapSnapshotOptions::hash(other), hash);
}

} // namespace MVMapSnapshotOptionsTests
