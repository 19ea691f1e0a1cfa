// Laying out constrained views against Qt's own box layout of the same widgets: a stack of
// views, each filling the container's width and following the previous one downwards (the stack
// layout factory's most common use), at two sizes to show how time grows.

#include "KOVStackLayoutFactory.h"

#include "PlainComparison.h"

#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <memory>

namespace ConstraintLayoutBenchDetail {

class FixedHintWidget : public QWidget
{
public:
    QSize sizeHint() const override { return {80, 20}; }
};

void BM_ConstraintLayoutStack(benchmark::State &state)
{
    const int count = int(state.range(0));
    QWidget constrained;
    QList<QWidget *> views;
    for (int i = 0; i < count; ++i)
        views.append(new FixedHintWidget);
    auto factory = KOVStackLayoutFactory::layoutFactoryWithViews(views);
    factory->setHorizontalLayout(KOVStackLayoutFill);
    factory->setVerticalLayout(KOVStackLayoutSequence);
    factory->setFlexibleMargins(UXRectEdgeBottom);
    factory->setLayoutMargins(UXEdgeInsets{4, 4, 4, 4});
    factory->setSpacing(2);
    factory->installInView(&constrained);

    QWidget plain;
    auto *box = new QVBoxLayout(&plain);
    box->setContentsMargins(4, 4, 4, 4);
    box->setSpacing(2);
    for (int i = 0; i < count; ++i)
        box->addWidget(new FixedHintWidget);

    std::vector<double> times;
    std::vector<double> plainTimes;
    int width = 400;
    for (auto _ : state) {
        width = width == 400 ? 401 : 400; // a new width each run, so nothing is cached
        const QRect rect(0, 0, width, 30 * count);
        auto start = std::chrono::steady_clock::now();
        constrained.layout()->invalidate();
        constrained.layout()->setGeometry(rect);
        times.push_back(plaincomparison::secondsSince(start));
        start = std::chrono::steady_clock::now();
        box->invalidate();
        box->setGeometry(rect);
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}

} // namespace ConstraintLayoutBenchDetail

BENCHMARK(ConstraintLayoutBenchDetail::BM_ConstraintLayoutStack)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
