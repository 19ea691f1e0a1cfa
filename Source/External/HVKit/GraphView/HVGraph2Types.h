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

// The layout rules and compressions under the diary's names.
using HVGraph2VerticalAlign = HVGraphVerticalAlign;
inline constexpr HVGraphVerticalAlign HVGraph2VerticalAlignMinimum = HVGraphVerticalAlignMinimum;
inline constexpr HVGraphVerticalAlign HVGraph2VerticalAlignRange = HVGraphVerticalAlignRange;
using HVGraph2VerticalExtent = HVGraphVerticalExtent;
inline constexpr HVGraphVerticalExtent HVGraph2VerticalExtentFit = HVGraphVerticalExtentFit;
inline constexpr HVGraphVerticalExtent HVGraph2VerticalExtentHorizontalScale = HVGraphVerticalExtentHorizontalScale;
inline constexpr HVGraphVerticalExtent HVGraph2VerticalExtentScaledFit = HVGraphVerticalExtentScaledFit;
inline constexpr HVGraphVerticalExtent HVGraph2VerticalExtentFullHeight = HVGraphVerticalExtentFullHeight;
using HVGraph2Compression = HVGraphCompression;
inline constexpr HVGraphCompression HVGraph2CompressionMedian = HVGraphCompressionMedian;
inline constexpr HVGraphCompression HVGraph2CompressionMinimum = HVGraphCompressionMinimum;
inline constexpr HVGraphCompression HVGraph2CompressionMaximum = HVGraphCompressionMaximum;
