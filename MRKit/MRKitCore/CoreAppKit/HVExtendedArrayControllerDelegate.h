#pragma once

#include "Platform/Foundation/Object.h"

class HVExtendedArrayController;

// What an extended array controller asks its delegate. The display question is optional: a
// delegate that answers it says so in respondsToShouldDisplayObject(), and only then is it asked.
class HVExtendedArrayControllerDelegate
{
public:
    virtual ~HVExtendedArrayControllerDelegate() = default;

    virtual bool respondsToShouldDisplayObject() const { return false; }
    // Whether the arranged object is shown.
    virtual bool arrayControllerShouldDisplayObject(HVExtendedArrayController *controller,
                                                    const platform::ObjectPtr &object)
    {
        (void)controller;
        (void)object;
        return true;
    }
};
