#pragma once

#include "Platform/Foundation/Object.h"

// Plain base of the kit's objects that their owner releases explicitly (observers, binders,
// timers, kit collections, queues): a one-way disposed flag. Subclasses release their own
// resources in dispose() and then call the base.
class HVObject : public platform::Object
{
public:
    HVObject() = default;

    // Marks the object disposed. While debugging, key-value observers still registered on the
    // object are reported (they would outlive what they observe). Removes nothing itself.
    virtual void dispose();
    bool isDisposed() const { return _disposed; }

private:
    bool _disposed = false;
};
