#include "TBMainQueueHandler.h"

#include "TestSupport.h"

#include "Platform/Foundation/Error.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <thread>

namespace {

// A capture that records the thread it is destroyed on.
struct Witness
{
    explicit Witness(std::shared_ptr<std::thread::id> destroyedOn)
        : destroyedOn(std::move(destroyedOn))
    {
    }
    ~Witness() { *destroyedOn = std::this_thread::get_id(); }
    std::shared_ptr<std::thread::id> destroyedOn;
};

using Completion = std::function<void(const QString &, const platform::Error &)>;

} // namespace

// A service's queue calls the completion, copies it and drops every copy, all before the main
// thread turns: the handler runs on the main thread with what the call said, and its captures
// go there too.
TEST(TBMainQueueHandler, RunsAndGoesOnTheMainThreadWhereverItIsCalledAndDropped)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    auto destroyedOn = std::make_shared<std::thread::id>();
    auto witness = std::make_shared<Witness>(destroyedOn);
    std::thread::id ranOn;
    QString text;
    qint64 code = 0;
    Completion completion = TBMainQueueHandler<Completion>(
        [witness, &ranOn, &text, &code](const QString &answer, const platform::Error &error) {
            ranOn = std::this_thread::get_id();
            text = answer;
            code = error.code();
        });
    witness.reset();

    std::thread service([completion = std::move(completion)]() mutable {
        const Completion copy = completion;
        copy(QStringLiteral("answer"), platform::Error(platform::Error::CocoaDomain, 4, {}));
        completion = nullptr;
    });
    service.join();
    EXPECT_EQ(*destroyedOn, std::thread::id()) << "the captures went on the service's thread";

    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return *destroyedOn != std::thread::id(); }));
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(text, QStringLiteral("answer"));
    EXPECT_EQ(code, 4);
    EXPECT_EQ(*destroyedOn, mainThread);
}

// A completion never called still lets its captures go on the main thread only.
TEST(TBMainQueueHandler, ACompletionNeverCalledGoesOnTheMainThread)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    auto destroyedOn = std::make_shared<std::thread::id>();
    Completion completion = TBMainQueueHandler<Completion>(
        [witness = std::make_shared<Witness>(destroyedOn)](const QString &, const platform::Error &) {});
    std::thread service([completion = std::move(completion)]() mutable { completion = nullptr; });
    service.join();
    EXPECT_EQ(*destroyedOn, std::thread::id());
    EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return *destroyedOn != std::thread::id(); }));
    EXPECT_EQ(*destroyedOn, mainThread);
}
