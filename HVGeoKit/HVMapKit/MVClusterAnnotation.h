#pragma once

#include "MVAnnotationInteractable.h"
#include "MVElement.h"

#include <QSet>

class GeoToponym;
class MKMapRegionPath;

// A group of objects that lie in one region, shown as a counted badge with the place's name
// underneath. The coordinate is the centre of the region's bounds; observers of "coordinate"
// hear of every change of the region. Main thread only.
class MVClusterAnnotation : public MVElement, public MVAnnotationInteractable
{
public:
    static inline const QString ReuseIdentifier = QStringLiteral("cluster");

    MVClusterAnnotation() = default;

    // MVElement and MVAnnotation both name these; the element's are the ones.
    MVMapView *mapView() const override { return MVElement::mapView(); }
    void setMapView(MVMapView *mapView) override { MVElement::setMapView(mapView); }
    std::shared_ptr<platform::Object> representedObject() const override { return MVElement::representedObject(); }
    void setRepresentedObject(const std::shared_ptr<platform::Object> &object) override { MVElement::setRepresentedObject(object); }
    QVariant context() const override { return MVElement::context(); }
    void setContext(const QVariant &context) override { MVElement::setContext(context); }
    void dispose() override { MVElement::dispose(); }

    const std::shared_ptr<GeoToponym> &toponym() const { return _toponym; }
    void setToponym(const std::shared_ptr<GeoToponym> &toponym);
    const std::shared_ptr<MKMapRegionPath> &regionPath() const { return _regionPath; }
    void setRegionPath(const std::shared_ptr<MKMapRegionPath> &regionPath);
    const QSet<platform::ObjectPtr> &representedObjects() const { return _representedObjects; }
    void setRepresentedObjects(const QSet<platform::ObjectPtr> &objects) { _representedObjects = objects; }

    platform::LocationCoordinate2D coordinate() const override;

    platform::AnnotationView *createAnnotationViewForMapView(MVMapView *mapView) override;
    void setNeedsUpdateAnnotationView() override;
    void updateAnnotationView(platform::AnnotationView *annotationView) override;

    bool hidden() const override;
    void setHidden(bool hidden) override;
    bool selected() const override;
    void setSelected(bool selected) override;
    bool highlighted() const override;
    void setHighlighted(bool highlighted) override;

private:
    platform::AnnotationView *view() const;

    std::shared_ptr<GeoToponym> _toponym;
    std::shared_ptr<MKMapRegionPath> _regionPath;
    QSet<platform::ObjectPtr> _representedObjects;
};

using MVClusterAnnotationPtr = std::shared_ptr<MVClusterAnnotation>;
