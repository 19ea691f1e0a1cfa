#pragma once

#include "OSMNetworkTypes.h"
#include "OSMTile.h"

#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The completions that wait for the load of a region of the routing model, by region (x as row,
// y as column; the zoom is the model's). The first completion registered for a region comes
// with the block that answers every completion of the region, so that many requests share one
// load. Belongs to the model's queue.
class OSMRoutingImportCompletions : public std::enable_shared_from_this<OSMRoutingImportCompletions>
{
public:
    // (ways, remaining import options, error or none) of a region load.
    using Completion = std::function<void(const std::vector<OSMWayPtr> &ways, OSMRoutingImportOptions remainingOptions,
                                          const platform::Error &error)>;

    // Made shared (initOnDispatchQueue): the perform blocks hold it weakly.
    static std::shared_ptr<OSMRoutingImportCompletions> initOnDispatchQueue(TBDispatchQueuePtr dispatchQueue);
    explicit OSMRoutingImportCompletions(TBDispatchQueuePtr dispatchQueue);

    // Regions with waiting completions.
    std::size_t count() const;
    bool hasCompletionHandlerAtRegionIndex(OSMTileIndexCoordinate regionIndex) const;
    // Registers the completion with the options it was given. The first completion of a region
    // gets the region's perform block, which answers all of them; later ones get none (null).
    Completion addCompletionHandler(Completion completionHandler, OSMRoutingImportOptions importOptions,
                                    OSMTileIndexCoordinate regionIndex);
    // Takes the region's completions and calls each, in the order registered, with the ways, the
    // remaining options masked by the options it was registered with, and the error.
    void performCompletionHandlersForRegionIndex(OSMTileIndexCoordinate regionIndex, const std::vector<OSMWayPtr> &ways,
                                                 OSMRoutingImportOptions remainingOptions, const platform::Error &error);
    // Forgets every waiting completion.
    void removeAllObjects();
    // Takes every waiting completion of every region and calls it with the error, so that no
    // caller waits for a load that will not answer it.
    void performAllCompletionHandlersWithError(const platform::Error &error);
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    struct WrappedCompletion
    {
        Completion completion;
        OSMRoutingImportOptions importOptions;
    };
    using RegionKey = std::pair<std::int64_t, std::int64_t>;
    static RegionKey keyForRegion(OSMTileIndexCoordinate regionIndex) { return {regionIndex.x, regionIndex.y}; }
    void checkQueue() const;

    TBDispatchQueuePtr _dispatchQueue;
    bool _disposed = false;
    std::map<RegionKey, std::vector<WrappedCompletion>> _matrix;
};
