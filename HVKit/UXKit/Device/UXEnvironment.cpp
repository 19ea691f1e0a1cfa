#include "UXEnvironment.h"

#include "Platform/Foundation/Exception.h"

#include <QtGlobal>

#include <mutex>

bool isRunningTests()
{
    static std::once_flag once;
    static bool running = false;
    std::call_once(once, [] {
        running = platform::runningTests() || qEnvironmentVariableIsSet("XCInjectBundle");
    });
    return running;
}
