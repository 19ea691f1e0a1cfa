#pragma once

#include <QtGlobal>

class QNativeGestureEvent;
class QWheelEvent;

// The few numbers that the kit's event handlers were written against and that Qt gives in other
// units: the desktop's virtual key codes of the arrow keys, scroll-wheel deltas and the z delta
// of a magnify gesture. Every handler reads them through these functions, so a wheel notch or a
// pinch means the same in every view.
namespace platform {

// The desktop's virtual key codes of the keys that handlers test by code.
enum VirtualKeyCode : int {
    VirtualKeyCodeNone = -1,
    VirtualKeyCodeLeftArrow = 123,
    VirtualKeyCodeRightArrow = 124,
    VirtualKeyCodeDownArrow = 125,
    VirtualKeyCodeUpArrow = 126,
};

// The virtual key code of a Qt key (Qt::Key_Left → 123 …); VirtualKeyCodeNone for other keys.
int virtualKeyCodeForQtKey(int qtKey);

// A wheel event's deltas in view points: positive y when the wheel turns away from the user (the
// content above comes into view), positive x towards the left. A touchpad's pixel deltas are
// taken as they are; a mouse wheel's notch (120 eighths of a degree) is 10 points, well past the
// ±1.0 that zoom steps by wheel need.
struct WheelDeltas
{
    double deltaX = 0;
    double deltaY = 0;
};
inline constexpr double WheelPointsPerNotch = 10.0;
WheelDeltas wheelDeltas(const QWheelEvent *event);

// The z delta of a magnify (pinch) gesture event: its magnification × 100, so that a pinch of
// 10 % passes the ±10 that zoom steps by gesture need. 0 for every other kind of gesture.
inline constexpr double MagnificationZScale = 100.0;
double magnificationDeltaZ(const QNativeGestureEvent *event);

} // namespace platform
