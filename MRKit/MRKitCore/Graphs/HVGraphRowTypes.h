#pragma once

// Row kinds, orientations and number conventions shared by the graph family (the graph view,
// its rows, scale, legends and selection strip) and by the diary charts.

// What a graph row draws.
enum HVGraphRowType : int {
    HVGraphRowTypeLine = 0,
    HVGraphRowTypeLineSolid = 1,
    HVGraphRowTypePointLine = 2,
    HVGraphRowTypeTrend = 3,
    HVGraphRowTypeVerticalRange = 4,
    HVGraphRowTypeVerticalGrid = 5,
    HVGraphRowTypeVerticalGridMarkers = 6,
    HVGraphRowTypeHorizontalGrid = 7,
    HVGraphRowTypeHorizontalScaleArithmetic = 8,
    HVGraphRowTypeHorizontalScaleData = 9,
    HVGraphRowTypeSelection = 10,
};

// How a row's lower y bound is chosen.
enum HVGraphVerticalAlign : int {
    // The minimum, with the lowest 20 points of the rectangle left free.
    HVGraphVerticalAlignMinimum = 0,
    HVGraphVerticalAlignRange = 1,
};

// How a row's y scale and band height are chosen.
enum HVGraphVerticalExtent : int {
    HVGraphVerticalExtentFit = 0,
    HVGraphVerticalExtentHorizontalScale = 2,
    HVGraphVerticalExtentScaledFit = 3,
    HVGraphVerticalExtentFullHeight = 4,
};

// Which object of each interval a compressed line shows.
enum HVGraphCompression : int {
    HVGraphCompressionMedian = 0,
    HVGraphCompressionMinimum = 1,
    HVGraphCompressionMaximum = 2,
};

// Where the legend panel or the selection strip sits.
enum HVViewLayoutOrientation : int {
    HVViewLayoutOrientationNone = 0,
    HVViewLayoutOrientationRight = 1,
    HVViewLayoutOrientationLeft = 2,
    HVViewLayoutOrientationTop = 3,
    HVViewLayoutOrientationBottom = 4,
};

// A double equal to this means "undefined" (an unset upper bound, a missing value).
inline constexpr double HVGraphUndefinedValue = -9999999.999999;
// The unset lower bound, and a distance beyond reach.
inline constexpr double HVGraphUnsetLowerBound = 9999999.999999;
// Doubles closer than this count as equal.
inline constexpr double HVGraphEpsilon = 1e-5;

// Whether a and b are equal within HVGraphEpsilon.
inline bool HVGraphDoubleEquals(double a, double b)
{
    const double d = a - b;
    return d < HVGraphEpsilon && d > -HVGraphEpsilon;
}
