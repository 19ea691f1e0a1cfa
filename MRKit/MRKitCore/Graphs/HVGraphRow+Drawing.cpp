/*
 * Draws a graph row, either straight into the rows view or into a cached image, and supplies the
 * sample for the legend and the text labels. drawInRect chooses by row type which paths to fetch
 * and how to fill and stroke them; updateLayer renders the image through drawLayer, which repeats
 * the look for the two types that use a layer. Some helpers take a context while others draw into
 * the current painter, so callers of the latter must have a CurrentPainterScope in force. View
 * coordinates run upwards, and sizes passed through scaled() follow the row's scale while bare
 * numbers stay fixed.
 */
#include "HVGraphRow.h"

#include "HVGraphColumns.h"
#include "HVGraphGrid.h"

#include "HVCGFunctions.h"
#include "HVCGGeometry.h"
#include "HVCGPointPath.h"
#include "HVDebug.h"
#include "HVDisposing.h"
#include "HVShape.h"
#include "HVViewStyle.h"
#include "UXTextFrame.h"
#include "UXGraphicsContext.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace HVGraphRowDrawing {

// Makes the context's painter the current one for drawing operations that draw into "the current
// graphics context" (point markers, the legend swatch).
struct CurrentPainterScope
{
    // Must be held in a named local for as long as the drawing lasts; a temporary would be gone
    // before the first stroke. A null context gives a null painter, which the helpers here check
    // for.
    explicit CurrentPainterScope(UXGraphicsContext *context)
        : scope(platform::GraphicsContext::graphicsContextWithCGContext(context ? context->ctx() : nullptr,
                                                                         context ? context->isFlipped() : false))
    {
    }
    platform::GraphicsContext::Scope scope;
};

QPainter *currentPainter()
{
    return platform::GraphicsContext::current().painter;
}

void strokePath(QPainter *painter, const HVCGPointPath &path, const QColor &color, double width,
                Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin,
                const QList<qreal> &dashes = {})
{
    if (!painter || path.count() == 0)
        return;
    painter->save();
    painter->setPen(HVGraphRow::strokePen(color, width, cap, join, dashes));
    painter->setBrush(Qt::NoBrush);
    const std::size_t count = path.count();
    // Dashed lines stay whole because the pattern would start anew at each run. Paths with hidden
    // points do too, as the runs below take points by index and would draw straight through them.
    if (count <= 512 || !dashes.isEmpty() || path.hiddenCount() > 0) {
        painter->drawPath(path.CGPath());
    } else {
        // A wide pen's outline is filled as one polygon; for a long, dense line that polygon
        // crosses itself everywhere and its filling grows much faster than the line. Short runs
        // that share their end points draw the same pixels in time that grows with the length.
        constexpr std::size_t run = 16;
        std::vector<QPointF> points(run + 1);
        // Each run starts on the point where the last one ended, so the line has no gaps: 513
        // points give 32 runs of 17 points. The last run may be shorter, which is why the count
        // passed on is end - start + 1.
        for (std::size_t start = 0; start + 1 < count; start += run) {
            const std::size_t end = std::min(count - 1, start + run);
            for (std::size_t i = start; i <= end; ++i)
                points[i - start] = path.pointAtIndex(i).toQPointF();
            painter->drawPolyline(points.data(), int(end - start + 1));
        }
    }
    painter->restore();
}

void fillPath(QPainter *painter, const HVCGPointPath &path, const QColor &color)
{
    if (painter && path.count() > 0)
        path.fillInContext(painter, color);
}

void fillRect(QPainter *painter, const CGRect &rect, const QColor &color)
{
    // A null rectangle has no usable coordinates, so it is dropped before standardizing, which
    // turns negative sizes into positive ones.
    if (!painter || CGRectIsNull(rect))
        return;
    painter->fillRect(CGRectStandardize(rect).toQRectF(), color);
}

// Replaces the colour's alpha and does not multiply it, so a row colour that is already
// translucent ends up at exactly this value.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace HVGraphRowDrawing

QPen HVGraphRow::strokePen(const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join,
                           const QList<qreal> &dashes)
{
    QPen pen(color, width, Qt::SolidLine, cap, join);
    if (!dashes.isEmpty()) {
        // Qt counts dashes in line widths; the platform counts them in points.
        QList<qreal> pattern;
        // With a width of 0.5 the dashes {1, 3} become {2, 6}, which Qt multiplies by the width
        // again to give 1 and 3 points. A width of 0 cannot be divided by, so the lengths are then
        // passed on unchanged.
        for (qreal dash : dashes)
            pattern.append(width > 0 ? dash / width : dash);
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    return pen;
}

// ---- Layer ----

bool HVGraphRow::usesLayer() const
{
    return _type == HVGraphRowTypeLineSolid || _type == HVGraphRowTypeVerticalGridMarkers;
}

// An empty rectangle has nothing to render, so a row without an area does not ask for an image.
bool HVGraphRow::needsUpdateLayer() const
{
    return !_layer.hasImage() && !CGRectIsEmpty(drawRect());
}

// Expects needsUpdateLayer to have been true and reports a call made without need. An empty
// rectangle then ends the call, whereas an image that already exists is rendered again.
void HVGraphRow::updateLayer()
{
    const CGRect rect = drawRect();
    if (_layer.hasImage() || CGRectIsEmpty(rect))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[self needsUpdateLayer]")));
    if (CGRectIsEmpty(rect))
        return;
    // The graph view's scale comes first, then the pixel ratio of the rows view, then 1. The test
    // is written as !(ratio > 0) so that a NaN falls through to the next choice as well.
    double ratio = _graphView ? _graphView->uiScale() : 0;
    if (!(ratio > 0) && _graphRowsView)
        ratio = _graphRowsView->devicePixelRatioF();
    _layer.render(rect, ratio > 0 ? ratio : 1.0, [this](QPainter *painter) { drawLayer(painter); });
}

void HVGraphRow::invalidateLayer()
{
    _layer.invalidate();
}

void HVGraphRow::removeLayer()
{
    _layer.clear();
}

void HVGraphRow::drawLayer(QPainter *painter)
{
    HVDisposingSynchronized(this, [this, painter] {
        const auto context = UXGraphicsContext::initWithCGContext(painter, nullptr, true);
        if (_type == HVGraphRowTypeLineSolid) {
            const auto line = pointPathForLine();
            // Leaves just the lambda; without a line the fill is not drawn either.
            if (!line)
                return;
            const auto solid = pointPathForLineSolid();
            if (!context->ctx())
                HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("ctx")));
            // The fill goes first so that the line lies on top of it.
            if (solid)
                HVGraphRowDrawing::fillPath(painter, *solid, secondaryColor());
            HVGraphRowDrawing::strokePath(painter, *line, primaryColor(), scaled(1.5));
        } else if (_type == HVGraphRowTypeVerticalGridMarkers) {
            // The marker labels are drawn by a call that takes no painter, so the layer's painter
            // has to be the current one here. Passing the layer selects that way of drawing the
            // labels.
            HVGraphRowDrawing::CurrentPainterScope current(context.get());
            drawVerticalGridMarkersInContext(context.get(), &_layer);
        }
    });
}

bool HVGraphRow::drawLayerImageInContext(QPainter *painter) const
{
    return _layer.drawInContext(painter);
}

// ---- Drawing into the rows view ----

void HVGraphRow::drawInRect(const CGRect &dirtyRect, UXGraphicsContext *context)
{
    // Rows outside the dirty rectangle stop here, before any path is asked for.
    if (!context || !context->ctx() || !CGRectIntersectsRect(dirtyRect, drawRect()))
        return;
    QPainter *painter = context->ctx();
    // Point lines, their dots and the markers below draw into the current painter and not into the
    // one passed along.
    HVGraphRowDrawing::CurrentPainterScope current(context);
    switch (_type) {
    case HVGraphRowTypeLine:
        if (const auto line = pointPathForLine())
            HVGraphRowDrawing::strokePath(painter, *line, primaryColor(), scaled(1.5));
        break;
    case HVGraphRowTypeLineSolid:
        if (const auto line = pointPathForLine()) {
            if (const auto solid = pointPathForLineSolid())
                HVGraphRowDrawing::fillPath(painter, *solid, secondaryColor());
            HVGraphRowDrawing::strokePath(painter, *line, primaryColor(), scaled(1.5));
        }
        break;
    case HVGraphRowTypePointLine:
        drawPointLineWithPath(pointPathForLine());
        break;
    case HVGraphRowTypeTrend: {
        const auto trend = pointPathForTrend();
        const auto band = pointPathForIntervalExtent();
        // The trend needs both paths: if the band is missing, the trend line is left out too. The
        // band goes first, so the line and its dots stay on top.
        if (trend && band) {
            HVGraphRowDrawing::fillPath(painter, *band, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.05f));
            HVGraphRowDrawing::strokePath(painter, *band, primaryColor(), 0.5, Qt::FlatCap, Qt::MiterJoin, {1, 3});
            drawPointLineWithPath(trend);
        }
        break;
    }
    case HVGraphRowTypeVerticalRange:
        if (const auto range = pointPathForVerticalRange()) {
            // The faint fill covers the bounds of the range path, while the stroke below follows
            // the path itself.
            HVGraphRowDrawing::fillRect(painter, range->bounds(), HVGraphRowDrawing::withAlpha(primaryColor(), 0.05));
            HVGraphRowDrawing::strokePath(painter, *range, primaryColor(), 0.25, Qt::FlatCap, Qt::MiterJoin);
        }
        break;
    case HVGraphRowTypeVerticalGrid:
        drawVerticalGridInContext(context);
        break;
    case HVGraphRowTypeVerticalGridMarkers:
        // Without a context the ticks go to the current painter, and without a layer the labels go
        // through the shared text frame.
        drawVerticalGridMarkersInContext(nullptr, nullptr);
        break;
    case HVGraphRowTypeHorizontalGrid:
        drawHorizontalGridInContext(context);
        break;
    case HVGraphRowTypeSelection:
        if (const auto selection = pointPathForSelection()) {
            HVGraphRowDrawing::fillRect(painter, selection->bounds(), secondaryColor());
            HVViewStyle *style = viewStyle();
            // Black is the fallback for a row without a style. Otherwise the frame colour shows
            // whether the graph view has the keyboard focus; a row without a graph view counts as
            // unfocused.
            QColor color = Qt::black;
            if (style) {
                color = _graphView && _graphView->isFirstResponder() ? style->alternateSelectedControlFrameColor()
                                                                     : style->disabledControlTextColor();
            }
            HVGraphRowDrawing::strokePath(painter, *selection, color, scaled(3.5));
        }
        break;
    default:
        break;
    }
}

// Draws the value grid whatever the row's own type is, as long as the row touches the rectangle. A
// null context is caught by the called method.
void HVGraphRow::drawHiliteInRect(const CGRect &rect, UXGraphicsContext *context)
{
    if (CGRectIntersectsRect(rect, drawRect()))
        drawVerticalGridInContext(context);
}

void HVGraphRow::drawHorizontalGridInContext(UXGraphicsContext *context)
{
    const double gridRange = primaryGridRange();
    if (gridRange == 0)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("range != 0")));
    if (!context || !context->ctx())
        return;
    // minValueForX and maxValueForX answer the base row's extent when there is one.
    const std::vector<HVGraphGridLine> lines = HVGraphHorizontalGridLines(minValueForX(), maxValueForX(), gridRange);
    if (lines.empty())
        return;
    const CGRect rect = drawRect();
    const HVGraphTransform transform = transformForRect(rect);
    if (!transform.valid)
        return;
    const double top = CGRectGetMaxY(rect);
    for (const HVGraphGridLine &line : lines) {
        const double x = transform.viewX(line.value) + 0.5;
        if (line.major)
            HVCGContextLineStroke(context->ctx(), primaryColor(), x, 0, x, top, scaled(3.0));
        else
            HVCGContextLineStroke(context->ctx(), secondaryColor(), x, 0, x, top, scaled(1.0));
        if (line.major) {
            // The label box ends 3 points left of the line: for x = 120.5 it runs from 70.5 to
            // 117.5. Cutting it to the row keeps labels inside at the edges, so x = 20.5 in a row
            // starting at 0 leaves 0 to 17.5. A box wholly outside becomes null and gets no label.
            const CGRect labelRect = CGRectIntersection(CGRectMake(x - 50, 0, 47, 14), rect);
            if (!CGRectIsNull(labelRect))
                drawLabelString(stringForDouble(line.value), 2, labelRect, context);
        }
    }
}

// Draws level lines across the row at evenly spaced values. Extent, median and geometry come from
// the base row when there is one, so that the lines fit its scale, but the grid range stays this
// row's own.
void HVGraphRow::drawVerticalGridInContext(UXGraphicsContext *context)
{
    if (!context || !context->ctx())
        return;
    HVGraphRow *source = this;
    const std::shared_ptr<HVGraphRow> base = baseRow();
    if (base)
        source = base.get();
    const double minY = source->minValueForY();
    const double maxY = source->maxValueForY();
    const double gridRange = primaryGridRange();
    // With room for fewer than two grid steps in the extent no grid is drawn.
    if (2 * gridRange > maxY - minY)
        return;
    const double med = source->medValueForY();
    // Taking the nearer extreme makes the grid symmetric about the median. For a minimum of 40, a
    // maximum of 100 and a median of 60 the spread is 20, so the lines cover 40 to 80 and the
    // values above stay without lines.
    const double spread = std::min(std::fabs(med - maxY), std::fabs(med - minY));
    const double lo = med - spread;
    const double hi = med + spread;
    const double span = 2 * spread;
    const CGRect rect = source->drawRect();
    const int n = HVGraphVerticalGridStepCount(span, gridRange, rect.size.height);
    // Also guards the division by n below.
    if (n <= 0)
        return;
    const QFont font = labelFont();
    // The lines start to the right of a column wide enough for the lowest and the highest label,
    // with room for the scaled(3) indent on the left and as much on the right.
    const double labelWidth = std::max(HVCGStringGetBounds(stringForDouble(lo), font).width(),
                                       HVCGStringGetBounds(stringForDouble(hi), font).width())
                              + scaled(6);
    const double step = span / n;
    const HVGraphTransform transform = source->transformForRect(rect);
    if (!transform.valid)
        return;
    const double minX = source->minValueForX();
    QPainter *painter = context->ctx();
    for (int i = 0; i <= n; ++i) {
        const double value = lo + i * step;
        const CGPoint p = transform.apply({minX, value});
        // Labels go to both ends and the middle: four steps from 40 to 80 label 40, 60 and 80.
        // With an odd count the integer division picks the line just below the median, 56 for five
        // steps. The drop of scaled(7) is half the label's height of 14 at a scale of 1, which
        // centres the text on its line.
        if (i == 0 || i == n || i == n / 2)
            drawLabelString(stringForDouble(value), CGPointMake(p.x + scaled(3), p.y - scaled(7)), context);
        const QColor color = (i == 0 || i == n) ? primaryColor() : QColor(Qt::lightGray);
        HVCGContextLineStroke(painter, color, labelWidth, p.y + 0.5, CGRectGetMaxX(rect), p.y + 0.5, scaled(0.5));
    }
}

void HVGraphRow::drawVerticalGridMarkersInContext(UXGraphicsContext *context, HVGraphRowImage *layer)
{
    const auto markers = pointPathForVerticalGridMarkers();
    if (!markers)
        return;
    for (std::size_t i = 0; i < markers->count(); ++i)
        drawVerticalGridMarkerAt(markers->pointAtIndex(i), context, layer);
}

// Draws a short tick above the point and, beside it, the value of the data found there. A context,
// if given, receives the tick; otherwise it goes to the current painter.
void HVGraphRow::drawVerticalGridMarkerAt(CGPoint point, UXGraphicsContext *context, HVGraphRowImage *layer)
{
    const double x = point.x;
    const double y = point.y;
    // Puts the tick on the middle of a pixel column: x = 12.3 gives 12.5, so a stroke 1 wide
    // covers 12 to 13 and is not smeared over two columns.
    const double tickX = std::floor(x) + 0.5;
    if (context && context->ctx())
        HVCGContextLineStroke(context->ctx(), primaryColor(), tickX, y + scaled(2), tickX, y + 2 * scaled(7),
                              scaled(1));
    else
        HVCGLineStroke(primaryColor(), tickX, y + scaled(2), tickX, y + 2 * scaled(7), scaled(1));
    const platform::ObjectPtr object = dataPointForViewPoint(point, nullptr);
    double value = 0;
    if (object) {
        value = HVGraphDoubleForValue(object->valueForKeyPath(keyPathForY()));
        // A missing value is treated as 0, just like a point without a data object, so that the
        // comparison and the label below get a usable number.
        if (HVGraphIsMissing(value))
            value = 0;
    }
    // The tick is already drawn by now; a value equal to the void value within the tolerance loses
    // just its label. If the void value is 0, missing values go unlabelled too.
    if (std::fabs(value - _verticalVoidValue) < HVGraphEpsilon)
        return;
    const QString label = stringForDouble(value);
    // The pointer serves as a switch here; the image itself is not touched.
    if (layer) {
        // The label hangs from the top of the tick, as a text layer anchored there would show it.
        QPainter *painter = context && context->ctx() ? context->ctx() : HVGraphRowDrawing::currentPainter();
        if (!painter)
            return;
        QFont font = labelFont();
        font.setPixelSize(11);
        HVViewStyle *style = viewStyle();
        const QColor color = style ? style->labelTextColor() : QColor(Qt::black);
        const QFontMetricsF metrics(font);
        const double top = y + 2 * scaled(7);
        HVCGStringDraw(label, 0, font, color, QRectF(x + scaled(3), top - metrics.ascent(), 100, 40));
        return;
    }
    UXGraphicsContext *target = context;
    // Holds the context made below until the label is drawn, since target is a bare pointer that
    // does not keep it alive.
    std::shared_ptr<UXGraphicsContext> current;
    if (!target) {
        current = UXGraphicsContext::graphicsContextWithCurrentGraphicPort();
        target = current.get();
    }
    drawLabelString(label, CGPointMake(x + scaled(3), y), target);
}

// Draws into the current painter, so the caller must have set one; without it neither the line nor
// the dots appear.
void HVGraphRow::drawPointLineWithPath(const std::shared_ptr<HVCGPointPath> &path)
{
    if (!path)
        return;
    HVGraphRowDrawing::strokePath(HVGraphRowDrawing::currentPainter(), *path, primaryColor(), scaled(1.5));
    // Dots appear when neighbours are more than two dot widths apart, as a dot is scaled(7) wide.
    // Closer together they would crowd the line.
    if (horizontalIntervalPixelWidth() > scaled(14) && path->count() > 0) {
        for (std::size_t i = 0; i < path->count(); ++i)
            drawPoint(path->pointAtIndex(i));
    }
}

void HVGraphRow::drawPoint(CGPoint point)
{
    QPainter *painter = HVGraphRowDrawing::currentPainter();
    if (!painter)
        return;
    const double side = scaled(7);
    const CGRect rect = HVCGRectMakeWithCenterPointAndSize(point, CGSizeMake(side, side));
    HVViewStyle *style = viewStyle();
    // A row without a style counts as theme 0 and gets white dots. Themes 1 and 2 use the row's
    // colour, slightly translucent, so the line shows through.
    const unsigned theme = style ? style->styleTheme() : 0;
    const QColor fill = theme == 1 || theme == 2 ? HVGraphRowDrawing::withAlpha(primaryColor(), 0.7) : QColor(Qt::white);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(primaryColor(), scaled(1)));
    painter->setBrush(fill);
    painter->drawEllipse(rect.toQRectF());
    painter->restore();
}

// Draws the row's sample within the given rectangle, centred on its middle height. It uses the
// current painter, and its line widths are fixed, while the dot still follows the row's scale.
void HVGraphRow::drawLabelLegend(const CGRect &rect)
{
    QPainter *painter = HVGraphRowDrawing::currentPainter();
    if (!painter)
        return;
    const double midY = CGRectGetMidY(rect);
    switch (_type) {
    case HVGraphRowTypeLineSolid:
    case HVGraphRowTypeVerticalGridMarkers:
    case HVGraphRowTypePointLine:
    case HVGraphRowTypeTrend: {
        painter->save();
        painter->setPen(QPen(primaryColor(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawLine(QPointF(CGRectGetMinX(rect), midY), QPointF(CGRectGetMaxX(rect), midY));
        painter->restore();
        if (_type == HVGraphRowTypePointLine || _type == HVGraphRowTypeTrend)
            drawPoint(HVCGRectGetCenter(rect));
        break;
    }
    case HVGraphRowTypeVerticalRange: {
        // The band reaches from 5 below the middle to 2 above it: a rectangle from 0 to 20 gives a
        // band from 5 to 12. Just its two horizontal edges are stroked, which leaves the ends
        // open.
        const CGRect band =
            HVMakeRectWithCornerPoints({CGRectGetMinX(rect), midY - 5}, {CGRectGetMaxX(rect), midY + 2});
        const QRectF box = CGRectStandardize(band).toQRectF();
        painter->save();
        painter->fillRect(box, HVGraphRowDrawing::withAlpha(primaryColor(), 0.1));
        painter->setPen(QPen(primaryColor(), 0.5));
        painter->drawLine(box.bottomLeft(), box.bottomRight());
        painter->drawLine(box.topLeft(), box.topRight());
        painter->restore();
        break;
    }
    default:
        break;
    }
}

// ---- Labels ----

QFont HVGraphRow::labelFont()
{
    // Tries the row's style, then the shared default style and finally the application's font, so
    // that callers always get a font.
    if (HVViewStyle *style = viewStyle()) {
        if (const std::optional<QFont> font = style->labelFontOfControlSize(0))
            return *font;
    }
    return HVViewStyle::sharedDefaultStyle()->labelFontOfControlSize(0).value_or(QApplication::font());
}

// Builds the frame on first use and keeps it for later labels. Font and colour are set here alone,
// so they stay as they were at the first label for as long as this frame is kept.
void HVGraphRow::ensureTextFrame()
{
    if (_textFrame)
        return;
    _textFrame = std::make_shared<UXTextFrame>();
    _textFrame->setFont(labelFont());
    HVViewStyle *style = viewStyle();
    _textFrame->setTextColor(style ? style->labelTextColor() : QColor(Qt::black));
    _textFrame->setTextAlignment(UXTextFrame::AlignmentCenter);
    _textFrame->setTextVerticalAlignment(UXTextFrame::VerticalAlignmentNone);
    _textFrame->setIsOneLine(true);
    _textFrame->setLineTruncatingMode(2);
}

void HVGraphRow::drawLabelString(const QString &string, int alignment, const CGRect &rect, UXGraphicsContext *context)
{
    if (!context)
        return;
    ensureTextFrame();
    // 1 centres and 2 aligns right; other numbers align left. Alignment and text are set on each
    // call because the labels of a row share one frame.
    unsigned platformAlignment = UXTextFrame::AlignmentLeft;
    if (alignment == 1)
        platformAlignment = UXTextFrame::AlignmentCenter;
    else if (alignment == 2)
        platformAlignment = UXTextFrame::AlignmentRight;
    _textFrame->setTextAlignment(platformAlignment);
    _textFrame->setText(string);
    _textFrame->drawInRect(CGRectStandardize(rect).toQRectF(), *context);
}

void HVGraphRow::drawLabelString(const QString &string, CGPoint point, UXGraphicsContext *context)
{
    // The point is the origin of a fixed box of 100 by 14 with the text on the left, so callers
    // shift the point themselves to centre a label.
    drawLabelString(string, 0, CGRectMake(point.x, point.y, 100, 14), context);
}

void HVGraphRow::drawDebugImagInContext(UXGraphicsContext *context)
{
    if (!context || !context->ctx())
        return;
    QPainter *painter = context->ctx();
    const CGRect rect = drawRect();
    const double minX = CGRectGetMinX(rect);
    const double maxX = CGRectGetMaxX(rect);
    const double maxY = CGRectGetMaxY(rect);
    painter->save();
    painter->setPen(QPen(Qt::red, 1));
    // One stroke through all four points makes a Z shape: along the bottom, diagonally back to the
    // left and along the top, each level 15 points inside the rectangle.
    const QPointF polyline[] = {{minX, 15}, {maxX, 15}, {minX, maxY - 15}, {maxX, maxY - 15}};
    painter->drawPolyline(polyline, 4);
    painter->setPen(QPen(Qt::blue, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(CGRectStandardize(rect).toQRectF());
    // Taking 2.5 off each coordinate centres the square of 5 on its anchor, which makes it easy to
    // see how the label drawn near the same anchor is placed.
    painter->fillRect(QRectF(minX - 2.5, 15 - 2.5, 5, 5), Qt::green);
    painter->fillRect(QRectF(maxX - 45 - 2.5, maxY - 15 - 2.5, 5, 5), Qt::blue);
    painter->restore();
    drawLabelString(QStringLiteral("botLeft"), CGPointMake(minX + 2, 15), context);
    drawLabelString(QStringLiteral("topRight"), CGPointMake(maxX - 45, maxY - 15), context);
}
