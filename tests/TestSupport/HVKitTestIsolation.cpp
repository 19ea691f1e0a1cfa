// The foundation kit's part of the reset after every test (see TestIsolation.h), linked into
// the test executables of everything that stands on the kit.

#include "TestIsolation.h"

#include "HVDownloadManager3.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"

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
        if (HVDownloadManager3::mainManager()->hasScheduler())
            HVDownloadManager3::mainManager()->cancel();
    });
    return true;
}();

} // namespace
