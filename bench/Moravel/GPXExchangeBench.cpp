// The GPX converter on long recordings: a ride of state.range(0) samples a second with heart
// rate and cadence (a day is about 100k, about 23 MB of GPX) read from a file into the model
// (workout and route), each run paired with xmllint parsing the same file and with gpsbabel
// reading it to nothing, and a route of as many points written as GPX beside a plain loop that
// prints the same text.
//
// Times are CPU times of one thread (ours) or of the child process (gpsbabel and xmllint), so
// that a machine busy with other work still gives comparable figures; the wall times of ours and
// of xmllint are given beside them.
//
// Counters: medianMs (our median), usPerPoint (the same per sample, to see how the cost grows
// with the size), wallMs (our median wall time), peakMiB (growth of the resident set during our
// runs), xmllintMs and xmllintWallMs ("xmllint --noout FILE", a DOM parse, run beside each of
// ours: before it in odd runs, after it in even ones, so that neither always meets the machine
// warmer), xmllintRatio and xmllintWallRatio (the median of ours over xmllint's, pair by pair),
// gpsbabelMs ("gpsbabel -i gpx -f FILE -o unicsv -F /dev/null", run after each of ours), speedup
// (the median of gpsbabel's time over ours, pair by pair); for writing, referenceMs and the
// ratio of the two.

#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "ResidentSet.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 2024-05-01T10:00:00Z in seconds since the reference date.
constexpr double RecordingStart = 736250400;
constexpr double ReferenceDateUnix = 978307200;

// CPU time of the calling thread, in milliseconds.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A sample a second along a widening spiral (3 m apart at first, 30 m after a day), climbing
// and falling.
GeoPoint sampleAt(int index)
{
    GeoPoint p = HVZeroGeoPoint;
    const double along = index * 0.000027;
    p.lat = 47.0 + along * std::cos(index * 0.0001);
    p.lon = 8.0 + along * std::sin(index * 0.0001);
    p.alt = 400 + 50 * std::sin(index * 0.001);
    p.time = RecordingStart + index;
    return p;
}

// Seconds since the reference date as GPX writes them ("2024-05-01T10:00:00Z").
void printTime(char *out, std::size_t size, double time)
{
    const std::time_t unix = std::time_t(time + ReferenceDateUnix);
    std::tm utc{};
    gmtime_r(&unix, &utc);
    std::strftime(out, size, "%Y-%m-%dT%H:%M:%SZ", &utc);
}

// As a bike computer writes a ride: heart rate and cadence in the Garmin track point extension.
QByteArray ride(int count)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"bench\""
                       " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
                       "<trk><name>Day</name><type>cycling</type><trkseg>\n";
    char time[32];
    char line[384];
    for (int i = 0; i < count; ++i) {
        const GeoPoint p = sampleAt(i);
        printTime(time, sizeof time, p.time);
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>%s</time><extensions>"
                      "<gpxtpx:TrackPointExtension><gpxtpx:hr>%d</gpxtpx:hr><gpxtpx:cad>%d</gpxtpx:cad>"
                      "</gpxtpx:TrackPointExtension></extensions></trkpt>\n",
                      p.lat, p.lon, p.alt, time, 120 + i % 40, 80 + i % 15);
        text += line;
    }
    text += "</trkseg></trk>\n</gpx>\n";
    return QByteArray::fromStdString(text);
}

using residentset::resetPeakResidentSet;
using residentset::statusKiB;

// One run of a program: its CPU time (user and system) and its wall time, in milliseconds; both
// 0 when it fails.
struct ProgramRun
{
    double cpuMs = 0;
    double wallMs = 0;
};

// Started and waited for directly, without an event loop between: the wall time is the
// program's own, from its start to its end.
ProgramRun runProgram(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const double wallMs = double(timer.nsecsElapsed()) / 1e6;
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), wallMs};
}

void BM_GPXReadRide(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ride.gpx"));
    const QByteArray bytes = ride(count);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        state.SkipWithError("cannot write the ride");
        return;
    }
    file.close();
    const std::string filePath = path.toStdString();
    const std::vector<std::string> gpsbabel{"gpsbabel", "-i", "gpx", "-f", filePath, "-o", "unicsv", "-F", "/dev/null"};
    const std::vector<std::string> xmllint{"xmllint", "--noout", filePath};

    const bool canReset = resetPeakResidentSet();
    const long before = statusKiB("VmRSS");
    std::vector<double> times;
    std::vector<double> wallTimes;
    std::vector<double> xmllintTimes;
    std::vector<double> xmllintWallTimes;
    std::vector<double> xmllintRatios;
    std::vector<double> xmllintWallRatios;
    std::vector<double> gpsbabelTimes;
    std::vector<double> speedups;
    qsizetype points = 0;
    int run = 0;
    for (auto _ : state) {
        // The pair's ratio holds when the machine's speed drifts between pairs; which of the
        // two goes first alternates.
        const bool xmllintFirst = run++ % 2 == 1;
        ProgramRun reference;
        if (xmllintFirst) {
            state.PauseTiming();
            reference = runProgram(xmllint);
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        const double start = threadMs();
        const auto result = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithFile(path);
        times.push_back(threadMs() - start);
        wallTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!result || result->workouts.size() != 1 || result->routes.size() != 1) {
            state.SkipWithError("the ride did not read as one workout with its route");
            return;
        }
        points = result->workouts.first()->trackPoints().size();
        // The workout and its route hold each other until disposed, as their importer does
        // when it lets them go; else every run would keep its model.
        result->workouts.first()->dispose();
        result->routes.first()->dispose();
        state.PauseTiming();
        if (!xmllintFirst)
            reference = runProgram(xmllint);
        if (reference.cpuMs > 0) {
            xmllintTimes.push_back(reference.cpuMs);
            xmllintWallTimes.push_back(reference.wallMs);
            xmllintRatios.push_back(times.back() / reference.cpuMs);
            xmllintWallRatios.push_back(wallTimes.back() / reference.wallMs);
        }
        const ProgramRun theirs = runProgram(gpsbabel);
        if (theirs.cpuMs > 0) {
            gpsbabelTimes.push_back(theirs.cpuMs);
            speedups.push_back(theirs.cpuMs / times.back());
        }
        state.ResumeTiming();
    }
    const double peakMiB = canReset ? double(statusKiB("VmHWM") - before) / 1024 : -1;

    state.counters["medianMs"] = median(times);
    state.counters["usPerPoint"] = median(times) * 1000 / count;
    state.counters["wallMs"] = median(wallTimes);
    state.counters["peakMiB"] = peakMiB;
    state.counters["points"] = double(points);
    state.counters["MB"] = double(bytes.size()) / 1e6;
    state.counters["xmllintMs"] = median(xmllintTimes);
    state.counters["xmllintWallMs"] = median(xmllintWallTimes);
    state.counters["xmllintRatio"] = median(xmllintRatios);
    state.counters["xmllintWallRatio"] = median(xmllintWallRatios);
    state.counters["gpsbabelMs"] = median(gpsbabelTimes);
    state.counters["speedup"] = median(speedups);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GPXReadRide)->ArgName("points")->Arg(10000)->Arg(100000)->Iterations(7)->Unit(benchmark::kMillisecond);

// What the track form writes for each point, printed by a plain loop: the floor for the
// template writer.
std::string plainTrack(const std::vector<GeoPoint> &points)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx><trk><name>Day</name><trkseg>\n";
    char time[32];
    char line[256];
    for (const GeoPoint &p : points) {
        printTime(time, sizeof time, p.time);
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%f\" lon=\"%f\"><ele>%f</ele><time>%s</time></trkpt>\n", p.lat, p.lon, p.alt, time);
        text += line;
    }
    return text + "</trkseg></trk>\n</gpx>\n";
}

void BM_GPXWriteRoute(benchmark::State &state)
{
    const int count = int(state.range(0));
    MRTrack::TrackPoints trackPoints;
    std::vector<GeoPoint> geoPoints;
    for (int i = 0; i < count; ++i) {
        geoPoints.push_back(sampleAt(i));
        trackPoints.append(MRTrackPoint::trackPointWithGeoPosition(geoPoints.back()));
    }
    const auto route = MRRoute::routeWithTrackPoints(trackPoints);
    route->setName(QStringLiteral("Day"));

    std::vector<double> times;
    std::vector<double> referenceTimes;
    qsizetype length = 0;
    for (auto _ : state) {
        double start = threadMs();
        const QString text = MRGPXExchange::sharedInstance().getGPXForRoute(route);
        times.push_back(threadMs() - start);
        length = text.size();
        state.PauseTiming();
        start = threadMs();
        const std::string reference = plainTrack(geoPoints);
        referenceTimes.push_back(threadMs() - start);
        benchmark::DoNotOptimize(reference.data());
        state.ResumeTiming();
    }
    state.counters["medianMs"] = median(times);
    state.counters["referenceMs"] = median(referenceTimes);
    state.counters["ratio"] = median(times) / median(referenceTimes);
    state.counters["MB"] = double(length) / 1e6;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GPXWriteRoute)->ArgName("points")->Arg(50000)->Arg(100000)->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace
