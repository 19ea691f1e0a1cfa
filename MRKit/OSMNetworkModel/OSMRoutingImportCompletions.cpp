/*
 * Gathers the completions that wait for the same region in one list, so that a single load can
 * answer all of them. Adding to an empty list returns the block that will later take the list and
 * call it; adding to a list in use returns null, so a caller starts a load just when it is given a
 * block. The two perform methods take the lists out of the map before they call anyone.
 */
#include "OSMRoutingImportCompletions.h"

#include "HVDebug.h"

#include <memory>

std::shared_ptr<OSMRoutingImportCompletions> OSMRoutingImportCompletions::initOnDispatchQueue(TBDispatchQueuePtr dispatchQueue)
{
    return std::make_shared<OSMRoutingImportCompletions>(std::move(dispatchQueue));
}

OSMRoutingImportCompletions::OSMRoutingImportCompletions(TBDispatchQueuePtr dispatchQueue)
    : _dispatchQueue(std::move(dispatchQueue))
{
}

void OSMRoutingImportCompletions::checkQueue() const
{
    if (_dispatchQueue && !_dispatchQueue->isCurrentDispatchQueue())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
}

std::size_t OSMRoutingImportCompletions::count() const
{
    checkQueue();
    return _matrix.size();
}

bool OSMRoutingImportCompletions::hasCompletionHandlerAtRegionIndex(OSMTileIndexCoordinate regionIndex) const
{
    checkQueue();
    const auto found = _matrix.find(keyForRegion(regionIndex));
    return found != _matrix.end() && !found->second.empty();
}

OSMRoutingImportCompletions::Completion OSMRoutingImportCompletions::addCompletionHandler(
    Completion completionHandler, OSMRoutingImportOptions importOptions, OSMTileIndexCoordinate regionIndex)
{
    checkQueue();
    // A null completion is turned away before the map is touched: operator[] below would otherwise
    // leave an empty list behind, and count() would report a region nobody waits for.
    if (!HVEnsureNotNil(completionHandler))
        return nullptr;
    std::vector<WrappedCompletion> &list = _matrix[keyForRegion(regionIndex)];
    const bool first = list.empty();
    list.push_back({std::move(completionHandler), importOptions});
    if (!first)
        return nullptr;
    // The block may outlive this object (a load that ends after the model let it go): it then
    // answers nobody.
    const std::weak_ptr<OSMRoutingImportCompletions> weakSelf = weak_from_this();
    return [weakSelf, regionIndex](const std::vector<OSMWayPtr> &ways, OSMRoutingImportOptions remainingOptions,
                                   const platform::Error &error) {
        if (const auto self = weakSelf.lock())
            self->performCompletionHandlersForRegionIndex(regionIndex, ways, remainingOptions, error);
    };
}

void OSMRoutingImportCompletions::performCompletionHandlersForRegionIndex(OSMTileIndexCoordinate regionIndex,
                                                                           const std::vector<OSMWayPtr> &ways,
                                                                           OSMRoutingImportOptions remainingOptions,
                                                                           const platform::Error &error)
{
    checkQueue();
    const auto found = _matrix.find(keyForRegion(regionIndex));
    if (found == _matrix.end())
        return;
    // The list leaves the map before the first call, so a completion that registers for the same
    // region again starts a new list and receives a new perform block, and does not change the
    // list being walked.
    const std::vector<WrappedCompletion> list = std::move(found->second);
    _matrix.erase(found);
    for (const WrappedCompletion &wrapped : list)
        wrapped.completion(ways, remainingOptions & wrapped.importOptions, error);
}

void OSMRoutingImportCompletions::removeAllObjects()
{
    checkQueue();
    _matrix.clear();
}

void OSMRoutingImportCompletions::performAllCompletionHandlersWithError(const platform::Error &error)
{
    checkQueue();
    const std::map<RegionKey, std::vector<WrappedCompletion>> waiting = std::move(_matrix);
    _matrix.clear();
    for (const auto &[region, list] : waiting)
        for (const WrappedCompletion &wrapped : list)
            wrapped.completion({}, wrapped.importOptions, error);
}

void OSMRoutingImportCompletions::dispose()
{
    // Drops what still waits without calling it; the model runs
    // performAllCompletionHandlersWithError through its reset() before it gets here.
    _matrix.clear();
    _disposed = true;
}
