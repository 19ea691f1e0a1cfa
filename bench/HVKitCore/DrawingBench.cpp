/*
 * Times kit drawing against bare QPainter calls that draw at the same cells of an off-screen
 * image. Each iteration runs the kit's half, then the plain half, so both meet much the same
 * machine load. A half starts its clock after its painter is set up and stores the seconds before
 * that painter is destroyed, so neither step enters the samples. The benchmark's own time covers
 * both halves together.
 */
#include "PlainComparison.h"
#include "UXGraphicsContext+Drawing.h"
#include "UXImageFrame.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace DrawingBench {

// The size is 800 by 600 points: scale 2 allocates 1600 by 1200 pixels, and the device pixel ratio
// lets painters keep using point coordinates.
QImage surface(double scale)
{
    QImage image(int(800 * scale), int(600 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    return image;
}

QRectF cell(int i)
{
    // The moduli keep every cell on the surface: x reaches at most 703, so 751 at the right edge,
    // and y at most 559, so 587 at the bottom. Positions repeat after 560 cells, so larger counts
    // draw over earlier ones.
    return QRectF((i * 37) % 740, (i * 53) % 560, 48, 28);
}

// Rounded rectangles under a shadow (offset and blur 2 points) against the same rectangles
// drawn twice by a plain painter, once offset for the shadow, without blur.
void BM_ShadowedRoundedRects(benchmark::State &state)
{
    const int count = int(state.range(0));
    QImage image = surface(1);
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        {
            // The scope ends this painter before the plain one opens, since a QImage takes one
            // active painter at a time.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            UXGraphicsContext context(&painter, nullptr, true);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i)
                UXGraphicsContextDrawing::applyShadowWithSize(context, 2, Qt::black, [&](QPainter *ctx) {
                    HVCGContextDrawRoundedRect(ctx, QColor(40, 120, 220), QColor(), 6, 1, cell(i));
                });
            times.push_back(plaincomparison::secondsSince(start));
        }
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, 128));
                painter.drawRoundedRect(cell(i).translated(0, 2).adjusted(1, 1, -1, -1), 6, 6);
                painter.setBrush(QColor(40, 120, 220));
                painter.drawRoundedRect(cell(i).adjusted(1, 1, -1, -1), 6, 6);
            }
            plainTimes.push_back(plaincomparison::secondsSince(start));
        }
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_ShadowedRoundedRects)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(15);

// Image frames drawn warm (their bitmaps cached) at scale 2, against a plain painter drawing a
// ready image of the same size.
void BM_WarmImageFrames(benchmark::State &state)
{
    const int count = int(state.range(0));
    QImage source(256, 128, QImage::Format_ARGB32_Premultiplied);
    source.fill(QColor(200, 60, 60));
    std::vector<std::unique_ptr<UXImageFrame>> frames;
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_unique<UXImageFrame>();
        frame->setImage(source);
        frame->setStyle(UXImageFrameStyleTinted);
        frame->setTintColor(QColor(30, 30, 200));
        frame->setRadius(4);
        frames.push_back(std::move(frame));
    }
    QImage image = surface(2);
    {
        // Untimed pass with the timed loop's scale and cells, so the first sample already finds
        // the bitmaps made.
        QPainter painter(&image);
        UXGraphicsContext context(&painter, nullptr, true);
        for (int i = 0; i < count; ++i)
            frames[size_t(i)]->drawInRect(cell(i), context);
    }
    // 96 by 48 pixels at ratio 2 make 48 by 24 points, exactly the 48 by 28 cell less 2 points at
    // top and bottom, so the plain painter need not rescale.
    QImage ready = source.scaled(96, 48);
    ready.setDevicePixelRatio(2);
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        {
            QPainter painter(&image);
            UXGraphicsContext context(&painter, nullptr, true);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i)
                frames[size_t(i)]->drawInRect(cell(i), context);
            times.push_back(plaincomparison::secondsSince(start));
        }
        {
            QPainter painter(&image);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i)
                painter.drawImage(cell(i).adjusted(0, 2, 0, -2), ready);
            plainTimes.push_back(plaincomparison::secondsSince(start));
        }
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_WarmImageFrames)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace DrawingBench
