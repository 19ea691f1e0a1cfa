#pragma once

#include "GeoUtils.h"

#include "Platform/Foundation/OrderedSet.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <memory>
#include <mutex>

class GeoImage;
using GeoImagePtr = std::shared_ptr<GeoImage>;
// A layer of tiles: each image once, handed back in the order it was added.
using GeoImageSet = platform::OrderedSet<GeoImagePtr>;

// Tiles are shared between the pipeline's cache and the layers of every map view; a set of them
// is keyed by identity.
inline size_t qHash(const GeoImagePtr &image, size_t seed = 0) noexcept
{
    return qHash(static_cast<const void *>(image.get()), seed);
}

// One map tile as the map background draws it: the decoded bitmap, where it lies on the earth
// (geoBounds, whose corners' x and y the map view keeps in its own view coordinates), how it is
// turned about an origin, which map zoom level and map server it belongs to, when it was last
// drawn, and the encoded bytes it was made from.
//
// Tiles are made by the tile loader and the disk cache (geoImageWithData with a type), stamped by
// the pipeline with level, rotation and server, and drawn by the map view's background layer.
// Drawing, encoding and the representation accessor belong to the main thread; cachedData may be
// read and written from any thread.
class GeoImage
{
public:
    // File types of cachedData, numbered as the bitmap file types of the stored tiles.
    static constexpr long FileTypeUndetermined = -1;
    static constexpr long FileTypeNotAssigned = 0; // images made by the plain geoImageWithData
    static constexpr long FileTypeJPEG = 3;
    static constexpr long FileTypePNG = 4;
    static constexpr long FileTypeJPEG2000 = 5;

    // Decoded images larger than this in either direction are refused: a tile is 256 pixels, and
    // a hostile or broken file must not make the program allocate gigabytes.
    static constexpr int MaximumPixelSize = 4096;
    // Shorter data is no tile (error pages, empty answers).
    static constexpr qsizetype MinimumDataLength = 100;

    // Decodes the data (an invalid image when it cannot) with the defaults of a new tile: the
    // missing point as origin, the zero rect as bounds, rotation 0, level 0, no server,
    // lastAccess now. A type of -1 becomes 3 (JPEG) when the data has "JFIF" at offset 6.
    GeoImage(const QByteArray &data, long fileType);
    ~GeoImage();
    GeoImage(const GeoImage &) = delete;
    GeoImage &operator=(const GeoImage &) = delete;

    // ---- Creation ----

    // nil for data shorter than 100 bytes or that does not decode; else the image with the bounds
    // set through setGeoBounds. The creator of the tile loader and the disk cache.
    static GeoImagePtr geoImageWithData(const QByteArray &data, long fileType, const GeoRect &geoBounds);
    // An image made by decoding only: every field starts at zero (type 0, lastAccess 0, all-zero
    // origin and bounds). Empty data fails the assertion "data". The pipeline's placeholders.
    static GeoImagePtr geoImageWithData(const QByteArray &data);
    // geoImageWithData of the image's TIFF encoding; a null image fails the assertion
    // "attempt to create geoImage from nil image".
    static GeoImagePtr geoImageWithImage(const QImage &image);
    // The tile file of the path (see pathForRessourcePath), read and made with its type; nil
    // when there is no file or it does not decode.
    static GeoImagePtr geoImageWithResourcepath(const QString &pathWithoutExtension, const GeoRect &geoBounds);

    // ---- Files ----

    // The tile file of a path without extension: "<path>.jpg" when it exists (type 3), else
    // "<path>.png" (type 4), else the bare path as the download manager stores a download, typed
    // by its content (3 or 4; left untouched when neither). A null string when none exists; the
    // type is then left untouched.
    static QString pathForRessourcePath(const QString &pathWithoutExtension, long *fileType = nullptr);
    static bool fileExistsForResourcePath(const QString &pathWithoutExtension);
    // The path with the extension of pathExtensionForImageFileType.
    QString resourcePath(const QString &pathWithoutExtension) const;
    // Writes imageAsData, when there is any, to resourcePath of the path; atomically, so that a
    // crash never leaves half a tile that later reads as a broken image. Answers whether a file
    // was written; callers of the tile cache ignore failures.
    bool writeToResourcePath(const QString &pathWithoutExtension);
    // "jpg" for type 3, "jp2" for 5, else "png"; always "png" while there are no encoded bytes.
    QString pathExtensionForImageFileType() const;

    // ---- Encoded bytes ----

    // Empty for an image without pixels; cachedData when set; otherwise the image encoded as PNG,
    // stored in cachedData with type 4 (main thread only).
    QByteArray imageAsData();

    // ---- Drawing and tests ----

    // Draws into the current graphics context, upright whichever way its y grows, source over
    // with the opacity (main thread only): turned about the origin when there is a rotation;
    // with dissolve the image's size first becomes round(width / 256) · 256 + 0.5 both ways.
    // Records the time of last access.
    void drawWithOpacity(double opacity, const CGRect &rect, bool dissolve);
    // Whether more than 90 % of 121 samples are white (all components above 0.9), or black
    // (all below 0.1).
    bool isAlmostBlackOrWhite() const;
    // -1, 0 or 1 as this image's geographic area is smaller than, equal to or larger than the
    // other's (an area is 0 without valid corners; a null other counts 0).
    int sizeCompare(const GeoImagePtr &other) const;
    // The view rectangle of the corners' x and y; its size becomes the image's size when the
    // top-right corner is set.
    CGRect bounds() const;
    // The bitmap to draw (main thread only).
    const QImage &bestRepresentationForDevice() const;
    // "<GeoImage 0x…>" and the bounds, geographic and screen sizes and the server.
    QString description() const;

    // ---- Fields ----

    const GeoPoint &origin() const { return _origin; }
    void setOrigin(const GeoPoint &origin) { _origin = origin; }
    const GeoRect &geoBounds() const { return _geoBounds; }
    // Stores the bounds and moves a set origin with the bottom-left corner, so that a shifted
    // tile keeps its centre of rotation.
    void setGeoBounds(const GeoRect &geoBounds);
    double rotation() const { return _rotation; }
    // A rotation other than 0 needs an origin: else the assertion
    // "attempt to set rotation without origin" fails.
    void setRotation(double rotation);
    unsigned long zoomLevel() const { return _zoomLevel; }
    void setZoomLevel(unsigned long zoomLevel) { _zoomLevel = zoomLevel; }
    const QString &serviceIdentifier() const { return _serviceIdentifier; }
    void setServiceIdentifier(const QString &identifier) { _serviceIdentifier = identifier; }
    // Seconds since the reference date 2001-01-01 on the current clock.
    double lastAccess() const { return _lastAccess; }
    void setLastAccess(double lastAccess) { _lastAccess = lastAccess; }
    QByteArray cachedData() const;
    void setCachedData(const QByteArray &data);
    long originalDataFileType() const;

    // Whether the bitmap decoded (the platform image's validity).
    bool isValid() const { return !_image.isNull(); }
    // The size the image is drawn at, in points; its pixel size until set.
    CGSize size() const { return _size; }
    void setSize(const CGSize &size) { _size = size; }
    const QImage &image() const { return _image; }

private:
    struct PlainTag
    {
    };
    GeoImage(const QByteArray &data, PlainTag);

    GeoPoint _origin = HVZeroGeoPoint;
    GeoRect _geoBounds = HVZeroGeoRect;
    double _rotation = 0;
    unsigned long _zoomLevel = 0;
    QString _serviceIdentifier;
    double _lastAccess = 0;
    QImage _image;
    CGSize _size;
    mutable std::mutex _cachedDataMutex; // cachedData and its type change together
    QByteArray _cachedData;
    long _originalDataFileType = FileTypeUndetermined;
};
