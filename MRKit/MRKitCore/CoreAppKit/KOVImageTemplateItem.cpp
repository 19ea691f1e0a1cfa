/*
 * Describes a template icon and keeps images made of it in a bounded cache keyed by canvas size. A
 * lookup that answers a null image means the caller makes one and stores it with cacheImage; the
 * lock covers the cache but not the other fields.
 */
#include "KOVImageTemplateItem.h"

#include <QMutexLocker>

#include <algorithm>

namespace KOVImageTemplateItemCache {

// Enough for every size the views ask for, at each screen scale.
constexpr int maximumImages = 64;
constexpr double maximumSide = 10000;

} // namespace KOVImageTemplateItemCache

KOVImageTemplateItem::KOVImageTemplateItem() = default;

KOVImageTemplateItem::KOVImageTemplateItem(long index, const QString &identifier, const QString &resourceName)
    : _index(index)
    , _identifier(identifier)
    , _resourceName(resourceName)
{
}

bool KOVImageTemplateItem::isVectorImage() const
{
    return _resourceName.endsWith(QLatin1String(".svg"));
}

KOVImageTemplateItem::CanvasSizeKey KOVImageTemplateItem::indexForCanvasSize(const QSizeF &size)
{
    using KOVImageTemplateItemCache::maximumSide;
    // Sizes beyond the cap share an entry: 20000 × 16 and 15000 × 16 both become 10000 × 16.
    return {std::min(size.width(), maximumSide), std::min(size.height(), maximumSide)};
}

QIcon KOVImageTemplateItem::cachedImageForCanvasSize(const QSizeF &size) const
{
    const QMutexLocker locker(&_cacheLock);
    if (!_imageCache)
        return {};
    const QIcon *image = _imageCache->object(indexForCanvasSize(size));
    // Copied while the lock is held, since a later insert may evict and delete the cached object.
    return image ? *image : QIcon();
}

void KOVImageTemplateItem::cacheImage(const QIcon &image, const QSizeF &size)
{
    const QMutexLocker locker(&_cacheLock);
    if (!_imageCache)
        _imageCache = std::make_unique<QCache<CanvasSizeKey, QIcon>>(KOVImageTemplateItemCache::maximumImages);
    _imageCache->insert(indexForCanvasSize(size), new QIcon(image));
}
