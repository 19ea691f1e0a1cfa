#pragma once

#include "GeoUtils.h"

class MapView;

// Performs the model changes the map view cannot make alone. The document implements it; the
// view does not keep it alive.
class MapViewModelMutationDelegate
{
public:
    virtual ~MapViewModelMutationDelegate() = default;

    // Splits the sections passing near the location so that a way point results there; true when
    // done.
    virtual bool mapViewSplitSectionsAtLocation(MapView *mapView, const GeoPoint &location) = 0;
};
