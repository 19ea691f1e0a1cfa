/*
 * Draws two kinds of pictures for routes: a cover with label and token on a green gradient, and
 * small maps around a check point. Both paint on an ImageCanvas, whose y axis points up, so text
 * goes through drawTextUpright to be turned back. The small maps are made by the map view itself:
 * imageForCheckPoint saves its state, moves it to the check point, has it draw into a buffer and
 * puts the state back. Finished maps are cached by check point and size until
 * clearDirectionsMapImageCache drops them.
 */
#include "MapViewRouteImages.h"

#include "MapView.h"

#include "DurationFormatter.h"
#include "GeoUtils.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "LocalizedDistanceFormatter.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "MapViewTilesServer.h"

#include "HUDSlider.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>

#include <cmath>

namespace MapViewRouteImagesFile {

// An image of the size for drawing in y-up view numbers: the painter's transform turns y up,
// and the drawing is the image's current graphics context.
struct ImageCanvas
{
    // Fractional sizes round up, so 180.2 gives 181 pixels and nothing at the edge is lost. The y
    // flip uses the rounded image height, which puts y = 0 on the lower edge.
    explicit ImageCanvas(QSizeF size)
        : image(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))), QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::transparent);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(0, image.height());
        painter.scale(1, -1);
        scope.emplace(platform::GraphicsPort{&painter, false, false});
    }
    // The graphics scope refers to the painter and the painter to the image, so they are closed in
    // that order before the image is handed out. The canvas cannot be drawn on afterwards.
    QImage finish()
    {
        scope.reset();
        painter.end();
        return image;
    }
    // The order of the members matters: they are destroyed in reverse, so an unfinished canvas
    // still drops the scope first, then the painter, then the image.
    QImage image;
    QPainter painter;
    std::optional<platform::GraphicsContext::Scope> scope;
};

// The point is the lower left corner of the text. Flipping y there makes the glyphs upright, and
// the rectangle from -height to 0 then lies above the point: text 20 high at y = 1 covers 1 to 21.
void drawTextUpright(QPainter *painter, const QString &text, CGPoint point, const QFont &font, const QColor &color,
                     double kerning = 0)
{
    painter->save();
    QFont f = font;
    if (kerning != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    painter->setFont(f);
    painter->setPen(color);
    const QSizeF size = QFontMetricsF(f).size(0, text);
    painter->translate(point.x, point.y);
    painter->scale(1, -1);
    painter->drawText(QRectF(QPointF(0, -size.height()), size), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}

QFont pixelFont(const QString &family, double size, bool bold)
{
    QFont font(family);
    // At least one pixel, since Qt does not accept a pixel size of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setBold(bold);
    return font;
}

} // namespace MapViewRouteImagesFile

using namespace MapViewRouteImagesFile;

// ---- Cover image ----

QString MapViewRouteImages::coverTokenForRoute(const std::shared_ptr<MRRoute> &route, QString *labelOut)
{
    if (!route)
        return QString();
    QString label = route->name();
    if (label.isEmpty())
        label = QStringLiteral("Route");
    if (labelOut)
        *labelOut = label;
    // The distance counts in tenths of the large unit, rounded to a whole number. With a unit
    // split of 1000, a route "Lake" of 12340 gives 123.4 and the token "L123".
    const double distance = route->distance() / HVDistanceLargeUnitSplit() * 10;
    return label.left(1) + QString::number(distance, 'f', 0);
}

// Draws on the current graphics context, so a canvas or another scope must be open; without a
// painter nothing is drawn. The letter spacing shrinks with the size: at size 30 the letters move
// one pixel closer.
void MapViewRouteImages::drawRouteLabelString(const QString &string, CGPoint point, double size)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    drawTextUpright(painter, string, point, pixelFont(QStringLiteral("DejaVu Sans"), size, false), Qt::white,
                    -size / 30.0);
}

QImage MapViewRouteImages::imageForRoute(const std::shared_ptr<MRRoute> &route, QSizeF size)
{
    if (platform::debugEnabled() && QThread::currentThread() != _view.thread())
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [[NSThread currentThread] isMainThread]");
    if (!route || size.isEmpty())
        return QImage();
    QString label;
    const QString token = coverTokenForRoute(route, &label);
    ImageCanvas canvas(size);
    const double w = size.width(), h = size.height();
    // The gradient runs from the top colour down (the kit's gradient fill).
    QLinearGradient gradient(QPointF(0, h), QPointF(0, 0));
    gradient.setColorAt(0, QColor(51, 160, 46));
    gradient.setColorAt(1, QColor(51, 240, 46));
    canvas.painter.fillRect(QRectF(0, 0, w, h), gradient);
    // Text sizes scale with the width: 18 and 64 at a width of 180, twice that at 360. The left
    // margin of 10 stays fixed.
    const double s1 = 18 * w / 180;
    const double s2 = 64 * w / 180;
    drawRouteLabelString(label, {10, h - 1.2 * s1 + 1}, s1);
    drawRouteLabelString(token, {10, 1}, s2);
    return canvas.finish();
}

// ---- Nano maps ----

QString MapViewRouteImages::keyForCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint, QSizeF size)
{
    if (!checkPoint)
        return QString();
    // The size is part of the key, so the same check point can be cached at several sizes, for
    // example with the ending "{180, 180}".
    return checkPoint->serializedObjectID()
           + QStringLiteral("{%1, %2}").arg(QString::number(size.width()), QString::number(size.height()));
}

QImage MapViewRouteImages::cachedImageForCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint, QSizeF size) const
{
    if (!checkPoint || !_cachedDirectionsMaps)
        return QImage();
    // An unknown key yields a null image, which callers take as not cached.
    return _cachedDirectionsMaps->value(keyForCheckPoint(checkPoint, size));
}

void MapViewRouteImages::clearDirectionsMapImageCache()
{
    if (!_cachedDirectionsMaps)
        return;
    _cachedDirectionsMaps.reset();
    HVTrace(QStringLiteral("mapView: clearDirectionsMapImageCache"));
}

// Borrows the live view instead of a separate one: zoom, scale, centre and selection are changed,
// the drawing is done synchronously, and everything saved is put back before the image is cached.
// A return added between saving and restoring would leave the user's map at the check point.
QImage MapViewRouteImages::imageForCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint, QSizeF size)
{
    if (platform::debugEnabled() && QThread::currentThread() != _view.thread())
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [[NSThread currentThread] isMainThread]");
    if (!checkPoint || size.isEmpty())
        return QImage();
    // Checked before the view is touched, so a repeated request costs no redraw and causes no
    // change of its state.
    if (QImage cached = cachedImageForCheckPoint(checkPoint, size); !cached.isNull())
        return cached;
    const double w = size.width(), h = size.height();

    const long savedZoom = _view.zoomLevel();
    const double savedScale = _view.settings().scale();
    const GeoPoint savedCenter = _view.centerGeoPoint();
    const GeoPoint savedLast = _view.targetGeoPoint();
    const auto savedWayPoint = _view.elementSelection().anySelectedWayPoint();

    const auto wayPoint = checkPoint->wayPoint();
    _view.primitiveSetZoomLevel(3);
    _view.flushDisplayCaches();
    _view.settings().setScale(2.0);
    const GeoPoint center = wayPoint ? wayPoint->geoPosition() : GeoPoint{};
    _view.setCenterGeoPoint(center);
    // Follows the new zoom, scale and centre, because the check point's screen position and the
    // buffer's geographic area below are both computed from this rectangle.
    _view.updateDisplayGeoRect();
    if (_view.modelController() && wayPoint)
        _view.modelController()->setSelectedWayPoint(wayPoint);
    // The tiles are loaded synchronously since the view is drawn within this same call; tiles
    // arriving later would miss the picture.
    _view.reloadLocalCachedBackgroundMapsSynchronous();
    _view.updateVisibleElements();

    const CGPoint v = wayPoint ? wayPoint->screenPositionWithCalibration(_view.displayGeoRect()) : CGPointZero;
    // Twice the wanted size, centred on the way point, so that turning leaves enough around the
    // crop. For 180 by 180 the crop's half diagonal is about 127, while the 360 square reaches at
    // least 180 from its centre in every direction.
    const CGRect buffer = CGRectMake(v.x - w, v.y - h, 2 * w, 2 * h);
    // The buffer reaches past the visible rect: the best cached tiles around the check point join
    // the background set. The joined set stays; the next reload of the layers replaces it.
    if (GeoBackgroundView::ImageLayer around = _view.localCachedBackgroundMapsSynchronousForGeoRect(
            GeoUtils::transformRect(buffer, _view.displayGeoRect()), _view.zoomLevel())) {
        GeoImageSet joined = _view.backgroundImages().value_or(GeoImageSet());
        for (const GeoImagePtr &image : around->values())
            joined.insert(image);
        _view.setBackgroundImages(joined);
    }
    QImage bufferImage;
    {
        ImageCanvas canvas(QSizeF(2 * w, 2 * h));
        // Moves the buffer's origin to the canvas origin: with the way point at (400, 300) and a
        // size of 180, the view's point (220, 120) lands on (0, 0).
        canvas.painter.translate(-buffer.origin.x, -buffer.origin.y);
        _view.setDrawingToBuffer(true);
        _view.drawRect(buffer.toQRectF());
        _view.setDrawingToBuffer(false);
        bufferImage = canvas.finish();
    }

    // Orientation: walk back until the previous sections add up to half the width in metres.
    auto q = checkPoint;
    // With a width of 180 the walk aims at 90. If the sections behind are 40 and 60 long, it
    // starts at 40, steps back one check point, reaches 100 and stops there. It also ends at the
    // route's start, however short the sum.
    double s = q->previousSection() ? q->previousSection()->distance() : 0;
    while (s < w / 2 && q->previousSection() && q->previousCheckPoint()) {
        q = q->previousCheckPoint();
        s += q->previousSection() ? q->previousSection()->distance() : 0;
    }
    if (HVUserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("MRNanoMapsRotateInDirection"))) {
        const auto arc = [&](const std::shared_ptr<MRSection> &section) {
            return section ? section->arcToBaseVectorFromWayPoint(q->wayPoint()) : 0.0;
        };
        // At the first check point there is no section behind, so the direction comes from the
        // following section, measured from its other end and hence from 180 rather than 360.
        const double angle = q->previousSection() ? 360 - arc(q->previousSection()) : 180 - arc(q->followingSection());
        // Fractions of a degree are cut off, so 269.5 turns the image by 269, and less than one
        // degree does not turn it.
        const long whole = long(std::trunc(angle));
        if (whole != 0) {
            _view.sketches().clearRotateImageCache();
            bufferImage = _view.sketches().rotateImage(bufferImage, whole);
        }
    }

    ImageCanvas result(size);
    // Image rows run downwards, so the centre crop is the same in either sense.
    result.painter.save();
    // The canvas's y flip is dropped for this copy, as the buffer is already a finished image and
    // would come out upside down. Source mode copies its pixels as they are, transparency
    // included.
    result.painter.resetTransform();
    result.painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The crop is taken from the middle of the image's actual size, so it stays centred on the way
    // point even if turning made the image larger. A 360 wide buffer gives columns 90 to 270 for a
    // width of 180.
    result.painter.drawImage(QPointF(0, 0), bufferImage,
                             QRectF(bufferImage.width() / 2.0 - w / 2, bufferImage.height() / 2.0 - h / 2, w, h));
    result.painter.restore();
    // At a width of 180 the font is 16 pixels and each band 19.2 high.
    const double f = 16 * w / 180;
    const double band = 1.2 * f;
    const QFont font = pixelFont(QStringLiteral("DejaVu Sans"), f, true);
    QString top;
    // The way point's name comes first, then the comment of the section that follows. With
    // neither, the top band is left out, while the bottom band with time and distance is always
    // drawn.
    if (wayPoint && !wayPoint->isUnnamed())
        top = wayPoint->name();
    else if (checkPoint->followingSection() && !checkPoint->followingSection()->comment().isEmpty())
        top = checkPoint->followingSection()->comment();
    if (!top.isEmpty()) {
        result.painter.fillRect(QRectF(0, h - band, w, band), _view.hudColor());
        drawTextUpright(&result.painter, top, {5, h - band + 1}, font, Qt::white);
    }
    result.painter.fillRect(QRectF(0, 0, w, band), _view.hudColor());
    const QString bottom = QStringLiteral("%1 - %2").arg(DurationFormatter::stringForSeconds(checkPoint->time()),
                                                         LocalizedDistanceFormatter::stringForDouble(checkPoint->distance()));
    drawTextUpright(&result.painter, bottom, {5, -1}, font, Qt::white);
    const QImage image = result.finish();

    _view.primitiveSetZoomLevel(savedZoom == 3 ? 4 : savedZoom);
    _view.setZoomLevel(savedZoom);
    _view.settings().setScale(savedScale);
    _view.setCenterGeoPoint(savedCenter);
    _view.setLastGeoPoint(savedLast);
    if (_view.modelController())
        _view.modelController()->setSelectedWayPoint(savedWayPoint);
    // The caches were filled at the borrowed zoom and scale, so they are emptied before the
    // visible elements are worked out for the restored state.
    _view.flushDisplayCaches();
    _view.updateVisibleElements();

    // Stored only after the view is restored: a call of clearDirectionsMapImageCache during the
    // steps above would otherwise throw the new image away. It may also have reset the map, which
    // is why it is created here if absent.
    if (!_cachedDirectionsMaps)
        _cachedDirectionsMaps.emplace();
    _cachedDirectionsMaps->insert(keyForCheckPoint(checkPoint, size), image);
    // Read back through the same lookup later requests use, so an image that came out null raises
    // an exception here instead of reaching the caller.
    const QImage stored = cachedImageForCheckPoint(checkPoint, size);
    if (stored.isNull())
        throw platform::InternalInconsistencyException(QStringLiteral("failed cachedImageForCheckPoint"));
    return stored;
}

