/*
 * Hands out one shared type object per identifier text from a process-wide table, so that two
 * cache keys can compare their source by pointer.
 */
#include "GeoImageCacheType.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace GeoImageCacheTypeFile {

struct Registry
{
    std::mutex mutex;
    QHash<QString, std::shared_ptr<GeoImageCacheType>> types;
};

Registry &registry()
{
    // Never destroyed: keys in caches that outlive static destruction still point at the types.
    static Registry *shared = new Registry;
    return *shared;
}

} // namespace GeoImageCacheTypeFile

GeoImageCacheType::GeoImageCacheType(const QString &identifier)
    : _identifier(identifier)
{
}

GeoImageCacheType *GeoImageCacheType::typeForIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    GeoImageCacheTypeFile::Registry &registry = GeoImageCacheTypeFile::registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // A new text first enters the table as a null pointer, which the next lines fill under the
    // same lock, so racing threads get one object.
    std::shared_ptr<GeoImageCacheType> &type = registry.types[identifier];
    if (!type)
        type.reset(new GeoImageCacheType(identifier));
    return type.get();
}
