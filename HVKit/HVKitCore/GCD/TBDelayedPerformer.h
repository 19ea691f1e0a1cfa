#pragma once

#include "TBDispatchQueueing.h"

#include <QStringList>

#include <cstdint>
#include <memory>

// Runs a block once through the current thread's run loop, after a delay or at its next pass.
// Create and dispose it on the thread whose run loop performs it. The run loop holds the
// performer until it has performed.
//
// The modes are accepted for the callers' sake: Qt's event loop has no modes, so a performer
// runs whenever the loop processes events.
class TBDelayedPerformer : public std::enable_shared_from_this<TBDelayedPerformer>
{
public:
    enum Type : std::int32_t { TypeDelay = 0, TypeOrder = 1 };

    static std::shared_ptr<TBDelayedPerformer> performerWithDelay(double delay, const QStringList &modes,
                                                                  TBDispatchBlock block);
    static std::shared_ptr<TBDelayedPerformer> performerWithDelay(double delay, TBDispatchBlock block);
    // Lower orders run first within a pass.
    static std::shared_ptr<TBDelayedPerformer> performerWithOrder(int order, const QStringList &modes,
                                                                  TBDispatchBlock block);
    static std::shared_ptr<TBDelayedPerformer> performerWithOrder(int order, TBDispatchBlock block);

    TBDelayedPerformer(TBDispatchBlock block, std::int32_t type);

    // Takes the block out and runs it.
    void perform();
    // Cancels the pending request and drops the block.
    void dispose();
    const TBDispatchBlock &block() const { return _block; }
    std::int32_t type() const { return _type; }

private:
    TBDispatchBlock _block;
    std::int32_t _type;
};
