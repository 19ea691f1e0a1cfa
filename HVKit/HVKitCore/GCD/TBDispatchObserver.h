#pragma once

#include "TBDispatchQueueing.h"

#include <memory>

class TBSerialDispatchQueue;

// Base of observers that deliver onto a queue synchronously, asynchronously or dynamically, and
// that can be disabled (counted) and enabled again. The disable count lives on a serial queue
// of its own, so disable and enable take effect in the order of the calls.
class TBDispatchObserver : public std::enable_shared_from_this<TBDispatchObserver>
{
public:
    TBDispatchObserver(const TBDispatchQueueingPtr &dispatchQueue, TBDispatchKind dispatchKind);
    virtual ~TBDispatchObserver();

    TBDispatchObserver(const TBDispatchObserver &) = delete;
    TBDispatchObserver &operator=(const TBDispatchObserver &) = delete;

    // Asynchronous, in order: pair them.
    void disable();
    void enable();
    bool isDisabled() const;

    // Drops the queue: nothing is delivered afterwards.
    virtual void dispose();

    TBDispatchQueueingPtr dispatchQueue() const;
    TBDispatchKind dispatchKind() const { return _dispatchKind; }
    const std::shared_ptr<TBSerialDispatchQueue> &internalQueue() const { return _internalQueue; }

private:
    TBDispatchQueueingPtr _dispatchQueue; // confined to the internal queue once made
    const TBDispatchKind _dispatchKind;
    quint64 _disableCount = 0; // touched only on the internal queue
    std::shared_ptr<TBSerialDispatchQueue> _internalQueue;
};
