#pragma once

#include "MVAnnotation.h"
#include "MVElement.h"

#include <cstdint>
#include <memory>

class HVCGPointPath;
class MVPath;

// A badge that moves along a path: its place is a fraction of the path's course, from 0 at the
// start to 1 at the end, and it shows an arrow pointing along the path there (type 0) or a
// partner symbol (type 1). The position is computed from the track when first asked after a
// move and kept until the next. Main thread only.
class MVPathTrackingLocation : public MVElement, public MVAnnotation
{
public:
    static inline const QString ReuseIdentifier = QStringLiteral("trackingLocation");
    enum : std::uint64_t { TypeDirectionArrow = 0, TypePartner = 1 };

    MVPathTrackingLocation(const std::shared_ptr<MVPath> &path, std::uint64_t type);
    static std::shared_ptr<MVPathTrackingLocation> initWithPath(const std::shared_ptr<MVPath> &path, std::uint64_t type)
    {
        return std::make_shared<MVPathTrackingLocation>(path, type);
    }

    // MVElement and MVAnnotation both name these; the element's are the ones.
    MVMapView *mapView() const override { return MVElement::mapView(); }
    void setMapView(MVMapView *mapView) override { MVElement::setMapView(mapView); }
    std::shared_ptr<platform::Object> representedObject() const override { return MVElement::representedObject(); }
    void setRepresentedObject(const std::shared_ptr<platform::Object> &object) override { MVElement::setRepresentedObject(object); }
    QVariant context() const override { return MVElement::context(); }
    void setContext(const QVariant &context) override { MVElement::setContext(context); }
    void dispose() override { MVElement::dispose(); }

    std::shared_ptr<MVPath> path() const { return _path.lock(); }
    std::uint64_t trackingLocationType() const { return _trackingLocationType; }

    platform::LocationCoordinate2D coordinate() const override;
    void setCoordinate(platform::LocationCoordinate2D coordinate) override;
    // Forgets the position, so that observers that read it again get it recomputed.
    void invalidateCoordinate();
    double fraction() const { return _fraction; }
    void setFraction(double fraction);
    // Degrees counterclockwise from straight up on the screen to the path's direction at the fraction.
    double headingDirection() const;
    std::shared_ptr<HVCGPointPath> viewPointPath() const;

    platform::AnnotationView *createAnnotationViewForMapView(MVMapView *mapView) override;
    void setNeedsUpdateAnnotationView() override;
    void updateAnnotationView(platform::AnnotationView *annotationView) override;
    void removeFromMapView() override;

private:
    std::weak_ptr<MVPath> _path;
    mutable platform::LocationCoordinate2D _coordinate;
    std::uint64_t _trackingLocationType = TypeDirectionArrow;
    double _fraction = 0;
};

using MVPathTrackingLocationPtr = std::shared_ptr<MVPathTrackingLocation>;
