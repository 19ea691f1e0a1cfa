// The main of every benchmark executable: the Qt application object on the offscreen
// platform, so that work dispatched to the main thread can run, then Google Benchmark. The heap
// is set up as the application sets up its own, so that figures are the application's.

#include "Platform/Foundation/LargeMemory.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    platform::LargeMemory::useHugePagesForHeap(argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
