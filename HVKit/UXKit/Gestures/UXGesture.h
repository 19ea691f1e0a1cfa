#pragma once

#include "CGGeometry.h"

#include <cstdint>

class QEvent;

// One gesture of a view, passed by value from the gesture recogniser handler to its view. The
// map view of the geo kit receives the same record, so the order of the fields and the type
// bits below are part of the interface between the two kits: change neither.
//
// Points are y-up: window locations from the window's bottom left, view locations in the view's
// own coordinates (y-down only when the view is flipped).
struct UXGesture
{
    // CGPointVoid for key gestures.
    CGPoint locationInWindow;
    CGPoint location;
    // Drag and up: the movement since the previous drag point; zero otherwise.
    CGPoint translation;
    // Seconds since 2001-01-01 UTC when the gesture was made; a delayed gesture keeps the time
    // of the event that armed it.
    double timestamp = 0;
    // The event's click count for down, drag, up, long press and drag hold; 0 otherwise.
    std::uint64_t clickCount = 0;
    std::uint64_t type = 0;
    std::uint64_t phase = 0;
    // The desktop's virtual key code of a key gesture; 0 otherwise.
    std::uint32_t keyCode = 0;
    // The originating event while the gesture is being delivered, valid only during that call.
    QEvent *event = nullptr;
};

// Gesture types; each is one bit, and the accepted-gestures mask uses the same bits. Hover, down,
// drag, up and context menu are delivered whether or not their bit is accepted (the hover bit
// only turns mouse-moved events on).
enum : std::uint64_t {
    UXGestureTypeHover = 1,
    UXGestureTypeDown = 2,
    UXGestureTypeLongPress = 4,
    UXGestureTypeDrag = 8,
    UXGestureTypeDragHold = 16,
    UXGestureTypeUp = 32,
    UXGestureTypeClick = 64,
    UXGestureTypeDoubleClick = 128,
    UXGestureTypeReturnKey = 256,
    UXGestureTypeDelete = 512,
    UXGestureTypeCancel = 1024,
    UXGestureTypeArrowKey = 2048,
    UXGestureTypeContextMenu = 4096,
    UXGestureTypeSpaceKey = 8192,
};

// Phases: began (hover, down), continuing (drag, an up that completes no click), recognised
// (every discrete gesture).
enum : std::uint64_t {
    UXGesturePhaseBegan = 0,
    UXGesturePhaseContinuing = 1,
    UXGesturePhaseRecognized = 2,
};

// A record with the given values, made now: click count and key code 0, no event.
UXGesture UXGestureMake(std::uint64_t type, std::uint64_t phase, CGPoint locationInWindow, CGPoint location,
                        CGPoint translation);

// What a view that takes gestures from a handler answers.
class UXGestureRecognizerView
{
public:
    virtual ~UXGestureRecognizerView() = default;
    // True when the view handled the gesture.
    virtual bool interactionWithGesture(UXGesture gesture) = 0;
};
