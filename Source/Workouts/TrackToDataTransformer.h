#pragma once

#include "Platform/Foundation/ValueTransformer.h"

// Keeps the track of a stored route as the track's keyed archive, and reads it back.
class TrackToDataTransformer : public platform::ValueTransformer
{
public:
    static inline const QString Name = QStringLiteral("TrackToDataTransformer");

    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
