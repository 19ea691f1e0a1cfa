#pragma once

#include "Platform/Foundation/ValueTransformer.h"

#include <QColor>

namespace platform {

// Keeps a colour of a transformable attribute as text: "gray <white> <alpha>" for a grey,
// "rgb <red> <green> <blue> <alpha>" for any other colour, components from 0 to 1 in the C
// locale. Text that does not read (or components outside 0...1) reads back as nil.
class ColorValueTransformer : public ValueTransformer
{
public:
    static QString transformerName() { return QStringLiteral("ColorTransformer"); }
    static void ensureRegistered();

    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;
};

} // namespace platform
