#include "GeoImage.h"

#include "HVDebug.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <cmath>

namespace GeoImageFile {

constexpr double TileSize = 256;

double now()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

// Decodes through Qt's readers; an image larger than the limit is refused before its pixels are
// allocated (and after, for formats that cannot tell their size up front).
QImage decodedImage(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize announced = reader.size();
    if (announced.isValid()
        && (announced.width() > GeoImage::MaximumPixelSize || announced.height() > GeoImage::MaximumPixelSize))
        return {};
    QImage image = reader.read();
    if (image.width() > GeoImage::MaximumPixelSize || image.height() > GeoImage::MaximumPixelSize)
        return {};
    return image;
}

// The type of a tile file's content: JPEG or PNG by their signatures, else undetermined.
long fileTypeOfContent(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return GeoImage::FileTypeUndetermined;
    const QByteArray head = file.read(8);
    if (head.startsWith("\xFF\xD8\xFF"))
        return GeoImage::FileTypeJPEG;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return GeoImage::FileTypePNG;
    return GeoImage::FileTypeUndetermined;
}

bool isSetAndInRange(const GeoPoint &p)
{
    return !HVIsZeroGeoPoint(p) && HVIsValidWGSGeoPoint(p);
}

// Longitude span times latitude span; 0 when a corner is not a valid coordinate.
double geoArea(const GeoRect &r)
{
    if (!HVIsValidWGSGeoPoint(r.botLeft) || !HVIsValidWGSGeoPoint(r.topRight))
        return 0;
    return std::fabs(r.topRight.lon - r.botLeft.lon) * std::fabs(r.topRight.lat - r.botLeft.lat);
}

QString sizeString(double width, double height)
{
    return QStringLiteral("{%1, %2}").arg(width, 0, 'g', 12).arg(height, 0, 'g', 12);
}

} // namespace GeoImageFile

GeoImage::GeoImage(const QByteArray &data, long fileType)
    : _lastAccess(GeoImageFile::now())
    , _image(GeoImageFile::decodedImage(data))
    , _size{double(_image.width()), double(_image.height())}
    , _originalDataFileType(fileType)
{
    if (fileType == FileTypeUndetermined && data.size() >= 11
        && QString::fromLatin1(data.mid(6, 5)).startsWith(QLatin1String("JFIF")))
        _originalDataFileType = FileTypeJPEG;
}

GeoImage::GeoImage(const QByteArray &data, PlainTag)
    : _origin{}
    , _geoBounds{}
    , _image(GeoImageFile::decodedImage(data))
    , _size{double(_image.width()), double(_image.height())}
    , _originalDataFileType(FileTypeNotAssigned)
{
}

GeoImage::~GeoImage() = default;

GeoImagePtr GeoImage::geoImageWithData(const QByteArray &data, long fileType, const GeoRect &geoBounds)
{
    if (data.size() < MinimumDataLength)
        return nullptr;
    auto image = std::make_shared<GeoImage>(data, fileType);
    if (!image->isValid())
        return nullptr;
    image->setGeoBounds(geoBounds);
    return image;
}

GeoImagePtr GeoImage::geoImageWithData(const QByteArray &data)
{
    if (data.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(true), "data");
        return nullptr;
    }
    GeoImagePtr image(new GeoImage(data, PlainTag{}));
    if (!image->isValid())
        return nullptr;
    return image;
}

GeoImagePtr GeoImage::geoImageWithImage(const QImage &image)
{
    if (image.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(true), "attempt to create geoImage from nil image");
        return nullptr;
    }
    // The pixels as they are: an encoded round trip (as the plain creator would make of them)
    // gives the same image.
    GeoImagePtr geoImage(new GeoImage(QByteArray(), PlainTag{}));
    geoImage->_image = image;
    geoImage->_size = {double(image.width()), double(image.height())};
    return geoImage;
}

GeoImagePtr GeoImage::geoImageWithResourcepath(const QString &pathWithoutExtension, const GeoRect &geoBounds)
{
    long fileType = FileTypeUndetermined;
    const QString path = pathForRessourcePath(pathWithoutExtension, &fileType);
    if (path.isNull())
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return geoImageWithData(file.readAll(), fileType, geoBounds);
}

QString GeoImage::pathForRessourcePath(const QString &pathWithoutExtension, long *fileType)
{
    const QString jpg = pathWithoutExtension + QStringLiteral(".jpg");
    if (QFileInfo(jpg).isFile()) {
        if (fileType)
            *fileType = FileTypeJPEG;
        return jpg;
    }
    const QString png = pathWithoutExtension + QStringLiteral(".png");
    if (QFileInfo(png).isFile()) {
        if (fileType)
            *fileType = FileTypePNG;
        return png;
    }
    // The download manager stores a downloaded tile under the bare tile path.
    if (!pathWithoutExtension.isEmpty() && QFileInfo(pathWithoutExtension).isFile()) {
        const long contentType = GeoImageFile::fileTypeOfContent(pathWithoutExtension);
        if (fileType && contentType != FileTypeUndetermined)
            *fileType = contentType;
        return pathWithoutExtension;
    }
    return {};
}

bool GeoImage::fileExistsForResourcePath(const QString &pathWithoutExtension)
{
    return !pathForRessourcePath(pathWithoutExtension).isNull();
}

QString GeoImage::pathExtensionForImageFileType() const
{
    const std::lock_guard<std::mutex> lock(_cachedDataMutex);
    if (_cachedData.isEmpty())
        return QStringLiteral("png");
    switch (_originalDataFileType) {
    case FileTypeJPEG:
        return QStringLiteral("jpg");
    case FileTypeJPEG2000:
        return QStringLiteral("jp2");
    default:
        return QStringLiteral("png");
    }
}

QString GeoImage::resourcePath(const QString &pathWithoutExtension) const
{
    return pathWithoutExtension + QLatin1Char('.') + pathExtensionForImageFileType();
}

bool GeoImage::writeToResourcePath(const QString &pathWithoutExtension)
{
    const QByteArray data = imageAsData();
    if (data.isEmpty())
        return false;
    QSaveFile file(resourcePath(pathWithoutExtension));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray GeoImage::imageAsData()
{
    if (_image.isNull())
        return {};
    {
        const std::lock_guard<std::mutex> lock(_cachedDataMutex);
        if (!_cachedData.isEmpty())
            return _cachedData;
    }
    if (!HVAssert(platform::DispatchQueue::isMainThread()))
        return {};
    // PNG, which the tile files are found by: an encoding the readers of the cache do not look
    // for would be written and never read again.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(_image)) {
        HVDebugBreak(QStringLiteral("Invalid or unknown image rep %1").arg(writer.errorString()));
        return {};
    }
    const std::lock_guard<std::mutex> lock(_cachedDataMutex);
    _cachedData = data;
    _originalDataFileType = FileTypePNG;
    return data;
}

void GeoImage::drawWithOpacity(double opacity, const CGRect &rect, bool dissolve)
{
    HVAssert(platform::DispatchQueue::isMainThread());
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    const CGSize imageSize = _size;
    QPainter *painter = port.painter;
    if (painter && !_image.isNull() && imageSize.width > 0 && imageSize.height > 0) {
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setOpacity(painter->opacity() * opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The image upright whichever way the user space's y grows.
        const auto drawUpright = [&](const QRectF &target, const QRectF &source) {
            if (!port.flipped) {
                painter->save();
                painter->translate(0, target.top() + target.bottom());
                painter->scale(1, -1);
                painter->drawImage(target, _image, source);
                painter->restore();
            } else {
                painter->drawImage(target, _image, source);
            }
        };
        const QRectF wholeImage(_image.rect());
        if (_rotation != 0 && !HVIsZeroGeoPoint(_origin)) {
            painter->translate(_origin.x, _origin.y);
            painter->rotate(_rotation);
            drawUpright(QRectF(rect.origin.x - _origin.x, rect.origin.y - _origin.y, rect.size.width,
                               rect.size.height),
                        wholeImage);
        } else if (dissolve) {
            // The image takes the size of its whole tiles and a half point, and is drawn whole:
            // taking the source rect from the size before would draw, at the first drawing after
            // the size changed, only a corner of the tile (or a sliver of it, for a tile drawn
            // under 128 points wide) until something else repainted the map.
            const double tiles = std::round(rect.size.width / GeoImageFile::TileSize);
            const double side = tiles * GeoImageFile::TileSize + 0.5;
            _size = {side, side};
            drawUpright(rect.toQRectF(), wholeImage);
        } else {
            drawUpright(rect.toQRectF(), wholeImage);
        }
        painter->restore();
    }
    _lastAccess = GeoImageFile::now();
}

bool GeoImage::isAlmostBlackOrWhite() const
{
    if (_image.isNull())
        return false;
    // Sample positions follow the image's size; the bitmap may be a pixel smaller (a dissolved
    // tile measures 256.5), so they are held inside it.
    const double width = _size.width;
    const double height = _size.height;
    int white = 0;
    int black = 0;
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            const int x = std::clamp(int((width - 1) * i / 10), 0, _image.width() - 1);
            const int y = std::clamp(int((height - 1) * j / 10), 0, _image.height() - 1);
            const QColor color = _image.pixelColor(x, y).toRgb();
            if (color.redF() > 0.9 && color.greenF() > 0.9 && color.blueF() > 0.9)
                ++white;
            else if (color.redF() < 0.1 && color.greenF() < 0.1 && color.blueF() < 0.1)
                ++black;
        }
    }
    return white / 121.0 > 0.9 || black / 121.0 > 0.9;
}

int GeoImage::sizeCompare(const GeoImagePtr &other) const
{
    const double mine = GeoImageFile::geoArea(_geoBounds);
    const double theirs = other ? GeoImageFile::geoArea(other->geoBounds()) : 0;
    if (mine < theirs)
        return -1;
    if (mine > theirs)
        return 1;
    return 0;
}

CGRect GeoImage::bounds() const
{
    CGRect rect = HVScreenRectFromGeoRect(_geoBounds);
    if (!HVIsZeroGeoPoint(_geoBounds.topRight))
        rect.size = _size;
    return rect;
}

const QImage &GeoImage::bestRepresentationForDevice() const
{
    HVAssert(platform::DispatchQueue::isMainThread());
    return _image;
}

QString GeoImage::description() const
{
    const QString head = QStringLiteral("<GeoImage 0x%1>").arg(reinterpret_cast<quintptr>(this), 0, 16);
    double geoWidth = 0;
    double geoHeight = 0;
    if (HVIsValidWGSGeoPoint(_geoBounds.botLeft) && HVIsValidWGSGeoPoint(_geoBounds.topRight)) {
        geoWidth = std::fabs(_geoBounds.topRight.lon - _geoBounds.botLeft.lon);
        geoHeight = std::fabs(_geoBounds.topRight.lat - _geoBounds.botLeft.lat);
    }
    double screenWidth = 0;
    double screenHeight = 0;
    if (_geoBounds.topRight.x != 0 && _geoBounds.topRight.y != 0) {
        screenWidth = std::fabs(_geoBounds.topRight.x - _geoBounds.botLeft.x);
        screenHeight = std::fabs(_geoBounds.topRight.y - _geoBounds.botLeft.y);
    }
    return QStringLiteral("%1\n geoBounds:%2\n geoSize:%3, screenSize:%4 source:%5\n ")
        .arg(head, HVStringFromGeoRect(_geoBounds), GeoImageFile::sizeString(geoWidth, geoHeight),
             GeoImageFile::sizeString(screenWidth, screenHeight),
             _serviceIdentifier.isNull() ? QStringLiteral("(null)") : _serviceIdentifier);
}

void GeoImage::setGeoBounds(const GeoRect &geoBounds)
{
    using GeoImageFile::isSetAndInRange;
    const bool hasMove = isSetAndInRange(_geoBounds.botLeft) && isSetAndInRange(geoBounds.botLeft);
    const double moveLon = geoBounds.botLeft.lon - _geoBounds.botLeft.lon;
    const double moveLat = geoBounds.botLeft.lat - _geoBounds.botLeft.lat;
    _geoBounds = geoBounds;
    if (hasMove && isSetAndInRange(_origin)) {
        _origin.lon += moveLon;
        _origin.lat += moveLat;
    }
}

void GeoImage::setRotation(double rotation)
{
    if (rotation != 0 && HVIsZeroGeoPoint(_origin)) {
        hvdebug::fail(HV_CHECK_SITE(true), "attempt to set rotation without origin");
        return;
    }
    _rotation = rotation;
}

QByteArray GeoImage::cachedData() const
{
    const std::lock_guard<std::mutex> lock(_cachedDataMutex);
    return _cachedData;
}

void GeoImage::setCachedData(const QByteArray &data)
{
    const std::lock_guard<std::mutex> lock(_cachedDataMutex);
    _cachedData = data;
}

long GeoImage::originalDataFileType() const
{
    const std::lock_guard<std::mutex> lock(_cachedDataMutex);
    return _originalDataFileType;
}
