/*
 * Rebuilds a sequence from this manager's own registered objects, first the start node and then
 * the path profiles in their order, and gives null as soon as one of them has no local
 * counterpart.
 */
#include "TrackNetworkModelManager.h"

#include "HVDebug.h"
#include "TNLocation.h"
#include "TNPathProfile.h"
#include "TNSequence.h"

std::shared_ptr<TNSequence>
TrackNetworkModelManager::localRegisteredSequenceForSequence(const std::shared_ptr<TNSequence> &sequence) const
{
    if (!HVEnsureParameterNotNil(sequence))
        return nullptr;
    checkQueue();
    const auto startNode = std::dynamic_pointer_cast<TNLocation>(localRegisteredObjectForObject(sequence->startNode()));
    // A walk with a hole in it would lead route search astray: none is better.
    if (!HVEnsureNotNil(startNode))
        return nullptr;
    auto result = TNSequence::sequenceWithStartNode(startNode);
    for (const auto &profile : sequence->pathProfiles()) {
        const auto local = std::dynamic_pointer_cast<TNPathProfile>(localRegisteredObjectForObject(profile));
        if (!HVEnsureNotNil(local))
            return nullptr;
        // Appending hands back the longer sequence, so the result must be taken over in each
        // round.
        result = result->sequenceByAppendingPathProfile(local);
    }
    return result;
}
