// A route payload encoded and decoded (import item to gzip-compressed archive and back, the course
// as an encoded polyline with elevation) against a plain reference: the same points written with
// QDataStream as three doubles each, compressed and decompressed by the same gzip, and read back.
// Two sizes, 1k and 10k points; counters give both medians and their ratio.

#include "TNImportRoute.h"
#include "TNModelSerialisation.h"
#include "TNTransitLocation.h"

#include "PlainComparison.h"

#include "Platform/Compress/Compression.h"
#include "Platform/Location/Location.h"

#include <QDataStream>
#include <QIODevice>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using namespace plaincomparison;

// Uses no random numbers, so each run gets the same points and the shorter course is the beginning
// of the longer one. Altitudes swing between 350 and 450; the small term growing with k keeps the
// latitude drifting.
QList<platform::Location> windingCourse(int count)
{
    QList<platform::Location> locations;
    locations.reserve(count);
    for (int k = 0; k < count; ++k) {
        const double t = k * 0.001;
        locations.append(platform::Location({47 + 0.05 * std::sin(t) + k * 1e-6, 8 + 0.05 * std::cos(1.3 * t)},
                                            400 + 50 * std::sin(t * 3), 0, 0, std::nullopt));
    }
    return locations;
}

std::shared_ptr<TNImportRoute> routeWithCourse(const QList<platform::Location> &course)
{
    auto route = std::make_shared<TNImportRoute>();
    route->setIdentifier(QStringLiteral("TNRoute_bench"));
    // Fixed dates rather than the current time, so the payload does not depend on when the
    // benchmark runs.
    route->setCreationDate(platform::Date(7.0e8));
    route->setModificationDate(platform::Date(7.0e8 + 60));
    route->setTitle(QStringLiteral("Long loop"));
    route->setCourseLocations(course);
    TNTransitLocationList transits;
    // Spreads ten points evenly from the first to the last: 1000 locations give the indices 0,
    // 111, 222 up to 999. Multiplying before dividing lands the tenth exactly on size - 1. The
    // course must not be empty.
    for (int i = 0; i < 10; ++i)
        transits.append(TNTransitLocation::transitLocationWithCoordinate(course.at(i * (course.size() - 1) / 9).coordinate(),
                                                                         TNTransitLocation::NetworkTypeOSM));
    route->setTransitLocations(transits);
    return route;
}

qsizetype plainRoundTrip(const QList<platform::Location> &course)
{
    QByteArray bytes;
    {
        // The inner block ends the stream before the bytes are compressed.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The count goes first so that the reader knows how many triples follow. With 4 bytes for
        // it and 24 per point, 1000 points make 24004 bytes before compression.
        out << qint32(course.size());
        for (const platform::Location &location : course)
            out << location.coordinate().latitude << location.coordinate().longitude << location.altitude();
    }
    const QByteArray inflated = platform::Compression::gunzip(platform::Compression::gzip(bytes));
    QDataStream in(inflated);
    // If the count cannot be read it stays 0, the result is empty, and the caller notices the
    // missing points.
    qint32 count = 0;
    in >> count;
    QList<platform::Location> back;
    back.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        double latitude, longitude, altitude;
        in >> latitude >> longitude >> altitude;
        // Rebuilds whole locations, with the same constants windingCourse uses for the values that
        // were not written, so the reference also pays for creating its points.
        back.append(platform::Location({latitude, longitude}, altitude, 0, 0, std::nullopt));
    }
    return back.size();
}

} // namespace

static void BM_RoutePayloadEncodeAndDecode(benchmark::State &state)
{
    const QList<platform::Location> course = windingCourse(int(state.range(0)));
    const auto route = routeWithCourse(course);
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        // One sample covers both directions, encoding and decoding; the checks that follow are not
        // part of it.
        auto start = std::chrono::steady_clock::now();
        const QByteArray payload = TNModelSerialisation::dataFromImportRoute(route);
        const auto back = TNModelSerialisation::importRouteFromData(payload);
        times.push_back(secondsSince(start));
        state.PauseTiming();
        if (!back || !back->courseLocations() || back->courseLocations()->size() != course.size()) {
            state.SkipWithError("the payload did not read back");
            // SkipWithError marks the run as failed but does not leave the loop by itself.
            break;
        }
        state.counters["payloadBytes"] = double(payload.size());
        start = std::chrono::steady_clock::now();
        const qsizetype plainCount = plainRoundTrip(course);
        plainTimes.push_back(secondsSince(start));
        if (plainCount != course.size()) {
            state.SkipWithError("the plain round trip lost points");
            break;
        }
        // The payload and the decoded route are freed after this, at the end of the loop body:
        // that falls into the library's own time, not into the medians.
        state.ResumeTiming();
    }
    reportMedians(state, times, plainTimes);
    // Counts points rather than round trips, so the reported rate can be compared between the two
    // sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoutePayloadEncodeAndDecode)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
