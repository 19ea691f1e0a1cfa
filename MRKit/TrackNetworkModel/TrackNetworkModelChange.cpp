/*
 * Tells whether a change report touched any route, and empties the three sets before the base
 * class disposes.
 */
#include "TrackNetworkModelChange.h"

bool TrackNetworkModelChange::hasChanges() const
{
    return !_addedRoutes.empty() || !_removedRoutes.empty() || !_changedRoutes.empty();
}

void TrackNetworkModelChange::dispose()
{
    _addedRoutes.clear();
    _removedRoutes.clear();
    _changedRoutes.clear();
    HVObject::dispose();
}
