#pragma once

#include <cstddef>
#include <initializer_list>

// Numeric helpers: rounding a value range to a grid, the angle between two vectors, and
// compound growth. The missing-value marker (HVMissingValue) stands for "no result".

// Rounds *min down to a multiple of the first step size (tried in the order given, up to a
// missing-value marker in the list) for which num steps from there reach *max, and writes the
// grid's ends back; answers the step, or the marker (written to both ends too) when none fits.
double HVRoundDoubleRangeWithGridSplits(double *min, double *max, int num, std::initializer_list<double> steps);

// acos with exact answers near -1, 0 and 1.
double l_acos(double x);

// The angle at the common point from the first to the second point, in degrees 0 … 359.9.
double HVAngleBetweenVectors(double commonX, double commonY, double firstX, double firstY, double secondX,
                             double secondY);

// The rate per period that grows the start value to the end value in the given number of
// periods; values of opposite sign are shifted to be positive first. The marker for a start of
// (about) 0, missing values or a result that is not finite.
double HVGrowthRate(double startValue, double endValue, double periods);
// How many periods (fractional) growth at the rate takes from the current to the future value;
// 0 when it is there already, the marker for a non-positive value or rate.
double HVCyclesToGrow(double currentValue, double rate, double futureValue);
double HVFutureValueForGrowthRate(std::size_t periods, double value, double rate);
double HVPresentValueForGrowthRate(std::size_t periods, double value, double rate);
