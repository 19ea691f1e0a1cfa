#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>

#include <cmath>
#include <vector>

// Typed columns of chart data: the value at one key path of every data object, read once as a
// double, so that sorting, transforms and hit tests over long series never go through key paths
// per point (the platform's typed reads). Dates count as seconds since 1 January 2001; nil, values
// that are no number, NaN and the infinities count as missing and read as NaN, so a chart neither
// sorts nor draws them.

// One value as a chart reads it.
double HVGraphDoubleForValue(const QVariant &value);
// The value at the key path of the object; NaN for a null object.
double HVGraphDoubleForKeyPath(const platform::Object *object, const QString &keyPath);
// One pass over the objects.
std::vector<double> HVGraphColumnForKeyPath(const platform::ObjectList &objects, const QString &keyPath);

// The objects sorted ascending by their value at the key path; equal values keep their order and
// objects whose value is missing go last, so the order is always a valid one.
platform::ObjectList HVGraphSortedObjectsByKeyPath(const platform::ObjectList &objects, const QString &keyPath);
// The same for objects with their column already read; the column comes back in the new order.
platform::ObjectList HVGraphSortedObjectsByColumn(const platform::ObjectList &objects, std::vector<double> *column);

inline bool HVGraphIsMissing(double value)
{
    return !std::isfinite(value);
}
