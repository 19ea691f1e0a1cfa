#pragma once

#include "HVGraphRowTypes.h"

// The diary graph family's names for the kit's row kinds, layout rules and markers. Both
// families store the same numbers; only types 1 and 3 go by other names here, after what the
// diary draws with them (a filled area, an interval extent around a trend).

// The unset marker: no value; its negative marks an unset upper bound.
inline constexpr double HVGraph2UnsetValue = HVGraphUnsetLowerBound;

// What a row draws: the kit's row types under the diary's names.
using HVGraph2RowType = HVGraphRowType;
inline constexpr HVGraphRowType HVGraph2RowTypeLine = HVGraphRowTypeLine;
inline constexpr HVGraphRowType HVGraph2RowTypeArea = HVGraphRowTypeLineSolid;
inline constexpr HVGraphRowType HVGraph2RowTypePointLine = HVGraphRowTypePointLine;
inline constexpr HVGraphRowType HVGraph2RowTypeIntervalExtent = HVGraphRowTypeTrend;
inline constexpr HVGraphRowType HVGraph2RowTypeVerticalRange = HVGraphRowTypeVerticalRange;
inline constexpr HVGraphRowType HVGraph2RowTypeVerticalGrid = HVGraphRowTypeVerticalGrid;
inline constexpr HVGraphRowType HVGraph2RowTypeVerticalGridMarkers = HVGraphRowTypeVerticalGridMarkers;
inline constexpr HVGraphRowType HVGraph2RowTypeHorizontalGrid = HVGraphRowTypeHorizontalGrid;
inline constexpr HVGraphRowType HVGraph2RowTypeHorizontalScaleArithmetic = HVGraphRowTypeHorizontalScaleArithmetic;
inline constexpr HVGraphRowType HVGraph2RowTypeHorizontalScaleData = HVGraphRowTypeHorizontalScaleData;
inline constexpr HVGraphRowType HVGraph2RowTypeSelection = HVGraphRowTypeSelection;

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
