#pragma once

#include <QCache>
#include <QHashFunctions>
#include <QIcon>
#include <QMutex>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>

// One icon of the kit's template icon catalogue: its number, its name, the resource it is drawn
// from and the images made of it, cached per canvas size.
class KOVImageTemplateItem
{
public:
    // The cache key of a canvas size: the width and the height, each capped at 10000. Both
    // take part as they are, so that no two sizes share an entry and answer an image of the
    // other's size (a single number made of width × 1000 + height mixed 16 × 16 up with
    // 15 × 1016).
    struct CanvasSizeKey
    {
        double width = 0;
        double height = 0;
        friend bool operator==(const CanvasSizeKey &, const CanvasSizeKey &) = default;
    };

    KOVImageTemplateItem();
    KOVImageTemplateItem(long index, const QString &identifier, const QString &resourceName);

    long index() const { return _index; }
    void setIndex(long index) { _index = index; }
    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    // The file name of the icon among the kit's resources.
    const QString &resourceName() const { return _resourceName; }
    void setResourceName(const QString &resourceName) { _resourceName = resourceName; }
    // Applied to a requested canvas size before the resource is scaled into it.
    double correctionScale() const { return _correctionScale; }
    void setCorrectionScale(double correctionScale) { _correctionScale = correctionScale; }
    // Kept for callers that align the icon with text; the catalogue does not use it.
    QPointF baselineOffset() const { return _baselineOffset; }
    void setBaselineOffset(const QPointF &baselineOffset) { _baselineOffset = baselineOffset; }
    // The rendering mode of the images made of the icon: 0 and 2 template, 1 the file's colours.
    long renderingMode() const { return _renderingMode; }
    void setRenderingMode(long renderingMode) { _renderingMode = renderingMode; }
    // Whether the resource is a vector file (".svg"), drawn afresh at any size.
    bool isVectorImage() const;

    static CanvasSizeKey indexForCanvasSize(const QSizeF &size);
    // The image cached for the size, or a null image. Safe from any thread.
    QIcon cachedImageForCanvasSize(const QSizeF &size) const;
    void cacheImage(const QIcon &image, const QSizeF &size);

private:
    long _index = 0;
    QString _identifier;
    QString _resourceName;
    double _correctionScale = 1.0;
    QPointF _baselineOffset;
    long _renderingMode = 0;
    // Made on the first store. Bounded, so that a caller asking for many sizes does not keep
    // every image; an evicted size is made again when asked for.
    mutable QMutex _cacheLock;
    std::unique_ptr<QCache<CanvasSizeKey, QIcon>> _imageCache;
};

inline size_t qHash(const KOVImageTemplateItem::CanvasSizeKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.width, key.height);
}
