// Reading and writing property lists of the size of a large keyed archive: 100k small
// dictionaries of numbers and strings, each next to Python's plistlib doing the same work on
// the same value in the same run (timed inside Python, without starting the interpreter).
// Counters: the median time of a run, plistlib's median and how many times faster we are, and
// the first run on its own: what a single save costs, when most memory it uses is new.

#include "ResidentSet.h"
#include "Platform/Foundation/PropertyList.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

QVariant archiveLikeValue(int count)
{
    QVariantList objects;
    objects.reserve(count);
    for (int i = 0; i < count; ++i)
        objects.append(QVariantMap{{QStringLiteral("lat"), 47.0 + i * 1e-5},
                                   {QStringLiteral("lon"), 8.0 + i * 1e-5},
                                   {QStringLiteral("time"), QVariant::fromValue<qint64>(i)},
                                   {QStringLiteral("name"), QStringLiteral("point %1").arg(i % 100)}});
    return QVariantMap{{QStringLiteral("$objects"), objects}};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

enum class PythonWork { BinaryRead, BinaryWrite, XmlRead, XmlWrite };

// plistlib's median seconds over five runs of the work on the value of `count` dictionaries:
// reading our binary or XML form, or writing the value read; 0 when python3 fails. Each work
// runs once per process.
double plistlibSeconds(PythonWork work, int count)
{
    static QHash<int, double> known;
    const int key = int(work) * 10000000 + count;
    if (known.contains(key))
        return known.value(key);
    QTemporaryDir dir;
    const QString binaryPath = dir.filePath(QStringLiteral("bench.plist"));
    const QString xmlPath = dir.filePath(QStringLiteral("bench.xml"));
    const QVariant value = archiveLikeValue(count);
    for (const auto &[path, format] : {std::pair{binaryPath, platform::PropertyList::Format::Binary},
                                       std::pair{xmlPath, platform::PropertyList::Format::Xml}}) {
        QFile file(path);
        const QByteArray data = platform::PropertyList::write(value, format);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return 0;
    }
    const char *statement = work == PythonWork::BinaryRead    ? "plistlib.loads(binary)"
                            : work == PythonWork::BinaryWrite ? "plistlib.dumps(value, fmt=plistlib.FMT_BINARY)"
                            : work == PythonWork::XmlRead     ? "plistlib.loads(xml)"
                                                              : "plistlib.dumps(value, fmt=plistlib.FMT_XML)";
    const QString script = QStringLiteral(
                               "import plistlib, statistics, sys, time\n"
                               "binary = open(sys.argv[1], 'rb').read()\n"
                               "value = plistlib.loads(binary)\n"
                               "xml = open(sys.argv[2], 'rb').read()\n"
                               "times = []\n"
                               "for _ in range(5):\n"
                               "    start = time.perf_counter()\n"
                               "    result = %1\n"
                               "    times.append(time.perf_counter() - start)\n"
                               "    del result\n"
                               "print(statistics.median(times))\n")
                               .arg(QLatin1String(statement));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, binaryPath, xmlPath});
    bool ok = python.waitForFinished(600000) && python.exitCode() == 0;
    const double seconds = ok ? QString::fromUtf8(python.readAllStandardOutput()).trimmed().toDouble(&ok) : 0;
    known.insert(key, ok ? seconds : 0);
    return ok ? seconds : 0;
}

using residentset::minorFaults;

// Also counts the page faults of a run: memory used for the first time, which on a virtual
// machine can cost more than the work itself.
template<typename Work>
void measure(benchmark::State &state, PythonWork pythonWork, Work &&work)
{
    std::vector<double> times;
    long faults = 0;
    for (auto _ : state) {
        const long faultsBefore = minorFaults();
        const auto start = std::chrono::steady_clock::now();
        const auto result = work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        faults = minorFaults() - faultsBefore;
        // Letting the result go is not part of the work (nor of plistlib's time).
        benchmark::DoNotOptimize(result);
    }
    state.counters["faultsPerRun"] = double(faults);
    const double plistlib = plistlibSeconds(pythonWork, int(state.range(0)));
    if (plistlib <= 0) {
        state.SkipWithError("python3 failed");
        return;
    }
    state.counters["firstMs"] = 1000 * times.front();
    state.counters["medianMs"] = 1000 * median(times);
    state.counters["plistlibMs"] = 1000 * plistlib;
    state.counters["timesFaster"] = plistlib / median(times);
    state.counters["firstTimesFaster"] = plistlib / times.front();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BinaryPropertyListWrite(benchmark::State &state)
{
    const QVariant value = archiveLikeValue(int(state.range(0)));
    measure(state, PythonWork::BinaryWrite,
            [&] { return platform::PropertyList::write(value, platform::PropertyList::Format::Binary); });
}
// A fixed number of runs, so that the median of the large value is one of several.
BENCHMARK(BM_BinaryPropertyListWrite)->Arg(10000)->Arg(100000)->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_BinaryPropertyListRead(benchmark::State &state)
{
    const QByteArray data =
        platform::PropertyList::write(archiveLikeValue(int(state.range(0))), platform::PropertyList::Format::Binary);
    measure(state, PythonWork::BinaryRead, [&] { return platform::PropertyList::read(data); });
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_BinaryPropertyListRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XmlPropertyListWrite(benchmark::State &state)
{
    const QVariant value = archiveLikeValue(int(state.range(0)));
    measure(state, PythonWork::XmlWrite,
            [&] { return platform::PropertyList::write(value, platform::PropertyList::Format::Xml); });
}
BENCHMARK(BM_XmlPropertyListWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XmlPropertyListRead(benchmark::State &state)
{
    const QByteArray data =
        platform::PropertyList::write(archiveLikeValue(int(state.range(0))), platform::PropertyList::Format::Xml);
    measure(state, PythonWork::XmlRead, [&] { return platform::PropertyList::read(data); });
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_XmlPropertyListRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
