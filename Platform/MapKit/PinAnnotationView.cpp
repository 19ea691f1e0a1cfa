/*
 * Paints a pin and animates its fall from above the parent's top edge to its place. The fall moves
 * the widget itself; when it ends, the map view lays the pin out again and the clean-up hook runs.
 * The guarded pointer to the animation doubles as the sign that a fall is under way.
 */
#include "Platform/MapKit/PinAnnotationView.h"

#include "Platform/MapKit/MapView.h"

#include <QPainter>
#include <QVariantAnimation>

namespace platform {

PinAnnotationView::PinAnnotationView(AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent)
    : AnnotationView(std::move(annotation), std::move(reuseIdentifier), parent)
{
    resize(int(PinWidth), int(PinHeight));
    // The needle's tip, at the bottom centre, marks the coordinate.
    setCenterOffset(QPointF(0, -PinHeight / 2));
}

PinAnnotationView::~PinAnnotationView()
{
    if (_dropAnimation)
        _dropAnimation->stop();
}

void PinAnnotationView::setPinTintColor(const QColor &color)
{
    _pinTintColor = color;
    update();
}

QSizeF PinAnnotationView::intrinsicContentSize() const
{
    return {PinWidth, PinHeight};
}

void PinAnnotationView::startDropAnimation()
{
    if (_dropAnimation)
        _dropAnimation->stop();
    // The landing place is wherever the widget stands now, so the pin must have been laid out
    // before the fall starts.
    const QPoint landing = pos();
    // At the constructor's size this is y = -39, which puts the bottom edge on the parent's top
    // edge; x stays, so the fall is vertical.
    const QPoint start(landing.x(), -height());
    auto *animation = new QVariantAnimation(this);
    // Qt counts in milliseconds: 0.3 seconds become 300.
    animation->setDuration(int(DropDuration * 1000));
    animation->setStartValue(QPointF(start));
    animation->setEndValue(QPointF(landing));
    animation->setEasingCurve(QEasingCurve::InQuad);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { move(value.toPointF().toPoint()); });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        // Deletion is deferred because the animation is still emitting this signal. The pointer is
        // cleared first, so isDropping() is already false for the layout and the hook below.
        animation->deleteLater();
        _dropAnimation.clear();
        // The map may have moved during the fall: land where the coordinate is now.
        if (MapView *view = mapView())
            view->layoutAnnotationView(this);
        cleanupAfterPinDropAnimation();
    });
    // Set before start(), so isDropping() holds from the first step of the movement.
    _dropAnimation = animation;
    move(start);
    animation->start();
}

void PinAnnotationView::cleanupAfterPinDropAnimation()
{
    update();
}

void PinAnnotationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double cx = width() / 2.0;
    QPen needle(QColor(90, 90, 90), 2);
    needle.setCapStyle(Qt::RoundCap);
    painter.setPen(needle);
    // Drawn before the head, which reaches down to y = 13.5 and so covers the needle's upper end
    // at 12. The round cap of the 2-wide pen adds the last point at the bottom.
    painter.drawLine(QPointF(cx, 12), QPointF(cx, height() - 1));
    QColor head = _pinTintColor;
    if (isHighlighted() || isSelected())
        head = head.lighter(125);
    painter.setPen(QPen(head.darker(160), 1));
    painter.setBrush(head);
    painter.drawEllipse(QPointF(cx, 7), 6.5, 6.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(QPointF(cx - 2, 5), 2, 2);
}

} // namespace platform
