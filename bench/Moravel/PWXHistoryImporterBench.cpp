// Both passes of the PWX importer over one long recording: a generated ride at 1 Hz with
// positions, altitudes, distances, heart rates, speeds, power, cadence and temperature, in
// segments of 600 samples, read from its file. The goal is under 1 s for 50,000 samples; two
// sizes show how the time grows. Beside it, on the same file and in the same run, a plain
// reading with libxml2 alone: parse, then every sample's fields as numbers.
//
// Counters: "medianMs" both passes, "plainMs" the plain reading, "ratio" the two, "samples"
// the points the decoded workout holds.
//   build/bin/MoravelBench --benchmark_filter=PWX

#include "MRImportItem.h"
#include "MRWorkout.h"
#include "PWXHistoryImporter.h"

#include "PlainComparison.h"

#include <QFile>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace pwximporterbench {

constexpr int SegmentLength = 600;

QString generatedRide(QTemporaryDir &folder, int sampleCount)
{
    const QString path = folder.filePath(QStringLiteral("ride-%1.pwx").arg(sampleCount));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<pwx xmlns="http://www.peaksware.com/PWX/1/0" version="1.0" creator="bench">
 <workout><athlete><name>Bench</name></athlete><sportType>Bike</sportType><time>2024-05-18T06:00:00Z</time>
  <summarydata><beginning>0</beginning><duration>)" + QByteArray::number(sampleCount - 1)
               + "</duration><dist>" + QByteArray::number(sampleCount * 8) + "</dist></summarydata>\n");
    for (int start = 0; start < sampleCount; start += SegmentLength)
        file.write("  <segment><name>Lap</name><summarydata><beginning>" + QByteArray::number(start)
                   + "</beginning><duration>" + QByteArray::number(SegmentLength - 1) + "</duration></summarydata></segment>\n");
    QByteArray samples;
    for (int i = 0; i < sampleCount; ++i) {
        const double angle = i * 0.001;
        samples += "  <sample><timeoffset>" + QByteArray::number(i) + "</timeoffset><hr>" + QByteArray::number(120 + i % 50)
                   + "</hr><spd>" + QByteArray::number(8 + (i % 7) * 0.1, 'f', 2) + "</spd><pwr>"
                   + QByteArray::number(200 + i % 60) + "</pwr><cad>" + QByteArray::number(85 + i % 10) + "</cad><dist>"
                   + QByteArray::number(i * 8.0, 'f', 1) + "</dist><lat>"
                   + QByteArray::number(47.0 + 0.02 * std::sin(angle) + i * 0.0000002, 'f', 7) + "</lat><lon>"
                   + QByteArray::number(8.0 + 0.03 * std::cos(angle), 'f', 7) + "</lon><alt>"
                   + QByteArray::number(400 + 20 * std::sin(i * 0.01), 'f', 1) + "</alt><temp>18.5</temp></sample>\n";
    }
    file.write(samples);
    file.write(" </workout>\n</pwx>\n");
    return path;
}

QString rideFile(int sampleCount)
{
    static QTemporaryDir folder;
    static std::map<int, QString> files;
    auto &path = files[sampleCount];
    if (path.isEmpty())
        path = generatedRide(folder, sampleCount);
    return path;
}

// The plain reading: the same parse options as the platform's (no entities, no network), then
// every field of every sample as a number.
double plainRead(const QString &path)
{
    // Read into memory first: the platform refuses libxml2 loading anything by name itself.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    xmlDocPtr document = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    double sum = 0;
    if (!document)
        return sum;
    for (xmlNodePtr workout = xmlDocGetRootElement(document)->children; workout; workout = workout->next) {
        if (workout->type != XML_ELEMENT_NODE)
            continue;
        for (xmlNodePtr sample = workout->children; sample; sample = sample->next) {
            if (sample->type != XML_ELEMENT_NODE || xmlStrcmp(sample->name, BAD_CAST "sample") != 0)
                continue;
            for (xmlNodePtr field = sample->children; field; field = field->next) {
                if (field->type != XML_ELEMENT_NODE)
                    continue;
                xmlChar *text = xmlNodeGetContent(field);
                sum += std::strtod(reinterpret_cast<const char *>(text), nullptr);
                xmlFree(text);
            }
        }
    }
    xmlFreeDoc(document);
    return sum;
}

void BM_PWXBothPasses(benchmark::State &state)
{
    const QString path = rideFile(int(state.range(0)));
    std::vector<double> times, plainTimes;
    qsizetype samples = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto importer = std::make_shared<PWXHistoryImporter>(nullptr, path);
        importer->loadList();
        const auto items = importer->scheduledItems();
        const auto result = items.isEmpty() ? std::nullopt : importer->loadContentItem(items.first());
        times.push_back(plaincomparison::secondsSince(start));
        samples = result && !result->workouts.isEmpty() ? result->workouts.first()->workoutPoints().size() : 0;
        benchmark::DoNotOptimize(result);
        importer->dispose();

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainRead(path));
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["samples"] = double(samples);
}
BENCHMARK(BM_PWXBothPasses)->ArgName("samples")->Arg(25000)->Arg(50000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace pwximporterbench
