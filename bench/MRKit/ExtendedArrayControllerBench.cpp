// The extended array controller's filtered arrangement of a document's way points: the browser's
// "not Empty" filter on "name" over 1,000 and 10,000 objects, a third of them unnamed. The plain
// comparison filters the same objects in a loop that reads the same key path, without the
// controller's arrangement, selection and change notifications.

#include "HVExtendedArrayController.h"

#include "PlainComparison.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <benchmark/benchmark.h>

namespace ExtendedArrayControllerBench {

// A point whose name can be read by key, which both sides of the comparison rely on. The setter
// passes the field and the new value to changeValueForKey under the same key instead of assigning
// the field itself.
class NamedPoint : public platform::Object
{
public:
    explicit NamedPoint(QString name) : _name(std::move(name)) {}
    QString name() const { return _name; }
    void setName(const QString &name) { changeValueForKey("name", _name, name); }

private:
    QString _name;
};

// A namespace-scope constant, so the class is registered during static initialisation, before a
// benchmark looks up a key. The property key has to stay equal to NameKey.
const auto registration = platform::ClassRegistration<NamedPoint, platform::Object>(QStringLiteral("BenchNamedPoint"))
                              .property("name", &NamedPoint::name, &NamedPoint::setName);

const QString NameKey = QStringLiteral("name");

// Indices 0, 3, 6 and so on get a null QString, so of 1,000 points 334 are unnamed and 666 named.
platform::ObjectList namedPoints(int count)
{
    platform::ObjectList points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points << std::make_shared<NamedPoint>(i % 3 == 0 ? QString() : QStringLiteral("Point %1").arg(i));
    return points;
}

// Keeps the input order. A null QString counts as empty, so unnamed points drop out, and a value
// that isn't a string is rejected before its text is looked at.
platform::ObjectList plainFilter(const platform::ObjectList &points)
{
    platform::ObjectList kept;
    kept.reserve(points.size());
    for (const auto &point : points) {
        const QVariant value = point->valueForKeyPath(NameKey);
        if (value.metaType().id() == QMetaType::QString && !value.toString().isEmpty())
            kept << point;
    }
    return kept;
}

void BM_ExtendedArrayControllerNotEmptyFilter(benchmark::State &state)
{
    const platform::ObjectList points = namedPoints(int(state.range(0)));
    auto controller = std::make_shared<HVExtendedArrayController>(points);
    controller->setFilterForKeyPath(NameKey, HVExtendedArrayController::NotEmptyPredicate);
    controller->resetNeedsUpdateArrangedObjectsPerformer();
    controller->rearrangeObjects();
    // Only the sizes are compared: for 1,000 points both sides must keep 666.
    if (controller->arrangedObjects().size() != plainFilter(points).size()) {
        state.SkipWithError("the controller and the plain loop kept different objects");
        return;
    }
    std::vector<double> times;
    std::vector<double> plainTimes;
    // Both sides run in each iteration with their own clock readings, so the benchmark's own time
    // per iteration covers the two together; the separate figures come from the two vectors.
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        controller->rearrangeObjects();
        benchmark::DoNotOptimize(controller->arrangedObjects().size());
        times.push_back(plaincomparison::secondsSince(start));
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainFilter(points).size());
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_ExtendedArrayControllerNotEmptyFilter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace ExtendedArrayControllerBench
