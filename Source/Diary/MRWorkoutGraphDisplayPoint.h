#pragma once

#include "Platform/Foundation/Object.h"

#include <QVariantMap>

// A point the workout graph shows instead of a track point: "distance", one value and the
// track point itself under "baseObject", read through key-value coding as a dictionary is.
class MRWorkoutGraphDisplayPoint : public platform::Object
{
public:
    explicit MRWorkoutGraphDisplayPoint(QVariantMap values)
        : _values(std::move(values))
    {
    }

    // Keys of the point answer their value; others nil.
    QVariant valueForKey(const QString &key) const override { return _values.value(key); }
    const QVariantMap &values() const { return _values; }

private:
    QVariantMap _values;
};
