#pragma once

#include "HVGraphRowTypes.h"

// Row kinds, layout rules and markers of the diary's graph family (the graph view, its rows,
// scale, legend and selection strip). The numbers are those of the kit's graph family, whose
// constants and tolerance they share.

// The unset marker: no value; its negative marks an unset upper bound.
inline constexpr double HVGraph2UnsetValue = HVGraphUnsetLowerBound;

// What a row draws.
enum HVGraph2RowType : int {
    HVGraph2RowTypeLine = 0,
    HVGraph2RowTypeArea = 1,
    HVGraph2RowTypePointLine = 2,
    HVGraph2RowTypeIntervalExtent = 3,
    HVGraph2RowTypeVerticalRange = 4,
    HVGraph2RowTypeVerticalGrid = 5,
    HVGraph2RowTypeVerticalGridMarkers = 6,
    HVGraph2RowTypeHorizontalGrid = 7,
    HVGraph2RowTypeHorizontalScaleArithmetic = 8,
    HVGraph2RowTypeHorizontalScaleData = 9,
    HVGraph2RowTypeSelection = 10,
};

// How a row's lower y bound is chosen.
enum HVGraph2VerticalAlign : int {
    // The minimum, with the lowest 20 points of the rectangle left free.
    HVGraph2VerticalAlignMinimum = 0,
    HVGraph2VerticalAlignRange = 1,
};

// How a row's y scale and band height are chosen.
enum HVGraph2VerticalExtent : int {
    HVGraph2VerticalExtentFit = 0,
    HVGraph2VerticalExtentHorizontalScale = 2,
    HVGraph2VerticalExtentScaledFit = 3,
    HVGraph2VerticalExtentFullHeight = 4,
};

// Which object of each interval a line shows.
enum HVGraph2Compression : int {
    HVGraph2CompressionMedian = 0,
    HVGraph2CompressionMinimum = 1,
    HVGraph2CompressionMaximum = 2,
};
