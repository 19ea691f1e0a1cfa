/*
 * Fits a track's region onto an integer grid, derives one scale for both axes and strokes the
 * points as a single path into a transparent image. The rendering stores the grid corner and the
 * scale in members, and the drawing step reads them back to place each point. Drawing into another
 * painter therefore depends on an earlier successful rendering: with the scale at 0, every point
 * lands on the origin.
 */
#include "GeoLocationTrackRenderer.h"

#include "Color+UXLabelColor.h"
#include "GeoLocationTrack.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// The tile projection's latitude limit and the antimeridian bound the drawn region.
constexpr double RendererLatitudeLimit = 85.051125;
constexpr double RendererLongitudeLimit = 180;

} // namespace

QImage GeoLocationTrackRenderer::imageForTrack(std::shared_ptr<const GeoLocationTrack> track)
{
    GeoLocationTrackRenderer renderer;
    renderer.setTrack(std::move(track));
    return renderer.renderImage();
}

QImage GeoLocationTrackRenderer::renderImage()
{
    // Returning here leaves the corners and scale of the previous rendering in place.
    if (!_track || _track->isEmpty())
        return {};
    const GeoLocationRegion region = _track->region();
    const double south = std::clamp(region.center.latitude - region.span.latitudeDelta / 2, -RendererLatitudeLimit,
                                    RendererLatitudeLimit);
    const double north = std::clamp(region.center.latitude + region.span.latitudeDelta / 2, -RendererLatitudeLimit,
                                    RendererLatitudeLimit);
    const double west = std::clamp(region.center.longitude - region.span.longitudeDelta / 2, -RendererLongitudeLimit,
                                   RendererLongitudeLimit);
    const double east = std::clamp(region.center.longitude + region.span.longitudeDelta / 2, -RendererLongitudeLimit,
                                   RendererLongitudeLimit);
    // std::round takes halves away from zero.
    _blp = {std::round(west / GridUnit), std::round(south / GridUnit)};
    _trp = {std::round(east / GridUnit), std::round(north / GridUnit)};
    const double width = _trp.x - _blp.x;
    const double height = _trp.y - _blp.y;
    // Written as negated comparisons so that a NaN extent is turned away too, before the division
    // below.
    if (!(width > 0) || !(height > 0)) {
        _scale = 0;
        return {};
    }
    // A region of 200 by 100 units gets scale 2 and an image of 400 by 200.
    _scale = LongerSide / std::max(width, height);

    QImage image(QSize(int(std::lround(width * _scale)), int(std::lround(height * _scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // A very thin region ends here: 1000 by 1 units gives scale 0.4, and the height rounds to 0.
    if (image.isNull())
        return {};
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is y-up, as the image's own coordinate space is.
    painter.translate(0, image.height());
    painter.scale(1, -1);
    drawTrack(*_track, QRectF(0, 0, image.width(), image.height()), &painter);
    painter.end();
    return image;
}

void GeoLocationTrackRenderer::drawTrack(const GeoLocationTrack &track, const QRectF &, QPainter *context) const
{
    if (!context)
        return;
    QColor color = UXLabelColor::labelColorNormalWithIndex(2);
    color.setAlphaF(0.5f);
    QPainterPath line;
    bool first = true;
    for (const GeoLocationTrackPointPtr &point : track.trackPoints()) {
        const CLLocationCoordinate2D coordinate = point->location().coordinate();
        // Rounded to the grid just as the corners are, so a point on the region's west or south
        // edge falls exactly on 0.
        const QPointF at((std::round(coordinate.longitude / GridUnit) - _blp.x) * _scale,
                         (std::round(coordinate.latitude / GridUnit) - _blp.y) * _scale);
        if (first)
            line.moveTo(at);
        else
            line.lineTo(at);
        first = false;
    }
    QPen pen(color, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    // Keeps the caller's pen and brush unchanged.
    context->save();
    context->setPen(pen);
    context->setBrush(Qt::NoBrush);
    context->drawPath(line);
    context->restore();
}
