#pragma once

#include <QHash>
#include <QMutex>

#include <atomic>
#include <memory>

class HVUserDefaultsObserver;
class TNAbstractPath;

// The awake paths that recompute their ascent when the user changes the ascent threshold. One
// observer of the user defaults serves them all: a map view panned to a new area wakes a few
// hundred paths at once, and an observer of its own for each made waking a path (and letting it
// go) cost more than reading its row. A change reaches every listed path on the main queue, as
// the defaults deliver it.
class TNAscentThresholdListeners
{
public:
    static TNAscentThresholdListeners &shared();

    // Paths may wake and go on any context's queue.
    void addPath(TNAbstractPath *path, std::weak_ptr<TNAbstractPath> reference);
    void removePath(const TNAbstractPath *path);

private:
    TNAscentThresholdListeners() = default;
    // Made once, outside the lock: making it may wait for the main queue, which may itself be
    // waking a path.
    void ensureObserver();
    void thresholdDidChange();

    mutable QMutex _mutex;
    QHash<const TNAbstractPath *, std::weak_ptr<TNAbstractPath>> _paths;
    std::shared_ptr<HVUserDefaultsObserver> _observer;
    std::atomic<bool> _observerClaimed = false;
};
