#pragma once

#include "GeoUtils.h"

#include <QString>

// Readers of the comma-separated geo texts the developer tests write as literals.
//
// A piece's number is that of its longest leading decimal number after leading white space, 0
// when it has none ("12.5abc" reads 12.5, "abc" reads 0); pieces are not trimmed otherwise.

// "longitude,latitude[,altitude[,…]]" in degrees of WGS 84 and metres: the fields of
// HVZeroGeoPoint with those values, x and y 0; pieces after the third are ignored. A text with
// fewer than two pieces is no point: HVZeroGeoPoint.
GeoPoint HVGeoPointFromWGS84String(const QString &text);

// "west,south,east,north" in degrees: HVZeroGeoRect with the bottom-left corner at (west,
// south) and the top-right corner at (east, north); pieces after the fourth are ignored. A text
// with fewer than four pieces is no rectangle: HVZeroGeoRect.
GeoRect HVGeoRectFromString(const QString &text);

// The number a piece starts with, as described above.
double HVLeadingDecimalValue(const QString &piece);
