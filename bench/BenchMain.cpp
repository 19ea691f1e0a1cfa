// The main of every benchmark executable: the Qt application object on the offscreen
// platform, so that work dispatched to the main thread can run, then Google Benchmark. The heap
// is set up as the application sets up its own, so that figures are the application's. HOME and
// the XDG folders point into a private folder, removed at the end, so that a benchmark opening
// the application's stores or settings never touches the user's own.

#include "Platform/Foundation/LargeMemory.h"

#include "PrivateHome.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <system_error>

int main(int argc, char **argv)
{
    platform::LargeMemory::useHugePagesForHeap(argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto home = moraveltest::makePrivateHome();
    int status = 0;
    {
        QApplication app(argc, argv);
        ::benchmark::Initialize(&argc, argv);
        if (::benchmark::ReportUnrecognizedArguments(argc, argv)) {
            status = 1;
        } else {
            ::benchmark::RunSpecifiedBenchmarks();
            ::benchmark::Shutdown();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
