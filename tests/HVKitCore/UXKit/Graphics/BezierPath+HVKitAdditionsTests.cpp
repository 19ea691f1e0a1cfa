#include "BezierPath+HVKitAdditions.h"
#include "OutputCapture.h"
#include "Value+HVKitAdditions.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>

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

// A white image with a y-up painter over it, as the kit's views draw.
struct YUpCanvas
{
    QImage image;
    QPainter painter;
    explicit YUpCanvas(int size)
        : image(size, size, QImage::Format_ARGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        painter.translate(0, size);
        painter.scale(1, -1);
    }
    // The pixel at (x, y) of the y-up space.
    QColor at(int x, int y) const { return image.pixelColor(x, image.height() - 1 - y); }
};

// move (0,0), line (10,0), line (10,10), closed back to (0,0), then move (20,20), line (30,20)
QPainterPath closedThenOpen()
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.lineTo(10, 10);
    path.closeSubpath();
    path.moveTo(20, 20);
    path.lineTo(30, 20);
    return path;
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

TEST(BezierPathHVKitAdditionsTests, ClosingTheBottomFillsTheAreaUnderTheGraph)
{
    // A graph rising from (5, 10) through a curve to (35, 30).
    QPainterPath graph;
    graph.moveTo(5, 10);
    HVKitAdditions::addLineToPoint(graph, {15, 20});
    HVKitAdditions::addCurveToPoint(graph, {35, 30}, {20, 30}, {30, 30});
    ASSERT_EQ(HVKitAdditions::bezierElementCount(graph), 3);
    EXPECT_TRUE(graph.elementAt(2).isCurveTo());
    EXPECT_EQ(QPointF(graph.elementAt(2)), QPointF(20, 30)); // first control point
    EXPECT_EQ(QPointF(graph.elementAt(4)), QPointF(35, 30)); // end point

    QPainterPath area = graph;
    HVKitAdditions::closePathBottom(area);
    QPainterPath inRect = graph;
    HVKitAdditions::closePathBottomForRect(inRect, QRectF(5, 5, 30, 50));

    YUpCanvas canvas(40);
    canvas.painter.fillPath(area, Qt::black);
    canvas.painter.end();
    EXPECT_EQ(canvas.at(10, 2), QColor(Qt::black));  // under the line, down to y = 0
    EXPECT_EQ(canvas.at(30, 25), QColor(Qt::black)); // under the curve
    EXPECT_EQ(canvas.at(10, 25), QColor(Qt::white)); // above the line
    EXPECT_EQ(canvas.at(2, 2), QColor(Qt::white));   // left of the first point
    EXPECT_EQ(canvas.at(38, 2), QColor(Qt::white));  // right of the last point

    YUpCanvas rect(40);
    rect.painter.fillPath(inRect, Qt::black);
    rect.painter.end();
    EXPECT_EQ(rect.at(30, 10), QColor(Qt::black)); // down to the rect's y
    EXPECT_EQ(rect.at(30, 2), QColor(Qt::white));  // not below it

    // Nothing to close: an empty path, and a path that ends closed, are reported and left alone.
    QPainterPath empty;
    QPainterPath closed;
    closed.addRect(0, 0, 10, 10);
    const int closedCount = closed.elementCount();
    OutputCapture capture;
    HVKitAdditions::closePathBottom(empty);
    HVKitAdditions::closePathBottom(closed);
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(closed.elementCount(), closedCount);
    EXPECT_TRUE(reports.contains("#ensure failed for self.elementCount > 0")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for last element != NSClosePathBezierPathElement"))
        << reports.constData();
}

TEST(BezierPathHVKitAdditionsTests, CutsAtCloseElementsReportTheFailuresOfTheSplit)
{
    // The close element is one element, and cut out it draws back to the path's first point.
    EXPECT_EQ(HVKitAdditions::bezierElementCount(closedThenOpen()), 6);
    const QPainterPath back = HVKitAdditions::subpathWithRange(closedThenOpen(), NSMakeRange(2, 2));
    EXPECT_EQ(endPoints(back), (QList<QPointF>{{10, 10}, {0, 0}}));

    // Split at the close element: the right path cannot start with it, so it is left out and
    // the counts no longer add up.
    OutputCapture capture;
    const QList<QPainterPath> pieces = HVKitAdditions::bezierPathesSplittedAtIndex(closedThenOpen(), 3);
    const QByteArray reports = capture.standardError();
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(endPoints(pieces[1]), (QList<QPointF>{{20, 20}, {30, 20}}));
    for (const char *text : {"invalid first NSClosePathBezierPathElement",
                             "rc == (NSUInteger)(self.elementCount-index) (2 == 3)", "(NSUInteger)(lc+rc) == sc+1 (6 == 7)"})
        EXPECT_TRUE(reports.contains(text)) << text << "\n" << reports.constData();
    EXPECT_FALSE(reports.contains("lc == index+1")) << reports.constData();
}

TEST(BezierPathHVKitAdditionsTests, AppendingContinuesFromTheCurrentPoint)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(5, 0); // P
    QPainterPath other;
    other.moveTo(50, 50); // Q, left out
    other.lineTo(10, 10); // R
    HVKitAdditions::addCurveToPoint(other, {20, 0}, {12, 5}, {18, 5});
    other.moveTo(30, 30);
    other.lineTo(40, 30);
    HVKitAdditions::appendBezierPathByIgnoringFirstMoveToPoint(path, other);
    EXPECT_EQ(HVKitAdditions::bezierElementCount(path), 6);
    EXPECT_EQ(endPoints(path), (QList<QPointF>{{0, 0}, {5, 0}, {10, 10}, {20, 0}, {30, 30}, {40, 30}}));
    EXPECT_TRUE(path.elementAt(3).isCurveTo());
    EXPECT_TRUE(path.elementAt(6).isMoveTo()); // later moves stay

    // An empty path has no point to continue from: the other's start is kept.
    QPainterPath fresh;
    HVKitAdditions::appendBezierPathByIgnoringFirstMoveToPoint(fresh, other);
    EXPECT_EQ(endPoints(fresh).first(), QPointF(50, 50));
}

TEST(BezierPathHVKitAdditionsTests, GradientAtNinetyDegreesStartsAtTheBottom)
{
    QPainterPath box;
    box.addRect(0, 0, 20, 20);
    for (const bool flipped : {false, true}) {
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (!flipped) {
            painter.translate(0, 20);
            painter.scale(1, -1);
        }
        {
            const platform::GraphicsContext::Scope current({&painter, flipped, false});
            HVKitAdditions::fillRectUsingLinearGradientWithStartColor(box, Qt::red, Qt::blue);
        }
        painter.end();
        // The start colour at the smallest y: the bottom row of a y-up space, the top of a y-down.
        const QColor smallY = image.pixelColor(10, flipped ? 0 : 19);
        const QColor largeY = image.pixelColor(10, flipped ? 19 : 0);
        EXPECT_GT(smallY.red(), 230) << flipped;
        EXPECT_LT(smallY.blue(), 25) << flipped;
        EXPECT_GT(largeY.blue(), 230) << flipped;
        EXPECT_LT(largeY.red(), 25) << flipped;
        const QColor middle = image.pixelColor(10, 10);
        EXPECT_NEAR(middle.red(), 128, 12);
        EXPECT_NEAR(middle.blue(), 128, 12);
    }
    // Outside a drawing nothing is drawn, and nothing breaks.
    HVKitAdditions::fillRectUsingLinearGradientWithStartColor(box, Qt::red, Qt::blue);
}

TEST(BezierPathHVKitAdditionsTests, PointValueUnboxesAPoint)
{
    EXPECT_EQ(HVKitAdditions::pointValue(HVKitAdditions::valueWithCGPoint({3, -4})), QPointF(3, -4));
    EXPECT_EQ(HVKitAdditions::pointValue(QVariant(QStringLiteral("no point"))), QPointF());
}
