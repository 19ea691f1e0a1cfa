/*
 * Each method passes this object unchanged to the MVMapSnapshotOptions function of the same name,
 * so no comparison or naming rule lives here.
 */
#include "OSMMapSnapshotOptions.h"

#include "MapSnapshotOptions+MVMapSnapshotOptions.h"

bool OSMMapSnapshotOptions::isEqual(const platform::MapSnapshotOptions &other) const
{
    return MVMapSnapshotOptions::isEqual(*this, other);
}

quint64 OSMMapSnapshotOptions::hash() const
{
    return MVMapSnapshotOptions::hash(*this);
}

QString OSMMapSnapshotOptions::cacheDigest() const
{
    return MVMapSnapshotOptions::cacheDigest(*this);
}
