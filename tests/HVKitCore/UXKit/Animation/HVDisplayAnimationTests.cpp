/*
 * Checks HVDisplayAnimation, which animates a list of items through one proxy per item, and the
 * proxies' own interpolation. Setting the items creates the proxies and runs the configuration
 * block on each; the start drops those without changes and makes the first tick, and each tick
 * passes the remaining proxies to the update block in item order. The block reads the interpolated
 * values from the proxy, as the animation itself does not touch the items. Time comes from a
 * manual clock, so a test advances it and then runs the main loop. Calls with missing arguments
 * are checked through the "#ensure" reports on standard error.
 */
#include "HVDisplayAnimation.h"
#include "HVDisplayAnimationProxy.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <vector>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// Items are plain named objects; the animation never touches them, the test's block reads
// their proxies.
class HVDisplayAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Clock::install(clock);
        for (const char *name : {"a", "b", "c"}) {
            // The owner deletes the items with the fixture. An item deleted earlier by a test
            // leaves its parent by itself, so it is not deleted twice.
            items.append(new QObject(&owner));
            items.last()->setObjectName(QString::fromLatin1(name));
        }
    }
    void TearDown() override { platform::Clock::install(nullptr); }

    // Moves the clock and waits for the tick that was waiting for it.
    void advanceAndTick(double seconds, const std::function<bool()> &arrived)
    {
        clock->advance(seconds);
        ASSERT_TRUE(runMainLoopUntil(arrived));
    }

    // "a" moves, "b" stays as it is, "c" fades out.
    static void configure(HVDisplayAnimationProxy &proxy)
    {
        // Start and end are equal at first, which is the state "b" keeps. The branches below then
        // change only the end values of "a" and "c", so exactly one of the three items has nothing
        // to animate.
        proxy.setStartAlpha(1.0);
        proxy.setEndAlpha(1.0);
        proxy.setStartOrigin({10, 20});
        proxy.setEndOrigin({10, 20});
        proxy.setStartSize({100, 50});
        proxy.setEndSize({100, 50});
        if (proxy.target()->objectName() == "a") {
            proxy.setEndOrigin({110, 60});
            proxy.setEndSize({200, 150});
        } else if (proxy.target()->objectName() == "c") {
            proxy.setEndAlpha(0.0);
        }
    }

    static QStringList targetNames(const QList<std::shared_ptr<HVDisplayAnimationProxy>> &proxies)
    {
        QStringList names;
        // A proxy whose item is gone or that was disposed has no target and is listed as "-".
        for (const auto &proxy : proxies)
            names.append(proxy->target() ? proxy->target()->objectName() : QStringLiteral("-"));
        return names;
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    QObject owner;
    QList<QObject *> items;
};

} // namespace

TEST_F(HVDisplayAnimationTest, ProxiesInterpolateOriginSizeAndAlpha)
{
    HVDisplayAnimationProxy proxy;
    proxy.setStartOrigin({0, 100});
    proxy.setEndOrigin({40, -100});
    proxy.setStartSize({10, 20});
    proxy.setEndSize({30, 0});
    proxy.setStartAlpha(0.2);
    proxy.setEndAlpha(1.0);
    struct Case
    {
        double progress;
        QRectF frame;
        double alpha;
    };
    // At 0.25 the frame is x = 0 + 40 · 0.25 = 10, y = 100 - 200 · 0.25 = 50, and both sides are
    // 15, from 10 + 5 and 20 - 5. The alpha is 0.2 + 0.8 · 0.25 = 0.4.
    for (const Case &c : std::vector<Case>{{0.0, {0, 100, 10, 20}, 0.2},
                                           {0.25, {10, 50, 15, 15}, 0.4},
                                           {0.5, {20, 0, 20, 10}, 0.6},
                                           {1.0, {40, -100, 30, 0}, 1.0}}) {
        EXPECT_EQ(proxy.frameForAnimationProgress(c.progress), c.frame) << c.progress;
        EXPECT_EQ(proxy.originForAnimationProgress(c.progress), c.frame.topLeft()) << c.progress;
        EXPECT_EQ(proxy.sizeForAnimationProgress(c.progress), c.frame.size()) << c.progress;
        EXPECT_NEAR(proxy.alphaForAnimationProgress(c.progress), c.alpha, 1e-12) << c.progress;
    }

    // Outside 0…1 the value is still computed, and reported.
    OutputCapture capture;
    // The line is simply carried on: 0.2 + 0.8 · 1.5 = 1.4. The origin at -1 goes as far the other
    // way, to x = -40 and y = 100 + 200 = 300.
    EXPECT_NEAR(proxy.alphaForAnimationProgress(1.5), 1.4, 1e-12);
    EXPECT_EQ(proxy.originForAnimationProgress(-1.0), QPointF(-40, 300));
    // Without an animation the progress is 0.
    EXPECT_EQ(proxy.currentProgress(), 0.0);
    // With progress 0 the current frame is the start frame.
    EXPECT_EQ(proxy.currentFrame(), QRectF(0, 100, 10, 20));
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("progress <= 1.0")) << reports.constData();
    EXPECT_TRUE(reports.contains("progress >= 0")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for self.animation")) << reports.constData();
}

TEST_F(HVDisplayAnimationTest, ChangesAreGeometryOrAnAlphaStepAboveOneHundredth)
{
    struct Case
    {
        const char *name;
        std::function<void(HVDisplayAnimationProxy &)> change;
        bool hasChanges;
    };
    // Geometry has no tolerance, so a shift of 0.001 counts, while an alpha step of 0.005 in
    // either direction does not and 0.02 does. Attributes alone do not make an item worth
    // animating.
    const std::vector<Case> cases = {
        {"nothing", [](HVDisplayAnimationProxy &) {}, false},
        {"alpha 1.005", [](HVDisplayAnimationProxy &p) { p.setEndAlpha(1.005); }, false},
        {"alpha 0.995", [](HVDisplayAnimationProxy &p) { p.setEndAlpha(0.995); }, false},
        {"alpha 1.02", [](HVDisplayAnimationProxy &p) { p.setEndAlpha(1.02); }, true},
        {"origin x", [](HVDisplayAnimationProxy &p) { p.setEndOrigin({5.001, 5}); }, true},
        {"origin y", [](HVDisplayAnimationProxy &p) { p.setEndOrigin({5, 4}); }, true},
        {"width", [](HVDisplayAnimationProxy &p) { p.setEndSize({9, 10}); }, true},
        {"height", [](HVDisplayAnimationProxy &p) { p.setEndSize({10, 10.5}); }, true},
        {"attributes only", [](HVDisplayAnimationProxy &p) { p.setEndAttributes({{"colour", "red"}}); }, false},
    };
    for (const Case &c : cases) {
        // A fresh proxy for each case starts with equal values on both sides, so the one change
        // under test decides the result.
        HVDisplayAnimationProxy proxy;
        proxy.setStartAlpha(1.0);
        proxy.setEndAlpha(1.0);
        proxy.setStartOrigin({5, 5});
        proxy.setEndOrigin({5, 5});
        proxy.setStartSize({10, 10});
        proxy.setEndSize({10, 10});
        c.change(proxy);
        EXPECT_EQ(proxy.hasChanges(), c.hasChanges) << c.name;
    }
}

TEST_F(HVDisplayAnimationTest, UnchangedItemsAreDroppedBeforeTheStartAndTheRestTickInOrder)
{
    auto animation = HVDisplayAnimation::initWithDuration(1.0, HVAnimationCurveLinear);
    animation->setAnimationItems(items, configure);
    // Setting the items does not filter yet: "b" is still there until the start.
    ASSERT_EQ(targetNames(animation->proxies()), QStringList({"a", "b", "c"}));
    EXPECT_EQ(animation->proxies()[0]->animation(), animation);

    QStringList seen;
    // Both blocks are set before the start, because the start already makes the first tick and
    // would otherwise run without them.
    animation->setBeforeUpdateAnimationItemsBlock([&] { seen.append("before"); });
    animation->setAfterUpdateAnimationItemsBlock([&] { seen.append("after"); });
    animation->startWithUpdateAnimationItemsBlock(
        [&](HVDisplayAnimationProxy &proxy) { seen.append(proxy.target()->objectName()); });

    // "b" was dropped by the start, and the order of the others is kept.
    EXPECT_EQ(targetNames(animation->proxies()), QStringList({"a", "c"}));
    // The first tick ran inside the start.
    EXPECT_EQ(seen, QStringList({"before", "a", "c", "after"}));
    // Each tick adds four entries, "before", two items and "after", so eight means that the second
    // tick is complete.
    advanceAndTick(0.1, [&] { return seen.size() == 8; });
    EXPECT_EQ(seen.mid(4), QStringList({"before", "a", "c", "after"}));
    animation->dispose();
}

TEST_F(HVDisplayAnimationTest, WithoutChangesTheCompletionRunsAtOnceAndNothingTicks)
{
    auto animation = HVDisplayAnimation::initWithDuration(0.5, HVAnimationCurveLinear);
    animation->setAnimationItems(items, [](HVDisplayAnimationProxy &proxy) {
        // The alpha step is 0.005, below the limit of one hundredth, and no geometry is set, so
        // every proxy is dropped at the start.
        proxy.setStartAlpha(0.5);
        proxy.setEndAlpha(0.505);
    });
    int completions = 0;
    int updates = 0;
    // This has to be set before the start, which calls it before returning when nothing is left to
    // animate.
    animation->setCompletionBlock([&] { ++completions; });
    animation->startWithUpdateAnimationItemsBlock([&](HVDisplayAnimationProxy &) { ++updates; });
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(animation->proxies().isEmpty());
    EXPECT_FALSE(animation->isAnimating());
    // This short way out leaves the animation usable, whereas a run that reaches its end is
    // disposed.
    EXPECT_FALSE(animation->isDisposed());

    clock->advance(1.0);
    runMainLoopFor(30);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(completions, 1);
}

TEST_F(HVDisplayAnimationTest, EaseInOutIsHalfWayAtHalfTheDurationThenCompletesWithoutProxies)
{
    auto animation = HVDisplayAnimation::initWithDuration(1.0, HVAnimationCurveEaseInOut);
    animation->setIdentifier("resize");
    animation->setAnimationItems(items, configure);
    std::vector<QRectF> frames;
    std::vector<double> alphas;
    int completions = 0;
    animation->setCompletionBlock([&] { ++completions; });
    animation->startWithUpdateAnimationItemsBlock([&](HVDisplayAnimationProxy &proxy) {
        if (proxy.target()->objectName() == "a")
            frames.push_back(proxy.currentFrame());
        else
            alphas.push_back(proxy.currentAlpha());
    });
    // Taken while the run is going, since the animation empties its list of proxies at the end.
    const std::shared_ptr<HVDisplayAnimationProxy> kept = animation->proxies().first();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], QRectF(10, 20, 100, 50));

    // After 0.25 s the curve gives 0.125, so the frame of "a" is x = 10 + 100 · 0.125 = 22.5, y =
    // 20 + 40 · 0.125 = 25, width 112.5 and height 50 + 100 · 0.125 = 62.5.
    advanceAndTick(0.25, [&] { return frames.size() == 2; });
    // The curve lags behind the time at first: 2 · 0.25² of the way.
    EXPECT_EQ(frames[1], QRectF(22.5, 25, 112.5, 62.5));
    // Waiting for a new frame of "a" is enough here, because "c" is updated in the same tick; its
    // alpha has fallen by 0.125.
    EXPECT_DOUBLE_EQ(alphas[1], 0.875);
    advanceAndTick(0.25, [&] { return frames.size() == 3; });
    EXPECT_EQ(frames[2], QRectF(60, 40, 150, 100));
    EXPECT_DOUBLE_EQ(alphas[2], 0.5);

    // The steps 0.25 + 0.25 + 0.5 add up to exactly 1.0, so this tick is the last: it updates the
    // items with their end values and completes the run.
    advanceAndTick(0.5, [&] { return completions == 1; });
    EXPECT_EQ(frames.back(), QRectF(110, 60, 200, 150));
    EXPECT_DOUBLE_EQ(alphas.back(), 0.0);
    EXPECT_TRUE(animation->proxies().isEmpty());
    EXPECT_TRUE(animation->isDisposed());
    EXPECT_EQ(animation->identifier(), "resize");
    // Dropped, not disposed: a caller holding a proxy still reads its item and values.
    EXPECT_FALSE(kept->isDisposed());
    EXPECT_EQ(kept->target(), items[0]);
    EXPECT_EQ(kept->endOrigin(), QPointF(110, 60));

    // A later tick, if one were left, would show as a second completion.
    clock->advance(1.0);
    runMainLoopFor(30);
    EXPECT_EQ(completions, 1);
}

TEST_F(HVDisplayAnimationTest, StopEndsTheItemBlocksAndDisposeReleasesTheProxies)
{
    auto animation = HVDisplayAnimation::initWithDuration(1.0, HVAnimationCurveLinear);
    animation->setAnimationItems(items, configure);
    int updates = 0;
    animation->startWithUpdateAnimationItemsBlock([&](HVDisplayAnimationProxy &) { ++updates; });
    // One call each for "a" and "c" from the tick within the start.
    EXPECT_EQ(updates, 2);
    animation->stopAnimation();
    // A plain HVAnimation would still make one update from the tick already scheduled. Here the
    // stop keeps the item blocks from being called again at all.
    clock->advance(0.1);
    runMainLoopFor(30);
    EXPECT_EQ(updates, 2);

    // Held across the disposal to show the difference from a normal end: dispose() also disposes
    // of the proxies, which lose their target.
    const std::shared_ptr<HVDisplayAnimationProxy> kept = animation->proxies().first();
    animation->dispose();
    EXPECT_TRUE(animation->proxies().isEmpty());
    EXPECT_TRUE(kept->isDisposed());
    EXPECT_EQ(kept->target(), nullptr);
}

TEST_F(HVDisplayAnimationTest, ReconfiguringSeesEveryProxyAndMissingBlocksAreReported)
{
    auto animation = HVDisplayAnimation::initWithDuration(1.0, HVAnimationCurveLinear);
    animation->setAnimationItems(items, configure);
    QStringList seen;
    // The animation has not been started, so nothing was filtered and "b" is configured as well.
    animation->updateAnimationItemsWithConfigurationBlock([&](HVDisplayAnimationProxy &proxy) {
        seen.append(proxy.target()->objectName());
        proxy.setEndAlpha(0.5);
    });
    EXPECT_EQ(seen, QStringList({"a", "b", "c"}));
    // All three now go from alpha 1.0 to 0.5, far more than one hundredth, so the filter keeps "b"
    // too.
    animation->filterProxies();
    EXPECT_EQ(targetNames(animation->proxies()), QStringList({"a", "b", "c"})) << "every item fades now";

    // A proxy keeps answering after its item has gone.
    delete items[1];
    EXPECT_EQ(animation->proxies()[1]->target(), nullptr);
    EXPECT_EQ(animation->proxies()[1]->endAlpha(), 0.5);

    OutputCapture capture;
    // A missing configuration block is reported here and once more by the next call, which makes
    // the count of two checked below. That call still creates its proxy, only without configuring
    // it.
    animation->updateAnimationItemsWithConfigurationBlock(nullptr);
    animation->setAnimationItems({items[0]}, nullptr);
    ASSERT_EQ(animation->proxies().size(), 1);
    // Configured by hand so that "a" has a change and survives the start's filter, which brings
    // the run to the missing update block.
    configure(*animation->proxies().first());
    animation->startWithUpdateAnimationItemsBlock(nullptr);
    const QByteArray reports = capture.standardError();
    EXPECT_EQ(reports.count("#ensure failed for configurationBlock"), 2) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for _updateAnimationItemsProgressBlock")) << reports.constData();
    animation->dispose();
}
