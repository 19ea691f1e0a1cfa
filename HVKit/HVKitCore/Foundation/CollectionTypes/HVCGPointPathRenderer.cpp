/*
 * Paints a point path through a QPainter, either along the path itself or as a band built around
 * it when an outline width is set. A drawing call enters the private queue, makes sure the band
 * exists if one is wanted, and passes either band or path to the stroke and fill helpers. Those
 * helpers read the style as they go, each property under the style lock, so the style can change
 * between two reads while path and caches cannot. Band and pieces come from the same builder and
 * stay cached until p_resetCaches.
 */
#include "HVCGPointPathRenderer.h"

#include "HVCGPointPath.h"
#include "HVDebug.h"
#include "HVGeometry.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Exception.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

// Every code other than 0 and 2 gives round caps, so an unknown value draws like the starting
// style of 1.
Qt::PenCapStyle penCapStyle(int lineCap)
{
    switch (lineCap) {
    case 0:
        return Qt::FlatCap;
    case 2:
        return Qt::SquareCap;
    default:
        return Qt::RoundCap;
    }
}

Qt::PenJoinStyle penJoinStyle(int lineJoin)
{
    switch (lineJoin) {
    case 0:
        return Qt::MiterJoin;
    case 2:
        return Qt::BevelJoin;
    default:
        return Qt::RoundJoin;
    }
}

// The mitre limit drawing contexts start with (Qt's own default of 2 cuts mitres much earlier).
constexpr double MiterLimit = 10;

} // namespace

HVCGPointPathRenderer::HVCGPointPathRenderer()
    : _pointPath(HVCGPointPath::pointPath())
    , _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVCGPointPathRenderer.private")))
{
}

// The copy keeps later changes to the caller's path out of the renderer. It is assigned without
// the queue because no other thread can hold the new renderer yet.
std::shared_ptr<HVCGPointPathRenderer> HVCGPointPathRenderer::initWithPointPath(
    const std::shared_ptr<HVCGPointPath> &pointPath)
{
    auto renderer = std::make_shared<HVCGPointPathRenderer>();
    if (!HVEnsureNotNil(pointPath))
        return renderer;
    // This only reports: a path with one element or none is still copied and used.
    if (!(pointPath->count() > 1))
        HVDebugBreak(QStringLiteral("#ensure failed for pointPath.count > 1"));
    renderer->_pointPath = pointPath->clone();
    return renderer;
}

// ---- Style ----

QColor HVCGPointPathRenderer::fillColor() const { return readStyle(_fillColor); }
void HVCGPointPathRenderer::setFillColor(const QColor &fillColor) { writeStyle(_fillColor, fillColor); }
QColor HVCGPointPathRenderer::strokeColor() const { return readStyle(_strokeColor); }
void HVCGPointPathRenderer::setStrokeColor(const QColor &strokeColor) { writeStyle(_strokeColor, strokeColor); }
double HVCGPointPathRenderer::strokeWidth() const { return readStyle(_strokeWidth); }
void HVCGPointPathRenderer::setStrokeWidth(double strokeWidth) { writeStyle(_strokeWidth, strokeWidth); }
int HVCGPointPathRenderer::lineCap() const { return readStyle(_lineCap); }
void HVCGPointPathRenderer::setLineCap(int lineCap) { writeStyle(_lineCap, lineCap); }
int HVCGPointPathRenderer::lineJoin() const { return readStyle(_lineJoin); }
void HVCGPointPathRenderer::setLineJoin(int lineJoin) { writeStyle(_lineJoin, lineJoin); }
double HVCGPointPathRenderer::lineDashStroke() const { return readStyle(_lineDashStroke); }
void HVCGPointPathRenderer::setLineDashStroke(double lineDashStroke) { writeStyle(_lineDashStroke, lineDashStroke); }
double HVCGPointPathRenderer::lineDashPause() const { return readStyle(_lineDashPause); }
void HVCGPointPathRenderer::setLineDashPause(double lineDashPause) { writeStyle(_lineDashPause, lineDashPause); }
double HVCGPointPathRenderer::outlineWidth() const { return readStyle(_outlineWidth); }
// The caches are left alone here. A band built at width 10 stays that wide after a change to 20,
// but a width raised from 0 takes effect at the next drawing, since no band was cached.
void HVCGPointPathRenderer::setOutlineWidth(double outlineWidth) { writeStyle(_outlineWidth, outlineWidth); }
QList<QColor> HVCGPointPathRenderer::segmentFillColors() const { return readStyle(_segmentFillColors); }
void HVCGPointPathRenderer::setSegmentFillColors(const QList<QColor> &segmentFillColors) { writeStyle(_segmentFillColors, segmentFillColors); }
bool HVCGPointPathRenderer::drawsSegments() const { return readStyle(_drawsSegments); }
void HVCGPointPathRenderer::setDrawsSegments(bool drawsSegments) { writeStyle(_drawsSegments, drawsSegments); }

// ---- Queue ----

bool HVCGPointPathRenderer::onPrivateQueue() const
{
    if (_dispatchQueue->isCurrentDispatchQueue())
        return true;
    HVDebugBreak(QStringLiteral("#ensure failed for _dispatchQueue.isCurrentDispatchQueue"));
    return false;
}

// Blocks may capture locals by reference because the call returns only after the block has run.
template<typename Block>
void HVCGPointPathRenderer::onQueue(Block &&block) const
{
    _dispatchQueue->synchronouslyDispatchBlock(std::forward<Block>(block));
}

// ---- Bounds and drawing ----

CGRect HVCGPointPathRenderer::bounds() const
{
    CGRect bounds = CGRectNull;
    onQueue([&] {
        p_ensureOutlinePath();
        bounds = _outlinePath ? _outlinePath->bounds() : _pointPath->bounds();
    });
    return bounds;
}

void HVCGPointPathRenderer::drawInContext(QPainter *context) const
{
    if (!HVEnsureParameterNotNil(context))
        return;
    // One block covers both steps, so no other drawing by this renderer falls between fill and
    // stroke. The fill colour also decides whether the segment colours are reached from here.
    onQueue([&] {
        if (fillColor().isValid())
            fillInContext(context);
        if (strokeColor().isValid() && strokeWidth() > 0)
            strokeInContext(context);
    });
}

void HVCGPointPathRenderer::strokeInContext(QPainter *context) const
{
    if (!HVEnsureParameterNotNil(context))
        return;
    if (platform::debugEnabled() && !(strokeWidth() > 0))
        HVDebugBreak(QStringLiteral("#ensure failed for self.strokeWidth > .0"));
    onQueue([&] {
        p_ensureOutlinePath();
        p_strokePath(_outlinePath ? *_outlinePath : *_pointPath, context);
    });
}

void HVCGPointPathRenderer::fillInContext(QPainter *context) const
{
    if (!HVEnsureParameterNotNil(context))
        return;
    onQueue([&] {
        p_ensureOutlinePath();
        const bool hasFillColor = fillColor().isValid();
        if (_outlinePath && hasFillColor)
            p_fillPath(*_outlinePath, context);
        else if (hasFillColor)
            p_fillPath(*_pointPath, context);
        // Runs after the band's fill so that the coloured pieces lie on top of it.
        if (_outlinePath && !segmentFillColors().isEmpty() && drawsSegments())
            p_fillOutlineSegmentsInContext(context);
    });
}

// ---- Work on the private queue ----

void HVCGPointPathRenderer::p_strokePath(const HVCGPointPath &path, QPainter *context) const
{
    // The result is ignored: a call from elsewhere is reported and the work goes on.
    onPrivateQueue();
    if (!HVEnsureParameterNotNil(context))
        return;
    const double width = strokeWidth();
    context->save();
    QPen pen(strokeColor());
    pen.setWidthF(width);
    pen.setCapStyle(penCapStyle(lineCap()));
    pen.setJoinStyle(penJoinStyle(lineJoin()));
    pen.setMiterLimit(MiterLimit);
    const double dash = lineDashStroke();
    const double pause = lineDashPause();
    // With a width of 4, a dash of 8 and a pause of 4 become the pattern {2, 1}. A width of 0
    // divides by 1 and keeps the lengths as given.
    if (dash > 0 && pause > 0) {
        // A pen measures its dashes in line widths (a hairline's in pixels); the style gives
        // them in user-space units.
        const double unit = width > 0 ? width : 1;
        pen.setDashPattern({dash / unit, pause / unit});
        pen.setDashOffset(0);
    }
    context->strokePath(path.CGPath(), pen);
    context->restore();
}

void HVCGPointPathRenderer::p_fillPath(const HVCGPointPath &path, QPainter *context) const
{
    onPrivateQueue();
    path.fillInContext(context, fillColor());
}

void HVCGPointPathRenderer::p_fillOutlineSegmentsInContext(QPainter *context) const
{
    onPrivateQueue();
    const QList<QColor> colors = segmentFillColors();
    // The count is made signed before the subtraction, so an empty path gives -1 instead of
    // wrapping round to a huge number.
    const long long pathSegments = static_cast<long long>(_pointPath->count()) - 1;
    hvdebug::compareIntegers(colors.size(), pathSegments, std::equal_to<long long>(), "_segmentFillColors.count",
                             "==", "_pointPath.count-1", HV_CHECK_SITE(false));
    // Must come before the pieces are read, as the list is null until this has run.
    p_ensureSegments();
    // Fewer colours than pieces is the caller's error; the pieces without a colour stay
    // unfilled rather than reading past the colours.
    const qsizetype filled = std::min(colors.size(), _segments->size());
    for (qsizetype index = 0; index < filled; ++index)
        _segments->at(index)->fillInContext(context, colors.at(index));
}

void HVCGPointPathRenderer::p_ensureOutlinePath() const
{
    onPrivateQueue();
    // Without an outline width the builder answers null, so nothing is cached and each later call
    // tries again.
    if (!_outlinePath)
        _outlinePath = p_createOutlinePathIncludingSegments(false);
}

void HVCGPointPathRenderer::p_ensureSegments() const
{
    onPrivateQueue();
    if (_segments)
        return;
    // The list has to exist before the build, because the builder appends pieces only to a list
    // that is there. It also marks the pieces as built, even if none are added.
    _segments = std::make_shared<QList<std::shared_ptr<HVCGPointPath>>>();
    _outlinePath.reset();
    // This build reads the outline width afresh, so the band takes the width set now, not the one
    // the earlier band had.
    _outlinePath = p_createOutlinePathIncludingSegments(true);
}

void HVCGPointPathRenderer::p_resetCaches() const
{
    onPrivateQueue();
    _outlinePath.reset();
    _segments.reset();
}

// Shifts each segment by half the width to both sides and joins neighbouring sides where their
// infinite lines cross. With y up, the path (0,0), (10,0), (10,10) at width 2 gives the left side
// (0,1), (9,1), (9,10) and the right side (0,-1), (11,-1), (11,10). No limit cuts a join, so the
// sharper the turn, the farther out it lies.
std::shared_ptr<HVCGPointPath> HVCGPointPathRenderer::p_createOutlinePathIncludingSegments(bool include) const
{
    onPrivateQueue();
    if (!HVEnsureNotNil(_pointPath))
        return nullptr;
    const double width = outlineWidth();
    if (width <= 0)
        return nullptr;
    const double half = width * 0.5;
    auto left = HVCGPointPath::pointPath();
    auto right = HVCGPointPath::pointPath();

    // One closed quadrilateral from the last two points of the left side and the points of the
    // right side at the same indexes (the last right point where that side has fewer).
    const auto appendSegment = [&] {
        if (!include || !_segments)
            return;
        const std::size_t k = left->count();
        // A straight start leaves one left point at the first corner, so no piece is added there.
        // For (0,0), (5,0), (10,0) the last step then adds a single piece across both segments.
        if (k < 2 || right->count() == 0)
            return;
        // The sides can differ in length, since each skips its own missing joins. With 3 left
        // points and 2 right ones, both right corners fall on index 1.
        const std::size_t rightLast = right->count() - 1;
        auto segment = HVCGPointPath::pointPathWithCapacity(5);
        segment->moveToPoint(left->pointAtIndex(k - 2));
        segment->addLineToPoint(left->pointAtIndex(k - 1));
        segment->addLineToPoint(right->pointAtIndex(std::min(k - 1, rightLast)));
        segment->addLineToPoint(right->pointAtIndex(std::min(k - 2, rightLast)));
        segment->closePath();
        _segments->append(segment);
    };

    const std::size_t n = _pointPath->count();
    // With fewer than two points both sides stay empty, yet the result is a band object and not
    // null, so it is cached and drawn in place of the path.
    if (n > 1) {
        CGPointLine previous1 = CGPointLineZero;
        CGPointLine previous2 = CGPointLineZero;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const CGPoint a = _pointPath->pointAtIndex(i);
            const CGPoint b = _pointPath->pointAtIndex(i + 1);
            // Rotations are counted in full turns, which makes 0.25 a quarter turn.
            const double rotation = CGPointLineGetRotation({a, b});
            // A quarter turn counter-clockwise of the direction of travel (y-up) gives the left
            // side, a quarter turn clockwise the right side.
            const CGPointLine line1{CGPointLineGetPointOnCircleAtRotation(a, half, rotation - 0.25),
                                    CGPointLineGetPointOnCircleAtRotation(b, half, rotation - 0.25)};
            const CGPointLine line2{CGPointLineGetPointOnCircleAtRotation(a, half, rotation + 0.25),
                                    CGPointLineGetPointOnCircleAtRotation(b, half, rotation + 0.25)};
            if (i == 0) {
                left->moveToPoint(line1.start);
                right->moveToPoint(line2.start);
            } else {
                // Sides of segments in line with each other have no join point.
                CGPoint join;
                if (CGPointLineGetInfiniteIntersection(&join, previous1, line1))
                    left->addLineToPoint(join);
                if (CGPointLineGetInfiniteIntersection(&join, previous2, line2))
                    right->addLineToPoint(join);
                // The piece added here belongs to the segment before this one, whose far end is
                // known only once the join is.
                appendSegment();
            }
            // The last segment has no following corner, so its own end points close the sides. A
            // path of two points passes through here on its first round and gets one piece.
            if (i + 2 == n) {
                left->addLineToPoint(line1.end);
                right->addLineToPoint(line2.end);
                appendSegment();
            }
            previous1 = line1;
            previous2 = line2;
        }
    }

    auto band = left->clone();
    // Going out along the left side and back along the right makes one loop round the path;
    // unreversed, the two sides would cross over.
    band->appendPathReversed(*right);
    band->closePath();
    return band;
}

std::shared_ptr<const HVCGPointPath> HVCGPointPathRenderer::outlinePath() const
{
    std::shared_ptr<const HVCGPointPath> result;
    // Hands out the cached band without building it. A later reset drops only the renderer's own
    // reference, so the caller's band lives on.
    onQueue([&] { result = _outlinePath; });
    return result;
}

QList<std::shared_ptr<const HVCGPointPath>> HVCGPointPathRenderer::segments() const
{
    QList<std::shared_ptr<const HVCGPointPath>> result;
    // The list is copied on the queue so that it is not read while pieces are being appended; the
    // pieces themselves are shared.
    onQueue([&] {
        if (_segments)
            for (const auto &segment : *_segments)
                result.append(segment);
    });
    return result;
}
