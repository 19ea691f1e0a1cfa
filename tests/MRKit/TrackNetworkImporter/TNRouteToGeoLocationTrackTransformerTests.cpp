// The route attributes beside a location track: a stored route and an import route to the flat
// dictionary and back, a dictionary onto a track, and the GPX track import that uses them.

#include "TrackNetworkModel/TNStoreFixture.h"

#include "Color+HVPlattformOSColorEncoding.h"
#include "GeoLocationTrack+GPXFileImport.h"
#include "GeoLocationTrack.h"
#include "HVColorValueType.h"
#include "SportActivityTools.h"
#include "TNImportRoute.h"
#include "TNRoute.h"
#include "TNRouteToGeoLocationTrackTransformer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace TNRouteToGeoLocationTrackTransformerTestsFile {

using platform::Date;
using platform::Location;

// Opaque red. Its encoded text is "1.000,0.000,0.000,1.000": the four components in the order red,
// green, blue, alpha, each with three decimals.
const QColor Red = QColor::fromRgbF(1, 0, 0, 1);

std::shared_ptr<TNRouteToGeoLocationTrackTransformer> transformer()
{
    return TNRouteToGeoLocationTrackTransformer::sharedTransformer();
}

// Two fixes 60 s apart. The first date, 600000000, is the one a route takes over as its creation
// date in the test that copies from a track, so changing it here breaks that check.
QList<Location> walk()
{
    return {Location({46.95, 7.44}, 540, 5, 5, Date(600000000)), Location({46.96, 7.45}, 560, 5, 5, Date(600000060))};
}

class TNRouteToGeoLocationTrackTransformerTest : public TNStoreFixture
{
};

// Builds the dictionary twice from one stored route, first with the colour set and the flag unset,
// then the other way round. An entry has to be absent, not present with an empty value, when the
// route has nothing for it.
TEST_F(TNRouteToGeoLocationTrackTransformerTest, aStoredRouteGivesOnlyTheValuesItHas)
{
    auto route = manager->addRoute();
    route->setIdentifier(QStringLiteral("TNRoute_aare"));
    route->setToponym(QStringLiteral("Bern"));
    route->setComment(QStringLiteral("By the river"));
    route->setValueForKey(Red, QStringLiteral("color"));
    // The mask comes from the network type name, and the transformer has to turn it back into that
    // same name for encodedRoutingType. The tests below show that hikingTrails stands for the mask
    // 8.
    route->setQualifiedForActivities(TrackNetworkModelManager::activityTypeForRoadNetworkType(QStringLiteral("hikingTrails")));
    route->setActivityType(SportActivityTools::SportKindHiking);

    auto attributes = transformer()->attributesForFoute(*route);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->value(QStringLiteral("identifier")), QStringLiteral("TNRoute_aare"));
    EXPECT_EQ(attributes->value(QStringLiteral("toponym")), QStringLiteral("Bern"));
    EXPECT_EQ(attributes->value(QStringLiteral("comment")), QStringLiteral("By the river"));
    EXPECT_EQ(attributes->value(QStringLiteral("encodedColor")), QStringLiteral("1.000,0.000,0.000,1.000"));
    EXPECT_EQ(attributes->value(QStringLiteral("encodedRoutingType")), QStringLiteral("hikingTrails"));
    EXPECT_EQ(attributes->value(QStringLiteral("encodedActivityType")),
              SportActivityTools::nameForSportKind(SportActivityTools::SportKindHiking));
    // Not flagged, so no flag; and nothing the dictionary never carries from a route.
    EXPECT_FALSE(attributes->contains(QStringLiteral("flagged")));
    // A route's title and creation date do not travel in this direction, although setAttributes
    // does accept "name" and "date" when it is given them.
    EXPECT_FALSE(attributes->contains(QStringLiteral("name")));
    EXPECT_FALSE(attributes->contains(QStringLiteral("date")));

    route->setFlagged(true);
    // An invalid QVariant takes the colour away again. The dictionary asked for next must follow
    // the route's present state, so encodedColor disappears while flagged appears.
    route->setValueForKey(QVariant(), QStringLiteral("color"));
    attributes = transformer()->attributesForFoute(*route);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->value(QStringLiteral("flagged")), QStringLiteral("true"));
    EXPECT_FALSE(attributes->contains(QStringLiteral("encodedColor")));
}

TEST_F(TNRouteToGeoLocationTrackTransformerTest, aRouteWithNothingToSayGivesNoDictionary)
{
    // 9 is 8 + 1, two bits at once, so no single routing type name fits it, and 9999 gives no
    // activity name. With the other fields unset no entry is left, and the answer is then no
    // dictionary at all instead of an empty one. Callers have to test the result before they
    // dereference it.
    TNImportRoute route;
    // No activity mask of one kind, and a sport kind that has no name.
    route.setQualifiedForActivities(9);
    route.setActivityType(9999);
    EXPECT_FALSE(transformer()->attributesForFoute(route));
}

// An empty dictionary and a dictionary that lacks some keys are treated differently. The empty one
// leaves the route untouched, while a filled one also clears the comment and the colour when it
// has no entry for them.
TEST_F(TNRouteToGeoLocationTrackTransformerTest, aDictionarySetsTheRouteAndClearsWhatItLacks)
{
    auto route = manager->addRoute();
    route->setTitle(QStringLiteral("Old"));
    route->setComment(QStringLiteral("to be cleared"));
    route->setToponym(QStringLiteral("Thun"));
    route->setValueForKey(Red, QStringLiteral("color"));

    // Nothing at all changes nothing.
    transformer()->setAttributes(QVariantMap(), *route);
    EXPECT_EQ(route->comment(), QStringLiteral("to be cleared"));
    EXPECT_EQ(route->toponym(), QStringLiteral("Thun"));

    // Comment and encodedColor are left out on purpose, as both were set above and have to be gone
    // afterwards. Toponym is present with a new value, so "Thun" is replaced by "Bern".
    const QVariantMap attributes{
        {QStringLiteral("toponym"), QStringLiteral("Bern")},
        {QStringLiteral("encodedRoutingType"), QStringLiteral("hikingTrails")},
        {QStringLiteral("encodedActivityType"), SportActivityTools::nameForSportKind(SportActivityTools::SportKindHiking)},
        {QStringLiteral("name"), QStringLiteral("Aare walk")},
        {QStringLiteral("date"), QVariant::fromValue(Date(600000000))},
        {QStringLiteral("identifier"), QStringLiteral("TNRoute_new")},
    };
    transformer()->setAttributes(attributes, *route);
    EXPECT_EQ(route->toponym(), QStringLiteral("Bern"));
    EXPECT_TRUE(route->comment().isEmpty());
    EXPECT_FALSE(route->valueForKey(QStringLiteral("color")).value<QColor>().isValid());
    EXPECT_FALSE(route->isFlagged());
    // The routing type name is decoded to its mask: hikingTrails becomes 8. The activity name is
    // likewise turned back into the number of its sport kind.
    EXPECT_EQ(route->qualifiedForActivities().toInt(), 8);
    EXPECT_EQ(route->activityType().toUInt(), SportActivityTools::SportKindHiking);
    EXPECT_EQ(route->title(), QStringLiteral("Aare walk"));
    // The date is dereferenced on the next line, so the test has to stop here if the route has
    // none.
    ASSERT_TRUE(route->creationDate());
    EXPECT_EQ(*route->creationDate(), Date(600000000));
    EXPECT_EQ(route->identifier(), QStringLiteral("TNRoute_new"));
}

// The entry's presence alone already means true, even with an empty text. Of the texts tried here
// "false", "no" and "0" turn the flag off.
TEST_F(TNRouteToGeoLocationTrackTransformerTest, theFlagReadsAsTheOwnDialectReadsIt)
{
    const struct
    {
        const char *text;
        bool flagged;
    } cases[] = {{"true", true}, {"", true}, {"yes", true}, {"1", true}, {"false", false}, {"no", false}, {"0", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TNImportRoute route;
        // The route starts with the opposite of the expected flag, so a call that changed nothing
        // would fail in every case. For "no" the flag starts as true and has to end as false.
        route.setFlagged(!c.flagged);
        transformer()->setAttributes({{QStringLiteral("flagged"), QString::fromLatin1(c.text)}}, route);
        EXPECT_EQ(route.flagged().toBool(), c.flagged);
    }
    // Without the entry the flag stays as it is.
    TNImportRoute kept;
    // Unlike comment and colour, which a filled dictionary clears when it lacks them, a missing
    // flagged entry does not reset a flag that is set.
    kept.setFlagged(true);
    transformer()->setAttributes({{QStringLiteral("comment"), QStringLiteral("x")}}, kept);
    EXPECT_TRUE(kept.flagged().toBool());
}

// The same transformer methods also serve an import route, which needs no store. Each value set on
// the source has to survive being encoded to text and decoded again.
TEST_F(TNRouteToGeoLocationTrackTransformerTest, anImportRouteTravelsThroughTheDictionary)
{
    TNImportRoute source;
    source.setIdentifier(QStringLiteral("TNRoute_x"));
    source.setToponym(QStringLiteral("Chur"));
    source.setComment(QStringLiteral("Steep"));
    source.setColor(Red);
    source.setFlagged(true);
    source.setQualifiedForActivities(8);
    source.setActivityType(SportActivityTools::SportKindHiking);
    const auto attributes = transformer()->attributesForFoute(source);
    ASSERT_TRUE(attributes);

    TNImportRoute copy;
    transformer()->setAttributes(*attributes, copy);
    EXPECT_EQ(copy.identifier(), source.identifier());
    EXPECT_EQ(copy.toponym(), source.toponym());
    EXPECT_EQ(copy.comment(), source.comment());
    // The colours are compared by their encoded text, as that is the precision the dictionary
    // carries: three decimals per component.
    EXPECT_EQ(HVPlattformOSColorEncoding::asString(copy.color()), HVPlattformOSColorEncoding::asString(Red));
    EXPECT_TRUE(copy.flagged().toBool());
    EXPECT_EQ(copy.qualifiedForActivities().toInt(), 8);
    EXPECT_EQ(copy.activityType().toUInt(), SportActivityTools::SportKindHiking);
}

TEST_F(TNRouteToGeoLocationTrackTransformerTest, aTrackGetsTheDecodedValuesAndNeverLocations)
{
    // The label colour is checked first, since an invalid colour could make the comparisons below
    // agree without showing anything.
    const QColor label = HVColorValueType::valueType()->colorForLabelColor(2);
    ASSERT_TRUE(label.isValid());
    GeoLocationTrack track(walk(), QStringLiteral("Walk"));
    transformer()->setAttributes({{QStringLiteral("encodedRoutingType"), QStringLiteral("hikingTrails")},
                                  {QStringLiteral("encodedColor"), HVPlattformOSColorEncoding::asString(label)},
                                  {QStringLiteral("encodedActivityType"), SportActivityTools::nameForSportKind(12)},
                                  {QStringLiteral("identifier"), QStringLiteral("TNRoute_t")},
                                  {QStringLiteral("comment"), QStringLiteral("as given")},
                                  {QStringLiteral("locations"), QStringLiteral("whatever")}},
                                 track);
    EXPECT_EQ(track.propertyForKey(QStringLiteral("routingType")).toInt(), 8);
    // When the dictionary is set on a track directly, the encoded key answers with the decoded
    // value too, so both names give the number 8. The GPX import below differs: there the encoded
    // key keeps the text.
    EXPECT_EQ(track.propertyForKey(QStringLiteral("encodedRoutingType")).toInt(), 8);
    EXPECT_EQ(track.propertyForKey(QStringLiteral("color")).value<QColor>(), label);
    EXPECT_EQ(HVPlattformOSColorEncoding::asString(track.propertyForKey(QStringLiteral("encodedColor")).value<QColor>()),
              HVPlattformOSColorEncoding::asString(label));
    EXPECT_EQ(track.propertyForKey(QStringLiteral("activityType")).toUInt(), 12u);
    EXPECT_EQ(track.propertyForKey(QStringLiteral("identifier")), QStringLiteral("TNRoute_t"));
    EXPECT_EQ(track.propertyForKey(QStringLiteral("comment")), QStringLiteral("as given"));
    // The locations entry is dropped. The points of a track are not something the dictionary may
    // replace, least of all with a text.
    EXPECT_FALSE(track.propertyForKey(QStringLiteral("locations")).isValid());
}

TEST_F(TNRouteToGeoLocationTrackTransformerTest, aRouteTakesCourseTitleAndDateFromATrack)
{
    // The route begins without a course, title or date of its own, so the values checked below can
    // only come from the track. The creation date is that of the track's first location.
    auto route = manager->addRoute();
    GeoLocationTrack track(walk(), QStringLiteral("From the track"));
    transformer()->setAttributesFromTrack(&track, *route);
    EXPECT_EQ(route->courseLocations().size(), 2);
    EXPECT_EQ(route->title(), QStringLiteral("From the track"));
    ASSERT_TRUE(route->creationDate());
    EXPECT_EQ(*route->creationDate(), Date(600000000));

    // A track without locations has no date and no course to give: the route keeps its own.
    GeoLocationTrack empty;
    transformer()->setAttributesFromTrack(&empty, *route);
    EXPECT_EQ(route->courseLocations().size(), 2);
    EXPECT_EQ(route->title(), QStringLiteral("From the track"));
    // A null track is accepted and leaves the route as it is.
    transformer()->setAttributesFromTrack(nullptr, *route);
    EXPECT_EQ(route->courseLocations().size(), 2);
}

// The routing type stands in the metadata extensions of the file, not inside the trk element, and
// still has to end up as a property of the track.
TEST_F(TNRouteToGeoLocationTrackTransformerTest, aGPXTrackCarriesItsDecodedAttributes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("walk.gpx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1" xmlns:mrv="http://www.halvern.com/xmlschemas/mrv/3">
  <metadata><extensions><mrv:routingType>hikingTrails</mrv:routingType><mrv:flagged>false</mrv:flagged></extensions></metadata>
  <trk><name>Ridge</name><trkseg>
    <trkpt lat="46.95" lon="7.44"><ele>540</ele></trkpt>
    <trkpt lat="46.96" lon="7.45"><ele>560</ele></trkpt>
  </trkseg></trk>
</gpx>)");
    // Closing writes out what QFile still buffers. The importer opens the file by its path and
    // could otherwise find it empty or cut short.
    file.close();
    QVariantMap attributes;
    platform::Error error;
    const auto track = GPXFileImport::trackWithContentsOfGPXFile(path, &attributes, &error);
    ASSERT_TRUE(track) << error.localizedDescription().toStdString();
    EXPECT_EQ(track->propertyForKey(QStringLiteral("routingType")).toInt(), 8);
    // The texts stand beside the decoded values, as the file has them.
    EXPECT_EQ(track->propertyForKey(QStringLiteral("encodedRoutingType")), QStringLiteral("hikingTrails"));
    EXPECT_EQ(track->propertyForKey(QStringLiteral("documentSourcePath")), path);
    // The out parameter holds the texts as read, so the flag is the string "false" here and not a
    // bool.
    EXPECT_EQ(attributes.value(QStringLiteral("flagged")), QStringLiteral("false"));
}

} // namespace TNRouteToGeoLocationTrackTransformerTestsFile
