#pragma once

#include "TBDebugOptionGroup.h"

// The kit's "Foundation" group: commands that provoke failures, to try the handlers of
// exceptions and crashes.
class TBFoundationDebugGroup : public TBDebugOptionGroup
{
public:
    TBFoundationDebugGroup() = default;

    static platform::ClassRegistration<TBFoundationDebugGroup, TBDebugOptionGroup> &classRegistration();

    // "Raise Exception": raises the internal-inconsistency exception "Test Exception".
    void createOptionTBFoundationThrowException();
    // "Raise Exception On Non-Main Thread": the same, on the global queue of default priority.
    void createOptionTBFoundationThrowExceptionOnNonMainThread();
    // "Create Crash": stops the process at once at a trap instruction, without any orderly shutdown.
    void createOptionTBFoundationCreateCrash();
    // "Create Crash with information": with the crash-report note "Something bad happened",
    // asks an empty list for its element at index 2, which raises the range exception.
    void createOptionTBFoundationCreateCrashWithOnformation();
};
