/*
 * Checks observers that register names with the default notification center and deliver either
 * inside the posting or once per burst on a later turn of the main loop. The tests post through
 * center() and compare what the blocks collected. Because that center is shared by the whole
 * process, observers that register names are disposed before their test ends, and registrations
 * are counted against a starting value.
 */
#include "HVNotificationObserver.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

const QString NameA = QStringLiteral("HVNotificationObserverTestA");
const QString NameB = QStringLiteral("HVNotificationObserverTestB");

platform::NotificationCenter &center()
{
    return platform::NotificationCenter::defaultCenter();
}

TEST(HVNotificationObserverTest, ImmediateModeDeliversInsideThePostingFromTheObservedSenderOnly)
{
    // The address alone identifies a sender; the values of the two integers play no part.
    int sender = 0;
    int other = 0;
    QStringList received;
    auto observer = HVNotificationObserver::observerWithObject(&sender);
    observer->observeName(NameA, [&](const platform::Notification &note) {
        received.append(note.userInfo.value(QStringLiteral("tag")).toString());
    });
    // The first posting matches in both name and sender. The next two differ in one of them each,
    // so an observer that ignored either would record a second tag.
    center().post(NameA, &sender, {{QStringLiteral("tag"), QStringLiteral("mine")}});
    center().post(NameA, &other, {{QStringLiteral("tag"), QStringLiteral("other")}});
    center().post(NameB, &sender, {{QStringLiteral("tag"), QStringLiteral("other name")}});
    EXPECT_EQ(received, QStringList{"mine"});
    observer->dispose();
    center().post(NameA, &sender);
    EXPECT_EQ(received.size(), 1);
}

TEST(HVNotificationObserverTest, CoalescedHelperCallsOnceWithTheFirstOfABurst)
{
    QStringList received;
    auto observer = HVNotificationObserver::observerWitName(
        NameA, HVNotificationObserverModeCoalesced,
        [&](const platform::Notification &note) { received.append(note.userInfo.value(QStringLiteral("n")).toString()); });
    // The three postings fall in one turn. The first is kept and the later two do not replace it,
    // so the delivery carries "1" and not "3".
    for (int n = 1; n <= 3; ++n)
        center().post(NameA, nullptr, {{QStringLiteral("n"), n}});
    EXPECT_TRUE(received.isEmpty());
    // Waits for the delivery, then a little longer so that a second one would show.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !received.isEmpty(); }));
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(received, QStringList{"1"});
    // The delivery closed the earlier burst, so this posting starts a new one and is delivered
    // itself.
    center().post(NameA, nullptr, {{QStringLiteral("n"), 4}});
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return received.size() >= 2; }));
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(received, (QStringList{"1", "4"}));

    // Disposed after a delivery was dispatched but before it ran: the block is not called.
    center().post(NameA, nullptr, {{QStringLiteral("n"), 5}});
    observer->dispose();
    moraveltest::runMainLoopFor(30);
    EXPECT_EQ(received, (QStringList{"1", "4"}));
}

TEST(HVNotificationObserverTest, ModesOtherThanImmediateOrCoalescedDeliverNothing)
{
    int calls = 0;
    auto observer = HVNotificationObserver::observerWitName(NameA, 5, [&](const platform::Notification &) { ++calls; });
    center().post(NameA);
    // Lets the main loop run so that a delayed delivery would be counted too.
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(calls, 0);
    observer->dispose();
}

TEST(HVNotificationObserverTest, ObserveNamesMakesOneHelperPerNameAndDisposeUnregistersAll)
{
    // Other registrations may exist in the shared center, so the checks use the difference from
    // this number.
    const int registrations = center().observerCount();
    int sender = 0;
    QStringList received;
    auto observer = HVNotificationObserver::observerWithObject(&sender);
    observer->observeNames({NameA, NameB}, [&](const platform::Notification &note) { received.append(note.name); });
    ASSERT_EQ(observer->observations().size(), 2);
    EXPECT_EQ(center().observerCount(), registrations + 2);
    // Posted in the reverse order of the observed names, which shows that the record follows the
    // postings and not the registrations.
    center().post(NameB, &sender);
    center().post(NameA, &sender);
    EXPECT_EQ(received, (QStringList{NameB, NameA}));
    // Fetched before dispose(), because the observer's list is empty afterwards and the helper
    // could no longer be reached through it.
    auto helper = observer->observations().first();
    observer->dispose();
    EXPECT_TRUE(helper->isDisposed());
    EXPECT_TRUE(observer->observations().isEmpty());
    EXPECT_EQ(center().observerCount(), registrations);
}

TEST(HVNotificationObserverTest, DroppingAnUndisposedObserverIsReported)
{
    testing::internal::CaptureStderr();
    {
        // The inner scope destroys the observer while standard error is still captured. It
        // observes no name at all, so the duty to call dispose() holds even for an observer
        // without observations.
        auto observer = HVNotificationObserver::observerWithObject(nullptr);
    }
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(log.contains(QStringLiteral("#ensure failed for isDisposed()"))) << log.toStdString();
}

} // namespace
