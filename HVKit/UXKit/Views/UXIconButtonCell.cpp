#include "UXIconButtonCell.h"

#include <QPainter>

void UXIconButtonCell::setImage(const QImage &image)
{
    if (image == _image)
        return;
    _image = image;
}

QSizeF UXIconButtonCell::iconSize() const
{
    return _controlSize == ControlSizeRegular ? QSizeF(22, 22) : QSizeF(18, 18);
}

double UXIconButtonCell::tintWhiteForState(bool enabled, bool highlighted)
{
    if (!enabled)
        return 0.4;
    return highlighted ? 0.1 : 0.2;
}

void UXIconButtonCell::drawInteriorWithFrame(QPainter *painter, const QRectF &frame, bool enabled, bool highlighted)
{
    if (!painter || _image.isNull())
        return;
    if (_canvasSize.isEmpty())
        _canvasSize = iconSize();
    const double white = tintWhiteForState(enabled, highlighted);
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The icon as a mask: its alpha, filled with the tint, fitted into the canvas at the
    // device's scale, centred in the frame.
    const QSize pixels = (_canvasSize * scale).toSize();
    QImage tinted = _image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), QColor::fromRgbF(float(white), float(white), float(white), 1.0f));
    }
    tinted.setDevicePixelRatio(scale);
    const QSizeF drawn = QSizeF(tinted.size()) / scale;
    const QPointF origin(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2);
    painter->drawImage(QRectF(origin, drawn), tinted);
}
