#pragma once

#include "OSMNetworkTypes.h"

#include "CLLocationCoordinate2D.h"
#include "HVStaticDataTypeArray.h"

#include <QList>

#include <cstddef>
#include <memory>
#include <vector>

// One point of a road path: position and altitude in metres.
struct OSMPathElement
{
    CLLocationCoordinate2D coordinate;
    double altitude;
};

// No point: the invalid location coordinate (-180, -180) with the kit's no-value altitude.
inline constexpr OSMPathElement OSMPathElementVoid{{-180, -180}, -9999999.999999};

// The distance-carrying point list of the road network: the points of a way, of one segment or
// of a whole search sequence, with their total length in metres and in map points. A path is
// built once and then only read, from any thread that holds it; a long path is joined from
// shorter ones without copying their points (a joined path has no points of its own, count 0).
// A copy of a path is the path itself.
class OSMPath : public HVStaticDataTypeArray
{
public:
    // The nodes' coordinates and altitudes (-9999999.999999 for a node without one). At least two
    // nodes are expected; fewer are reported and give a path of what there is.
    static OSMPathPtr pathWithNodes(const std::vector<OSMNodePtr> &nodes);
    // The same of locations (coordinate and altitude).
    static OSMPathPtr pathWithLocations(const QList<CLLocation> &locations);

    OSMPath() = default;
    ~OSMPath() override;

    // Fill a new path; both report a path that already has elements.
    void initWithNodes(const std::vector<OSMNodePtr> &nodes);
    void initWithLocations(const QList<CLLocation> &locations);
    // Makes this a joined path of the two parts, with the sums of their lengths.
    void initWithPath(OSMPathPtr subPath, OSMPathPtr nextPath);

    // This path followed by the other, as a joined path; a missing other is reported and gives a
    // joined path of this path alone.
    OSMPathPtr pathByAppendingPath(const OSMPathPtr &other) const;
    OSMPathPtr copy() const;

    // The element at the index, by value. An index at or beyond the count is reported and
    // answers OSMPathElementVoid (a joined path has no elements to return).
    OSMPathElement elementAtIndex(std::size_t index) const;

    // What one step from a to b adds to the two lengths: metres and map points.
    static double distanceBetween(CLLocationCoordinate2D a, CLLocationCoordinate2D b);
    static double mapPointDistanceBetween(CLLocationCoordinate2D a, CLLocationCoordinate2D b);

    // Length in metres (geodesic, between consecutive points).
    double distance() const { return _distance; }
    // Length in map points (straight, between consecutive projected points).
    double pointDistance() const { return _pointDistance; }
    // The two parts of a joined path; null for a path with elements of its own.
    const OSMPathPtr &subPath() const { return _subPath; }
    const OSMPathPtr &nextPath() const { return _nextPath; }

    // ---- The element store ----
    // A zeroed store of the capacity; count 0.
    void initStoreToCapacity(std::size_t capacity) override;
    // Sets the count, growing the store to the larger of the count and 1.5 × the capacity when
    // it is too small. A count of NSNotFound or more, or one that does not grow, is reported.
    void resizeStoreToCount(std::size_t newCount) override;
    void releaseStore() override;

private:
    // Appends the point, adding its distance from the previous one.
    void appendElement(const OSMPathElement &element);

    std::vector<OSMPathElement> _elements;
    double _distance = 0;
    double _pointDistance = 0;
    OSMPathPtr _subPath;
    OSMPathPtr _nextPath;
};
