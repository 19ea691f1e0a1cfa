#pragma once

#include "Platform/Foundation/KeyValueChange.h"

#include <QString>

#include <atomic>
#include <memory>

namespace platform {

class Object;

// Whatever observes keys of objects. An observed object does not own its observers and never
// keeps one alive: it holds a small anchor that the observer clears when it is destroyed, so a
// registration whose observer is gone is skipped (and dropped) instead of calling a dead object.
// Observers still remove their registrations before they go; an observer destroyed while one of
// its callbacks runs on another thread is a fault of the caller.
class KeyValueObserver
{
public:
    KeyValueObserver();
    virtual ~KeyValueObserver();

    KeyValueObserver(const KeyValueObserver &) = delete;
    KeyValueObserver &operator=(const KeyValueObserver &) = delete;

    // Called synchronously on the thread that changed the value.
    virtual void observeValueForKeyPath(const QString &keyPath, Object *object,
                                        const KeyValueChange &change, void *context) = 0;

    // The anchor shared with the registrations of this observer.
    struct Anchor
    {
        std::atomic<KeyValueObserver *> observer;
        explicit Anchor(KeyValueObserver *o) : observer(o) {}
    };
    const std::shared_ptr<Anchor> &anchor() const { return _anchor; }

private:
    std::shared_ptr<Anchor> _anchor;
};

} // namespace platform
