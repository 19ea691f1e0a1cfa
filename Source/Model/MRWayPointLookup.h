#pragma once

#include <QHash>
#include <QList>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class MRWayPoint;

// The way points of a batch of work (an import, a merge) by place: which of them lie within a
// distance of a way point, without a look at every other one. Positions are taken when a way
// point is inserted; the owner inserts and removes as the batch adds and takes out way points and
// makes a new lookup when way points move. The answers are those of MRWayPoint::matchesWayPoint
// over the inserted way points, in the order they were inserted.
class MRWayPointLookup
{
public:
    using WayPointPtr = std::shared_ptr<MRWayPoint>;

    explicit MRWayPointLookup(const QList<WayPointPtr> &wayPoints = {});

    void insert(const WayPointPtr &wayPoint);
    void remove(const MRWayPoint *wayPoint);
    bool contains(const MRWayPoint *wayPoint) const { return _entries.count(wayPoint) > 0; }

    // The inserted way points other than this one that match it within accuracy metres.
    QList<WayPointPtr> matching(const WayPointPtr &wayPoint, double accuracy) const;

private:
    struct Entry
    {
        WayPointPtr wayPoint;
        std::uint64_t order = 0;
        // Whether it stands in a cell; one without a usable position is met by every query.
        bool placed = false;
        std::int64_t cell = 0;
    };

    // The cells are about 20 m high and 20 m wide at 50° of latitude.
    static constexpr double CellMetres = 20;

    static std::int64_t cellKey(std::int64_t row, std::int64_t column);
    void collect(const Entry &entry, const WayPointPtr &wayPoint, double accuracy, std::vector<const Entry *> &found) const;

    std::unordered_map<const MRWayPoint *, Entry> _entries;
    QHash<std::int64_t, std::vector<const MRWayPoint *>> _cells;
    std::vector<const MRWayPoint *> _unplaced;
    std::uint64_t _nextOrder = 0;
};
