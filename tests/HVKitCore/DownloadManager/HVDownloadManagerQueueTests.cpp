#include "HVDownloadManagerQueue.h"
#include "HVDownloadManagerHTTPQueue.h"
#include "HVDownloadManagerRefetchQueue.h"

#include "DownloadManagerTestSupport.h"
#include "HVQueue.h"
#include "TestSupport.h"

#include "Platform/Net/URLError.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include <atomic>
#include <mutex>

using downloadtest::ClockScope;
using downloadtest::SchedulerQueue;
using downloadtest::scheduledRequest;
using RequestPtr = std::shared_ptr<HVDownloadManager3Request>;

namespace {

// A queue whose work is done by the test: it records what it was asked to start and keeps the
// completions, to finish requests when the test says so.
class RecordingQueue : public HVDownloadManagerQueue
{
public:
    void processRequest(const RequestPtr &request, TBDispatchBlock completionBlock) override
    {
        started.append(request);
        completions.append(std::move(completionBlock));
    }
    QList<RequestPtr> started;
    QList<TBDispatchBlock> completions;
};

template<typename Queue>
std::shared_ptr<Queue> makeQueue(const SchedulerQueue &scheduler)
{
    auto queue = std::make_shared<Queue>();
    queue->setDispatchQueue(scheduler.queue);
    return queue;
}

// The children as plain pointers, which failure messages print readably.
QList<const HVDownloadManager3Request *> childrenOf(const RequestPtr &request)
{
    QList<const HVDownloadManager3Request *> children;
    for (const RequestPtr &child : request->childRequests())
        children.append(child.get());
    return children;
}

QString pathOf(const RequestPtr &request)
{
    return request->url().path();
}

// Counts the completion calls each request gets, by URL path.
struct CompletionCounter
{
    void listen(const RequestPtr &request, const TBDispatchQueuePtr &queue)
    {
        request->setCallbackDistatchQueue(queue);
        const QString path = pathOf(request);
        request->setCallbackDistatchBlock(
            [this, path](const QByteArray &, const platform::Error &error, std::uint64_t *, HVDownloadResultStats) {
                std::lock_guard guard(mutex);
                calls.append(path);
                codes.append(error.code());
            });
    }
    QStringList snapshot()
    {
        std::lock_guard guard(mutex);
        return calls;
    }
    std::mutex mutex;
    QStringList calls;
    QList<qint64> codes;
};

RequestPtr failedNetworkRequest(const QString &url, qint64 code, std::uint64_t source = HVDownloadResultSourceNetwork)
{
    RequestPtr request = scheduledRequest(url);
    request->setState(HVQueueItemStateFailed);
    request->setError(platform::Error(platform::Error::UrlDomain, code));
    request->setResultSource(source);
    return request;
}

} // namespace

TEST(HVDownloadManagerQueue, StartsTheNewestFirstAndAtMost24)
{
    SchedulerQueue scheduler;
    auto queue = makeQueue<RecordingQueue>(scheduler);
    QList<RequestPtr> finished;
    scheduler.run([&] {
        for (int i = 0; i < 30; ++i)
            queue->appendRequest(scheduledRequest(QStringLiteral("https://tiles.example.org/%1").arg(i)));
        queue->processWithCompletionBlock([&](const RequestPtr &request) { finished.append(request); });
    });
    ASSERT_EQ(queue->started.size(), 24);
    EXPECT_EQ(pathOf(queue->started.first()), "/29");
    EXPECT_EQ(pathOf(queue->started.last()), "/6");
    EXPECT_EQ(queue->count(), 30u);
    EXPECT_EQ(queue->processingQueue()->count(), 24u);
    EXPECT_EQ(queue->started.first()->state(), HVQueueItemStateProcessing);

    scheduler.run([&] {
        queue->started.first()->setState(HVQueueItemStateFinished);
        queue->completions.first()();
        // A newer request arrives before the freed slot is used: it goes first.
        queue->appendRequest(scheduledRequest("https://tiles.example.org/new"));
        queue->processWithCompletionBlock([&](const RequestPtr &request) { finished.append(request); });
    });
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(pathOf(finished.first()), "/29");
    EXPECT_EQ(finished.first()->queue(), nullptr);
    ASSERT_EQ(queue->started.size(), 25);
    EXPECT_EQ(pathOf(queue->started.last()), "/new");
    EXPECT_EQ(queue->count(), 30u);
    EXPECT_EQ(queue->scheduleQueue()->identifier(), "HVDownloadManagerQueue.scheduleQueue");
}

TEST(HVDownloadManagerQueue, AlreadyFailedWaitingRequestsAreDropped)
{
    SchedulerQueue scheduler;
    auto queue = makeQueue<RecordingQueue>(scheduler);
    scheduler.run([&] {
        auto failed = scheduledRequest("https://example.org/failed");
        queue->appendRequest(scheduledRequest("https://example.org/ok"));
        queue->appendRequest(failed);
        failed->setState(HVQueueItemStateFailed);
        queue->processWithCompletionBlock([](const RequestPtr &) {});
    });
    ASSERT_EQ(queue->started.size(), 1);
    EXPECT_EQ(pathOf(queue->started.first()), "/ok");
    EXPECT_EQ(queue->count(), 1u);
}

TEST(HVDownloadManagerQueue, EqualRequestsFoldAndCollidingOnesDoNot)
{
    SchedulerQueue scheduler;
    auto queue = makeQueue<RecordingQueue>(scheduler);
    // "q=Ab" and "q=BA" share their djb2 signature text: each must still get its own answer.
    const RequestPtr ab = scheduledRequest("https://search.example.org/?q=Ab");
    const RequestPtr ba = scheduledRequest("https://search.example.org/?q=BA");
    const RequestPtr abAgain = scheduledRequest("https://search.example.org/?q=Ab");
    ASSERT_EQ(ab->urlSignature(), ba->urlSignature());
    bool baFolded = true;
    bool abFolded = false;
    scheduler.run([&] {
        queue->appendRequest(ab);
        baFolded = queue->appendAsDuplicateRequest(ba);
        if (!baFolded)
            queue->appendRequest(ba);
        abFolded = queue->appendAsDuplicateRequest(abAgain);
    });
    EXPECT_FALSE(baFolded);
    EXPECT_TRUE(abFolded);
    EXPECT_EQ(childrenOf(ab), (QList<const HVDownloadManager3Request *>{abAgain.get()}));
    EXPECT_TRUE(childrenOf(ba).isEmpty());
    EXPECT_EQ(queue->count(), 2u) << "children are not counted";

    // Folding also finds a request in flight.
    const RequestPtr third = scheduledRequest("https://search.example.org/?q=BA");
    scheduler.run([&] {
        queue->processWithCompletionBlock([](const RequestPtr &) {});
        EXPECT_TRUE(queue->appendAsDuplicateRequest(third));
        EXPECT_FALSE(queue->appendAsDuplicateRequest(ab)) << "a request is not its own child";
    });
    EXPECT_EQ(childrenOf(ba), (QList<const HVDownloadManager3Request *>{third.get()}));
}

TEST(HVDownloadManagerQueue, CancelGroupCallsEachMatchOnce)
{
    SchedulerQueue scheduler;
    auto queue = makeQueue<RecordingQueue>(scheduler);
    queue->setMaxProcessingCount(1);
    CompletionCounter counter;
    const auto callbacks = TBDispatchQueue::serialDispatchQueueWithLabel("callbacks");
    const auto make = [&](const QString &path, const QString &group) {
        RequestPtr request = scheduledRequest("https://example.org/" + path);
        request->setGroup(group);
        counter.listen(request, callbacks);
        return request;
    };
    const RequestPtr running = make("running", "map");
    const RequestPtr waiting = make("waiting", "map");
    const RequestPtr other = make("other", "search");
    const RequestPtr none = make("none", QString());
    const RequestPtr child = make("waiting", "search"); // folded: reached through its parent
    scheduler.run([&] {
        queue->appendRequest(running);
        queue->processWithCompletionBlock([](const RequestPtr &) {});
        queue->appendRequest(waiting);
        queue->appendRequest(other);
        queue->appendRequest(none);
        queue->appendAsDuplicateRequest(child);
        queue->cancelGroup("nobody");
        queue->cancelGroup(QString());
    });
    EXPECT_EQ(queue->count(), 4u);
    scheduler.run([&] { queue->cancelGroup("map"); });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return counter.snapshot().size() >= 3; }));
    moraveltest::runMainLoopFor(50);
    QStringList calls = counter.snapshot();
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"/running", "/waiting", "/waiting"}));
    EXPECT_EQ(counter.codes, (QList<qint64>{-999, -999, -999}));
    EXPECT_EQ(queue->count(), 2u);
    EXPECT_TRUE(queue->containsRequest(other));
    EXPECT_FALSE(queue->containsRequest(waiting));

    scheduler.run([&] { queue->cancel(); });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return counter.snapshot().size() == 5; }));
    EXPECT_EQ(queue->count(), 0u);
}

TEST(HVDownloadManagerRefetchQueue, AcceptsOnlyRetryableNetworkFailures)
{
    struct Case
    {
        const char *name;
        RequestPtr request;
        bool accepted;
    };
    RequestPtr finished = scheduledRequest("https://example.org/ok");
    finished->setState(HVQueueItemStateFinished);
    finished->setResultSource(HVDownloadResultSourceNetwork);
    // A 503 whose answer asked to wait that many seconds, of a request with that time-out.
    const auto askedToWait = [](double seconds, double timeout) {
        RequestPtr request = failedNetworkRequest("https://example.org/a", -1011);
        request->setError(platform::Error(platform::Error::UrlDomain, -1011,
                                          {{HVDownloadManagerHTTPQueue::RetryAfterKey, seconds}}));
        request->configuration().setTimeout(timeout);
        return request;
    };
    const Case cases[] = {
        {"redirect chain too long", failedNetworkRequest("https://example.org/a", -1007), false},
        {"redirect from https to http", failedNetworkRequest("https://example.org/a", -1200), false},
        {"asked to wait 60 s, the cap", askedToWait(60, 120), true},
        {"asked to wait 61 s", askedToWait(61, 120), false},
        {"asked to wait 30 s with 10 s left", askedToWait(30, 10), false},
        {"asked to wait 30 s without a time-out", askedToWait(30, 0), true},
        {"server error from the network", failedNetworkRequest("https://example.org/a", -1011), true},
        {"time-out", failedNetworkRequest("https://example.org/a", -1001), true},
        {"resource unavailable", failedNetworkRequest("https://example.org/a", -1008), false},
        {"not connected", failedNetworkRequest("https://example.org/a", -1009), false},
        {"answer above the size bound", failedNetworkRequest("https://example.org/a", -1103), false},
        {"refused download path", failedNetworkRequest("https://example.org/a", -3000), false},
        {"from the disk cache", failedNetworkRequest("https://example.org/a", -1011, HVDownloadResultSourceDiskCache), false},
        {"from the memory cache", failedNetworkRequest("https://example.org/a", -1011, HVDownloadResultSourceMemoryCache), false},
        {"from a parent", failedNetworkRequest("https://example.org/a", -1011, HVDownloadResultSourceParentRequest), false},
        {"finished", finished, false},
    };
    HVDownloadManagerRefetchQueue queue;
    for (const Case &c : cases)
        EXPECT_EQ(queue.canProvideRequest(c.request), c.accepted) << c.name;
}

TEST(HVDownloadManagerRefetchQueue, ReleasesTheOldestWhenItsRetryTimeHasCome)
{
    ClockScope clock;
    SchedulerQueue scheduler;
    auto queue = makeQueue<HVDownloadManagerRefetchQueue>(scheduler);
    const RequestPtr slow = failedNetworkRequest("https://example.org/slow", -1011);
    slow->configuration().setRetryDelay(3);
    const RequestPtr quick = failedNetworkRequest("https://example.org/quick", -1011);
    quick->configuration().setRetryDelay(1);
    scheduler.run([&] {
        queue->appendRequest(slow);
        queue->appendRequest(quick);
    });
    EXPECT_EQ(slow->state(), HVQueueItemStateWaiting);
    EXPECT_TRUE(slow->error().isNull());
    EXPECT_EQ(slow->resultSource(), HVDownloadResultSourceNone);
    EXPECT_EQ(queue->topRequest(), slow);
    EXPECT_EQ(queue->queue()->identifier(), "HVDownloadManagerRefetchQueue.queue");

    clock.advance(2.9);
    EXPECT_EQ(queue->popRequest(), nullptr) << "the due request waits behind the older one";
    clock.advance(0.2);
    EXPECT_EQ(queue->popRequest(), slow);
    EXPECT_EQ(queue->popRequest(), quick);
    EXPECT_EQ(queue->popRequest(), nullptr);

    queue->incRetriesForRequest(slow);
    EXPECT_EQ(slow->resultRetries(), 1);
}

TEST(HVDownloadManagerRefetchQueue, AnEqualFailureRidesAlongWithTheHeldRequest)
{
    SchedulerQueue scheduler;
    auto queue = makeQueue<HVDownloadManagerRefetchQueue>(scheduler);
    const RequestPtr held = failedNetworkRequest("https://example.org/a", -1011);
    const RequestPtr equal = failedNetworkRequest("https://example.org/a", -1011);
    scheduler.run([&] {
        queue->appendRequest(held);
        queue->appendRequest(equal);
    });
    EXPECT_EQ(queue->count(), 1u);
    EXPECT_EQ(childrenOf(held), (QList<const HVDownloadManager3Request *>{equal.get()}));
}
