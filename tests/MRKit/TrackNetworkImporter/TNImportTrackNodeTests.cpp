// Import track nodes: made from a stored route, written as a flat dictionary and read back.

#include "TrackNetworkModel/TNStoreFixture.h"

#include "Color+HVPlattformOSColorEncoding.h"
#include "SportActivityTools.h"
#include "TNImportTrackNode.h"
#include "TNRoute.h"

#include <gtest/gtest.h>

namespace TNImportTrackNodeTestsFile {

using platform::Location;

// Checks the two ways to make an import track node, from a stored route and from a dictionary of
// texts, and the way back into a dictionary. The fixture supplies the manager for the stored
// route. Values written as rounded text are compared within the rounding, the others exactly.
class TNImportTrackNodeTest : public TNStoreFixture
{
};

TEST_F(TNImportTrackNodeTest, aRouteNodeReadsBackFromItsDictionary)
{
    auto route = manager->addRoute();
    route->setTitle(QStringLiteral("Gurten"));
    route->setToponym(QStringLiteral("Bern"));
    route->setValueForKey(QColor::fromRgbF(0.25, 0.5, 0.75, 1), QStringLiteral("color"));
    route->setActivityType(SportActivityTools::SportKindHiking);
    route->setCourseLocations({Location({46.92, 7.42}, 600, 5, 5, std::nullopt), Location({46.93, 7.44}, 850, 5, 5, std::nullopt)});
    // Ends the test if there is no distance, since the optional is dereferenced further down.
    ASSERT_TRUE(route->distance());

    const auto node = TNImportTrackNode::importTrackNodeFromRoute(route);
    EXPECT_TRUE(node->isAwake());
    EXPECT_EQ(platform::objectFromVariant<TNRoute>(node->representedObject()), route);
    const QVariantMap dictionary = node->asDictionary();
    // A node made from a stored route has no file, so the key is left out and does not appear with
    // an empty text.
    EXPECT_FALSE(dictionary.contains(QStringLiteral("filePath")));
    EXPECT_EQ(dictionary.value(QStringLiteral("color")), QStringLiteral("0.250,0.500,0.750,1.000"));
    EXPECT_EQ(dictionary.value(QStringLiteral("activityType")), SportActivityTools::nameForSportKind(SportActivityTools::SportKindHiking));

    const auto read = TNImportTrackNode::importTrackNodeFromDictionary(dictionary);
    EXPECT_TRUE(read->isAwake());
    EXPECT_TRUE(read->filePath().isNull());
    EXPECT_EQ(read->identifier(), route->identifier());
    EXPECT_EQ(read->title(), QStringLiteral("Gurten"));
    EXPECT_EQ(read->toponym(), QStringLiteral("Bern"));
    ASSERT_TRUE(read->distance());
    EXPECT_DOUBLE_EQ(*read->distance(), *route->distance());
    EXPECT_EQ(read->activityType(), node->activityType());
    EXPECT_EQ(HVPlattformOSColorEncoding::asString(read->color()), QStringLiteral("0.250,0.500,0.750,1.000"));
    const GeoLocationRegion region = route->coordinateRegion();
    // The region is written with six decimals, so rounding moves a value by at most 5e-7:
    // 46.1234564 would become 46.123456, off by 4e-7.
    EXPECT_NEAR(read->coordinateRegion().center.latitude, region.center.latitude, 5e-7);
    EXPECT_NEAR(read->coordinateRegion().center.longitude, region.center.longitude, 5e-7);
    EXPECT_NEAR(read->coordinateRegion().span.latitudeDelta, region.span.latitudeDelta, 5e-7);
    EXPECT_NEAR(read->coordinateRegion().span.longitudeDelta, region.span.longitudeDelta, 5e-7);
    ASSERT_TRUE(read->modificationDate() && route->modificationDate());
    // The date passes through text as well; a millisecond of difference is allowed.
    EXPECT_NEAR(read->modificationDate()->timeIntervalSinceReferenceDate(),
                route->modificationDate()->timeIntervalSinceReferenceDate(), 0.001);
}

TEST_F(TNImportTrackNodeTest, anEmptyNodeHasOnlyItsRegion)
{
    // A null route is accepted. Values that are missing give no entry, while the region has no
    // missing state and is written as four zeros.
    const auto node = TNImportTrackNode::importTrackNodeFromRoute(nullptr);
    EXPECT_EQ(node->asDictionary(), (QVariantMap{{QStringLiteral("region"), QStringLiteral("0.000000,0.000000,0.000000,0.000000")}}));
}

TEST_F(TNImportTrackNodeTest, aFileNodeKeepsItsPathAndBadTextsGiveNothing)
{
    // The second case lacks one number in each text, the third has empty texts. Both must give an
    // invalid colour and the default region, not one filled from the numbers that were there.
    const struct
    {
        const char *color;
        const char *region;
        bool hasColor;
        GeoLocationRegion expected;
    } cases[] = {
        {"1.000,0.000,0.000,1.000", "46.5,7.25,0.125,0.0625", true, {{46.5, 7.25}, {0.125, 0.0625}}},
        {"1.000,0.000,0.000", "46.5,7.25,0.125", false, {}},
        {"", "", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.region);
        const auto node = TNImportTrackNode::importTrackNodeFromDictionary(
            {{QStringLiteral("filePath"), QStringLiteral("/media/unit/Run.gpx")},
             {QStringLiteral("color"), QString::fromLatin1(c.color)},
             {QStringLiteral("region"), QString::fromLatin1(c.region)},
             {QStringLiteral("modificationDate"), QStringLiteral("2019-05-01T08:00:00Z")}});
        EXPECT_EQ(node->filePath(), QStringLiteral("/media/unit/Run.gpx"));
        EXPECT_EQ(node->color().isValid(), c.hasColor);
        EXPECT_EQ(node->coordinateRegion(), c.expected);
        // The date is good in all cases and must be read even where colour and region are not.
        ASSERT_TRUE(node->modificationDate());
        EXPECT_EQ(node->asDictionary().value(QStringLiteral("modificationDate")), QStringLiteral("2019-05-01T08:00:00Z"));
        // The dictionary has no distance, and none is made up, not even 0.
        EXPECT_FALSE(node->distance());
    }
}

} // namespace TNImportTrackNodeTestsFile
