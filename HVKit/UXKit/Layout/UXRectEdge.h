#pragma once

// A set of rectangle edges, as a bit mask. The values are shared by the constraint helpers, the
// stack layout factory, the context's edge strokes and the shape frame, and may be stored.
using UXRectEdge = unsigned;

enum : UXRectEdge {
    UXRectEdgeNone = 0,
    UXRectEdgeTop = 1,
    UXRectEdgeLeft = 2,
    UXRectEdgeBottom = 4,
    UXRectEdgeRight = 8,
    UXRectEdgeAll = 15,
};
