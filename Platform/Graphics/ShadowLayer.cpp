#include "Platform/Graphics/ShadowLayer.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

namespace ShadowLayer {

// Widths of the three box passes whose sequence approaches a Gaussian of the standard
// deviation. The widths are odd, so that each pass stays centred on its pixel (an even width
// would move the shadow by half a pixel per pass); the passes of the smaller and of the larger
// width are mixed so that their variances add up to the Gaussian's.
std::array<int, 3> boxWidths(double sigma)
{
    constexpr int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double smaller = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) /
                           (-4.0 * lower - 4);
    const int smallerPasses = std::clamp(static_cast<int>(std::lround(smaller)), 0, passes);
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[static_cast<size_t>(i)] = i < smallerPasses ? lower : upper;
    return widths;
}

// An alpha plane in 1/256 steps of a byte's alpha: the faint edge of a wide shadow is the sum of
// many small values, which bytes would round away (or up) at every pass. Which of its rows and
// columns may hold coverage is kept in spans; outside them everything is zero.
struct Plane
{
    uint16_t *data;
    int width;
    int height;
};

struct Span
{
    int first; // inclusive
    int last;  // inclusive; last < first when empty
};

// Fixed-point reciprocal, so that a window's sum turns into its average with one multiply.
inline uint32_t reciprocal(int width)
{
    return (65536u + static_cast<uint32_t>(width) / 2) / static_cast<uint32_t>(width);
}

// One box pass of the odd width along the rows in `rows`, from source into target; outside the
// plane counts as zero. Only the columns in `columns` hold coverage in the source; the result's
// columns grow by the radius, which the span is updated to.
void horizontalPass(const Plane &source, Plane &target, int width, Span rows, Span &columns)
{
    const int radius = width / 2;
    const uint32_t scale = reciprocal(width);
    const int from = std::max(0, columns.first - radius);
    const int to = std::min(source.width - 1, columns.last + radius);
    for (int y = rows.first; y <= rows.last; ++y) {
        const uint16_t *in = source.data + static_cast<ptrdiff_t>(y) * source.width;
        uint16_t *out = target.data + static_cast<ptrdiff_t>(y) * target.width;
        uint32_t sum = 0;
        for (int x = from - radius; x < from + radius; ++x)
            if (x >= 0 && x < source.width)
                sum += in[x];
        for (int x = from; x <= to; ++x) {
            const int add = x + radius;
            if (add < source.width)
                sum += in[add];
            out[x] = static_cast<uint16_t>((uint64_t(sum) * scale + 32768u) >> 16);
            const int remove = x - radius;
            if (remove >= 0)
                sum -= in[remove];
        }
    }
    columns = {from, to};
}

// One box pass down the columns in `columns`: a running sum per column, moved one row at a time,
// so that memory is read along rows.
void verticalPass(const Plane &source, Plane &target, int width, Span &rows, Span columns,
                  std::vector<uint32_t> &sums)
{
    const int radius = width / 2;
    const uint32_t scale = reciprocal(width);
    const int from = std::max(0, rows.first - radius);
    const int to = std::min(source.height - 1, rows.last + radius);
    const int count = columns.last - columns.first + 1;
    if (count <= 0)
        return;
    sums.assign(static_cast<size_t>(count), 0);
    uint32_t *sum = sums.data();
    auto row = [&](int y) {
        return source.data + static_cast<ptrdiff_t>(y) * source.width + columns.first;
    };
    for (int y = std::max(0, from - radius); y < from + radius && y < source.height; ++y) {
        const uint16_t *in = row(y);
        for (int x = 0; x < count; ++x)
            sum[x] += in[x];
    }
    for (int y = from; y <= to; ++y) {
        const int add = y + radius;
        if (add < source.height) {
            const uint16_t *in = row(add);
            for (int x = 0; x < count; ++x)
                sum[x] += in[x];
        }
        uint16_t *out = target.data + static_cast<ptrdiff_t>(y) * target.width + columns.first;
        for (int x = 0; x < count; ++x)
            out[x] = static_cast<uint16_t>((uint64_t(sum[x]) * scale + 32768u) >> 16);
        const int remove = y - radius;
        if (remove >= 0) {
            const uint16_t *in = row(remove);
            for (int x = 0; x < count; ++x)
                sum[x] -= in[x];
        }
    }
    rows = {from, to};
}

// The buffers of one thread's shadows, kept between drawings: a shadow is usually drawn many
// times in a row at similar sizes, and allocating and clearing whole images each time costs more
// than the blur itself. A drawing that needs more than `largest` pixels gets buffers of its own,
// so that one large shadow does not keep its memory.
struct Scratch
{
    static constexpr qsizetype largest = 512 * 512;

    QImage layer;
    QImage shadow;
    std::vector<uint16_t> planes;
    std::vector<uint32_t> sums;
    QRgb tintColor = 0;
    std::array<QRgb, 256> tint{};
    bool busy = false;
};

Scratch &scratch()
{
    thread_local Scratch instance;
    return instance;
}

// An image of at least the size, reused when the one kept is large enough. It grows to hold
// the sizes seen before as well, unless that makes it larger than what is kept.
QImage &imageOfSize(QImage &kept, QSize size)
{
    if (kept.width() < size.width() || kept.height() < size.height()) {
        const QSize both = size.expandedTo(kept.size());
        const bool small = qsizetype(both.width()) * both.height() <= Scratch::largest;
        kept = QImage(small ? both : size, QImage::Format_ARGB32_Premultiplied);
    }
    return kept;
}

// The shadow colour at each coverage, premultiplied as the image wants it.
void fillTint(std::array<QRgb, 256> &tint, const QColor &color)
{
    const float r = color.redF() * 255, g = color.greenF() * 255, b = color.blueF() * 255, a = color.alphaF();
    for (int c = 0; c < 256; ++c) {
        const float coverage = a * c / 255.0f;
        tint[static_cast<size_t>(c)] = qRgba(int(r * coverage + 0.5f), int(g * coverage + 0.5f),
                                             int(b * coverage + 0.5f), int(coverage * 255 + 0.5f));
    }
}

// The coverage of the layer's top-left `size` pixels, blurred (three box passes each way
// approach a Gaussian whose standard deviation is half the blur) and tinted with the colour,
// written to the top-left `size` pixels of `shadow`.
void shadowImage(const QImage &layer, QSize size, double blur, const QColor &color, QImage &shadow,
                 Scratch &buffers)
{
    const int width = size.width();
    const int height = size.height();
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (buffers.planes.size() < 2 * pixels)
        buffers.planes.resize(2 * pixels);
    Plane planes[2] = {{buffers.planes.data(), width, height}, {buffers.planes.data() + pixels, width, height}};
    std::memset(planes[1].data, 0, pixels * sizeof(uint16_t));

    // The alpha plane, and which of its rows and columns hold coverage: the passes skip the rest.
    Span rows{height, -1};
    Span columns{width, -1};
    for (int y = 0; y < height; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        uint16_t *out = planes[0].data + static_cast<ptrdiff_t>(y) * width;
        int first = width, last = -1;
        for (int x = 0; x < width; ++x) {
            const uint16_t alpha = static_cast<uint16_t>(qAlpha(in[x]) << 8);
            out[x] = alpha;
            if (alpha) {
                first = std::min(first, x);
                last = x;
            }
        }
        if (last >= 0) {
            rows = {std::min(rows.first, y), y};
            columns = {std::min(columns.first, first), std::max(columns.last, last)};
        }
    }

    int current = 0;
    if (rows.last >= rows.first) {
        for (const int box : boxWidths(blur / 2)) {
            if (box <= 1)
                continue;
            horizontalPass(planes[current], planes[1 - current], box, rows, columns);
            current = 1 - current;
        }
        for (const int box : boxWidths(blur / 2)) {
            if (box <= 1)
                continue;
            verticalPass(planes[current], planes[1 - current], box, rows, columns, buffers.sums);
            current = 1 - current;
        }
    }

    const QRgb key = color.rgba();
    if (buffers.tintColor != key || buffers.tint[255] == 0) {
        fillTint(buffers.tint, color);
        buffers.tintColor = key;
    }
    for (int y = 0; y < height; ++y) {
        QRgb *out = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        if (y < rows.first || y > rows.last) {
            std::memset(out, 0, static_cast<size_t>(width) * sizeof(QRgb));
            continue;
        }
        const uint16_t *in = planes[current].data + static_cast<ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = buffers.tint[static_cast<uint16_t>(in[x] + 128) >> 8];
    }
}

// A drawing recorded as the calls to replay on the layer, with the device rectangle it reaches.
// It does what a QPicture would here at a fraction of its cost (a QPicture serialises every call
// into a checksummed byte stream and parses it back), which is most of a small shadow's time.
class RecordingEngine : public QPaintEngine
{
public:
    using Command = std::function<void(QPainter *)>;

    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen) {
            _pen = state.pen();
            record([pen = _pen](QPainter *p) { p->setPen(pen); });
        }
        if (flags & DirtyBrush)
            record([brush = state.brush()](QPainter *p) { p->setBrush(brush); });
        if (flags & DirtyBrushOrigin)
            record([origin = state.brushOrigin()](QPainter *p) { p->setBrushOrigin(origin); });
        if (flags & DirtyFont)
            record([font = state.font()](QPainter *p) { p->setFont(font); });
        if (flags & DirtyBackground)
            record([brush = state.backgroundBrush()](QPainter *p) { p->setBackground(brush); });
        if (flags & DirtyBackgroundMode)
            record([mode = state.backgroundMode()](QPainter *p) { p->setBackgroundMode(mode); });
        // The transform before the clip: a clip is given in the coordinates of its time.
        if (flags & DirtyTransform) {
            _transform = state.transform();
            record([this, transform = _transform](QPainter *p) { p->setTransform(transform * _replayOffset); });
        }
        if (flags & DirtyClipEnabled)
            record([enabled = state.isClipEnabled()](QPainter *p) { p->setClipping(enabled); });
        if (flags & DirtyClipRegion)
            record([region = state.clipRegion(), op = state.clipOperation()](QPainter *p) { p->setClipRegion(region, op); });
        if (flags & DirtyClipPath)
            record([path = state.clipPath(), op = state.clipOperation()](QPainter *p) { p->setClipPath(path, op); });
        if (flags & DirtyHints)
            record([hints = state.renderHints()](QPainter *p) { p->setRenderHints(hints, true); p->setRenderHints(~hints, false); });
        if (flags & DirtyCompositionMode)
            record([mode = state.compositionMode()](QPainter *p) { p->setCompositionMode(mode); });
        if (flags & DirtyOpacity)
            record([opacity = state.opacity()](QPainter *p) { p->setOpacity(opacity); });
    }

    void drawPath(const QPainterPath &path) override
    {
        reach(path.controlPointRect(), true);
        record([path](QPainter *p) { p->drawPath(path); });
    }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        QPolygonF polygon(count);
        std::copy(points, points + count, polygon.begin());
        reach(polygon.boundingRect(), true);
        if (mode == PolylineMode)
            record([polygon](QPainter *p) { p->drawPolyline(polygon); });
        else
            record([polygon, rule = mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill](QPainter *p) {
                p->drawPolygon(polygon, rule);
            });
    }

    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        QPolygonF polygon(count);
        std::transform(points, points + count, polygon.begin(), [](const QPoint &point) { return QPointF(point); });
        drawPolygon(polygon.constData(), count, mode);
    }

    void drawRects(const QRectF *rects, int count) override
    {
        QList<QRectF> list(rects, rects + count);
        for (const QRectF &rect : list)
            reach(rect.normalized(), true);
        record([list](QPainter *p) { p->drawRects(list.constData(), int(list.size())); });
    }

    void drawRects(const QRect *rects, int count) override
    {
        QList<QRectF> list;
        for (int i = 0; i < count; ++i)
            list.append(QRectF(rects[i]));
        drawRects(list.constData(), count);
    }

    void drawLines(const QLineF *lines, int count) override
    {
        QList<QLineF> list(lines, lines + count);
        for (const QLineF &line : list)
            reach(QRectF(line.p1(), line.p2()).normalized(), true);
        record([list](QPainter *p) { p->drawLines(list.constData(), int(list.size())); });
    }

    void drawLines(const QLine *lines, int count) override
    {
        QList<QLineF> list;
        for (int i = 0; i < count; ++i)
            list.append(QLineF(lines[i]));
        drawLines(list.constData(), count);
    }

    void drawEllipse(const QRectF &rect) override
    {
        reach(rect.normalized(), true);
        record([rect](QPainter *p) { p->drawEllipse(rect); });
    }

    void drawEllipse(const QRect &rect) override { drawEllipse(QRectF(rect)); }

    void drawPoints(const QPointF *points, int count) override
    {
        QPolygonF list(count);
        std::copy(points, points + count, list.begin());
        reach(list.boundingRect(), true);
        record([list](QPainter *p) { p->drawPoints(list); });
    }

    void drawPoints(const QPoint *points, int count) override
    {
        QPolygonF list(count);
        std::transform(points, points + count, list.begin(), [](const QPoint &point) { return QPointF(point); });
        drawPoints(list.constData(), count);
    }

    void drawPixmap(const QRectF &rect, const QPixmap &pixmap, const QRectF &source) override
    {
        reach(rect, false);
        record([rect, pixmap, source](QPainter *p) { p->drawPixmap(rect, pixmap, source); });
    }

    void drawTiledPixmap(const QRectF &rect, const QPixmap &pixmap, const QPointF &offset) override
    {
        reach(rect, false);
        record([rect, pixmap, offset](QPainter *p) { p->drawTiledPixmap(rect, pixmap, offset); });
    }

    void drawImage(const QRectF &rect, const QImage &image, const QRectF &source,
                   Qt::ImageConversionFlags flags) override
    {
        reach(rect, false);
        record([rect, image, source, flags](QPainter *p) { p->drawImage(rect, image, source, flags); });
    }

    // Text is replayed as its string in its font, as a QPicture does; its reach is the font's
    // box around the string, with room for overhangs.
    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        const QString text = item.text();
        const QFont font = item.font();
        const QFontMetricsF metrics(font);
        const QRectF box = metrics.boundingRect(text).translated(origin);
        const double slack = metrics.height() / 2;
        reach(box.adjusted(-slack, -slack, slack, slack), true);
        const bool rightToLeft = item.renderFlags() & QTextItem::RightToLeft;
        record([origin, text, font, rightToLeft](QPainter *p) {
            p->save();
            p->setFont(font);
            if (rightToLeft)
                p->setLayoutDirection(Qt::RightToLeft);
            p->drawText(origin, text);
            p->restore();
        });
    }

    // The device pixels reached inside the bounds (cut first, as a drawing may reach further than
    // integers count).
    QRect reachedWithin(const QRect &bounds) const { return (_reached & QRectF(bounds)).toAlignedRect() & bounds; }

    // Replays the calls on the painter, whose device is moved by the offset against the one
    // recorded for.
    void replay(QPainter *painter, const QTransform &offset)
    {
        _replayOffset = offset;
        for (const Command &command : _commands)
            command(painter);
    }

private:
    void record(Command command) { _commands.push_back(std::move(command)); }

    // Widens the reach by the device rectangle of the logical one, with the pen's half width
    // around it when stroked (a miter may reach further) and a pixel of antialiasing.
    void reach(QRectF rect, bool stroked)
    {
        double half = 0;
        const bool pen = stroked && _pen.style() != Qt::NoPen;
        if (pen) {
            half = std::max(_pen.widthF(), 1.0) / 2;
            if (_pen.joinStyle() == Qt::MiterJoin || _pen.joinStyle() == Qt::SvgMiterJoin)
                half *= std::max(1.0, _pen.miterLimit());
            if (_pen.capStyle() == Qt::SquareCap)
                half *= M_SQRT2;
        }
        if (pen && !_pen.isCosmetic())
            rect.adjust(-half, -half, half, half);
        QRectF mapped = _transform.mapRect(rect);
        if (pen && _pen.isCosmetic())
            mapped.adjust(-half, -half, half, half);
        _reached |= mapped.adjusted(-2, -2, 2, 2);
    }

    std::vector<Command> _commands;
    QPen _pen;
    QTransform _transform;
    QTransform _replayOffset;
    QRectF _reached;
};

// What the drawing is recorded on: a device as large as any, of the screen's resolution, so
// that fonts are sized as on the target.
class Recording : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &_engine; }
    RecordingEngine &engine() { return _engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1 << 20;
        case PdmWidthMM:
        case PdmHeightMM:
            return int((1 << 20) * 25.4 / 96);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    mutable RecordingEngine _engine;
};

} // namespace ShadowLayer

void drawWithShadow(QPainter *painter, const ShadowState &shadow, const std::function<void(QPainter *)> &drawing)
{
    if (!painter || !drawing)
        return;
    if (!shadow.color.isValid() || shadow.color.alpha() == 0 || !painter->device()) {
        drawing(painter);
        return;
    }
    // Recording first tells how far the drawing reaches, so that the layer covers only that
    // and not the whole device.
    ShadowLayer::Recording recording;
    {
        QPainter recorder(&recording);
        recorder.setTransform(painter->deviceTransform());
        recorder.setPen(painter->pen());
        recorder.setBrush(painter->brush());
        recorder.setFont(painter->font());
        recorder.setRenderHints(painter->renderHints());
        drawing(&recorder);
    }
    // What lies beyond the device and the blur and offset around it leaves no mark. A blur or an
    // offset that is no number is none, and so is a negative blur. An offset beyond any screen is
    // cut to one, so that pixel counts stay in range; a blur to 256 pixels: a wider one spreads
    // the shadow too thin to be seen, while its layer's margins grow to hundreds of megabytes.
    constexpr double beyondAnyScreen = 1 << 20;
    constexpr double widestBlur = 256;
    const double blur = std::isfinite(shadow.blur) ? std::clamp(shadow.blur, 0.0, widestBlur) : 0.0;
    const QPointF offset(std::isfinite(shadow.offset.x()) ? std::clamp(shadow.offset.x(), -beyondAnyScreen, beyondAnyScreen) : 0.0,
                         std::isfinite(shadow.offset.y()) ? std::clamp(shadow.offset.y(), -beyondAnyScreen, beyondAnyScreen) : 0.0);
    const int margin = static_cast<int>(std::ceil(blur * 1.5)) + 2;
    const int reach = margin + static_cast<int>(std::ceil(std::max(std::fabs(offset.x()), std::fabs(offset.y()))));
    // The device's size may be in points (widgets) or in pixels (images): times the ratio it
    // covers the pixels either way.
    const double ratio = painter->device()->devicePixelRatioF();
    const QRect device = QRect(0, 0, int(std::ceil(painter->device()->width() * ratio)),
                               int(std::ceil(painter->device()->height() * ratio)))
                             .adjusted(-reach, -reach, reach, reach);
    const QRect drawn = recording.engine().reachedWithin(device);
    if (drawn.isEmpty())
        return;
    const QRect area = drawn.adjusted(-margin, -margin, margin, margin);

    // The drawing above has run, so a shadow drawn inside it is done with the buffers.
    ShadowLayer::Scratch &kept = ShadowLayer::scratch();
    ShadowLayer::Scratch own;
    const bool reuse = !kept.busy && qsizetype(area.width()) * area.height() <= ShadowLayer::Scratch::largest;
    ShadowLayer::Scratch &buffers = reuse ? kept : own;
    buffers.busy = true;
    QImage &layer = ShadowLayer::imageOfSize(buffers.layer, area.size());
    QImage &shadowImage = ShadowLayer::imageOfSize(buffers.shadow, area.size());
    const QRect source(QPoint(0, 0), area.size());
    if (layer.isNull() || shadowImage.isNull()) {
        // No memory for a layer this large (a blur or offset of absurd size): the drawing
        // without its shadow rather than nothing, replayed in device pixels as recorded.
        buffers.busy = false;
        painter->save();
        recording.engine().replay(painter, QTransform::fromScale(1 / ratio, 1 / ratio));
        painter->restore();
        return;
    }
    {
        QPainter layerPainter(&layer);
        layerPainter.setCompositionMode(QPainter::CompositionMode_Source);
        layerPainter.fillRect(source, Qt::transparent);
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        layerPainter.setClipRect(source);
        layerPainter.setRenderHints(painter->renderHints());
        recording.engine().replay(&layerPainter, QTransform::fromTranslate(-area.left(), -area.top()));
    }
    ShadowLayer::shadowImage(layer, area.size(), blur, shadow.color, shadowImage, buffers);

    // Composed in device pixels: the world transform undoes the device's pixel ratio.
    painter->save();
    painter->setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter->drawImage(QPointF(area.topLeft()) + offset, shadowImage, source);
    painter->drawImage(QPointF(area.topLeft()), layer, source);
    painter->restore();
    buffers.busy = false;
}

} // namespace platform
