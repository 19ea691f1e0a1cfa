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
#include <memory>

class MKMapPointPath;
class QPainter;

// A closed outline of map points: a rectangle, the convex hull of locations or of a map-point
// path, or any closed point path. The track network keeps one convex region per zoom level of a
// path and merges touching ones; a cluster annotation keeps one region.
//
// Outlines built here (rectangle, hull, union) measure in map-point units; a region made over a
// given point path keeps that path's distance function. Regions do not change once made.
class MKMapRegionPath : public platform::Object
{
public:
    // The rectangle's corners from (min x, min y) through (min x, max y), (max x, max y) and
    // (max x, min y), closed: five points. The null rect gives corners at infinity.
    static std::shared_ptr<MKMapRegionPath> initWithMapRect(const MKMapRect &rect);
    // The coarse hull of the locations' map-point path at the zoom scale; at least three
    // locations are expected.
    static std::shared_ptr<MKMapRegionPath> initWithConvexHullForLocations(const QList<CLLocation> &locations,
                                                                           double zoomScale);
    // A convex outline that encloses every point of the path: the hull of the corners of the
    // bounding boxes of groups of points (n / 100 points, at least 10), so that a path of any
    // length hands at most about 400 points to the hull.
    static std::shared_ptr<MKMapRegionPath> initWithConvexHullForMapPointPath(const MKMapPointPath &mapPointPath);
    // Over a copy of the closed point path (points and distance function).
    static std::shared_ptr<MKMapRegionPath> initWithPointPath(const std::shared_ptr<HVCGPointPath> &pointPath);

    // A region over a copy of the outline; copy() is the same.
    std::shared_ptr<MKMapRegionPath> clone() const;
    std::shared_ptr<MKMapRegionPath> copy() const { return clone(); }

    // Equal outlines: same count and, point by point, equal kind, coordinates, hidden flag and
    // user information.
    bool isEqual(const platform::Object *other) const override;
    // Agrees with isEqual: taken over the outline's elements, not the outline object, so a
    // region and its clone hash alike and a set of regions finds an equal one.
    size_t hash() const override;

    // Points of the outline, the closing one included.
    std::size_t count() const;
    // MKMapRectNull when the outline has no visible points.
    MKMapRect bounds() const;
    // The outline itself.
    std::shared_ptr<HVCGPointPath> pointPath() const { return _pointPath; }

    // Whether a point of either outline lies inside the other, or else the outlines come closer
    // than the accuracy (outlines that cross are 0 apart, which is not below an accuracy of 0).
    // An outline of fewer than two points has no distance to measure and does not intersect
    // unless one of its points lies inside the other.
    bool intersectsWithRegion(const MKMapRegionPath &region, double accuracy) const;
    // The convex hull of both outlines.
    std::shared_ptr<MKMapRegionPath> regionWithConvexHullForRegion(const MKMapRegionPath &region) const;
    // The pieces of the polygon union of this outline and the regions' outlines, in order.
    QList<std::shared_ptr<MKMapRegionPath>> regionsWithUnionOfRegions(
        const QList<std::shared_ptr<MKMapRegionPath>> &regions) const;

    void fillInContext(QPainter *context, const QColor &color) const;
    void strokeInContext(QPainter *context, double lineWidth, const QColor &color, int lineCap) const;
    QImage debugQuickLookObject() const;

    // Over the outline itself (an empty one for null); the factories above are the way in.
    explicit MKMapRegionPath(std::shared_ptr<HVCGPointPath> pointPath);

private:
    std::shared_ptr<HVCGPointPath> _pointPath;
};
