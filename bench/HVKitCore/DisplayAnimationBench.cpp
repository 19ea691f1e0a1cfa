/*
 * Measures how evenly many simultaneous display animations tick. Each animation logs a timestamp
 * per tick while a local event loop runs; the gaps between its timestamps then become deviations
 * in milliseconds, reported as percentiles. The run counts only if all the animations complete.
 */
#include "HVDisplayAnimation.h"
#include "HVDisplayAnimationProxy.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int animationCount = 50;
constexpr int itemsPerAnimation = 8;
constexpr double duration = 2.0;

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Nearest-rank percentile: of 50 values, fraction 0.99 gives ceil(49.5) - 1 = 49, the largest. The
// vector is taken by value because it is sorted here.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::ceil(fraction * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

// 50 display animations of 8 items each, started together and run to their end at 120 ticks a
// second for 2 s on the main queue. Jitter is how far each interval between two ticks of one
// animation lies from the nominal 8.33 ms; the item blocks do what a caller does (read the
// frame and alpha of every proxy).
void BM_DisplayAnimationTickJitter(benchmark::State &state)
{
    std::vector<double> jitters;
    std::size_t ticks = 0;
    for (auto _ : state) {
        QObject owner;
        QList<QObject *> items;
        for (int i = 0; i < itemsPerAnimation; ++i)
            items.append(new QObject(&owner));
        // One list per animation, so that intervals are never taken between ticks of different
        // animations.
        std::vector<std::vector<double>> tickTimes(animationCount);
        int completed = 0;
        QEventLoop loop;
        double sink = 0;
        for (int a = 0; a < animationCount; ++a) {
            auto animation = HVDisplayAnimation::initWithDuration(duration, HVAnimationCurveEaseInOut);
            animation->setAnimationItems(items, [a](HVDisplayAnimationProxy &proxy) {
                proxy.setStartOrigin({double(a), 0});
                proxy.setEndOrigin({double(a) + 300, 200});
                proxy.setStartSize({40, 40});
                proxy.setEndSize({80, 20});
                proxy.setStartAlpha(1);
                proxy.setEndAlpha(0);
            });
            // The index is captured by value because the loop variable changes before the block
            // runs.
            animation->setBeforeUpdateAnimationItemsBlock([&tickTimes, a] { tickTimes[a].push_back(nowSeconds()); });
            animation->setCompletionBlock([&] {
                if (++completed == animationCount)
                    loop.quit();
            });
            animation->startWithUpdateAnimationItemsBlock([&sink](HVDisplayAnimationProxy &proxy) {
                const QRectF frame = proxy.currentFrame();
                sink += frame.x() + frame.height() + proxy.currentAlpha();
            });
        }
        // Ends the loop after 7000 ms if some animation never completes; otherwise exec() would
        // not return.
        QTimer::singleShot(int(duration * 1000) + 5000, &loop, &QEventLoop::quit);
        loop.exec();
        // Using the sum keeps the compiler from dropping the reads in the item blocks.
        benchmark::DoNotOptimize(sink);
        if (completed != animationCount) {
            state.SkipWithError("not every animation completed");
            return;
        }
        for (const std::vector<double> &times : tickTimes) {
            ticks += times.size();
            // Starts at the second tick, as an interval needs two; a gap of 10 ms adds about 1.67
            // ms of jitter.
            for (std::size_t i = 1; i < times.size(); ++i)
                jitters.push_back(std::fabs((times[i] - times[i - 1]) - 1.0 / 120.0) * 1000.0);
        }
    }
    state.counters["ticks"] = double(ticks);
    state.counters["jitter_p50_ms"] = percentile(jitters, 0.50);
    state.counters["jitter_p99_ms"] = percentile(jitters, 0.99);
    state.counters["jitter_max_ms"] = percentile(jitters, 1.0);
    state.SetLabel(percentile(jitters, 0.99) <= 4.0 ? "p99 within 4 ms" : "p99 above 4 ms");
}
// One iteration already lasts about 2 s. Real time is reported because the thread mostly waits in
// the event loop, which CPU time would leave out.
BENCHMARK(BM_DisplayAnimationTickJitter)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
