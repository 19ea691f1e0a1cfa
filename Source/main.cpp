#include "Document/AppController.h"
#include "Document/MoravelLaunch.h"
#include "Document/MyApplication.h"

#include "Platform/AppKit/TerminationRequests.h"
#include "Platform/Foundation/LargeMemory.h"

int main(int argc, char *argv[])
{
    platform::LargeMemory::useHugePagesForHeap(argv);
    MoravelLaunch::prepareProcess();
    MyApplication app(argc, argv);
    // Signals, the session manager and the last window's close quit through the quit sequence.
    platform::TerminationRequests::install();
    // The controller lives as long as the event loop runs.
    const std::shared_ptr<AppController> controller = MoravelLaunch::launch();
    if (!controller)
        return 0;
    const int status = app.exec();
    MoravelLaunch::finish();
    return status;
}
