#pragma once

#include "CLLocationCoordinate2D.h"
#include "HVCGPointPath.h"
#include "MKGeometry.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Location/Location.h"

#include <QColor>
#include <QImage>
#include <QList>

#include <cstddef>
#include <functional>
#include <memory>

class QPainter;

// The nearest point of a map-point path to a probe, as the point path finds it: the distance in
// metres, the first range {0, 0}, the second range {index of the segment's first point, 2 for
// the foot of the perpendicular on that segment or 1 for the segment's first point}, and the
// nearest point.
struct MKMapPointPathDistanceRange
{
    double distance = 0;
    NSRange firstRange;
    NSRange secondRange;
    MKMapPoint point{0, 0};
};

// A path of map points over a point path of the foundation kit. The point path measures with
// MKMetersBetweenMapPoints, so every length, fraction, accuracy and nearest distance of a
// map-point path is in metres while its coordinates stay map points. The road and track
// networks keep their geometry in such paths; region outlines take their hulls from them.
//
// Copies share the point path: disposing one disposes the points of every copy, which then all
// read as paths without points (count 0, zero bounds) rather than reaching into a released
// store. A path is used on one thread at a time. Failed expectations report and go on.
class MKMapPointPath : public platform::Object
{
public:
    // Called with the index and the map point; setting *stop ends the walk.
    using MapPointBlock = std::function<void(std::size_t index, MKMapPoint point, bool *stop)>;

    // ---- Creation ----
    // The locations at zoom scale 1.
    static std::shared_ptr<MKMapPointPath> pointPathWithLocations(const QList<CLLocation> &locations);
    // The locations' map points, leaving out each one that lies within 1.5 × zoom scale map
    // points of the last one kept (the first is measured from map point (0, 0)): points closer
    // than a pixel and a half at that zoom add nothing but work. At least two locations are
    // expected.
    static std::shared_ptr<MKMapPointPath> initWithWithLocations(const QList<CLLocation> &locations, double zoomScale);
    // Over the point path itself (not a copy), whose distance function becomes metres between
    // map points.
    static std::shared_ptr<MKMapPointPath> initWithPointPath(const std::shared_ptr<HVCGPointPath> &pointPath,
                                                             double zoomScale);
    // A new path over the same point path and zoom scale.
    std::shared_ptr<MKMapPointPath> copy() const;

    // Drops the cached polyline and map rect.
    void flush();
    // Disposes the point path (of every copy) and lets it go.
    void dispose();
    QImage debugQuickLookObject() const;

    // ---- Queries ----
    double zoomScale() const { return _zoomScale; }
    // 0 without points.
    std::size_t count() const;
    // The visible points' bounds; MKMapRectNull without visible points, the zero rect after
    // dispose.
    MKMapRect bounds() const;
    MKMapPoint mapPointAtIndex(std::size_t index) const;
    // Both report an empty path and answer (0, 0).
    MKMapPoint firstMapPoint() const;
    MKMapPoint lastMapPoint() const;
    // The point at the fraction (0 to 1) of the length in metres, interpolated between the two
    // points around it.
    MKMapPoint mapPointAtFraction(double fraction) const;
    // The fraction of the length at the foot of the perpendicular on the nearest segment within
    // the accuracy (metres); the undefined value -9999999.999999 when none is, or with fewer than
    // two points.
    double fractionForMapPoint(MKMapPoint point, double accuracy) const;
    // Whether a point of the path lies closer than the accuracy (metres); fills the record then.
    bool getDistanceToPoint(MKMapPoint point, double accuracy, MKMapPointPathDistanceRange *result) const;
    // Whether the two paths come closer than the accuracy (metres), as the point path's search
    // between paths finds them (it leaves out the last segment of a path of three or more
    // points); crossing paths are 0 apart.
    // Without points (after dispose) whether the accuracy is positive.
    bool intersectsWithPath(const MKMapPointPath &other, double accuracy) const;
    // The point path itself; null after dispose.
    std::shared_ptr<HVCGPointPath> asPointPath() const;

    // ---- Derived paths ----
    // The point path itself when it is closed, else a closed copy; the receiver stays as it is.
    std::shared_ptr<HVCGPointPath> closedPath() const;
    // The pieces of the polygon union of the receiver's closed outline with the paths' closed
    // outlines, each a new path at the receiver's zoom scale.
    QList<std::shared_ptr<MKMapPointPath>> pathsWithUnionOfPaths(const QList<std::shared_ptr<MKMapPointPath>> &paths) const;
    // A new path over a copy of the receiver's points followed by the other's (a repeat of the
    // last point is skipped). The zoom scales are expected to be equal.
    std::shared_ptr<MKMapPointPath> pathByAppendingPath(const MKMapPointPath &other) const;
    // A polyline of all the map points, kept until flush.
    std::shared_ptr<const MKPolyline> asPolyline() const;
    // The bounding rect of all points, kept until flush; MKMapRectNull for fewer than two.
    MKMapRect mapRect() const;

    // ---- Enumeration and drawing ----
    void enumerateMapPointsUsingBlock(const MapPointBlock &block) const;
    // From the index while it is below the count, which is read again after every call.
    void enumerateMapPointsFromIndex(std::size_t index, const MapPointBlock &block) const;
    void fillInContext(QPainter *context, const QColor &color) const;
    void strokeInContext(QPainter *context, double lineWidth, const QColor &color, int lineCap) const;

    // What initWithPointPath makes; public for std::make_shared.
    MKMapPointPath(std::shared_ptr<HVCGPointPath> pointPath, double zoomScale);

private:
    // The nearest distance of the point paths' search, in metres.
    static double nearestDistanceInMeters(const HVCGPointPath &pointPath, const HVCGPointPath &other);
    // The point path while it holds points: null after this path or a copy disposed it.
    HVCGPointPath *livePointPath() const;

    std::shared_ptr<HVCGPointPath> _pointPath;
    mutable std::shared_ptr<const MKPolyline> _cachedPolyline;
    mutable MKMapRect _cachedMapRect = MKMapRectNull;
    double _zoomScale = 1;
};
