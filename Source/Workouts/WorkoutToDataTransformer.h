#pragma once

#include "Platform/Foundation/ValueTransformer.h"

// Keeps the workout of a stored workout as its keyed-archive data: a workout turns into its
// encoding (nothing for a workout without points), data turns back into the workout it holds
// (nothing when it does not decode to a valid workout).
class WorkoutToDataTransformer : public platform::ValueTransformer
{
public:
    static inline const QString Name = QStringLiteral("WorkoutToDataTransformer");

    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
