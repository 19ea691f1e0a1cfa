/*
 * Keeps a list of map-point paths, finds those near a given path and replaces them by polygon
 * unions when a path is merged in. The searches yield indexes into the list they were given, which
 * stay usable only until that list changes. Changes to the list drop the cached bounds, which are
 * worked out again on the next request. The last addition is tracked separately, by pointer, for
 * the debug picture.
 */
#include "MKMapPointPathCollection.h"

#include "Color+UXLabelColor.h"
#include "HVDebug.h"
#include "MKMapPathQuickLook.h"
#include "MKMapPointPath.h"

#include <QPainter>

namespace {

QList<MKMapPointPathCollection::Path> pathsAtIndexes(const QList<MKMapPointPathCollection::Path> &paths,
                                                     const HVIndexSet &indexes)
{
    QList<MKMapPointPathCollection::Path> selected;
    for (const std::size_t index : indexes)
        selected.append(paths.at(qsizetype(index)));
    return selected;
}

} // namespace

MKMapPointPathCollection::MKMapPointPathCollection()
{
    resetCaches();
}

void MKMapPointPathCollection::resetCaches()
{
    _cachedBounds = MKMapRectNull;
}

MKMapRect MKMapPointPathCollection::bounds() const
{
    // The null rect doubles as the mark for "not computed". A path altered in place does not clear
    // the cache, so the caller then has to use resetCaches.
    if (_cachedBounds == MKMapRectNull) {
        MKMapRect bounds = MKMapRectNull;
        for (const Path &path : _collection)
            bounds = MKMapRectUnion(bounds, path->bounds());
        _cachedBounds = bounds;
    }
    return _cachedBounds;
}

void MKMapPointPathCollection::addPath(const Path &path)
{
    if (!HVEnsureNotNil(path))
        return;
    resetCaches();
    _collection.append(path);
    _lastAdded = {path};
}

void MKMapPointPathCollection::addPaths(const QList<Path> &paths)
{
    resetCaches();
    _lastAdded.clear();
    for (const Path &path : paths) {
        if (!HVEnsureNotNil(path))
            continue;
        _collection.append(path);
        // The collection itself accepts repeats; only the record of the last addition holds each
        // path once.
        if (!_lastAdded.contains(path))
            _lastAdded.append(path);
    }
}

bool MKMapPointPathCollection::intersectsPath(const MKMapPointPath &path, double accuracy) const
{
    return !indexesForIntersectingPath(path, accuracy).empty();
}

HVIndexSet MKMapPointPathCollection::indexesForIntersectingPath(const MKMapPointPath &path, double accuracy) const
{
    return indexesForIntersectingPath(path, _collection, accuracy);
}

HVIndexSet MKMapPointPathCollection::indexesForIntersectingPath(const MKMapPointPath &path, const QList<Path> &paths,
                                                                double accuracy)
{
    HVIndexSet indexes;
    for (qsizetype index = 0; index < paths.size(); ++index) {
        if (paths.at(index)->intersectsWithPath(path, accuracy))
            indexes.insert(std::size_t(index));
    }
    return indexes;
}

void MKMapPointPathCollection::replacePaths(const HVIndexSet &indexes, const QList<Path> &pieces)
{
    // Highest index first, so that a removal does not shift those still to come: taking 1 and then
    // 3 out of five paths would remove the one that was at 4.
    for (auto index = indexes.rbegin(); index != indexes.rend(); ++index)
        _collection.removeAt(qsizetype(*index));
    _collection.append(pieces);
    resetCaches();
}

void MKMapPointPathCollection::mergePath(const Path &path, double accuracy)
{
    if (!HVEnsureNotNil(path))
        return;
    if (!_collection.isEmpty()) {
        const HVIndexSet touched = indexesForIntersectingPath(*path, accuracy);
        QList<Path> pieces;
        if (!touched.empty())
            pieces = path->pathsWithUnionOfPaths(pathsAtIndexes(_collection, touched));
        // With no pieces from the union the touched paths stay, so nothing is taken out without a
        // replacement.
        if (!pieces.isEmpty())
            replacePaths(touched, pieces);
        // Pieces that still touch one another are united once more, around one of them.
        if (pieces.size() >= 2) {
            const Path probe = pieces.first();
            const QList<Path> candidates = pieces.mid(1);
            // These indexes count within candidates, not the collection: for pieces A, B, C an
            // index of 1 means C.
            const HVIndexSet near = indexesForIntersectingPath(*probe, candidates, accuracy);
            if (!near.empty()) {
                const QList<Path> nearPaths = pathsAtIndexes(candidates, near);
                const QList<Path> united = probe->pathsWithUnionOfPaths(nearPaths);
                if (!united.isEmpty()) {
                    // Matched by pointer, since replacePaths has appended these same objects and
                    // their places in the collection differ from the indexes in near.
                    _collection.removeIf([&nearPaths](const Path &p) { return nearPaths.contains(p); });
                    _collection.append(united);
                    resetCaches();
                }
            }
        }
    }
    // Reached also when the collection was empty or nothing was touched. It makes the path alone
    // the last addition, whatever pieces were put in before.
    addPath(path);
}

QVariant MKMapPointPathCollection::debugQuickLookObject() const
{
    if (_collection.isEmpty())
        return QStringLiteral("empty collection");
    const QImage image = MKMapPathQuickLookImage(bounds(), [this](QPainter &painter, double scale) {
        unsigned colorIndex = 0;
        for (const Path &path : _collection) {
            QColor fill = UXLabelColor::labelColorNormalWithIndex(colorIndex);
            colorIndex = (colorIndex + 1) % UXLabelColorCount;
            fill.setAlphaF(_lastAdded.contains(path) ? 0.3f : 0.1f);
            path->fillInContext(&painter, fill);
            // The painter is scaled, so a width of 1 / scale map points comes out one pixel wide
            // at any size of the bounds.
            path->strokeInContext(&painter, 1 / scale, Qt::black, 1);
        }
    });
    return image;
}
