#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

class QPainter;

// Draws a button's icon tinted in a grey that follows the button's state: 0.4 disabled, 0.1
// pressed, 0.2 otherwise. The icon is scaled into a canvas of the icon size, fixed when the
// cell first draws.
class UXIconButtonCell
{
public:
    // The platform's control sizes.
    enum ControlSize : unsigned { ControlSizeRegular = 0, ControlSizeSmall = 1, ControlSizeMini = 2 };

    const QImage &image() const { return _image; }
    // Stores the image only when it differs from the current one.
    void setImage(const QImage &image);
    ControlSize controlSize() const { return _controlSize; }
    void setControlSize(ControlSize size) { _controlSize = size; }

    // 22 × 22 for the regular size, 18 × 18 for the others.
    QSizeF iconSize() const;
    static double tintWhiteForState(bool enabled, bool highlighted);

    void drawInteriorWithFrame(QPainter *painter, const QRectF &frame, bool enabled, bool highlighted);

private:
    QImage _image;
    ControlSize _controlSize = ControlSizeRegular;
    QSizeF _canvasSize; // empty until the first drawing
};
