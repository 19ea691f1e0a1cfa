#pragma once

#include "HVCollectionValues.h"
#include "MKGeometry.h"

#include "Platform/Foundation/Object.h"

#include <QList>
#include <QVariant>

#include <cstddef>
#include <memory>

class MKMapPointPath;

// Map-point paths gathered into one set with shared bounds: it answers which of its paths come
// within an accuracy of a given path and merges a new path with the paths it touches by polygon
// union. The paths of the last addition are remembered so that the debug picture shows them
// stronger. Used on one thread at a time.
class MKMapPointPathCollection : public platform::Object
{
public:
    using Path = std::shared_ptr<MKMapPointPath>;

    MKMapPointPathCollection();

    // Forgets the bounds.
    void resetCaches();
    std::size_t count() const { return std::size_t(_collection.size()); }
    // The union of the paths' bounds, kept until the paths change; MKMapRectNull without paths.
    MKMapRect bounds() const;
    // The paths in the order they were added.
    QList<Path> paths() const { return _collection; }
    // The paths of the most recent addition.
    QList<Path> lastAdded() const { return _lastAdded; }

    // A missing path is reported and not added.
    void addPath(const Path &path);
    void addPaths(const QList<Path> &paths);

    // Whether any path of the collection comes strictly closer to the path than the accuracy
    // (the paths' unit: metres).
    bool intersectsPath(const MKMapPointPath &path, double accuracy) const;
    // The indexes of the collection's paths that do.
    HVIndexSet indexesForIntersectingPath(const MKMapPointPath &path, double accuracy) const;
    // The indexes of those of the given paths that do.
    static HVIndexSet indexesForIntersectingPath(const MKMapPointPath &path, const QList<Path> &paths,
                                                 double accuracy);

    // Replaces the paths that the new one touches by the pieces of their union with it, unites
    // those pieces once more where they touch one another, and then adds the new path itself
    // (beside the pieces that cover it), which becomes the last addition.
    void mergePath(const Path &path, double accuracy);

    // The text "empty collection", or an image of the paths: filled in the label colours by
    // index (stronger for the last addition), outlined in black.
    QVariant debugQuickLookObject() const;

private:
    // Takes the paths at the indexes out and appends the pieces.
    void replacePaths(const HVIndexSet &indexes, const QList<Path> &pieces);

    QList<Path> _collection;
    mutable MKMapRect _cachedBounds = MKMapRectNull;
    QList<Path> _lastAdded;
};
