// Encoding and decoding a polyline with elevation against plain loops written here: the same
// format encoded from a vector into a UTF-16 buffer, and decoded from it into running sums, with
// no block calls and no bound checks beyond the loop's own. Each benchmark runs at two sizes, so
// that the growth of the time can be read off; counters give the medians of the decoder's and
// the plain loop's runs and their ratio.

#include "GeoPolylineDecoder.h"

#include "PlainComparison.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace plaincomparison;

// A winding route around (47, 8), a few metres between points, climbing and falling.
std::vector<GeoPolylineElement> windingRoute(int count)
{
    std::vector<GeoPolylineElement> points;
    points.reserve(std::size_t(count));
    for (int k = 0; k < count; ++k) {
        const double t = k * 0.001;
        points.push_back({47 + 0.05 * std::sin(t) + k * 1e-6, 8 + 0.05 * std::cos(1.3 * t), 400 + 50 * std::sin(t * 3)});
    }
    return points;
}

void plainEncodeValue(std::u16string &text, std::int32_t n)
{
    std::uint32_t z = (std::uint32_t(n) << 1) ^ std::uint32_t(n >> 31);
    while (z >= 32) {
        text.push_back(char16_t(((z & 31) | 32) + 63));
        z >>= 5;
    }
    text.push_back(char16_t(z + 63));
}

std::u16string plainEncode(const std::vector<GeoPolylineElement> &points)
{
    std::u16string text;
    text.reserve(points.size() * 9);
    std::int32_t lat0 = 0, lon0 = 0, ele0 = 0;
    for (const GeoPolylineElement &p : points) {
        const auto lat = std::int32_t(std::floor(p.latitude * 1e5));
        const auto lon = std::int32_t(std::floor(p.longitude * 1e5));
        const auto ele = std::int32_t(std::floor(p.elevation * 1e2));
        plainEncodeValue(text, lat - lat0);
        plainEncodeValue(text, lon - lon0);
        plainEncodeValue(text, ele - ele0);
        lat0 = lat, lon0 = lon, ele0 = ele;
    }
    return text;
}

// The sum of every decoded latitude, longitude and elevation: a check that both sides read alike.
double plainDecodeSum(const std::u16string &text)
{
    double lat = 0, lon = 0, ele = 0, sum = 0;
    std::size_t i = 0;
    const auto value = [&] {
        std::uint32_t result = 0;
        int shift = 0;
        char16_t c;
        do {
            c = text[i++];
            result |= std::uint32_t((c - 63) & 31) << shift;
            shift += 5;
        } while (c > 94);
        return std::int32_t((result >> 1) ^ (0u - (result & 1)));
    };
    while (i < text.size()) {
        lat += value();
        lon += value();
        ele += value();
        sum += lat / 1e5 + lon / 1e5 + ele / 1e2;
    }
    return sum;
}

} // namespace

static void BM_PolylineEncodeWithElevation(benchmark::State &state)
{
    const std::vector<GeoPolylineElement> points = windingRoute(int(state.range(0)));
    const GeoPolylineDecoder decoder;
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const QString text = decoder.encodePolylineWithElevation(
            true, qsizetype(points.size()), [&](qsizetype index) { return points[std::size_t(index)]; });
        benchmark::DoNotOptimize(text.constData());
        times.push_back(secondsSince(start));
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        const std::u16string plain = plainEncode(points);
        benchmark::DoNotOptimize(plain.data());
        plainTimes.push_back(secondsSince(start));
        if (QStringView(plain) != text) {
            state.SkipWithError("the plain encoding differs");
            break;
        }
        state.ResumeTiming();
    }
    reportMedians(state, times, plainTimes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolylineEncodeWithElevation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_PolylineDecodeWithElevation(benchmark::State &state)
{
    const GeoPolylineDecoder decoder;
    const std::vector<GeoPolylineElement> points = windingRoute(int(state.range(0)));
    const QString text = decoder.encodePolylineWithElevation(
        true, qsizetype(points.size()), [&](qsizetype index) { return points[std::size_t(index)]; });
    const std::u16string plainText(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double sum = 0;
        const bool whole = decoder.decodePolylineString(text, true, [&](double lat, double lon, double ele, bool *) {
            sum += lat + lon + ele;
        });
        benchmark::DoNotOptimize(sum);
        times.push_back(secondsSince(start));
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        const double plainSum = plainDecodeSum(plainText);
        benchmark::DoNotOptimize(plainSum);
        plainTimes.push_back(secondsSince(start));
        if (!whole || sum != plainSum) {
            state.SkipWithError("the plain decoding differs");
            break;
        }
        state.ResumeTiming();
    }
    reportMedians(state, times, plainTimes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolylineDecodeWithElevation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
