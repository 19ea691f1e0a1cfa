/*
 * Checks how a way's tags and a zoom level turn into a line colour and an optional line width. The
 * sheet tests mostly go through styleFor, which wraps the tags in a throwaway way and asks one
 * shared sheet, while the rule tests build small rule trees by hand and query them directly. The
 * last two tests cover the style objects themselves: freezing by copy, and layering one style over
 * another. Later matching rules override earlier ones, so several expected values depend on the
 * order of the rules and not only on which of them match.
 */
#include "OSMTestNetwork.h"

#include "OSMMapCompoundStyle.h"
#include "OSMMapConcreteStyle.h"
#include "OSMMapRenderStyleSheet.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <optional>

namespace OSMMapRenderStyleSheetTests {

// The expected colours are written out here instead of being asked of the sheet, so a changed
// entry in its colour table makes the cases fail.
const QColor Path(0x66, 0x33, 0x00);
const QColor Trail(0x00, 0x99, 0x00);
const QColor Street(0, 0, 0);
// white(0.6): a grey of 60 %.
const QColor Service = QColor::fromRgbF(0.6f, 0.6f, 0.6f);

OSMMapStylePtr styleFor(const OSMTags &tags, std::uint64_t zoomLevel)
{
    // Built on the first call and shared by all later ones, so no case may depend on a fresh
    // sheet.
    static const OSMMapRenderStyleSheet sheet;
    const OSMWayPtr way = osmtest::way(1, osmtest::row(1, 2), tags);
    return sheet.styleForWay(*way, zoomLevel);
}

struct StyleCase
{
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // characters that GoogleTest accepts there.
    const char *name;
    OSMTags tags;
    std::uint64_t zoomLevel;
    QColor color;
    // Empty means that no rule set a width, which is not the same as 0.0: a residential street has
    // 0.0 at zoom 14 and no width at zoom 13.
    std::optional<double> width;
};

class OSMMapRenderStyleSheetCases : public ::testing::TestWithParam<StyleCase>
{
};

TEST_P(OSMMapRenderStyleSheetCases, GivesTheColourAndWidthOfTheRulesThatMatchLast)
{
    const StyleCase &c = GetParam();
    const OSMMapStylePtr style = styleFor(c.tags, c.zoomLevel);
    // A null style has to end the case here, because the next lines dereference it.
    ASSERT_TRUE(style);
    // QColor's own equality also compares the colour spec and 16-bit channels. Comparing rgba()
    // reduces both sides to 8 bits per channel, so the 60 % grey counts as 153.
    EXPECT_EQ(style->lineColor().rgba(), c.color.rgba());
    EXPECT_EQ(style->lineWidth(), c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Sheet, OSMMapRenderStyleSheetCases,
    ::testing::Values(
        // The sheet's worked example: the gravel rule overrides the path rule and its grade.
        StyleCase{"TrackGrade5Gravel17", {{"highway", "track"}, {"tracktype", "grade5"}, {"surface", "gravel"}}, 17,
                  Service, 4.0},
        StyleCase{"Path14", {{"highway", "path"}}, 14, Path, 2.0},
        StyleCase{"Path18", {{"highway", "path"}}, 18, Path, 8.0},
        StyleCase{"Track21", {{"highway", "track"}}, 21, Path, 10.0},
        StyleCase{"Footway14", {{"highway", "footway"}}, 14, Service, 2.0},
        StyleCase{"Footway18", {{"highway", "footway"}}, 18, Service, 10.0},
        // A path of grade 1 borrows the service look (rule 5 after rule 2).
        StyleCase{"PathGrade1At14", {{"highway", "path"}, {"tracktype", "grade1"}}, 14, Service, 2.0},
        StyleCase{"PathGrade1At16", {{"highway", "path"}, {"tracktype", "grade1"}}, 16, Service, 7.0},
        StyleCase{"PathGrade1At18", {{"highway", "path"}, {"tracktype", "grade1"}}, 18, Service, 10.0},
        StyleCase{"PathGrade1At20", {{"highway", "path"}, {"tracktype", "grade1"}}, 20, Service, 12.0},
        StyleCase{"GroundTrail14", {{"surface", "ground"}}, 14, Trail, 2.0},
        StyleCase{"HorribleFootway18", {{"highway", "footway"}, {"smoothness", "horrible"}}, 18, Trail, 8.0},
        // Streets get width 0 from 14 on: they are never stroked.
        StyleCase{"Residential14", {{"highway", "residential"}}, 14, Street, 0.0},
        StyleCase{"Primary18", {{"highway", "primary"}}, 18, Street, 0.0},
        // Below 14 no rule gives a width.
        StyleCase{"Path13", {{"highway", "path"}}, 13, Path, std::nullopt},
        StyleCase{"Residential13", {{"highway", "residential"}}, 13, Street, std::nullopt}),
    [](const ::testing::TestParamInfo<StyleCase> &info) { return std::string(info.param.name); });

TEST(OSMMapRenderStyleSheet, WaysThatMatchNoRuleGetNoStyle)
{
    EXPECT_FALSE(styleFor({}, 16));
    EXPECT_FALSE(styleFor({{"highway", "motorway"}}, 16));
    EXPECT_FALSE(styleFor({{"surface", "asphalt"}, {"name", "Hauptstraße"}}, 18));
    // Values are compared exactly.
    EXPECT_FALSE(styleFor({{"highway", "Path"}}, 16));
}

TEST(OSMMapRenderStyleSheet, ColourTableHoldsTheUnusedColoursToo)
{
    const OSMMapRenderStyleSheet sheet;
    EXPECT_EQ(sheet.colorForName("cycleway").rgba(), QColor(0x29, 0x71, 0xB3).rgba());
    EXPECT_EQ(sheet.colorForName("gravel").rgba(), QColor::fromRgbF(0.5f, 0.5f, 0.5f).rgba());
    // The capture must exist before the lookup below, since the failed check is reported on
    // standard error during that call. The call still returns, with an invalid colour.
    OutputCapture capture;
    EXPECT_FALSE(sheet.colorForName("nothing").isValid());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for error == nil"));
}

TEST(OSMMapRenderStyleSheet, RemainingTagsLoseTheKeysOfMatchingRules)
{
    const OSMMapRenderStyleSheet sheet;
    const OSMTags tags{{"highway", "track"}, {"tracktype", "grade4"}, {"name", "Waldweg"}};
    // Starts as a full copy from which the resolver removes keys. Both highway and tracktype go
    // because matching rules test them; name stays because none does.
    OSMTags remaining = tags;
    EXPECT_TRUE(sheet.styleRule()->resolvedStyleForTags(tags, 16, &remaining));
    EXPECT_EQ(remaining, (OSMTags{{"name", "Waldweg"}}));
}

TEST(OSMMapRenderStyleRule, ASourceIdentifierNamingNoFirstLevelRuleGivesNoStyle)
{
    // With no names to look up, "#112233" can only be read as a hex colour.
    const QMap<QString, QString> noColorNames;
    auto inner = StyleRuleCreate("deep", "highway", {"path"}, LineColorCreate("#112233", &noColorNames), {});
    // This rule ends up two levels below the root and the middle rule one level below it. That
    // depth decides whether a source identifier finds them.
    auto middle = StyleRuleCreate("middle", QString(), {}, nullptr, {inner});
    // It has neither a style nor sub rules of its own, so anything it gives would have to come
    // from the rule its source identifier names.
    auto borrowingDeep = StyleRuleCreate(QString(), "highway", {"path"}, nullptr, {});
    borrowingDeep->setSourceIdentifier("deep");
    auto borrowingMiddle = StyleRuleCreate(QString(), "highway", {"path"}, nullptr, {});
    borrowingMiddle->setSourceIdentifier("middle");
    // The middle rule has no key and so lets the tags through to the inner rule, which is how the
    // root still finds a style.
    auto root = StyleRuleCreate(QString(), QString(), {}, nullptr, {middle, borrowingDeep});
    const OSMTags tags{{"highway", "path"}};

    EXPECT_EQ(borrowingDeep->rootRule(), root);
    EXPECT_FALSE(borrowingDeep->resolvedRule());
    EXPECT_FALSE(borrowingDeep->resolvedStyleForTags(tags, 16, nullptr));
    // The root's answer is only what the middle rule gave.
    const OSMMapStylePtr style = root->resolvedStyleForTags(tags, 16, nullptr);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->lineColor().rgba(), QColor(0x11, 0x22, 0x33).rgba());

    // The source is looked up again on request, so the new sub rules take effect without
    // rebuilding the borrowing rule.
    root->setSubRules({middle, borrowingMiddle});
    EXPECT_EQ(borrowingMiddle->resolvedRule(), middle);
}

TEST(OSMMapRenderStyleRule, ZoomLevelIsTheSmallestAtWhichTheRuleApplies)
{
    // Without a key the rule accepts even empty tags, which leaves the zoom level as the only
    // condition.
    auto rule = StyleRuleCreate(QString(), QString(), {}, nullptr, {});
    rule->setZoomLevel(16);
    EXPECT_FALSE(rule->matchesTags({}, 15, nullptr));
    EXPECT_TRUE(rule->matchesTags({}, 16, nullptr));
    EXPECT_TRUE(rule->matchesTags({}, 25, nullptr));
}

TEST(OSMMapStyle, CopiesAreImmutableAndACopyOfOneIsItself)
{
    auto style = std::make_shared<OSMMapConcreteStyle>();
    style->setLineColor(Qt::red);
    style->setLineWidth(3.0);
    const OSMMapStylePtr copy = style->copy();
    // This compares pointers, so the copy must be a separate object; isEqual below compares the
    // values.
    EXPECT_NE(copy, style);
    EXPECT_TRUE(copy->isImmutable());
    EXPECT_TRUE(copy->isEqual(style.get()));
    EXPECT_EQ(copy->copy(), copy);

    // Changing the original leaves the copy alone; changing the copy is refused.
    style->setLineWidth(5.0);
    EXPECT_EQ(copy->lineWidth(), 3.0);
    EXPECT_FALSE(copy->isEqual(style.get()));
    // The cast is valid only as long as the copy of a concrete style is itself a concrete style.
    auto *frozen = static_cast<OSMMapConcreteStyle *>(copy.get());
    OutputCapture capture;
    frozen->setLineColor(Qt::blue);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for !_immutable"));
    EXPECT_EQ(copy->lineColor(), QColor(Qt::red));
    EXPECT_EQ(copy->lineWidth(), 3.0);
}

TEST(OSMMapStyle, CompoundTakesItsOwnValuesFirstAndFallsThroughOpenOnes)
{
    auto parent = std::make_shared<OSMMapConcreteStyle>();
    parent->setLineColor(Qt::green);
    parent->setLineWidth(2.0);
    auto child = std::make_shared<OSMMapConcreteStyle>();
    child->setLineWidth(6.0);
    // The child is asked first: its width 6.0 hides the parent's 2.0, while its missing colour
    // lets the parent's green through.
    auto compound = std::make_shared<OSMMapCompoundStyle>(child, parent);
    EXPECT_EQ(compound->lineColor(), QColor(Qt::green));
    EXPECT_EQ(compound->lineWidth(), 6.0);
    EXPECT_FALSE(compound->isImmutable());

    const OSMMapStylePtr copy = compound->copy();
    EXPECT_TRUE(copy->isImmutable());
    EXPECT_TRUE(copy->isEqual(compound.get()));
    EXPECT_EQ(copy->copy(), copy);
    // The copy must have taken the values over and not just kept the child: the child drops from
    // 6.0 to 1.0 and the copy still says 6.0.
    child->setLineWidth(1.0);
    EXPECT_EQ(copy->lineWidth(), 6.0);

    // Open colour equals open colour; widths must be equal.
    EXPECT_TRUE(std::make_shared<OSMMapConcreteStyle>()->isEqual(std::make_shared<OSMMapConcreteStyle>().get()));
    EXPECT_FALSE(child->isEqual(std::make_shared<OSMMapConcreteStyle>().get()));
}

} // namespace OSMMapRenderStyleSheetTests
