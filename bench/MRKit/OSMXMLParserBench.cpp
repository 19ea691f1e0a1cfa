// The OSM XML parser on a synthetic city of about 100,000 nodes (the tests' grid-city script at
// 316 × 316 junctions), beside osmium cat of the same file, which reads the XML and writes it
// again. Counters: the median time of a parse and of osmium's run, their ratio (the parser is to
// take at most twice osmium's time), the peak growth of the resident set during a parse (at
// most 64 MiB), and the nodes and ways the parser keeps.

#include "OSMXMLParser.h"
#include "PlainComparison.h"
#include "ResidentSet.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

bool runQuietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

struct City
{
    QTemporaryDir folder;
    QString path;
    bool written = false;
};

const City &city()
{
    static City made;
    if (!made.written && made.folder.isValid()) {
        made.path = made.folder.filePath(QStringLiteral("city.osm"));
        made.written = runQuietly(QStringLiteral("/usr/bin/python3"),
                                  {QStringLiteral(MORAVEL_SOURCE_DIR "/tests/data/osm/make_grid_city.py"), made.path,
                                   QStringLiteral("--rows"), QStringLiteral("316"), QStringLiteral("--columns"),
                                   QStringLiteral("316")});
    }
    return made;
}

void BM_OSMXMLParserGridCity(benchmark::State &state)
{
    const City &input = city();
    if (!input.written) {
        state.SkipWithError("the city could not be written");
        return;
    }
    const QString rewritten = QDir(input.folder.path()).filePath(QStringLiteral("rewritten.osm"));
    std::vector<double> parseTimes;
    std::vector<double> osmiumTimes;
    double peakMiB = 0;
    qsizetype nodes = 0;
    qsizetype ways = 0;
    for (auto _ : state) {
        const bool canReset = residentset::resetPeakResidentSet();
        const long before = residentset::statusKiB("VmRSS");
        auto start = std::chrono::steady_clock::now();
        {
            const auto parser = OSMXMLParser::parserWithContentsOfURL(QUrl::fromLocalFile(input.path));
            nodes = parser->nodes().size();
            ways = parser->ways().size();
            parseTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (canReset)
                peakMiB = std::max(peakMiB, double(residentset::statusKiB("VmHWM") - before) / 1024);
        }
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        if (!runQuietly(QStringLiteral("osmium"), {QStringLiteral("cat"), input.path, QStringLiteral("-f"),
                                                   QStringLiteral("osm"), QStringLiteral("-O"), QStringLiteral("-o"),
                                                   rewritten})) {
            state.SkipWithError("osmium cat failed");
            return;
        }
        osmiumTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.ResumeTiming();
    }
    const double parse = plaincomparison::median(parseTimes);
    const double osmium = plaincomparison::median(osmiumTimes);
    state.counters["parseMs"] = parse * 1000;
    state.counters["osmiumCatMs"] = osmium * 1000;
    state.counters["ratio"] = osmium > 0 ? parse / osmium : 0;
    state.counters["peakRSSGrowthMiB"] = peakMiB;
    state.counters["nodes"] = double(nodes);
    state.counters["ways"] = double(ways);
}

} // namespace

BENCHMARK(BM_OSMXMLParserGridCity)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
