/*
 * Holds the state of one annotation's widget and paints its image. A change to the annotation, the
 * image or the centre offset can move the mark, so those setters ask the map view, once one is
 * attached, to lay the widget out again. Selection and highlight change only the look, so they
 * just schedule a repaint, and the drag state is merely stored.
 */
#include "Platform/MapKit/AnnotationView.h"

#include "Platform/MapKit/MapView.h"

#include <QPainter>

#include <cmath>

namespace platform {

AnnotationView::AnnotationView(AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , _annotation(std::move(annotation))
    , _reuseIdentifier(std::move(reuseIdentifier))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

AnnotationView::~AnnotationView() = default;

void AnnotationView::setAnnotation(AnnotationPtr annotation)
{
    _annotation = std::move(annotation);
    if (_mapView)
        _mapView->layoutAnnotationView(this);
}

void AnnotationView::setImage(const QImage &image)
{
    _image = image;
    // Read before resize(), which keeps the top-left corner fixed and so would shift the centre.
    const QPoint centre = geometry().center();
    // A 64-pixel image with device pixel ratio 2 makes the widget 32 points wide. A null image
    // gives an empty size, and the move below is skipped.
    const QSize size = _image.isNull() ? QSize() : (_image.deviceIndependentSize().toSize());
    resize(size);
    if (!size.isEmpty())
        move(centre - QPoint(size.width() / 2, size.height() / 2));
    if (_mapView)
        _mapView->layoutAnnotationView(this);
    update();
}

void AnnotationView::setCenterOffset(QPointF offset)
{
    _centerOffset = offset;
    if (_mapView)
        _mapView->layoutAnnotationView(this);
}

void AnnotationView::setSelected(bool selected, bool)
{
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

void AnnotationView::setHighlighted(bool highlighted)
{
    if (_highlighted == highlighted)
        return;
    _highlighted = highlighted;
    update();
}

void AnnotationView::setDragState(DragState dragState, bool)
{
    _dragState = dragState;
}

QSizeF AnnotationView::intrinsicContentSize() const
{
    return _image.isNull() ? QSizeF() : _image.deviceIndependentSize();
}

void AnnotationView::prepareForReuse()
{
    // The fields are written directly, so no overridden setter runs and no repaint is scheduled.
    // Image, offsets and the draggable flag carry over to the next use.
    _selected = false;
    _highlighted = false;
    _dragState = DragState::None;
}

bool AnnotationView::hitTest(QPointF point) const
{
    // QRectF counts its edges as inside, but an empty rectangle contains nothing, so a view
    // without size cannot be hit.
    return QRectF(QPointF(0, 0), QSizeF(size())).contains(point);
}

void AnnotationView::paintEvent(QPaintEvent *)
{
    if (_image.isNull())
        return;
    QPainter painter(this);
    const QSizeF size = _image.deviceIndependentSize();
    // The image keeps its own size and is centred: 30 points wide in a 50-point widget, it starts
    // at x = 10.
    painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), _image);
}

} // namespace platform
