/*
 * Converts a diary picture between QImage and the PNG bytes stored under one key, and dates new
 * annotations on insertion. Writing shrinks the picture before encoding, so reading only has to
 * decode; a picture that is null or cannot be encoded leaves the stored value empty.
 */
#include "ASAnnotation.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>

namespace {

const QString ImageDataKey = QStringLiteral("imageData");

const auto aSAnnotationRegistration = platform::ClassRegistration<ASAnnotation, ActivityStoreObject>(QStringLiteral("ASAnnotation"));

} // namespace

QImage ASAnnotation::image() const
{
    const QVariant data = valueForKey(ImageDataKey);
    if (platform::isNilOrNull(data))
        return {};
    return QImage::fromData(data.toByteArray());
}

void ASAnnotation::setImage(const QImage &image)
{
    if (image.isNull()) {
        setValueForKey(QVariant(), ImageDataKey);
        return;
    }
    QImage picture = image;
    const int width = image.width();
    const int height = image.height();
    // One factor for both sides, so that a tall picture shrinks to 500 high instead of growing
    // to 500 wide.
    if (width > MaximumImageSide || height > MaximumImageSide) {
        // The smaller ratio wins, so that both sides fit: 1000 × 2000 gives min(0.5, 0.25) = 0.25
        // and a 250 × 500 picture.
        const double scale = std::min(double(MaximumImageSide) / width, double(MaximumImageSide) / height);
        // The lower bound of 1 keeps very thin pictures: 5000 × 3 scales by 0.1, and a height of
        // 0.3 would round to 0, an empty image.
        picture = image.scaled(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        setValueForKey(QVariant(), ImageDataKey);
        return;
    }
    setValueForKey(png, ImageDataKey);
}

void ASAnnotation::awakeFromInsert()
{
    ActivityStoreObject::awakeFromInsert();
    setValueForKey(QVariant::fromValue(platform::Date::now()), QStringLiteral("date"));
}
