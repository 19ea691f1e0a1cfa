/*
 * Keeps an ordered list of shared point paths and combines them with polygon clipping. Paths enter
 * through addPointPath, which also drops the cached union of their bounds. The four set operations
 * share one left-to-right fold that converts paths to clipper polygons and puts the outcome in a
 * new collection. With at most one path they return the receiver itself, so adding to such a
 * result changes the source too.
 */
#include "HVCGPointPathCollection.h"

#include "Color+UXLabelColor.h"
#include "GPCPolygon.h"
#include "HVCGPointPath.h"
#include "HVDebug.h"

#include <QPainter>
#include <QTransform>


HVCGPointPathCollection::HVCGPointPathCollection()
{
    resetCaches();
}

// Goes through addPointPath, so a null entry is reported and left out, and later paths move down
// an index.
std::shared_ptr<HVCGPointPathCollection> HVCGPointPathCollection::collectionWithPaths(
    const QList<std::shared_ptr<HVCGPointPath>> &paths)
{
    auto collection = std::make_shared<HVCGPointPathCollection>();
    for (const auto &path : paths)
        collection->addPointPath(path);
    return collection;
}

void HVCGPointPathCollection::resetCaches()
{
    // The null rectangle doubles as the "not computed" mark, so a collection whose bounds really
    // are null recomputes them on every call.
    _cachedBounds = CGRectNull;
}

std::shared_ptr<HVCGPointPath> HVCGPointPathCollection::pointPathAtIndex(std::size_t index) const
{
    if (!HVEnsureLess(index, count()))
        return nullptr;
    return _collection.at(qsizetype(index));
}

void HVCGPointPathCollection::addPointPath(const std::shared_ptr<HVCGPointPath> &pointPath)
{
    if (!HVEnsureNotNil(pointPath))
        return;
    resetCaches();
    _collection.append(pointPath);
}

CGRect HVCGPointPathCollection::bounds() const
{
    if (CGRectIsNull(_cachedBounds)) {
        // The null rectangle is neutral in a union; starting from a zero rectangle would pull the
        // origin into the bounds.
        CGRect bounds = CGRectNull;
        for (const auto &path : _collection)
            bounds = CGRectUnion(bounds, path->bounds());
        _cachedBounds = bounds;
    }
    return _cachedBounds;
}

std::shared_ptr<HVCGPointPathCollection> HVCGPointPathCollection::self()
{
    // Needs a shared pointer that already owns the collection; shared_from_this throws for one on
    // the stack.
    return std::static_pointer_cast<HVCGPointPathCollection>(shared_from_this());
}

std::shared_ptr<HVCGPointPathCollection> HVCGPointPathCollection::diffCollection()
{
    return count() <= 1 ? self() : calculateWithOperation(GPC_DIFF);
}

std::shared_ptr<HVCGPointPathCollection> HVCGPointPathCollection::intersectionCollection()
{
    return count() <= 1 ? self() : calculateWithOperation(GPC_INT);
}

std::shared_ptr<HVCGPointPathCollection> HVCGPointPathCollection::xorCollection()
{
    return count() <= 1 ? self() : calculateWithOperation(GPC_XOR);
}

std::shared_ptr<HVCGPointPathCollection> HVCGPointPathCollection::unionCollection()
{
    return count() <= 1 ? self() : calculateWithOperation(GPC_UNION);
}

// Folds from the first path, so order matters for a difference: A, B, C gives (A − B) − C. For
// exclusive or, the area covered by an odd number of paths remains.
std::shared_ptr<HVCGPointPathCollection> HVCGPointPathCollection::calculateWithOperation(int operation) const
{
    auto result = std::make_shared<HVCGPointPathCollection>();
    if (_collection.isEmpty())
        return result;
    // The polygons the clipper fills carry the identity transform: once the fold has run, the
    // shifts given to input paths that start on an axis stay in the output coordinates.
    auto accumulator = std::make_unique<GPCPolygon>(*_collection.first());
    for (qsizetype index = 1; index < _collection.size(); ++index) {
        const GPCPolygon clip(*_collection.at(index));
        // The clipper reads the accumulator while filling its output, so each step writes to a
        // fresh polygon and replaces the old one afterwards.
        auto next = std::make_unique<GPCPolygon>();
        gpc_polygon_clip(gpc_op(operation), accumulator->poly(), clip.poly(), next->poly());
        accumulator = std::move(next);
    }
    for (const auto &path : accumulator->asPointPathArray())
        result->addPointPath(path);
    return result;
}

QImage HVCGPointPathCollection::debugQuickLookObject() const
{
    if (_collection.isEmpty())
        return {};
    // Framed as the point path frames its own picture.
    QTransform transform;
    double scale = 1;
    QImage image = HVCGPointPath::debugQuickLookCanvas(bounds(), &transform, &scale);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    unsigned colorIndex = 0;
    for (const auto &path : _collection) {
        const QColor color = UXLabelColor::labelColorNormalWithIndex(colorIndex);
        colorIndex = (colorIndex + 1) % UXLabelColorCount;
        if (path->isClosedPath()) {
            QColor fill = color;
            fill.setAlphaF(0.1f);
            path->fillInContext(&painter, fill);
            // Dividing by the scale keeps the stroke one image pixel wide: bounds 2048 wide give a
            // scale of about 0.496, hence a width of about 2.02 path units.
            path->strokeInContext(&painter, 1 / scale, Qt::black, 1);
        } else {
            path->strokeInContext(&painter, 1 / scale, color, 1);
        }
    }
    return image;
}
