#pragma once

#include "Platform/MapKit/Annotation.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

namespace platform {

class MapView;

// The mark of one annotation on a map view: a widget in the view's annotation container,
// centred on the annotation's coordinate shifted by the centre offset (view points, y down).
// It shows its image unless a subclass paints otherwise. Mouse input goes to the map view, which
// selects, hit-tests and drags annotation views itself.
class AnnotationView : public QWidget
{
    Q_OBJECT
public:
    enum class DragState { None = 0, Starting = 1, Dragging = 2, Canceling = 3, Ending = 4 };

    AnnotationView(AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent = nullptr);
    ~AnnotationView() override;

    const AnnotationPtr &annotation() const { return _annotation; }
    virtual void setAnnotation(AnnotationPtr annotation);
    const QString &reuseIdentifier() const { return _reuseIdentifier; }
    // The map view that shows it, or null.
    MapView *mapView() const { return _mapView; }

    const QImage &image() const { return _image; }
    // Also resizes the view to the image, keeping its centre.
    virtual void setImage(const QImage &image);
    QPointF centerOffset() const { return _centerOffset; }
    virtual void setCenterOffset(QPointF offset);
    QPointF calloutOffset() const { return _calloutOffset; }
    void setCalloutOffset(QPointF offset) { _calloutOffset = offset; }
    bool canShowCallout() const { return _canShowCallout; }
    void setCanShowCallout(bool canShowCallout) { _canShowCallout = canShowCallout; }

    bool isSelected() const { return _selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return _highlighted; }
    virtual void setHighlighted(bool highlighted);
    bool isDraggable() const { return _draggable; }
    void setDraggable(bool draggable) { _draggable = draggable; }
    DragState dragState() const { return _dragState; }
    virtual void setDragState(DragState dragState, bool animated = false);

    // The size the view takes when it is made: its image's size here.
    virtual QSizeF intrinsicContentSize() const;
    // Called before a view is handed out again for another annotation.
    virtual void prepareForReuse();

    // Whether the point (in this view's coordinates) hits the mark; the whole frame here.
    virtual bool hitTest(QPointF point) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class MapView;
    void setMapView(MapView *mapView) { _mapView = mapView; }

    AnnotationPtr _annotation;
    QString _reuseIdentifier;
    MapView *_mapView = nullptr;
    QImage _image;
    QPointF _centerOffset;
    QPointF _calloutOffset;
    bool _canShowCallout = false;
    bool _selected = false;
    bool _highlighted = false;
    bool _draggable = false;
    DragState _dragState = DragState::None;
};

} // namespace platform
