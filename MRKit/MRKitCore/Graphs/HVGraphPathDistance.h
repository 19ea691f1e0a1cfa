#pragma once

#include "CGGeometry.h"

#include <memory>
#include <vector>

class HVCGPointPath;
class HVGraphRow;

// The distance from a point to a row's line, found without walking the whole line: the view
// points of line and trend paths run left to right, so segments whose x span lies farther from
// the point than the best distance so far cannot be nearer. The answer is the path's own
// (HVCGPointPath::distanceToPoint): the perpendicular distance to a segment when its foot falls
// on it, otherwise the distance to the segment's first point. Paths whose x goes back anywhere
// are measured by the path itself.
//
// Highlighting asks this for every row at every mouse move, over lines of thousands of points.
// Both graph families use it.
namespace HVGraphPathDistance {

// The bounding boxes of runs of BlockSize segments of an x-sorted path: a run whose box lies
// farther away than the best distance so far is skipped whole.
struct SegmentBlocks
{
    static constexpr std::size_t BlockSize = 16;
    struct Box
    {
        double minX, maxX, minY, maxY;
    };
    // Box b holds the points b · BlockSize … (b + 1) · BlockSize, that is the segments ending
    // at points b · BlockSize + 1 … (b + 1) · BlockSize.
    std::vector<Box> boxes;
    // The path's points, read once: measuring walks them many times.
    std::vector<CGPoint> points;
    bool xSorted = false;

    static SegmentBlocks forPath(const HVCGPointPath &path);
};

// The path's distance to the point; HVCGPointPathNoDistance for paths of fewer than 2 points.
// Without blocks (or for a path whose x goes back) every segment is measured.
double distanceToPoint(const HVCGPointPath &path, CGPoint point, const SegmentBlocks *blocks = nullptr);
// Whether every point's x is at least its predecessor's.
bool isXSorted(const HVCGPointPath &path);

// Keeps the blocks of the paths it was asked about while those paths live, so that a path is
// prepared once and measured many times.
class SortedPathCache
{
public:
    const SegmentBlocks &blocksForPath(const std::shared_ptr<HVCGPointPath> &path);

private:
    struct Entry
    {
        std::weak_ptr<HVCGPointPath> path;
        SegmentBlocks blocks;
    };
    std::vector<Entry> _entries;
};

// The row's distance to the view point as the row measures it (its line for types 0 to 2, its
// trend for type 3), 9999999.999999 when it has no such path or the point is out of reach.
double distanceToViewPoint(HVGraphRow &row, CGPoint viewPoint, SortedPathCache &cache);

} // namespace HVGraphPathDistance
