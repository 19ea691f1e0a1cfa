#pragma once

#include "HVCGPointPath.h"

#include <initializer_list>
#include <memory>

// A new point path through the points, in order.
inline std::shared_ptr<HVCGPointPath> pathOf(std::initializer_list<CGPoint> points)
{
    auto path = HVCGPointPath::pointPath();
    for (const CGPoint &point : points)
        path->appendPoint(point);
    return path;
}
