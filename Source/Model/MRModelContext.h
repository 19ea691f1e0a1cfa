#pragma once

class MRWayPoint;

// What a way point asks of the network it belongs to.
class MRModelContext
{
public:
    virtual ~MRModelContext() = default;

    // Metres from the origin of the network to the way point.
    virtual double distanceToOriginForWayPoint(const MRWayPoint *wayPoint) const = 0;
};
