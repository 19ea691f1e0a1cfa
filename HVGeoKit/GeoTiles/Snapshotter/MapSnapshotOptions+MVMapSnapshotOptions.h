#pragma once

#include "Platform/MapKit/MapSnapshotOptions.h"

#include <QString>
#include <QtGlobal>

// Equality, hash and the cache name of snapshot options, as the map snapshotter compares and
// stores them. The scale is left out of all three: every snapshot of the kit is drawn at one
// pixel a point.
namespace MVMapSnapshotOptions {

// Centres within 1e-5 degrees of each other (squared differences summed below 1e-10), spans
// within 1e-5 degrees, the same map type, exactly the same size and the same two flags.
bool isEqual(const platform::MapSnapshotOptions &options, const platform::MapSnapshotOptions &other);

// Mixes flags, size, map type, centre and span (each degree value × 100000) in unsigned 64-bit
// arithmetic. Equal options mostly, but not always, hash alike: the equality's tolerances let
// values on either side of an integer step count as equal.
quint64 hash(const platform::MapSnapshotOptions &options);

// "LAT-LON-DLAT-DLON-TYPE-W-H": the degree values × 100000 and the size, each truncated toward
// zero and written as upper-case hexadecimal of its signed 64-bit value (a negative one as its
// sixteen-digit two's complement), the map type in decimal. Names the snapshot's cache file.
// Centre (47.5, 8.25), span (0.1, 0.2), standard map, 256 × 256 points give
// "487AB0-C96A8-2710-4E20-0-100-100"; a centre latitude of −33.9 begins "FFFFFFFFFFCC45D0".
QString cacheDigest(const platform::MapSnapshotOptions &options);

} // namespace MVMapSnapshotOptions
