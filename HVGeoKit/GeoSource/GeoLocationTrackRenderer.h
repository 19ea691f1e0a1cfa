#pragma once

#include "HVGeometry.h"

#include <QImage>
#include <QRectF>

#include <memory>

class GeoLocationTrack;
class QPainter;

// Draws a location track as a red line into an image whose longer side is 400 points, without a
// map: a quick picture of the track's shape, for debugging. Longitude and latitude are measured
// in the same grid unit (360 / 2^21 degrees), so the picture keeps equal-angle proportions, with
// north up.
//
// The image is rendered in memory; nothing passes through files.
class GeoLocationTrackRenderer
{
public:
    // One grid unit in degrees.
    static constexpr double GridUnit = 360.0 / 2097152.0;
    static constexpr double LongerSide = 400;

    // A renderer for the track, then renderImage.
    static QImage imageForTrack(std::shared_ptr<const GeoLocationTrack> track);

    // A null image without a track, or for a track whose region is 0 grid units wide or high
    // (a single location, a line along a meridian or a parallel): no scale fits it.
    QImage renderImage();
    // Strokes the renderer's track into the painter, whose user space has y growing upwards
    // over the image; the rectangle is not consulted.
    void drawTrack(const GeoLocationTrack &track, const QRectF &rect, QPainter *context) const;

    const std::shared_ptr<const GeoLocationTrack> &track() const { return _track; }
    void setTrack(std::shared_ptr<const GeoLocationTrack> track) { _track = std::move(track); }
    // The corners of the track's region on the grid, and the drawing points per grid unit, of
    // the last rendering.
    CGPoint blp() const { return _blp; }
    CGPoint trp() const { return _trp; }
    double scale() const { return _scale; }

private:
    std::shared_ptr<const GeoLocationTrack> _track;
    CGPoint _blp{0, 0};
    CGPoint _trp{0, 0};
    double _scale = 0;
};
