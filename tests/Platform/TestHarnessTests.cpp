#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

TEST(TestHarness, HomeAndXdgFoldersArePrivate)
{
    const QString home = moraveltest::privateHome();
    ASSERT_TRUE(home.contains(QStringLiteral("moravel-test-")));
    EXPECT_TRUE(QDir(home).exists());
    EXPECT_EQ(QDir::homePath(), home);

    const QStandardPaths::StandardLocation locations[] = {
        QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
        QStandardPaths::GenericCacheLocation, QStandardPaths::AppDataLocation,
        QStandardPaths::CacheLocation};
    for (auto location : locations)
        EXPECT_TRUE(QStandardPaths::writableLocation(location).startsWith(home + QLatin1Char('/')))
            << QStandardPaths::writableLocation(location).toStdString();
}

TEST(TestHarness, ApplicationRunsOnTheOffscreenPlatform)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

TEST(TestHarness, BlockPostedToTheMainThreadRuns)
{
    QThread *ranOn = nullptr;
    std::thread poster([&] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ranOn = QThread::currentThread(); },
                                  Qt::QueuedConnection);
    });
    poster.join();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}
