/*
 * Misuses the dispatch wrappers on purpose and looks for the resulting reports on standard error.
 * A table pairs each misuse with the text of the check it should trip, and one loop runs them all.
 * A second test lets a counter run into its time-out and looks for the log line.
 */
#include "HVDispatchStackSemaphore.h"
#include "HVDispatchTimer.h"
#include "HVStackSemaphore.h"
#include "OutputCapture.h"
#include "TBDispatchQueue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using moraveltest::runMainLoopUntil;

// Misuse of the queue wrappers, counters and timers is reported with the check's text and the
// operation goes on without harm.
TEST(DispatchMisuseReports, ChecksReportTheirTexts)
{
    // The report is searched for as a part of the output, so it need not be the whole line. A
    // failed comparison prints its values too: "_stack > 0 (0 > 0)" means that the counter stood
    // at 0.
    struct Case
    {
        const char *name;
        std::function<void()> misuse;
        const char *report;
    };
    const Case cases[] = {
        {"completion dispatch without a task",
         [] {
             TBDispatchQueue::serialDispatchQueueWithLabel("t")->asynchronouslyDispatchBlock(
                 TBDispatchBlock(), TBDispatchQueue::mainQueue(), [] {});
         },
         "#ensure failed for taskBlock != nil"},
        {"stack counter popped beyond its pushes",
         [] {
             auto counter = HVDispatchStackSemaphore::semaphoreWithLabel("t");
             counter->pop();
             // The handler writes to this local, so the case waits for it before returning. The
             // wait also shows that the counter can still be committed after the surplus pop.
             bool done = false;
             counter->commitWithTimeout(10, nullptr, [&](bool) { done = true; });
             runMainLoopUntil([&] { return done; });
         },
         "_stack > 0 (0 > 0)"},
        {"stack counter committed without a handler",
         [] { HVDispatchStackSemaphore::semaphoreWithLabel("t")->commitWithTimeout(1, nullptr, nullptr); },
         "#ensure failed for parameter completionHandler != nil"},
        {"main-thread counter popped at zero", [] { HVStackSemaphore::semaphore()->pop(); }, "_stack > 0 (0 > 0)"},
        {"main-thread counter committed without a block",
         [] { HVStackSemaphore::semaphore()->commitWithTimeout(1, nullptr); },
         "#ensure failed for parameter block != nil"},
        {"timer without a block", [] { HVDispatchTimer::scheduleWithDelay(1, TBDispatchBlock()); },
         "#ensure failed for block != nil"},
        {"repeating timer with a zero interval",
         [] { HVDispatchTimer::scheduleRepeatingWithInterval(0, [](double) { return true; }); }, "interval > 0 (0 > 0)"},
    };
    for (const Case &c : cases) {
        // Each case has a capture of its own, so a report from the case before cannot satisfy this
        // one.
        OutputCapture capture;
        c.misuse();
        // Some checks run on a queue or in a later turn of the main loop.
        runMainLoopUntil([&] {
            // Reads the output while the capture goes on. Both texts are awaited, because the
            // report may be seen before the break line has been written.
            const QByteArray soFar = capture.standardErrorSoFar();
            return soFar.contains(c.report) && soFar.contains("##BREAK HERE");
        });
        const QByteArray output = capture.standardError();
        EXPECT_TRUE(output.contains(c.report)) << c.name << ": " << output.constData();
        EXPECT_TRUE(output.contains("##BREAK HERE")) << c.name;
    }
}

TEST(DispatchMisuseReports, StackCounterTimeOutIsLogged)
{
    OutputCapture capture;
    auto counter = HVDispatchStackSemaphore::semaphoreWithLabel("slow");
    // This push is not matched by a pop, so the counter cannot reach zero and the commit has to
    // end by its time-out of 0.1 seconds.
    counter->push();
    bool timedOut = false;
    counter->commitWithTimeout(0.1, nullptr, [&](bool flag) { timedOut = flag; });
    ASSERT_TRUE(runMainLoopUntil([&] { return timedOut; }));
    // The expected text stops at the first digit, so the decimals of the time are left open.
    EXPECT_TRUE(capture.standardError().contains("## HVDispatchStackSemaphore (slow): raised timeout: 0"));
}
