#include "UXIconButton.h"

#include <QPainter>

UXIconButton::UXIconButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // An icon-only, borderless, momentary button without a focus ring.
    setText(QString());
    setCheckable(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

UXIconButton::~UXIconButton() = default;

void UXIconButton::setControlSize(UXIconButtonCell::ControlSize size)
{
    _cell.setControlSize(size);
    sizeToFit();
}

QSize UXIconButton::sizeHint() const
{
    return intrinsicContentSize().toSize();
}

void UXIconButton::setFrameCenter(const QPointF &center)
{
    const QSizeF size = intrinsicContentSize();
    setGeometry(QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height())
                    .toRect());
}

void UXIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    _cell.drawInteriorWithFrame(&painter, QRectF(rect()), isEnabled(), isDown());
}
