/*
 * Checks a queue of items that carry a signature, a state and a pointer back to their queue. The
 * tests add named items, change or empty the queue, and compare the names left in it, the item
 * handed out and each item's queue pointer. The order decides which end is taken from, the
 * signature policy decides what happens to items of equal signature, and the capacity decides when
 * old items are evicted. Names travel in the error's user info, because the signature drops the
 * closing digits and could not tell a1 from a2.
 */
#include "HVQueue.h"
#include "HVQueueItem.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// An item named for the test; its signature is the name up to the first digit.
std::shared_ptr<HVQueueItem> item(const QString &name, std::uint64_t state = HVQueueItemStateWaiting)
{
    auto result = std::make_shared<HVQueueItem>();
    QString signature = name;
    // Digits are cut from the end only: a1 gives a, and t0x3 gives t0x. The emptiness test comes
    // first because an empty string has no last character.
    while (!signature.isEmpty() && signature.back().isDigit())
        signature.chop(1);
    result->setSignature(signature);
    result->setState(state);
    result->setError(platform::Error(QStringLiteral("name"), 0, {{QStringLiteral("n"), name}}));
    return result;
}

QString nameOf(const HVQueueItemPtr &item)
{
    // A null item gets a readable name, so a failed comparison prints it instead of crashing.
    return item ? item->error().userInfo().value(QStringLiteral("n")).toString() : QStringLiteral("nil");
}

QStringList names(const QList<HVQueueItemPtr> &items)
{
    QStringList result;
    for (const auto &i : items)
        result << nameOf(i);
    return result;
}

} // namespace

TEST(HVQueue, NewQueueIsEmptyFifoWithDuplicatesAllowed)
{
    auto queue = HVQueue::queue();
    EXPECT_EQ(queue->count(), 0u);
    EXPECT_EQ(queue->order(), HVQueueOrderFIFO);
    EXPECT_EQ(queue->itemSignaturePolicy(), HVQueueItemSignaturePolicyAllowDuplicates);
    // The default capacity is the largest signed 32-bit number, so in practice nothing is evicted
    // until a capacity is set.
    EXPECT_EQ(queue->capacity(), 2147483647);
    EXPECT_TRUE(queue->isComplete());
    EXPECT_EQ(queue->popNext(), nullptr);
}

// Policies crossed with orders, with a capacity of 3: a1, b1, a2, c1, d1 are added in turn.
TEST(HVQueue, PoliciesAndOrdersWithCapacityEviction)
{
    struct Policy
    {
        std::int32_t policy;
        QStringList held;
    };
    const Policy policies[] = {
        // A newer item of a signature takes the older one's place at the end; b1 is evicted.
        {HVQueueItemSignaturePolicyReplace, {"a2", "c1", "d1"}},
        // a2 is reported and held beside a1; evicting a1 removes both of signature a.
        {HVQueueItemSignaturePolicyUnique, {"b1", "c1", "d1"}},
        // Duplicates stay; eviction always takes the oldest.
        {HVQueueItemSignaturePolicyAllowDuplicates, {"a2", "c1", "d1"}},
    };
    struct Order
    {
        std::int32_t order;
        int popIndex; // which held item popNext takes, -1 for none
    };
    const Order orders[] = {{HVQueueOrderFIFO, 0}, {HVQueueOrderLIFO, 2}, {HVQueueOrderCollection, -1}};
    for (const Policy &p : policies) {
        for (const Order &o : orders) {
            SCOPED_TRACE(QStringLiteral("policy %1 order %2").arg(p.policy).arg(o.order).toStdString());
            auto queue = HVQueue::queue();
            queue->setCapacity(3);
            queue->setOrder(o.order);
            queue->setItemSignaturePolicy(p.policy);
            QList<std::shared_ptr<HVQueueItem>> added;
            // Under Replace, a2 pushes out a1, leaving b1, a2; c1 fills the three places and d1
            // evicts b1. Under Unique, a1, b1, a2 are already three, so c1 evicts a1 and a2 goes
            // with it; b1, c1, d1 then fit. With duplicates allowed, c1 evicts a1 and d1 evicts
            // b1.
            for (const char *name : {"a1", "b1", "a2", "c1", "d1"}) {
                added << item(QString::fromLatin1(name));
                queue->addItem(added.last());
            }
            // Taken before the pop, since the expected index counts positions in the full queue.
            const QList<HVQueueItemPtr> held = queue->allItems();
            EXPECT_EQ(names(held), p.held);
            // An item that was evicted or replaced must no longer point to the queue, and a held
            // one must.
            for (const auto &i : added)
                EXPECT_EQ(i->queue() == queue, held.contains(i)) << nameOf(i).toStdString();
            // One signature is gone entirely in each case: a where b1 survived, otherwise b. The
            // lookup by signature has to agree with the list of items.
            EXPECT_FALSE(queue->containsItemWithSignature(QString::fromLatin1(p.held.contains("b1") ? "a" : "b")));

            const HVQueueItemPtr popped = queue->popNext();
            // In collection order popNext takes nothing and leaves the three items in place.
            if (o.popIndex < 0) {
                EXPECT_EQ(popped, nullptr);
                EXPECT_EQ(queue->count(), 3u);
            } else {
                EXPECT_EQ(nameOf(popped), p.held.at(o.popIndex));
                EXPECT_EQ(popped->queue(), nullptr);
                EXPECT_EQ(queue->count(), 2u);
                EXPECT_FALSE(queue->containsItem(popped));
            }
        }
    }
}

TEST(HVQueue, AddingAHeldItemAgainKeepsOneEntry)
{
    for (std::int32_t policy : {1, 2, 3}) {
        auto queue = HVQueue::queue();
        queue->setItemSignaturePolicy(policy);
        auto a = item("a1");
        queue->addItem(a);
        // Adding the very same object twice is not the same as adding two items of equal
        // signature: it keeps a single entry under these policies.
        queue->addItem(a);
        EXPECT_EQ(queue->count(), 1u) << policy;
    }
}

TEST(HVQueue, RemovingUnderEachPolicy)
{
    struct Case
    {
        std::int32_t policy;
        QStringList afterRemovingA1;
    };
    // With duplicates allowed only the given item leaves. Under Unique the removal works by
    // signature, so a2 goes along with a1 and loses its queue pointer too, while b1 stays.
    const Case cases[] = {
        {HVQueueItemSignaturePolicyAllowDuplicates, {"b1", "a2"}},
        {HVQueueItemSignaturePolicyUnique, {"b1"}},
    };
    for (const Case &c : cases) {
        auto queue = HVQueue::queue();
        queue->setItemSignaturePolicy(c.policy);
        auto a1 = item("a1");
        auto a2 = item("a2");
        queue->addItem(a1);
        queue->addItem(item("b1"));
        queue->addItem(a2);
        queue->removeItem(a1);
        EXPECT_EQ(names(queue->allItems()), c.afterRemovingA1) << c.policy;
        EXPECT_EQ(a1->queue(), nullptr);
        EXPECT_EQ(a2->queue() == queue, c.afterRemovingA1.contains("a2"));
    }
}

TEST(HVQueue, IncompleteItemsAreKeptOut)
{
    auto queue = HVQueue::queue();
    // Neither a null item nor one without a signature is stored.
    queue->addItem(nullptr);
    queue->addItem(std::make_shared<HVQueueItem>()); // no signature
    EXPECT_EQ(queue->count(), 0u);
    // A disposed item is reported and held all the same.
    auto disposed = item("d1");
    disposed->dispose();
    queue->addItem(disposed);
    EXPECT_EQ(queue->count(), 1u);
}

TEST(HVQueue, TopItemKeepsTheItemButClearsItsQueue)
{
    auto queue = HVQueue::queue();
    queue->addItem(item("a1"));
    queue->addItem(item("b1"));
    const HVQueueItemPtr top = queue->topItem();
    EXPECT_EQ(nameOf(top), QStringLiteral("a1"));
    EXPECT_EQ(top->queue(), nullptr);
    EXPECT_EQ(queue->count(), 2u);
}

TEST(HVQueue, NextWaitingSkipsOtherStates)
{
    for (std::int32_t order : {HVQueueOrderFIFO, HVQueueOrderLIFO}) {
        auto queue = HVQueue::queue();
        queue->setOrder(order);
        for (std::uint64_t state : {0, 2, 3, 4, 5})
            queue->addItem(item(QStringLiteral("s%1").arg(state), state));
        std::size_t index = 0;
        // Starts as a real item, so the null afterwards proves that the block was called even
        // though no item was waiting.
        HVQueueItemPtr found = item("x1");
        queue->topNextWaitingWithResultBlock([&](const HVQueueItemPtr &i, std::size_t at) {
            found = i;
            index = at;
        });
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(index, NSNotFound) << "the kit's marker, which index checks compare with";

        queue->addItem(item("w1"));
        queue->addItem(item("w2"));
        // A non-waiting item at the end makes the LIFO search skip something, as the five at the
        // front do for FIFO. FIFO therefore finds w1 and LIFO w2.
        queue->addItem(item("z1", 0));
        EXPECT_EQ(nameOf(queue->topNextWaiting()), order == HVQueueOrderFIFO ? "w1" : "w2");
        const HVQueueItemPtr popped = queue->popNextWaiting();
        EXPECT_EQ(nameOf(popped), order == HVQueueOrderFIFO ? "w1" : "w2");
        // Five items and then three more make eight; popping one leaves seven, of which one is
        // still waiting.
        EXPECT_EQ(queue->count(), 7u);
        EXPECT_EQ(queue->countState(HVQueueItemStateWaiting), 1u);
        EXPECT_EQ(queue->countComplete(), 3u);
        EXPECT_TRUE(queue->isProcessing());
        EXPECT_FALSE(queue->isComplete());
    }
}

TEST(HVQueue, RemovingByIndex)
{
    auto queue = HVQueue::queue();
    for (const char *name : {"a1", "b1", "c1", "d1"})
        queue->addItem(item(name));
    // Index 4 equals the count and so is just past the end. Both this and the not-found marker are
    // ignored.
    queue->removeItemAtIndex(4);
    queue->removeItemAtIndex(NSNotFound);
    EXPECT_EQ(queue->count(), 4u);
    queue->removeItemAtIndex(1);
    EXPECT_EQ(names(queue->allItems()), (QStringList{"a1", "c1", "d1"}));
    EXPECT_FALSE(queue->containsItemWithSignature("b"));
    // The indexes refer to the list as it stood before the call and may come unsorted: from a1,
    // c1, d1, positions 2 and 0 take d1 and a1, and 7 is ignored.
    queue->removeItemsAtIndexes({2, 0, 7});
    EXPECT_EQ(names(queue->allItems()), (QStringList{"c1"}));
    queue->removeItemsPassingTest([](const HVQueueItemPtr &i) { return i->signature() == "c"; });
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_FALSE(queue->containsItemWithSignature("c"));
}

TEST(HVQueue, PopItemsMatchingReturnsThemInOrder)
{
    auto queue = HVQueue::queue();
    for (const char *name : {"a1", "b1", "c1", "d1"})
        queue->addItem(item(name));
    // Positions are those before anything is taken out. If b1 left during the walk and the rest
    // moved up, d1 would be at 2 and not match 3.
    const auto popped = queue->popItemsMatching([](const HVQueueItemPtr &, std::size_t index, bool *matches) {
        *matches = index == 1 || index == 3;
    });
    EXPECT_EQ(names(popped), (QStringList{"b1", "d1"}));
    EXPECT_EQ(names(queue->allItems()), (QStringList{"a1", "c1"}));
}

TEST(HVQueue, CloneTakesOverTheItems)
{
    auto queue = HVQueue::queue();
    queue->setOrder(HVQueueOrderLIFO);
    queue->setPriority(7);
    queue->setCapacity(5);
    queue->setItemSignaturePolicy(HVQueueItemSignaturePolicyUnique);
    for (const char *name : {"a1", "b1"})
        queue->addItem(item(name));
    // Order, priority and signature policy are carried over, but the capacity of 5 is not: the
    // clone has the default again.
    auto clone = queue->clone();
    EXPECT_EQ(clone->order(), HVQueueOrderLIFO);
    EXPECT_EQ(clone->priority(), 7);
    EXPECT_EQ(clone->capacity(), 2147483647);
    EXPECT_EQ(clone->itemSignaturePolicy(), HVQueueItemSignaturePolicyUnique);
    EXPECT_EQ(names(clone->allItems()), names(queue->allItems()));
    // The source still lists the items, yet their queue pointer now names the clone, so the
    // pointer alone does not tell which queues hold an item.
    for (const auto &i : queue->allItems())
        EXPECT_EQ(i->queue(), clone);
}

TEST(HVQueue, CancelDetachesWithoutTouchingStatesAndDisposeAllItemsDisposes)
{
    auto queue = HVQueue::queue();
    auto a = item("a1", HVQueueItemStateProcessing);
    auto b = item("b1", HVQueueItemStateFinished);
    queue->addItem(a);
    queue->addItem(b);
    queue->cancel();
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_EQ(a->state(), HVQueueItemStateProcessing);
    EXPECT_EQ(a->queue(), nullptr);
    // Cancelling only detaches the items, so they can be queued again; disposeAllItems below ends
    // them as well.
    queue->addItem(a);
    queue->addItem(b);
    queue->disposeAllItems();
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_TRUE(a->isDisposed());
    EXPECT_TRUE(b->isDisposed());
}

TEST(HVQueue, ParentQueueItemsMayMoveIn)
{
    auto parent = HVQueue::queue();
    auto child = HVQueue::queue();
    child->setParentQueue(parent);
    auto a = item("a1");
    parent->addItem(a);
    // The child accepts an item that belongs to its parent and takes over the queue pointer. The
    // parent's list is not changed by this, so both counts are 1.
    child->addItem(a);
    EXPECT_EQ(a->queue(), child);
    EXPECT_EQ(parent->count(), 1u);
    EXPECT_EQ(child->count(), 1u);
}

TEST(HVQueue, LockedOperationsRunOnTheDispatchQueueAndNest)
{
    auto serial = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVQueueTests"));
    auto queue = HVQueue::create(serial);
    queue->setItemSignaturePolicy(HVQueueItemSignaturePolicyReplace);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                queue->addItem(item(QStringLiteral("t%1x").arg(t) + QString::number(i % 5)));
        });
    }
    for (auto &thread : threads)
        thread.join();
    // Each thread uses one signature, such as t0x for t0x0 to t0x4, and Replace keeps one item per
    // signature. So 200 adds from four threads leave four items.
    EXPECT_EQ(queue->count(), 4u);
    bool onQueue = false;
    // The block runs on the serial queue, and count inside it needs the same queue again. An
    // operation that dispatched and waited without noticing this would wait for itself forever.
    queue->synchronized([&] {
        onQueue = serial->isCurrentDispatchQueue();
        EXPECT_EQ(queue->count(), 4u) << "a locked operation inside another";
    });
    EXPECT_TRUE(onQueue);
}
