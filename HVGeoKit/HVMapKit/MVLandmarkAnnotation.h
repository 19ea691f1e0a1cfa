#pragma once

#include "MVAnnotationInteractable.h"
#include "MVElement.h"

#include <QColor>
#include <QIcon>

class HVKeyValueObserver;

// A point of interest on the map: a badge in its colour with a white icon of its kind and its
// name underneath. It knows nothing of what it stands for: its creator hands it an observer
// that keeps coordinate, text, colour and icon in step with the represented object. Main
// thread only.
class MVLandmarkAnnotation : public MVElement, public MVAnnotationInteractable
{
public:
    static inline const QString ReuseIdentifier = QStringLiteral("landmark");

    MVLandmarkAnnotation() = default;
    ~MVLandmarkAnnotation() override;

    // MVElement and MVAnnotation both name these; the element's are the ones.
    MVMapView *mapView() const override { return MVElement::mapView(); }
    void setMapView(MVMapView *mapView) override { MVElement::setMapView(mapView); }
    std::shared_ptr<platform::Object> representedObject() const override { return MVElement::representedObject(); }
    void setRepresentedObject(const std::shared_ptr<platform::Object> &object) override { MVElement::setRepresentedObject(object); }
    QVariant context() const override { return MVElement::context(); }
    void setContext(const QVariant &context) override { MVElement::setContext(context); }
    void dispose() override { MVElement::dispose(); }

    const QIcon &image() const { return _image; }
    void setImage(const QIcon &image);
    const QColor &color() const { return _color; }
    void setColor(const QColor &color);
    const QString &text() const { return _text; }
    void setText(const QString &text);
    const std::shared_ptr<HVKeyValueObserver> &landmarkObserver() const { return _landmarkObserver; }
    void setLandmarkObserver(const std::shared_ptr<HVKeyValueObserver> &observer) { _landmarkObserver = observer; }

    platform::LocationCoordinate2D coordinate() const override { return _coordinate; }
    void setCoordinate(platform::LocationCoordinate2D coordinate) override;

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

    QIcon _image;
    QColor _color;
    QString _text;
    std::shared_ptr<HVKeyValueObserver> _landmarkObserver;
    platform::LocationCoordinate2D _coordinate;
};

using MVLandmarkAnnotationPtr = std::shared_ptr<MVLandmarkAnnotation>;
