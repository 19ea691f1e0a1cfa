#pragma once

// Running road searches in tests: a model filled directly with small networks, and the answer
// of one search waited for on the main loop (where the tests' HTTP server runs).

#include "OSMErrors.h"
#include "OSMNode.h"
#include "OSMRoutingModel.h"
#include "OSMRoutingOperation.h"
#include "OSMSegment.h"
#include "OSMSequence.h"
#include "OSMWay.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace osmtest {

// What one search answered.
struct RouteAnswer
{
    std::mutex mutex;
    OSMSequencePtr sequence;
    platform::Error error;
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
};

// Starts the search on the operation; the answer fills in later, on the model's queue.
inline std::shared_ptr<RouteAnswer> startRoute(const std::shared_ptr<OSMRoutingOperation> &operation,
                                               CLLocationCoordinate2D from, CLLocationCoordinate2D to,
                                               std::uint64_t options = 0,
                                               OSMRoutingType routingType = OSMRoutingTypeFoot)
{
    auto answer = std::make_shared<RouteAnswer>();
    const TBDispatchQueuePtr queue = operation->model()->dispatchQueue();
    operation->calculateShortestDistanceRouteFromCoordinate(
        from, to, routingType, options, nullptr,
        [answer, queue](const OSMSequencePtr &sequence, const platform::Error &error) {
            EXPECT_TRUE(queue->isCurrentDispatchQueue());
            const std::lock_guard lock(answer->mutex);
            answer->sequence = sequence;
            answer->error = error;
            ++answer->calls;
            answer->done = true;
        });
    return answer;
}

inline bool waitForRoute(const std::shared_ptr<RouteAnswer> &answer, int timeoutMs = 30000)
{
    return moraveltest::runMainLoopUntil([&] { return answer->done.load(); }, timeoutMs);
}

// The route's segments join end to start (each begins at the node where the one before ends).
inline bool isContinuous(const OSMSequencePtr &sequence)
{
    const std::vector<OSMSegmentPtr> segments = sequence->segments();
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const auto &before = segments[i - 1]->nodes();
        const auto &after = segments[i]->nodes();
        if (segments[i]->direction() == 0 || segments[i - 1]->direction() == 0 || before.empty() || after.empty()
            || before.back() != after.front())
            return false;
    }
    return true;
}

// A model on a queue of its own, its region of the first way's first node filled with the
// ways (marked loaded), so that a search over them never loads anything.
inline std::shared_ptr<OSMRoutingModel> modelWithWays(const std::vector<OSMWayPtr> &ways)
{
    const auto model =
        OSMRoutingModel::initWithDispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel("OSMRoutingTest"), 13);
    model->dispatchQueue()->synchronouslyRead([&] {
        model->integrateWays(ways, model->regionIndexForCoordinate(ways.front()->nodes().front()->coordinate()), 0,
                             [](const std::vector<OSMWayPtr> &, OSMRoutingImportOptions, const platform::Error &error) {
                                 EXPECT_FALSE(error);
                             });
        return true;
    });
    return model;
}

} // namespace osmtest
