#pragma once

#include "Platform/Foundation/Object.h"

// A view that shows a model display item. The item tells it after every change of its value.
class HVModelDisplayItemViewCell
{
public:
    virtual ~HVModelDisplayItemViewCell() = default;
    // The item (an HVModelDisplayItem) whose value changed.
    virtual void updateFromItem(const platform::ObjectPtr &item) = 0;
    // Takes the view out of its superview; the caller owns it afterwards.
    virtual void removeFromSuperview() = 0;
};
