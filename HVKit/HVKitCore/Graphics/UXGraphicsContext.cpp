/*
 * Captures the painter, view, flip state and output target of a drawing pass. With a view, the
 * flip state is read from the view; the factory for the current port passes no view and takes the
 * flip state from the port instead.
 */
#include "UXGraphicsContext.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QVariant>
#include <QWidget>

// The false passed on is only a placeholder, since setup() then sets the flip state from the view.
UXGraphicsContext::UXGraphicsContext(QPainter *ctx, QWidget *view, bool isDrawingToScreen)
    : UXGraphicsContext(ctx, view, isDrawingToScreen, false)
{
    setup();
}

// Qt's widgets draw with y growing downwards; the kit's own views keep y upwards unless their
// "flipped" property says otherwise.
void UXGraphicsContext::setup()
{
    if (!_view) {
        _flipped = false;
        return;
    }
    // Qt answers an invalid variant for a property the widget does not have, which tells a missing
    // property from one that is false.
    const QVariant flipped = _view->property("flipped");
    _flipped = flipped.isValid() ? flipped.toBool() : true;
}

std::shared_ptr<UXGraphicsContext> UXGraphicsContext::initWithCGContext(QPainter *ctx, QWidget *view,
                                                                        bool isDrawingToScreen)
{
    return std::make_shared<UXGraphicsContext>(ctx, view, isDrawingToScreen);
}

std::shared_ptr<UXGraphicsContext> UXGraphicsContext::graphicsContextInView(QWidget *view)
{
    // Only the painter and the screen flag come from the port; its flip state is ignored in favour
    // of the view's.
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    return initWithCGContext(port.painter, view, port.drawingToScreen);
}

std::shared_ptr<UXGraphicsContext> UXGraphicsContext::graphicsContextInWindow(QWidget *window)
{
    const platform::GraphicsPort port = platform::GraphicsContext::graphicsContextWithWindow(window);
    // A child widget may be passed too: its top-level window becomes the view.
    return initWithCGContext(port.painter, window ? window->window() : nullptr, port.drawingToScreen);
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
    // This constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<UXGraphicsContext>(
        new UXGraphicsContext(port.painter, nullptr, port.drawingToScreen, port.flipped));
}
