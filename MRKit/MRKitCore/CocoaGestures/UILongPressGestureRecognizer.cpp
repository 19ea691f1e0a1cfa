/*
 * Matches on elapsed time alone, so be_takeTime can complete a press without a further event;
 * while the state is waiting, each event restarts the count.
 */
#include "UILongPressGestureRecognizer.h"

UILongPressGestureRecognizer::UILongPressGestureRecognizer()
{
    applyDefaults();
}

UILongPressGestureRecognizer::UILongPressGestureRecognizer(CallbackBlock block) : UIGestureRecognizer(std::move(block))
{
    applyDefaults();
}

std::shared_ptr<UILongPressGestureRecognizer>
UILongPressGestureRecognizer::gestureRecognizerWithCallbackBlock(CallbackBlock block)
{
    return std::make_shared<UILongPressGestureRecognizer>(std::move(block));
}

void UILongPressGestureRecognizer::applyDefaults()
{
    _numberOfTapsRequired = 1;
    _numberOfTouchesRequired = 1;
    // Longer than a double click, so that a second click can still make the press a tap.
    _minimumPressDuration = doubleClickInterval() + 0.1;
}

bool UILongPressGestureRecognizer::be_matchesNow() const
{
    // With a double-click interval of 0.5 s the default is 0.6 s, and the time held must exceed
    // it.
    return _minimumPressDuration > 0 && updateTime() - initialTime() > _minimumPressDuration;
}

bool UILongPressGestureRecognizer::be_mayMatchInFuture() const
{
    // Stays true once the duration has passed; elapsed time never ends the wait.
    return _minimumPressDuration > 0;
}
