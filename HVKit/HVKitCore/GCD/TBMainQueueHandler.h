#pragma once

#include "TBDispatchMainQueue.h"
#include "TBDispatchQueue.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// A completion for a service that answers on a queue of its own, made from a handler whose
// captures belong to another queue, mostly the main one (a panel, the points it fills, a
// window, a landmark). The service keeps, copies, calls and drops only a shared reference to the
// handler: a call from any queue runs the handler asynchronously on the handler's queue with
// copies of the arguments, and the handler is destroyed on that queue, wherever the last
// reference goes. So nothing of the caller's is copied or destroyed on the service's queue,
// whatever the caller's queue destroys in the meantime.
//   service->altitudeForCoordinate(c, TBMainQueueHandler<GeoSRTMService::AltitudeHandler>(handler));
template<typename Completion>
class TBQueueHandlerMaker;

template<typename... Arguments>
class TBQueueHandlerMaker<std::function<void(Arguments...)>>
{
public:
    using Completion = std::function<void(Arguments...)>;

    template<typename Handler>
    static Completion make(const TBDispatchQueuePtr &queue, Handler &&handler)
    {
        using Stored = std::decay_t<Handler>;
        std::shared_ptr<Stored> held(new Stored(std::forward<Handler>(handler)), [queue](Stored *stored) {
            if (queue->isCurrentDispatchQueue()) {
                delete stored;
                return;
            }
            // The block holds a plain pointer: the handler is touched on its own queue only.
            queue->asynchronouslyDispatchBlock([stored] { delete stored; });
        });
        return [queue, held](Arguments... arguments) {
            queue->asynchronouslyDispatchBlock(
                [held, ... copies = std::decay_t<Arguments>(std::forward<Arguments>(arguments))] { (*held)(copies...); });
        };
    }
};

// The handler runs, and goes, on the queue.
template<typename Completion, typename Handler>
Completion TBQueueHandler(const TBDispatchQueuePtr &queue, Handler &&handler)
{
    return TBQueueHandlerMaker<Completion>::make(queue, std::forward<Handler>(handler));
}

// The handler runs, and goes, on the main queue.
template<typename Completion, typename Handler>
Completion TBMainQueueHandler(Handler &&handler)
{
    return TBQueueHandler<Completion>(TBDispatchQueue::mainQueue(), std::forward<Handler>(handler));
}
