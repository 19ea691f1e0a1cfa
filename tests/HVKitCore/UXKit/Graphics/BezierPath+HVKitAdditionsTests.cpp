#include "BezierPath+HVKitAdditions.h"
#include "Value+HVKitAdditions.h"

#include <gtest/gtest.h>

namespace {

// move (0,0), line (10,0), curve to (20,10), line (30,10), line (40,0)
QPainterPath fiveElements()
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.cubicTo(12, 5, 18, 5, 20, 10);
    path.lineTo(30, 10);
    path.lineTo(40, 0);
    return path;
}

// The end point of each element; a curve's end point follows its two control points.
QList<QPointF> endPoints(const QPainterPath &path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isCurveTo())
            i += 2;
        points.append(path.elementAt(i));
    }
    return points;
}

} // namespace

TEST(BezierPathHVKitAdditionsTests, CountsACurveAsOneElement)
{
    EXPECT_EQ(HVKitAdditions::bezierElementCount(fiveElements()), 5);
    EXPECT_EQ(HVKitAdditions::bezierElementCount(QPainterPath()), 0);
}

TEST(BezierPathHVKitAdditionsTests, SubpathStartsWithAMoveToItsFirstElementsPoint)
{
    const QPainterPath sub = HVKitAdditions::subpathWithRange(fiveElements(), NSMakeRange(1, 3));
    ASSERT_EQ(HVKitAdditions::bezierElementCount(sub), 3);
    EXPECT_EQ(sub.elementAt(0).type, QPainterPath::MoveToElement);
    EXPECT_EQ(QPointF(sub.elementAt(0)), QPointF(10, 0));
    EXPECT_TRUE(sub.elementAt(1).isCurveTo());
    EXPECT_EQ(QPointF(sub.elementAt(1)), QPointF(12, 5));
    EXPECT_EQ(endPoints(sub), (QList<QPointF>{{10, 0}, {20, 10}, {30, 10}}));
    // A curve as first element becomes a move to its end point.
    EXPECT_EQ(endPoints(HVKitAdditions::subpathWithRange(fiveElements(), NSMakeRange(2, 2))),
              (QList<QPointF>{{20, 10}, {30, 10}}));
    EXPECT_TRUE(HVKitAdditions::subpathWithRange(QPainterPath(), NSMakeRange(0, 2)).isEmpty());
}

TEST(BezierPathHVKitAdditionsTests, SplitSharesTheElementAtTheIndex)
{
    const QList<QPainterPath> pieces = HVKitAdditions::bezierPathesSplittedAtIndex(fiveElements(), 2);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(endPoints(pieces[0]), (QList<QPointF>{{0, 0}, {10, 0}, {20, 10}}));
    EXPECT_EQ(endPoints(pieces[1]), (QList<QPointF>{{20, 10}, {30, 10}, {40, 0}}));

    for (qsizetype index : {0, 4, 5, -1})
        EXPECT_TRUE(HVKitAdditions::bezierPathesSplittedAtIndex(fiveElements(), index).isEmpty()) << index;
    QPainterPath two;
    two.moveTo(0, 0);
    two.lineTo(5, 5);
    EXPECT_TRUE(HVKitAdditions::bezierPathesSplittedAtIndex(two, 1).isEmpty());
}

TEST(BezierPathHVKitAdditionsTests, BezierPathWithPointsDrawsAnOpenPolyline)
{
    using HVKitAdditions::valueWithCGPoint;
    EXPECT_TRUE(HVKitAdditions::bezierPathWithPoints({}).isEmpty());

    const QPainterPath single = HVKitAdditions::bezierPathWithPoints({valueWithCGPoint({3, 4})});
    ASSERT_EQ(single.elementCount(), 1);
    EXPECT_TRUE(single.elementAt(0).isMoveTo());
    EXPECT_EQ(QPointF(single.elementAt(0)), QPointF(3, 4));

    const QPainterPath line = HVKitAdditions::bezierPathWithPoints(
        {valueWithCGPoint({0, 0}), valueWithCGPoint({10, 0}), valueWithCGPoint({10, 5})});
    ASSERT_EQ(line.elementCount(), 3);
    EXPECT_TRUE(line.elementAt(0).isMoveTo());
    EXPECT_TRUE(line.elementAt(1).isLineTo());
    EXPECT_TRUE(line.elementAt(2).isLineTo());
    EXPECT_EQ(endPoints(line), (QList<QPointF>{{0, 0}, {10, 0}, {10, 5}}));
    // Not closed: the last point is not joined back to the first.
    EXPECT_NE(line.currentPosition(), QPointF(0, 0));
}
