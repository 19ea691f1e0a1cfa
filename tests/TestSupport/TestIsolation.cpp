#include "TestIsolation.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Location/LocationManager.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

namespace moraveltest {

namespace {

std::vector<std::function<void()>> &resets()
{
    static std::vector<std::function<void()>> list;
    return list;
}

// Puts back, after each test, what the process looked like before the first one.
class ProcessStateRestorer : public testing::EmptyTestEventListener
{
public:
    ProcessStateRestorer()
        : _debug(platform::debugEnabled())
        , _uncaughtExceptionHandler(platform::uncaughtExceptionHandler())
        , _applicationName(QCoreApplication::applicationName())
    {
    }

    void OnTestEnd(const testing::TestInfo &) override
    {
        // First the clock: what a test scheduled on a manual clock of its own must not wait
        // for the next test's clock, nor fire in the middle of it.
        if (platform::Clock::current().isManual())
            platform::Clock::install(nullptr);
        platform::setDebugEnabled(_debug);
        platform::setUncaughtExceptionHandler(_uncaughtExceptionHandler);
        const platform::DispatchQueuePtr main = platform::DispatchQueue::main();
        while (main->suspendCount() > 0)
            main->resume();
        pinLanguageAndTimeZone();
        QLocale::setDefault(QLocale::c());
        // Bundles keep the localization they picked for the language of the moment.
        for (platform::Bundle *bundle : platform::Bundle::allBundles())
            bundle->flushCaches();
        QCoreApplication::setApplicationName(_applicationName);
        // The responder chain's ends: a test's windows, delegate and main menu go with it.
        platform::Application::setMainWindow(nullptr);
        platform::Application::setDelegate({});
        platform::Application::setMainMenu(nullptr);
        // The location source a test installed, and the access it settled.
        platform::LocationManager::setSource(nullptr);
        platform::LocationManager::setAuthorizationStatus(platform::LocationManager::NotDetermined);
        for (const auto &reset : resets())
            reset();
    }

private:
    const bool _debug;
    const platform::UncaughtExceptionHandler _uncaughtExceptionHandler;
    const QString _applicationName;
};

} // namespace

void addResetAfterEachTest(std::function<void()> reset)
{
    resets().push_back(std::move(reset));
}

void installTestIsolation()
{
    // GoogleTest owns and deletes the listener.
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateRestorer);
}

void pinLanguageAndTimeZone()
{
    // Expected texts, numbers and times are written for untranslated texts, the C locale and
    // UTC, so a developer's German desktop or Berlin clock must not change them. Set only what
    // differs: other threads may be reading the environment.
    const auto pin = [](const char *name, const char *value) {
        const char *current = std::getenv(name);
        if (current && std::strcmp(current, value) == 0)
            return false;
        setenv(name, value, 1);
        return true;
    };
    pin("LC_ALL", "C.UTF-8");
    pin("LANG", "C.UTF-8");
    if (std::getenv("LANGUAGE"))
        unsetenv("LANGUAGE");
    if (pin("TZ", "UTC"))
        tzset();
}

} // namespace moraveltest
