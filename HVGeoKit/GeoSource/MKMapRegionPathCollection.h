#pragma once

#include "MKGeometry.h"

#include "Platform/Foundation/Object.h"

#include <QList>
#include <QVariant>

#include <cstddef>
#include <memory>

class MKMapRegionPath;

// A list of map regions that merges each new region with the regions it touches until no two
// touching regions remain, and answers the bounding map rect of all of them (kept until the
// next change). The regions of the last addition are remembered for the debug picture. Used on
// one thread at a time.
class MKMapRegionPathCollection : public platform::Object
{
public:
    using Region = std::shared_ptr<MKMapRegionPath>;

    MKMapRegionPathCollection();
    // A new collection over the same regions (the regions themselves are shared).
    std::shared_ptr<MKMapRegionPathCollection> copy() const;

    // Forgets the bounds.
    void resetCaches();
    std::size_t count() const { return std::size_t(_collection.size()); }
    // The regions in the order they were added.
    QList<Region> regionPaths() const { return _collection; }
    // The regions of the most recent addition.
    QList<Region> lastAdded() const { return _lastAdded; }
    // The union of the regions' bounds; MKMapRectNull without regions.
    MKMapRect bounds() const;

    // A missing region is reported and not added.
    void addRegion(const Region &region);
    void addRegions(const QList<Region> &regions);
    // Remove every region equal to the given one (by outline), even another object.
    void removeRegion(const Region &region);
    void removeRegions(const QList<Region> &regions);
    void removeAllRegions();

    // Adds the region, merging it with every region that it touches within the accuracy (each
    // into the convex hull of the two), then merging those hulls with whatever they touch in
    // turn, until the regions touched by the new one are one.
    void mergeRegion(const Region &region, double accuracy);

    // The text "empty collection", or an image of the regions: filled in the label colours by
    // index (stronger for the last addition), outlined in black.
    QVariant debugQuickLookObject() const;

private:
    QList<Region> _collection;
    mutable MKMapRect _cachedBounds = MKMapRectNull;
    QList<Region> _lastAdded;
};
