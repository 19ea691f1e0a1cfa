// Lookups of the string localiser: every key probes up to eight tables and nothing is cached, so
// a window's worth of keys must stay cheap.

#include "HVApplicationLocalizer.h"
#include "HVStringLocalizer.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

// Found only in the framework's own table, after the given table, the kit's tables and their
// suffix retries.
void BM_LocalizeFoundInFrameworkTable(benchmark::State &state)
{
    const QString key = QStringLiteral("noSelection");
    for (auto _ : state)
        benchmark::DoNotOptimize(HVStringLocalizer::localize(key, QStringLiteral("Window"), nullptr));
}
BENCHMARK(BM_LocalizeFoundInFrameworkTable);

// Found nowhere, with a suffix that is retried without it: the longest road.
void BM_LocalizeMissingWithSuffix(benchmark::State &state)
{
    const QString key = QStringLiteral("Known nowhere:");
    for (auto _ : state)
        benchmark::DoNotOptimize(HVStringLocalizer::localize(key, QStringLiteral("Window"), nullptr));
}
BENCHMARK(BM_LocalizeMissingWithSuffix);

void BM_ReplaceTokens(benchmark::State &state)
{
    const QString text = QStringLiteral("##noSelection## // ##ON## or ##OFF## /// ##applicationName##");
    for (auto _ : state)
        benchmark::DoNotOptimize(HVStringLocalizer::stringWithReplacedTokensforString(text));
}
BENCHMARK(BM_ReplaceTokens);

// 100 labels and 100 buttons, each titled with a key of the window's table.
void addTwoHundredViews(QWidget &root)
{
    auto *layout = new QVBoxLayout(&root);
    for (int index = 0; index < 100; ++index) {
        layout->addWidget(new QLabel(QStringLiteral("noSelection")));
        layout->addWidget(new QPushButton(QStringLiteral("Remove_")));
    }
}

// A window of 200 labels and buttons, localised through its table.
void BM_LocalizeWindowOf200Views(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QWidget root;
        addTwoHundredViews(root);
        state.ResumeTiming();
        HVApplicationLocalizer::localizeView(&root, QStringLiteral("Window"), nullptr);
    }
}
BENCHMARK(BM_LocalizeWindowOf200Views)->Unit(benchmark::kMillisecond);

// The reference: the same window with each text set once without a lookup, the cost of touching
// the widgets at all.
void BM_SetTextsOfWindowOf200ViewsReference(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QWidget root;
        addTwoHundredViews(root);
        state.ResumeTiming();
        for (QLabel *label : root.findChildren<QLabel *>())
            label->setText(QStringLiteral("No Selection"));
        for (QPushButton *button : root.findChildren<QPushButton *>())
            button->setText(QStringLiteral("Remove\u2026"));
    }
}
BENCHMARK(BM_SetTextsOfWindowOf200ViewsReference)->Unit(benchmark::kMillisecond);

} // namespace
