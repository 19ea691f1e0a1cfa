// The foundation kit's part of the reset after every test (see TestIsolation.h), linked into
// the test executables of everything that stands on the kit.

#include "TestIsolation.h"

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
    });
    return true;
}();

} // namespace
