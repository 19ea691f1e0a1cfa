#include "HVCircularProgressIndicator.h"

#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>
#include <QtMath>

namespace HVCircularProgressIndicatorTests {

// Lets the drawing be called into any painter, for what lies outside the view's bounds.
class DrawableIndicator : public HVCircularProgressIndicator
{
public:
    using HVCircularProgressIndicator::HVCircularProgressIndicator;
    using HVCircularProgressIndicator::drawRect;
};

// A 48 × 48 indicator in a shown window, on a manual clock.
struct Fixture
{
    Fixture()
    {
        window.resize(100, 100);
        indicator = new DrawableIndicator(QRectF(10, 10, 48, 48), &window);
        window.show();
    }

    // Moves the clock on by the time and lets the main loop run what became due.
    void advance(double seconds)
    {
        manual.clock->advance(seconds);
        platform::RunLoop::main().runFor(0);
    }

    ManualClockScope manual;
    QWidget window;
    DrawableIndicator *indicator = nullptr;
};

// The view as drawn, rows from the top, over a transparent ground.
QImage snapshot(QWidget *view)
{
    QImage image(view->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The alpha at the radius and the clock angle (degrees clockwise from twelve o'clock) round the
// centre of a 48 × 48 snapshot.
int alphaAt(const QImage &image, double radius, double clockDegrees)
{
    const double angle = qDegreesToRadians(clockDegrees);
    const int x = int(std::floor(24 + radius * std::sin(angle)));
    const int y = int(std::floor(24 - radius * std::cos(angle)));
    return image.pixelColor(x, y).alpha();
}

// The middle of the fins of a 48-point indicator.
constexpr double finRadius = 48 * (0.234375 + 0.421875) / 2;


TEST(HVCircularProgressIndicator, StartsStoppedIndeterminateAndBlack)
{
    HVCircularProgressIndicator indicator;
    EXPECT_EQ(indicator.position(), 0);
    EXPECT_EQ(indicator.finCount(), 12);
    EXPECT_FALSE(indicator.isAnimating());
    EXPECT_EQ(indicator.color(), QColor(Qt::black));
    EXPECT_FALSE(indicator.backgroundColor().isValid());
    EXPECT_FALSE(indicator.drawsBackground());
    EXPECT_TRUE(indicator.displayWhenStopped());
    EXPECT_TRUE(indicator.isIndeterminate());
    EXPECT_EQ(indicator.doubleValue(), 0.0);
    EXPECT_EQ(indicator.maxValue(), 100.0);
    EXPECT_FALSE(indicator.usesThreadedAnimation());
    EXPECT_FALSE(indicator.isOpaque());
    // Set-up runs once: a second call keeps what was changed.
    indicator.setMaxValue(10);
    indicator.awakeFromNib();
    EXPECT_EQ(indicator.maxValue(), 10.0);
    indicator.setProgress(2.5f);
    EXPECT_EQ(indicator.doubleValue(), 2.5);
    EXPECT_EQ(indicator.progress(), 2.5f);
}

TEST(HVCircularProgressIndicator, StepsEveryTwentiethOfASecondRoundTheTwelveFins)
{
    Fixture f;
    f.indicator->startAnimation();
    EXPECT_TRUE(f.indicator->isAnimating());
    f.advance(0.04);
    EXPECT_EQ(f.indicator->position(), 0);
    f.advance(0.011);
    EXPECT_EQ(f.indicator->position(), 11);
    std::vector<int> positions;
    for (int i = 0; i < 11; ++i) {
        f.advance(0.05);
        positions.push_back(f.indicator->position());
    }
    EXPECT_EQ(positions, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // A busy loop that missed frames catches up with one step, not a burst.
    f.advance(0.5);
    EXPECT_EQ(f.indicator->position(), 11);
    f.advance(0.05);
    EXPECT_EQ(f.indicator->position(), 10);
    // A second start changes nothing; a stop stops the steps.
    f.indicator->startAnimation();
    f.indicator->stopAnimation();
    EXPECT_FALSE(f.indicator->isAnimating());
    f.advance(0.2);
    EXPECT_EQ(f.indicator->position(), 10);
}

TEST(HVCircularProgressIndicator, FinsFadeCounterClockwiseFromTheBrightestOne)
{
    Fixture f;
    // Stopped: every fin at alpha 0.2.
    QImage image = snapshot(f.indicator);
    for (int fin = 0; fin < 12; ++fin)
        EXPECT_NEAR(alphaAt(image, finRadius, fin * 30), 51, 3) << fin;
    EXPECT_EQ(alphaAt(image, finRadius, 15), 0);
    EXPECT_EQ(image.pixelColor(24, 24).alpha(), 0);

    f.indicator->startAnimation();
    image = snapshot(f.indicator);
    // The brightest at twelve o'clock, each fin counter-clockwise of it 1/12 fainter.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(alphaAt(image, finRadius, -30.0 * i), 255 * (1 - i / 12.0), 4) << i;
    // One step moves the brightest fin clockwise to one o'clock.
    f.advance(0.05);
    image = snapshot(f.indicator);
    EXPECT_NEAR(alphaAt(image, finRadius, 30), 255, 4);
    EXPECT_NEAR(alphaAt(image, finRadius, 0), 255 * 11 / 12.0, 4);
    EXPECT_NEAR(alphaAt(image, finRadius, 60), 255 / 12.0, 4);
    // The colour is the fins'.
    f.indicator->setColor(Qt::red);
    image = snapshot(f.indicator);
    const QColor fin = image.pixelColor(int(24 + finRadius / 2), int(24 - finRadius * std::sqrt(3) / 2));
    EXPECT_GT(fin.red(), 240);
    EXPECT_LT(fin.green(), 10);
}

TEST(HVCircularProgressIndicator, ValueTurnsARunningSpinnerIntoAQuarterSlice)
{
    Fixture f;
    f.indicator->startAnimation();
    f.indicator->setDoubleValue(25);
    EXPECT_FALSE(f.indicator->isIndeterminate());
    EXPECT_FALSE(f.indicator->isAnimating());
    const int position = f.indicator->position();
    f.advance(0.2);
    EXPECT_EQ(f.indicator->position(), position);

    const QImage image = snapshot(f.indicator);
    const double radius = (48 - 1.48) / 2.1;
    // Filled from twelve to three o'clock, empty elsewhere inside the circle.
    for (const double clock : {10.0, 45.0, 80.0})
        EXPECT_GT(alphaAt(image, radius / 2, clock), 240) << clock;
    for (const double clock : {100.0, 180.0, 270.0, 315.0, 350.0})
        EXPECT_EQ(alphaAt(image, radius / 2, clock), 0) << clock;
    // The circle round it.
    for (const double clock : {0.0, 90.0, 180.0, 270.0})
        EXPECT_GT(alphaAt(image, radius, clock), 100) << clock;

    // A start does nothing while determinate.
    f.indicator->startAnimation();
    EXPECT_FALSE(f.indicator->isAnimating());
    f.indicator->setIndeterminate(true);
    f.indicator->startAnimation();
    EXPECT_TRUE(f.indicator->isAnimating());
    f.advance(0.05);
    EXPECT_NE(f.indicator->position(), position);

    // A maximum of zero draws an empty circle.
    f.indicator->setMaxValue(0);
    const QImage empty = snapshot(f.indicator);
    EXPECT_EQ(alphaAt(empty, radius / 2, 45), 0);
}

TEST(HVCircularProgressIndicator, HidesWhileStoppedWhenAskedTo)
{
    Fixture f;
    f.indicator->setDisplayedWhenStopped(false);
    EXPECT_TRUE(f.indicator->isHidden());
    f.indicator->startAnimation();
    EXPECT_FALSE(f.indicator->isHidden());
    // While animating the flag changes nothing at once.
    f.indicator->setDisplayedWhenStopped(true);
    f.indicator->setDisplayedWhenStopped(false);
    EXPECT_FALSE(f.indicator->isHidden());
    f.advance(0.05);
    EXPECT_EQ(f.indicator->position(), 11);
    f.indicator->stopAnimation();
    EXPECT_TRUE(f.indicator->isHidden());
    f.indicator->setDisplayedWhenStopped(true);
    EXPECT_FALSE(f.indicator->isHidden());
}

TEST(HVCircularProgressIndicator, MovesOnlyWhileInAWindow)
{
    ManualClockScope manual;
    const auto advance = [&](double seconds) {
        manual.clock->advance(seconds);
        platform::RunLoop::main().runFor(0);
    };
    auto *indicator = new HVCircularProgressIndicator(QRectF(0, 0, 32, 32));
    indicator->startAnimation();
    EXPECT_TRUE(indicator->isAnimating());
    advance(0.2);
    EXPECT_EQ(indicator->position(), 0);

    QWidget window;
    window.resize(64, 64);
    window.show();
    indicator->setParent(&window);
    indicator->show();
    advance(0.05);
    EXPECT_EQ(indicator->position(), 11);
    // Out of the window it keeps its state but stands still, and moves again once back.
    indicator->setParent(nullptr);
    advance(0.2);
    EXPECT_EQ(indicator->position(), 11);
    EXPECT_TRUE(indicator->isAnimating());
    indicator->setParent(&window);
    indicator->show();
    advance(0.05);
    EXPECT_EQ(indicator->position(), 10);

    // Released while animating, it leaves nothing behind on the run loop.
    const int pending = platform::RunLoop::main().pendingCount();
    delete indicator;
    EXPECT_EQ(platform::RunLoop::main().pendingCount(), pending - 1);
    advance(0.2);
}

TEST(HVCircularProgressIndicator, ThreadedAnimationFlagKeepsTheMainThreadTimer)
{
    Fixture f;
    f.indicator->startAnimation();
    f.indicator->setUsesThreadedAnimation(true);
    EXPECT_TRUE(f.indicator->usesThreadedAnimation());
    f.advance(0.05);
    f.advance(0.05);
    EXPECT_EQ(f.indicator->position(), 10);
}

TEST(HVCircularProgressIndicator, BackgroundAroundTheFinsOrBehindThePie)
{
    Fixture f;
    f.indicator->setBackgroundColor(Qt::blue);
    // Without drawsBackground nothing is painted behind.
    EXPECT_EQ(snapshot(f.indicator).pixelColor(1, 1).alpha(), 0);
    f.indicator->setDrawsBackground(true);

    // Drawn into a 60 × 60 image with the view's 48 × 48 in the middle, y up.
    const auto drawn = [&] {
        QImage image(60, 60, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(6, 54);
        painter.scale(1, -1);
        const platform::GraphicsContext::Scope scope({&painter, false, false});
        f.indicator->drawRect(QRectF(0, 0, 48, 48));
        return image;
    };
    QImage image = drawn();
    // 2 points beyond the bounds on every side, no further.
    for (const QPoint p : {QPoint(4, 4), QPoint(55, 4), QPoint(4, 55), QPoint(55, 55)})
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::blue)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(3, 30), QPoint(56, 30), QPoint(30, 3), QPoint(30, 56)})
        EXPECT_EQ(image.pixelColor(p).alpha(), 0) << p.x() << "," << p.y();

    f.indicator->setDoubleValue(0);
    image = drawn();
    // A circle: the corners of the bounds stay clear, its middle is blue.
    EXPECT_EQ(image.pixelColor(7, 7).alpha(), 0);
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(4, 30).alpha(), 0);
}

} // namespace HVCircularProgressIndicatorTests
