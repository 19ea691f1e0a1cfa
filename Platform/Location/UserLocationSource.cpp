#include "Platform/Location/UserLocationSource.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Clock.h"

#include <memory>

namespace platform {

UserLocationSource &UserLocationSource::shared()
{
    static UserLocationSource source;
    return source;
}

void UserLocationSource::bestUserLocation(double accuracy, double timeout, UpdateBlock updateBlock,
                                          CompletionBlock completionBlock)
{
    ++_requestCount;
    // One request's state, shared by its queued passes: the reports still to come, taken when
    // the request was made, and the deadline after which none is reported any more.
    struct Request
    {
        QList<std::optional<Location>> pending;
        std::int64_t deadline = 0;
        double accuracy = 0;
        UpdateBlock update;
        CompletionBlock completion;
    };
    auto request = std::make_shared<Request>();
    request->pending = _reports;
    request->deadline = Clock::current().monotonicNanoseconds() + std::int64_t(std::max(0.0, timeout) * 1e9);
    request->accuracy = accuracy;
    request->update = std::move(updateBlock);
    request->completion = std::move(completionBlock);

    auto step = std::make_shared<std::function<void()>>();
    *step = [request, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        const bool timedOut = Clock::current().monotonicNanoseconds() > request->deadline;
        if (!timedOut && !request->pending.isEmpty()) {
            const std::optional<Location> location = request->pending.takeFirst();
            if (request->update)
                request->update(location);
            const bool accurateEnough = location && location->horizontalAccuracy() >= 0
                                        && location->horizontalAccuracy() <= request->accuracy;
            if (accurateEnough)
                request->pending.clear();
            if (auto next = weakStep.lock()) {
                DispatchQueue::main()->async([next] { (*next)(); });
                return;
            }
        }
        if (request->completion)
            request->completion();
    };
    // The step holds itself only through the queued block, so the request ends with its last pass.
    DispatchQueue::main()->async([step] { (*step)(); });
}

} // namespace platform
