#pragma once

#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/Store/Predicate.h"

#include <QMetaType>

Q_DECLARE_METATYPE(platform::PredicatePtr)

namespace platform {

// Keeps a predicate of a transformable attribute as its text form (UTF-8) and reads it back by
// parsing. A predicate that has no text form (a block) is kept as nothing; stored text that
// does not parse reads back as nil, never as a predicate that selects everything.
class PredicateValueTransformer : public ValueTransformer
{
public:
    // The name the transformer is registered under.
    static QString transformerName() { return QStringLiteral("PredicateTransformer"); }
    // Registers it once per process.
    static void ensureRegistered();

    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;
};

} // namespace platform
