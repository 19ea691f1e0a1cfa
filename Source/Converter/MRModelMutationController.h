#pragma once

#include "HVCollectionValues.h"

#include "Platform/Foundation/Object.h"

#include <cstddef>
#include <memory>

class MRRoute;
class MRWayPoint;

// Edits of the route network that start from points of a route's track rather than from way
// points and sections: cutting a route short at one of its points, deleting selected points from
// the tracks under a route, and splitting the sections that pass through a way point. The
// track-point editor makes one controller per command. The controller holds nothing: each
// operation finds the model controller through the objects it is given and changes the network
// only through the model controller's and the merge controller's undoable operations, so each
// command undoes as one step of the document. Main thread only.
class MRModelMutationController : public platform::Object
{
public:
    MRModelMutationController() = default;
    ~MRModelMutationController() override;

    static std::shared_ptr<MRModelMutationController> modelMutationController();

    // Cuts the route at the point of its route-point track at the index: with edge 0 the part
    // before the point goes, with any other edge the part after it. Sections and the old end way
    // point that nothing uses any more leave the network. YES when the route was trimmed; NO
    // (and no change) for a point without position or when the network cannot be split there.
    // A route outside a model, a route without track or an index beyond the track raise.
    bool trimRoute(const std::shared_ptr<MRRoute> &route, std::size_t index, std::size_t edge);
    // Deletes the selected points from the tracks of the route's sections. The indexes count the
    // points in travel order, a junction once (the last point of one section is the first of the
    // next). End points of sections are never removed. YES when a section's track changed.
    bool removeTrackPointsWithRoute(const std::shared_ptr<MRRoute> &route, const HVIndexSet &selectionIndexes);
    // Splits the sections whose bounds lie within the way point's perimeter of its position at
    // the way point, which must be in a model. YES when at least one section was split.
    bool splitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);

    // The controller holds nothing to release; kept so that owners can treat it like the other
    // controllers.
    virtual void dispose();
};
