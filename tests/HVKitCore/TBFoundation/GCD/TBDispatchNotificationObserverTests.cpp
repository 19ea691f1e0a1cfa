#include "NotificationCenter+TBDispatchExtensions.h"
#include "TBDispatchQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QString Name = QStringLiteral("TBDispatchNotificationObserverTest");

TEST(TBDispatchNotificationObserverTest, NotificationsPostedWhileDisabledAreDropped)
{
    platform::NotificationCenter center;
    int calls = 0;
    auto observer = TBDispatchExtensions::addObserverForName(center, Name, nullptr, TBDispatchQueue::mainQueue(),
                                                             TBDispatchKindDynamic,
                                                             [&](const platform::Notification &) { ++calls; });
    observer->disable();
    center.post(Name);
    observer->enable();
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(calls, 0) << "not delivered after enable either";
    center.post(Name);
    EXPECT_EQ(calls, 1);

    observer->disable();
    observer->disable();
    observer->enable();
    EXPECT_TRUE(observer->isDisabled());
    observer->enable();
    EXPECT_FALSE(observer->isDisabled());
    observer->dispose();
}

TEST(TBDispatchNotificationObserverTest, DynamicKindOnTheMainQueue)
{
    platform::NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    auto observer = TBDispatchExtensions::addObserverForName(center, Name, nullptr, nullptr, TBDispatchKindDynamic,
                                                             [&](const platform::Notification &) {
                                                                 onMain = TBDispatchQueue::mainQueue()
                                                                              ->isCurrentDispatchQueue();
                                                                 ++calls;
                                                             });
    center.post(Name);
    EXPECT_EQ(calls.load(), 1) << "posted on the main thread: delivered before the posting returns";

    std::atomic<int> callsWhenPosted{-1};
    std::thread poster([&] {
        center.post(Name);
        callsWhenPosted = calls.load();
    });
    poster.join();
    EXPECT_EQ(callsWhenPosted.load(), 1) << "posted elsewhere: delivered later";
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return calls.load() == 2; }));
    EXPECT_TRUE(onMain.load());
    observer->dispose();
}

TEST(TBDispatchNotificationObserverTest, SynchronousFormMakesThePosterWaitForTheMainThread)
{
    platform::NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    auto observer = TBDispatchExtensions::addObserverForNameSynchronously(
        center, Name, nullptr, nullptr, true, [&](const platform::Notification &note) {
            onMain = TBDispatchQueue::mainQueue()->isCurrentDispatchQueue();
            calls += note.userInfo.value(QStringLiteral("n")).toInt();
        });
    std::atomic<int> callsWhenPosted{-1};
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        center.post(Name, nullptr, {{QStringLiteral("n"), 5}});
        callsWhenPosted = calls.load();
        posted = true;
    });
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return posted.load(); }));
    poster.join();
    EXPECT_EQ(callsWhenPosted.load(), 5);
    EXPECT_TRUE(onMain.load());
    observer->dispose();
}

TEST(TBDispatchNotificationObserverTest, NothingIsDeliveredAfterDispose)
{
    platform::NotificationCenter center;
    int calls = 0;
    int sender = 0;
    auto observer = TBDispatchExtensions::addObserverForNameSynchronously(
        center, Name, &sender, TBDispatchQueue::mainQueue(), false, [&](const platform::Notification &) { ++calls; });
    EXPECT_EQ(observer->dispatchKind(), TBDispatchKindAsynchronous);
    center.post(Name, &sender);
    center.post(Name, nullptr); // another sender
    observer->dispose();        // the delivery already dispatched finds no block
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(center.observerCount(), 0);
    EXPECT_EQ(observer->dispatchQueue(), nullptr);
    center.post(Name, &sender);
    moraveltest::runMainLoopFor(20);
    EXPECT_EQ(calls, 0);
    observer->dispose(); // a second dispose removes nothing
}

} // namespace
