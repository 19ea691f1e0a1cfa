// Laying out a grid of subviews with the kit's view layout against a plain loop that places the
// same widgets in the same columns with setGeometry(), at two sizes to show how time grows. The
// grid of a form asks each cell for its height at the column width.

#include "HVViewLayout.h"

#include "PlainComparison.h"

#include <QWidget>

#include <chrono>

namespace ViewLayoutBenchDetail {

class CellWidget : public QWidget
{
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return 2400 / std::max(width, 1); }
};

void BM_ViewLayoutColumns(benchmark::State &state)
{
    const int count = int(state.range(0));
    QWidget container;
    container.resize(400, 40 * count);
    QList<QWidget *> views;
    for (int i = 0; i < count; ++i)
        views.append(new CellWidget(&container));
    HVViewLayout layout;
    layout.setLayoutType(HVViewLayoutFlowColumns);
    layout.setColumnCount(3);
    layout.setPadding(4);
    layout.setSpacing(2);

    std::vector<double> times;
    std::vector<double> plainTimes;
    int width = 400;
    for (auto _ : state) {
        width = width == 400 ? 401 : 400; // a new width each run, so every frame changes
        container.resize(width, container.height());
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(layout.layoutSubviews(views, &container));
        times.push_back(plaincomparison::secondsSince(start));

        container.resize(width == 400 ? 401 : 400, container.height());
        start = std::chrono::steady_clock::now();
        const int columnWidth = (container.width() - 8 + 2) / 3;
        int y = 4;
        for (int i = 0; i < count; ++i) {
            if (i % 3 == 0 && i > 0)
                y += views[i - 1]->height() + 2;
            const int h = views[i]->heightForWidth(columnWidth);
            views[i]->setGeometry(4 + (i % 3) * (columnWidth + 2), y, columnWidth, h);
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}

} // namespace ViewLayoutBenchDetail

BENCHMARK(ViewLayoutBenchDetail::BM_ViewLayoutColumns)->Arg(60)->Arg(600)->Unit(benchmark::kMicrosecond);
