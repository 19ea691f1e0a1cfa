#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>

class QWidget;
class UXImageFrame;

// Draws a button's icon tinted in a grey that follows the button's state: 0.4 disabled, 0.1
// pressed, 0.2 otherwise. The icon is drawn through an image frame on a canvas of the icon size;
// the frame keeps the tinted icon as a bitmap between drawings.
class UXIconButtonCell
{
public:
    // The platform's control sizes.
    enum ControlSize : unsigned { ControlSizeRegular = 0, ControlSizeSmall = 1, ControlSizeMini = 2 };

    UXIconButtonCell();
    ~UXIconButtonCell();

    const QImage &image() const { return _image; }
    // Stores the image only when it differs from the current one.
    void setImage(const QImage &image);
    ControlSize controlSize() const { return _controlSize; }
    void setControlSize(ControlSize size) { _controlSize = size; }

    // 22 × 22 for the regular size, 18 × 18 for the others.
    QSizeF iconSize() const;
    static double tintWhiteForState(bool enabled, bool highlighted);

    // Makes the image frame when missing, its canvas the icon size of this moment.
    void ensureImageFrame();
    // Null before the first drawing.
    UXImageFrame *imageFrame() const { return _imageFrame.get(); }

    // Draws the icon into the frame through the view's current drawing (the painter its paint
    // event made current).
    void drawInteriorWithFrame(const QRectF &frame, QWidget *controlView, bool enabled, bool highlighted);

private:
    QImage _image;
    ControlSize _controlSize = ControlSizeRegular;
    std::shared_ptr<UXImageFrame> _imageFrame;
};
