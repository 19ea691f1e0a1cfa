/*
 * Times three uses of predicates and sort descriptors: parsing a format string, testing one parsed
 * predicate against many routes, and sorting routes by name. The last two share a generator that
 * builds the routes as nested variant maps before timing starts, so its cost stays out of the
 * results. Their item counts are routes, which gives a rate per route, while parsing is reported
 * per call.
 */
#include "Platform/Store/Predicate.h"
#include "Platform/Store/SortDescriptor.h"

#include <benchmark/benchmark.h>

#include <random>

using platform::Predicate;
using platform::PredicatePtr;
using platform::SortDescriptor;

namespace {

// Routes as dictionaries: a name, a distance and two or three collections of identifiers.
QVariantList makeRoutes(int count)
{
    // The fixed seed yields the same routes on every run, so timings stay comparable.
    std::mt19937 random(7);
    QVariantList routes;
    routes.reserve(count);
    for (int i = 0; i < count; ++i) {
        QVariantList collections;
        // Even routes get two collections and odd ones three; identifiers are drawn from 50 and
        // may repeat within a route.
        for (int j = 0; j < 2 + i % 2; ++j)
            collections.append(QVariantMap{
                {QStringLiteral("identifier"), QStringLiteral("TNCollection_user.%1").arg(random() % 50)}});
        routes.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("Route %1").arg(random() % 100000)},
                                  {QStringLiteral("distance"), double(random() % 50000)},
                                  {QStringLiteral("collections"), collections}});
    }
    return routes;
}

void BM_PredicateParse(benchmark::State &state)
{
    const QString format = QStringLiteral(
        "collections.@count == 0 OR (collections.@count == 1 AND ANY collections.identifier == %@) "
        "AND name BEGINSWITH[cd] %@ AND distance BETWEEN {1000, 5000}");
    // Arguments fill the placeholders in order: the identifier first, then the name prefix.
    const QVariantList arguments = {QStringLiteral("TNCollection_system.unassigned"), QStringLiteral("rou")};
    for (auto _ : state)
        benchmark::DoNotOptimize(Predicate::withFormat(format, arguments));
}
BENCHMARK(BM_PredicateParse);

// A dynamic collection refilled: one predicate over every route of a store.
void BM_PredicateEvaluateRoutes(benchmark::State &state)
{
    const QVariantList routes = makeRoutes(int(state.range(0)));
    // Roughly 4% of routes with two collections and 6% of those with three contain this
    // identifier, so about 480 of 10000 match.
    const PredicatePtr predicate = Predicate::withFormat(
        QStringLiteral("ANY collections.identifier == %@ AND distance > 1000"), {QStringLiteral("TNCollection_user.7")});
    for (auto _ : state) {
        int matched = 0;
        for (const QVariant &route : routes)
            matched += predicate->evaluateWithObject(route) ? 1 : 0;
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PredicateEvaluateRoutes)->Arg(10000);

void BM_SortByLocalizedStandardCompare(benchmark::State &state)
{
    const QVariantList routes = makeRoutes(int(state.range(0)));
    const QList<SortDescriptor> descriptors = {
        SortDescriptor(QStringLiteral("name"), true, SortDescriptor::Comparison::LocalizedStandardCompare)};
    for (auto _ : state) {
        // Sorting works in place, so each pass starts from the unsorted list; otherwise later
        // passes would sort sorted data. The list is implicitly shared, so its real copy happens
        // on first modification, within the timed part.
        QVariantList sorted = routes;
        SortDescriptor::sort(sorted, descriptors);
        benchmark::DoNotOptimize(sorted);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortByLocalizedStandardCompare)->Arg(10000);

} // namespace
