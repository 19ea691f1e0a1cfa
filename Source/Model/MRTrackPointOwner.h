#pragma once

#include <QList>

#include <memory>

class MRTrackPoint;

// What a track point asks of the track that owns it. The track implements it; a point reaches
// its owner only through this, so the point classes do not depend on the whole track.
class MRTrackPointOwner
{
public:
    virtual ~MRTrackPointOwner() = default;

    // The points of the track in course order.
    virtual QList<std::shared_ptr<MRTrackPoint>> trackPoints() const = 0;
    // The factor by which the track multiplies summed point distances.
    virtual double scale() const = 0;
    // YES recomputes the cached aggregate values at once, NO drops them; either way the track
    // announces a change of its bounds.
    virtual void setNeedsUpdateAggregateValues(bool update) = 0;
};
