#pragma once

#include <vector>

// The arithmetic of a chart's grids, apart from their drawing.

// One vertical line of a horizontal grid: its value and whether it is a major line (drawn wider,
// with a label).
struct HVGraphGridLine
{
    double value = 0;
    bool major = false;
};

// The lines at multiples of the grid range g counted from 0 over an x extent: none when 2 · g is
// more than the extent or g is not positive; otherwise n = floor(extent / g) lines at g … n · g,
// major at n and, with more than two lines, at floor(n / 2). With a maximum, n is at most that
// many (the lines still start at g, so a capped grid covers only the start of the extent).
std::vector<HVGraphGridLine> HVGraphHorizontalGridLines(double minX, double maxX, double gridRange,
                                                        long maxLines = 0);

// The number of steps of a vertical grid over a value span with the grid range g in a rect of the
// height: ceil(span / g) raised to the next even number, then halved while it is above 2 and odd
// or the height per step is below 8 points. 0 when there is nothing to divide.
int HVGraphVerticalGridStepCount(double span, double gridRange, double height);
