#pragma once

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationIndexCoordinate.h"
#include "HVCollectionMatrix+GeoLocationIndexCoordinate.h"
#include "HVDisposing.h"
#include "HVRange.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Location/Location.h"

#include <QImage>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TNLocation;
class TNPath;
class TrackNetworkModelManager;

// Supplies identifiers for the locations a merge creates where it splits a path.
class TrackNetworkMergeContextDelegate
{
public:
    virtual ~TrackNetworkMergeContextDelegate() = default;
    // The identifier for the location about to be made at the course location; nothing leaves
    // the split to make its node itself.
    virtual std::optional<QString> identifierForLocation(const platform::Location &location) = 0;
};

// Folds newly added paths into the track network: where a new path runs through a node of
// another path, or two paths pass the same point, they are split so that they meet at a shared
// location; a path contained in another is dropped, and of two paths with the same course the
// older stays. Points count as the same when their grid keys (location indexes, about 9 mm) agree.
//
// A context knows only the paths merged through it and their pieces. It works on its manager's
// queue and lives for one batch of merges.
class TrackNetworkMergeContext : public platform::Object, public HVDisposing
{
public:
    static std::shared_ptr<TrackNetworkMergeContext> mergeContexWithModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager);

    explicit TrackNetworkMergeContext(const std::shared_ptr<TrackNetworkModelManager> &modelManager);
    ~TrackNetworkMergeContext() override;

    bool isDisposed() const override { return _disposingState == HVDisposingStateDisposed; }
    void flush() override {}
    void dispose() override;

    const std::shared_ptr<TrackNetworkModelManager> &modelManager() const { return _modelManager; }
    std::shared_ptr<TrackNetworkMergeContextDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<TrackNetworkMergeContextDelegate> &delegate) { _delegate = delegate; }

    // Every path merged through the context and not removed since, in the order they came.
    QList<std::shared_ptr<TNPath>> insertedPaths() const;

    void mergePaths(const QList<std::shared_ptr<TNPath>> &paths);
    void mergePath(const std::shared_ptr<TNPath> &mergePath);
    // The stored paths whose box meets the path's region (an all-zero region for no path).
    QList<std::shared_ptr<TNPath>> mergeCandidatesForPath(const std::shared_ptr<TNPath> &path);
    void mergePathFromNode(const std::shared_ptr<TNPath> &path, const std::shared_ptr<TNLocation> &node);
    // splitIndex is NSNotFound when the position is not one of the path's inner course locations.
    void mergePathAtIndexCoordinate(const std::shared_ptr<TNPath> &path, const GeoLocationIndexCoordinate &indexCoordinate,
                                    std::size_t splitIndex);
    void splitPath(const std::shared_ptr<TNPath> &path, std::size_t index, const GeoLocationIndexCoordinate &indexCoordinate);
    // The inner course-location indexes of the path at the key, ascending; nil when none.
    std::optional<QList<std::size_t>> pathIndexesAtIndexCoordinate(const std::shared_ptr<TNPath> &path,
                                                                   const GeoLocationIndexCoordinate &indexCoordinate) const;
    static GeoLocationIndexCoordinate indexCoordinateForNode(const std::shared_ptr<TNLocation> &node);
    void removePath(const std::shared_ptr<TNPath> &path);
    void deletePath(const std::shared_ptr<TNPath> &path);
    // Of two merged paths with the same course (within 1 cm) the one made later is deleted; with
    // equal creation dates the first of the pair (in merge order).
    void consolidateDuplicates();

    // A picture of the manager's paths for debugging (nil unless debugging or under tests).
    QImage imageSnapshot();
    QImage imageSnapshotWithHilitePath(const std::shared_ptr<TNPath> &path, std::size_t splitIndex);
    // The file the last picture went through (in a folder of this process's own); empty before.
    QString imageSnapshotFilePath() const { return _snapshotFilePath; }

private:
    using PathKey = const TNPath *;
    // A 1 m cube of the space around the earth's centre: course ends equal within 1 cm lie in the
    // same or in neighbouring cubes, wherever on earth, poles and date line included.
    struct EndCell
    {
        std::int64_t x = 0, y = 0, z = 0;
        friend bool operator==(const EndCell &, const EndCell &) = default;
    };
    struct EndCellHash
    {
        std::size_t operator()(const EndCell &cell) const noexcept;
    };
    // What the context keeps about a merged path, so that removing it never depends on the
    // path's state (a deleted path has lost its nodes).
    struct Entry
    {
        std::shared_ptr<TNPath> path;
        std::uint64_t order = 0;
        std::vector<GeoLocationIndexCoordinate> nodeKeys;
        std::vector<GeoLocationIndexCoordinate> locationKeys;
        std::vector<EndCell> endCells;
    };

    bool isInserted(const std::shared_ptr<TNPath> &path) const;
    void insertPath(const std::shared_ptr<TNPath> &path);
    void recordNode(const std::shared_ptr<TNPath> &path, const GeoLocationIndexCoordinate &key);
    void recordLocation(const std::shared_ptr<TNPath> &path, const GeoLocationIndexCoordinate &key);
    static std::vector<EndCell> endCellsAround(CLLocationCoordinate2D coordinate, double reach);
    QList<std::shared_ptr<TNPath>> sortedByOrder(const HVPathCollectionMatrix::Set &paths) const;

    std::shared_ptr<TrackNetworkModelManager> _modelManager;
    std::weak_ptr<TrackNetworkMergeContextDelegate> _delegate;
    std::unordered_map<PathKey, Entry> _insertedPaths;
    std::uint64_t _nextOrder = 0;
    // The paths merged since the last consolidation: not yet compared with every other one.
    std::vector<PathKey> _pendingPaths;
    std::shared_ptr<HVPathCollectionMatrix> _pathNodes;
    std::shared_ptr<HVPathCollectionMatrix> _pathLocations;
    // The merged paths by the cubes of their course ends.
    std::unordered_map<EndCell, std::vector<PathKey>, EndCellHash> _pathEnds;
    QString _snapshotFilePath;
};
