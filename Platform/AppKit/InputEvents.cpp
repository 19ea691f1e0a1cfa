#include "Platform/AppKit/InputEvents.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>

namespace platform {

int virtualKeyCodeForQtKey(int qtKey)
{
    static const struct
    {
        int qtKey;
        int code;
    } table[] = {
        {Qt::Key_Left, VirtualKeyCodeLeftArrow},
        {Qt::Key_Right, VirtualKeyCodeRightArrow},
        {Qt::Key_Down, VirtualKeyCodeDownArrow},
        {Qt::Key_Up, VirtualKeyCodeUpArrow},
    };
    for (const auto &entry : table) {
        if (entry.qtKey == qtKey)
            return entry.code;
    }
    return VirtualKeyCodeNone;
}

WheelDeltas wheelDeltas(const QWheelEvent *event)
{
    if (!event)
        return {};
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull())
        return {double(pixels.x()), double(pixels.y())};
    const QPoint angle = event->angleDelta();
    return {angle.x() / 120.0 * WheelPointsPerNotch, angle.y() / 120.0 * WheelPointsPerNotch};
}

double magnificationDeltaZ(const QNativeGestureEvent *event)
{
    if (!event || event->gestureType() != Qt::ZoomNativeGesture)
        return 0;
    return event->value() * MagnificationZScale;
}

} // namespace platform
