// Keyed archives of the size of a large route document or workout store: an array of 1M
// small objects with a few keys each (three reals, an integer, a string from a small set),
// encoded and decoded, next to Python's plistlib reading the same binary property list
// (only the property list, without resolving a single reference), as a yardstick.

#include "ResidentSet.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <vector>

namespace {

class BenchPoint : public platform::Object, public platform::Coding
{
public:
    void encodeWithCoder(platform::KeyedArchiver &coder) const override
    {
        coder.encodeInt64ForKey(3, QStringLiteral("BenchPoint_version"));
        coder.encodeDoubleForKey(lat, QStringLiteral("lat"));
        coder.encodeDoubleForKey(lon, QStringLiteral("lon"));
        coder.encodeDoubleForKey(time, QStringLiteral("time"));
        coder.encodeInt64ForKey(index, QStringLiteral("index"));
        coder.encodeObjectForKey(name, QStringLiteral("name"));
    }

    bool initWithCoder(platform::KeyedUnarchiver &coder) override
    {
        coder.decodeInt64ForKey(QStringLiteral("BenchPoint_version"));
        lat = coder.decodeDoubleForKey(QStringLiteral("lat"));
        lon = coder.decodeDoubleForKey(QStringLiteral("lon"));
        time = coder.decodeDoubleForKey(QStringLiteral("time"));
        index = coder.decodeInt64ForKey(QStringLiteral("index"));
        name = coder.decodeStringForKey(QStringLiteral("name"));
        return true;
    }

    double lat = 0;
    double lon = 0;
    double time = 0;
    qint64 index = 0;
    QString name;
};

const auto keyedArchiveBenchRegistration = platform::ClassRegistration<BenchPoint>(QStringLiteral("BenchPoint"));

constexpr int ObjectCount = 1000000;

QVariant points(int count = ObjectCount)
{
    QList<std::shared_ptr<BenchPoint>> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto point = std::make_shared<BenchPoint>();
        point->lat = 47.0 + i * 1e-6;
        point->lon = 8.0 + i * 1e-6;
        point->time = 700000000.0 + i;
        point->index = i;
        point->name = QStringLiteral("point %1").arg(i % 100);
        list.append(point);
    }
    return platform::toVariant(list);
}

const QByteArray &archive()
{
    static const QByteArray data = platform::KeyedArchiver::archivedData(points());
    return data;
}

using residentset::minorFaults;

// Counters: the median time of a run and the objects per second it stands for, the first run
// on its own (what a single save costs, when most memory it uses is new), and the page faults
// of a run with the MiB they stand for: memory used for the first time, which on a virtual
// machine can cost more than the work itself. Two sizes show how the time grows.
void BM_KeyedArchiveEncode(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QVariant root = points(count);
    std::vector<double> times;
    long faults = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const long faultsBefore = minorFaults();
        const auto start = std::chrono::steady_clock::now();
        const QByteArray data = platform::KeyedArchiver::archivedData(root);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        faults = minorFaults() - faultsBefore;
        bytes = data.size();
    }
    state.counters["firstMs"] = 1000 * times.front();
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["medianMs"] = 1000 * median;
    state.counters["medianObjectsPerSecond"] = count / median;
    state.counters["faultsPerRun"] = double(faults);
    state.counters["faultMiB"] = double(faults) * 4096 / (1 << 20);
    state.counters["outputMiB"] = double(bytes) / (1 << 20);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_KeyedArchiveEncode)->Arg(100000)->Arg(ObjectCount)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_KeyedArchiveDecode(benchmark::State &state)
{
    const QByteArray &data = archive();
    const QStringList allowed{QStringLiteral("NSArray"), QStringLiteral("BenchPoint")};
    for (auto _ : state) {
        platform::Error error;
        QVariant root = platform::KeyedUnarchiver::unarchivedObject(data, allowed, &error);
        // Letting the objects go is not part of reading them (nor of plistlib's time below).
        state.PauseTiming();
        if (!error.isNull() || platform::listElements(root).size() != ObjectCount)
            state.SkipWithError("decoding failed");
        root.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_KeyedArchiveDecode)->Unit(benchmark::kMillisecond);

// plistlib.loads of the same archive, timed inside Python so that starting the interpreter
// (and letting the result go) does not count.
void BM_PythonPlistlibRead(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.archive"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive()) != archive().size()) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    file.close();
    const QString script = QStringLiteral(
        "import plistlib, sys, time\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "start = time.perf_counter()\n"
        "plist = plistlib.loads(data)\n"
        "print(time.perf_counter() - start)\n");
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
        if (!python.waitForFinished(600000) || python.exitCode() != 0) {
            state.SkipWithError("python3 failed");
            return;
        }
        bool ok = false;
        const double seconds = QString::fromUtf8(python.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (!ok) {
            state.SkipWithError("python3 printed no time");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_PythonPlistlibRead)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
