/*
 * Pins down how the tags of a way turn into a set of way type bits and into a priority per routing
 * type. The first group of tests goes through OSMWay's static functions and so depends on the
 * rules shipped with the framework, which makes it fail when either the code or those rules
 * change. The OSMWayTypeRules tests build their own rule set from text written in the test, so
 * they show how lines are read and how entries combine whatever the shipped rules say. The last
 * two tests work on OSMWay objects, which keep their results; there the order of setting tags and
 * reading results decides the outcome.
 */
#include "OSMTestNetwork.h"
#include "OSMWay.h"
#include "OSMWayTypeRules.h"

#include "OutputCapture.h"

namespace OSMWayTypesTests {

// One row of the classification table. The expected bits are compared as a whole, so a row fails
// on a surplus bit as well as on a missing one.
struct ClassificationCase
{
    const char *name;
    // Optional because a missing dictionary and an empty one are different inputs: the first gives
    // Unknown, the second None.
    std::optional<OSMTags> tags;
    OSMWayTypes expected;
};

// The framework's own rules: highway=residential is open to motor vehicles, bicycles and
// pedestrians; foot=yes, bicycle=yes refine; highway=proposed is ignored.
TEST(OSMWayTypes, tagDictionariesAreClassifiedByTheBuiltInTablesAndTheShippedRules)
{
    // The rows fix how tags outweigh each other. A structure tag counts when the highway value
    // yields no means of travel: building with footway gives bike and foot, building with
    // construction gives Structure. Restrictions act on the travel bits: residential starts as
    // motorized, bike and foot, access=private takes all three away and leaves Restricted, and
    // foot=yes then adds foot alone. access=destination adds Limited and takes nothing away.
    // Ignore stands by itself, so foot=yes adds no bit to a way under construction.
    const std::vector<ClassificationCase> cases{
        {"no tags", std::nullopt, OSMWayTypeUnknown},
        {"empty tags", OSMTags{}, OSMWayTypeNone},
        {"a structure key alone", OSMTags{{"boundary", "administrative"}}, OSMWayTypeStructure},
        {"a pier alone", OSMTags{{"man_made", "pier"}, {"name", "Pier 1"}}, OSMWayTypeStructure},
        {"a primary road along a boundary", OSMTags{{"boundary", "administrative"}, {"highway", "primary"}},
         OSMWayTypeTravel},
        {"an unclassified road along a boundary",
         OSMTags{{"admin_level", "8"}, {"boundary", "administrative"}, {"highway", "unclassified"}}, OSMWayTypeTravel},
        {"a footway on a pier", OSMTags{{"highway", "footway"}, {"man_made", "pier"}}, OSMWayTypeBike | OSMWayTypeFoot},
        {"a footway through a building", OSMTags{{"building", "yes"}, {"highway", "footway"}},
         OSMWayTypeBike | OSMWayTypeFoot},
        {"a private road along a boundary keeps its restriction",
         OSMTags{{"access", "private"}, {"boundary", "administrative"}, {"highway", "residential"}},
         OSMWayTypeRestricted},
        {"a highway value of no means of travel leaves a structure",
         OSMTags{{"building", "yes"}, {"highway", "construction"}}, OSMWayTypeStructure},
        {"an unknown highway value leaves a structure", OSMTags{{"highway", "corridor"}, {"man_made", "pier"}},
         OSMWayTypeStructure},
        {"railway", OSMTags{{"railway", "rail"}}, OSMWayTypeTrain},
        {"river", OSMTags{{"waterway", "river"}}, OSMWayTypeBoat},
        {"ferry", OSMTags{{"route", "ferry"}}, OSMWayTypeBoat},
        {"multipolygon", OSMTags{{"type", "multipolygon"}}, OSMWayTypeUnknown},
        {"residential", OSMTags{{"highway", "residential"}}, OSMWayTypeTravel},
        {"limited access keeps the means of travel", OSMTags{{"access", "destination"}, {"highway", "residential"}},
         OSMWayTypeTravel | OSMWayTypeLimited},
        {"private leaves no means of travel", OSMTags{{"access", "private"}, {"highway", "residential"}},
         OSMWayTypeRestricted},
        {"private with foot=yes keeps foot", OSMTags{{"access", "private"}, {"foot", "yes"}, {"highway", "residential"}},
         OSMWayTypeRestricted | OSMWayTypeFoot},
        {"private with bicycle=yes keeps bike",
         OSMTags{{"access", "private"}, {"bicycle", "yes"}, {"highway", "residential"}},
         OSMWayTypeRestricted | OSMWayTypeBike},
        {"abandoned service road is restricted", OSMTags{{"abandoned:highway", "service"}, {"highway", "track"}},
         OSMWayTypeRestricted},
        {"a way under construction is ignored alone", OSMTags{{"highway", "construction"}, {"foot", "yes"}},
         OSMWayTypeIgnore},
        {"a footway", OSMTags{{"highway", "footway"}}, OSMWayTypeBike | OSMWayTypeFoot},
        {"a bridleway", OSMTags{{"highway", "bridleway"}}, OSMWayTypeHorse | OSMWayTypeFoot},
    };
    // The rows without a dictionary must reach the function as a null pointer, since dereferencing
    // an empty optional is undefined.
    for (const ClassificationCase &c : cases)
        EXPECT_EQ(OSMWay::wayTypesForTags(c.tags ? &*c.tags : nullptr, 1), c.expected) << c.name;
}

TEST(OSMWayTypes, namesOfBitsAndPriorities)
{
    // 0x30A sets bits 1, 3, 8 and 9. The names do not follow the bit order: 0xFFE sets bits 1 to
    // 11 and lists eleven names, of which train and boat are the fifth and sixth, while the eighth
    // and ninth are restricted and ignore.
    EXPECT_EQ(OSMWay::describeWaysTypes(0x30A), (QStringList{"motorized", "foot", "train", "boat"}));
    EXPECT_EQ(OSMWay::describeWaysTypes(0xFFE),
              (QStringList{"motorized", "bike", "foot", "horse", "train", "boat", "limited", "restricted", "ignore",
                           "structure", "unknown"}));
    EXPECT_TRUE(OSMWay::describeWaysTypes(0).isEmpty());
    EXPECT_EQ(OSMWay::describePriority(0), "forbidden");
    EXPECT_EQ(OSMWay::describePriority(1), "avoid");
    EXPECT_EQ(OSMWay::describePriority(2), "normal");
    EXPECT_EQ(OSMWay::describePriority(3), "prefer");
    // Numbers outside 0 to 3 give a null string, not merely an empty one, on both sides of the
    // range.
    EXPECT_TRUE(OSMWay::describePriority(4).isNull());
    EXPECT_TRUE(OSMWay::describePriority(-1).isNull());
}

TEST(OSMWayTypes, matchingLooksAtStructureTagsAndLoneAnnotationsFirst)
{
    const OSMTags named{{"name", "Main Street"}};
    EXPECT_FALSE(OSMWay::matchesWayTypes(OSMWayTypeTravel, &named, 1));
    // The mask holds all of the low 16 bits but Unknown, which shows that a lone name matches
    // through that one bit and no other.
    EXPECT_FALSE(OSMWay::matchesWayTypes(0xFFFF & ~OSMWayTypeUnknown, &named, 1));
    EXPECT_TRUE(OSMWay::matchesWayTypes(OSMWayTypeUnknown, &named, 1));

    // A fence alone is a structure; a footway that also carries the fence along it is a road.
    const OSMTags fence{{"barrier", "fence"}};
    EXPECT_FALSE(OSMWay::matchesWayTypes(OSMWayTypeTravel, &fence, 1));
    EXPECT_TRUE(OSMWay::matchesWayTypes(OSMWayTypeStructure, &fence, 1));
    const OSMTags fencedFootway{{"barrier", "fence"}, {"highway", "footway"}};
    EXPECT_TRUE(OSMWay::matchesWayTypes(OSMWayTypeFoot, &fencedFootway, 1));
    EXPECT_FALSE(OSMWay::matchesWayTypes(OSMWayTypeStructure, &fencedFootway, 1));
    // Agrees with the classification above: construction offers no means of travel, so the
    // building decides and the way is no road.
    const OSMTags buildingUnderConstruction{{"building", "yes"}, {"highway", "construction"}};
    EXPECT_FALSE(OSMWay::matchesWayTypes(OSMWayTypeTravel, &buildingUnderConstruction, 1));

    // The same name that made a way Unknown when alone has no such effect beside a highway tag.
    const OSMTags road{{"highway", "residential"}, {"name", "Main Street"}};
    EXPECT_TRUE(OSMWay::matchesWayTypes(OSMWayTypeFoot, &road, 1));
    // A way without a dictionary matches like one with a lone annotation: Unknown yes, travel no.
    EXPECT_TRUE(OSMWay::matchesWayTypes(OSMWayTypeUnknown, nullptr, 1));
    EXPECT_FALSE(OSMWay::matchesWayTypes(OSMWayTypeTravel, nullptr, 1));
}

// One row of the priority table. The tags are not optional here, so the null dictionary is checked
// after the loop.
struct PriorityCase
{
    const char *name;
    OSMRoutingType routingType;
    OSMTags tags;
    OSMRoutingPriority expected;
};

// A tag can fill one of three candidates: the routing type's own key, another key, or highway. The
// first that is filled wins, even if a weaker one is more favourable. For a walker on highway=path
// the highway rule says prefer, yet foot=no makes it forbidden. For a cyclist highway=primary says
// avoid, and cycleway=lane raises that to prefer. A type that is allowed but has no stored
// priority counts as normal, and one that is not allowed is forbidden.
TEST(OSMWayTypes, routingPrioritiesPreferSpecificThenOtherThenHighwayRules)
{
    const std::vector<PriorityCase> cases{
        {"path for walkers", OSMRoutingTypeFoot, {{"highway", "path"}}, OSMRoutingPriorityPrefer},
        {"foot=no over a preferred path", OSMRoutingTypeFoot, {{"foot", "no"}, {"highway", "path"}},
         OSMRoutingPriorityForbidden},
        {"no motor vehicles on a footway", OSMRoutingTypeMotorized, {{"highway", "footway"}},
         OSMRoutingPriorityForbidden},
        {"a primary road for cyclists", OSMRoutingTypeBike, {{"highway", "primary"}}, OSMRoutingPriorityAvoid},
        {"a cycle lane beats the highway rule", OSMRoutingTypeBike, {{"cycleway", "lane"}, {"highway", "primary"}},
         OSMRoutingPriorityPrefer},
        {"bicycle=designated is the cyclist's own say", OSMRoutingTypeBike,
         {{"bicycle", "designated"}, {"cycleway", "lane"}, {"highway", "primary"}}, OSMRoutingPriorityPrefer},
        {"a sidewalk is a walker's own say", OSMRoutingTypeFoot, {{"highway", "primary"}, {"sidewalk", "both"}},
         OSMRoutingPriorityPrefer},
        {"foot allowed without a priority counts normal", OSMRoutingTypeFoot, {{"highway", "bridleway"}},
         OSMRoutingPriorityNormal},
        {"any other routing type is motorized", 7, {{"highway", "motorway"}}, OSMRoutingPriorityPrefer},
        {"restricted road for motor vehicles", OSMRoutingTypeMotorized, {{"access", "private"}, {"highway", "residential"}},
         OSMRoutingPriorityForbidden},
        {"a boundary along a road changes nothing for cyclists", OSMRoutingTypeBike,
         {{"boundary", "administrative"}, {"highway", "secondary"}}, OSMRoutingPriorityNormal},
        {"a footway on a pier for walkers", OSMRoutingTypeFoot, {{"highway", "footway"}, {"man_made", "pier"}},
         OSMRoutingPriorityPrefer},
    };
    for (const PriorityCase &c : cases)
        EXPECT_EQ(OSMWay::priorityAccessForRoutingType(c.routingType, &c.tags, 1), c.expected) << c.name;
    // Without tags nothing grants access, so the answer is the lowest priority instead of normal.
    EXPECT_EQ(OSMWay::priorityAccessForRoutingType(OSMRoutingTypeFoot, nullptr, 1), OSMRoutingPriorityForbidden);
}

// Refining keys such as foot or cycleway take part in the priorities above but must stay out of
// this list.
TEST(OSMWayTypes, theShippedRulesAskOnlyForWayDefiningKeys)
{
    // Each routable key becomes a clause of the road-data query.
    EXPECT_EQ(OSMWay::routableKeys(), QStringList{"highway"});
}

TEST(OSMWayTypeRules, ruleLinesAreReadForgivinglyAndBadOnesAddNothing)
{
    // A rule has exactly three fields: key, value and a comma-separated list of means, each with
    // an optional priority after "@". The lines with four and with two fields are therefore
    // dropped. Both comment lines have three fields, so they would become rules if the marker were
    // not recognised.
    const QString routing = QStringLiteral(
        "# comment line / x / moto\n"
        "// another / x / moto\n"
        "highway / four / fields / moto\n"
        "highway / two\n"
        "\t\"highway\" / \"quoted\" / bike@avoid ;\n"
        "highway / commented / foot # , moto\n"
        "highway / slashed / foot // , moto\n"
        "highway / odd / moto@great\n"
        "highway / words / walk, moto@prefer\r\n"
        "foot / yes / foot\n"
        "route / hiking / foot@prefer\n"
        "highway / twice / moto\n"
        "highway / twice / bike@prefer\n");
    const auto rules = OSMWayTypeRules::rulesWithTexts(routing, QString());

    EXPECT_EQ(rules->entryForTag("highway", "four"), nullptr);
    EXPECT_EQ(rules->entryForTag("highway", "two"), nullptr);
    EXPECT_EQ(rules->entryForTag("comment line", "x"), nullptr);
    EXPECT_EQ(rules->entryForTag("another", "x"), nullptr);
    EXPECT_EQ(rules->wayTypesForTagKey("highway", "commented"), OSMWayTypeFoot);
    // The "//" has to be cut before the line is split at slashes; otherwise this line would have
    // five fields and be dropped.
    EXPECT_EQ(rules->wayTypesForTagKey("highway", "slashed"), OSMWayTypeFoot);
    // Quotes are trimmed from the fields; a semicolon stays part of the priority word, which then
    // names none of the four.
    const OSMWayTypeRules::Entry *quoted = rules->entryForTag("highway", "quoted");
    // An assertion that ends the test is needed here, because the next lines dereference the
    // pointer.
    ASSERT_NE(quoted, nullptr);
    EXPECT_EQ(quoted->wayTypes, OSMWayTypeBike);
    EXPECT_EQ(quoted->priorityForWayType(OSMWayTypeBike), OSMRoutingPriorityNormal);
    // A priority word that is none of the four stores "normal".
    const OSMWayTypeRules::Entry *odd = rules->entryForTag("highway", "odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->wayTypes, OSMWayTypeMotorized);
    EXPECT_EQ(odd->priorityForWayType(OSMWayTypeMotorized), OSMRoutingPriorityNormal);
    // An unknown means of travel adds no bit; the line's end is read without its carriage return.
    const OSMWayTypeRules::Entry *words = rules->entryForTag("highway", "words");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->wayTypes, OSMWayTypeMotorized);
    EXPECT_EQ(words->priorityForWayType(OSMWayTypeMotorized), OSMRoutingPriorityPrefer);
    // An item without "@" stores no priority.
    EXPECT_FALSE(rules->entryForTag("foot", "yes")->hasPriorities);
    // A later rule for the same tag replaces the earlier one.
    EXPECT_EQ(rules->wayTypesForTagKey("highway", "twice"), OSMWayTypeBike);
    // Keys in order of first appearance, without the keys that only refine a way.
    EXPECT_EQ(rules->routableKeys(), (QStringList{"highway", "route"}));
}

// A structure line is a single key and value around one "=". Spaces, quotes and a closing
// semicolon are removed, unlike in the routing rules, where the semicolon stays part of the
// priority word.
TEST(OSMWayTypeRules, structureLinesAreTrimmedOfQuotesAndSemicolons)
{
    const auto rules = OSMWayTypeRules::rulesWithTexts(
        QString(), QStringLiteral("barrier = \"fence\";\n# natural = wood\na = b = c\n  natural=cliff  \n"));
    EXPECT_TRUE(rules->isStructureTag("barrier", "fence"));
    EXPECT_TRUE(rules->isStructureTag("natural", "cliff"));
    EXPECT_FALSE(rules->isStructureTag("natural", "wood"));
    // "a = b = c" splits into three parts, so the line is dropped rather than read as a = b.
    EXPECT_FALSE(rules->isStructureTag("a", "b"));
    const OSMTags fence{{"barrier", "fence"}};
    // The tag read from the text also has to reach the matching, not just the lookup.
    EXPECT_TRUE(rules->matchesWayTypes(OSMWayTypeStructure, &fence));
}

TEST(OSMWayTypeRules, withoutResourcesWaysAreClassifiedByTheBuiltInTablesAlone)
{
    const auto rules = OSMWayTypeRules::rulesWithTexts(QString(), QString());
    const OSMTags road{{"highway", "residential"}};
    // None and not Unknown: the way has tags, but no rule knows them.
    EXPECT_EQ(rules->wayTypesForTags(&road), OSMWayTypeNone);
    EXPECT_EQ(rules->priorityAccessForRoutingType(OSMRoutingTypeFoot, &road), OSMRoutingPriorityForbidden);
    const OSMTags rail{{"railway", "rail"}};
    EXPECT_EQ(rules->wayTypesForTags(&rail), OSMWayTypeTrain);
    // Railways are still classified, yet add no key here: the list comes from the rule text, not
    // from the built-in tables.
    EXPECT_TRUE(rules->routableKeys().isEmpty());
}

TEST(OSMWayTypeRules, theLastOfSeveralTagsFillingOneCandidateCounts)
{
    // Two "other" keys, met in key order: "a" then "b".
    const auto rules = OSMWayTypeRules::rulesWithTexts(
        QStringLiteral("highway / x / foot@prefer\na / 1 / foot@avoid\nb / 1 / foot@normal\n"), QString());
    // Traced for a walker: "a" fills the other-key candidate with avoid, "b" overwrites it with
    // normal, and highway=x offers prefer in the weaker highway candidate. The result is normal,
    // neither the best nor the worst of the three.
    const OSMTags tags{{"a", "1"}, {"b", "1"}, {"highway", "x"}};
    EXPECT_EQ(rules->priorityAccessForRoutingType(OSMRoutingTypeFoot, &tags), OSMRoutingPriorityNormal);
}

// The types are worked out on reading and stored. Zero doubles as "not yet classified", so a
// result of None is worked out anew on the next read.
TEST(OSMWay, wayTypesAreClassifiedAgainWhileTheStoredBitsAreZero)
{
    auto way = OSMWay::initWithIdentifier("5");
    way->setTags(OSMTags{});
    EXPECT_EQ(way->wayTypes(), OSMWayTypeNone);
    way->setTags(OSMTags{{"highway", "residential"}});
    EXPECT_EQ(way->wayTypes(), OSMWayTypeTravel);
    // Once stored, the bits stay.
    way->setTags(OSMTags{{"highway", "footway"}});
    // Setting tags does not clear stored bits; a fresh classification of a footway would give bike
    // and foot without motorized. Code that changes tags after a read has to call setWayTypes
    // itself.
    EXPECT_EQ(way->wayTypes(), OSMWayTypeTravel);
    EXPECT_EQ(way->wayTypesAsStrings(), (QStringList{"motorized", "bike", "foot"}));
    way->setWayTypes(OSMWayTypeFoot);
    EXPECT_EQ(way->wayTypes(), OSMWayTypeFoot);
}

// Each routing type has its own stored priority, filled on the first request for that type.
TEST(OSMWay, prioritiesAreWorkedOutOncePerRoutingType)
{
    auto way = osmtest::way(9, osmtest::row(1, 2), {{"highway", "path"}});
    EXPECT_EQ(way->wayPriorityForRoutingType(OSMRoutingTypeFoot), OSMRoutingPriorityPrefer);
    EXPECT_EQ(way->wayPriorityForRoutingType(OSMRoutingTypeBike), OSMRoutingPriorityAvoid);
    way->setTags(OSMTags{{"highway", "path"}, {"foot", "no"}});
    // foot=no would now give forbidden, but the value stored before the tags changed is returned.
    EXPECT_EQ(way->wayPriorityForRoutingType(OSMRoutingTypeFoot), OSMRoutingPriorityPrefer);
    EXPECT_EQ(way->wayPriorityForRoutingType(OSMRoutingTypeMotorized), OSMRoutingPriorityForbidden);

    // The capture must exist before the call whose report it is to catch. The count, 3, is one
    // past the last valid type: the object reports it and answers forbidden, whereas the static
    // function above takes an unknown type such as 7 as motorized.
    OutputCapture capture;
    EXPECT_EQ(way->wayPriorityForRoutingType(OSMRoutingTypeCount), OSMRoutingPriorityForbidden);
    EXPECT_TRUE(capture.standardError().contains("routingType < OSMRoutingTypeCount (3 < 3)"));
}

} // namespace OSMWayTypesTests
