#pragma once

#include <QString>

#include <functional>

namespace moraveltest {

// The private home folder of this test process; HOME and the XDG folders point into it.
QString privateHome();

// The path of a file or folder of the checkout, given relative to its root ("fuzz/corpus").
// Fixtures are found through it rather than through __FILE__, which the compiler cache
// makes relative to the build folder.
QString sourcePath(const QString &relativePath);

// Runs the main thread's event loop until the condition holds or the time-out passes.
// Answers whether the condition held.
bool runMainLoopUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Runs the main thread's event loop for the given time, handling everything posted to it.
void runMainLoopFor(int milliseconds);

} // namespace moraveltest
