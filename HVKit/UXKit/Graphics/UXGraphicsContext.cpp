#include "UXGraphicsContext.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QWidget>

// Widgets draw with y growing downwards, the sense Qt's painters have: a context made for a
// view is flipped, one without a view is not.
UXGraphicsContext::UXGraphicsContext(QPainter *ctx, QWidget *view, bool isDrawingToScreen)
    : UXGraphicsContext(ctx, view, isDrawingToScreen, view != nullptr)
{
}

UXGraphicsContext::UXGraphicsContext(QPainter *ctx, QWidget *view, bool isDrawingToScreen, bool flipped)
    : _ctx(ctx)
    , _view(view)
    , _flipped(flipped)
    , _drawingToScreen(isDrawingToScreen)
{
}

std::shared_ptr<UXGraphicsContext> UXGraphicsContext::graphicsContextWithCurrentGraphicPort()
{
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    return std::shared_ptr<UXGraphicsContext>(
        new UXGraphicsContext(port.painter, nullptr, port.drawingToScreen, port.flipped));
}
