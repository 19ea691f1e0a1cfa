#include "HVImageBlitBatch.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkerPool.h"

#include <algorithm>
#include <cmath>

namespace {

// Bands of rows small enough to share out evenly where the network is dense in one part of
// the view, large enough that each band's painter and list cost little against its pixels.
constexpr int minimumBandRows = 32;
constexpr int bandsPerThread = 4;
// Below this many images a flush draws them on the calling thread.
constexpr std::size_t minimumSharedDraws = 64;

} // namespace

HVImageBlitBatch::HVImageBlitBatch(QImage &target)
    : _target(&target)
    , _bits(target.bits())
    , _bytesPerLine(target.bytesPerLine())
    , _size(target.size())
    , _format(target.format())
{
}

HVImageBlitBatch::~HVImageBlitBatch()
{
    flush();
}

void HVImageBlitBatch::add(const QImage &image, const QTransform &deviceTransform, QPointF at,
                           QPainter::RenderHints hints)
{
    // A row more on either side: the engine rounds the image's edges to whole rows.
    const QRectF reach = deviceTransform.mapRect(QRectF(at, QSizeF(image.size())));
    if (!reach.isValid() || !std::isfinite(reach.top()) || !std::isfinite(reach.bottom()))
        return;
    const int top = std::max(int(std::floor(reach.top())) - 1, 0);
    const int bottom = std::min(int(std::ceil(reach.bottom())) + 1, _size.height());
    if (top >= bottom || reach.right() < -1 || reach.left() > _size.width() + 1)
        return;
    const QPointF corner = deviceTransform.map(at);
    const bool wholePixels = deviceTransform.type() <= QTransform::TxTranslate && corner.x() == std::floor(corner.x())
                             && corner.y() == std::floor(corner.y());
    _draws.push_back({image, deviceTransform, at, hints, top, bottom, wholePixels});
}

std::vector<int> HVImageBlitBatch::bandStarts(int bands) const
{
    // Where the engine places an image at a fraction of a pixel, or turned, next to a clip's
    // edge is its own affair (a dense map drew such images' rows otherwise once a band ended
    // inside them; images at whole pixels are only cut): no band ends inside one.
    const int height = _size.height();
    std::vector<int> across(std::size_t(height) + 1, 0);
    for (const Draw &draw : _draws)
        if (!draw.wholePixels && draw.bottom - draw.top > 1) {
            ++across[std::size_t(draw.top) + 1];
            --across[std::size_t(draw.bottom)];
        }
    for (int row = 1; row <= height; ++row)
        across[std::size_t(row)] += across[std::size_t(row) - 1];
    // Each band starts at the free row nearest its even share.
    std::vector<int> starts{0};
    const int share = (height + bands - 1) / bands;
    for (int band = 1; band < bands; ++band) {
        const int wanted = band * share;
        for (int distance = 0; distance < share / 2; ++distance) {
            const int below = wanted + distance, above = wanted - distance;
            const int found = below < height && across[std::size_t(below)] == 0 ? below
                              : above > starts.back() && across[std::size_t(above)] == 0 ? above
                                                                                         : -1;
            if (found > starts.back()) {
                starts.push_back(found);
                break;
            }
        }
    }
    return starts;
}

void HVImageBlitBatch::flush()
{
    if (_draws.empty() || !_bits)
        return;
    const int threads = platform::DispatchWorkerPool::shared().threadLimit();
    const int height = _size.height();
    const int wantedBands = _draws.size() < minimumSharedDraws || threads <= 1
                                ? 1
                                : std::clamp(height / minimumBandRows, 1, threads * bandsPerThread);
    std::vector<int> starts = wantedBands == 1 ? std::vector<int>{0} : bandStarts(wantedBands);
    const std::size_t bands = starts.size();
    starts.push_back(height);
    // Each band lists the images that reach into it, in the order they were added.
    std::vector<std::vector<std::size_t>> lists(bands);
    for (std::size_t i = 0; i < _draws.size(); ++i) {
        auto band = std::size_t(std::upper_bound(starts.begin(), starts.end(), _draws[i].top) - starts.begin()) - 1;
        for (; band < bands && starts[band] < _draws[i].bottom; ++band)
            lists[band].push_back(i);
    }
    const auto drawBand = [&](std::size_t band) { drawRows(starts[band], starts[band + 1], lists[band]); };
    if (bands == 1)
        drawBand(0);
    else
        platform::DispatchQueue::global(platform::DispatchPriority::High)->apply(bands, drawBand);
    _draws.clear();
}

void HVImageBlitBatch::drawRows(int top, int bottom, const std::vector<std::size_t> &draws) const
{
    if (draws.empty() || top >= bottom)
        return;
    // The target's pixels seen by a painter of this band alone, clipped to its rows: under a
    // plain rectangle the engine places an image exactly as without a clip.
    QImage view(_bits, _size.width(), _size.height(), _bytesPerLine, _format);
    QPainter painter(&view);
    painter.setClipRect(QRect(0, top, _size.width(), bottom - top));
    for (const std::size_t i : draws) {
        const Draw &draw = _draws[i];
        if (painter.renderHints() != draw.hints) {
            painter.setRenderHints(painter.renderHints(), false);
            painter.setRenderHints(draw.hints);
        }
        painter.setTransform(draw.transform);
        painter.drawImage(draw.at, draw.image);
    }
}
