#pragma once

#include "TBDispatchTimer.h"

#include <cstdint>
#include <memory>
#include <optional>

// A timer on the main run loop, with no dispatch source: it always fires on the main thread,
// whatever queue it is given; leeway and the wall-time switch are not used. All its state lives
// on the main thread: every operation called elsewhere is handed to the main queue.
class TBDispatchFoundationTimer : public TBDispatchTimer
{
public:
    static std::shared_ptr<TBDispatchFoundationTimer> initAndEnableWithQueue(const TBDispatchQueueingPtr &queue,
                                                                             double startIntervalFromNow,
                                                                             double repetitionInterval, double leeway,
                                                                             bool useWallTime,
                                                                             TBDispatchBlock eventBlock);
    static std::shared_ptr<TBDispatchFoundationTimer> initAndEnableWithQueue(const TBDispatchQueueingPtr &queue,
                                                                             double fireIntervalFromNow, double leeway,
                                                                             bool useWallTime,
                                                                             TBDispatchBlock eventBlock);
    // Not enabled: suspended once, with an empty event block.
    explicit TBDispatchFoundationTimer(const TBDispatchQueueingPtr &queue);
    ~TBDispatchFoundationTimer() override;

    void setStartIntervalFromNow(double startInterval, double repetitionInterval, double leeway,
                                 bool useWallTime) override;
    void setFireIntervalFromNow(double fireInterval, double leeway, bool useWallTime) override;
    void setStartIntervalAndStartTimer(double interval);
    void suspend() override;
    void resume() override;
    void startTimerIfNecessary();
    void setEventBlock(TBDispatchBlock block) override;
    void setCancelBlock(TBDispatchBlock block) override;
    void cancel() override;
    // The run-loop timer's action.
    void fire();
    // At once on the main thread, else asynchronously on the main queue.
    void executeBlockOnMainThread(const TBDispatchBlock &block);
    unsigned long fireCount() const override { return 1; }

    // This timer has no dispatch source: these raise an internal-inconsistency exception.
    bool isCancelled() const override;
    platform::DispatchSourcePtr underlyingSource() const override;
    unsigned long data() const override;

private:
    void startRunLoopTimer(double fireTime, double interval);
    void invalidateRunLoopTimer();
    std::shared_ptr<TBDispatchFoundationTimer> sharedTimer();

    // The scheduled run-loop timer (fire time in monotonic seconds of the current clock).
    struct RunLoopTimer
    {
        double fireTime = 0;
        double interval = 0;
    };
    std::optional<RunLoopTimer> timer_;
    TBDispatchBlock handler_;
    TBDispatchBlock cancelHandler_;
    double repetitionInterval_ = 0;
    std::optional<double> fireDate_;
    std::int32_t suspendCount_ = 1;
};
