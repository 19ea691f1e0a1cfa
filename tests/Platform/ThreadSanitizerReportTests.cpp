// The thread-sanitizer build's suppressions (scripts/tsan.supp) leave the sanitizer blind only to
// what Qt's uninstrumented code does inside itself: a race of ours on a Qt value is still
// reported. Other builds have no sanitizer to ask.

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <thread>

#if defined(__SANITIZE_THREAD__)

namespace {

const char *const plantedRaceVariable = "MORAVEL_PLANTED_RACE";
// What the sanitizer exits with at its first report in the child, so that a report is told from
// a crash or a failed check.
constexpr int ReportExitCode = 66;

// The race, run in a process of its own by the test below; elsewhere it skips. Two threads
// assign one text without a lock: each writes the string object itself, through Qt's inline
// move assignment, and nothing orders the two writes.
TEST(ThreadSanitizerPlantedRace, TwoThreadsAssignOneTextWithoutALock)
{
    if (!qEnvironmentVariableIsSet(plantedRaceVariable))
        GTEST_SKIP() << "the child of AnUnlockedAssignmentOfOneQStringIsReported";
    QString shared;
    std::thread first([&shared] { shared = QString::number(1); });
    std::thread second([&shared] { shared = QString::number(2); });
    first.join();
    second.join();
    ADD_FAILURE() << "the sanitizer let the race pass";
}

TEST(ThreadSanitizerReport, AnUnlockedAssignmentOfOneQStringIsReported)
{
    const QString suppressions = moraveltest::sourcePath(QStringLiteral("scripts/tsan.supp"));
    ASSERT_TRUE(QFileInfo::exists(suppressions)) << suppressions.toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(plantedRaceVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("TSAN_OPTIONS"),
                       QStringLiteral("halt_on_error=1 exitcode=%1 suppressions=%2").arg(ReportExitCode).arg(suppressions));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ThreadSanitizerPlantedRace.TwoThreadsAssignOneTextWithoutALock")});
    ASSERT_TRUE(child.waitForFinished(60000 * moraveltest::waitScale()));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), ReportExitCode) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("WARNING: ThreadSanitizer: data race"))) << output.toStdString();
    // The report is of the planted race, the two writes of the string object, made by the child
    // test through the assignment; not of what follows from it, such as one thread dropping
    // the text the other made.
    EXPECT_TRUE(output.contains(QStringLiteral("TwoThreadsAssignOneTextWithoutALock"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("QString::operator=(QString&&)"))) << output.toStdString();
}

} // namespace

#endif
