#include "Platform/Graphics/GraphicsContext.h"

#include <QPaintDevice>
#include <QPainter>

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
