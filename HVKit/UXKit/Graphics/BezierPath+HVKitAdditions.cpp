#include "BezierPath+HVKitAdditions.h"

#include "HVDebug.h"
#include "Value+HVKitAdditions.h"

#include <vector>

namespace HVKitAdditions {

namespace {

struct Element
{
    QPainterPath::ElementType type;
    QPointF point;
    QPointF control1;
    QPointF control2;
};

// The path's elements, each curve with its two control points folded into one element.
std::vector<Element> elementsOf(const QPainterPath &path)
{
    std::vector<Element> elements;
    elements.reserve(size_t(path.elementCount()));
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element &c2 = path.elementAt(i + 1);
            const QPainterPath::Element &end = path.elementAt(i + 2);
            elements.push_back({QPainterPath::CurveToElement, end, e, c2});
            i += 2;
        } else {
            elements.push_back({e.type, e, {}, {}});
        }
    }
    return elements;
}

} // namespace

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

    QPainterPath result;
    const std::size_t end = std::min(NSMaxRange(range), elements.size());
    for (std::size_t i = range.location; i < end; ++i) {
        const Element &e = elements[i];
        const bool first = i == range.location;
        if (e.type == QPainterPath::MoveToElement || first)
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

} // namespace HVKitAdditions
