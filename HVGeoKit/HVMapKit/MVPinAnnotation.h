#pragma once

#include "HVObject.h"
#include "MVAnnotation.h"
#include "MVMapView.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

class MVMapView;

// A pin on the map: a point annotation (coordinate, title, subtitle) that is a place (type 1)
// or a transit point of a route being planned (type 2), whose type sets its colour. Moving the pin moves the model object it stands for, when that
// object takes a coordinate. Selected and draggable states asked for before the pin has a view
// are kept until the view is made. Main thread only.
class MVPinAnnotation : public HVObject, public MVAnnotation
{
public:
    static inline const QString ReuseIdentifier = QStringLiteral("pin");
    enum : std::uint64_t { TypePlace = 1, TypeTransit = 2 };

    MVPinAnnotation() = default;
    static std::shared_ptr<MVPinAnnotation> annotationWithType(std::uint64_t type, platform::LocationCoordinate2D coordinate);

    std::uint64_t type() const { return _type; }
    void setType(std::uint64_t type) { _type = type; }
    bool alternate() const { return _alternate; }
    void setAlternate(bool alternate);
    const std::optional<bool> &initiallySelected() const { return _initiallySelected; }
    const std::optional<bool> &initiallyDraggable() const { return _initiallyDraggable; }

    platform::LocationCoordinate2D coordinate() const override { return _coordinate; }
    void setCoordinate(platform::LocationCoordinate2D coordinate) override;
    QString title() const override { return _title; }
    void setTitle(const QString &title) { _title = title; }
    QString subtitle() const override { return _subtitle; }
    void setSubtitle(const QString &subtitle) { _subtitle = subtitle; }

    std::shared_ptr<platform::Object> representedObject() const override { return _representedObject.lock(); }
    void setRepresentedObject(const std::shared_ptr<platform::Object> &object) override { _representedObject = object; }
    QVariant context() const override { return _context; }
    void setContext(const QVariant &context) override { _context = context; }
    MVMapView *mapView() const override { return _mapView; }
    void setMapView(MVMapView *mapView) override { _mapView = mapView; }

    bool selected() const;
    void setSelected(bool selected);
    bool isDraggable() const;
    void setDraggable(bool draggable);
    bool highlighted() const;
    void setHighlighted(bool highlighted);

    platform::AnnotationView *createAnnotationViewForMapView(MVMapView *mapView) override;
    void setNeedsUpdateAnnotationView() override;
    void updateAnnotationView(platform::AnnotationView *annotationView) override;
    // Forgets map view, context and represented object, then tells the observers of
    // "coordinate" that the pin has no position; the represented object stays where it was.
    void dispose() override;

private:
    platform::AnnotationView *view() const;

    std::optional<bool> _initiallySelected;
    std::optional<bool> _initiallyDraggable;
    bool _alternate = false;
    QPointer<MVMapView> _mapView;
    std::weak_ptr<platform::Object> _representedObject;
    QVariant _context;
    std::uint64_t _type = 0;
    platform::LocationCoordinate2D _coordinate;
    QString _title;
    QString _subtitle;
};

using MVPinAnnotationPtr = std::shared_ptr<MVPinAnnotation>;
