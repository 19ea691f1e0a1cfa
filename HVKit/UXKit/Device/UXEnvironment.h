#pragma once

#include <QString>

// Whether tests run in this process, asked once: the platform's tests flag (set by the test
// harness before any test runs), or else a value for "XCInjectBundle" in the environment.
bool isRunningTests();

// Whether the process was started from the development environment: "XPC_SERVICE_NAME" holds
// "Xcode" in any case. Asked anew at every call.
bool wasStartedFromXcode();
// Whether a debugger traces the process; asked once.
bool isDebuggerAttached();
// The hardware address of the primary network interface (the interface of the default route,
// which stands for "en0"), "02:00:00:0A:0B:0C", or nil. For display on this machine only: never
// logged, stored or sent.
QString UXDeviceGetMAC();
// Does nothing; kept for callers of the older interface.
void UXDeviceGetSytemVersion();
