#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

namespace platform {
class ClassInfo;
}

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

// Whether the second class has the named operation (inherited ones count) and the first class
// answers it with a different one, that is, the first class overrides the second's operation.
bool _HVIsSelectorImplementedBySuper(const platform::ClassInfo &cls, const platform::ClassInfo &superclass,
                                     const QString &selector);
