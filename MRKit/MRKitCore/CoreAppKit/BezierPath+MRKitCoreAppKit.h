#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QVariantList>

// Path tools of the view kit: a pixel-aligned rounded rectangle, a polyline through points,
// closing a path along a rectangle's bottom or top, and a vertical two-colour gradient fill.
namespace MRKitCoreAppKit {

// The data a shading function reads: the first colour's red, green, blue and alpha, the second
// colour's, then the four differences second minus first.
using HVShadingData = double[12];
// Computes the four output components (red, green, blue, alpha) at the input t (0 to 1).
using HVShadingEvaluator = void (*)(const double *data, const double *in, double *out);
using HVShadingRelease = void (*)(void *data);

// The callbacks of a shading: version, evaluator and release function (none here).
struct HVShadingCallbacks
{
    unsigned version = 0;
    HVShadingEvaluator evaluate = nullptr;
    HVShadingRelease releaseInfo = nullptr;
};

// The linear shading: out[i] = t × difference i + first colour's component i.
void linearShadedColor(const double *data, const double *in, double *out);

// A closed rounded rectangle whose corners lie on whole numbers and whose sides run through the
// middle of pixels: the smallest integral rectangle containing the rect, moved by half a point
// and truncated to whole numbers, with arcs of the radius at its corners, starting at the
// middle of its min-y side.
QPainterPath bezierPathWithRoundedRect(const QRectF &rect, double cornerRadius);
// The open polyline through the boxed points; empty for no points. Stroke it with round caps
// and joins (HVKitAdditions::PolylineCapStyle, PolylineJoinStyle).
QPainterPath bezierPathWithPoints(const QVariantList &points);
// Lines to the rect's max-x, min-y corner and to its origin, then closes the path.
void closePathBottomForRect(QPainterPath &path, const QRectF &rect);
// Lines to the rect's max-x, max-y corner and to its min-x, max-y corner, then closes the path.
void closePathTopForRect(QPainterPath &path, const QRectF &rect);
// Fills the path in the current graphics context with a vertical gradient from the start colour
// at the min-y of its bounds to the end colour at their max-y (the linear shading).
void fillRectUsingLinearGradientWithStartColor(const QPainterPath &path, const QColor &startColor,
                                               const QColor &endColor);
// Fills the path with the shading of the callbacks over the two colours, vertically from the
// min-y of its bounds (t = 0) to their max-y (t = 1), not extended beyond either end. Qt shades
// through a QLinearGradient: the evaluator is sampled into its colour stops.
void customHorizontalFillWithCallbacks(const QPainterPath &path, const HVShadingCallbacks &callbacks,
                                       const QColor &firstColor, const QColor &secondColor);

} // namespace MRKitCoreAppKit
