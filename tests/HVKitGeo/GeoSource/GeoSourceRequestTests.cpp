/*
 * Checks a single tile request: what it takes over from its key and source when created, how its
 * callback is delivered, and how results are copied to another request. The callback tests share a
 * fixture with a serial queue, a target and a call counter. A request set up with all its parts
 * hands its block to the queue at most once and then lets the parts go; disposing it first
 * prevents the call. Draining the queue before reading the counter makes the result final.
 */
#include "AbstractGeoSource.h"
#include "GeoSourceRequest.h"

#include "OutputCapture.h"
#include "TBSerialDispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace GeoSourceRequestTestsSupport {

// The feature bits are chosen by the test, because a new request derives its queue priority from
// them.
class FeatureGeoSource : public AbstractGeoSource
{
public:
    explicit FeatureGeoSource(std::uint64_t features)
        : features(features)
    {
    }
    std::uint64_t featureSet() const override { return features; }
    QString identifier() const override { return QStringLiteral("S"); }
    QString contentFileExtension() const override { return QStringLiteral("png"); }

    std::uint64_t features;
};

// Waits until everything handed to the queue so far has run.
void drain(const TBDispatchQueuePtr &queue)
{
    // The queue is serial, so this empty block gets its turn only after the earlier ones, and the
    // synchronous call returns after that.
    queue->synchronouslyDispatchBlock([] {});
}

struct CallbackFixture
{
    // Has to come before the request, whose initializer takes this member's address.
    FeatureGeoSource source{1};
    GeoSourceRequestPtr request = GeoSourceRequest::requestWithReference(GeoTreeReferenceMake({345, 678, 12}, 0, &source));
    TBDispatchQueuePtr queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("GeoSourceRequestTests"));
    std::shared_ptr<platform::Object> target = std::make_shared<platform::Object>();
    // Atomic because the block counts on the queue's thread while the test reads from its own.
    std::atomic<int> calls{0};

    // Leaving the target out gives a request with queue and block but nobody to call for.
    void arm(bool withTarget = true)
    {
        request->setCallbackQueue(queue);
        if (withTarget)
            request->setCallbackTarget(target);
        // The block captures the fixture itself, so a test must let the queue run dry before the
        // fixture goes out of scope.
        request->setCallbackBlock([this](const GeoSourceRequestPtr &) { ++calls; });
    }
};

} // namespace GeoSourceRequestTestsSupport

using GeoSourceRequestTestsSupport::CallbackFixture;
using GeoSourceRequestTestsSupport::drain;
using GeoSourceRequestTestsSupport::FeatureGeoSource;

TEST(GeoSourceRequest, NewRequestCarriesKeySignatureAndPriority)
{
    struct Case
    {
        std::uint64_t features;
        std::int64_t priority;
    };
    // With several bits set the higher priority wins: 0x08 alone gives -8, 0x04 alone gives -4,
    // and both together, 0x0c, give -4. No bits at all give 0.
    const Case cases[] = {
        {0x13, 4}, {0x0e, 0}, {0x04, -4}, {0x40, -8}, {0x20, -8}, {0x08, -8}, {0x10, 0}, {0x0c, -4}, {0, 0},
    };
    for (const Case &c : cases) {
        FeatureGeoSource source(c.features);
        const GeoTreeReference key = GeoTreeReferenceMake({345, 678, 12}, 3, &source);
        const GeoSourceRequestPtr request = GeoSourceRequest::requestWithReference(key);
        EXPECT_EQ(request->queuePriority(), c.priority) << "features " << c.features;
        EXPECT_EQ(request->reference(), key);
        EXPECT_EQ(request->source(), &source);
        EXPECT_EQ(request->state(), std::uint64_t(HVQueueItemStateInitialized));
        EXPECT_EQ(request->signature(), GeoTreeReferenceGetDescription(key));
        // The signature starts with zoom, column and row, followed by the second argument of the
        // key, here 3.
        EXPECT_TRUE(request->signature().startsWith(QStringLiteral("12/345/678/3/")));
    }
}

TEST(GeoSourceRequest, DiskPathURL)
{
    FeatureGeoSource source(0);
    const GeoSourceRequestPtr request = GeoSourceRequest::requestWithReference(GeoTreeReferenceMake({1, 1, 1}, 0, &source));
    EXPECT_TRUE(request->diskPathURL().isEmpty());
    // The space in the path shows that the text is taken as a file path and not parsed as a
    // finished URL.
    request->setDiskPath(QStringLiteral("/tmp/a b/1,1.png"));
    EXPECT_EQ(request->diskPathURL(), QUrl::fromLocalFile(QStringLiteral("/tmp/a b/1,1.png")));
    EXPECT_TRUE(request->diskPathURL().isLocalFile());
}

TEST(GeoSourceRequest, CallbackRunsOnceOnItsQueueAndReleasesItsParts)
{
    CallbackFixture f;
    std::atomic<bool> onQueue{false};
    f.request->setCallbackQueue(f.queue);
    f.request->setCallbackTarget(f.target);
    f.request->setCallbackBlock([&](const GeoSourceRequestPtr &request) {
        onQueue = f.queue->isCurrentDispatchQueue() && request == f.request;
        ++f.calls;
    });
    // Asked twice before the queue is drained and once after, so a repeated call is covered both
    // while the first may still be pending and when it is done.
    f.request->callbackAndCleanup();
    f.request->callbackAndCleanup();
    drain(f.queue);
    f.request->callbackAndCleanup();
    drain(f.queue);
    EXPECT_EQ(f.calls.load(), 1);
    EXPECT_TRUE(onQueue.load());
    EXPECT_TRUE(f.request->p_callbackCleanup());
    // Target, block and queue are let go, so no cycle keeps the request alive.
    EXPECT_EQ(f.request->callbackTarget(), nullptr);
    // The queue is released too, so the drain above has to go through the fixture's own pointer.
    EXPECT_EQ(f.request->callbackQueue(), nullptr);
    EXPECT_FALSE(f.request->callbackBlock());
}

TEST(GeoSourceRequest, CallbackRunsAtOnceWhenAlreadyOnItsQueue)
{
    CallbackFixture f;
    f.arm();
    // Starts at -1 to tell "never reached" from "reached, but the callback had not run", which
    // would read 0.
    int seenBeforeReturn = -1;
    f.queue->synchronouslyDispatchBlock([&] {
        // Already on the queue, the callback must run inside this call. If it were put at the end
        // of the queue, the counter would still be 0 on the next line.
        f.request->callbackAndCleanup();
        seenBeforeReturn = f.calls.load();
    });
    EXPECT_EQ(seenBeforeReturn, 1);
}

TEST(GeoSourceRequest, NoTargetNoCallback)
{
    CallbackFixture f;
    f.arm(false);
    OutputCapture capture;
    // The missing target is a normal case: the block is dropped without a message.
    f.request->callbackAndCleanup();
    drain(f.queue);
    EXPECT_EQ(f.calls.load(), 0);
    EXPECT_TRUE(capture.standardError().isEmpty()) << capture.standardError().constData();
}

TEST(GeoSourceRequest, BlockWithoutQueueIsReported)
{
    CallbackFixture f;
    f.request->setCallbackTarget(f.target);
    f.request->setCallbackBlock([&](const GeoSourceRequestPtr &) { ++f.calls; });
    OutputCapture capture;
    f.request->callbackAndCleanup();
    const QByteArray log = capture.standardError();
    // A single call reports the missing queue twice, so the exact count is checked and not just
    // the presence of the text.
    EXPECT_EQ(log.count("#ensure failed for self.callbackQueue != nil"), 2) << log.constData();
    EXPECT_EQ(f.calls.load(), 0);
}

TEST(GeoSourceRequest, DisposedRequestNeverCallsBack)
{
    {
        // Disposed before the callback is asked for: silent.
        CallbackFixture f;
        f.arm();
        f.request->dispose();
        // Opened after dispose, so only output from the late callback request is looked at.
        OutputCapture capture;
        f.request->callbackAndCleanup();
        drain(f.queue);
        EXPECT_EQ(f.calls.load(), 0);
        EXPECT_TRUE(capture.standardError().isEmpty());
        EXPECT_TRUE(f.request->isDisposed());
        EXPECT_EQ(f.request->state(), HVQueueItem::DisposedState);
        EXPECT_EQ(f.request->callbackTarget(), nullptr);
    }
    {
        // Disposed while the callback waits on its queue.
        CallbackFixture f;
        f.arm();
        std::atomic<bool> release{false};
        // Keeps the serial queue busy, so the callback queued next cannot start until the flag is
        // set. That makes the order certain: callback queued, request disposed, queue let go.
        f.queue->performDispatchBlock([&] {
            while (!release.load())
                std::this_thread::yield();
        });
        f.request->callbackAndCleanup();
        f.request->dispose();
        // Must come after dispose, and before the drain, which would otherwise wait forever behind
        // the spinning block.
        release = true;
        drain(f.queue);
        EXPECT_EQ(f.calls.load(), 0);
    }
}

TEST(GeoSourceRequest, CloneResultDataCopiesTheOutcome)
{
    FeatureGeoSource source(0);
    const GeoSourceRequestPtr from = GeoSourceRequest::requestWithReference(GeoTreeReferenceMake({1, 2, 3}, 0, &source));
    // A key different from the first request's, so an overwritten key would show at the end.
    const GeoSourceRequestPtr to = GeoSourceRequest::requestWithReference(GeoTreeReferenceMake({4, 5, 6}, 0, &source));
    from->setData(QByteArray("tile"));
    from->setDiskPath(QStringLiteral("/x/y.png"));
    from->setLastAccessTime(42.5);
    from->setState(HVQueueItemStateFailed);
    from->setError(platform::Error(QStringLiteral("TestDomain"), 7));
    from->cloneResultDataInto(to.get());
    EXPECT_EQ(to->data(), QByteArray("tile"));
    EXPECT_EQ(to->diskPath(), QStringLiteral("/x/y.png"));
    // 42.5 has an exact binary form and is merely copied, so plain equality is enough.
    EXPECT_EQ(to->lastAccessTime(), 42.5);
    EXPECT_EQ(to->state(), std::uint64_t(HVQueueItemStateFailed));
    EXPECT_EQ(to->error().code(), 7);
    // The key is the request's own.
    EXPECT_EQ(to->reference().indexCoordinate.x, 4);
}
