/*
 * Keeps one current drawing port per thread and answers questions about it. Scope is the only
 * writer: it saves the port it finds, installs its own and puts the old one back when destroyed,
 * so scopes on a thread must end in the reverse order of their start. A port holds a plain painter
 * pointer and does not keep the painter alive.
 */
#include "Platform/Graphics/GraphicsContext.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

namespace platform {

namespace {
thread_local GraphicsPort currentPort;
}

GraphicsPort GraphicsContext::current()
{
    return currentPort;
}

bool GraphicsContext::isDrawingToScreen(const QPainter *painter)
{
    if (!painter || !painter->device())
        return false;
    switch (painter->device()->devType()) {
    case QInternal::Printer:
    case QInternal::Picture:
    case QInternal::UnknownDevice: // QPdfWriter, which names no kind of its own
        return false;
    default:
        return true;
    }
}

// The screen flag is worked out here once, so a painter not yet begun on a device gives false.
GraphicsPort GraphicsContext::graphicsContextWithCGContext(QPainter *painter, bool flipped)
{
    return GraphicsPort{painter, flipped, isDrawingToScreen(painter)};
}

GraphicsPort GraphicsContext::graphicsContextWithGraphicsPort(QPainter *painter, bool flipped)
{
    return graphicsContextWithCGContext(painter, flipped);
}

GraphicsPort GraphicsContext::graphicsContextWithWindow(const QWidget *window)
{
    // GraphicsPort's defaults claim a screen, so an empty answer has to clear the flag itself.
    GraphicsPort none;
    none.painter = nullptr;
    none.drawingToScreen = false;
    if (!window)
        return none;
    const GraphicsPort port = currentPort;
    if (!port.painter || !port.painter->isActive() || !port.painter->device())
        return none;
    const QPaintDevice *device = port.painter->device();
    // The kind is checked before the cast below, which is valid only for a widget.
    if (device->devType() != QInternal::Widget)
        return none;
    const QWidget *drawn = static_cast<const QWidget *>(device);
    if (drawn->window() != window->window())
        return none;
    return port;
}

GraphicsContext::Scope::Scope(const GraphicsPort &port)
    : _previous(currentPort)
{
    currentPort = port;
}

GraphicsContext::Scope::~Scope()
{
    currentPort = _previous;
}

} // namespace platform
