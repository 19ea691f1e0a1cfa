// The main of every test executable: a private home for the process, the C locale and UTC,
// the Qt application object on the offscreen platform (so main-thread dispatch and widgets
// work), then GoogleTest.

#include "TestIsolation.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Net/URLSession.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// ctest runs an executable in shards, and scripts/test passes a filter, through GoogleTest's
// variables. GoogleTest has chosen the tests to run before any environment is set up; the
// variables go then, so that a test which starts this executable again for one test of its own
// (a crash, a restart) is not handed the parent's shard or filter, which may leave that test out.
class ShardVariablesCleanup : public ::testing::Environment
{
public:
    void SetUp() override
    {
        for (const char *variable :
             {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_FILTER"})
            unsetenv(variable);
    }
};

} // namespace

int main(int argc, char **argv)
{
    const auto home = moraveltest::makePrivateHome();
    // Set before the application object exists, which reads them; tests of other languages and
    // zones set those explicitly and the listener puts these back after each test.
    moraveltest::pinLanguageAndTimeZone();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform's own fonts are not needed and their absence is not worth a warning per test.
    setenv("QT_LOGGING_RULES", "qt.qpa.fonts.warning=false", 0);

    platform::setRunningTests(true);
    // No test reaches the internet: what it talks to, it starts on 127.0.0.1 itself.
    platform::URLSession::setReachesOnlyThisMachine(true);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ShardVariablesCleanup);
    int result;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("MoravelTests"));
        QLocale::setDefault(QLocale::c());
        moraveltest::installTestIsolation();
        result = RUN_ALL_TESTS();
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
        // Every result is written by now. Worker threads that a test left finishing a download
        // or a render may still touch the application object or statics while they are torn
        // down, which would turn a passed run into a crash at exit; end here instead. The
        // sanitizers keep the full exit, whose reports they give from their exit hooks.
        std::fflush(stdout);
        std::fflush(stderr);
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        std::_Exit(result);
#endif
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
