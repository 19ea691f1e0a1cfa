/*
 * Moves download requests from a waiting list to an in-flight list, starts them through
 * processRequest(), and passes finished ones to the caller's block. A request enters by
 * appendRequest(), or becomes the child of an equal one through appendAsDuplicateRequest(), and
 * processWithCompletionBlock() then fills the free slots. The completion takes the request out of
 * the in-flight list before anyone hears of the result. Cancelling empties the lists first and
 * calls the requests afterwards. The lists are shared by all these steps without a lock, so the
 * calls belong on the dispatch queue.
 */
#include "HVDownloadManagerQueue.h"

#include "HVDebug.h"
#include "HVQueue.h"

#include "Platform/Foundation/Exception.h"

#include <QList>

namespace {

HVDownloadManagerQueue::RequestPtr downloadQueueRequestFromItem(const HVQueueItemPtr &item)
{
    // An item of another type, or the null popped when nothing waits, becomes null here, so
    // callers test the result.
    return std::dynamic_pointer_cast<HVDownloadManager3Request>(item);
}

} // namespace

HVDownloadManagerQueue::HVDownloadManagerQueue()
    : _scheduleQueue(HVQueue::queue())
    , _processingQueue(HVQueue::queue())
{
    for (const auto &list : {_scheduleQueue, _processingQueue}) {
        list->setOrder(HVQueueOrderLIFO);
        list->setItemSignaturePolicy(HVQueueItemSignaturePolicyUnique);
    }
    // During this constructor the virtual queueClassName() still resolves to the base version, so
    // a subclass has to call nameLists() again to get its own name into the identifiers.
    nameLists();
}

void HVDownloadManagerQueue::nameLists()
{
    _scheduleQueue->setIdentifier(QStringLiteral("%1.%2").arg(queueClassName(), QStringLiteral("scheduleQueue")));
    _processingQueue->setIdentifier(QStringLiteral("%1.%2").arg(queueClassName(), QStringLiteral("processingQueue")));
}

bool HVDownloadManagerQueue::ensureOnDispatchQueue() const
{
    // A queue without a dispatch queue set counts as being off it.
    if (_dispatchQueue && _dispatchQueue->isCurrentQueue())
        return true;
    return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentQueue");
}

bool HVDownloadManagerQueue::canProvideRequest(const RequestPtr &)
{
    return true;
}

void HVDownloadManagerQueue::appendRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return;
    hvdebug::compareIntegers(request->state(), HVQueueItemStateInitialized, std::equal_to<long long>(),
                             "request.state", "==", "HVQueueItemStateInitialized", HV_CHECK_SITE(false));
    if (request->lockScheduleState())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request.lockScheduleState)");
    _scheduleQueue->addItem(request);
    request->setState(HVQueueItemStateWaiting);
}

void HVDownloadManagerQueue::removeRequest(const RequestPtr &request)
{
    if (!request)
        return;
    // The request may sit in either list, so both are tried. Unlike the cancel methods, this does
    // not call cancel() on the request.
    _scheduleQueue->removeItem(request);
    _processingQueue->removeItem(request);
}

bool HVDownloadManagerQueue::containsRequest(const RequestPtr &request) const
{
    if (!request)
        return false;
    return _scheduleQueue->containsItem(request) || _processingQueue->containsItem(request);
}

std::uint64_t HVDownloadManagerQueue::count() const
{
    return _scheduleQueue->count() + _processingQueue->count();
}

void HVDownloadManagerQueue::cancel()
{
    for (const auto &list : {_scheduleQueue, _processingQueue}) {
        // The copied pointers keep the requests alive and reachable once the list has been
        // emptied.
        QList<RequestPtr> requests;
        list->enumerateWithBlock([&](const HVQueueItemPtr &item, std::size_t, bool *) {
            if (auto request = downloadQueueRequestFromItem(item))
                requests.append(request);
        });
        // Out of the list first: a cancelled request is in no queue when its caller hears of it.
        list->removeAllItems();
        for (const auto &request : std::as_const(requests))
            request->cancel();
    }
}

void HVDownloadManagerQueue::cancelGroup(const QString &group)
{
    if (group.isNull())
        return;
    // Qt compares a null string equal to an empty one, so without the isNull() test the group ""
    // would also match requests that have no group.
    cancelRequestsMatching([&](const RequestPtr &request) { return !request->group().isNull() && request->group() == group; });
}

void HVDownloadManagerQueue::cancelDownloadPath(const QString &downloadPath)
{
    if (downloadPath.isEmpty())
        return;
    // Without the empty check above, an empty path would match every request that has no download
    // path.
    cancelRequestsMatching([&](const RequestPtr &request) { return request->downloadPath() == downloadPath; });
}

void HVDownloadManagerQueue::cancelRequestsMatching(const std::function<bool(const RequestPtr &)> &matches)
{
    for (const auto &list : {_scheduleQueue, _processingQueue}) {
        // Matches leave the list before the first cancel() runs, in the same order as in cancel().
        const QList<HVQueueItemPtr> popped = list->popItemsMatching(
            [&](const HVQueueItemPtr &item, std::size_t, bool *match) {
                const auto request = downloadQueueRequestFromItem(item);
                *match = request && matches(request);
            });
        for (const HVQueueItemPtr &item : popped)
            if (auto request = downloadQueueRequestFromItem(item))
                request->cancel();
    }
}

void HVDownloadManagerQueue::processWithCompletionBlock(const RequestBlock &block)
{
    if (!hvdebug::checkNil(block, false, "block", "", HV_CHECK_SITE(false)))
        return;
    // The completion holds the queue weakly, so a pending transfer does not keep it alive; if the
    // queue is gone, the completion does nothing.
    std::weak_ptr<HVDownloadManagerQueue> weakSelf =
        std::static_pointer_cast<HVDownloadManagerQueue>(shared_from_this());
    // The count is read again on each turn: with a limit of 24 and 23 in flight, one request
    // starts and the loop ends, but if it completes inside processRequest() the slot is free again
    // and the loop goes on. A slot freed later is not refilled from here; this method has to be
    // called again.
    while (_processingQueue->count() < _maxProcessingCount) {
        const RequestPtr request = downloadQueueRequestFromItem(_scheduleQueue->popNext());
        if (!request)
            break;
        // Failed while it waited (its answer is already known): dropped without a callback.
        if (request->state() == HVQueueItemStateFailed)
            continue;
        if (platform::debugEnabled())
            hvdebug::compareIntegers(request->state(), HVQueueItemStateWaiting, std::equal_to<long long>(),
                                     "request.state", "==", "HVQueueItemStateWaiting", HV_CHECK_SITE(false));
        // List and state are set before processRequest(), because the completion may run before
        // that call returns.
        _processingQueue->addItem(request);
        request->setState(HVQueueItemStateProcessing);
        processRequest(request, [weakSelf, request, block] {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            self->ensureOnDispatchQueue();
            // Removed before the block runs, so the block sees the slot as free, and also before
            // the cancellation check, so a cancelled transfer cannot keep its slot.
            self->_processingQueue->removeItem(request);
            if (self->_processingQueue->containsItem(request))
                hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([_processingQueue containsItem:request])");
            if (self->_scheduleQueue->containsItem(request))
                hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([_scheduleQueue containsItem:request])");
            // The answer of a transfer cancelled while under way: its caller was told of the
            // cancellation, and neither caches, statistics nor retries may act on it.
            if (request->wasCancelled())
                return;
            block(request);
        });
    }
}

// The completion is not called here, so a request started on the plain base class stays in flight
// until it is removed or cancelled.
void HVDownloadManagerQueue::processRequest(const RequestPtr &, TBDispatchBlock)
{
}

bool HVDownloadManagerQueue::appendAsDuplicateRequest(const RequestPtr &request)
{
    if (!hvdebug::checkNil(request, false, "request", "", HV_CHECK_SITE(false)))
        return false;
    if (request->isDisposed()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(request.isDisposed)");
        return false;
    }
    ensureOnDispatchQueue();
    RequestPtr existing = downloadQueueRequestFromItem(_scheduleQueue->anyItemWithSignature(request->signature()));
    if (!existing)
        existing = downloadQueueRequestFromItem(_processingQueue->anyItemWithSignature(request->signature()));
    // A request that is already queued finds itself by its own signature and must not become its
    // own child.
    if (!existing || existing == request)
        return false;
    existing->appendChildRequest(request);
    return true;
}

bool HVDownloadManagerQueue::canProvideOnlyOfflineAccessForRequest(const RequestPtr &request) const
{
    // With a null request, the network flag alone decides.
    return _isNetworkNotReachable || (request && request->configuration().offlineOnly());
}

QString HVDownloadManagerQueue::description() const
{
    QString text;
    const auto describe = [&] {
        text = HVObject::description()
               + QStringLiteral("\n scheduleQueue %1 count:%2").arg(_scheduleQueue->description()).arg(_scheduleQueue->count())
               + QStringLiteral("\n processingQueue %1 count:%2")
                     .arg(_processingQueue->description())
                     .arg(_processingQueue->count());
    };
    // The block writes into a local variable by reference, so it has to finish before the return;
    // running it on the dispatch queue keeps the lists from changing while they are read.
    if (_dispatchQueue)
        _dispatchQueue->synchronouslyDispatchBlock(describe);
    else
        describe();
    return text;
}
