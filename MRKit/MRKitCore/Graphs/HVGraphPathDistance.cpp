/*
 * Finds how far a point lies from a row's line, giving up on stretches of the line once they can
 * no longer win. distanceToViewPoint picks the path by row type, takes its prepared blocks from
 * the caller's cache and hands both to distanceToPoint, which searches outwards from the point's
 * x. The shortcut rests on x order, so the blocks carry the result of that test and an unordered
 * path goes back to its own measuring.
 */
#include "HVGraphPathDistance.h"

#include "HVCGGeometry.h"
#include "HVCGPointPath.h"
#include "HVGraphRow.h"

#include <algorithm>
#include <cmath>

namespace HVGraphPathDistance {

// Equal x values count as sorted, so vertical segments keep the fast way. Paths of 0 or 1 points
// pass too, as the loop does not run.
bool isXSorted(const HVCGPointPath &path)
{
    const std::size_t count = path.count();
    for (std::size_t index = 1; index < count; ++index)
        if (path.pointAtIndex(index).x < path.pointAtIndex(index - 1).x)
            return false;
    return true;
}

SegmentBlocks SegmentBlocks::forPath(const HVCGPointPath &path)
{
    SegmentBlocks blocks;
    blocks.xSorted = isXSorted(path);
    const std::size_t count = path.count();
    if (!blocks.xSorted || count < 2)
        return blocks;
    blocks.points.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
        blocks.points.push_back(path.pointAtIndex(index));
    const std::vector<CGPoint> &points = blocks.points;
    // Neighbouring blocks share an end point, so no segment between them is lost: 40 points give
    // blocks over points 0 to 16, 16 to 32 and 32 to 39, while 33 points give just two.
    for (std::size_t first = 0; first + 1 < count; first += BlockSize) {
        const std::size_t last = std::min(first + BlockSize, count - 1);
        // The x order makes the first and last points the x limits, so the loop has to look at y
        // alone.
        Box box{points[first].x, points[last].x, points[first].y, points[first].y};
        for (std::size_t index = first + 1; index <= last; ++index) {
            const double y = points[index].y;
            box.minY = std::min(box.minY, y);
            box.maxY = std::max(box.maxY, y);
        }
        blocks.boxes.push_back(box);
    }
    return blocks;
}

double distanceToPoint(const HVCGPointPath &path, CGPoint point, const SegmentBlocks *blocks)
{
    if (!blocks || !blocks->xSorted || blocks->boxes.empty())
        return path.distanceToPoint(point, HVCGPointNotFoundMarker);
    const std::vector<CGPoint> &points = blocks->points;
    const std::size_t count = points.size();
    if (count < 2)
        return HVCGPointPathNoDistance;
    // The path's own comparator, if it has one, also measures the off-end distances here, in step
    // with the path's answer.
    auto comparator = path.distanceComparator();
    if (!comparator)
        comparator = HVCGPointDistanceToPoint;
    // Segment i runs from point i − 1 to point i; off its ends it measures to point i − 1.
    const auto segmentDistance = [&](CGPoint a, CGPoint b) {
        const double d = HVCGPointDistanceToLine(point, a, b);
        return d == HVCGPointNotFoundMarker ? comparator(point, a) : d;
    };
    constexpr std::size_t size = SegmentBlocks::BlockSize;
    const auto &boxes = blocks->boxes;
    double best = HVCGPointPathNoDistance;
    const auto measureBlock = [&](std::size_t block) {
        const SegmentBlocks::Box &box = boxes[block];
        const double dx = std::max({box.minX - point.x, point.x - box.maxX, 0.0});
        const double dy = std::max({box.minY - point.y, point.y - box.maxY, 0.0});
        // The box holds every point a segment of the block measures to.
        if (dx * dx + dy * dy > best * best)
            return;
        const std::size_t last = std::min((block + 1) * size, count - 1);
        for (std::size_t index = block * size + 1; index <= last; ++index) {
            // The segment's own box first: most segments of a block are out of reach.
            const CGPoint a = points[index - 1];
            const CGPoint b = points[index];
            const double sx = std::max({std::min(a.x, b.x) - point.x, point.x - std::max(a.x, b.x), 0.0});
            const double sy = std::max({std::min(a.y, b.y) - point.y, point.y - std::max(a.y, b.y), 0.0});
            if (sx * sx + sy * sy > best * best)
                continue;
            best = std::min(best, segmentDistance(a, b));
        }
    };

    // The block where the pointer's x lies, then outwards while the x gap alone may still beat
    // the best distance.
    std::size_t lo = 0;
    std::size_t hi = boxes.size();
    // Finds the first block that ends at or to the right of the point. For a point beyond the
    // right end lo reaches the block count and is cut back to the last block.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (boxes[mid].maxX < point.x)
            lo = mid + 1;
        else
            hi = mid;
    }
    const std::size_t start = std::min(lo, boxes.size() - 1);
    for (std::size_t block = start; block < boxes.size(); ++block) {
        // Later blocks start no farther left than this one, so the whole rest can be dropped, not
        // just this block.
        if (boxes[block].minX - point.x > best)
            break;
        measureBlock(block);
    }
    for (std::size_t block = start; block-- > 0;) {
        if (point.x - boxes[block].maxX > best)
            break;
        measureBlock(block);
    }
    return best;
}

const SegmentBlocks &SortedPathCache::blocksForPath(const std::shared_ptr<HVCGPointPath> &path)
{
    // Entries of dead paths go before the lookup. The returned reference points into _entries, so
    // it holds until the next call, which may erase or append.
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(), [](const Entry &entry) { return entry.path.expired(); }),
                   _entries.end());
    for (const Entry &entry : _entries)
        if (entry.path.lock() == path)
            return entry.blocks;
    _entries.push_back({path, SegmentBlocks::forPath(*path)});
    return _entries.back().blocks;
}

double distanceToViewPoint(HVGraphRow &row, CGPoint viewPoint, SortedPathCache &cache)
{
    if (row.isDisposed())
        return HVGraphUnsetLowerBound;
    std::shared_ptr<HVCGPointPath> path;
    const int type = row.type();
    if (type == HVGraphRowTypeLine || type == HVGraphRowTypeLineSolid || type == HVGraphRowTypePointLine)
        path = row.pointPathForLine();
    else if (type == HVGraphRowTypeTrend)
        path = row.pointPathForTrend();
    if (!path)
        return HVGraphUnsetLowerBound;
    const double d = distanceToPoint(*path, viewPoint, &cache.blocksForPath(path));
    // Folds "no distance" and non-finite results into the one value that callers also get for a
    // row without a path.
    if (HVGraphDoubleEquals(d, HVCGPointPathNoDistance) || !std::isfinite(d))
        return HVGraphUnsetLowerBound;
    return d;
}

} // namespace HVGraphPathDistance
