#pragma once

#include "CGGeometry.h"

#include <vector>

// View points of long series, apart from any chart class.

// Keeps of every run of points that fall into one pixel column (the same floor of x) the first,
// the lowest, the highest and the last, in their order. A polyline through the result covers the
// same pixels as one through all points, so a compression at one point of accuracy has at most
// four points per column left to look at, however dense the series.
std::vector<CGPoint> HVGraphReduceToPixelColumns(const std::vector<CGPoint> &points);
