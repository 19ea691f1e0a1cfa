// Paths derived from a point path: Douglas–Peucker simplification, removal of crowding points,
// trimmed ends, the convex hull and Catmull–Rom smoothing.

#include "HVCGPointPath.h"

#include "HVDebug.h"
#include "Value+HVKitAdditions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

// Every point of the elements, sorted by x and then by y, compared exactly.
std::vector<CGPoint> sortedPoints(const HVCGPointPathElement *elements, std::size_t count)
{
    std::vector<CGPoint> points;
    points.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
        points.push_back(elements[index].point);
    std::sort(points.begin(), points.end(),
              [](CGPoint a, CGPoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    return points;
}

// 2a − b: b mirrored about a.
CGPoint mirroredPoint(CGPoint b, CGPoint a)
{
    return CGPointSubtract(CGPointMultiply(a, 2), b);
}

} // namespace

std::shared_ptr<HVCGPointPath> HVCGPointPath::sharedSelf() const
{
    if (auto owner = weak_from_this().lock())
        return std::static_pointer_cast<HVCGPointPath>(std::const_pointer_cast<platform::Object>(owner));
    return clone();
}

// ---- Simplification ----

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathByCompressingPathWithAccuracy(double accuracy) const
{
    if (isDisposed())
        HVDebugBreak(QStringLiteral("#ensure failed for !(self.isDisposed)"));
    if (_count == 0)
        return nullptr;
    if (_count <= 2)
        return clone();

    const DistanceComparator comparator = measuringComparator();
    const CompressionValidator validator = compressionValidator();
    const HVCGPointPathElement *elements = _elements.data();

    // The candidate of a stretch is chosen in the plane; whether it may go is decided once per
    // stretch by the comparator (which may measure in metres) and the validator.
    const std::vector<bool> keep = HVCGPointIndexesCompress(
        _count, [elements](std::size_t index) { return elements[index].point; },
        [&](std::size_t first, std::size_t last, std::size_t farthest, double square) {
            const CGPoint point = elements[farthest].point;
            const CGPoint foot =
                HVCGPointOrthognalCrossingPointForPointOnLine(point, elements[first].point, elements[last].point);
            bool valid = true;
            if (validator && square > 0)
                valid = validator(*this, HVCGPointPathElementClone(elements[farthest]), square);
            return !(comparator(point, foot) <= accuracy && valid);
        });

    const auto keptCount = std::size_t(std::count(keep.begin(), keep.end(), true));
    auto result = pointPathWithCapacity(keptCount);
    result->setDistanceComparator(distanceComparator());
    result->setCompressionValidator(validator);
    // A stretch that is not split gives its two end elements as they are; the elements of split
    // stretches are joined as paths are appended, leaving out repeated (and invalid) points. The
    // store has room for every kept element: they are written in place, as appendElement would
    // store them, and the caches dropped once.
    const bool joined = keptCount > 2;
    HVCGPointPathElement *out = result->_elements.data();
    std::size_t filled = 0;
    for (std::size_t index = 0; index < _count; ++index) {
        if (!keep[index])
            continue;
        const CGPoint point = elements[index].point;
        const bool repeated =
            filled > 0 && (!CGPointIsValid(point) || (out[filled - 1].point.x == point.x && out[filled - 1].point.y == point.y));
        if (!joined || !repeated)
            out[filled++] = HVCGPointPathElementClone(elements[index]);
    }
    result->_count = filled;
    result->flush();
    return result;
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathByRemovingOverlapsWithAccuracy(double accuracy) const
{
    if (_count == 0)
        return nullptr;
    const DistanceComparator comparator = measuringComparator();
    auto result = pointPathWithCapacity(_count);
    result->setDistanceComparator(distanceComparator());
    CGPoint kept = _elements[0].point;
    result->appendPoint(kept);
    for (std::size_t index = 1; index < _count; ++index) {
        const CGPoint point = _elements[index].point;
        if (comparator(kept, point) < accuracy)
            continue;
        result->appendPoint(point);
        kept = point;
    }
    return result;
}

// ---- Trimming ----

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathWithTrim(double trim, unsigned options) const
{
    auto result = pointPathWithCapacity(std::max<std::size_t>(_count, 1));
    if (_count < 2)
        return result;
    for (std::size_t index = 0; index + 1 < _count; ++index) {
        CGPointLine segment{_elements[index].point, _elements[index + 1].point};
        double length = CGPointLineGetLength(segment);
        if ((options & 1) && index == 0 && length > 0) {
            const double moved = std::min(trim, length);
            segment.start = HVCGPointGetInterpolatedPoint(segment.start, segment.end, moved / length);
            length = CGPointLineGetLength(segment);
        }
        result->appendPoint(segment.start);
        if (index + 2 == _count) {
            if ((options & 2) && length > 0) {
                const double remaining = length - std::min(trim, length);
                result->appendPoint(HVCGPointGetInterpolatedPoint(segment.start, segment.end, remaining / length));
            } else {
                result->appendPoint(segment.end);
            }
        }
    }
    return result;
}

// ---- Convex hull ----

QVariantList HVCGPointPath::sortedPointsAsCGPointValues() const
{
    QVariantList values;
    const std::vector<CGPoint> points = sortedPoints(_elements.data(), _count);
    values.reserve(qsizetype(points.size()));
    for (const CGPoint point : points)
        values.append(HVKitAdditions::valueWithCGPoint(point));
    return values;
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathForConvexHull() const
{
    if (!HVEnsureGreater(_count, 0u))
        return pointPathWithCapacity(1);

    // P: the sorted points; H: the hull as a stack, with room for the closing point.
    std::vector<CGPoint> P;
    std::vector<CGPoint> H;
    try {
        P = sortedPoints(_elements.data(), _count);
    } catch (const std::bad_alloc &) {
        HVDebugBreak(QStringLiteral("#ensure failed for P"));
        return pointPathWithCapacity(1);
    }
    const std::ptrdiff_t n = std::ptrdiff_t(P.size());
    try {
        H.resize(std::size_t(n) + 1);
    } catch (const std::bad_alloc &) {
        HVDebugBreak(QStringLiteral("#ensure failed for H"));
        return pointPathWithCapacity(1);
    }
    const auto left = [](CGPoint a, CGPoint b, CGPoint r) { return CGPointLineIsPointLeft(r, CGPointLine{a, b}); };
    std::ptrdiff_t top = -1;

    // The leading run of points with the smallest x.
    const std::ptrdiff_t minmin = 0;
    std::ptrdiff_t minmax = 1;
    while (minmax < n && P[std::size_t(minmax)].x == P[0].x)
        ++minmax;
    --minmax;
    if (minmax == n - 1) {
        // All on one vertical line: that segment, closed.
        H[std::size_t(++top)] = P[std::size_t(minmin)];
        if (P[std::size_t(minmax)].y != P[std::size_t(minmin)].y)
            H[std::size_t(++top)] = P[std::size_t(minmax)];
        H[std::size_t(++top)] = P[std::size_t(minmin)];
        return pointPathWithPoints(H.data(), std::size_t(top + 1));
    }

    // The trailing run of points with the largest x.
    const std::ptrdiff_t maxmax = n - 1;
    std::ptrdiff_t maxmin = n - 2;
    while (maxmin >= 0 && P[std::size_t(maxmin)].x == P[std::size_t(n - 1)].x)
        --maxmin;
    ++maxmin;

    // Lower chain, left to right, below the line from the lowest left to the lowest right point.
    H[std::size_t(++top)] = P[std::size_t(minmin)];
    for (std::ptrdiff_t i = minmax + 1; i <= maxmin; ++i) {
        const CGPoint point = P[std::size_t(i)];
        if (i < maxmin && left(P[std::size_t(minmin)], P[std::size_t(maxmin)], point) >= 0)
            continue;
        while (top > 0 && !(left(H[std::size_t(top - 1)], H[std::size_t(top)], point) > 0))
            --top;
        H[std::size_t(++top)] = point;
    }

    // Upper chain, right to left, above the line from the highest right to the highest left point.
    if (maxmax != maxmin)
        H[std::size_t(++top)] = P[std::size_t(maxmax)];
    const std::ptrdiff_t bottom = top;
    for (std::ptrdiff_t i = maxmin - 1; i >= minmax; --i) {
        const CGPoint point = P[std::size_t(i)];
        if (i > minmax && left(P[std::size_t(maxmax)], P[std::size_t(minmax)], point) >= 0)
            continue;
        while (top > bottom && !(left(H[std::size_t(top - 1)], H[std::size_t(top)], point) > 0))
            --top;
        H[std::size_t(++top)] = point;
    }
    if (minmax != minmin)
        H[std::size_t(++top)] = P[std::size_t(minmin)];

    HVEnsureLessOrEqual(top, n);
    return pointPathWithPoints(H.data(), std::size_t(top + 1));
}

// ---- Catmull–Rom smoothing ----

std::shared_ptr<HVCGPointPath> HVCGPointPath::pointPathInterpolatedWithCatmullRom() const
{
    if (_count == 0)
        return sharedSelf();
    const CGRect rect = bounds();
    const double count = double(_count);
    const double perSegment = std::max(CGRectGetWidth(rect) / count, CGRectGetHeight(rect) / count);
    // Also refuses a NaN from bounds without visible points.
    if (!(perSegment >= 3))
        return sharedSelf();
    return interpolateWithPointsPerSegment(int(std::min(perSegment, double(INT_MAX))), 2);
}

QPainterPath HVCGPointPath::bezierPathInterpolatedWithCatmullRom() const
{
    QPainterPath bezier;
    const auto points = pointPathInterpolatedWithCatmullRom();
    const std::size_t count = points->count();
    // Fewer than three points make no curve: a caller error, answered with the move alone.
    HVEnsureGreaterOrEqual(count, 3u);
    if (count == 0)
        return bezier;
    bezier.moveTo(points->pointAtIndex(0).toQPointF());
    if (count == 3)
        return bezier;
    for (std::size_t k = 1; k + 2 < count; k += 3)
        bezier.cubicTo(points->pointAtIndex(k).toQPointF(), points->pointAtIndex(k + 1).toQPointF(),
                       points->pointAtIndex(k + 2).toQPointF());
    return bezier;
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::interpolateWithPointsPerSegment(int pointsPerSegment, int type) const
{
    if (pointsPerSegment <= 2 || _count == 0)
        return sharedSelf();

    // The ends get a mirrored neighbour so that the spline runs through the first and last point.
    const CGPoint first = _elements[0].point;
    const CGPoint last = _elements[_count - 1].point;
    const CGPoint second = _count > 1 ? _elements[1].point : first;
    const CGPoint beforeLast = _count > 1 ? _elements[_count - 2].point : last;
    auto control = pointPathWithCapacity(_count + 2);
    control->appendPoint(mirroredPoint(second, first));
    control->appendPath(*this);
    control->appendPoint(mirroredPoint(beforeLast, last));

    auto result = pointPathWithCapacity(std::size_t(pointsPerSegment) * _count);
    result->appendPoint(first);
    for (std::size_t index = 0; index + 4 <= control->_count; ++index) {
        const auto segment = interpolate(*control, index, pointsPerSegment, type);
        // The segment's first point is the previous segment's last.
        for (std::size_t point = 1; point < segment->_count; ++point) {
            if (result->canAppendPoint(segment->_elements[point].point))
                result->appendElement(HVCGPointPathElementClone(segment->_elements[point]));
        }
    }
    return result;
}

std::shared_ptr<HVCGPointPath> HVCGPointPath::interpolate(const HVCGPointPath &control, std::size_t index,
                                                          int pointsPerSegment, int type)
{
    const std::size_t controlCount = control.count();
    if (!HVEnsureLess(index + 3, controlCount))
        return pointPathWithCapacity(1);

    std::array<CGPoint, 4> k;
    for (std::size_t j = 0; j < 4; ++j)
        k[j] = control._elements[index + j].point;
    std::array<double, 4> times{0, 1, 2, 3};
    if (type != 0) {
        for (std::size_t j = 1; j < 4; ++j) {
            const double square = HVCGPointSquareDistanceToPoint(k[j - 1], k[j]);
            times[j] = times[j - 1] + (type == 2 ? std::pow(square, 0.25) : std::sqrt(square));
        }
    }

    const int n = pointsPerSegment;
    auto segment = pointPathWithCapacity(std::size_t(std::max(n, 2)) * controlCount);
    segment->appendPoint(k[1]);
    const std::array<double, 4> xs{k[0].x, k[1].x, k[2].x, k[3].x};
    const std::array<double, 4> ys{k[0].y, k[1].y, k[2].y, k[3].y};
    for (int m = 1; m <= n - 2; ++m) {
        const double t = times[1] + m * (times[2] - times[1]) / (n - 1);
        segment->appendPoint({interpolate(xs, times, t), interpolate(ys, times, t)});
    }
    segment->appendPoint(k[2]);
    return segment;
}

double HVCGPointPath::interpolate(const std::array<double, 4> &x, const std::array<double, 4> &time, double t)
{
    const double t0 = time[0], t1 = time[1], t2 = time[2], t3 = time[3];
    const double a1 = x[0] * (t1 - t) / (t1 - t0) + x[1] * (t - t0) / (t1 - t0);
    const double a2 = x[1] * (t2 - t) / (t2 - t1) + x[2] * (t - t1) / (t2 - t1);
    const double a3 = x[2] * (t3 - t) / (t3 - t2) + x[3] * (t - t2) / (t3 - t2);
    const double b1 = a1 * (t2 - t) / (t2 - t0) + a2 * (t - t0) / (t2 - t0);
    const double b2 = a2 * (t3 - t) / (t3 - t1) + a3 * (t - t1) / (t3 - t1);
    return b1 * (t2 - t) / (t2 - t1) + b2 * (t - t1) / (t2 - t1);
}
