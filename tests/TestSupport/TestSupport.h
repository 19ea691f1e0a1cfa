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

// How far this process's resident memory rose above what it held before, at its highest
// while the work ran, in bytes. Linux keeps the highest mark; it is set back to the present
// before the work (/proc/self/clear_refs) so that earlier peaks do not count. -1 when the
// system does not tell.
qint64 peakMemoryGrowth(const std::function<void()> &work);

} // namespace moraveltest
