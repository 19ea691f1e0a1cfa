#include "UXGesture.h"

#include "Platform/Foundation/Date.h"

UXGesture UXGestureMake(std::uint64_t type, std::uint64_t phase, CGPoint locationInWindow, CGPoint location,
                        CGPoint translation)
{
    UXGesture gesture;
    gesture.locationInWindow = locationInWindow;
    gesture.location = location;
    gesture.translation = translation;
    gesture.timestamp = platform::Date::now().timeIntervalSinceReferenceDate();
    gesture.type = type;
    gesture.phase = phase;
    return gesture;
}
