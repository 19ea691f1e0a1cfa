#pragma once

#include <QString>
#include <QVariant>

class HVCache;

// Told when a cache holds more entries than its limit; may name keys and values in the cache's
// description (a null text leaves it to the cache).
class HVCacheDelegate
{
public:
    virtual ~HVCacheDelegate() = default;
    // On the main thread, with the number of entries at the time of the report.
    virtual void cacheDidReachLimit(HVCache *cache, quint64 count) = 0;
    virtual QString descriptionForKey(const QVariant &) { return {}; }
    virtual QString descriptionForValue(const QVariant &) { return {}; }
};
