// Reading and writing property lists of the size of a large keyed archive: 100k small
// dictionaries of numbers and strings.

#include "Platform/Foundation/PropertyList.h"

#include <benchmark/benchmark.h>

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

void BM_BinaryPropertyListWrite(benchmark::State &state)
{
    const QVariant value = archiveLikeValue(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::PropertyList::write(value, platform::PropertyList::Format::Binary));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BinaryPropertyListWrite)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BinaryPropertyListRead(benchmark::State &state)
{
    const QByteArray data =
        platform::PropertyList::write(archiveLikeValue(int(state.range(0))), platform::PropertyList::Format::Binary);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::PropertyList::read(data));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_BinaryPropertyListRead)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XmlPropertyListWrite(benchmark::State &state)
{
    const QVariant value = archiveLikeValue(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::PropertyList::write(value, platform::PropertyList::Format::Xml));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_XmlPropertyListWrite)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XmlPropertyListRead(benchmark::State &state)
{
    const QByteArray data =
        platform::PropertyList::write(archiveLikeValue(int(state.range(0))), platform::PropertyList::Format::Xml);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::PropertyList::read(data));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_XmlPropertyListRead)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
