#pragma once

#include "MVAnnotation.h"
#include "MVElement.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>

// A marker along a shown path: a balloon with a distance text (types 0 grey, 1 orange) or a
// start or finish flag (types 2, 3). It stands in layer 2 of its path and leaves with it. Its
// fields are plain values; the map model and the map view controller push them into the view.
// Main thread only.
class MVPathMarker : public MVElement, public MVAnnotation
{
public:
    static inline const QString MarkerReuseIdentifier = QStringLiteral("marker");
    static inline const QString FlagReuseIdentifier = QStringLiteral("flag");
    enum : std::uint64_t { TypeGrayDistance = 0, TypeOrangeDistance = 1, TypeStartFlag = 2, TypeFinishFlag = 3 };

    MVPathMarker() = default;

    // MVElement and MVAnnotation both name these; the element's are the ones.
    MVMapView *mapView() const override { return MVElement::mapView(); }
    void setMapView(MVMapView *mapView) override { MVElement::setMapView(mapView); }
    std::shared_ptr<platform::Object> representedObject() const override { return MVElement::representedObject(); }
    void setRepresentedObject(const std::shared_ptr<platform::Object> &object) override { MVElement::setRepresentedObject(object); }
    QVariant context() const override { return MVElement::context(); }
    void setContext(const QVariant &context) override { MVElement::setContext(context); }
    void dispose() override { MVElement::dispose(); }

    std::uint64_t markerType() const { return _markerType; }
    void setMarkerType(std::uint64_t markerType) { _markerType = markerType; }
    const QString &text() const { return _text; }
    void setText(const QString &text) { _text = text; }
    // Invalid: the balloon of the marker type.
    const QColor &color() const { return _color; }
    void setColor(const QColor &color) { _color = color; }
    std::uint64_t displayStyle() const { return _displayStyle; }
    void setDisplayStyle(std::uint64_t displayStyle) { _displayStyle = displayStyle; }
    platform::LocationCoordinate2D coordinate() const override { return _coordinate; }
    void setCoordinate(platform::LocationCoordinate2D coordinate) override;

    platform::AnnotationView *createAnnotationViewForMapView(MVMapView *mapView) override;
    void setNeedsUpdateAnnotationView() override;
    void updateAnnotationView(platform::AnnotationView *annotationView) override;
    void removeFromMapView() override;

private:
    std::uint64_t _markerType = TypeGrayDistance;
    QString _text;
    QColor _color;
    std::uint64_t _displayStyle = 0;
    platform::LocationCoordinate2D _coordinate{};
};

using MVPathMarkerPtr = std::shared_ptr<MVPathMarker>;
