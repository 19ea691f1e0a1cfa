// The object store over SQLite: saving many new objects, fetching one object by an indexed
// key, and the memory a loaded object takes.

#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace platform;

namespace {

ManagedObjectModelPtr itemModel()
{
    auto model = std::make_shared<ManagedObjectModel>();
    auto &item = model->addEntity(QStringLiteral("Item"));
    item.addAttribute(QStringLiteral("name"), AttributeType::String);
    item.addAttribute(QStringLiteral("number"), AttributeType::Integer64).indexed = true;
    item.addAttribute(QStringLiteral("value"), AttributeType::Double);
    return model;
}

struct Stack
{
    PersistentStoreCoordinatorPtr coordinator;
    ManagedObjectContextPtr context;
};

Stack open(const QString &path)
{
    Stack stack;
    stack.coordinator = PersistentStoreCoordinator::create(itemModel());
    stack.coordinator->addPersistentStoreWithType(PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path), {}, nullptr);
    stack.context = ManagedObjectContext::create(ManagedObjectContext::ConcurrencyType::Confinement);
    stack.context->setPersistentStoreCoordinator(stack.coordinator);
    return stack;
}

void fill(const Stack &stack, int count)
{
    for (int i = 0; i < count; ++i) {
        auto item = stack.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
        item->setValueForKey(QStringLiteral("item %1").arg(i), QStringLiteral("name"));
        item->setValueForKey(qint64(i), QStringLiteral("number"));
        item->setValueForKey(i * 0.5, QStringLiteral("value"));
    }
}

// Inserts 100k small objects and saves them into a new store file.
void InsertAndSave(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto stack = open(folder.filePath(QStringLiteral("bench.sqlite")));
        state.ResumeTiming();
        fill(stack, count);
        if (!stack.context->save())
            state.SkipWithError("save failed");
        state.PauseTiming();
        stack.context->reset();
        stack = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(InsertAndSave)->Arg(100000)->Unit(benchmark::kMillisecond);

// Only the save of 100k objects inserted beforehand.
void SaveOnly(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto stack = open(folder.filePath(QStringLiteral("bench.sqlite")));
        fill(stack, count);
        state.ResumeTiming();
        if (!stack.context->save())
            state.SkipWithError("save failed");
        state.PauseTiming();
        stack.context->reset();
        stack = {};
        state.ResumeTiming();
    }
}
BENCHMARK(SaveOnly)->Arg(100000)->Unit(benchmark::kMillisecond);

// Fetches one object by its indexed number from a store of 100k rows, in a fresh context each
// time (nothing registered), and reads one of its values.
void IndexedFetch(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.sqlite"));
    {
        auto stack = open(path);
        fill(stack, 100000);
        stack.context->save();
    }
    auto stack = open(path);
    qint64 number = 0;
    for (auto _ : state) {
        FetchRequest request(QStringLiteral("Item"));
        request.predicate = Predicate::withFormat(QStringLiteral("number == %@"), {number});
        const auto found = stack.context->fetchObjects(request);
        if (found.size() != 1)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(found.first()->valueForKey(QStringLiteral("value")));
        state.PauseTiming();
        stack.context->reset();
        number = (number + 7919) % 100000;
        state.ResumeTiming();
    }
}
BENCHMARK(IndexedFetch)->Unit(benchmark::kMicrosecond);

// Bytes handed out by the allocator (freed memory that is kept for reuse does not count).
long allocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return long(info.uordblks + info.hblkhd);
}

// Fetches and fully loads 100k objects; the counter is the heap memory they add, per object
// (the object, its values, its identifier and the context's tables).
void MemoryPerLoadedObject(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.sqlite"));
    {
        auto stack = open(path);
        fill(stack, 100000);
        stack.context->save();
    }
    double perObject = 0;
    for (auto _ : state) {
        auto stack = open(path);
        const long before = allocatedBytes();
        const auto items = stack.context->fetchObjects(FetchRequest(QStringLiteral("Item")));
        for (const auto &item : items)
            benchmark::DoNotOptimize(item->valueForKey(QStringLiteral("name")));
        perObject = double(allocatedBytes() - before) / double(items.size());
        stack.context->reset();
    }
    state.counters["bytes_per_object"] = perObject;
}
BENCHMARK(MemoryPerLoadedObject)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
