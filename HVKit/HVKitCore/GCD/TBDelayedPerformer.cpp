/*
 * Schedules a block on the current thread's run loop, by delay or by order in the next pass, and
 * lets it run at most once. The closure given to the loop owns the performer, so a caller may drop
 * the returned pointer without losing the run. Both perform() and dispose() empty _block, which
 * marks the performer as finished.
 */
#include "TBDelayedPerformer.h"

#include "Platform/Foundation/RunLoop.h"

namespace {

// Requests are filed under this name, and dispose() must use the same one to cancel an ordered
// request.
const QString performSelector = QStringLiteral("perform");

} // namespace

std::shared_ptr<TBDelayedPerformer> TBDelayedPerformer::performerWithDelay(double delay, const QStringList &modes,
                                                                           TBDispatchBlock block)
{
    Q_UNUSED(modes);
    auto performer = std::make_shared<TBDelayedPerformer>(std::move(block), TypeDelay);
    // The raw pointer only identifies the request for cancelling; the captured shared pointer is
    // what keeps the performer alive.
    platform::RunLoop::current().performAfterDelay(performer.get(), performSelector, delay,
                                                   [performer] { performer->perform(); });
    return performer;
}

std::shared_ptr<TBDelayedPerformer> TBDelayedPerformer::performerWithDelay(double delay, TBDispatchBlock block)
{
    return performerWithDelay(delay, QStringList{}, std::move(block));
}

std::shared_ptr<TBDelayedPerformer> TBDelayedPerformer::performerWithOrder(int order, const QStringList &modes,
                                                                           TBDispatchBlock block)
{
    Q_UNUSED(modes);
    auto performer = std::make_shared<TBDelayedPerformer>(std::move(block), TypeOrder);
    platform::RunLoop::current().performAtNextPass(performer.get(), performSelector, order,
                                                   [performer] { performer->perform(); });
    return performer;
}

std::shared_ptr<TBDelayedPerformer> TBDelayedPerformer::performerWithOrder(int order, TBDispatchBlock block)
{
    return performerWithOrder(order, QStringList{}, std::move(block));
}

TBDelayedPerformer::TBDelayedPerformer(TBDispatchBlock block, std::int32_t type)
    : _block(std::move(block))
    , _type(type)
{
}

void TBDelayedPerformer::perform()
{
    // Taken out before it runs, so a block that calls perform() or dispose() on its own performer
    // finds nothing left to run or cancel.
    TBDispatchBlock block = std::move(_block);
    // A move alone does not promise an empty source, and dispose() relies on _block being null
    // once the block has been taken.
    _block = nullptr;
    if (block)
        block();
}

void TBDelayedPerformer::dispose()
{
    // After a run or an earlier dispose() there is no request left to cancel, so repeated calls do
    // nothing.
    if (!_block)
        return;
    // The cancelled request held the performer; keep it until this call is done.
    const auto keep = shared_from_this();
    auto &loop = platform::RunLoop::current();
    if (_type == TypeOrder)
        loop.cancelPerformRequests(this, performSelector);
    else
        loop.cancelPerformRequests(this);
    // Still a valid access after the cancelled closure has gone, because the local shared pointer
    // holds the performer.
    _block = nullptr;
}
