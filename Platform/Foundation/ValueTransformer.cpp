#include "Platform/Foundation/ValueTransformer.h"

#include <QHash>

#include <mutex>

namespace platform {

namespace {
std::mutex registryMutex;
QHash<QString, std::shared_ptr<ValueTransformer>> &registry()
{
    static QHash<QString, std::shared_ptr<ValueTransformer>> transformers;
    return transformers;
}
} // namespace

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const QString &name)
{
    std::lock_guard lock(registryMutex);
    if (transformer)
        registry().insert(name, std::move(transformer));
    else
        registry().remove(name);
}

std::shared_ptr<ValueTransformer> ValueTransformer::valueTransformerForName(const QString &name)
{
    std::lock_guard lock(registryMutex);
    return registry().value(name);
}

QStringList ValueTransformer::valueTransformerNames()
{
    std::lock_guard lock(registryMutex);
    return registry().keys();
}

} // namespace platform
