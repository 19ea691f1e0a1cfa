/*
 * Answers questions about the process's surroundings and formats a hardware address. Only the
 * tests answer is cached here, by its first call; the others are worked out or passed on at each
 * call.
 */
#include "UXEnvironment.h"

#include "HVDebug.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/SystemInformation.h"

#include <QStringList>

#include <cstdio>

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

bool wasStartedFromXcode()
{
    return qEnvironmentVariable("XPC_SERVICE_NAME").contains(QStringLiteral("Xcode"), Qt::CaseInsensitive);
}

bool isDebuggerAttached()
{
    return HVIsDebuggerAttached();
}

QString UXDeviceGetMAC()
{
    const QString interfaceName = platform::SystemInformation::primaryInterfaceName();
    if (interfaceName.isEmpty()) {
        std::printf("Error: if_nametoindex error\n");
        std::fflush(stdout);
        return {};
    }
    const auto address = platform::SystemInformation::hardwareAddress(interfaceName);
    if (!address) {
        std::printf("Error: sysctl, take 2");
        std::fflush(stdout);
        return {};
    }
    QStringList pairs;
    // The cast to uchar stops bytes from 0x80 up from being sign-extended where char is signed:
    // 0xAB gives "AB", not "FFFFFFAB". The width of 2 with '0' as fill turns 0x0A into "0A".
    for (const char byte : *address)
        pairs.append(QStringLiteral("%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(QLatin1Char(':'));
}

void UXDeviceGetSytemVersion()
{
}
