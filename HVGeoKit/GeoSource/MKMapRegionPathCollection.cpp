/*
 * Keeps a list of regions in which mergeRegion fuses touching ones into convex hulls, and caches
 * the rectangle around them all. A change to the list also resets the cached bounds and updates
 * the regions of the last addition, which the debug picture fills more strongly. Regions are
 * compared by outline and not by object, so removal reaches equal copies too. Merging is built
 * from the plain add and remove methods, which keeps the cache and the last addition in step.
 */
#include "MKMapRegionPathCollection.h"

#include "Color+UXLabelColor.h"
#include "HVDebug.h"
#include "MKMapPathQuickLook.h"
#include "MKMapRegionPath.h"

#include <QPainter>

namespace {

bool containsEqual(const QList<MKMapRegionPathCollection::Region> &regions, const MKMapRegionPath &region)
{
    return std::any_of(regions.cbegin(), regions.cend(),
                       [&region](const auto &other) { return other->isEqual(&region); });
}

} // namespace

MKMapRegionPathCollection::MKMapRegionPathCollection()
{
    resetCaches();
}

std::shared_ptr<MKMapRegionPathCollection> MKMapRegionPathCollection::copy() const
{
    auto copy = std::make_shared<MKMapRegionPathCollection>();
    copy->_collection = _collection;
    copy->_lastAdded = _lastAdded;
    return copy;
}

void MKMapRegionPathCollection::resetCaches()
{
    _cachedBounds = MKMapRectNull;
}

MKMapRect MKMapRegionPathCollection::bounds() const
{
    // The null rectangle doubles as the sign that nothing is cached. An empty collection therefore
    // runs the loop at each call, which costs next to nothing. The method writes the cache
    // although it is const.
    if (_cachedBounds == MKMapRectNull) {
        MKMapRect bounds = MKMapRectNull;
        for (const Region &region : _collection)
            bounds = MKMapRectUnion(bounds, region->bounds());
        _cachedBounds = bounds;
    }
    return _cachedBounds;
}

void MKMapRegionPathCollection::addRegion(const Region &region)
{
    if (!HVEnsureNotNil(region))
        return;
    resetCaches();
    _collection.append(region);
    _lastAdded = {region};
}

void MKMapRegionPathCollection::addRegions(const QList<Region> &regions)
{
    resetCaches();
    _lastAdded.clear();
    for (const Region &region : regions) {
        if (!HVEnsureNotNil(region))
            continue;
        _collection.append(region);
        // An equal region joins the collection a second time but is listed once as last added.
        if (!containsEqual(_lastAdded, *region))
            _lastAdded.append(region);
    }
}

void MKMapRegionPathCollection::removeRegion(const Region &region)
{
    removeRegions({region});
}

void MKMapRegionPathCollection::removeRegions(const QList<Region> &regions)
{
    // Missing entries are dropped first, since containsEqual calls a method on each entry.
    QList<Region> removed;
    for (const Region &region : regions) {
        if (region)
            removed.append(region);
    }
    const auto isRemoved = [&removed](const Region &region) { return containsEqual(removed, *region); };
    _collection.removeIf(isRemoved);
    resetCaches();
    _lastAdded.removeIf(isRemoved);
}

void MKMapRegionPathCollection::removeAllRegions()
{
    _collection.clear();
    resetCaches();
    _lastAdded.clear();
}

void MKMapRegionPathCollection::mergeRegion(const Region &region, double accuracy)
{
    if (!HVEnsureNotNil(region))
        return;
    // Each region the new one touches becomes its own hull with the new one.
    QList<Region> pending;
    // The loop runs over a copy, because its body removes from the collection and adds to it.
    for (const Region &touched : QList<Region>(_collection)) {
        if (!touched->intersectsWithRegion(*region, accuracy))
            continue;
        const Region hull = touched->regionWithConvexHullForRegion(*region);
        removeRegions({touched});
        addRegion(hull);
        pending.append(hull);
    }
    if (pending.isEmpty()) {
        addRegion(region);
        return;
    }
    // Those hulls overlap one another (they share the new region) and may now reach further
    // regions: merge each with the first region it touches until nothing is left to merge.
    while (!pending.isEmpty()) {
        // Say the new region N touched A and B: the hulls AN and BN are pending. BN is taken,
        // meets AN, and their hull replaces both in the collection; AN leaves the pending list and
        // the new hull joins it. That hull is then tried against the rest, and when it touches
        // nothing the loop ends.
        const Region probe = pending.takeLast();
        for (const Region &candidate : QList<Region>(_collection)) {
            if (candidate == probe || !candidate->intersectsWithRegion(*probe, accuracy))
                continue;
            const Region hull = candidate->regionWithConvexHullForRegion(*probe);
            removeRegion(candidate);
            removeRegion(probe);
            addRegion(hull);
            // The candidate is gone; dropped from the pending list before the hull joins it, as
            // a hull equal to the candidate must stay pending.
            pending.removeIf([&candidate](const Region &other) { return other->isEqual(candidate.get()); });
            pending.append(hull);
            break;
        }
    }
}

QVariant MKMapRegionPathCollection::debugQuickLookObject() const
{
    if (_collection.isEmpty())
        return QStringLiteral("empty collection");
    const QImage image = MKMapPathQuickLookImage(bounds(), [this](QPainter &painter, double scale) {
        unsigned colorIndex = 0;
        for (const Region &region : _collection) {
            QColor fill = UXLabelColor::labelColorNormalWithIndex(colorIndex);
            // Past the last label colour the index starts again at 0.
            colorIndex = (colorIndex + 1) % UXLabelColorCount;
            fill.setAlphaF(containsEqual(_lastAdded, *region) ? 0.3f : 0.1f);
            region->fillInContext(&painter, fill);
            region->strokeInContext(&painter, 1 / scale, Qt::black, 1);
        }
    });
    return image;
}
