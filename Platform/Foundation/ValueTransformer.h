#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace platform {

// Turns values into other values and back, registered process-wide under a name. Stores use
// named transformers to keep values of transformable attributes as data.
class ValueTransformer
{
public:
    virtual ~ValueTransformer() = default;

    virtual QVariant transformedValue(const QVariant &value) const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    virtual QVariant reverseTransformedValue(const QVariant &value) const { return value; }

    // Registers (or with null, removes) the transformer under the name; any thread.
    static void setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const QString &name);
    static std::shared_ptr<ValueTransformer> valueTransformerForName(const QString &name);
    static QStringList valueTransformerNames();
};

} // namespace platform
