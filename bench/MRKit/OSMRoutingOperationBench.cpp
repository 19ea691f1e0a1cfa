// The road search on a warm model beside routino's router on the same city.
//
// The city: make_grid_city.py's 320 × 320 grid (about 100,000 junctions 111 m × 74 m apart),
// streets cut into ways of 32 nodes, mixed highway types (so mixed priorities for foot, some
// streets forbidden), about one way in thirteen left out. Our model holds the whole city before
// the first search (nothing is loaded while searching); routino's database is made once by
// planetsplitter --prune-none. Foot routes between junctions 1, 5 and 20 km apart (straight
// line), bicycle and car routes 5 and 20 km apart, five pairs each, three runs of each pair:
//   - ours: the whole request (snapping both ends and the bidirectional search), with the
//     sequences expanded and the open lists' peak;
//   - routino: routino-router --transport=foot (bicycle, motorcar) --shortest --logtime, the
//     times it logs for
//     finding both closest points and the start, finish, middle and combined routes (loading
//     its files and the process start apart);
//   - each router decides by its own rules which ways a transport may use, and ours prefers
//     some highway types where routino's --shortest takes the shortest way, so a length ratio
//     parts from 1 where the two differ;
//   - the ratio of the medians (ours / routino) and the length ratios of the routes.

#include "OSMJSONImporter.h"
#include "OSMNode.h"
#include "OSMRoutingModel.h"
#include "OSMRoutingOperation.h"
#include "OSMSequence.h"
#include "OSMWay.h"
#include "PlainComparison.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <vector>

namespace {

constexpr int CitySide = 320;

bool osmRoutingRun(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(600000))
        return false;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

struct RoadCity
{
    QTemporaryDir folder;
    QString osm;
    bool ready = false;
    std::shared_ptr<OSMRoutingModel> model;
    std::size_t nodes = 0;
};

// Writes the city, builds routino's database and fills a model with every way of it.
RoadCity &roadCity()
{
    static RoadCity city;
    if (city.ready || !city.folder.isValid())
        return city;
    city.osm = city.folder.filePath(QStringLiteral("city.osm"));
    if (!osmRoutingRun(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(MORAVEL_SOURCE_DIR "/tests/data/osm/make_grid_city.py"), city.osm,
                        QStringLiteral("--rows"), QString::number(CitySide), QStringLiteral("--columns"),
                        QString::number(CitySide), QStringLiteral("--way-nodes"), QStringLiteral("32"),
                        QStringLiteral("--holes")})
        || !osmRoutingRun(QStringLiteral("planetsplitter"),
                          {QStringLiteral("--dir=%1").arg(city.folder.path()), QStringLiteral("--prefix=city"),
                           QStringLiteral("--prune-none"), city.osm}))
        return city;
    QFile answer(city.osm.chopped(4) + QStringLiteral(".overpass.json"));
    if (!answer.open(QIODevice::ReadOnly))
        return city;
    const QByteArray body = answer.readAll();

    city.model = OSMRoutingModel::initWithDispatchQueue(
        TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMRoutingOperationBench")), 13);
    const auto importer = OSMJSONImporter::initWithDispatchQueue(city.model->dispatchQueue());
    city.model->dispatchQueue()->synchronouslyDispatchBlock([&] {
        platform::Error error;
        const QJsonObject json = OSMJSONImporter::jsonObjectForAnswer(body, &error);
        std::vector<OSMWayPtr> ways;
        importer->waysForJSONElements(json.value(QStringLiteral("elements")), 0,
                                      [&](const std::vector<OSMWayPtr> &made, OSMRoutingImportOptions,
                                          const platform::Error &) { ways = made; });
        // Every region of the city counts as loaded: the searches never wait for data.
        std::set<std::pair<std::int64_t, std::int64_t>> regions;
        for (const OSMWayPtr &way : ways)
            for (const OSMNodePtr &node : way->nodes()) {
                const OSMTileIndexCoordinate region = city.model->regionIndexForCoordinate(node->coordinate());
                regions.insert({region.x, region.y});
            }
        for (const auto &[x, y] : regions)
            city.model->integrateWays(ways, OSMTileIndexCoordinate{x, y, 13}, 0,
                                      [](const std::vector<OSMWayPtr> &, OSMRoutingImportOptions, const platform::Error &) {});
        city.nodes = city.model->nodes().size();
    });
    importer->dispose();
    city.ready = city.nodes > 0;
    return city;
}

CLLocationCoordinate2D cityJunction(int row, int column)
{
    return {48.1 + row * 0.001, 11.5 + column * 0.001};
}

// Five pairs of junctions about the distance apart (straight line), spread over the city.
std::vector<std::pair<CLLocationCoordinate2D, CLLocationCoordinate2D>> osmRoutingPairs(double kilometres)
{
    std::vector<std::pair<CLLocationCoordinate2D, CLLocationCoordinate2D>> pairs;
    const double angles[] = {0.3, 1.1, 2.0, 2.9, 4.4};
    int index = 0;
    for (const double angle : angles) {
        const int row = 40 + (index * 53) % 200;
        const int column = 40 + (index * 71) % 200;
        ++index;
        const double north = kilometres * 1000 * std::sin(angle) / 111.2;
        const double east = kilometres * 1000 * std::cos(angle) / 74.3;
        int row2 = std::clamp(row + int(std::lround(north)), 0, CitySide - 1);
        int column2 = std::clamp(column + int(std::lround(east)), 0, CitySide - 1);
        // Kept inside the city: mirrored when it would leave it.
        if (row + int(std::lround(north)) != row2)
            row2 = std::clamp(row - int(std::lround(north)), 0, CitySide - 1);
        if (column + int(std::lround(east)) != column2)
            column2 = std::clamp(column - int(std::lround(east)), 0, CitySide - 1);
        pairs.push_back({cityJunction(row, column), cityJunction(row2, column2)});
    }
    return pairs;
}

QString routinoTransport(OSMRoutingType routingType)
{
    switch (routingType) {
    case OSMRoutingTypeFoot:
        return QStringLiteral("foot");
    case OSMRoutingTypeBike:
        return QStringLiteral("bicycle");
    default:
        return QStringLiteral("motorcar");
    }
}

QStringList routinoArguments(const RoadCity &city, CLLocationCoordinate2D from, CLLocationCoordinate2D to,
                             OSMRoutingType routingType)
{
    return {QStringLiteral("--dir=%1").arg(city.folder.path()), QStringLiteral("--prefix=city"),
            QStringLiteral("--transport=%1").arg(routinoTransport(routingType)), QStringLiteral("--shortest"),
            QStringLiteral("--lat1=%1").arg(from.latitude, 0, 'f', 7), QStringLiteral("--lon1=%1").arg(from.longitude, 0, 'f', 7),
            QStringLiteral("--lat2=%1").arg(to.latitude, 0, 'f', 7), QStringLiteral("--lon2=%1").arg(to.longitude, 0, 'f', 7)};
}

// Seconds routino logs for the closest points and the route (files and process start apart);
// negative when it found no route.
double routinoRoutingSeconds(const RoadCity &city, CLLocationCoordinate2D from, CLLocationCoordinate2D to,
                             OSMRoutingType routingType)
{
    QByteArray output;
    if (!osmRoutingRun(QStringLiteral("routino-router"),
                       routinoArguments(city, from, to, routingType) << QStringLiteral("--output-none") << QStringLiteral("--logtime"),
                       &output))
        return -1;
    static const QRegularExpression step(QStringLiteral(R"(\[\s*(\d+):(\d+\.\d+)\] Found (Closest Point|Start Route|Finish Route|Middle Route|Combined Route))"));
    double seconds = 0;
    auto matches = step.globalMatch(QString::fromUtf8(output));
    while (matches.hasNext()) {
        const auto match = matches.next();
        seconds += match.captured(1).toDouble() * 60 + match.captured(2).toDouble();
    }
    return output.contains("Routed OK") ? seconds : -1;
}

// The length of routino's route over its points, in the metric ours is measured in.
double routinoLength(const RoadCity &city, CLLocationCoordinate2D from, CLLocationCoordinate2D to,
                     OSMRoutingType routingType)
{
    QByteArray output;
    if (!osmRoutingRun(QStringLiteral("routino-router"),
                       routinoArguments(city, from, to, routingType) << QStringLiteral("--output-text-all") << QStringLiteral("--output-stdout"),
                       &output))
        return -1;
    double length = 0;
    std::optional<CLLocationCoordinate2D> last;
    for (const QByteArray &line : output.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const QList<QByteArray> fields = trimmed.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const CLLocationCoordinate2D point{fields[0].toDouble(), fields[1].toDouble()};
        if (last)
            length += GeoLocationCoordinate2DDistance(*last, point);
        last = point;
    }
    return length;
}

double percentile95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return 0;
    return values[std::min(values.size() - 1, std::size_t(std::ceil(0.95 * double(values.size())) - 1))];
}

void BM_OSMRoadSearchBesideRoutino(benchmark::State &state)
{
    RoadCity &city = roadCity();
    if (!city.ready) {
        state.SkipWithError("the city or routino's database could not be made");
        return;
    }
    const auto pairs = osmRoutingPairs(double(state.range(0)));
    const auto routingType = OSMRoutingType(state.range(1));
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> expansions;
    std::vector<double> openPeaks;
    std::vector<double> lengthRatios;
    int failures = 0;
    for (auto _ : state) {
        for (const auto &[from, to] : pairs) {
            const double routinoMetres = routinoLength(city, from, to, routingType);
            for (int run = 0; run < 3; ++run) {
                OSMSequencePtr sequence;
                platform::Error error;
                const auto operation = OSMRoutingOperation::initWithModel(city.model, 0);
                const auto start = std::chrono::steady_clock::now();
                // On a warm model the whole request runs inside this one block.
                city.model->dispatchQueue()->synchronouslyDispatchBlock([&, from = from, to = to] {
                    operation->calculateShortestDistanceRouteFromCoordinate(
                        from, to, routingType, 0, nullptr,
                        [&](const OSMSequencePtr &found, const platform::Error &failure) {
                            sequence = found;
                            error = failure;
                        });
                });
                const double seconds = plaincomparison::secondsSince(start);
                if (!sequence) {
                    ++failures;
                    continue;
                }
                ours.push_back(seconds);
                const OSMRoutingOperation::Statistics statistics = operation->statistics();
                expansions.push_back(double(statistics.expandedSequences));
                openPeaks.push_back(double(statistics.openListPeak));
                if (run == 0 && routinoMetres > 0)
                    lengthRatios.push_back(sequence->distance() / routinoMetres);
                city.model->dispatchQueue()->synchronouslyDispatchBlock([&] { operation->dispose(); });
                const double routino = routinoRoutingSeconds(city, from, to, routingType);
                if (routino > 0)
                    theirs.push_back(routino);
            }
        }
    }
    state.counters["nodes"] = double(city.nodes);
    state.counters["medianMs"] = 1000 * plaincomparison::median(ours);
    state.counters["p95Ms"] = 1000 * percentile95(ours);
    state.counters["routinoMedianMs"] = 1000 * plaincomparison::median(theirs);
    state.counters["routinoP95Ms"] = 1000 * percentile95(theirs);
    state.counters["ratio"] = plaincomparison::median(theirs) > 0
                                  ? plaincomparison::median(ours) / plaincomparison::median(theirs)
                                  : 0;
    state.counters["expansions"] = plaincomparison::median(expansions);
    state.counters["openListPeak"] = plaincomparison::median(openPeaks);
    state.counters["lengthRatioMin"] = lengthRatios.empty() ? 0 : *std::min_element(lengthRatios.begin(), lengthRatios.end());
    state.counters["lengthRatioMedian"] = plaincomparison::median(lengthRatios);
    state.counters["lengthRatioMax"] = lengthRatios.empty() ? 0 : *std::max_element(lengthRatios.begin(), lengthRatios.end());
    state.counters["failures"] = failures;
}

} // namespace

// Kilometres apart, routing type.
BENCHMARK(BM_OSMRoadSearchBesideRoutino)
    ->ArgNames({"km", "type"})
    ->Args({1, OSMRoutingTypeFoot})
    ->Args({5, OSMRoutingTypeFoot})
    ->Args({20, OSMRoutingTypeFoot})
    ->Args({5, OSMRoutingTypeBike})
    ->Args({20, OSMRoutingTypeBike})
    ->Args({5, OSMRoutingTypeMotorized})
    ->Args({20, OSMRoutingTypeMotorized})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
