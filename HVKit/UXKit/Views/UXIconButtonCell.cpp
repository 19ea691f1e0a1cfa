#include "UXIconButtonCell.h"

#include "UXGraphicsContext.h"
#include "UXImageFrame.h"

UXIconButtonCell::UXIconButtonCell() = default;

UXIconButtonCell::~UXIconButtonCell()
{
    if (_imageFrame)
        _imageFrame->dispose();
}

void UXIconButtonCell::setImage(const QImage &image)
{
    if (image.cacheKey() == _image.cacheKey() || image == _image)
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

void UXIconButtonCell::ensureImageFrame()
{
    if (_imageFrame)
        return;
    _imageFrame = std::make_shared<UXImageFrame>();
    _imageFrame->setCanvasSize(iconSize());
    // The tint colour set at each drawing only shows in the tinted style: in the frame's default
    // style the icon would keep its own colours and never follow the button's state.
    _imageFrame->setStyle(UXImageFrameStyleTinted);
}

void UXIconButtonCell::drawInteriorWithFrame(const QRectF &frame, QWidget *controlView, bool enabled, bool highlighted)
{
    ensureImageFrame();
    // A control size changed after the first drawing would leave the icon on a canvas of the old
    // size, cut off by a smaller button: the canvas follows the icon size (the frame rebuilds its
    // bitmap only when the size really changes).
    _imageFrame->setCanvasSize(iconSize());
    const double white = tintWhiteForState(enabled, highlighted);
    _imageFrame->setTintColor(QColor::fromRgbF(float(white), float(white), float(white), 1.0f));
    _imageFrame->setImage(_image);
    const auto context = UXGraphicsContext::graphicsContextInView(controlView);
    _imageFrame->drawInRect(frame, *context);
}
