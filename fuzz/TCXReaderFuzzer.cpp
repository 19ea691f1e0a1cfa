// libFuzzer target for the TCX reader of the exchange converter: any input must give workouts,
// nothing or the parser's error, never a crash, a failed assertion, a hang or unbounded
// memory. TCX files come from devices and other programs, and the history importers read them
// on background threads, where a failure would take the application down. The saved inputs
// in corpus/TCXReader are replayed by the normal test suite too.

#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRWorkout.h"

#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Sport names and the trace log look for the application object.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::Error error;
    const auto result = MRGPXExchange::sharedInstance().unarchiveElementsFromTCXWithData(input, &error);
    if (!result)
        return 0;
    // A result is never empty and never comes with an error.
    if (result->isEmpty() || !error.isNull())
        std::abort();
    for (const auto &workout : result->workouts)
        if (!std::isfinite(workout->distance()) || !std::isfinite(workout->duration()))
            std::abort();
    // A workout and its route hold each other until their owner disposes of them, as the
    // document does with what it imported.
    for (const auto &workout : result->workouts)
        workout->dispose();
    for (const auto &route : result->routes)
        route->dispose();
    return 0;
}
