#include "BezierPath+HVKitAdditions.h"

#include "HVDebug.h"
#include "Value+HVKitAdditions.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QLinearGradient>
#include <QPainter>

#include <vector>

namespace HVKitAdditions {

namespace BezierPathHVKitAdditionsImpl {

struct Element
{
    QPainterPath::ElementType type;
    QPointF point;
    QPointF control1;
    QPointF control2;
    // A line that ends its subpath at the subpath's start: what closeSubpath() leaves.
    bool close = false;
};

// The path's elements, each curve with its two control points folded into one element.
std::vector<Element> elementsOf(const QPainterPath &path)
{
    std::vector<Element> elements;
    elements.reserve(size_t(path.elementCount()));
    std::size_t subpathStart = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element &c2 = path.elementAt(i + 1);
            const QPainterPath::Element &end = path.elementAt(i + 2);
            elements.push_back({QPainterPath::CurveToElement, end, e, c2});
            i += 2;
        } else {
            if (e.isMoveTo())
                subpathStart = elements.size();
            elements.push_back({e.type, e, {}, {}});
            const bool endsSubpath = i + 1 == path.elementCount() || path.elementAt(i + 1).isMoveTo();
            if (e.isLineTo() && endsSubpath && elements.size() - subpathStart > 2
                && elements.back().point == elements[subpathStart].point)
                elements.back().close = true;
        }
    }
    return elements;
}

} // namespace BezierPathHVKitAdditionsImpl

using namespace BezierPathHVKitAdditionsImpl;

QPainterPath bezierPathWithPoints(const QVariantList &points)
{
    QPainterPath path;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const CGPoint point = CGPointValue(points.at(i));
        if (i == 0)
            path.moveTo(point.x, point.y);
        else
            path.lineTo(point.x, point.y);
    }
    return path;
}

qsizetype bezierElementCount(const QPainterPath &path)
{
    return qsizetype(elementsOf(path).size());
}

QPainterPath subpathWithRange(const QPainterPath &path, NSRange range)
{
    const std::vector<Element> elements = elementsOf(path);
    if (elements.empty())
        return {};
    hvdebug::compareIntegers(NSMaxRange(range), elements.size(), std::less_equal<long long>(), "NSMaxRange(range)",
                             "<=", "self.elementCount", HV_CHECK_SITE(false));
    hvdebug::compareIntegers(range.length, 1, std::greater<long long>(), "range.length", ">", "1",
                             HV_CHECK_SITE(false));

    // A close element draws back to the path's first point.
    const QPointF firstPoint = elements.front().point;
    QPainterPath result;
    const std::size_t end = std::min(NSMaxRange(range), elements.size());
    for (std::size_t i = range.location; i < end; ++i) {
        const Element &e = elements[i];
        const bool first = i == range.location;
        if (e.close && first)
            hvdebug::fail(HV_CHECK_SITE(false), "invalid first NSClosePathBezierPathElement");
        else if (e.close)
            result.lineTo(firstPoint);
        else if (e.type == QPainterPath::MoveToElement || first)
            result.moveTo(e.point);
        else if (e.type == QPainterPath::CurveToElement)
            result.cubicTo(e.control1, e.control2, e.point);
        else
            result.lineTo(e.point);
    }
    hvdebug::compareIntegers(bezierElementCount(result), 1, std::greater<long long>(), "result.elementCount", ">",
                             "1", HV_CHECK_SITE(false));
    return result;
}

QList<QPainterPath> bezierPathesSplittedAtIndex(const QPainterPath &path, qsizetype index)
{
    const qsizetype sc = bezierElementCount(path);
    if (index <= 0 || sc == 0 || index >= sc - 1 || sc < 3)
        return {};
    const QPainterPath leftPath = subpathWithRange(path, HVMakeRangeWithAbsolute(0, std::size_t(index)));
    const QPainterPath rightPath =
        subpathWithRange(path, HVMakeRangeWithAbsolute(std::size_t(index), std::size_t(sc - 1)));

    if (leftPath.isEmpty())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for leftPath != nil");
    if (rightPath.isEmpty())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for rightPath != nil");
    const qsizetype lc = bezierElementCount(leftPath);
    const qsizetype rc = bezierElementCount(rightPath);
    HVEnsureGreater(lc, 1);
    HVEnsureGreater(rc, 1);
    hvdebug::compareIntegers(lc, index + 1, std::equal_to<long long>(), "lc", "==", "index+1", HV_CHECK_SITE(false));
    hvdebug::compareIntegers(rc, sc - index, std::equal_to<long long>(), "rc", "==",
                             "(NSUInteger)(self.elementCount-index)", HV_CHECK_SITE(false));
    hvdebug::compareIntegers(lc + rc, sc + 1, std::equal_to<long long>(), "(NSUInteger)(lc+rc)", "==", "sc+1",
                             HV_CHECK_SITE(false));
    return {leftPath, rightPath};
}

void addCurveToPoint(QPainterPath &path, const QPointF &endPoint, const QPointF &controlPoint1,
                     const QPointF &controlPoint2)
{
    path.cubicTo(controlPoint1, controlPoint2, endPoint);
}

void addLineToPoint(QPainterPath &path, const QPointF &point)
{
    path.lineTo(point);
}

void closePathBottom(QPainterPath &path)
{
    const std::vector<Element> elements = elementsOf(path);
    if (elements.empty()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.elementCount > 0");
        return;
    }
    if (elements.back().close) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for last element != NSClosePathBezierPathElement");
        return;
    }
    // The end point of the last element, also for a curve: the graph ends where its line ends.
    const double lastX = elements.back().point.x();
    const double firstX = elements.front().point.x();
    path.lineTo(lastX, 0);
    path.lineTo(firstX, 0);
    path.closeSubpath();
}

void closePathBottomForRect(QPainterPath &path, const QRectF &rect)
{
    path.lineTo(rect.x() + rect.width(), rect.y());
    path.lineTo(rect.x(), rect.y());
    path.closeSubpath();
}

void appendBezierPathByIgnoringFirstMoveToPoint(QPainterPath &path, const QPainterPath &other)
{
    const std::vector<Element> elements = elementsOf(other);
    // QPainterPath would start an empty path at (0, 0); keep the other's own start instead.
    const bool hasCurrentPoint = path.elementCount() > 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element &e = elements[i];
        if (e.close)
            path.closeSubpath();
        else if (e.type == QPainterPath::MoveToElement && (i > 0 || !hasCurrentPoint))
            path.moveTo(e.point);
        else if (e.type == QPainterPath::MoveToElement)
            continue;
        else if (e.type == QPainterPath::CurveToElement)
            path.cubicTo(e.control1, e.control2, e.point);
        else
            path.lineTo(e.point);
    }
}

void fillRectUsingLinearGradientWithStartColor(const QPainterPath &path, const QColor &startColor,
                                               const QColor &endColor)
{
    QPainter *ctx = platform::GraphicsContext::current().painter;
    if (!ctx || !startColor.isValid() || !endColor.isValid() || path.isEmpty())
        return;
    const QRectF box = path.boundingRect();
    QLinearGradient gradient(box.center().x(), box.top(), box.center().x(), box.bottom());
    gradient.setColorAt(0, startColor);
    gradient.setColorAt(1, endColor);
    ctx->save();
    ctx->fillPath(path, gradient);
    ctx->restore();
}

} // namespace HVKitAdditions
