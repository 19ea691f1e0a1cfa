/*
 * Turns a graph row's data into the view-space paths it draws: lines, filled areas, trends, bands,
 * selections, ranges and grid markers. Data columns pass through the row's transform, long series
 * are thinned and compressed, and the pointPath methods shape the result. Most state is shared
 * through _needsDisplay and the stored paths: several methods reuse a stored path only while the
 * flag is clear, and invalidateDisplay drops them all. A long series is first drawn from a coarse
 * sample, which the completion of the scheduled compression replaces before asking for another
 * drawing.
 */
#include "HVGraphRow.h"

#include "HVGraphColumns.h"
#include "HVGraphDeferredCompression.h"
#include "HVGraphRowAnalysis.h"
#include "HVGraphViewPoints.h"

#include "HVCGGeometry.h"
#include "HVCGPointPath.h"
#include "HVCGRectCollection.h"
#include "HVCache.h"
#include "HVDebug.h"
#include "HVFloatRange.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace HVGraphRowPaths {

const QString lineSolidKey = QStringLiteral("pointPathForLineSolid");
const QString gridMarkersKey = QStringLiteral("pointPathForVerticalGridMarkers");
const QString compressionOperation = QStringLiteral("compressedViewPointsForDataPointsWithSupplementBorder:");

std::shared_ptr<HVCGPointPath> cachedPath(const std::shared_ptr<HVCache> &cache, const QString &key)
{
    return platform::objectFromVariant<HVCGPointPath>(cache->objectForKey(key));
}

// The x and y columns of display data points.
struct Columns
{
    std::vector<double> xs;
    std::vector<double> ys;
};

} // namespace HVGraphRowPaths


// Drops what was derived for drawing but touches neither the sorted columns nor the analyser.
// Since _compressedViewPoints goes too, a caller holding a new compressed path must store it after
// this call.
void HVGraphRow::invalidateDisplay()
{
    _primaryDrawPath.reset();
    _secondaryDrawPath.reset();
    _compressedViewPoints.reset();
    if (_cachedDrawPaths)
        _cachedDrawPaths->removeAllObjects();
    invalidateLayer();
}

// Transforms every step-th data point into view coordinates. With supplementBorder the line is
// carried on horizontally to x 0 and to the full width, at the height of the first and last
// sample. The result is empty when there is no data, the row is disposed or its extents give no
// valid transform.
std::vector<CGPoint> HVGraphRow::viewPointVectorForColumns(const double *xs, const double *ys, std::size_t count,
                                                          unsigned limit, bool supplementBorder)
{
    std::vector<CGPoint> points;
    if (count == 0 || isDisposed())
        return points;
    // Integer division makes limit a guide, not a cap: 250 points with limit 100 give step 2 and
    // 125 samples, while 150 points give step 1 and all 150. The inner max keeps a limit of 0 from
    // dividing by zero.
    const std::size_t step = std::max<std::size_t>(1, count / std::max(1u, limit));
    const std::size_t last = count - 1;
    const CGRect rect = drawRect();
    const HVGraphTransform transform = transformForRect(rect);
    if (!transform.valid)
        return points;
    // Room for the samples rounded up plus two border points: 10 points at step 3 give 4 samples,
    // so at most 6 points, and 10 / 3 + 3 is 6.
    points.reserve(count / step + 3);
    const double width = rect.size.width;
    for (std::size_t i = 0; i < count; i += step) {
        // A skipped point takes its border point with it: when the first sample is invalid,
        // nothing is added at x 0.
        if (!isValidDataPoint({xs[i], ys[i]}))
            continue;
        const CGPoint p = transform.apply({xs[i], ys[i]});
        if (supplementBorder && i == 0 && p.x > 1.0)
            points.push_back({0, p.y});
        points.push_back(p);
        if (supplementBorder && (i == last || i + step > last) && width > p.x)
            points.push_back({width, p.y});
    }
    return points;
}

namespace HVGraphRowPaths {

// A path of the points, appended with the path's rules (no repeats, no invalid points).
std::shared_ptr<HVCGPointPath> pathWithPoints(const std::vector<CGPoint> &points)
{
    auto path = std::make_shared<HVCGPointPath>(points.size() + 1);
    for (const CGPoint &point : points)
        path->appendPoint(point);
    return path;
}

} // namespace HVGraphRowPaths

std::shared_ptr<HVCGPointPath> HVGraphRow::viewPointsForColumns(const double *xs, const double *ys, std::size_t count,
                                                               unsigned limit, bool supplementBorder)
{
    // Null means no data or a disposed row; data without a valid view point gives an empty path
    // instead, so callers have to check for both.
    if (count == 0 || isDisposed())
        return nullptr;
    return HVGraphRowPaths::pathWithPoints(viewPointVectorForColumns(xs, ys, count, limit, supplementBorder));
}

std::shared_ptr<HVCGPointPath> HVGraphRow::viewPointsForDataPoints(const platform::ObjectList &dataPoints,
                                                                  unsigned limit, bool supplementBorder)
{
    if (dataPoints.isEmpty() || isDisposed())
        return nullptr;
    const std::vector<double> xs = HVGraphColumnForKeyPath(dataPoints, keyPathForX());
    const QString yKeyPath = displayKeyPathForY();
    const std::vector<double> ys = yKeyPath.isEmpty() ? std::vector<double>(xs.size(), CGPointNotFound.y)
                                                      : HVGraphColumnForKeyPath(dataPoints, yKeyPath);
    return viewPointsForColumns(xs.data(), ys.data(), xs.size(), limit, supplementBorder);
}

std::shared_ptr<HVCGPointPath> HVGraphRow::viewPointsForDataPoints(const platform::ObjectList &dataPoints,
                                                                  bool supplementBorder)
{
    return viewPointsForDataPoints(dataPoints, 2147483647u, supplementBorder);
}

// Returns the best path available now. Up to 100 points go through runNow; a longer series gets a
// coarse sample while its full compression is scheduled, so a later call can return a different,
// finer path.
std::shared_ptr<HVCGPointPath> HVGraphRow::compressedViewPointsForDataPointsWithSupplementBorder(bool supplementBorder)
{
    if (!platform::DispatchQueue::isMainThread())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[NSThread isMainThread]")));
    if (!_needsDisplay)
        return _compressedViewPoints;
    if (isDisposed())
        return nullptr;
    // With compressed view points at hand the prepared task would be dropped: prepare none.
    if (_compressedViewPoints)
        return _compressedViewPoints;
    // The display data points as columns; without a compression range they are the sorted
    // points, whose columns the row has already read.
    auto columns = std::make_shared<HVGraphRowPaths::Columns>();
    // Has to run before the columns are copied: displayDataPoints builds the sorted points when
    // needed, and that fills _xValues and _yValues.
    const platform::ObjectList display = displayDataPoints();
    if (display.isEmpty())
        return _compressedViewPoints;
    if (displaysAllSortedDataPoints() || !_dataAnalyzer) {
        // These are copies, so the blocks below keep their data even if flush empties the row's
        // vectors before they run.
        columns->xs = _xValues;
        columns->ys = _yValues;
    } else {
        columns->xs = HVGraphColumnForKeyPath(display, keyPathForX());
        columns->ys = HVGraphColumnForKeyPath(display, displayKeyPathForY());
    }
    const std::size_t count = columns->xs.size();

    std::weak_ptr<HVGraphRow> weakSelf = std::static_pointer_cast<HVGraphRow>(shared_from_this());
    HVGraphDeferredCompression::PathBlock action = [weakSelf, columns, supplementBorder]() {
        const auto self = weakSelf.lock();
        if (!self)
            return std::shared_ptr<HVCGPointPath>();
        // Only the columns were captured. The draw rect and the transform are read when the block
        // runs, so the points fit the geometry of that moment.
        const std::vector<CGPoint> points = self->viewPointVectorForColumns(
            columns->xs.data(), columns->ys.data(), columns->xs.size(), 2147483647u, supplementBorder);
        if (points.empty())
            return std::shared_ptr<HVCGPointPath>();
        // Points sharing a pixel column beyond their extremes cannot change the drawing; leaving
        // them out first bounds the compression's work by the width, not by the series.
        const auto reduced = HVGraphRowPaths::pathWithPoints(HVGraphReduceToPixelColumns(points));
        return reduced->pointPathByCompressingPathWithAccuracy(1.0);
    };
    HVGraphDeferredCompression::CompletionBlock completion = [weakSelf](const std::shared_ptr<HVCGPointPath> &path) {
        const auto self = weakSelf.lock();
        if (!self || self->isDisposed())
            return;
        // The order matters: invalidateDisplay clears _compressedViewPoints along with the paths
        // built from the coarse sample, so the new path is assigned after it.
        self->invalidateDisplay();
        self->setNeedsDisplay();
        // An empty path rather than none, so that a series with nothing to place is not queued
        // again at every drawing.
        self->_compressedViewPoints = path ? path : std::make_shared<HVCGPointPath>();
        // The rows view draws again, and its layer pass makes the new layer image.
        if (QWidget *container = self->container())
            container->update();
    };

    if (!_compressedViewPoints) {
        if (count < 101) {
            HVGraphDeferredCompression::runNow(action, completion);
        } else {
            // Storing the sample also prevents a second schedule, as later calls find
            // _compressedViewPoints set and return early until it is invalidated. For 1000 points
            // the step is 10, giving at most 100 samples and two border points.
            _compressedViewPoints =
                viewPointsForColumns(columns->xs.data(), columns->ys.data(), count, 100, supplementBorder);
            _compression->schedule(shared_from_this(),
                                   HVGraphDeferredCompression::signatureFor(this, HVGraphRowPaths::compressionOperation),
                                   std::move(action), std::move(completion));
        }
    }
    return _compressedViewPoints;
}

bool HVGraphRow::hasPendingCompression() const
{
    return _compression && _compression->isPending();
}

// Gives null for fewer than two points, which make no line; _needsDisplay then stays set and
// nothing is stored, so the next call tries again. Grid marker rows take no border points, because
// each point becomes a marker position and the edges are not data.
std::shared_ptr<HVCGPointPath> HVGraphRow::pointPathForLine()
{
    if (_primaryDrawPath && !_needsDisplay)
        return _primaryDrawPath;
    std::shared_ptr<HVCGPointPath> points =
        compressedViewPointsForDataPointsWithSupplementBorder(_type != HVGraphRowTypeVerticalGridMarkers);
    if (_type == HVGraphRowTypeVerticalGridMarkers)
        points = compressLabelPoints(points);
    if (points && points->count() > 1) {
        _needsDisplay = false;
        _primaryDrawPath = points;
        return points;
    }
    return nullptr;
}

// Thins points whose labels would crowd each other, comparing each with its direct neighbour in
// the incoming path, dropped or not. With distance 35 and rule 0, and the right edge far off, x 0,
// 20, 40 and 80 leave 0 and 80: 20 is too near 0, and 40 too near 20.
std::shared_ptr<HVCGPointPath> HVGraphRow::compressLabelPoints(const std::shared_ptr<HVCGPointPath> &path)
{
    if (!path)
        return nullptr;
    const double distance = scaled(35.0);
    const std::size_t count = path->count();
    std::vector<bool> kept(count, true);
    const double right = CGRectGetMaxX(drawRect());
    for (std::size_t i = 1; i < count; ++i) {
        const CGPoint previous = path->pointAtIndex(i - 1);
        const CGPoint current = path->pointAtIndex(i);
        if (current.x - previous.x < distance) {
            // Rule 0 drops the later point. Rules 1 and 2 compare heights and drop the earlier
            // point on a tie. Other values drop neither.
            switch (_horizontalCompressionRule) {
            case 0:
                kept[i] = false;
                break;
            case 1:
                // The lower value stays.
                if (current.y <= previous.y)
                    kept[i - 1] = false;
                else
                    kept[i] = false;
                break;
            case 2:
                // The higher value stays.
                if (previous.y <= current.y)
                    kept[i - 1] = false;
                else
                    kept[i] = false;
                break;
            default:
                break;
            }
        } else if (_type == HVGraphRowTypeVerticalGridMarkers && current.x + distance > right) {
            // A marker needs room before the right edge: with right at 320 and distance 35, a
            // point at x 290 reaches 325 and goes.
            kept[i] = false;
        }
    }
    // none_of is true for an empty range, so an empty path also ends here as null.
    if (std::none_of(kept.begin(), kept.end(), [](bool k) { return k; }))
        return nullptr;
    auto result = std::make_shared<HVCGPointPath>(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (kept[i])
            result->appendPoint(path->pointAtIndex(i));
    }
    return result;
}

// Closes the line down to y 0 to give a fillable area: a line from (0, 40) to (300, 60) gains the
// corners (300, 0) and (0, 0). The cached area is used only while _needsDisplay is clear.
std::shared_ptr<HVCGPointPath> HVGraphRow::pointPathForLineSolid()
{
    if (!_needsDisplay) {
        if (auto cached = HVGraphRowPaths::cachedPath(_cachedDrawPaths, HVGraphRowPaths::lineSolidKey))
            return cached;
    }
    const auto line = pointPathForLine();
    if (!line)
        return nullptr;
    // A clone, because line is the object held in _primaryDrawPath and must not gain the corners.
    auto solid = line->clone();
    const CGPoint first = line->pointAtIndex(0);
    const CGPoint last = line->lastElement().point;
    solid->addLineToPoint({last.x, 0});
    solid->addLineToPoint({first.x, 0});
    solid->closePath();
    _cachedDrawPaths->setObject(platform::toVariant(solid), HVGraphRowPaths::lineSolidKey);
    return solid;
}

// Unlike pointPathForLine, this clears _needsDisplay even when the result is null. The height test
// is in view units: a path from y 10 to y 11.5 is 1.5 high and gives no trend.
std::shared_ptr<HVCGPointPath> HVGraphRow::pointPathForTrend()
{
    if (_primaryDrawPath && !_needsDisplay)
        return _primaryDrawPath;
    std::shared_ptr<HVCGPointPath> points = compressedViewPointsForDataPointsWithSupplementBorder(true);
    // A flat series has no trend to show.
    if (points && (points->count() == 0 || CGRectGetHeight(points->bounds()) < 2.0))
        points = nullptr;
    _needsDisplay = false;
    _primaryDrawPath = points;
    return points;
}

// Outlines the band between the soft maxima and minima: along the upper edge, across to the end of
// the lower one, back along it in reverse and up to the start. It needs an existing analyser and
// leaves _needsDisplay alone, so while the flag is set the band is rebuilt on each call.
std::shared_ptr<HVCGPointPath> HVGraphRow::pointPathForIntervalExtent()
{
    if (_secondaryDrawPath && !_needsDisplay)
        return _secondaryDrawPath;
    if (!_dataAnalyzer)
        return nullptr;
    const auto upper = viewPointsForDataPoints(HVGraphRowAnalysis::maxSoftDataPoints(*_dataAnalyzer), false);
    const auto lower = viewPointsForDataPoints(HVGraphRowAnalysis::minSoftDataPoints(*_dataAnalyzer), false);
    if (!upper || !lower || upper->count() == 0 || lower->count() == 0)
        return nullptr;
    auto band = upper->clone();
    band->addLineToPoint(lower->lastElement().point);
    band->appendPathReversed(*lower);
    band->addLineToPoint(upper->pointAtIndex(0));
    band->closePath();
    _secondaryDrawPath = band;
    return band;
}

// Draws a vertical line at each end of the selection. The range is in fractions of the draw rect's
// width: for a rect from x 0 that is 400 wide, location 0.25 and length 0.5 give lines at 100 and
// 300. A length of 0 gives one line.
std::shared_ptr<HVCGPointPath> HVGraphRow::pointPathForSelection()
{
    if (_primaryDrawPath && !_needsDisplay)
        return _primaryDrawPath;
    if (!_graphView || !_graphView->hasSelection())
        return nullptr;
    const std::shared_ptr<HVFloatRange> range = _graphView->selectionRange();
    if (!range) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("range")));
        return nullptr;
    }
    const CGRect rect = drawRect();
    const double minX = CGRectGetMinX(rect);
    const double width = rect.size.width;
    const bool single = _graphView->hasSingleSelection();
    std::shared_ptr<HVCGPointPath> first;
    std::shared_ptr<HVCGPointPath> second;
    if (!range->isEmpty()) {
        const double x1 = minX + range->location() * width;
        double y0 = CGRectGetMinY(rect);
        double y1 = CGRectGetMaxY(rect);
        if (single) {
            if (_graphView->selectionViewDisplayOrientation() == HVViewLayoutOrientationBottom)
                y0 += 10.5;
            else
                y1 -= 10.5;
        }
        first = HVCGPointPath::pointPathWithLineFromPoint({x1, y0}, {x1, y1});
        if (range->length() > 0) {
            const double x2 = minX + (range->location() + range->length()) * width;
            second = HVCGPointPath::pointPathWithLineFromPoint({x2, CGRectGetMinY(rect) + (single ? 10.5 : 0.0)},
                                                               {x2, CGRectGetMaxY(rect)});
        }
    }
    auto path = HVCGPointPathAppend(first, second);
    _needsDisplay = false;
    _primaryDrawPath = path;
    return path;
}

std::pair<double, double> HVGraphRow::verticalRangeForDrawing()
{
    // 0 and the far bound stand for the bottom and the top of the (base) row's value range.
    const double lower = _verticalRangeLowerBounds == 0 ? minValueForY() : _verticalRangeLowerBounds;
    const double upper =
        HVGraphDoubleEquals(_verticalRangeUpperBounds, HVGraphUnsetLowerBound) ? maxValueForY() : _verticalRangeUpperBounds;
    return {lower, upper};
}

std::shared_ptr<HVCGPointPath> HVGraphRow::pointPathForVerticalRange()
{
    if (_primaryDrawPath && !_needsDisplay)
        return _primaryDrawPath;
    const CGRect rect = drawRect();
    const auto [lo, up] = verticalRangeForDrawing();
    std::shared_ptr<HVCGPointPath> first;
    std::shared_ptr<HVCGPointPath> second;
    // Only the y of the transformed point is used, so x 0 is a filler and the line spans the whole
    // rect.
    const CGPoint low = transformedPointFor({0, lo}, rect);
    if (low != CGPointNotFound)
        first = HVCGPointPath::pointPathWithLineFromPoint({CGRectGetMinX(rect), low.y}, {CGRectGetMaxX(rect), low.y});
    if (up > lo) {
        const CGPoint high = transformedPointFor({0, up}, rect);
        if (high != CGPointNotFound)
            second = HVCGPointPath::pointPathWithLineFromPoint({CGRectGetMinX(rect), high.y},
                                                               {CGRectGetMaxX(rect), high.y});
    }
    auto path = HVCGPointPathAppend(first, second);
    _needsDisplay = false;
    _primaryDrawPath = path;
    return path;
}

// Picks positions greedily in path order: a point is kept if a 40 by 20 box at it meets none of
// the boxes kept so far. At equal y, x 0, 30 and 50 leave 0 and 50, since the box of 30 was not
// added. The cache is read without checking _needsDisplay, so it holds until the cache is emptied.
std::shared_ptr<HVCGPointPath> HVGraphRow::pointPathForVerticalGridMarkers()
{
    if (auto cached = HVGraphRowPaths::cachedPath(_cachedDrawPaths, HVGraphRowPaths::gridMarkersKey))
        return cached;
    const auto line = pointPathForLine();
    auto markers = std::make_shared<HVCGPointPath>();
    if (line) {
        HVCGRectCollection taken;
        for (std::size_t i = 0; i < line->count(); ++i) {
            const CGPoint point = line->pointAtIndex(i);
            const CGRect rect = CGRectMake(point.x, point.y, 40, 20);
            if (taken.intersectsRect(rect))
                continue;
            taken.addRect(rect);
            markers->appendPoint(point);
        }
    }
    _cachedDrawPaths->setObject(platform::toVariant(markers), HVGraphRowPaths::gridMarkersKey);
    return markers;
}

// Builds a line that breaks at missing values and hides the row when fewer than two are present.
// Values 5, 0 and 7 give three elements with the middle one hidden; 5, 0 and 0 give null and an
// invisible row.
std::shared_ptr<HVCGPointPath> HVGraphRow::pointPathForLineSparse()
{
    const platform::ObjectList display = displayDataPoints();
    if (display.isEmpty() || isDisposed()) {
        setVisible(false);
        return nullptr;
    }
    std::vector<double> xs;
    std::vector<double> ys;
    if (displaysAllSortedDataPoints() || !_dataAnalyzer) {
        xs = _xValues;
        ys = _yValues;
    } else {
        xs = HVGraphColumnForKeyPath(display, keyPathForX());
        ys = HVGraphColumnForKeyPath(display, displayKeyPathForY());
    }
    const HVGraphTransform transform = transformForRect(drawRect());
    auto path = std::make_shared<HVCGPointPath>(xs.size());
    std::size_t present = 0;
    if (transform.valid) {
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (HVGraphIsMissing(xs[i]))
                continue;
            const bool missing =
                HVGraphIsMissing(ys[i]) || HVGraphDoubleEquals(ys[i], 0) || HVGraphDoubleEquals(ys[i], _verticalVoidValue);
            // A missing value keeps its place as a hidden point at the bottom, so the line
            // breaks there instead of joining its neighbours.
            const CGPoint p = transform.apply({xs[i], missing ? transform.yOrigin : ys[i]});
            HVCGPointPathElement element = HVCGPointPathElementZero;
            // Tested on the path rather than on i, because objects without an x are skipped and
            // the first element may come from a later index.
            element.type = path->count() == 0 ? HVCGPointPathElementTypeMove : HVCGPointPathElementTypeLine;
            element.point = p;
            element.hidden = missing;
            // The index into the columns, which differs from the position in the path once an x
            // has been skipped.
            element.userInfo = i;
            path->appendElement(element);
            if (!missing)
                ++present;
        }
    }
    if (present < 2) {
        setVisible(false);
        return nullptr;
    }
    return path;
}

void HVGraphRow::resizePath(const std::shared_ptr<HVCGPointPath> &path, CGSize scaleSize)
{
    if (!path)
        return;
    // Scales in place about the origin. The path may be the same object as _compressedViewPoints,
    // since pointPathForLine stores that one, so both see the change.
    for (std::size_t i = 0; i < path->count(); ++i) {
        const CGPoint p = path->pointAtIndex(i);
        path->setPoint({p.x * scaleSize.width, p.y * scaleSize.height}, i);
    }
    _drawRect.size.width *= scaleSize.width;
    _drawRect.size.height *= scaleSize.height;
}

void HVGraphRow::resizeWithScaleSize(CGSize scaleSize)
{
    resizePath(_primaryDrawPath, scaleSize);
    resizePath(_secondaryDrawPath, scaleSize);
    // Paths derived from the line are dropped rather than scaled, and are built again when next
    // asked for.
    _cachedDrawPaths->removeAllObjects();
}
