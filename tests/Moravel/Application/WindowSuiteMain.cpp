// The window suite's main: the program's own application object, launched once as the program
// launches (without the single-instance hand-over and the log file), with map tiles from a local
// pipeline; then the tests.

#include "WindowSuite.h"

#include "Document/MoravelLaunch.h"
#include "Document/MyApplication.h"
#include "TestIsolation.h"
#include "Workouts/ActivityStoreController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

int main(int argc, char **argv)
{
    const auto home = moraveltest::makePrivateHome();
    moraveltest::pinLanguageAndTimeZone();
    // A new document's map opens at the city of the user's time zone; the suite's user lives in
    // Zurich (with UTC the map would have no place to show).
    setenv("TZ", "Europe/Zurich", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The suite's screen is a desktop's of 1600 by 1000 points, not the platform's small square:
    // windows open at the size they are made for, and must fit on it.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen")) {
        const std::filesystem::path screens = home / "offscreen-screens.json";
        if (std::FILE *file = std::fopen(screens.c_str(), "w")) {
            std::fputs(R"({"screens": [{"name": "", "x": 0, "y": 0, "width": 1600, "height": 1000}]})", file);
            std::fclose(file);
            setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
        }
    }
    setenv("QT_LOGGING_RULES", "qt.qpa.fonts.warning=false", 0);
    // The developer menu is the program's only while debugging; the suite sees what users see.
    unsetenv("NSDebugEnabled");
    platform::setRunningTests(true);
    ::testing::InitGoogleTest(&argc, argv);
    MoravelLaunch::prepareProcess();
    int result;
    {
        MyApplication app(argc, argv);
        QLocale::setDefault(QLocale::c());
        // A test that starts the suite again in another language has it chosen before anything
        // is built, as the user's desktop does.
        if (const QString language = qEnvironmentVariable(windowsuite::LanguageVariable); !language.isEmpty()) {
            QLocale::setDefault(QLocale(language));
            for (platform::Bundle *bundle : platform::Bundle::allBundles())
                bundle->flushCaches();
        }
        // Listing the tests launches nothing.
        if (!GTEST_FLAG_GET(list_tests)) {
            // The version check that launching starts goes to a port where nothing listens,
            // never to the maker's server.
            platform::UserDefaults::standard().setString(QStringLiteral("http://127.0.0.1:9"),
                                                         AppController::VersionCheckServerURLKey);
            windowsuite::running().tiles = LocalTilesServer::installNew();
            MoravelLaunch::Options options;
            options.singleInstance = false;
            options.useLogFile = false;
            options.installTilesPipeline = false;
            // The machine's positioning service is not the suite's: a test installs its own.
            options.installLocationSource = false;
            options.arguments = QStringList();
            // A test that starts the suite again may hand it an activity store file, found in
            // place when the program launches.
            if (const QString store = qEnvironmentVariable(windowsuite::ActivityStoreFileVariable); !store.isEmpty()) {
                const QString path = ActivityStoreController::sharedStoreController()->persistentStoreURL().toLocalFile();
                QDir().mkpath(QFileInfo(path).absolutePath());
                if (!QFile::copy(store, path))
                    std::fprintf(stderr, "could not place the activity store %s\n", qPrintable(store));
            }
            windowsuite::running().controller = MoravelLaunch::launch(options);
        }
        result = RUN_ALL_TESTS();
        // Every result is written; the process ends here, as the other test executables do,
        // without tearing down threads that may still finish a render.
        std::fflush(stdout);
        std::fflush(stderr);
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        std::_Exit(result);
    }
}
