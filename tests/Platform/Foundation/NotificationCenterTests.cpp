/*
 * Checks which observers a notification centre picks for a post, in what order and on which thread
 * it calls them, and how registrations end. The tests register blocks that write into local
 * variables, post, and compare what the blocks recorded. Registrations without an executor or
 * queue are called inside post(), so their results can be read straight after it. Those with one
 * are only queued by post(), so the test first has to run the held blocks, sync the serial queue
 * or turn the main loop.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using platform::Notification;
using platform::NotificationCenter;

namespace {

// Only the addresses of these two count. A sender is an identity to compare, so the integers are
// never read.
int senderA = 0;
int senderB = 0;
const void *const A = &senderA;
const void *const B = &senderB;

// One registration and one post against it. An empty name or a null sender widens the filter only
// on the observing side: posting with a null sender does not reach an observer that asked for A.
struct FilterCase
{
    const char *label;
    QString observedName; // empty: any name
    const void *observedObject; // null: any sender
    QString postedName;
    const void *postedObject;
    bool delivered;
};

} // namespace

TEST(NotificationCenter, DeliversOnlyWhatMatchesNameAndSender)
{
    const FilterCase cases[] = {
        {"name and sender match", "Changed", A, "Changed", A, true},
        {"other name", "Changed", A, "Closed", A, false},
        {"other sender", "Changed", A, "Changed", B, false},
        {"no sender posted to a sender filter", "Changed", A, "Changed", nullptr, false},
        {"any sender", "Changed", nullptr, "Changed", B, true},
        {"any sender, none posted", "Changed", nullptr, "Changed", nullptr, true},
        {"any name", "", A, "Closed", A, true},
        {"any name, other sender", "", A, "Closed", B, false},
        {"anything", "", nullptr, "Closed", B, true},
        {"names are case-sensitive", "changed", nullptr, "Changed", A, false},
    };
    for (const auto &c : cases) {
        // A new centre for each row, so that no registration of an earlier row can answer this
        // post.
        NotificationCenter center;
        std::vector<Notification> received;
        center.addObserver(c.observedName, c.observedObject, [&](const Notification &n) { received.push_back(n); });
        center.post(c.postedName, c.postedObject, QVariantMap{{"key", 7}});
        // Has to stop the test on a mismatch: the checks below read received[0], which does not
        // exist when nothing arrived.
        ASSERT_EQ(received.size(), c.delivered ? 1u : 0u) << c.label;
        if (c.delivered) {
            EXPECT_EQ(received[0].name, c.postedName) << c.label;
            EXPECT_EQ(received[0].object, c.postedObject) << c.label;
            EXPECT_EQ(received[0].userInfo.value("key").toInt(), 7) << c.label;
        }
    }
}

// The four filters differ in width, yet the order of the calls follows registration and not how
// exact a filter is. The observer of "Other" stands between the matching ones to show that
// skipping it does not disturb the rest.
TEST(NotificationCenter, DeliversToEveryMatchingObserverInOrderOfRegistration)
{
    NotificationCenter center;
    QStringList calls;
    center.addObserver("Changed", nullptr, [&](const Notification &) { calls << "first"; });
    center.addObserver("", A, [&](const Notification &) { calls << "second"; });
    center.addObserver("Other", nullptr, [&](const Notification &) { calls << "never"; });
    center.addObserver("Changed", A, [&](const Notification &) { calls << "third"; });
    center.post("Changed", A);
    EXPECT_EQ(calls, (QStringList{"first", "second", "third"}));
}

namespace {

// Two owners, each with registrations for two names and two senders; one removal, then a post
// of every combination shows which registrations are left.
struct RemovalCase
{
    const char *label;
    // Gets the address of the first owner and the token of the very first registration, which is
    // "1:Changed:A", and performs one removal with whichever of them its case is about.
    std::function<void(NotificationCenter &, const void *owner1, NotificationCenter::Token first)> remove;
    // Must be listed in sorted order, because the recorded calls are sorted before the comparison.
    QStringList remaining; // "<owner>:<name>:<sender>"
};

} // namespace

// Builds eight registrations (2 owners x 2 names x 2 senders), removes some, and posts the four
// name and sender pairs. For example, removing owner 1 with an empty name and sender A takes away
// "1:Changed:A" and "1:Closed:A" and leaves six.
TEST(NotificationCenter, RemovesByTokenObserverAndObserverWithNameAndSender)
{
    int owner1 = 0, owner2 = 0;
    const QStringList all{"1:Changed:A", "1:Changed:B", "1:Closed:A", "1:Closed:B",
                          "2:Changed:A", "2:Changed:B", "2:Closed:A", "2:Closed:B"};
    const RemovalCase cases[] = {
        {"token of one registration",
         [](NotificationCenter &c, const void *, NotificationCenter::Token first) { c.removeObserver(first); },
         {"1:Changed:B", "1:Closed:A", "1:Closed:B", "2:Changed:A", "2:Changed:B", "2:Closed:A", "2:Closed:B"}},
        {"unknown token",
         [](NotificationCenter &c, const void *, NotificationCenter::Token) { c.removeObserver(NotificationCenter::Token(9999)); },
         all},
        {"observer",
         [](NotificationCenter &c, const void *o, NotificationCenter::Token) { c.removeObserver(o); },
         {"2:Changed:A", "2:Changed:B", "2:Closed:A", "2:Closed:B"}},
        {"observer and name",
         [](NotificationCenter &c, const void *o, NotificationCenter::Token) { c.removeObserver(o, "Changed", nullptr); },
         {"1:Closed:A", "1:Closed:B", "2:Changed:A", "2:Changed:B", "2:Closed:A", "2:Closed:B"}},
        {"observer and sender",
         [](NotificationCenter &c, const void *o, NotificationCenter::Token) { c.removeObserver(o, "", A); },
         {"1:Changed:B", "1:Closed:B", "2:Changed:A", "2:Changed:B", "2:Closed:A", "2:Closed:B"}},
        {"observer, name and sender",
         [](NotificationCenter &c, const void *o, NotificationCenter::Token) { c.removeObserver(o, "Closed", B); },
         {"1:Changed:A", "1:Changed:B", "1:Closed:A", "2:Changed:A", "2:Changed:B", "2:Closed:A", "2:Closed:B"}},
        {"null observer removes nothing",
         [](NotificationCenter &c, const void *, NotificationCenter::Token) { c.removeObserver(static_cast<const void *>(nullptr)); },
         all},
    };
    for (const auto &c : cases) {
        NotificationCenter center;
        QStringList calls;
        // Zero means "not set yet", so this relies on the centre giving out tokens other than
        // zero.
        NotificationCenter::Token first = 0;
        for (const auto &[owner, ownerName] : {std::pair{&owner1, "1"}, std::pair{&owner2, "2"}})
            for (const QString name : {"Changed", "Closed"})
                for (const auto &[sender, senderName] : {std::pair{A, "A"}, std::pair{B, "B"}}) {
                    // Captured by value below, since this string is gone at the end of the
                    // iteration while the block is called later.
                    const QString label = QStringLiteral("%1:%2:%3").arg(ownerName, name, senderName);
                    const auto token = center.addObserver(owner, name, sender,
                                                          [&calls, label](const Notification &) { calls << label; });
                    if (!first)
                        first = token;
                }
        c.remove(center, &owner1, first);
        // Each registration names one name and one sender, so exactly one of these four posts
        // matches it and a remaining registration leaves its label once.
        for (const QString name : {"Changed", "Closed"})
            for (const void *sender : {A, B})
                center.post(name, sender);
        // The calls come grouped by post, "1:Changed:A" and then "2:Changed:A", while the expected
        // lists are grouped by owner.
        calls.sort();
        EXPECT_EQ(calls, c.remaining) << c.label;
        // Also counts the registrations themselves, which would show one that stayed behind
        // without being called.
        EXPECT_EQ(center.observerCount(), c.remaining.size()) << c.label;
    }
}

// All three observers match when the post begins, so a centre that works from a list taken at the
// start must still check, before each call, that the registration exists.
TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledAfterwards)
{
    NotificationCenter center;
    int owner = 0;
    QStringList calls;
    // Captured by reference and filled in after the first block is registered. The remover has to
    // be registered first, because delivery follows that order and the other two must still be
    // waiting when it runs.
    NotificationCenter::Token later = 0;
    center.addObserver("Changed", nullptr, [&](const Notification &) {
        calls << "remover";
        center.removeObserver(later);
        center.removeObserver(&owner);
    });
    later = center.addObserver("Changed", nullptr, [&](const Notification &) { calls << "by token"; });
    center.addObserver(&owner, "Changed", nullptr, [&](const Notification &) { calls << "by owner"; });
    center.post("Changed");
    EXPECT_EQ(calls, QStringList{"remover"});

    // A block may also post, add and remove without dead-locking the centre.
    calls.clear();
    NotificationCenter::Token self = 0;
    // The block removes itself before it posts "Nested" again, so the inner post finds no
    // observer; in the other order it would call itself without end. It goes on using its captures
    // after the removal, which requires the centre to keep a running block alive. The observer of
    // "Other" is added in the middle of a delivery and already receives the next post.
    self = center.addObserver("Nested", nullptr, [&](const Notification &) {
        calls << "nested";
        center.removeObserver(self);
        center.post("Nested");
        center.addObserver("Other", nullptr, [&](const Notification &) { calls << "other"; });
        center.post("Other");
    });
    center.post("Nested");
    EXPECT_EQ(calls, (QStringList{"nested", "other"}));
}

TEST(NotificationCenter, PostFromAnotherThreadDeliversSynchronouslyOnThatThread)
{
    NotificationCenter center;
    std::thread::id deliveredOn;
    bool deliveredBeforePostReturned = false;
    // Plain variables are enough here: the poster thread writes them and this thread reads them
    // only after join(), which orders the two.
    bool delivered = false;
    center.addObserver("Changed", A, [&](const Notification &) {
        deliveredOn = std::this_thread::get_id();
        delivered = true;
    });
    std::thread::id posterId;
    std::thread poster([&] {
        posterId = std::this_thread::get_id();
        center.post("Changed", A);
        // Copies the flag directly after post(), still on the posting thread. Looking at it only
        // after join() could not tell a delivery inside post() from a later one.
        deliveredBeforePostReturned = delivered;
    });
    poster.join();
    EXPECT_TRUE(deliveredBeforePostReturned);
    EXPECT_EQ(deliveredOn, posterId);
}

// The steady observer must hear each post of each worker, 4 x 500 = 2000, while the list of
// registrations changes around it.
TEST(NotificationCenter, ConcurrentPostsAddsAndRemovesLoseNothing)
{
    NotificationCenter center;
    std::atomic<int> steady{0};
    center.addObserver("Tick", nullptr, [&](const Notification &) { ++steady; });
    constexpr int threads = 4;
    constexpr int rounds = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&center] {
            // Each worker uses the address of its own local variable as owner, so removing by
            // owner cannot take away a registration of another running worker.
            int owner = 0;
            for (int i = 0; i < rounds; ++i) {
                const auto token = center.addObserver(&owner, "Tick", nullptr, [](const Notification &) {});
                center.post("Tick");
                // Odd rounds remove by token and even rounds by owner, so both ways run against
                // concurrent posts. Either way the round leaves nothing behind, and only the
                // steady observer remains at the end.
                if (i % 2)
                    center.removeObserver(token);
                else
                    center.removeObserver(&owner);
            }
        });
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(steady.load(), threads * rounds);
    EXPECT_EQ(center.observerCount(), 1);
}

namespace {

// A stand-in for a dispatch queue: keeps the blocks until the test runs them.
struct HeldExecutor
{
    // Guards the queue, since the executor may be called on whichever thread posts.
    std::mutex mutex;
    std::deque<std::function<void()>> blocks;

    platform::NotificationExecutor executor()
    {
        // Captures this, so the HeldExecutor must outlive each call of the returned function.
        return [this](std::function<void()> block) {
            std::lock_guard lock(mutex);
            blocks.push_back(std::move(block));
        };
    }
    // Runs blocks in the order they came until none is left, including those added meanwhile, and
    // returns how many ran.
    int runAll()
    {
        int count = 0;
        for (;;) {
            // Lives for one iteration only, so whatever a block holds, such as a shared sender, is
            // let go before runAll() returns.
            std::function<void()> block;
            {
                // The lock covers only taking the block out. Calling it under the lock would
                // dead-lock if it handed another block to the executor.
                std::lock_guard lock(mutex);
                if (blocks.empty())
                    return count;
                block = std::move(blocks.front());
                blocks.pop_front();
            }
            block();
            ++count;
        }
    }
};

} // namespace

TEST(NotificationCenter, AsynchronousObserversGetTheirDeliveryThroughTheExecutor)
{
    NotificationCenter center;
    HeldExecutor held;
    QStringList calls;
    // There is no observer address here, so the token is the only means of removing this
    // registration.
    const auto token = center.addObserver(nullptr, "Changed", nullptr, held.executor(),
                                          [&](const Notification &n) { calls << n.userInfo.value("n").toString(); });
    center.post("Changed", nullptr, {{"n", "1"}});
    center.post("Changed", nullptr, {{"n", "2"}});
    EXPECT_TRUE(calls.isEmpty()) << "nothing runs inside post()";
    EXPECT_EQ(held.runAll(), 2);
    EXPECT_EQ(calls, (QStringList{"1", "2"}));

    // A delivery that waits in the executor when the observer is removed does not call it.
    center.post("Changed", nullptr, {{"n", "3"}});
    center.removeObserver(token);
    // The queued block still runs and is counted, but it finds its registration gone and leaves
    // the calls as they were.
    EXPECT_EQ(held.runAll(), 1);
    EXPECT_EQ(calls, (QStringList{"1", "2"}));
}

TEST(NotificationCenter, SharedSenderStaysAliveUntilQueuedDeliveryRan)
{
    NotificationCenter center;
    HeldExecutor held;
    auto sender = std::make_shared<QString>("sender");
    std::weak_ptr<QString> watch = sender;
    // The filter compares addresses only. A raw pointer is used so that the registration does not
    // hold the sender itself.
    const void *identity = sender.get();
    QString seen;
    center.addObserver(nullptr, "Changed", identity, held.executor(), [&](const Notification &n) {
        seen = *static_cast<const QString *>(n.object);
    });
    center.post("Changed", std::static_pointer_cast<void>(sender));
    // Drops the test's own reference. From here the sender lives only through the waiting
    // delivery, and the block would read a dead string without it.
    sender.reset();
    EXPECT_FALSE(watch.expired()) << "the waiting delivery holds the sender";
    held.runAll();
    EXPECT_EQ(seen, "sender");
    EXPECT_TRUE(watch.expired());
}

TEST(NotificationCenter, ObserversOnAQueueAreCalledThereAfterThePost)
{
    NotificationCenter center;
    const auto serial = platform::DispatchQueue::createSerial("notification-test");
    // Atomic because the serial queue writes these while the test reads them from its own thread.
    std::atomic<bool> ranOnSerial{false};
    std::atomic<int> serialCalls{0};
    center.addObserver(nullptr, "Changed", nullptr, serial, [&](const Notification &) {
        ranOnSerial = serial->isCurrent();
        ++serialCalls;
    });
    bool ranOnMain = false;
    int mainCalls = 0;
    center.addObserver(nullptr, "Changed", nullptr, platform::DispatchQueue::main(), [&](const Notification &) {
        ranOnMain = platform::DispatchQueue::isMainThread();
        ++mainCalls;
    });

    center.post("Changed");
    EXPECT_EQ(mainCalls, 0) << "the main queue runs the delivery after post() returns";
    // A serial queue runs its blocks in order, so this empty one ends only after the delivery
    // queued before it, and the checks below need no waiting time.
    serial->sync([] {});
    EXPECT_EQ(serialCalls, 1);
    EXPECT_TRUE(ranOnSerial);
    // The main queue delivers only while the main loop turns, so the test has to run the loop
    // itself until the call has come.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return mainCalls == 1; }));
    EXPECT_TRUE(ranOnMain);
}
