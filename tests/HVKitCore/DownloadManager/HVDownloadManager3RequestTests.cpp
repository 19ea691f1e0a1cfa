/*
 * Checks a single download request without the manager or a network: what it copies from the
 * caller's request, when it times out, and whom its completion reaches. The tests play the
 * manager's part, so they build parent and child trees, set results and start callbacks or
 * cancellations inside blocks on the scheduler queue. Completions then run on a separate callback
 * queue and are gathered in a log, which the test polls while it runs the main loop. Checks that
 * something does not happen let the loop run for a short real time first, since a wrong call would
 * arrive late rather than at once.
 */
#include "HVDownloadManager3Request.h"

#include "DownloadManagerTestSupport.h"
#include "TestSupport.h"

#include "Platform/Net/URLError.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <mutex>

using downloadtest::ClockScope;
using downloadtest::SchedulerQueue;
using downloadtest::scheduledRequest;
using RequestPtr = std::shared_ptr<HVDownloadManager3Request>;

namespace {

// Completion calls in the order they ran on the callback queue.
struct RequestCallLog
{
    // Runs on the callback queue while the test polls from its own thread, hence the lock. All
    // fields change under one lock, so once a snapshot shows the expected number of names, the
    // data, error and sources of those calls are in place too. The data and error are overwritten
    // by each call and so belong to the last one.
    void record(const QString &name, const QByteArray &data, const platform::Error &error,
                const HVDownloadResultStats &stats)
    {
        std::lock_guard guard(mutex);
        names.append(name);
        lastData = data;
        lastError = error;
        sources.append(stats.source);
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    QStringList snapshot()
    {
        std::lock_guard guard(mutex);
        return names;
    }
    std::mutex mutex;
    QStringList names;
    QList<std::uint64_t> sources;
    QByteArray lastData;
    platform::Error lastError;
};

// The block keeps the name by value but the log by reference, so the log must outlive every call
// still pending. The rewrite pointer is ignored, which leaves the result accepted as it is.
void listen(const RequestPtr &request, const QString &name, RequestCallLog &log, const TBDispatchQueuePtr &queue)
{
    request->setCallbackDistatchQueue(queue);
    request->setCallbackDistatchBlock(
        [&log, name](const QByteArray &data, const platform::Error &error, std::uint64_t *, HVDownloadResultStats stats) {
            log.record(name, data, error, stats);
        });
}

} // namespace

TEST(HVDownloadManager3Request, ScheduledCopyKeepsTheRequest)
{
    auto source = HVURLRequest::requestWithURLString("https://example.org/search");
    source->setObjectForKeyedSubscript("Ab", "q");
    source->setObjectForKeyedSubscript("5", "n");
    source->setReferrer("https://example.org/");
    source->setGroup("tiles");
    // Set only to show that it is not carried over: the copy's response type is expected to be
    // empty.
    source->setResponseType("json");
    const RequestPtr copy = HVDownloadManager3Request::requestWithURLRequest(source);
    EXPECT_EQ(copy->url(), source->url());
    EXPECT_EQ(copy->HTTPMethod(), source->HTTPMethod());
    EXPECT_EQ(copy->HTTPostBody(), source->HTTPostBody());
    EXPECT_EQ(copy->urlSignature(), source->signature());
    EXPECT_EQ(copy->signature(), source->requestKey());
    EXPECT_EQ(copy->referrer(), source->referrer());
    EXPECT_EQ(copy->group(), "tiles");
    EXPECT_TRUE(copy->responseType().isEmpty());
    EXPECT_EQ(copy->state(), HVQueueItemStateInitialized);
    EXPECT_EQ(copy->configuration(), HVDownloadManagerConfiguration::createDefaultConfiguration());

    // A request made from a plain URL must get the same signature as one made from a request
    // object, or equal downloads would not be recognised as equal.
    EXPECT_EQ(HVDownloadManager3Request::requestWithURL(QUrl("https://example.org/search?q=Ab&n=5"))->signature(),
              HVDownloadManager3Request::requestWithURLRequest(
                  HVURLRequest::requestWithURLString("https://example.org/search?q=Ab&n=5"))->signature());

    // With a download path set, the path itself becomes the signature and the URL no longer
    // counts.
    source->setDownloadPath("/cache/a.json");
    EXPECT_EQ(HVDownloadManager3Request::requestWithURLRequest(source)->signature(), "/cache/a.json")
        << "requests writing one file share one signature";
}

TEST(HVDownloadManager3Request, TimeOutCountsFromCreation)
{
    ClockScope clock;
    struct Case
    {
        double timeout;
        double age;
        bool timedOut;
    };
    // A limit of 60 s has passed at an age of 100 s but not at 59 s; zero and negative limits
    // never expire, even after a million seconds. The clock is not reset between cases, but each
    // request is created at the current time, so its age is just the advance that follows.
    for (const Case &c : {Case{60, 100, true}, Case{60, 59, false}, Case{0, 1e6, false}, Case{-1, 1e6, false}}) {
        const RequestPtr request = scheduledRequest("https://example.org/a");
        request->configuration().setTimeout(c.timeout);
        clock.advance(c.age);
        EXPECT_EQ(request->isTimedOut(), c.timedOut) << c.timeout << " " << c.age;
    }
}

TEST(HVDownloadManager3Request, TimeOutTimerFiresOnceUnlessCancelledOrRearmed)
{
    ClockScope clock;
    SchedulerQueue scheduler;
    // The first timer adds 1 and the second adds 10, so the total tells which of them ran and how
    // often.
    std::atomic<int> fired{0};
    const RequestPtr request = scheduledRequest("https://example.org/a");
    request->configuration().setTimeout(10);
    scheduler.run([&] { request->scheduleTimeoutOnQueue(scheduler.queue, [&] { ++fired; }); });
    clock.advance(5);
    // A second attempt arms again: the first timer must not end it early.
    scheduler.run([&] { request->scheduleTimeoutOnQueue(scheduler.queue, [&] { fired += 10; }); });
    // The clock now stands at 11 s: past the first timer's 10 s, but short of the second's, which
    // was armed at 5 s and is due at 15 s.
    clock.advance(6);
    moraveltest::runMainLoopFor(50);
    // A timer's block might be posted to the scheduler queue but not yet run; flushing makes the
    // zero below meaningful.
    scheduler.flush();
    EXPECT_EQ(fired.load(), 0);
    // At 16 s the second timer is due, and exactly 10 shows that the first stayed silent.
    clock.advance(5);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return fired.load() != 0; }));
    EXPECT_EQ(fired.load(), 10);

    const RequestPtr finished = scheduledRequest("https://example.org/b");
    finished->configuration().setTimeout(10);
    scheduler.run([&] { finished->scheduleTimeoutOnQueue(scheduler.queue, [&] { ++fired; }); });
    // Cancelled before its 10 s are up, so advancing by 20 s must leave the counter at 10.
    finished->cancelTimeout();
    clock.advance(20);
    moraveltest::runMainLoopFor(50);
    scheduler.flush();
    EXPECT_EQ(fired.load(), 10);
}

TEST(HVDownloadManager3Request, ResultReachesChildrenAndGrandchildrenBeforeTheParent)
{
    SchedulerQueue scheduler;
    RequestCallLog log;
    // One serial queue shared by all four requests, so the logged order is the order in which the
    // callbacks were issued.
    const TBDispatchQueuePtr callbacks = TBDispatchQueue::serialDispatchQueueWithLabel("callbacks");
    const RequestPtr parent = scheduledRequest("https://example.org/a");
    const RequestPtr child1 = scheduledRequest("https://example.org/a");
    const RequestPtr child2 = scheduledRequest("https://example.org/a");
    const RequestPtr grandchild = scheduledRequest("https://example.org/a");
    listen(parent, "parent", log, callbacks);
    listen(child1, "child1", log, callbacks);
    listen(child2, "child2", log, callbacks);
    listen(grandchild, "grandchild", log, callbacks);
    // Given before the parent receives its own content type, so a copy passed down from the parent
    // would show.
    child2->setResultContentType("text/plain");
    scheduler.run([&] {
        parent->appendChildRequest(child1);
        parent->appendChildRequest(child2);
        child1->appendChildRequest(grandchild);
        parent->setResultData("tile");
        parent->setResultContentType("image/png");
        parent->setResultRetries(2);
        parent->setResultSource(HVDownloadResultSourceNetwork);
        parent->setState(HVQueueItemStateFinished);
        parent->callback();
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return log.snapshot().size() == 4; }));
    // Depth first: child1's own child precedes it, then comes child2, and the parent is last. The
    // three descendants report source 4 in place of the parent's network source, 1.
    EXPECT_EQ(log.names, (QStringList{"grandchild", "child1", "child2", "parent"}));
    EXPECT_EQ(log.sources, (QList<std::uint64_t>{4, 4, 4, 1}));
    EXPECT_EQ(child2->resultData(), "tile");
    EXPECT_EQ(child2->resultRetries(), 2);
    EXPECT_EQ(child2->state(), HVQueueItemStateFinished);
    EXPECT_EQ(child2->resultContentType(), "text/plain") << "the content type stays the child's own";
}

TEST(HVDownloadManager3Request, CancellationIsDeliveredOncePerRequest)
{
    SchedulerQueue scheduler;
    RequestCallLog log;
    const TBDispatchQueuePtr callbacks = TBDispatchQueue::serialDispatchQueueWithLabel("callbacks");
    const RequestPtr parent = scheduledRequest("https://example.org/a");
    const RequestPtr child = scheduledRequest("https://example.org/a");
    const RequestPtr grandchild = scheduledRequest("https://example.org/a");
    listen(parent, "parent", log, callbacks);
    listen(child, "child", log, callbacks);
    listen(grandchild, "grandchild", log, callbacks);
    scheduler.run([&] {
        parent->appendChildRequest(child);
        child->appendChildRequest(grandchild);
        parent->cancel();
        // The second cancel must add no calls, as the whole tree has already been told.
        parent->cancel();
    });
    // Waits for three or more, so that surplus calls do not stall the wait but fail the exact
    // comparison below.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return log.snapshot().size() >= 3; }));
    // The transfer that was under way answers after all; nobody hears of it.
    scheduler.run([&] {
        parent->setResultData("late");
        parent->setState(HVQueueItemStateFinished);
        parent->callback();
    });
    moraveltest::runMainLoopFor(100);
    EXPECT_EQ(log.snapshot(), (QStringList{"grandchild", "child", "parent"}));
    EXPECT_EQ(log.lastError.code(), platform::URLError::Cancelled);
    EXPECT_EQ(log.lastError.domain(), platform::Error::UrlDomain);
    // Null data also shows that the late result did not overwrite what the cancellation delivered.
    EXPECT_TRUE(log.lastData.isNull());
    EXPECT_TRUE(parent->isCancelled() || parent->wasCancelled());
}

TEST(HVDownloadManager3Request, DisposedOrOrphanedRequestsAreNotCalledBack)
{
    SchedulerQueue scheduler;
    RequestCallLog log;
    const RequestPtr withoutQueue = scheduledRequest("https://example.org/a");
    {
        // The handle ends with this scope, before the callback is asked for; the request is
        // expected to drop the call rather than run it elsewhere.
        auto gone = TBDispatchQueue::serialDispatchQueueWithLabel("gone");
        listen(withoutQueue, "released queue", log, gone);
    }
    const RequestPtr disposed = scheduledRequest("https://example.org/b");
    listen(disposed, "disposed", log, TBDispatchQueue::serialDispatchQueueWithLabel("callbacks"));
    scheduler.run([&] {
        disposed->dispose();
        withoutQueue->callback();
        disposed->callback();
    });
    moraveltest::runMainLoopFor(50);
    EXPECT_TRUE(log.snapshot().isEmpty());
    EXPECT_TRUE(disposed->isDisposed());
    EXPECT_EQ(disposed->state(), 9999u);
}
