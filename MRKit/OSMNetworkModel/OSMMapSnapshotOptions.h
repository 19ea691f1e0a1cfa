#pragma once

#include "Platform/MapKit/MapSnapshotOptions.h"

#include <QString>
#include <QtGlobal>

// The snapshot options of a road snapshot: the map kit's options (region, size, map type and the
// content switches), compared, hashed and named for the cache as the geo kit's snapshotter
// does, so that both agree on when two snapshots are the same.
class OSMMapSnapshotOptions : public platform::MapSnapshotOptions
{
public:
    OSMMapSnapshotOptions() = default;
    explicit OSMMapSnapshotOptions(const platform::MapSnapshotOptions &options)
        : platform::MapSnapshotOptions(options)
    {
    }

    bool isEqual(const platform::MapSnapshotOptions &other) const;
    quint64 hash() const;
    // "LAT-LON-DLAT-DLON-TYPE-W-H", the name of the snapshot's cache file.
    QString cacheDigest() const;
};
