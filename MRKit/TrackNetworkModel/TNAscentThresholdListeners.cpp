#include "TNAscentThresholdListeners.h"

#include "HVUserDefaultsObserver.h"
#include "TNAbstractPath.h"

#include <QList>
#include <QMutexLocker>

TNAscentThresholdListeners &TNAscentThresholdListeners::shared()
{
    // Never destroyed: paths may still go (and unlist themselves) while the process exits.
    static auto *listeners = new TNAscentThresholdListeners();
    return *listeners;
}

void TNAscentThresholdListeners::addPath(TNAbstractPath *path, std::weak_ptr<TNAbstractPath> reference)
{
    if (!path)
        return;
    ensureObserver();
    QMutexLocker locker(&_mutex);
    _paths.insert(path, std::move(reference));
}

void TNAscentThresholdListeners::ensureObserver()
{
    // The first caller makes it; others go on without waiting (a change of the threshold in that
    // moment reaches no path yet, as it reached none before the observer existed).
    bool claimed = false;
    if (!_observerClaimed.compare_exchange_strong(claimed, true))
        return;
    auto observer = HVUserDefaultsObserver::userDefaultsObserver();
    observer->observeKeyPath(TNAbstractPath::ascentThresholdDefaultsKey(), 2,
                             [](auto &&...) { TNAscentThresholdListeners::shared().thresholdDidChange(); });
    QMutexLocker locker(&_mutex);
    _observer = std::move(observer);
}

void TNAscentThresholdListeners::removePath(const TNAbstractPath *path)
{
    QMutexLocker locker(&_mutex);
    _paths.remove(path);
}

void TNAscentThresholdListeners::thresholdDidChange()
{
    // The paths are told outside the lock: marking an ascent for update may wake or drop others.
    QList<std::shared_ptr<TNAbstractPath>> paths;
    {
        QMutexLocker locker(&_mutex);
        paths.reserve(_paths.size());
        for (auto it = _paths.begin(); it != _paths.end();) {
            if (auto path = it->lock()) {
                paths << std::move(path);
                ++it;
            } else {
                it = _paths.erase(it);
            }
        }
    }
    for (const auto &path : paths)
        path->setRequiresUpdateForAscent();
}
