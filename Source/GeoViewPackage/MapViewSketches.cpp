/*
 * Keeps what the map has already drawn so that it can be replayed. The setters store a sketch
 * under an object's address or a track's pointer, the getters look it up, and a null sketch or
 * path passed to a setter removes the entry. Way point entries hold weak references to their
 * objects, section and track entries strong ones. Sketches are tied to _sketchOffset when stored,
 * so a pan changes one point for them, while cached painter paths are moved one by one.
 * Separately, rotateImage keeps its last result until clearRotateImageCache.
 */
#include "MapViewSketches.h"

#include "GeoUtils.h"
#include "HVBezierPathSketch.h"
#include "HVDebug.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MapView.h"

#include "Platform/Foundation/Exception.h"

#include <QPainter>
#include <QThread>

#include <algorithm>

// ---- Way points and sections ----

void MapViewSketches::setSketchForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                           const std::shared_ptr<HVBezierPathSketch> &sketch)
{
    if (!wayPoint)
        return;
    // Entries of way points that are gone are dropped on the way, once the map has doubled since
    // the last sweep: a sweep on every call made a zoom, which gives every way point a new sketch,
    // quadratic in the way points.
    if (_wayPointDrawSketches.size() >= 2 * _wayPointSketchesAfterSweep) {
        // The mark starts at 64, so the first sweep comes when 128 entries are reached. If 100
        // survive, the next waits for 200; the floor of 64 keeps a small table from being swept
        // again and again.
        std::erase_if(_wayPointDrawSketches, [](const auto &entry) { return entry.second.wayPoint.expired(); });
        _wayPointSketchesAfterSweep = std::max<std::size_t>(_wayPointDrawSketches.size(), 64);
    }
    if (sketch) {
        sketch->followSharedOffset(_sketchOffset);
        // The key is a bare address, which a new way point may take once the old one is gone. The
        // weak reference stored beside it lets sketchForWayPoint ignore such a stale entry until
        // this assignment replaces it.
        _wayPointDrawSketches[wayPoint.get()] = WayPointSketch{wayPoint, sketch};
    }
    else
        _wayPointDrawSketches.erase(wayPoint.get());
}

void MapViewSketches::forgetWayPoint(const MRWayPoint *wayPoint)
{
    _wayPointDrawSketches.erase(wayPoint);
}

void MapViewSketches::setSketchForSection(const std::shared_ptr<MRSection> &section,
                                          const std::shared_ptr<HVBezierPathSketch> &sketch)
{
    if (!section)
        return;
    if (sketch) {
        sketch->followSharedOffset(_sketchOffset);
        _sectionDrawSketches.insert(section.get(), SectionSketch{section, sketch});
    }
    else
        _sectionDrawSketches.remove(section.get());
}

void MapViewSketches::forgetSection(const std::shared_ptr<MRSection> &section)
{
    // The section must not be null, since it is dereferenced here to reach its track.
    _sectionDrawSketches.remove(section.get());
    if (const auto track = section->track()) {
        _trackDrawSketches.erase(track);
        _trackDrawBezierpathes.erase(track);
    }
}

void MapViewSketches::forgetAll()
{
    _wayPointDrawSketches.clear();
    _sectionDrawSketches.clear();
    _trackDrawSketches.clear();
    _trackDrawBezierpathes.clear();
}

// ---- Tracks ----

std::shared_ptr<QPainterPath> MapViewSketches::bezierPathFromTrack(const std::shared_ptr<MRTrack> &track)
{
    if (!track || track->isEmpty())
        return nullptr;
    const QList<CGPoint> points =
        GeoUtils::compressPoints(track->screenPointsWithCalibration(_view.displayGeoRect()), 0.5);
    // One point makes no line, so an older path of the track is dropped too instead of being found
    // later by cachedBezierPathForTrack.
    if (points.size() <= 1) {
        _trackDrawBezierpathes.erase(track);
        return nullptr;
    }
    auto path = std::make_shared<QPainterPath>(points.first().toQPointF());
    path->reserve(int(points.size()));
    for (qsizetype i = 1; i < points.size(); ++i)
        path->lineTo(points[i].toQPointF());
    _trackDrawBezierpathes[track] = path;
    return _trackDrawBezierpathes[track];
}

std::shared_ptr<QPainterPath> MapViewSketches::cachedBezierPathForTrack(const std::shared_ptr<MRTrack> &track) const
{
    // A lookup with find adds no entry for an unknown track, as operator[] would.
    const auto found = _trackDrawBezierpathes.find(track);
    return found == _trackDrawBezierpathes.end() ? nullptr : found->second;
}

void MapViewSketches::setCachedBezierPath(const std::shared_ptr<QPainterPath> &path, const std::shared_ptr<MRTrack> &track)
{
    if (!track)
        return;
    if (path)
        _trackDrawBezierpathes[track] = path;
    else
        _trackDrawBezierpathes.erase(track);
}

std::shared_ptr<HVBezierPathSketch> MapViewSketches::sketchPathForTrack(const std::shared_ptr<MRTrack> &track,
                                                                        unsigned long attributes, const QColor &color)
{
    // The path is made anew on each call, even when the sketch below is reused, so the cached path
    // follows the current calibration.
    const auto path = bezierPathFromTrack(track);
    if (!path)
        return nullptr;
    const QString signature =
        QStringLiteral("%1-%2-%2").arg(attributes).arg(color.name(QColor::HexArgb));
    // A kept sketch is reused while attributes and colour, alpha included, are unchanged;
    // otherwise a new one takes its place.
    const auto found = _trackDrawSketches.find(track);
    if (found != _trackDrawSketches.end() && found->second && found->second->hasSignature(signature))
        return found->second;
    auto sketch = _view.painter().sectionSketchPath(path, attributes, color, color);
    if (sketch) {
        sketch->setSignature(signature);
        sketch->followSharedOffset(_sketchOffset);
        _trackDrawSketches[track] = sketch;
    }
    return sketch;
}

void MapViewSketches::updateCachedPathsWithOffset(QPointF delta)
{
    // Painter paths hold screen points of their own, so each has to be shifted itself.
    for (auto &[track, path] : _trackDrawBezierpathes)
        if (path)
            path->translate(delta);
    // The sketches of the three tables follow the one shared offset: moving thousands of them
    // one by one took a good part of a pan frame.
    *_sketchOffset += delta;
}

// ---- Turned images ----

QImage MapViewSketches::rotateImage(const QImage &image, long angle)
{
    if (platform::debugEnabled() && QThread::currentThread() != _view.thread())
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [[NSThread currentThread] isMainThread]");
    if (angle == 0)
        return image;
    if (!_cachedRotatedImage.isNull() && _cachedRotatedImageOriginal.cacheKey() == image.cacheKey())
        return _cachedRotatedImage;
    const bool swap = angle == 90 || angle == -90;
    // A quarter turn exchanges the sides: 300 by 200 becomes 200 by 300.
    const QSize size = swap ? image.size().transposed() : image.size();
    QImage rotated(size, QImage::Format_ARGB32_Premultiplied);
    rotated.fill(Qt::transparent);
    {
        // The painter lives in this block so that it has finished with the image before the image
        // is copied into the cache.
        QPainter painter(&rotated);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // With the origin at the target's centre and the image drawn from minus half its size, the
        // turn goes about the middle.
        painter.translate(size.width() / 2.0, size.height() / 2.0);
        // Image rows run downwards, so a clockwise turn is a positive angle here.
        painter.rotate(double(angle));
        painter.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
    }
    _cachedRotatedImage = rotated;
    _cachedRotatedImageOriginal = image;
    return rotated;
}

void MapViewSketches::clearRotateImageCache()
{
    _cachedRotatedImage = QImage();
    _cachedRotatedImageOriginal = QImage();
}
