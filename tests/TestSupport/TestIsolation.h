#pragma once

#include "PrivateHome.h"

#include <filesystem>
#include <functional>

namespace moraveltest {

// A test executable runs all its tests in one process, in any order (--gtest_shuffle), so
// nothing a test changes in process-wide state may reach the next one. After every test the
// test main puts back the platform's state: the clock, the debug flag, the uncaught-exception
// handler, the main queue's suspension, the language (and what bundles picked for it), the
// time zone, the application name, and the application's main window, delegate and main menu.
// Libraries above the platform keep state of their own; they add its reset here, from a static
// initialiser of a file linked into the test executable.
void addResetAfterEachTest(std::function<void()> reset);

// Installs the listener that runs the resets after every test; the test main calls it once
// GoogleTest and the application object exist.
void installTestIsolation();

// The language and time zone every test starts with: the C locale and UTC, whatever the
// environment said. The test main sets them before the application object reads them.
void pinLanguageAndTimeZone();

} // namespace moraveltest
