#pragma once

#include "HVDisposing.h"

#include "Platform/Foundation/Object.h"

#include <memory>

// Plain base of disposable objects. dispose() marks the object disposed, flushes it and, unless
// it is a plain data object, gives up its notification registrations, delayed performs and
// pending task-queue calls (all registered with `this` as target). It has no guard: a second
// dispose repeats the harmless clean-up. The destructor disposes once more, so a forgotten
// dispose still releases what the base knows of.
class HVDisposableObject : public platform::Object, public HVDisposing
{
public:
    HVDisposableObject();
    ~HVDisposableObject() override;

    // A data object skips the clean-up step of dispose().
    virtual bool isDisposableDataObject() const { return false; }
    void dispose() override;
    // Abstract: reports "ABSTRACT" and answers nothing.
    virtual std::shared_ptr<HVDisposableObject> clone();
};
