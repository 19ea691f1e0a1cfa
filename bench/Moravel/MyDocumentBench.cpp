// Opening and saving a large route document: 5k way points, 10k sections of 100 track points
// (1M in all) and 200 routes at full size, the same halved at the smaller size. Opening reads
// the file, decodes it, runs both integrity checks and fills the model; saving archives the
// model and writes it atomically. Each is measured against a plain reference in the same run:
// for opening, reading the file and decoding its archive alone (no checks, no model); for
// saving, writing the same number of bytes atomically. Peak memory growth while opening goes out
// as "peakMB".

#include "PlainComparison.h"

#include "Document/MyDocument.h"
#include "HVTaskQueue.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace MyDocumentBenchFile {

// Full size: a grid of 100 x 50 way points, its 9,850 row and column sections and 150 diagonals.
struct Size
{
    // Must stay above 11 and rows above 1, because documentFile takes remainders by columns - 11,
    // columns - 1 and rows - 1.
    int columns;
    int rows;
    int diagonals;
    int routes;
};

// Every divisor other than 1 gives the smaller network. Only the columns are halved: 50 by 50 way
// points make 2,450 row and 2,450 column sections, and 75 diagonals bring them to 4,975.
Size sizeFor(int divisor)
{
    return divisor == 1 ? Size{100, 50, 150, 200} : Size{50, 50, 75, 100};
}

// Counts both end way points, so a section adds 98 track points of its own.
constexpr int PointsPerSection = 100;

GeoPoint geo(double lon, double lat)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lon = lon;
    point.lat = lat;
    point.alt = 400;
    return point;
}

// The two way points themselves become the first and last track point, so sections that meet at a
// way point share one object instead of holding copies.
std::shared_ptr<MRSection> sectionBetween(const std::shared_ptr<MRWayPoint> &a, const std::shared_ptr<MRWayPoint> &b)
{
    MRTrack::TrackPoints points{a};
    const GeoPoint from = a->geoPosition();
    const GeoPoint to = b->geoPosition();
    for (int i = 1; i < PointsPerSection - 1; ++i) {
        // Runs from 1/99 to 98/99, leaving 0 and 1 to the way points. The latitude gets an extra
        // 0, 0.00002 or 0.00004 degrees in turn, so the points don't lie on a straight line: i = 1
        // adds 0.00002, i = 3 adds nothing.
        const double f = double(i) / (PointsPerSection - 1);
        points.append(MRTrackPoint::trackPointWithGeoPosition(
            geo(from.lon + f * (to.lon - from.lon), from.lat + f * (to.lat - from.lat) + 0.00002 * (i % 3))));
    }
    points.append(b);
    return MRSection::sectionWithTrackPoints(points);
}

// Writes the network's file once per size and answers its path.
QString documentFile(const QTemporaryDir &dir, int divisor)
{
    const QString path = dir.filePath(QStringLiteral("Bench%1.trail").arg(divisor));
    // Both benchmarks ask for the same path per divisor, so whichever runs first builds the
    // network and the other reuses the file.
    if (QFile::exists(path))
        return path;
    const Size size = sizeFor(divisor);
    QList<std::shared_ptr<MRWayPoint>> wayPoints;
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c < size.columns; ++c) {
            auto wayPoint = std::make_shared<MRWayPoint>();
            wayPoint->setGeoPosition(geo(8.0 + 0.002 * c, 47.0 + 0.002 * r));
            wayPoint->setName(QStringLiteral("WP %1-%2").arg(r).arg(c));
            wayPoints.append(wayPoint);
        }
    }
    // Relies on the way points having been appended row by row: with 100 columns, row 2, column 5
    // is index 205.
    const auto at = [&](int r, int c) { return wayPoints.at(r * size.columns + c); };
    QList<std::shared_ptr<MRSection>> sections;
    // Keeps each row's sections in column order, so that a slice of a row is a connected path for
    // a route.
    QList<QList<std::shared_ptr<MRSection>>> rowSections(size.rows);
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c + 1 < size.columns; ++c) {
            sections.append(sectionBetween(at(r, c), at(r, c + 1)));
            rowSections[r].append(sections.last());
        }
    }
    for (int r = 0; r + 1 < size.rows; ++r) {
        for (int c = 0; c < size.columns; ++c)
            sections.append(sectionBetween(at(r, c), at(r + 1, c)));
    }
    // The remainders keep the start off the last row and column, so the end one step further is
    // still in the grid. At full size d = 100 joins (2, 1) to (3, 2). At 50 by 50 both remainders
    // are by 49, so diagonals 49 to 74 join the same way points as 0 to 25.
    for (int d = 0; d < size.diagonals; ++d)
        sections.append(sectionBetween(at(d % (size.rows - 1), d % (size.columns - 1)),
                                       at(d % (size.rows - 1) + 1, d % (size.columns - 1) + 1)));
    QList<std::shared_ptr<MRRoute>> routes;
    for (int i = 0; i < size.routes; ++i) {
        const int row = i % size.rows;
        // Each further round over the rows starts 10 sections later. At full size i = 137 gives
        // row 37 and first = 2 * 10 % 89 = 20, so the route takes sections 20 to 29. The start is
        // at most columns - 12 and a row has columns - 1 sections, so the slice always holds ten.
        const int first = (i / size.rows) * 10 % (size.columns - 11);
        const auto path = rowSections[row].mid(first, 10);
        auto route = std::make_shared<MRRoute>();
        // The start has to be the way point where the first section of the slice begins, hence the
        // same row and first.
        route->setSequence(MRSequence::sequenceWithStart(at(row, first), path));
        route->setName(QStringLiteral("Route %1").arg(i));
        routes.append(route);
    }
    const auto document = MyDocument::create();
    document->modelController()->setWayPoints(wayPoints);
    document->modelController()->setSections(sections);
    document->modelController()->setRoutes(routes);
    document->writeToURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, nullptr);
    document->dispose();
    return path;
}

// One directory for the whole process, made on the first call and removed with its files when the
// static is destroyed at exit.
QTemporaryDir &benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Opens the document in two steps, both inside the time BM_RouteDocumentOpen takes;
// BM_RouteDocumentSave uses it as untimed setup. The caller has to dispose of the result.
std::shared_ptr<MyDocument> openDocument(const QString &path)
{
    auto document = MyDocument::create();
    document->initWithContentsOfURL(QUrl::fromLocalFile(path), MRDefaultDocumentType, nullptr);
    document->loader().updateDataRepresentation();
    return document;
}

// The highest resident size since the last reset, in bytes (Linux).
long long highWaterMark()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is six characters long; stoll skips the blanks after it and stops at the unit.
        // The kernel gives kB, so 2048 becomes 2,097,152 bytes.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

// The current resident size, read the same way, as the baseline for the peak. Where there is no
// such status file both readers answer -1, and the difference comes out as 0.
long long residentSize()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

// Writing 5 sets the kernel's peak back to the current resident size. Without it the peak would
// still include building the file or an earlier iteration.
void resetHighWaterMark()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_RouteDocumentOpen(benchmark::State &state)
{
    const QString path = documentFile(benchDir(), int(state.range(0)));
    std::vector<double> times;
    std::vector<double> plainTimes;
    double peak = 0;
    for (auto _ : state) {
        const long long before = residentSize();
        resetHighWaterMark();
        // Each half is clocked by hand because the loop body runs both, and the library's own time
        // covers them together.
        auto start = std::chrono::steady_clock::now();
        auto document = openDocument(path);
        times.push_back(plaincomparison::secondsSince(start));
        // Read after the clock has stopped and before the document is released; the largest growth
        // of the iterations is kept.
        peak = std::max(peak, double(highWaterMark() - before) / (1024 * 1024));
        benchmark::DoNotOptimize(document->modelController()->sections().size());
        // Releasing the document falls between the two timed stretches, so it counts towards
        // neither, and the plain decoding doesn't run beside a filled model.
        document->dispose();
        document.reset();

        start = std::chrono::steady_clock::now();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QVariant root = platform::KeyedUnarchiver::unarchivedObject(
            file.readAll(), {QStringLiteral("NSDictionary"), QStringLiteral("NSArray"), QStringLiteral("NSString"),
                             QStringLiteral("NSNumber"), QStringLiteral("MRWayPoint"), QStringLiteral("MRSection"),
                             QStringLiteral("MRRoute")});
        plainTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(root.isValid());
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["peakMB"] = peak;
    state.counters["bytes"] = double(QFile(path).size());
}
// The arguments are divisors, so 2 is the smaller network and runs first, 1 the full one.
BENCHMARK(BM_RouteDocumentOpen)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RouteDocumentSave(benchmark::State &state)
{
    const QString path = documentFile(benchDir(), int(state.range(0)));
    // Opened once and saved in every iteration, so loading stays out of the times.
    auto document = openDocument(path);
    const QString out = benchDir().filePath(QStringLiteral("Saved%1.trail").arg(state.range(0)));
    const QString plainOut = benchDir().filePath(QStringLiteral("Plain%1.trail").arg(state.range(0)));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Read before the loop, so the reference times writing alone.
    const QByteArray bytes = file.readAll();
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const bool written = document->writeToURL(QUrl::fromLocalFile(out), MRDefaultDocumentType, nullptr);
        times.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(written);

        start = std::chrono::steady_clock::now();
        // QSaveFile writes to a temporary file and puts it in place on commit, so the commit
        // belongs inside the timed stretch.
        QSaveFile plain(plainOut);
        plain.open(QIODevice::WriteOnly);
        plain.write(bytes);
        plain.commit();
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    // The size of the file the document wrote, not of the input whose bytes the reference writes.
    state.counters["bytes"] = double(QFile(out).size());
    document->dispose();
}
BENCHMARK(BM_RouteDocumentSave)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace MyDocumentBenchFile
