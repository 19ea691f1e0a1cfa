// The foundation kit's part of the reset after every test (see TestIsolation.h), linked into
// the test executables of everything that stands on the kit.

#include "TestIsolation.h"

#include "HVDispatchFileManager.h"
#include "HVDownloadManager3.h"
#include "HVNetworkMonitor.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"

#include "Platform/Net/NetworkReachability.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>

namespace {

const bool registered = [] {
    moraveltest::addResetAfterEachTest([] {
        // Each test has a clock of its own, so the silence before its first trace line is not
        // measured from a line that another test wrote on another clock.
        HVTraceForgetLastLine();
        // The metric answer is kept for ten seconds of whichever clock was current.
        HVUserDefaultsResetCaches();
        // What a test left waiting for a transfer or a retry goes with it: a retry planned on
        // another clock would otherwise hold up the retries of every later test behind it.
        // Nor does the next test meet what the manager remembers of this one's servers: the
        // system hands a later server the port of an earlier one now and then, and an address
        // that answered 404 or 500 there would fail at once, without a request, from memory.
        if (HVDownloadManager3::mainManager()->hasScheduler()) {
            HVDownloadManager3::mainManager()->cancel();
            HVDownloadManager3::mainManager()->drain();
            // Waits for the scheduler's queue, so that both have been done.
            HVDownloadManager3::mainManager()->count();
        }
        // A folder a test removed is deleted in the background; its file descriptors are closed
        // there while the next test opens its own, which may get the same numbers (the thread
        // sanitizer takes such a reuse for a race), and the next test should not find it half gone.
        if (!HVDispatchFileManager::waitForBackgroundRemovals(10))
            std::fprintf(stderr, "the folders the last test removed are still being deleted\n");
        // Offline cases take the network away. The next test finds it back: a download manager
        // that hears of the lost network late would otherwise cancel that test's transfers.
        const auto &monitor = HVNetworkMonitor::sharedMonitor();
        if (monitor->state() != HVNetworkMonitorStateReachable) {
            platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
            // The monitor hears it on a queue of its own.
            const QDeadlineTimer deadline(2000);
            while (monitor->state() != HVNetworkMonitorStateReachable && !deadline.hasExpired())
                QThread::msleep(1);
        }
        // The main manager hears it later still, on its scheduler's queue; until then it would
        // answer the next test's requests from its files or not at all, as when offline.
        if (HVDownloadManager3::mainManager()->hasScheduler()) {
            const QDeadlineTimer deadline(2000);
            while (HVDownloadManager3::mainManager()->isNetworkNotReachable() && !deadline.hasExpired())
                QThread::msleep(1);
        }
    });
    return true;
}();

} // namespace
