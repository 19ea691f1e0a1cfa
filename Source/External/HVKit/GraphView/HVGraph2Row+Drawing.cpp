/*
 * Draws one graph row and its legend sample, and builds the row's paths in screen coordinates.
 * drawInRect picks a branch by row type; except for the plain grids, a branch asks a path builder,
 * which returns the cached path while isCurrent accepts it and otherwise builds and stores a new
 * one. Grids are computed at each drawing. The painter comes from the current graphics context,
 * and the shape helpers do nothing without one. During a live resize the cached paths are
 * stretched in place instead of being rebuilt.
 */
#include "HVGraph2Row.h"

#include "HVGraph2RowsView.h"
#include "HVGraph2View.h"

#include "BezierPath+HVKitAdditions.h"
#include "BezierPath+HVSmoothing.h"
#include "HVDataAnalyser.h"
#include "HVGraphColumns.h"
#include "HVGraphGrid.h"
#include "HVGraphRowAnalysis.h"

#include "HVCGFunctions.h"
#include "HVDebug.h"
#include "HVViewStyle.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace HVGraph2RowDrawing {

QPainter *currentPainter()
{
    return platform::GraphicsContext::current().painter;
}

QPainterPath polyline(const std::vector<CGPoint> &points)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x, points[i].y);
    return path;
}

void stroke(const QPainterPath &path, const QColor &color, double width, Qt::PenCapStyle cap = Qt::RoundCap,
            Qt::PenJoinStyle join = Qt::RoundJoin, const QList<qreal> &dashes = {})
{
    QPainter *painter = currentPainter();
    if (!painter || path.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(HVGraphRow::strokePen(color, width, cap, join, dashes));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

void fill(const QPainterPath &path, const QColor &color)
{
    QPainter *painter = currentPainter();
    if (!painter || path.isEmpty())
        return;
    // The fill's edge lies under the stroke of its line: without antialiasing the fill of a long
    // outline costs a fraction, and no pixel that shows changes.
    painter->fillPath(path, color);
}

void fillRect(const QRectF &rect, const QColor &color)
{
    QPainter *painter = currentPainter();
    if (!painter || rect.isEmpty())
        return;
    painter->fillRect(rect, color);
}

void line(double x1, double y1, double x2, double y2, const QColor &color, double width)
{
    QPainterPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    stroke(path, color, width, Qt::FlatCap, Qt::MiterJoin);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The first point that belongs to each element: a vertex of a polyline, the first control point
// of a curve.
std::vector<CGPoint> elementPoints(const QPainterPath &path)
{
    std::vector<CGPoint> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.type != QPainterPath::CurveToDataElement)
            points.push_back({element.x, element.y});
    }
    return points;
}

bool meets(const CGRect &a, const CGRect &b)
{
    return CGRectIntersectsRect(a, b);
}

} // namespace HVGraph2RowDrawing

// ---- Path cache ----

bool HVGraph2Row::isCurrent(const CachedPath &cache) const
{
    // A builder that finds nothing to draw stores nothing, so it tries again at each call.
    if (!cache.path)
        return false;
    // Once laid out, a path is good for the layout and data it was built for.
    return !_needsDisplay
           || (cache.rect == drawRect() && cache.ownRect == _drawRect && cache.version == _dataVersion);
}

// Stamps the path with both rectangles and the data version, the three things isCurrent compares
// once a display is pending. A change that affects the path but none of these must drop the cache
// through invalidateDisplay.
void HVGraph2Row::store(CachedPath &cache, const std::optional<QPainterPath> &path)
{
    cache.path = path;
    cache.rect = drawRect();
    cache.ownRect = _drawRect;
    cache.version = _dataVersion;
}

// Gives the row's display points in view coordinates, thinned for the screen. An empty result
// means no data or no analyser; the callers build a path only from two points up.
std::vector<CGPoint> HVGraph2Row::lineScreenPoints()
{
    const platform::ObjectList display = displayDataPoints();
    if (display.isEmpty())
        return {};
    std::vector<CGPoint> points;
    if (display.size() == sortedDataPoints().size()) {
        // Without intervals the display points are the sorted ones, whose columns are read.
        points = screenPointsForColumns(_xValues, _yValues, true);
    } else {
        points = screenPointsForDataPoints(display, true);
    }
    compressScreenPoints(points);
    return points;
}

// Serves the line, area, point line and grid marker types. It shares _primaryDrawPath with the
// trend, vertical range and selection builders, which works because a row's type leads drawInRect
// to just one of the four; a type that used two would get the other's path back.
std::optional<QPainterPath> HVGraph2Row::bezierPathForLine()
{
    if (isCurrent(_primaryDrawPath))
        return _primaryDrawPath.path;
    std::vector<CGPoint> points = lineScreenPoints();
    // Markers are drawn at the vertices of this path, so dropping points here is what keeps their
    // labels apart.
    if (_type == HVGraph2RowTypeVerticalGridMarkers)
        compressLabelPoints(points);
    if (points.size() < 2)
        return std::nullopt;
    store(_primaryDrawPath, HVGraph2RowDrawing::polyline(points));
    return _primaryDrawPath.path;
}

std::optional<QPainterPath> HVGraph2Row::bezierPathForTrend()
{
    if (isCurrent(_primaryDrawPath))
        return _primaryDrawPath.path;
    const std::vector<CGPoint> points = lineScreenPoints();
    if (points.size() < 2)
        return std::nullopt;
    store(_primaryDrawPath, HVSmoothing::smoothedPathThroughPoints(points, 0.25, false));
    return _primaryDrawPath.path;
}

std::optional<QPainterPath> HVGraph2Row::bezierPathForIntervalExtent()
{
    if (isCurrent(_secondaryDrawPath))
        return _secondaryDrawPath.path;
    updateDataAnalyzer();
    // Data that hardly deviates gets no band; the trend line is drawn all the same.
    if (!_dataAnalyzer || _dataAnalyzer->deviation() < 0.5)
        return std::nullopt;
    std::vector<CGPoint> points = screenPointsForDataPoints(HVGraphRowAnalysis::maxSoftDataPoints(*_dataAnalyzer), false);
    const std::vector<CGPoint> lower =
        screenPointsForDataPoints(HVGraphRowAnalysis::minSoftDataPoints(*_dataAnalyzer), false);
    if (points.empty() || lower.empty())
        return std::nullopt;
    // The upper edge, down to the lower edge's end, back along it, and closed to the start.
    points.insert(points.end(), lower.rbegin(), lower.rend());
    store(_secondaryDrawPath, HVSmoothing::smoothedPathThroughPoints(points, 1.0, true));
    return _secondaryDrawPath.path;
}

std::optional<QPainterPath> HVGraph2Row::bezierPathForVerticalRange()
{
    if (isCurrent(_primaryDrawPath))
        return _primaryDrawPath.path;
    const CGRect rect = drawRect();
    const auto [lower, upper] = verticalRangeForDrawing();
    // Only y is taken from the transformed points, so their x of 0 is arbitrary. With equal bounds
    // the path is a single line, whose bounding box has no height, and drawInRect then fills
    // nothing.
    const double y1 = transformedPointFor({0, lower}, rect).y;
    QPainterPath path;
    path.moveTo(CGRectGetMinX(rect), y1);
    path.lineTo(CGRectGetMaxX(rect), y1);
    if (upper > lower) {
        const double y2 = transformedPointFor({0, upper}, rect).y;
        path.moveTo(CGRectGetMinX(rect), y2);
        path.lineTo(CGRectGetMaxX(rect), y2);
    }
    store(_primaryDrawPath, path);
    return _primaryDrawPath.path;
}

std::optional<QPainterPath> HVGraph2Row::bezierPathForSelection()
{
    if (isCurrent(_primaryDrawPath))
        return _primaryDrawPath.path;
    const platform::ObjectList range = selectionRange();
    if (range.isEmpty())
        return std::nullopt;
    const CGRect rect = _drawRect;
    QPainterPath path;
    const auto bar = [&](const platform::ObjectPtr &object) {
        // For a row that starts at x 10 and is 100 wide, a bar at -5 moves to 12 and one at 200 to
        // 109, so an end of the selection beyond the row still shows at its edge.
        const double sx = screenPointForDataObject(object).x;
        // Bars stay inside the row: 2 points from the left edge, 1 from the right.
        const double x = std::min(rect.origin.x + rect.size.width - 1, std::max(rect.origin.x + 2, sx));
        path.moveTo(x, rect.origin.y);
        path.lineTo(x, rect.origin.y + rect.size.height);
    };
    bar(range.at(0));
    // A single selection holds the same object twice and gets one bar; its bounding box then has
    // no width, so no area is filled behind it.
    if (range.size() > 1 && range.at(1) != range.at(0))
        bar(range.at(1));
    store(_primaryDrawPath, path);
    return _primaryDrawPath.path;
}

// ---- Drawing ----

void HVGraph2Row::drawInRect(const CGRect &dirtyRect)
{
    namespace draw = HVGraph2RowDrawing;
    if (!draw::meets(dirtyRect, drawRect()))
        return;
    const QColor primary = primaryColor();
    switch (_type) {
    case HVGraph2RowTypeLine:
        if (const auto path = bezierPathForLine())
            draw::stroke(*path, primary, scaled(1.5));
        break;
    case HVGraph2RowTypeArea:
        if (const auto path = bezierPathForLine()) {
            // The fill works on a copy: closing the path itself would make the stroke follow the
            // closing edges too.
            QPainterPath area = *path;
            HVKitAdditions::closePathBottom(area);
            draw::fill(area, secondaryColor());
            draw::stroke(*path, primary, scaled(1.5));
        }
        break;
    case HVGraph2RowTypePointLine:
        if (const auto path = bezierPathForLine())
            drawPointLineWithPath(*path);
        break;
    case HVGraph2RowTypeIntervalExtent:
        if (const auto band = bezierPathForIntervalExtent()) {
            draw::fill(*band, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.05f));
            draw::stroke(*band, primary, 0.5, Qt::RoundCap, Qt::RoundJoin, {1, 3});
        }
        if (const auto trend = bezierPathForTrend())
            drawPointLineWithPath(*trend);
        break;
    case HVGraph2RowTypeVerticalRange:
        if (const auto path = bezierPathForVerticalRange()) {
            draw::fillRect(path->boundingRect(), draw::withAlpha(primary, 0.05));
            draw::stroke(*path, primary, 0.25, Qt::FlatCap, Qt::RoundJoin);
        }
        break;
    case HVGraph2RowTypeVerticalGrid:
        drawVerticalGrid();
        break;
    case HVGraph2RowTypeVerticalGridMarkers:
        if (const auto path = bezierPathForLine())
            drawVerticalGridMarkersWithPath(*path);
        break;
    case HVGraph2RowTypeHorizontalGrid:
        drawHorizontalGrid();
        break;
    case HVGraph2RowTypeSelection:
        if (const auto path = bezierPathForSelection()) {
            draw::fillRect(path->boundingRect(), secondaryColor());
            const HVViewStyle style;
            const bool focused = _graph2View && _graph2View->isGraphFirstResponder();
            draw::stroke(*path, focused ? style.alternateSelectedControlColor() : style.disabledControlTextColor(),
                         scaled(3.5), Qt::FlatCap, Qt::RoundJoin);
        }
        break;
    default:
        break;
    }
}

void HVGraph2Row::drawHiliteInRect(const CGRect &dirtyRect)
{
    if (HVGraph2RowDrawing::meets(dirtyRect, drawRect()))
        drawVerticalGrid();
}

void HVGraph2Row::drawPointLineWithPath(const QPainterPath &path)
{
    HVGraph2RowDrawing::stroke(path, primaryColor(), scaled(1.5));
    // Circles are 7 wide before scaling, so with intervals above 14 neighbours keep at least a
    // circle's width of space between them; denser rows show the bare line.
    if (horizontalIntervalPixelWidth() > scaled(14)) {
        for (const CGPoint &point : HVGraph2RowDrawing::elementPoints(path))
            drawPoint(point);
    }
}

void HVGraph2Row::drawPoint(CGPoint point)
{
    QPainter *painter = HVGraph2RowDrawing::currentPainter();
    if (!painter)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(primaryColor(), scaled(1)));
    painter->setBrush(Qt::white);
    painter->drawEllipse(QRectF(point.x - scaled(3.5), point.y - scaled(3.5), scaled(7), scaled(7)));
    painter->restore();
}

void HVGraph2Row::drawLabelString(const QString &text, CGPoint point)
{
    const HVGraph2LabelAttributes &attributes = labelStringAttributes();
    const double width = HVCGStringGetBounds(text, attributes.font).width();
    HVCGStringDraw(text, 0, attributes.font, attributes.color, QRectF(point.x, point.y, width, 14));
}

// Spreads lines evenly about the middle value of the base row, or of this row without one, while
// step, colours and label text stay this row's. Example: minimum 60, maximum 190 and middle 120
// give half 60, so the grid runs from 60 to 180; with 6 steps the lines lie 20 apart and the
// labels stand at 60, 120 and 180.
void HVGraph2Row::drawVerticalGrid()
{
    HVGraph2Row *reference = this;
    const std::shared_ptr<HVGraph2Row> base = baseRow();
    if (base)
        reference = base.get();
    const double step = primaryGridRange();
    const double span = reference->maxValueForY() - reference->minValueForY();
    // A step of 0 divides nothing: no grid, as for a step wider than half the span.
    if (!(step > 0) || 2 * step > span)
        return;
    const double med = reference->medValueForY();
    // The smaller distance to an extreme is used on both sides, which keeps the grid symmetric
    // and, for a middle within the value range, inside that range.
    const double half = std::min(std::fabs(med - reference->maxValueForY()), std::fabs(med - reference->minValueForY()));
    const double low = med - half;
    const double high = med + half;
    const int n = HVGraphVerticalGridStepCount(2 * half, step, drawRect().size.height);
    if (n <= 0)
        return;
    const QFont &font = labelStringAttributes().font;
    const double columnWidth = std::max(HVCGStringGetBounds(stringForDouble(low), font).width(),
                                        HVCGStringGetBounds(stringForDouble(high), font).width());
    const double lineStep = 2 * half / n;
    const CGRect rect = reference->drawRect();
    const double minX = minValueForX();
    for (int i = 0; i <= n; ++i) {
        const double value = low + i * lineStep;
        const CGPoint p = transformedPointFor({minX, value}, rect);
        if (i == 0 || i == n || i == n / 2)
            drawLabelString(stringForDouble(value), {p.x + scaled(3), p.y - scaled(7)});
        const QColor color = (i == 0 || i == n) ? primaryColor() : QColor(Qt::lightGray);
        HVGraph2RowDrawing::line(columnWidth + scaled(6), p.y + 0.5, CGRectGetMaxX(rect), p.y + 0.5, color, scaled(0.5));
    }
}

// Extents come from the base row if there is one, while the step and the label text are this
// row's. A step of 0 fails the assertion and draws nothing.
void HVGraph2Row::drawHorizontalGrid()
{
    const double step = primaryGridRange();
    if (!HVAssert(step != 0))
        return;
    HVGraph2Row *reference = this;
    const std::shared_ptr<HVGraph2Row> base = baseRow();
    if (base)
        reference = base.get();
    // At most 100 lines, counted from 0 in whole steps.
    const std::vector<HVGraphGridLine> lines =
        HVGraphHorizontalGridLines(reference->minValueForX(), reference->maxValueForX(), step, 100);
    const QColor color = primaryColor();
    for (const HVGraphGridLine &gridLine : lines) {
        const double x = transformedPointFor({gridLine.value, 0}, _drawRect).x + 0.5;
        HVGraph2RowDrawing::line(x, 0, x, CGRectGetMaxY(_drawRect), color, scaled(gridLine.major ? 3 : 1));
        if (gridLine.major) {
            const HVGraph2LabelAttributes &attributes = labelStringAttributes();
            // The label's box is 50 wide and ends 3 left of its line: at scale 1 and x 200.5 it
            // spans 147.5 to 197.5.
            HVCGStringDraw(stringForDouble(gridLine.value), 0, attributes.font, attributes.color,
                           QRectF(x - scaled(53), 0, scaled(50), scaled(14)));
        }
    }
}

void HVGraph2Row::drawVerticalGridMarkersWithPath(const QPainterPath &path)
{
    for (const CGPoint &point : HVGraph2RowDrawing::elementPoints(path))
        drawVerticalGridMarkerAt(point);
}

void HVGraph2Row::drawVerticalGridMarkerAt(CGPoint point)
{
    // Half a point past the whole coordinate, as 41.8 becomes 41.5, centres a tick 1 wide on a
    // pixel column and keeps it sharp at scale 1.
    const double tickX = std::floor(point.x) + 0.5;
    HVGraph2RowDrawing::line(tickX, point.y + scaled(2), tickX, point.y + scaled(14), primaryColor(), scaled(1));
    // The path holds only screen positions, so the value is found by mapping the point back to its
    // data object. Without an object the value counts as 0, which is labelled unless the void
    // value is 0 as well.
    const platform::ObjectPtr object = dataPointForScreenPoint(point, nullptr);
    const double value = object ? doubleForKeyPath(keyPathForY(), object) : 0;
    if (std::fabs(value - _verticalVoidValue) < HVGraphEpsilon)
        return;
    drawLabelString(stringForDouble(value), {point.x + scaled(3), point.y});
}

// Thins points, given in ascending x, until neighbours are at least 35 apart before scaling. The
// survivor of a close pair follows the compression rule: the earlier point for the median, the one
// with the smaller screen y for the minimum, the larger for the maximum; on equal y these last two
// keep the later point. For the median, x of 0, 20 and 40 leaves 0 and 40.
void HVGraph2Row::compressLabelPoints(std::vector<CGPoint> &points)
{
    const double gap = scaled(35);
    const double right = CGRectGetMaxX(drawRect());
    std::size_t i = 1;
    while (points.size() >= 2 && i < points.size()) {
        const CGPoint &previous = points[i - 1];
        const CGPoint &current = points[i];
        if (current.x - previous.x < gap) {
            // The size serves as the mark for no removal: under any other rule a close pair stays
            // as it is.
            std::size_t remove = points.size();
            switch (_horizontalCompressionRule) {
            case HVGraph2CompressionMedian:
                remove = i;
                break;
            case HVGraph2CompressionMinimum:
                remove = current.y > previous.y ? i : i - 1;
                break;
            case HVGraph2CompressionMaximum:
                remove = current.y >= previous.y ? i - 1 : i;
                break;
            default:
                break;
            }
            if (remove < points.size()) {
                // The index stays put, so the survivor is compared with its new neighbour next.
                // When the earlier point went, the survivor lies further right, so its distance to
                // the points before it has not shrunk.
                points.erase(points.begin() + std::ptrdiff_t(remove));
                continue;
            }
            ++i;
            continue;
        }
        // A marker's label needs room to its right: with the edge at 300, a point at 270 goes
        // because 270 + 35 passes it. The point at index 0 is not tested.
        if (_type == HVGraph2RowTypeVerticalGridMarkers && current.x + gap > right) {
            points.erase(points.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

void HVGraph2Row::drawLabelLegend(const CGRect &rect)
{
    namespace draw = HVGraph2RowDrawing;
    const double midY = rect.origin.y + rect.size.height * 0.5;
    const double right = rect.origin.x + rect.size.width;
    const QColor primary = primaryColor();
    QPainterPath line;
    line.moveTo(rect.origin.x, midY);
    line.lineTo(right, midY);
    switch (_type) {
    case HVGraph2RowTypeArea:
    case HVGraph2RowTypeVerticalGridMarkers:
        draw::stroke(line, primary, 1.5);
        break;
    case HVGraph2RowTypePointLine:
    case HVGraph2RowTypeIntervalExtent:
        draw::stroke(line, primary, 1.5);
        drawPoint({rect.origin.x + rect.size.width * 0.5, midY});
        break;
    case HVGraph2RowTypeVerticalRange: {
        // The sample is 7 high, from 5 before the middle to 2 after it, with edges at its two
        // bounds and none at its sides, as the row itself is drawn.
        const QRectF box(QPointF(rect.origin.x, midY - 5), QPointF(right, midY + 2));
        draw::fillRect(box, draw::withAlpha(primary, 0.1));
        draw::line(box.left(), box.top(), box.right(), box.top(), primary, 0.5);
        draw::line(box.left(), box.bottom(), box.right(), box.bottom(), primary, 0.5);
        break;
    }
    default:
        break;
    }
}

// ---- Live resize ----

void HVGraph2Row::resizePath(std::optional<QPainterPath> &path, CGSize scale)
{
    if (!path)
        return;
    // Every point of every element follows the new size, control points included, so curves
    // keep their shape until the next layout builds them again.
    for (int i = 0; i < path->elementCount(); ++i) {
        // Scaling runs from the origin of the coordinates: an x of 100 at a width scale of 1.5
        // becomes 150.
        const QPainterPath::Element element = path->elementAt(i);
        path->setElementPositionAt(i, element.x * scale.width, element.y * scale.height);
    }
    _drawRect.size.width *= scale.width;
    _drawRect.size.height *= scale.height;
}

void HVGraph2Row::resizePathWithScaleSize(CGSize scale)
{
    ++_displayGeneration;
    resizePath(_primaryDrawPath.path, scale);
    resizePath(_secondaryDrawPath.path, scale);
    // The rectangles are stamped after the scaling, which changes _drawRect, so that isCurrent
    // accepts the stretched paths even with a display pending. The data version is left alone:
    // paths of older data still count as stale then.
    for (CachedPath *cache : {&_primaryDrawPath, &_secondaryDrawPath}) {
        cache->rect = drawRect();
        cache->ownRect = _drawRect;
    }
}
