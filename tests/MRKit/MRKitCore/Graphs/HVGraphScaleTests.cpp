/*
 * Checks which values a horizontal scale row labels, and in what order, over a base row mapped
 * linearly onto 600 points. The fixture ties a data owner, a base row and a recording scale
 * together; each draw paints onto a throwaway canvas and returns the values whose labels were
 * really drawn. Every text is given a fixed width, so the expected lists do not depend on fonts.
 * The placement helpers are also called directly, which separates a wrong placement from a wrong
 * scale row.
 */
#include "GraphRowTestSupport.h"

#include "HVGraphScale.h"
#include "HVGraphScaleLabels.h"

#include "UXGraphicsContext.h"

#include <gtest/gtest.h>

#include <algorithm>


namespace HVGraphScaleTests {

using namespace GraphRowTestSupport;

// A scale whose label texts are all 40 points wide and which records the labels it draws.
class RecordingScale : public HVGraphScale
{
public:
    double drawHorizontalScaleLabel(double value, unsigned alignment, const CGRect &room,
                                    UXGraphicsContext *context) override
    {
        // The base class does the real placing and drawing. A width of 0 means the label found no
        // room, so such a value must not be recorded.
        const double width = HVGraphScale::drawHorizontalScaleLabel(value, alignment, room, context);
        if (width > 0)
            drawn.push_back(value);
        return width;
    }
    std::vector<double> drawn;

protected:
    double textWidthForLabel(const QString &) override { return 40; }
};

// A base row whose x maps linearly onto a draw rect 0 … 600 wide, and a recording scale over it.
struct ScaleFixture
{
    explicit ScaleFixture(const platform::ObjectList &data, int type)
    {
        // The data goes in before the rows are made and connected. The scale gets a plain pointer
        // to the owner, which is declared as the first member and so is destroyed last.
        owner.sortedData = data;
        base = ownedRow(owner, HVGraphRowTypeLineSolid, CGRectMake(0, 0, 600, 100));
        base->setVerticalRangeFrom(0, 10);
        scale = std::make_shared<RecordingScale>();
        scale->setType(type);
        scale->setOwner(&owner);
        scale->setBaseRow(base);
    }
    std::vector<double> draw()
    {
        // Without the clearing, a second draw would return the labels of both passes.
        scale->drawn.clear();
        YUpCanvas canvas(600, 100);
        canvas.draw([&](QPainter &painter) {
            const auto context = UXGraphicsContext::initWithCGContext(&painter, nullptr, true);
            scale->drawInRect(CGRectMake(0, 0, 600, 100), context.get());
        });
        return scale->drawn;
    }
    HVGraphSampleOwner owner;
    std::shared_ptr<HVGraphRow> base;
    std::shared_ptr<RecordingScale> scale;
};

std::vector<double> sorted(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values;
}


TEST(HVGraphScaleTests, LabelsHalveTheGapsWhileBothSidesHoldTheLabel)
{
    // The placement alone: 40-point texts over a linear 0 … 600.
    std::vector<double> drawn;
    const HVGraphScaleLabels::DrawLabel label = [&drawn](double value, unsigned alignment, const CGRect &room) {
        const auto placement = HVGraphScaleLabels::placementForLabel(value, 40, alignment);
        if (!HVGraphScaleLabels::placementFitsInRoom(placement, room))
            return 0.0;
        drawn.push_back(value);
        return placement.reservedWidth;
    };
    // Both ends come first, then the middle, then the whole left half before the right one: 300,
    // then 150 with 75 and 225, then 450 with 375.
    HVGraphScaleLabels::labelArithmeticRange(0, 600, CGRectMake(0, 0, 600, 20), label,
                                             [](double value) { return value; });
    EXPECT_EQ(drawn, (std::vector<double>{0, 600, 300, 150, 75, 225, 450, 375})) << "525 would end at 561";

    // The same through the scale row.
    ScaleFixture fixture({samplePoint(0, 1), samplePoint(600, 2)}, HVGraphRowTypeHorizontalScaleArithmetic);
    EXPECT_EQ(fixture.draw(), (std::vector<double>{0, 600, 300, 150, 75, 225, 450, 375}));
}

TEST(HVGraphScaleTests, LabelEndingOnTheRoomsEdgeIsDrawnAndATooNarrowRoomDrawsNone)
{
    const CGRect room = CGRectMake(0, 0, 100, 20);
    // The text covers 60 to 100 and so ends exactly on the edge of the room.
    auto placement = HVGraphScaleLabels::placementForLabel(100, 40, HVGraphScaleLabels::AlignmentEnd);
    EXPECT_TRUE(HVGraphScaleLabels::placementFitsInRoom(placement, room));
    // The bare text would cover 30 to 70 and lie inside the room of 30 to 80, so the refusal shows
    // that a label needs more than its text width.
    placement = HVGraphScaleLabels::placementForLabel(50, 40, HVGraphScaleLabels::AlignmentCentre);
    EXPECT_FALSE(HVGraphScaleLabels::placementFitsInRoom(placement, CGRectMake(30, 0, 50, 20)));
    // Comparisons with NaN are false, so a check that only looked for an overlap would let this
    // label through.
    placement = HVGraphScaleLabels::placementForLabel(std::numeric_limits<double>::quiet_NaN(), 40, 1);
    EXPECT_FALSE(HVGraphScaleLabels::placementFitsInRoom(placement, room)) << "a value the row cannot place";

    CGRect left;
    CGRect right;
    // The label takes 28 points on each side of 300: the left room runs from 50 to 272, the right
    // one from 328 to 550.
    HVGraphScaleLabels::splitRoom(CGRectMake(50, 0, 500, 20), 300, 56, &left, &right);
    EXPECT_EQ(left, CGRectMake(50, 0, 222, 20));
    EXPECT_EQ(right, CGRectMake(328, 0, 222, 20));
}

TEST(HVGraphScaleTests, EqualEndsGiveOnlyTheEndLabels)
{
    // One point makes the first and last value the same, so there is no gap to halve and at most
    // the two end labels appear.
    ScaleFixture fixture({samplePoint(5, 1)}, HVGraphRowTypeHorizontalScaleArithmetic);
    const std::vector<double> drawn = fixture.draw();
    ASSERT_FALSE(drawn.empty());
    for (double value : drawn)
        EXPECT_EQ(value, 5);
    EXPECT_LE(drawn.size(), 2u);
}

TEST(HVGraphScaleTests, DataScaleLabelsActualDataValues)
{
    ScaleFixture two({samplePoint(0, 1), samplePoint(600, 2)}, HVGraphRowTypeHorizontalScaleData);
    EXPECT_EQ(two.draw(), (std::vector<double>{0, 600}));

    ScaleFixture three({samplePoint(0, 1), samplePoint(170, 2), samplePoint(600, 2)},
                       HVGraphRowTypeHorizontalScaleData);
    // The middle of the range is 300, but the only value between the ends is 170, so that one is
    // labelled.
    EXPECT_EQ(three.draw(), (std::vector<double>{0, 600, 170}));

    platform::ObjectList many;
    for (int i = 0; i <= 60; ++i)
        many.append(samplePoint(i * 10, 1));
    ScaleFixture dense(many, HVGraphRowTypeHorizontalScaleData);
    // The midpoints snap to data values: 75 becomes 80, 225 becomes 230 and 375 becomes 380, the
    // later neighbour where two are equally near. Sorting leaves the drawing order out of this
    // check.
    EXPECT_EQ(sorted(dense.draw()), (std::vector<double>{0, 80, 150, 230, 300, 380, 450, 600}));

    ScaleFixture other({samplePoint(0, 1), samplePoint(600, 2)}, HVGraphRowTypeLine);
    EXPECT_TRUE(other.draw().empty()) << "other types draw nothing";
}

TEST(HVGraphScaleTests, CopyIsAScale)
{
    const auto scale = HVGraphScale::graphScaleWithType(HVGraphRowTypeHorizontalScaleData,
                                                        QStringLiteral("HVGraphHorizontalScaleData"));
    const auto copy = scale->copy();
    // The copy is handed out as a more general row, so the cast proves that it kept the scale's
    // own type.
    EXPECT_TRUE(std::dynamic_pointer_cast<HVGraphScale>(copy));
    EXPECT_TRUE(copy->hasIdentifier(QStringLiteral("HVGraphHorizontalScaleData")));
}

} // namespace HVGraphScaleTests
