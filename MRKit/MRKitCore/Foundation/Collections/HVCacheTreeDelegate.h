#pragma once

#include <QString>
#include <QVariant>

// Names the keys (and values) of a cache tree in its description.
class HVCacheTreeDelegate
{
public:
    virtual ~HVCacheTreeDelegate() = default;
    virtual QString descriptionForKey(const QVariant &key) = 0;
    virtual QString descriptionForValue(const QVariant &value) = 0;
};
