#include "HVBezierPathSketch.h"

#include "BezierPath+HVKitAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Named, and holding the tests too: a unity build puts other tests' helpers of the same names
// (a Canvas of the graph tests) beside these.
namespace HVBezierPathSketchTests {

std::shared_ptr<QPainterPath> line(QPointF from, QPointF to)
{
    auto path = std::make_shared<QPainterPath>();
    path->moveTo(from);
    path->lineTo(to);
    return path;
}

// A zig-zag polyline of the given number of elements across the width.
std::shared_ptr<QPainterPath> polyline(int elements, double width)
{
    auto path = std::make_shared<QPainterPath>();
    path->moveTo(0, 0);
    for (int i = 1; i < elements; ++i)
        path->lineTo(width * i / (elements - 1), (i % 2) * 10);
    return path;
}

// Draws into an image of the given size through the current graphics context.
class Canvas
{
public:
    explicit Canvas(QSize size = {200, 200})
        : image(size, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::white);
    }
    template<typename Draw>
    void draw(Draw &&draw)
    {
        QPainter painter(&image);
        platform::GraphicsContext::Scope scope({&painter, true, false});
        draw();
    }
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
    QImage image;
};

TEST(HVBezierPathSketchTests, BoundsGrowByTwiceTheWidestStroke)
{
    const auto sketch = HVBezierPathSketch::bezierPathSketch();
    sketch->addBezierPath(line({10, 20}, {50, 60}), std::nullopt, 2, QColor(Qt::red));
    EXPECT_EQ(sketch->bounds(), QRectF(6, 16, 48, 48));
    EXPECT_EQ(sketch->cachedBorder(), 4);

    // A flat path does not widen the union; strings do not count at all.
    sketch->addBezierPath(line({0, 100}, {5, 100}), std::nullopt, 0.5, std::nullopt);
    sketch->addString(QStringLiteral("label"), {500, 500}, std::nullopt);
    EXPECT_EQ(sketch->bounds(), QRectF(6, 16, 48, 48));

    const auto strings = HVBezierPathSketch::bezierPathSketch();
    strings->addString(QStringLiteral("only text"), {20, 20}, std::nullopt);
    EXPECT_TRUE(strings->bounds().isEmpty());
}

TEST(HVBezierPathSketchTests, RefusesMissingPathsShortPathsAndStrings)
{
    const auto sketch = HVBezierPathSketch::bezierPathSketch();
    EXPECT_THROW(sketch->addBezierPath(nullptr, std::nullopt, 1, std::nullopt), platform::InternalInconsistencyException);
    auto single = std::make_shared<QPainterPath>();
    single->moveTo(1, 1);
    EXPECT_THROW(sketch->addBezierPath(single, std::nullopt, 1, std::nullopt), platform::InternalInconsistencyException);
    EXPECT_THROW(sketch->addString(QString(), {0, 0}, std::nullopt), platform::InternalInconsistencyException);
    EXPECT_EQ(sketch->count(), 0u);
}

TEST(HVBezierPathSketchTests, LargePathsAreStoredAsPieces)
{
    const auto sketch = HVBezierPathSketch::bezierPathSketch();
    sketch->addBezierPath(polyline(41, 2000), std::nullopt, 1, QColor(Qt::blue));
    // 41 elements over 2000 units: split while more than 10 elements and wider than 256.
    ASSERT_GT(sketch->count(), 2u);
    qsizetype elements = 0;
    for (const auto &item : sketch->sketchItems()) {
        const qsizetype count = HVKitAdditions::bezierElementCount(*item->path);
        EXPECT_TRUE(count <= 10 || item->path->boundingRect().width() <= 256);
        elements += count;
    }
    // Each split shares one element between its two pieces.
    EXPECT_EQ(elements, 41 + qsizetype(sketch->count()) - 1);

    // A large path of few elements cannot be split and stays whole.
    const auto few = HVBezierPathSketch::bezierPathSketch();
    few->addBezierPath(polyline(5, 3000), std::nullopt, 1, std::nullopt);
    EXPECT_EQ(few->count(), 1u);
}

TEST(HVBezierPathSketchTests, SignaturesAndSharedItems)
{
    const auto sketch = HVBezierPathSketch::bezierPathSketch();
    EXPECT_FALSE(sketch->hasSignature(QString()));
    EXPECT_FALSE(sketch->hasSignature(QStringLiteral("wp 1")));
    sketch->setSignature(QStringLiteral("wp 1"));
    EXPECT_TRUE(sketch->hasSignature(QStringLiteral("wp 1")));

    sketch->addOvalInRect({0, 0, 10, 10}, QColor(Qt::green), 1, std::nullopt);
    const auto other = HVBezierPathSketch::bezierPathSketch();
    other->addSketchPath(sketch.get());
    other->addSketchPath(nullptr);
    ASSERT_EQ(other->count(), 1u);
    EXPECT_EQ(other->sketchItems()[0], sketch->sketchItems()[0]);
}

TEST(HVBezierPathSketchTests, ASharedPathMovesOncePerDraw)
{
    const auto sketch = HVBezierPathSketch::bezierPathSketch();
    const auto path = line({10, 10}, {20, 20});
    sketch->addBezierPath(path, std::nullopt, 1, QColor(Qt::black));
    sketch->addBezierPath(path, QColor(Qt::red), 1, std::nullopt);
    Canvas canvas;
    canvas.draw([&] { sketch->drawWithTransform(QTransform::fromTranslate(5, 0), {0, 0, 200, 200}); });
    EXPECT_EQ(path->boundingRect(), QRectF(15, 10, 10, 10));
}

TEST(HVBezierPathSketchTests, MovingAnEmptySketchDoesNothing)
{
    const auto sketch = HVBezierPathSketch::bezierPathSketch();
    sketch->moveByOffset({5, 5});
    EXPECT_EQ(sketch->moveOffset(), QPointF(0, 0));
}

TEST(HVBezierPathSketchTests, SmallSketchesDrawFromTheirImageAndMoveWithTheirBounds)
{
    const auto sketch = HVBezierPathSketch::bezierPathSketch();
    auto square = std::make_shared<QPainterPath>();
    square->addRect(20, 20, 10, 10);
    sketch->addBezierPath(square, QColor(Qt::red), 1, std::nullopt);

    Canvas first;
    first.draw([&] { sketch->drawInRect({0, 0, 200, 200}); });
    ASSERT_FALSE(sketch->cachedImage().isNull());
    EXPECT_EQ(sketch->cachedImage().size(), QSize(14, 14));
    EXPECT_EQ(first.at(25, 25), QColor(Qt::red));
    EXPECT_EQ(first.at(45, 25), QColor(Qt::white));

    sketch->moveByOffset({20, 0});
    EXPECT_EQ(sketch->bounds(), QRectF(38, 18, 14, 14));
    Canvas moved;
    moved.draw([&] { sketch->drawInRect({0, 0, 200, 200}); });
    EXPECT_EQ(moved.at(45, 25), QColor(Qt::red));
    EXPECT_EQ(moved.at(25, 25), QColor(Qt::white));

    // Outside the rectangle nothing is drawn.
    Canvas elsewhere;
    elsewhere.draw([&] { sketch->drawInRect({100, 100, 50, 50}); });
    EXPECT_EQ(elsewhere.at(45, 25), QColor(Qt::white));
}

// The kept image is cut to the inked pixels of the bounds; drawn at fractions of a pixel, in a
// flipped context or a y-up one as the map draws, it lands on exactly the pixels the image of
// the whole bounds did.
TEST(HVBezierPathSketchTests, TheKeptImageIsTheInkedPartAndDrawsAsTheWholeBoundsDid)
{
    struct Case
    {
        QPointF start;
        bool flipped;
        double scale = 1; // device pixels per point
    };
    // Whole, quarter and half pixels, and fractions just off the half, in both orientations.
    const Case cases[] = {{{40, 40}, true},          {{40.25, 40.5}, true},     {{40.125, 40.875}, true},
                          {{40, 40}, false},         {{40.5, 40.5}, false},     {{40.7, 40.3}, false},
                          {{41.5, 39.25}, false},    {{40.25, 40.75}, false},   {{40.4995, 40.5005}, false},
                          {{40.499, 40.0001}, false}, {{40.9999, 40.501}, false}, {{140.33, 12.66}, false},
                          {{40.4988, 40.5012}, false}, {{40.498, 40.503}, false}, {{40.4, 40.6}, false},
                          {{20.25, 20.5}, false, 2},  {{20.4995, 20.3}, false, 2}, {{20.7, 20.1}, true, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x() << "," << c.start.y() << (c.flipped ? " flipped" : " y-up") << " ×"
                                        << c.scale);
        const auto make = [&] {
            auto sketch = HVBezierPathSketch::bezierPathSketch();
            sketch->setLineCapStyle(Qt::RoundCap);
            sketch->setLineJoinStyle(Qt::RoundJoin);
            auto path = std::make_shared<QPainterPath>(c.start);
            path->lineTo(c.start + QPointF(30, 3));
            path->lineTo(c.start + QPointF(45, 20));
            sketch->addBezierPath(path, std::nullopt, 8, QColor(255, 255, 255, 128));
            sketch->addBezierPath(path, std::nullopt, 5, QColor(40, 40, 160));
            sketch->addBezierPath(path, std::nullopt, 3, QColor(120, 160, 255));
            return sketch;
        };
        const auto inContext = [&](QImage &image, const std::function<void()> &draw) {
            QPainter painter(&image);
            if (!c.flipped) {
                painter.translate(0, image.height());
                painter.scale(1, -1);
            }
            painter.scale(c.scale, c.scale);
            platform::GraphicsContext::Scope scope({&painter, c.flipped, false});
            draw();
        };
        // The whole bounds rendered into one image, as the sketch kept it before the cut.
        const auto reference = make();
        const QRectF bounds = reference->bounds();
        QImage whole(QSize(int(std::ceil(bounds.width())), int(std::ceil(bounds.height()))),
                     QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            platform::GraphicsContext::Scope scope({&painter, c.flipped, false});
            reference->drawWithTransform(QTransform::fromTranslate(-bounds.x(), -bounds.y()),
                                         QRectF(QPointF(0, 0), bounds.size()));
        }
        QImage expected(200, 200, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        inContext(expected, [&] { platform::GraphicsContext::current().painter->drawImage(bounds.topLeft(), whole); });

        const auto sketch = make();
        QImage drawn(200, 200, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        inContext(drawn, [&] { sketch->drawInRect({0, 0, 200, 200}); });
        ASSERT_FALSE(sketch->cachedImage().isNull());
        EXPECT_LT(sketch->cachedImage().width() * sketch->cachedImage().height(), whole.width() * whole.height() / 2);
        EXPECT_EQ(sketch->bounds(), bounds);
        EXPECT_TRUE(drawn == expected);
        // Drawn again: the kept image, turned over for the y-up context, lands the same way.
        QImage again(200, 200, QImage::Format_ARGB32_Premultiplied);
        again.fill(Qt::white);
        inContext(again, [&] { sketch->drawInRect({0, 0, 200, 200}); });
        EXPECT_TRUE(again == expected);
    }
}

// A sketch that inks nothing keeps a clear pixel and draws nothing.
TEST(HVBezierPathSketchTests, ASketchThatInksNothingDrawsNothing)
{
    const auto sketch = HVBezierPathSketch::bezierPathSketch();
    sketch->addBezierPath(line({20, 20}, {60, 30}), std::nullopt, 4, QColor(Qt::transparent));
    Canvas canvas;
    const QImage before = canvas.image;
    canvas.draw([&] { sketch->drawInRect({0, 0, 200, 200}); });
    EXPECT_EQ(sketch->cachedImage().size(), QSize(1, 1));
    EXPECT_TRUE(canvas.image == before);
}

TEST(HVBezierPathSketchTests, AMoveBeforeTheFirstDrawShiftsTheDrawingTheSameWay)
{
    const auto sketch = HVBezierPathSketch::bezierPathSketch();
    auto square = std::make_shared<QPainterPath>();
    square->addRect(20, 20, 10, 10);
    sketch->addBezierPath(square, QColor(Qt::red), 1, std::nullopt);
    sketch->moveByOffset({30, 40});
    Canvas canvas;
    canvas.draw([&] { sketch->drawInRect({0, 0, 200, 200}); });
    EXPECT_EQ(canvas.at(55, 65), QColor(Qt::red));
    EXPECT_EQ(canvas.at(25, 25), QColor(Qt::white));
    EXPECT_EQ(sketch->bounds(), QRectF(48, 58, 14, 14));
}

TEST(HVBezierPathSketchTests, SketchesWithoutImageAreDrawnDirectlyWithThePendingMove)
{
    // Only strings: no bounds, so no image; drawn directly each time.
    const auto strings = HVBezierPathSketch::bezierPathSketch();
    strings->addString(QStringLiteral("W"), {10, 10}, std::nullopt);
    Canvas text;
    text.draw([&] { strings->drawInRect({0, 0, 200, 200}); });
    EXPECT_TRUE(strings->cachedImage().isNull());
    bool inked = false;
    for (int y = 10; y < 30 && !inked; ++y)
        for (int x = 10; x < 30 && !inked; ++x)
            inked = text.at(x, y) != QColor(Qt::white);
    EXPECT_TRUE(inked);

    // Too large for an image: the move is applied to the paths at the draw.
    const auto large = HVBezierPathSketch::bezierPathSketch();
    const auto path = line({0, 50}, {1500, 50});
    large->addBezierPath(path, std::nullopt, 4, QColor(Qt::blue));
    large->moveByOffset({0, 10});
    Canvas canvas;
    canvas.draw([&] { large->drawInRect({0, 0, 200, 200}); });
    EXPECT_TRUE(large->cachedImage().isNull());
    EXPECT_EQ(large->moveOffset(), QPointF(0, 0));
    EXPECT_EQ(path->boundingRect().top(), 60);
    EXPECT_EQ(canvas.at(100, 60), QColor(Qt::blue));
}

// Sketches following one shared offset move when it changes, each when it is next measured or
// drawn, together with moves of their own.
TEST(HVBezierPathSketchTests, SketchesFollowASharedOffset)
{
    auto offset = std::make_shared<QPointF>(5, 5);
    const auto makeSquare = [](double x) {
        const auto sketch = HVBezierPathSketch::bezierPathSketch();
        auto square = std::make_shared<QPainterPath>();
        square->addRect(x, 20, 10, 10);
        sketch->addBezierPath(square, QColor(Qt::red), 1, std::nullopt);
        return sketch;
    };
    const auto a = makeSquare(20), b = makeSquare(80);
    Canvas first;
    first.draw([&] { a->drawInRect({0, 0, 200, 200}); });
    a->followSharedOffset(offset);
    b->followSharedOffset(offset);

    *offset += QPointF(20, 0);
    EXPECT_EQ(a->bounds(), QRectF(38, 18, 14, 14));
    EXPECT_EQ(b->moveOffset(), QPointF(20, 0));
    b->moveByOffset({0, 10});
    *offset += QPointF(0, 30);
    Canvas moved;
    moved.draw([&] {
        a->drawInRect({0, 0, 200, 200});
        b->drawInRect({0, 0, 200, 200});
    });
    EXPECT_EQ(moved.at(45, 55), QColor(Qt::red));
    EXPECT_EQ(moved.at(25, 25), QColor(Qt::white));
    EXPECT_EQ(moved.at(105, 65), QColor(Qt::red));
    EXPECT_EQ(b->bounds(), QRectF(98, 58, 14, 14));

    // A sketch that stops following keeps its place.
    a->followSharedOffset(nullptr);
    *offset += QPointF(50, 0);
    EXPECT_EQ(a->bounds(), QRectF(38, 48, 14, 14));
}

} // namespace HVBezierPathSketchTests
