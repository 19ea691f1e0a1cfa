#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QProcess>

using namespace platform;
using namespace storetest;

namespace {

class StoreCrashTest : public StoreTest
{
};

// The helper saves 40000 new songs and stops inside the save's transaction; killed there, it
// must leave the store as the last finished save left it.
TEST_F(StoreCrashTest, aSaveKilledHalfwayLeavesThePreviousState)
{
    {
        auto stack = openStack(path());
        ASSERT_TRUE(stack);
        for (int i = 0; i < 10; ++i)
            insert(stack.context, QStringLiteral("Song"),
                   {{QStringLiteral("title"), QStringLiteral("kept %1").arg(i)}, {QStringLiteral("number"), qint64(i)}});
        ASSERT_TRUE(stack.context->save());
    }
    QProcess helper;
    helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/StoreCrashHelper"));
    helper.setArguments({path()});
    helper.start();
    ASSERT_TRUE(helper.waitForStarted(30000)) << helper.errorString().toStdString();
    QByteArray output;
    while (!output.contains("midsave") && helper.state() == QProcess::Running) {
        helper.waitForReadyRead(60000);
        output += helper.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("midsave")) << output.toStdString();
    helper.kill(); // SIGKILL
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_FALSE(output.contains("saved"));

    auto stack = openStack(path());
    ASSERT_TRUE(stack) << stack.error.description().toStdString();
    EXPECT_EQ(stack.context->countForFetchRequest(FetchRequest(QStringLiteral("Song"))), 10);
    QProcess shell;
    shell.start(QStringLiteral("/usr/bin/sqlite3"), {path(), QStringLiteral("PRAGMA integrity_check")});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), QByteArray("ok"));
    // The store takes new saves afterwards.
    insert(stack.context, QStringLiteral("Song"), {{QStringLiteral("title"), QStringLiteral("after")}});
    ASSERT_TRUE(stack.context->save());
    EXPECT_EQ(stack.context->countForFetchRequest(FetchRequest(QStringLiteral("Song"))), 11);
}

} // namespace
