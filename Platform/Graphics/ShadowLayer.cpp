#include "Platform/Graphics/ShadowLayer.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <array>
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

// An image of at least the size, reused when the one kept is large enough.
QImage &imageOfSize(QImage &kept, QSize size)
{
    if (kept.width() < size.width() || kept.height() < size.height())
        kept = QImage(size.expandedTo(kept.size()), QImage::Format_ARGB32_Premultiplied);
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
    QPicture picture;
    {
        QPainter recorder(&picture);
        recorder.setTransform(painter->deviceTransform());
        recorder.setPen(painter->pen());
        recorder.setBrush(painter->brush());
        recorder.setFont(painter->font());
        recorder.setRenderHints(painter->renderHints());
        drawing(&recorder);
    }
    const QRect drawn = picture.boundingRect();
    if (drawn.isEmpty())
        return;
    const int margin = static_cast<int>(std::ceil(shadow.blur * 1.5)) + 2;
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
    {
        QPainter layerPainter(&layer);
        layerPainter.setCompositionMode(QPainter::CompositionMode_Source);
        layerPainter.fillRect(source, Qt::transparent);
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        layerPainter.setClipRect(source);
        layerPainter.setRenderHints(painter->renderHints());
        layerPainter.translate(-area.topLeft());
        layerPainter.drawPicture(0, 0, picture);
    }
    ShadowLayer::shadowImage(layer, area.size(), shadow.blur, shadow.color, shadowImage, buffers);

    // Composed in device pixels: the world transform undoes the device's pixel ratio.
    const double ratio = painter->device()->devicePixelRatioF();
    painter->save();
    painter->setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter->drawImage(QPointF(area.topLeft()) + shadow.offset, shadowImage, source);
    painter->drawImage(QPointF(area.topLeft()), layer, source);
    painter->restore();
    buffers.busy = false;
}

} // namespace platform
