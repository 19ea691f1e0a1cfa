/*
 * Puts one observer on several objects and key paths and checks both the callbacks it delivers and
 * the answers it gives about what it observes. A test builds an observer over the fixture's items,
 * changes an item, and compares the texts that the recorder() block appended to calls. Callbacks
 * arrive inside the setter here, so the checks follow a change directly without turning the main
 * loop. The block points back to the fixture, so a test calls dispose() before it ends.
 */
#include "HVKeyValueCollectionObserver.h"
#include "ObserverTestModel.h"
#include "TBDispatchQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

using observertest::ObservedItem;

namespace {

class HVKeyValueCollectionObserverTest : public testing::Test
{
protected:
    // The counts 1, 2 and 3 differ so that an initial callback shows which item it came from, as
    // in "a.count=1".
    void SetUp() override
    {
        a = ObservedItem::make(1);
        b = ObservedItem::make(2);
        c = ObservedItem::make(3);
    }

    // Items are told apart by pointer identity at the time of the call, and whatever is neither a
    // nor b is written as "c". The old value is left out: c->setCount(7) appends "c.count=7"
    // whatever the count was before.
    HVKeyValueCollectionObserver::Block recorder()
    {
        return [this](const platform::ObjectPtr &object, const QString &keyPath, const QVariant &,
                      const QVariant &valueNew) {
            const auto item = std::static_pointer_cast<ObservedItem>(object);
            const QString who = item == a ? QStringLiteral("a") : item == b ? QStringLiteral("b") : QStringLiteral("c");
            calls.append(QStringLiteral("%1.%2=%3").arg(who, keyPath, valueNew.toString()));
        };
    }

    std::shared_ptr<ObservedItem> a, b, c;
    QStringList calls;
};

TEST_F(HVKeyValueCollectionObserverTest, ObservesEveryRememberedObjectWithEveryKeyPath)
{
    auto observer = HVKeyValueCollectionObserver::observerOnObjects({a, b, c});
    // Three remembered objects times two key paths make six observed pairs, which the loop below
    // checks one by one.
    observer->observeKeyPaths({QStringLiteral("count"), QStringLiteral("title")}, 2, recorder());
    EXPECT_EQ(observer->observedObjects().size(), 3);
    // Sorted so that the comparison does not depend on the order in which the key paths are
    // returned.
    QStringList keyPaths = observer->keyPaths();
    keyPaths.sort();
    EXPECT_EQ(keyPaths, (QStringList{"count"})) << "the key paths of the first observer";
    for (const auto &item : {a, b, c})
        for (const QString &keyPath : {QStringLiteral("count"), QStringLiteral("title")})
            EXPECT_TRUE(observer->hasObservationOnObject(item, keyPath));
    b->setTitle(QStringLiteral("x"));
    c->setCount(7);
    EXPECT_EQ(calls, (QStringList{"b.title=x", "c.count=7"}));

    // The remembered objects are gone in the next turn of the main loop: once a block queued
    // on the main queue after that turn's has run.
    bool turned = false;
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([&] { turned = true; });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return turned; }));
    // With no remembered objects left, the call has nothing to pair the key path with and adds no
    // observation.
    observer->observeKeyPaths({QStringLiteral("weight")}, 2, recorder());
    EXPECT_FALSE(observer->hasObservationOnObject(a, QStringLiteral("weight")));
    observer->dispose();
}

TEST_F(HVKeyValueCollectionObserverTest, InitialTriggerCallsAtOnceForEachObject)
{
    // The object a is listed twice but gets one initial call, because its pair with count already
    // exists when the second entry is reached. The calls happen before observerOnObjects()
    // returns.
    auto observer = HVKeyValueCollectionObserver::observerOnObjects({a, b, a}, QStringLiteral("count"), 3, recorder());
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"a.count=1", "b.count=2"}));
    observer->dispose();
}

TEST_F(HVKeyValueCollectionObserverTest, AnObservedPairIsSkipped)
{
    auto observer = HVKeyValueCollectionObserver::observerOnObjects({a}, QStringLiteral("count"), 2, recorder());
    // The pair of a and count is already there, so this adds b alone. A second observation of a
    // would append "a.count=5" twice below.
    observer->observeObjects({a, b}, QStringLiteral("count"), 2, recorder());
    a->setCount(5);
    EXPECT_EQ(calls, QStringList{"a.count=5"}) << "one observer for the pair";
    observer->dispose();
}

TEST_F(HVKeyValueCollectionObserverTest, RemovedObjectsAreNoLongerObserved)
{
    auto observer = HVKeyValueCollectionObserver::observerOnObjects({a, b}, QStringLiteral("count"), 2, recorder());
    observer->removeObject(a);
    EXPECT_FALSE(observer->hasObservationsOnObject(a));
    EXPECT_FALSE(observer->hasObservationOnObject(a, QStringLiteral("count")));
    EXPECT_TRUE(observer->hasObservationsOnObject(b));
    a->setCount(10);
    EXPECT_TRUE(calls.isEmpty());
    // Asks the item itself, which shows that the registration is gone from the object and not just
    // from the observer's own records.
    EXPECT_FALSE(a->hasObservers());
    observer->removeObjects({b});
    EXPECT_FALSE(observer->hasObservations());
    EXPECT_TRUE(observer->keyPaths().isEmpty());
    observer->dispose();
}

TEST_F(HVKeyValueCollectionObserverTest, RemovingSeveralObjectsKeepsTheOthersAndIgnoresUnobservedOnes)
{
    auto observer = HVKeyValueCollectionObserver::observerOnObjects({a, b}, QStringLiteral("count"), 2, recorder());
    observer->observeObjects({a, c}, QStringLiteral("title"), 2, recorder());
    const auto stranger = ObservedItem::make(4);
    // The list mixes observed items with one that was not observed and a null pointer. Since a
    // stands after the stranger, its removal shows that an unknown entry does not end the work
    // early.
    observer->removeObjects({c, stranger, a, nullptr});
    EXPECT_FALSE(observer->hasObservationsOnObject(a));
    EXPECT_FALSE(observer->hasObservationsOnObject(c));
    EXPECT_FALSE(a->hasObservers());
    EXPECT_FALSE(c->hasObservers());
    EXPECT_TRUE(observer->hasObservationOnObject(b, QStringLiteral("count")));
    a->setCount(10);
    b->setCount(20);
    EXPECT_EQ(calls, QStringList{"b.count=20"});
    // An empty list removes nothing; it does not mean "everything".
    observer->removeObjects({});
    EXPECT_TRUE(observer->hasObservationsOnObject(b));
    observer->dispose();
}

TEST_F(HVKeyValueCollectionObserverTest, UnobservedKeyPathCanBeObservedAgain)
{
    auto observer = HVKeyValueCollectionObserver::observerOnObjects({a, b});
    observer->observeKeyPaths({QStringLiteral("count"), QStringLiteral("title")}, 2, recorder());
    observer->unobserveKeyPath(QStringLiteral("count"));
    EXPECT_FALSE(observer->hasObservationOnObject(a, QStringLiteral("count")));
    EXPECT_FALSE(observer->hasObservationOnObject(b, QStringLiteral("count")));
    EXPECT_TRUE(observer->hasObservationOnObject(a, QStringLiteral("title")));
    a->setCount(4);
    EXPECT_TRUE(calls.isEmpty());
    // The pair must have been forgotten by unobserveKeyPath(), or it would be skipped here as
    // already observed and setCount(5) would stay silent.
    observer->observeObjects({a, b}, QStringLiteral("count"), 2, recorder());
    a->setCount(5);
    EXPECT_EQ(calls, QStringList{"a.count=5"});
    observer->dispose();
}

TEST_F(HVKeyValueCollectionObserverTest, DisposeReleasesEveryObservation)
{
    std::weak_ptr<ObservedItem> weakA = a;
    auto observer = HVKeyValueCollectionObserver::observerOnObjects({a, b}, QStringLiteral("count"), 2, recorder());
    observer->dispose();
    EXPECT_FALSE(observer->hasObservations());
    EXPECT_FALSE(a->hasObservers());
    a->setCount(8);
    EXPECT_TRUE(calls.isEmpty());
    // Drops the last reference held by the test. The observer is still in scope, so weakA expires
    // only if dispose() made it let go of the object.
    a.reset();
    EXPECT_TRUE(weakA.expired());
}

} // namespace
