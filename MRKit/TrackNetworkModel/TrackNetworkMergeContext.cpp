/*
 * Merges paths one at a time into a network whose paths meet only at their ends. A path is
 * registered first, then its two nodes and its inner points are looked up among the points
 * recorded for earlier paths. Where it meets one, the other path, the new one or both are split,
 * and each piece runs through the same merge again, so the merge is recursive. The register of
 * inserted paths holds what is needed to take a path out of all look-up tables, and a path must
 * leave it before the model manager splits or deletes it. At the end of a merge, paths of equal
 * course are reduced to one. A debug picture of the manager's paths can be drawn as well.
 */
#include "TrackNetworkMergeContext.h"

#include "Color+UXLabelColor.h"
#include "GeoLocationRegion.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/Exception.h"

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TrackNetworkMergeContextFile {

// Paths closer than this (metres) run the same course, or one contains the other.
constexpr double MergeAccuracy = 0.01;
// The manager reads the best-accuracy constant as its smallest search radius.
constexpr double LocationAccuracyBest = -1;
// Course ends of equal courses lie within MergeAccuracy of each other; the cubes are searched
// within a generous reach of that, as distances on the ellipsoid and straight through the
// sphere differ slightly.
constexpr double EndCellSize = 1.0;
// This comes to 0.05 m, far less than the cube size of 1 m, so a search covers one or two cubes
// per axis and eight at the most.
constexpr double EndCellReach = 5 * MergeAccuracy;
// A sphere is exact enough here: the cubes only pick candidates, and the decision is left to the
// course comparison.
constexpr double EarthRadius = 6371000.0;

// The debug picture.
constexpr double SnapshotCellDegrees = 0.000171661376953125; // 45 * 2^-18
constexpr double SnapshotSide = 400;
constexpr double SnapshotLatitudeLimit = 85.051125;
// Set on a path for the time of one picture by imageSnapshotWithHilitePath and read back by
// imageSnapshot.
const QString DumpHiliteKey = QStringLiteral("dumpHilite");
const QString DumpWidthKey = QStringLiteral("dumpWidth");
const QString DumpIndexKey = QStringLiteral("dumpIndex");

// Nodes and course points must be converted alike: a node finds the inner point of another path
// only when both give the same key.
GeoLocationIndexCoordinate indexCoordinateForCoordinate(CLLocationCoordinate2D coordinate)
{
    return TNLocation::indexCoordinateForCoordinate(coordinate);
}

// A folder of this process's own for the debug pictures: nobody else can place or read a file
// there, unlike a fixed path that every user and process shares.
QTemporaryDir &snapshotFolder()
{
    // Created on the first call and shared by later ones. QTemporaryDir removes the folder with
    // its contents when the static object is destroyed at exit.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/TrackNetworkMergeContext-XXXXXX"));
    return folder;
}

} // namespace TrackNetworkMergeContextFile

namespace mergeContext = TrackNetworkMergeContextFile;

// The shifted seed makes the order of the axes count, so cubes with swapped coordinates do not
// fall together by design. A collision costs time only, as the map still compares the cells
// themselves.
std::size_t TrackNetworkMergeContext::EndCellHash::operator()(const EndCell &cell) const noexcept
{
    std::size_t seed = std::hash<std::int64_t>()(cell.x);
    seed ^= std::hash<std::int64_t>()(cell.y) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    seed ^= std::hash<std::int64_t>()(cell.z) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}

std::shared_ptr<TrackNetworkMergeContext>
TrackNetworkMergeContext::mergeContexWithModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager)
{
    return std::make_shared<TrackNetworkMergeContext>(modelManager);
}

TrackNetworkMergeContext::TrackNetworkMergeContext(const std::shared_ptr<TrackNetworkModelManager> &modelManager)
    : _modelManager(modelManager)
{
    _disposingState = HVDisposingStateInitialized;
    flush();
    HVEnsureNotNil(_modelManager);
    // Both matrices work on the manager's queue. Without a manager, which has been reported above,
    // they are still created on the main queue, so later code may dereference them.
    const auto queue = _modelManager ? _modelManager->dispatchQueue() : TBDispatchQueue::mainQueue();
    _pathNodes = HVPathCollectionMatrix::initOnDispatchQueue(queue);
    _pathLocations = HVPathCollectionMatrix::initOnDispatchQueue(queue);
}

TrackNetworkMergeContext::~TrackNetworkMergeContext()
{
    if (!isDisposed())
        dispose();
}

// After this the manager and the delegate are gone and mergePath returns at once. The raw keys in
// the pending list and the end buckets are dropped together with the entries that kept their paths
// alive.
void TrackNetworkMergeContext::dispose()
{
    _disposingState = HVDisposingStateDisposed;
    flush();
    _HVDisposingDisposeControllerHandler(this);
    _insertedPaths.clear();
    _pendingPaths.clear();
    _pathEnds.clear();
    for (const auto &matrix : {_pathNodes, _pathLocations})
        if (matrix) {
            matrix->removeAllObjects();
            matrix->dispose();
        }
    _modelManager.reset();
    _delegate.reset();
}

QList<std::shared_ptr<TNPath>> TrackNetworkMergeContext::insertedPaths() const
{
    // Pointers into the map avoid copying the entries with their key lists. They hold only because
    // nothing is inserted or removed before the function returns.
    std::vector<const Entry *> entries;
    entries.reserve(_insertedPaths.size());
    for (const auto &[key, entry] : _insertedPaths)
        entries.push_back(&entry);
    // The map is keyed by address, which says nothing about the order of merging; the order number
    // does.
    std::sort(entries.begin(), entries.end(), [](const Entry *a, const Entry *b) { return a->order < b->order; });
    QList<std::shared_ptr<TNPath>> paths;
    paths.reserve(qsizetype(entries.size()));
    for (const Entry *entry : entries)
        paths << entry->path;
    return paths;
}

bool TrackNetworkMergeContext::isInserted(const std::shared_ptr<TNPath> &path) const
{
    return path && _insertedPaths.count(path.get());
}

QList<std::shared_ptr<TNPath>> TrackNetworkMergeContext::sortedByOrder(const HVPathCollectionMatrix::Set &paths) const
{
    // The merge walks a cell's paths in the order they came, so that a merge gives the same
    // network every time.
    QList<std::shared_ptr<TNPath>> sorted;
    for (const auto &object : paths)
        if (auto path = std::dynamic_pointer_cast<TNPath>(object))
            sorted << path;
    auto order = [this](const std::shared_ptr<TNPath> &path) {
        const auto found = _insertedPaths.find(path.get());
        // A path that is not registered sorts behind all registered ones: orders 7, none, 2 become
        // 2, 7, none.
        return found == _insertedPaths.end() ? std::numeric_limits<std::uint64_t>::max() : found->second.order;
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto &a, const auto &b) { return order(a) < order(b); });
    return sorted;
}

// Gives the cubes touched by a box of the given reach around the point, on a sphere in metres.
// Working in space instead of degrees avoids a seam at the 180 degree meridian and the shrinking
// of longitudes near the poles. A reach of 0 gives exactly one cube.
std::vector<TrackNetworkMergeContext::EndCell> TrackNetworkMergeContext::endCellsAround(CLLocationCoordinate2D coordinate, double reach)
{
    const double latitude = coordinate.latitude * M_PI / 180;
    const double longitude = coordinate.longitude * M_PI / 180;
    constexpr double radius = mergeContext::EarthRadius;
    const double point[3] = {radius * std::cos(latitude) * std::cos(longitude), radius * std::cos(latitude) * std::sin(longitude),
                             radius * std::sin(latitude)};
    std::int64_t low[3];
    std::int64_t high[3];
    for (int axis = 0; axis < 3; ++axis) {
        // floor and not a plain cast, which would round towards zero and make the cube around 0
        // twice as wide: -0.3 belongs to cube -1. With a reach of 0.05, a point at 12.97 spans
        // 12.92 to 13.02 and so gives cubes 12 and 13.
        low[axis] = std::int64_t(std::floor((point[axis] - reach) / mergeContext::EndCellSize));
        high[axis] = std::int64_t(std::floor((point[axis] + reach) / mergeContext::EndCellSize));
    }
    std::vector<EndCell> cells;
    for (std::int64_t x = low[0]; x <= high[0]; ++x)
        for (std::int64_t y = low[1]; y <= high[1]; ++y)
            for (std::int64_t z = low[2]; z <= high[2]; ++z)
                cells.push_back({x, y, z});
    return cells;
}

// Registers the path with its order number and the cubes of its ends; a path already present is
// left alone. The path must not be null. Its nodes and inner points are recorded later, as the
// merge gets to them.
void TrackNetworkMergeContext::insertPath(const std::shared_ptr<TNPath> &path)
{
    if (isInserted(path))
        return;
    Entry entry;
    entry.path = path;
    entry.order = _nextOrder++;
    const auto locations = path->courseLocations();
    if (!locations.isEmpty()) {
        // Ends are filed under their own cube only, as the search brings the reach. A closed
        // course, or one with both ends in the same cube, is listed once, so the bucket does not
        // hold the path twice.
        for (const auto &end : {locations.first(), locations.last()})
            for (const EndCell &cell : endCellsAround(end.coordinate(), 0))
                if (std::find(entry.endCells.begin(), entry.endCells.end(), cell) == entry.endCells.end())
                    entry.endCells.push_back(cell);
        for (const EndCell &cell : entry.endCells)
            _pathEnds[cell].push_back(path.get());
    }
    // The entry is moved away here, so the buckets have to be filled from its end cubes before.
    // Its shared pointer keeps the raw key valid while the path is registered.
    _insertedPaths.emplace(path.get(), std::move(entry));
    _pendingPaths.push_back(path.get());
}

// The key goes both into the matrix and into the entry, since removePath finds its way back only
// through the keys noted in the entry.
void TrackNetworkMergeContext::recordNode(const std::shared_ptr<TNPath> &path, const GeoLocationIndexCoordinate &key)
{
    ::insertPath(*_pathNodes, path, key);
    const auto found = _insertedPaths.find(path.get());
    if (found != _insertedPaths.end())
        found->second.nodeKeys.push_back(key);
}

void TrackNetworkMergeContext::recordLocation(const std::shared_ptr<TNPath> &path, const GeoLocationIndexCoordinate &key)
{
    ::insertPath(*_pathLocations, path, key);
    const auto found = _insertedPaths.find(path.get());
    if (found != _insertedPaths.end())
        found->second.locationKeys.push_back(key);
}

// ---- Merging ----

void TrackNetworkMergeContext::mergePaths(const QList<std::shared_ptr<TNPath>> &paths)
{
    for (const auto &path : paths)
        mergePath(path);
}

void TrackNetworkMergeContext::mergePath(const std::shared_ptr<TNPath> &mergePath)
{
    if (!HVEnsureNotNil(mergePath) || isDisposed())
        return;
    if (mergePath->isDisposed()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(mergePath.isDisposed)")));
        return;
    }
    // Must come before any look-up: recordNode and recordLocation add their keys to the entry made
    // here.
    insertPath(mergePath);

    // The path may be gone after each of these two steps, because it runs wholly along another
    // path or because a nested merge found it to be a duplicate. Hence the check after each.
    mergePathFromNode(mergePath, mergePath->startNode());
    if (mergePath->isDisposed())
        return;
    mergePathFromNode(mergePath, mergePath->endNode());
    if (mergePath->isDisposed())
        return;

    // The course of a path never changes while it is merged: a split replaces the path.
    const QList<platform::Location> locations = mergePath->courseLocations();
    // Inner points only, as the ends were handled as nodes above. Five locations give i = 1, 2, 3;
    // two or fewer give none.
    for (qsizetype i = 1; i + 1 < locations.size(); ++i) {
        const GeoLocationIndexCoordinate key = mergeContext::indexCoordinateForCoordinate(locations[i].coordinate());
        // The path's own nodes are recorded by now, so a course that passes through its own start
        // or end again is split there as well.
        if (const auto nodes = pathsAtIndexCoordinate(*_pathNodes, key); nodes && !nodes->empty()) {
            // Another path begins or ends right here: this one gets a node here too.
            splitPath(mergePath, std::size_t(i), key);
            // splitPath has already merged the pieces, so the remaining points of the old course
            // must not be walked any more.
            break;
        }
        HVEnsure(!mergePath->isDisposed());
        mergePathAtIndexCoordinate(mergePath, key, std::size_t(i));
        if (mergePath->isDisposed())
            return;
        // Recorded only after the look-up and only while the path is whole, so the matrix gets no
        // point of a path that has just been replaced.
        recordLocation(mergePath, key);
    }
    consolidateDuplicates();
}

QList<std::shared_ptr<TNPath>> TrackNetworkMergeContext::mergeCandidatesForPath(const std::shared_ptr<TNPath> &path)
{
    if (!HVEnsureNotNil(_modelManager))
        return {};
    // A null path is asked for with an empty region at 0, 0.
    const GeoLocationRegion region = path ? path->coordinateRegion() : GeoLocationRegion{{0, 0}, {0, 0}};
    return _modelManager->pathsIntersectingRegion(region);
}

// NSNotFound says that the path itself needs no split, as it ends here; only the others passing
// through are cut. The node is recorded last, and only if the path survived.
void TrackNetworkMergeContext::mergePathFromNode(const std::shared_ptr<TNPath> &path, const std::shared_ptr<TNLocation> &node)
{
    if (!HVEnsure(!path->isDisposed()) || !HVEnsureNotNil(node))
        return;
    const GeoLocationIndexCoordinate key = indexCoordinateForNode(node);
    mergePathAtIndexCoordinate(path, key, NSNotFound);
    if (!path->isDisposed())
        recordNode(path, key);
}

// Handles the other paths that have an inner point at this place. With a split index the path
// itself is cut there too; with NSNotFound it can only be deleted or left whole.
void TrackNetworkMergeContext::mergePathAtIndexCoordinate(const std::shared_ptr<TNPath> &path,
                                                          const GeoLocationIndexCoordinate &indexCoordinate, std::size_t splitIndex)
{
    if (!HVEnsure(!path->isDisposed()))
        return;
    const auto passing = pathsAtIndexCoordinate(*_pathLocations, indexCoordinate);
    if (!passing || passing->empty())
        return;
    // The sorted list is a copy that owns its paths. Splitting changes the matrix during the loop,
    // and nested merges may dispose paths further down the list, which the check below skips.
    for (const auto &other : sortedByOrder(*passing)) {
        if (other == path || other->isDisposed())
            continue;
        const auto track = path->track();
        if (track && other->isContainingCourseOfTrack(track, mergeContext::MergeAccuracy)) {
            // The whole of the new path runs along the other one: it adds nothing.
            deletePath(path);
        } else {
            const auto indexSet = pathIndexesAtIndexCoordinate(other, indexCoordinate);
            if (!indexSet) {
                HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("indexSet")));
            } else {
                // The first index is enough, even if the course comes by several times. With the
                // course A B C B D and the key of B, the cut at 1 leaves B C B D, whose merge then
                // finds the new node at B and cuts again.
                splitPath(other, indexSet->first(), indexCoordinate);
            }
        }
        if (path->isDisposed())
            return;
        // One split of the path is enough. Its pieces now end here, so their own merge goes
        // through the other paths still passing this place.
        if (splitIndex != NSNotFound) {
            splitPath(path, splitIndex, indexCoordinate);
            return;
        }
    }
}

// Replaces the path by the pieces the manager makes of it and merges these as new paths with new
// order numbers. The callers pass an inner index, from 1 to the count minus 2.
void TrackNetworkMergeContext::splitPath(const std::shared_ptr<TNPath> &path, std::size_t index,
                                         const GeoLocationIndexCoordinate &)
{
    if (path->isDisposed()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!([path isDisposed])")));
        return;
    }
    if (!HVEnsureNotNil(_modelManager))
        return;
    // Has to precede the split: the pieces merged below would otherwise meet the old path in the
    // tables.
    removePath(path);

    if (auto supplier = delegate()) {
        const auto locations = path->courseLocations();
        if (index < std::size_t(locations.size())) {
            const platform::Location &location = locations[qsizetype(index)];
            // Asked before the split, and only where the manager has no location yet, so an
            // existing location keeps its identifier. If the delegate gives none, no location is
            // added here.
            if (!_modelManager->locationAtCoordinate(location.coordinate(), mergeContext::LocationAccuracyBest)) {
                if (const auto identifier = supplier->identifierForLocation(location)) {
                    if (auto node = _modelManager->addLocationAtCoordinate(location.coordinate()))
                        node->setIdentifier(*identifier);
                }
            }
        }
    }

    const auto splitResult = _modelManager->splitPath(path, qsizetype(index));
    if (splitResult.isEmpty())
        HVDebugBreak(QStringLiteral("#ensure failed for %1")
                         .arg(QStringLiteral("!((splitResult == ((void*)0) || [splitResult count] == 0))")));
    if (!path->isDisposed())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("path.isDisposed")));
    for (const auto &piece : splitResult)
        mergePath(piece);
}

// Finds the inner positions at which the course comes through the key; A B C B D gives 1 and 3 for
// B. No match gives nullopt and not an empty list, so a caller holding a value may take its first
// element.
std::optional<QList<std::size_t>> TrackNetworkMergeContext::pathIndexesAtIndexCoordinate(const std::shared_ptr<TNPath> &path,
                                                                                         const GeoLocationIndexCoordinate &indexCoordinate) const
{
    if (!HVEnsureNotNil(path))
        return std::nullopt;
    const auto locations = path->courseLocations();
    QList<std::size_t> indexes;
    for (qsizetype i = 1; i + 1 < locations.size(); ++i)
        if (mergeContext::indexCoordinateForCoordinate(locations[i].coordinate()) == indexCoordinate)
            indexes << std::size_t(i);
    if (indexes.isEmpty())
        return std::nullopt;
    return indexes;
}

GeoLocationIndexCoordinate TrackNetworkMergeContext::indexCoordinateForNode(const std::shared_ptr<TNLocation> &node)
{
    if (!HVEnsureNotNil(node))
        return GeoLocationIndexCoordinateZero;
    return mergeContext::indexCoordinateForCoordinate(node->coordinate());
}

// Undoes insertPath, recordNode and recordLocation from the keys in the entry. Unknown or null
// paths are ignored. The pending list keeps its key, which consolidateDuplicates skips later.
void TrackNetworkMergeContext::removePath(const std::shared_ptr<TNPath> &path)
{
    if (!path)
        return;
    const auto found = _insertedPaths.find(path.get());
    if (found == _insertedPaths.end())
        return;
    const Entry &entry = found->second;
    for (const auto &key : entry.nodeKeys)
        ::removePath(*_pathNodes, path, key);
    for (const auto &key : entry.locationKeys)
        ::removePath(*_pathLocations, path, key);
    for (const EndCell &cell : entry.endCells) {
        const auto bucket = _pathEnds.find(cell);
        if (bucket == _pathEnds.end())
            continue;
        auto &keys = bucket->second;
        // No key of an unregistered path may stay behind in a bucket: consolidateDuplicates looks
        // each one up with at(), which throws for a missing entry.
        keys.erase(std::remove(keys.begin(), keys.end(), path.get()), keys.end());
        if (keys.empty())
            _pathEnds.erase(bucket);
    }
    // Last, because the loops above read the key lists through a reference into this entry. It may
    // also release the final owner of the path, so the caller must hold a pointer of its own.
    _insertedPaths.erase(found);
}

// Taken out of the tables first, so that they do not refer to a path the manager has deleted.
void TrackNetworkMergeContext::deletePath(const std::shared_ptr<TNPath> &path)
{
    removePath(path);
    if (_modelManager && path)
        _modelManager->deletePath(path);
}

void TrackNetworkMergeContext::consolidateDuplicates()
{
    // Equal courses begin within MergeAccuracy of each other's start or end, so a path newly
    // merged needs comparing only with the paths that have an end in the cubes around its start.
    // Two paths merged before were compared when the later of them came and both are still here,
    // so neither is the duplicate of the other. The pairs left are taken in the order of the
    // complete enumeration over the paths in merge order, so that the same paths go.
    struct Pair
    {
        std::uint64_t firstOrder;
        std::uint64_t secondOrder;
        std::shared_ptr<TNPath> first;
        std::shared_ptr<TNPath> second;
    };
    // The pairs own their paths, since deleting one erases the entry that held it while later
    // pairs still name it.
    std::vector<Pair> pairs;
    std::vector<PathKey> pending;
    // The swap empties the member, so a path counts as newly merged in one round only. The keys
    // may be stale and are therefore looked up, not dereferenced.
    pending.swap(_pendingPaths);
    for (PathKey key : pending) {
        const auto found = _insertedPaths.find(key);
        if (found == _insertedPaths.end())
            continue; // split or deleted since
        const Entry &entry = found->second;
        const auto locations = entry.path->courseLocations();
        if (locations.isEmpty())
            continue;
        for (const EndCell &cell : endCellsAround(locations.first().coordinate(), mergeContext::EndCellReach)) {
            const auto bucket = _pathEnds.find(cell);
            if (bucket == _pathEnds.end())
                continue;
            for (PathKey otherKey : bucket->second) {
                if (otherKey == key)
                    continue;
                const Entry &other = _insertedPaths.at(otherKey);
                // The path merged earlier always comes first, whichever of the two was the pending
                // one, so that the same pair looks the same from both sides.
                if (entry.order < other.order)
                    pairs.push_back({entry.order, other.order, entry.path, other.path});
                else
                    pairs.push_back({other.order, entry.order, other.path, entry.path});
            }
        }
    }
    // Sorting also brings repeats together, which std::unique needs. If paths 3 and 7 are both
    // pending, each finds the other and (3, 7) is there twice; one is kept.
    std::sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) {
        return a.firstOrder != b.firstOrder ? a.firstOrder < b.firstOrder : a.secondOrder < b.secondOrder;
    });
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const Pair &a, const Pair &b) { return a.firstOrder == b.firstOrder && a.secondOrder == b.secondOrder; }),
                pairs.end());

    for (const Pair &pair : pairs) {
        const auto &first = pair.first;
        const auto &second = pair.second;
        // An earlier pair may have removed either path. With 1, 2 and 3 all equal and undated, (1,
        // 2) deletes 1, (1, 3) is skipped and (2, 3) deletes 2, which leaves 3.
        if (!isInserted(first) || !isInserted(second) || first->isDisposed() || second->isDisposed() || first->isDeleted()
            || second->isDeleted())
            continue;
        if (!first->isEqualCourseToPath(second, mergeContext::MergeAccuracy))
            continue;
        const auto firstDate = first->creationDate();
        const auto secondDate = second->creationDate();
        // The first path stays only if both dates are known and its own is strictly earlier: dates
        // 100 and 200 delete the second. Equal or missing dates delete the first.
        const bool firstIsOlder = firstDate && secondDate
                                  && firstDate->timeIntervalSinceReferenceDate() < secondDate->timeIntervalSinceReferenceDate();
        deletePath(firstIsOlder ? second : first);
    }
}

// ---- Debug pictures ----

QImage TrackNetworkMergeContext::imageSnapshot()
{
    // Outside debugging and tests, or without a manager, the result is a null image.
    if (!(platform::debugEnabled() || HVIsRunningTests()) || !_modelManager)
        return {};
    const auto paths = _modelManager->allPaths();
    GeoLocationRegion area{{0, 0}, {0, 0}};
    bool first = true;
    for (const auto &path : paths) {
        const GeoLocationRegion region = path->coordinateRegion();
        // The first region is taken as it is; a union with the initial one would stretch the
        // picture to 0, 0.
        area = first ? region : GeoLocationRegionMakeUnion(area, region);
        first = false;
    }
    constexpr double latitudeLimit = mergeContext::SnapshotLatitudeLimit;
    const double minLat = std::clamp(area.center.latitude - area.span.latitudeDelta / 2, -latitudeLimit, latitudeLimit);
    const double maxLat = std::clamp(area.center.latitude + area.span.latitudeDelta / 2, -latitudeLimit, latitudeLimit);
    const double minLon = std::clamp(area.center.longitude - area.span.longitudeDelta / 2, -180.0, 180.0);
    const double maxLon = std::clamp(area.center.longitude + area.span.longitudeDelta / 2, -180.0, 180.0);
    // At least one cell each way, so that the scale below never divides by zero when there are no
    // paths or all lie on one point.
    const double columns = std::max(1.0, std::ceil((maxLon - minLon) / mergeContext::SnapshotCellDegrees));
    const double rows = std::max(1.0, std::ceil((maxLat - minLat) / mergeContext::SnapshotCellDegrees));
    // The longer side gets 400 pixels and the other keeps the proportion: 200 columns and 50 rows
    // give a scale of 2 and a picture of 400 x 100.
    const double scale = mergeContext::SnapshotSide / std::max(columns, rows);
    const QSize size(std::max(1, int(std::lround(columns * scale))), std::max(1, int(std::lround(rows * scale))));

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    auto pointFor = [&](CLLocationCoordinate2D coordinate) {
        // The vertical distance is taken from the northern edge, as image rows count downwards.
        return QPointF((coordinate.longitude - minLon) / mergeContext::SnapshotCellDegrees * scale,
                       (maxLat - coordinate.latitude) / mergeContext::SnapshotCellDegrees * scale);
    };
    unsigned colourIndex = 0;
    for (const auto &path : paths) {
        const auto track = path->track();
        if (!track)
            continue;
        QColor colour;
        if (path->additionalPropertyBoolValueForKey(mergeContext::DumpHiliteKey)) {
            colour = UXLabelColor::labelColorNormalWithIndex(1);
        } else {
            // The other paths take the colours 2 to 13 in turn, half transparent so that
            // overlapping courses show through each other.
            colour = UXLabelColor::labelColorNormalWithIndex(2 + colourIndex % 12);
            colour.setAlphaF(0.5f);
            ++colourIndex;
        }
        qint64 width = path->additionalPropertyIntegerValueForKey(mergeContext::DumpWidthKey);
        if (width <= 0)
            width = 2;
        painter.setPen(QPen(colour, double(width)));
        const auto &locations = track->trackPointLocations();
        QPolygonF line;
        for (const auto &location : locations)
            line << pointFor(location.coordinate());
        painter.drawPolyline(line);
        const QVariant dumpIndex = path->additionalPropertyForKey(mergeContext::DumpIndexKey);
        // A missing property has to be told apart here, as it would convert to 0 and circle the
        // first point.
        if (dumpIndex.isValid()) {
            const qint64 index = dumpIndex.toLongLong();
            if (index >= 0 && index < locations.size())
                painter.drawEllipse(pointFor(locations[qsizetype(index)].coordinate()), 10.0, 10.0);
        }
    }
    // Painting has to be finished before the image is written or returned.
    painter.end();

    QTemporaryDir &folder = mergeContext::snapshotFolder();
    if (!folder.isValid())
        return image;
    _snapshotFilePath = folder.filePath(QStringLiteral("TrackNetworkMergeContext.tiff"));
    QImageWriter writer(_snapshotFilePath, "tiff");
    if (!writer.write(image))
        return image;
    // The result is the picture as read back from the file. When the folder, the writing or the
    // reading fails, the one in memory is returned instead.
    QImageReader reader(_snapshotFilePath, "tiff");
    const QImage stored = reader.read();
    return stored.isNull() ? image : stored;
}

QImage TrackNetworkMergeContext::imageSnapshotWithHilitePath(const std::shared_ptr<TNPath> &path, std::size_t splitIndex)
{
    if (!HVEnsureNotNil(path))
        return imageSnapshot();
    // Set without undo or notification, and taken away again: a picture leaves the path as it was.
    path->setPrimitiveAdditionalProperty(qint64(5), mergeContext::DumpWidthKey);
    // An index outside the course draws no circle, so the path can be highlighted without marking
    // a split point.
    path->setPrimitiveAdditionalProperty(qint64(splitIndex), mergeContext::DumpIndexKey);
    path->setPrimitiveAdditionalProperty(true, mergeContext::DumpHiliteKey);
    const QImage image = imageSnapshot();
    path->removePrimitiveAdditionalPropertyForKey(mergeContext::DumpWidthKey);
    path->removePrimitiveAdditionalPropertyForKey(mergeContext::DumpIndexKey);
    path->removePrimitiveAdditionalPropertyForKey(mergeContext::DumpHiliteKey);
    return image;
}
