#pragma once

#include "CGGeometry.h"

#include "Platform/Foundation/Object.h"

#include <QImage>
#include <QList>

#include <cstddef>
#include <memory>

class HVCGPointPath;

// Point paths taken as polygons and combined with the Boolean polygon operations: the geo kit
// unites overlapping map-point paths and map regions with it. The paths are held, not copied,
// in the order added; the union of their bounds is cached until the next addition.
//
// An operation folds over the paths from the left: ((path 0 op path 1) op path 2) …, so the
// difference is path 0 minus every later path. Its result is a new collection of closed paths,
// one per contour of the outcome, outer outlines and holes alike. A collection is used on one
// thread and is held by a std::shared_ptr (an operation on a collection of one path or none
// answers the collection itself).
class HVCGPointPathCollection : public platform::Object
{
public:
    HVCGPointPathCollection();

    // A new collection with each of the paths added.
    static std::shared_ptr<HVCGPointPathCollection> collectionWithPaths(
        const QList<std::shared_ptr<HVCGPointPath>> &paths);

    // Forgets the cached bounds.
    void resetCaches();

    std::size_t count() const { return std::size_t(_collection.size()); }
    // Null, after a report, for an index beyond the paths.
    std::shared_ptr<HVCGPointPath> pointPathAtIndex(std::size_t index) const;
    QList<std::shared_ptr<HVCGPointPath>> pointPaths() const { return _collection; }
    // Appends the path itself; a null path is reported and not added.
    void addPointPath(const std::shared_ptr<HVCGPointPath> &pointPath);

    // The union of the paths' bounds; CGRectNull for an empty collection.
    CGRect bounds() const;

    // The collection itself when it holds one path or none; otherwise calculateWithOperation
    // with GPC_DIFF, GPC_INT, GPC_XOR and GPC_UNION respectively.
    std::shared_ptr<HVCGPointPathCollection> diffCollection();
    std::shared_ptr<HVCGPointPathCollection> intersectionCollection();
    std::shared_ptr<HVCGPointPathCollection> xorCollection();
    std::shared_ptr<HVCGPointPathCollection> unionCollection();
    // A new collection with the outcome of the fold over the paths with the operation code
    // (0 difference, 1 intersection, 2 exclusive-or, 3 union).
    std::shared_ptr<HVCGPointPathCollection> calculateWithOperation(int operation) const;

    // A picture of the paths for debugging, framed like the point path's: closed paths filled
    // lightly in the label colour of their index and outlined in black, open paths stroked in
    // that colour. A null image for an empty collection.
    QImage debugQuickLookObject() const;

private:
    std::shared_ptr<HVCGPointPathCollection> self();

    QList<std::shared_ptr<HVCGPointPath>> _collection;
    mutable CGRect _cachedBounds = CGRectNull;
};
