#include "TestSupport.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <memory>
#include <thread>

namespace {

// Runs this test executable again with the arguments and environment; answers its output
// after checking that it passed.
QString runThisExecutable(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    const bool finished = process.waitForFinished(60000);
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    return output;
}

} // namespace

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

TEST(TestHarness, RunningTheLoopForAnyTimeHandlesWhatIsAlreadyPosted)
{
    // However late the thread gets to run, what was posted before is handled: a time of zero
    // stands for a thread descheduled for the whole time.
    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    moraveltest::runMainLoopFor(0);
    EXPECT_TRUE(ran);
}

// Expected texts, numbers and times are written for the C locale and UTC, which the test main
// sets whatever the environment asked for. The next test runs this one in a German environment.
TEST(TestHarness, RunsUnderTheCLocaleAndUtc)
{
    EXPECT_EQ(QLocale().name(), QStringLiteral("C"));
    EXPECT_EQ(QLocale::system().name(), QStringLiteral("C"));
    EXPECT_EQ(QLocale().toString(1234.5), QStringLiteral("1234.5"));
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("UTC"));
    EXPECT_EQ(QDateTime(QDate(2024, 7, 1), QTime(12, 0)).offsetFromUtc(), 0);
}

TEST(TestHarness, PinsTheLocaleAndTimeZoneTheEnvironmentNames)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de:en"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    const QString output = runThisExecutable({QStringLiteral("--gtest_filter=TestHarness.RunsUnderTheCLocaleAndUtc")},
                                             environment);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
}

// Two halves of one check, run in this order and in a process of their own by the test below:
// the first leaves process-wide state changed, the second finds it put back. Elsewhere they
// skip.
const char *const isolationHalvesVariable = "MORAVEL_TEST_ISOLATION_HALVES";

TEST(TestHarnessIsolation, LeavesProcessWideStateChanged)
{
    if (!qEnvironmentVariableIsSet(isolationHalvesVariable))
        GTEST_SKIP() << "a half of ProcessWideStateATestChangedIsPutBackBeforeTheNext";
    platform::Clock::install(std::make_shared<platform::ManualClock>());
    platform::setDebugEnabled(true);
    platform::DispatchQueue::main()->suspend();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication::setApplicationName(QStringLiteral("Changed"));
}

TEST(TestHarnessIsolation, FindsProcessWideStatePutBack)
{
    if (!qEnvironmentVariableIsSet(isolationHalvesVariable))
        GTEST_SKIP() << "a half of ProcessWideStateATestChangedIsPutBackBeforeTheNext";
    EXPECT_FALSE(platform::Clock::current().isManual());
    EXPECT_FALSE(platform::debugEnabled());
    EXPECT_EQ(platform::DispatchQueue::main()->suspendCount(), 0);
    EXPECT_EQ(QLocale().name(), QStringLiteral("C"));
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("UTC"));
    EXPECT_EQ(QDateTime(QDate(2024, 7, 1), QTime(12, 0)).offsetFromUtc(), 0);
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("MoravelTests"));
}

TEST(TestHarness, ProcessWideStateATestChangedIsPutBackBeforeTheNext)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("NSDebugEnabled"));
    environment.insert(QString::fromLatin1(isolationHalvesVariable), QStringLiteral("1"));
    const QString output = runThisExecutable({QStringLiteral("--gtest_filter=TestHarnessIsolation.*")}, environment);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 2 tests."))) << output.toStdString();
}
