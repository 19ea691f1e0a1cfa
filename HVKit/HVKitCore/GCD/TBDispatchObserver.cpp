/*
 * Keeps the disable count and the target queue on a private serial queue: changes to the count are
 * posted there, while reads and dispose() wait their turn behind them.
 */
#include "TBDispatchObserver.h"

#include "TBDispatchQueue.h"

TBDispatchObserver::TBDispatchObserver(const TBDispatchQueueingPtr &dispatchQueue, TBDispatchKind dispatchKind)
    : _dispatchQueue(dispatchQueue)
    , _dispatchKind(dispatchKind)
    , _internalQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("TBDispatchObserver_internal")))
{
}

TBDispatchObserver::~TBDispatchObserver()
{
    TBDispatchObserver::dispose();
}

void TBDispatchObserver::disable()
{
    // The counter outlives the block: the destructor's dispose() runs synchronously on the same
    // serial queue, after every block posted before it.
    quint64 *count = &_disableCount;
    _internalQueue->asynchronouslyDispatchBlock([count] { ++*count; });
}

void TBDispatchObserver::enable()
{
    quint64 *count = &_disableCount;
    _internalQueue->asynchronouslyDispatchBlock([count] {
        // An enable() without a matching disable() leaves the count at 0; the unsigned counter
        // would otherwise wrap and disable the observer.
        if (*count > 0)
            --*count;
    });
}

bool TBDispatchObserver::isDisabled() const
{
    bool disabled = false;
    // Waits behind changes already posted, so a thread sees the effect of its own earlier
    // disable().
    _internalQueue->synchronouslyDispatchBlock([&] { disabled = _disableCount != 0; });
    return disabled;
}

void TBDispatchObserver::dispose()
{
    // Repeating this is harmless, which lets the destructor call it after an explicit dispose().
    _internalQueue->synchronouslyDispatchBlock([this] { _dispatchQueue.reset(); });
}

TBDispatchQueueingPtr TBDispatchObserver::dispatchQueue() const
{
    TBDispatchQueueingPtr queue;
    _internalQueue->synchronouslyDispatchBlock([&] { queue = _dispatchQueue; });
    return queue;
}
