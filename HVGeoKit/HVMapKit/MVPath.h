#pragma once

#include "GeoLocationRegion.h"
#include "GeoLocationTrack.h"
#include "HVCGPointPath.h"
#include "HVFloatRange.h"
#include "MKMapPointPath.h"
#include "MVElement.h"
#include "MVOverlay.h"

#include "Platform/MapKit/Overlay.h"

#include <QColor>
#include <QList>

#include <memory>

class MVPathRenderer;

// The map element that shows a location track as a line: an overlay with its own renderer
// (MVPathRenderer). It holds the track, the colour, the path type and the selected stretch,
// answers where a fraction of the course lies (coordinate, map point, view point) and which
// fraction lies under a view point, and serves hit tests in view coordinates. Main thread only.
//
// Path types: 0 none, 1 plain, 2 start and finish, 3 measured, 4 finish, 5 start, 6 background,
// 7 none.
class MVPath : public MVElement, public platform::Overlay, public MVOverlay
{
public:
    static std::shared_ptr<MVPath> pathWithTrack(const GeoLocationTrackPtr &track,
                                                 const std::shared_ptr<platform::Object> &representedObject);
    static std::shared_ptr<MVPath> pathWithCourseLocations(const QList<CLLocation> &locations,
                                                           const std::shared_ptr<platform::Object> &representedObject);
    MVPath();

    // MVElement and MVOverlay both name these; the element's are the ones.
    MVMapView *mapView() const override { return MVElement::mapView(); }
    void setMapView(MVMapView *mapView) override { MVElement::setMapView(mapView); }
    std::shared_ptr<platform::Object> representedObject() const override { return MVElement::representedObject(); }
    void setRepresentedObject(const std::shared_ptr<platform::Object> &object) override { MVElement::setRepresentedObject(object); }
    QVariant context() const override { return MVElement::context(); }
    void setContext(const QVariant &context) override { MVElement::setContext(context); }
    void dispose() override { MVElement::dispose(); }

    const GeoLocationTrackPtr &track() const { return _track; }
    QList<CLLocation> course() const;
    void setCourse(const QList<CLLocation> &locations);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    std::uint64_t pathType() const { return _pathType; }
    void setPathType(std::uint64_t pathType) { _pathType = pathType; }
    double width() const { return _width; }
    void setWidth(double width) { _width = width; }
    double border() const { return _border; }
    void setBorder(double border) { _border = border; }
    std::shared_ptr<HVFloatRange> selectionRange() const { return _selectionRange; }
    void setSelectionRange(const std::shared_ptr<HVFloatRange> &selectionRange);
    bool highlighted() const;
    void setHighlighted(bool highlighted);
    bool displayGradientsOverlay() const { return _displayGradientsOverlay; }
    void setDisplayGradientsOverlay(bool display);

    std::shared_ptr<MKMapPointPath> mapPointPath();
    std::shared_ptr<HVCGPointPath> viewPointPath();
    GeoLocationRegion region();
    CLLocationCoordinate2D coordinate();
    platform::MapRect boundingMapRect() const override;
    CLLocationCoordinate2D coordinateAtFraction(double fraction) const;
    MKMapPoint mapPointAtFraction(double fraction) const;
    CGPoint viewPointAtFraction(double fraction);
    double fractionForViewPoint(CGPoint viewPoint, double accuracy);
    bool hitTestWithViewPoint(CGPoint viewPoint, double accuracy);
    bool nearestPointToPoint(CGPoint point, double accuracy, CGPoint *result, double *distance);

    platform::OverlayRendererPtr rendererForMapView(MVMapView *mapView) override;
    void setNeedsUpdateRenderer() override;
    void updateRenderer(const platform::OverlayRendererPtr &renderer) override;
    void removeFromMapView() override;

private:
    std::shared_ptr<MVPathRenderer> heldRenderer() const;

    GeoLocationTrackPtr _track;
    QColor _color;
    std::uint64_t _pathType = 0;
    double _width = 0;
    double _border = 0;
    std::shared_ptr<HVFloatRange> _selectionRange = std::make_shared<HVFloatRange>();
    bool _displayGradientsOverlay = false;
    std::shared_ptr<MKMapPointPath> _mapPointPath;
    std::shared_ptr<HVCGPointPath> _viewPointPath;
    double _viewPointPathZoomScale = 0;
    platform::MapRect _viewPointPathMapRect;
    mutable platform::MapRect _boundingMapRect = platform::MapRectNull;
};

using MVPathPtr = std::shared_ptr<MVPath>;
