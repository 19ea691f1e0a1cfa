#include "HVObject.h"
#include "HVQueueItem.h"
#include "OutputCapture.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

TEST(HVObject, DisposeReportsObserversStillRegisteredWhileDebugging)
{
    struct Case
    {
        bool observed;
        bool debug;
        bool reported;
    };
    const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    const bool debug = platform::debugEnabled();
    for (const Case &c : cases) {
        auto object = std::make_shared<HVObject>();
        std::unique_ptr<platform::ObservationToken> token;
        if (c.observed)
            token = object->observe(QStringLiteral("anything"), 0, [](platform::Object *, const platform::KeyValueChange &) {});
        platform::setDebugEnabled(c.debug);
        QByteArray err;
        {
            OutputCapture capture;
            object->dispose();
            err = capture.standardError();
        }
        platform::setDebugEnabled(debug);
        EXPECT_TRUE(object->isDisposed());
        EXPECT_EQ(err.contains("#Trace: [HVObject dispose] HVObject.cpp:"), c.reported) << err.constData();
        EXPECT_EQ(err.contains("#ensure failed for observationInfo == nil"), c.reported) << err.constData();
        if (!c.reported) {
            EXPECT_TRUE(err.isEmpty()) << err.constData();
        }
    }
}

TEST(HVQueueItem, DisposeAndResetMoveBetweenStates)
{
    HVQueueItem item;
    EXPECT_EQ(item.state(), HVQueueItemStateInitialized);
    EXPECT_EQ(item.policy(), HVQueueItemPolicyNone);
    EXPECT_TRUE(item.error().isNull());
    EXPECT_TRUE(item.signature().isNull());
    EXPECT_EQ(item.queue(), nullptr);
    EXPECT_FALSE(item.isDisposed());

    item.setSignature(QStringLiteral("sig"));
    item.setPolicy(HVQueueItemPolicyUnique);
    item.setState(HVQueueItemStateFailed);
    item.setError(platform::Error(QStringLiteral("D"), 4));
    const QString live = item.description();
    item.dispose();
    EXPECT_EQ(item.state(), 9999u);
    EXPECT_TRUE(item.isDisposed());
    EXPECT_TRUE(item.error().isNull());
    const QString disposed = item.description();
    item.reset();
    EXPECT_EQ(item.state(), HVQueueItemStateInitialized);
    EXPECT_FALSE(item.isDisposed());
    EXPECT_EQ(item.signature(), QStringLiteral("sig"));
    EXPECT_EQ(item.policy(), HVQueueItemPolicyUnique);

    const QString base = item.platform::Object::description();
    EXPECT_EQ(live, base + QStringLiteral(", signature:sig"));
    EXPECT_EQ(disposed, base + QStringLiteral(", disposed, signature:sig"));
}
