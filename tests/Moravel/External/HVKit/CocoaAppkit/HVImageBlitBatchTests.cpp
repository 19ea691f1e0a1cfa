#include "HVImageBlitBatch.h"

#include "HVBezierPathSketch.h"

#include "Platform/Dispatch/DispatchWorkerPool.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace HVImageBlitBatchTests {

// Four threads share the rows out, whatever the machine has.
struct ThreadLimitScope
{
    explicit ThreadLimitScope(int limit)
        : saved(platform::DispatchWorkerPool::shared().threadLimit())
    {
        platform::DispatchWorkerPool::shared().setThreadLimit(limit);
    }
    ~ThreadLimitScope() { platform::DispatchWorkerPool::shared().setThreadLimit(saved); }
    int saved;
};

// A map section's look: a half-clear halo, a frame and an inner line, so that the order of
// overlapping sketches shows in the pixels.
std::shared_ptr<HVBezierPathSketch> sectionSketch(QPointF from, QPointF to, double bulge)
{
    auto path = std::make_shared<QPainterPath>(from);
    path->quadTo((from + to) / 2 + QPointF(bulge, -bulge), to);
    auto sketch = HVBezierPathSketch::bezierPathSketch();
    sketch->setLineCapStyle(Qt::RoundCap);
    sketch->setLineJoinStyle(Qt::RoundJoin);
    sketch->addBezierPath(path, std::nullopt, 8, QColor(255, 255, 255, 128));
    sketch->addBezierPath(path, std::nullopt, 5, QColor(40, 40, 160, 220));
    sketch->addBezierPath(path, std::nullopt, 3, QColor(120, 160, 255));
    return sketch;
}

// Sections of a lattice whose way points lie at the fraction of a pixel given, joined right
// and up, overlapping their neighbours; some long enough to reach across several bands.
std::vector<std::shared_ptr<HVBezierPathSketch>> lattice(QPointF fraction, double spacing)
{
    std::vector<std::shared_ptr<HVBezierPathSketch>> sketches;
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 12; ++column) {
            const QPointF at = QPointF(10 + column * spacing, 10 + row * spacing) + fraction;
            sketches.push_back(sectionSketch(at, at + QPointF(spacing, 1), 3));
            sketches.push_back(sectionSketch(at, at + QPointF(2, (column % 3 == 0 ? 5 : 1) * spacing), -3));
        }
    return sketches;
}

TEST(HVImageBlitBatchTests, SketchesDrawnThroughABatchLandAsDrawnOneByOne)
{
    ThreadLimitScope threads(4);
    struct Case
    {
        QPointF fraction;
        bool yUp;
        double scale = 1;
        bool clipped = false;
    };
    // Whole, quarter and half pixels and fractions next to the half (left to the engine
    // where they fall), in both orientations, scaled, and under a clip.
    const Case cases[] = {{{0, 0}, true},       {{0.25, 0.75}, true},  {{0.5, 0.5}, true},   {{0.4995, 0.5005}, true},
                          {{0.5, 0.25}, true},  {{0.25, 0.5}, true},   {{0, 0}, false},      {{0.5, 0.5}, false},
                          {{0.3, 0.7}, false},  {{0.25, 0.5}, true, 2}, {{0.5, 0.5}, true, 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction.x() << "," << c.fraction.y() << (c.yUp ? " y-up" : " y-down")
                                        << " ×" << c.scale << (c.clipped ? " clipped" : ""));
        const auto paint = [&](QImage &image, const std::function<void(QPainter &)> &draw) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (c.clipped)
                painter.setClipRect(QRect(30, 40, 200, 300));
            if (c.yUp) {
                painter.translate(0, image.height());
                painter.scale(1, -1);
            }
            painter.scale(c.scale, c.scale);
            platform::GraphicsContext::Scope scope({&painter, !c.yUp, true});
            draw(painter);
        };
        const QRectF all(0, 0, 1000, 1000);
        // One by one, each sketch as it draws itself.
        QImage expected(320, 480, QImage::Format_ARGB32_Premultiplied);
        {
            const auto sketches = lattice(c.fraction, 24);
            paint(expected, [&](QPainter &) {
                for (const auto &sketch : sketches)
                    sketch->drawInRect(all);
            });
        }
        // Through a batch, from new sketches and again from the same ones (kept images, turned
        // over already), with a long section drawn directly in between and a line the painter
        // draws itself, which flush what came before.
        const auto sketches = lattice(c.fraction, 24);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "new sketches" : "kept sketches");
            QImage drawn(320, 480, QImage::Format_ARGB32_Premultiplied);
            paint(drawn, [&](QPainter &) {
                HVImageBlitBatch batch(drawn);
                for (const auto &sketch : sketches)
                    sketch->drawInRect(all, &batch);
                batch.flush();
            });
            EXPECT_TRUE(drawn == expected);
        }

        // Anything the painter draws in between keeps its place in the order.
        const auto across = sectionSketch(QPointF(5, 200) + c.fraction, QPointF(1400, 230) + c.fraction, 0);
        QImage expectedMixed(320, 480, QImage::Format_ARGB32_Premultiplied);
        {
            const auto fresh = lattice(c.fraction, 24);
            const auto acrossFresh = sectionSketch(QPointF(5, 200) + c.fraction, QPointF(1400, 230) + c.fraction, 0);
            paint(expectedMixed, [&](QPainter &painter) {
                for (std::size_t i = 0; i < fresh.size(); ++i) {
                    fresh[i]->drawInRect(all);
                    if (i == fresh.size() / 3)
                        acrossFresh->drawInRect(all);
                    if (i == fresh.size() / 2)
                        painter.fillRect(QRectF(50, 50, 40, 300), QColor(200, 0, 0, 100));
                }
            });
        }
        QImage mixed(320, 480, QImage::Format_ARGB32_Premultiplied);
        paint(mixed, [&](QPainter &painter) {
            HVImageBlitBatch batch(mixed);
            for (std::size_t i = 0; i < sketches.size(); ++i) {
                sketches[i]->drawInRect(all, &batch);
                if (i == sketches.size() / 3)
                    across->drawInRect(all, &batch);
                if (i == sketches.size() / 2) {
                    batch.flush();
                    painter.fillRect(QRectF(50, 50, 40, 300), QColor(200, 0, 0, 100));
                }
            }
        });
        ASSERT_TRUE(across->cachedImage().isNull()); // too long to keep an image: drawn directly
        EXPECT_TRUE(mixed == expectedMixed);
    }
}

// Images straddling every row where a band could end, some at half a pixel and turned over:
// the bands end where they cut none of those, or there is one band.
TEST(HVImageBlitBatchTests, ImagesAcrossBandEdgesAreDrawnAsOnePainterDrawsThem)
{
    ThreadLimitScope threads(4);
    QImage tile(55, 32, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            tile.setPixelColor(x, y, QColor::fromRgb(4 * x, 6 * y, 255 - 6 * y, 60 + 4 * y));
    struct Case
    {
        const char *name;
        QTransform transform;
        double step; // rows between images
        QPointF offset;
    };
    const Case cases[] = {{"whole pixels", QTransform(), 7, {0, 0}},
                          {"half pixels, turned over", QTransform(1, 0, 0, -1, 0, 600), 7, {0.889, 0.5}},
                          {"half pixels, turned over, everywhere", QTransform(1, 0, 0, -1, 0, 600), 3, {0.5, 0.5}},
                          {"fractions", QTransform::fromTranslate(0.37, 0.61), 5, {0, 0}},
                          {"scaled", QTransform::fromScale(1.5, 1.25), 6, {0.25, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Across the left and right edges too.
        std::vector<std::pair<QTransform, QPointF>> draws;
        for (int i = 0; i * c.step < 600; ++i)
            draws.push_back({c.transform, QPointF(5 * (i % 40) - 20, i * c.step - 20) + c.offset});
        QImage expected(200, 600, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            for (const auto &[transform, at] : draws) {
                painter.setTransform(transform);
                painter.drawImage(at, tile);
            }
        }
        QImage drawn(200, 600, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            HVImageBlitBatch batch(drawn);
            for (const auto &[transform, at] : draws)
                batch.add(tile, transform, at, QPainter::Antialiasing);
        }
        EXPECT_TRUE(drawn == expected);
    }
}

} // namespace HVImageBlitBatchTests
