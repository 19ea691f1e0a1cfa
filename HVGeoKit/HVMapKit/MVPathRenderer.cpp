/*
 * Strokes a path on the map with a pale underlay, coloured stretches where the track climbs, and a
 * dark band over the selected range. Its state is read and changed on a private serial queue, and
 * drawing runs there as well. Drawing first makes sure that the stroke renderers fit the zoom
 * scale, rebuilding them from the cached point path when needed, then strokes them from bottom to
 * top. Setters drop just the caches their value affects.
 */
#include "MVPathRenderer.h"

#include "GeoLocationTrackPoint.h"
#include "HVCollectionValues.h"
#include "HVDebug.h"

#include "Platform/MapKit/RoadWidth.h"

#include <QPainter>

#include <cmath>

namespace {

bool isNoValue(double value)
{
    // Compared with a tolerance, since altitudes are floating point values that may not match the
    // marker exactly.
    return std::fabs(value - HVMissingValue) < 1e-5;
}

} // namespace

MVPathRenderer::MVPathRenderer(std::shared_ptr<platform::PolylineOverlay> polyline)
    : platform::PolylineRenderer(std::move(polyline))
    , _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("MVPathRenderer.privateQueue")))
    , _selectionRange(std::make_shared<HVFloatRange>())
{
}

const QList<QColor> &MVPathRenderer::ascentColors()
{
    static const QList<QColor> colors = [] {
        QList<QColor> made;
        // Green falls by one eleventh per step while red stays full: index 0 is yellow, index 2
        // has green at about 0.82 and index 10 about 0.09.
        for (std::size_t i = 0; i < ascentColorCount; ++i)
            made.append(QColor::fromRgbF(1.0f, float(1.0 - double(i) / 11.0), 0.0f, 1.0f));
        return made;
    }();
    return colors;
}

void MVPathRenderer::ensureOnQueue() const
{
    if (!_dispatchQueue->isCurrentDispatchQueue())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_dispatchQueue.isCurrentDispatchQueue")));
}

void MVPathRenderer::synchonized(const std::function<void()> &block)
{
    // Blocks nest: drawing, for example, calls ensurePointPathRendererForZoomScale, which calls
    // pointPath. The queue must therefore run a block in place when it is already current, or
    // these calls would deadlock.
    if (block)
        _dispatchQueue->synchronouslyDispatchBlock(block);
}

std::shared_ptr<HVFloatRange> MVPathRenderer::selectionRange()
{
    return _dispatchQueue->synchronouslyRead([&] { return _selectionRange; });
}

void MVPathRenderer::setSelectionRange(const std::shared_ptr<HVFloatRange> &selectionRange)
{
    synchonized([&] {
        // Null stands for a default range, so _selectionRange itself never becomes null and
        // clearing twice counts as no change.
        const auto range = selectionRange ? selectionRange : std::make_shared<HVFloatRange>();
        if (range == _selectionRange || range->isEqual(_selectionRange.get()))
            return;
        if (range->maxValue() > 1.0)
            HVDebugBreak(hvdebug::comparisonText("selectionRange.maxValue", "<=", "1.0", (long long)range->maxValue(), 1));
        // A fresh copy is stored, so later changes to the caller's range object do not reach the
        // renderer without its caches being reset.
        _selectionRange = std::make_shared<HVFloatRange>(range->location(), range->length());
        _selectionPath.reset();
        // The flag is cleared along with the path because a null path is also a valid cached
        // result.
        _hasSelectionPath = false;
        invalidatePath();
        setNeedsDisplay();
    });
}

bool MVPathRenderer::highlighted()
{
    return _dispatchQueue->synchronouslyRead([&] { return _highlighted; });
}

void MVPathRenderer::setHighlighted(bool highlighted)
{
    synchonized([&] {
        if (_highlighted == highlighted)
            return;
        // Highlighting only alters which layers are stroked and how opaque they are, so the built
        // renderers can stay.
        _highlighted = highlighted;
        invalidatePath();
        setNeedsDisplay();
    });
}

bool MVPathRenderer::displayGradientsOverlay()
{
    return _dispatchQueue->synchronouslyRead([&] { return _displayGradientsOverlay; });
}

void MVPathRenderer::setDisplayGradientsOverlay(bool display)
{
    synchonized([&] {
        if (_displayGradientsOverlay == display)
            return;
        _displayGradientsOverlay = display;
        // The climbing stretches are made together with the stroke renderers, so switching them on
        // or off needs a rebuild and not just a redraw.
        invalidatePointPathRenderer();
    });
}

GeoLocationTrackPtr MVPathRenderer::track()
{
    return _dispatchQueue->synchronouslyRead([&] { return _track; });
}

void MVPathRenderer::setTrack(const GeoLocationTrackPtr &track)
{
    // The renderer keeps its own copy, so edits to the caller's track do not show up during
    // drawing.
    synchonized([&] { _track = track ? track->copy() : nullptr; });
}

std::uint64_t MVPathRenderer::pathType()
{
    return _dispatchQueue->synchronouslyRead([&] { return _pathType; });
}

void MVPathRenderer::setPathType(std::uint64_t pathType)
{
    synchonized([&] { _pathType = pathType; });
}

double MVPathRenderer::pathWidthForZoomScale(double zoomScale)
{
    return platform::roadWidthAtZoomScale(zoomScale) * 1.5;
}

std::shared_ptr<HVCGPointPath> MVPathRenderer::pointPath()
{
    return _dispatchQueue->synchronouslyRead([&] {
        if (_pointPath)
            return _pointPath;
        // The track is preferred over the polyline, because its locations can be linked to the
        // path's points by index.
        if (_track) {
            const auto &locations = _track->locations();
            _pointPath = HVCGPointPath::pointPathWithCapacity(std::size_t(locations.size()));
            for (qsizetype i = 0; i < locations.size(); ++i) {
                const QPointF point = pointForMapPoint(platform::mapPointForCoordinate(locations[i].coordinate()));
                // The source index is stored with the point, since appendPoint may refuse one and
                // the two counts then drift apart. If location 5 is refused, location 6 becomes
                // point 5 and carries the number 6.
                if (_pointPath->appendPoint(CGPoint{point.x(), point.y()}))
                    _pointPath->setUserInfo(std::uint64_t(i), _pointPath->count() - 1);
            }
        } else {
            const auto &points = polyline().points();
            _pointPath = HVCGPointPath::pointPathWithCapacity(points.size());
            for (const platform::MapPoint &mapPoint : points) {
                const QPointF point = pointForMapPoint(mapPoint);
                _pointPath->appendPoint(CGPoint{point.x(), point.y()});
            }
        }
        return _pointPath;
    });
}

std::shared_ptr<HVCGPointPath> MVPathRenderer::selectionPath()
{
    return _dispatchQueue->synchronouslyRead([&] {
        if (_hasSelectionPath)
            return _selectionPath;
        // Set before the work, so that an empty selection is remembered as a null path and not
        // worked out again on each drawing.
        _hasSelectionPath = true;
        _selectionPath.reset();
        if (_selectionRange && !_selectionRange->isEmpty() && _selectionRange->length() > 0) {
            // The selection is cut from the full path, not the simplified one, so it does not
            // depend on the zoom scale and survives a zoom change.
            if (auto path = pointPath())
                _selectionPath = path->subPointPathWithRange(*_selectionRange);
        }
        return _selectionPath;
    });
}

void MVPathRenderer::ensurePointPathRendererForZoomScale(double zoomScale)
{
    synchonized([&] {
        ascentColors();
        // The scale is compared exactly; any difference changes the line width, and with it the
        // simplification and the stroke widths.
        if (_pointPathRenderer && _pointPathRendererZoomScale == zoomScale)
            return;
        const double w = pathWidthForZoomScale(zoomScale);
        _pointPathRendererZoomScale = zoomScale;
        ++_buildCount;
        const std::shared_ptr<HVCGPointPath> path = pointPath();
        // Detail finer than a quarter of the line width is dropped. With a width of 8 the accuracy
        // is 2, so zooming out leaves fewer points to stroke.
        std::shared_ptr<HVCGPointPath> simplified = path ? path->pointPathByCompressingPathWithAccuracy(0.25 * w) : nullptr;
        if (!simplified)
            simplified = HVCGPointPath::pointPath();
        _underlayPathRenderer = HVCGPointPathRenderer::initWithPointPath(simplified);
        // Half a width wider than the path, which leaves a quarter showing on either side: for a
        // width of 8 the underlay is 12, with a margin of 2.
        _underlayPathRenderer->setStrokeWidth(w + 2 * 0.25 * w);
        if (!(w > 0))
            HVDebugBreak(QStringLiteral("%1 > %2 (%3 > %4)").arg(QStringLiteral("pathWidth"), QStringLiteral("0")).arg((long long)w).arg(0));
        _pointPathRenderer = HVCGPointPathRenderer::initWithPointPath(simplified);
        _pointPathRenderer->setStrokeWidth(w);

        const double d = _track ? _track->distance() : 0;
        if (!(_track && d < AscentTrackLimit && _displayGradientsOverlay))
            return;
        _gradientPathRenderers.clear();
        _gradientColorIndexes.clear();
        // The ranges below are fractions of the distance, so a zero length must not get past here.
        if (!(d > 0))
            return;
        for (double s = 0;; ) {
            const double e = s + AscentStretch;
            // The last stretch is cut at the end of the track. A track of 2.5 stretches gives two
            // full pieces and a half one; one of exactly 2 stops after the second, as d is then no
            // longer greater than e.
            const double end = std::min(e, d);
            const double a1 = p_smoothedAltitudeForTrackPointAtDistance(s);
            const double a2 = p_smoothedAltitudeForTrackPointAtDistance(end);
            // A missing altitude at either end would give a meaningless slope, and a stretch of
            // almost no length would divide by nearly zero.
            const bool skip = isNoValue(a1) || std::fabs(end - s) < 1e-5 || isNoValue(a2) || isNoValue(a2 - a1)
                              || isNoValue(end - s);
            if (!skip) {
                const double slope = (a2 - a1) / (end - s);
                // Only climbs steeper than 5 percent are coloured; level and falling stretches
                // keep the plain line.
                if (slope > 0.05) {
                    // Start and length are given as shares of the whole track, so they can be
                    // applied to the simplified path whatever its units.
                    const HVFloatRange range(s / d, (end - s) / d);
                    const std::shared_ptr<HVCGPointPath> piece = simplified->subPointPathWithRange(range);
                    // Pieces shorter than the line is wide are left out, so zooming out thins the
                    // coloured stretches.
                    if (piece && piece->count() >= 2 && piece->length() >= w) {
                        // The scale is full at a slope of 0.35. A slope of 0.10 gives 0.29 of it
                        // and index 2, while anything from 0.35 up gives index 10.
                        std::size_t index = std::size_t(std::floor(std::min(1.0, slope / 0.35) * 10));
                        if (index >= ascentColorCount) {
                            HVDebugBreak(hvdebug::comparisonText("colorIndex", "<", "ascentColorCount", (long long)index,
                                                                 (long long)ascentColorCount));
                            index = ascentColorCount - 1;
                        }
                        auto segment = HVCGPointPathRenderer::initWithPointPath(piece);
                        segment->setStrokeColor(ascentColors()[qsizetype(index)]);
                        // Narrower than the path by a quarter width on each side, so the path's
                        // own colour frames the stretch: 4 inside 8.
                        segment->setStrokeWidth(w - 2 * 0.25 * w);
                        segment->setLineCap(0);
                        _gradientPathRenderers.append(segment);
                        _gradientColorIndexes.append(index);
                    }
                }
            }
            s = e;
            if (!(d > e))
                break;
        }
    });
}

void MVPathRenderer::invalidatePointPathRenderer()
{
    synchonized([&] {
        // A null renderer is what forces the next ensurePointPathRendererForZoomScale to rebuild,
        // even at an unchanged scale. The underlay is replaced in that same build, and the point
        // path stays cached.
        _pointPathRenderer.reset();
        _gradientPathRenderers.clear();
        _gradientColorIndexes.clear();
        invalidatePath();
    });
    setNeedsDisplay();
}

double MVPathRenderer::p_smoothedAltitudeForTrackPointAtDistance(double distance)
{
    ensureOnQueue();
    if (!_track)
        return HVMissingValue;
    const GeoLocationTrackPointPtr point = _track->trackPointAtDistance(distance);
    if (!point)
        return HVMissingValue;
    return p_smoothedAltitudeForTrackPoint(*point);
}

// Averages the altitudes at the point itself and 30 before and after it along the track, which
// evens out jumps that would otherwise show as false slopes. Missing altitudes are left out: 100,
// missing and 104 give 102. Must run on the queue.
double MVPathRenderer::p_smoothedAltitudeForTrackPoint(const GeoLocationTrackPoint &trackPoint)
{
    ensureOnQueue();
    if (!_track)
        return HVMissingValue;
    const double p = trackPoint.distance();
    const double d = _track->distance();
    double sum = 0;
    int count = 0;
    auto add = [&](double altitude) {
        if (!isNoValue(altitude)) {
            sum += altitude;
            ++count;
        }
    };
    // The neighbours are clamped to the ends of the track. For a point at 10 on a track of 500
    // they lie at 0 and 40.
    if (const auto lower = _track->trackPointAtDistance(std::max(p - 30, 0.0)))
        add(lower->altitude());
    if (const auto upper = _track->trackPointAtDistance(std::min(d, p + 30)))
        add(upper->altitude());
    add(trackPoint.altitude());
    // With no usable altitude the missing value is returned, which also avoids dividing by zero.
    return count ? sum / count : HVMissingValue;
}

void MVPathRenderer::strokeRenderer(const std::shared_ptr<HVCGPointPathRenderer> &renderer, QPainter &context) const
{
    if (renderer)
        renderer->strokeInContext(&context);
}

// The rectangle is ignored and the whole path is stroked. The queue is held throughout, so setters
// on other threads wait until the drawing is done.
void MVPathRenderer::drawMapRect(const platform::MapRect &, double zoomScale, QPainter &context)
{
    synchonized([&] {
        ensurePointPathRendererForZoomScale(zoomScale);
        const double w = pathWidthForZoomScale(zoomScale);
        // Path type 6 and highlighted paths lose the underlay and the climbing colours, and their
        // line is drawn at 0.3 opacity.
        const bool plain = _pathType != 6 && !_highlighted;
        if (_pathType == 4)
            setAlpha(0.5);
        context.save();
        context.setRenderHint(QPainter::Antialiasing);
        if (plain && _underlayPathRenderer) {
            _underlayPathRenderer->setStrokeColor(QColor::fromRgbF(1, 1, 1, 0.8f));
            strokeRenderer(_underlayPathRenderer, context);
        }
        if (_pointPathRenderer) {
            QColor colour = strokeColor();
            colour.setAlphaF(plain ? 1.0f : 0.3f);
            _pointPathRenderer->setStrokeColor(colour);
            strokeRenderer(_pointPathRenderer, context);
        }
        if (plain) {
            for (const auto &segment : std::as_const(_gradientPathRenderers))
                strokeRenderer(segment, context);
        }
        if (const std::shared_ptr<HVCGPointPath> selection = selectionPath()) {
            // Built anew for each drawing, since only the selection's path is cached and its width
            // follows the zoom scale: 10.4 for a path width of 8.
            auto renderer = HVCGPointPathRenderer::initWithPointPath(selection);
            renderer->setStrokeWidth(1.3 * w);
            renderer->setStrokeColor(QColor::fromRgbF(0, 0, 0, 0.5f));
            renderer->setLineCap(1);
            strokeRenderer(renderer, context);
        }
        context.restore();
    });
}

double MVPathRenderer::pointPathRendererZoomScale()
{
    return _dispatchQueue->synchronouslyRead([&] { return _pointPathRendererZoomScale; });
}

QList<std::size_t> MVPathRenderer::ascentColorIndexes()
{
    // One index per climbing stretch, in the same order as the stretches' renderers; the list is
    // copied on the queue.
    return _dispatchQueue->synchronouslyRead([&] { return _gradientColorIndexes; });
}

int MVPathRenderer::pointPathRendererBuildCount()
{
    // Counts real builds; a call that finds a renderer for the same zoom scale does not raise it.
    return _dispatchQueue->synchronouslyRead([&] { return _buildCount; });
}
