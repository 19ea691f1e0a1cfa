/*
 * Keeps a process-wide table of transformers by name, with one mutex around each access.
 */
#include "Platform/Foundation/ValueTransformer.h"

#include <QHash>

#include <mutex>

namespace platform {

namespace {
std::mutex transformerRegistryMutex;
// Callers hold transformerRegistryMutex while they use the reference. The table is built on first
// use, so it is ready even during static initialization.
QHash<QString, std::shared_ptr<ValueTransformer>> &transformerRegistry()
{
    static QHash<QString, std::shared_ptr<ValueTransformer>> transformers;
    return transformers;
}
} // namespace

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const QString &name)
{
    std::lock_guard lock(transformerRegistryMutex);
    if (transformer)
        transformerRegistry().insert(name, std::move(transformer));
    else
        transformerRegistry().remove(name);
}

std::shared_ptr<ValueTransformer> ValueTransformer::valueTransformerForName(const QString &name)
{
    std::lock_guard lock(transformerRegistryMutex);
    // Null for an unknown name; the shared pointer keeps the transformer alive after its removal.
    return transformerRegistry().value(name);
}

QStringList ValueTransformer::valueTransformerNames()
{
    std::lock_guard lock(transformerRegistryMutex);
    return transformerRegistry().keys();
}

} // namespace platform
