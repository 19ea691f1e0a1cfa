/*
 * Fills a chart's legend panel: a grid with samples of the chart's rows above figures and texts
 * about their data. awake() makes the grid with this view as its delegate, and
 * configureModelDisplayDataSource() adds the samples, a spacer and the values. Grid rows are
 * addressed by string keys, through which tooltips, formatters and values are set once the row has
 * been added. The value labels and the delegate's texts come from the kit's graph view; for
 * another kind of chart the methods here yield none.
 */
#include "HVGraphLegendView.h"

#include "HVDebug.h"
#include "HVFloatRange.h"
#include "HVGraphRow.h"
#include "HVGraphRowLegendView.h"
#include "HVGraphView.h"
#include "HVLabelGridView.h"
#include "HVTraceLog.h"
#include "HVViewLayout.h"
#include "Object+MRKitLegacy.h"

#include "Platform/Foundation/KeyValueCoding.h"

#include <cmath>

namespace HVGraphLegendViewSupport {

// The void value of the legend: a value that is none.
constexpr double VoidValue = -9999999.999999;
// Far above the rounding error of a double of this size, so a void value that went through
// arithmetic is still recognized.
constexpr double Tolerance = 1e-5;

} // namespace HVGraphLegendViewSupport

HVGraphLegendView::HVGraphLegendView(const QRectF &frame, HVGraphChartView *chartView, QWidget *parent)
    : HVBackgroundView(frame, parent), _chartView(chartView)
{
    setFrame(frame);
}

HVGraphLegendView::~HVGraphLegendView() = default;

HVLabelGridView *HVGraphLegendView::gridView() const
{
    return _gridView;
}

HVGraphChartView *HVGraphLegendView::chartView() const
{
    return _chartView;
}

// Null when the chart is not the kit's graph view; legendLabels() and delegateStringForLabel()
// both allow for that.
HVGraphView *HVGraphLegendView::graphView() const
{
    return qobject_cast<HVGraphView *>(_chartView.data());
}

QString HVGraphLegendView::viewClassName() const
{
    return QStringLiteral("HVGraphLegendView");
}

void HVGraphLegendView::setFrame(const QRectF &frame)
{
    _frame = frame;
    HVViewLayout::setFrameOfView(this, CGRectMake(frame.x(), frame.y(), frame.width(), frame.height()));
}

// Makes the grid once: with any direct child widget already present it returns, so a repeated call
// does not stack a second grid over the first.
void HVGraphLegendView::awake()
{
    HVBackgroundView::awake();
    if (!findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        return;
    auto *grid = new HVLabelGridView(QRectF(0, 0, width(), height()), this);
    grid->setGeometry(0, 0, width(), height());
    grid->setDelegate(this);
    grid->setSideMargin(12);
    grid->setTopMargin(12);
    grid->setLabelWidth(0.5);
    grid->setInterlineSpacing(2);
    styleGrid(grid);
    grid->show();
    _gridView = grid;
}

void HVGraphLegendView::resizeEvent(QResizeEvent *event)
{
    HVBackgroundView::resizeEvent(event);
    // The grid grows with the panel in both directions.
    if (_gridView)
        _gridView->setGeometry(0, 0, width(), height());
}

// Does nothing before awake() has made the grid or after dispose() has let go of it.
void HVGraphLegendView::reloadData()
{
    if (_gridView)
        _gridView->reloadData();
}

// The label's row must still exist in the chart and have data. The row's isVisible() is not asked
// here, only in addSamples().
bool HVGraphLegendView::isVisibleLegendLabel(const HVGraphLegendLabel &label) const
{
    if (!_chartView)
        return false;
    const auto row = _chartView->chartRowWithIdentifier(label.rowIdentifier);
    return row && row->hasData();
}

// The sample is made without a parent; addSamples() hands it straight to a grid row.
HVGraphRowLegendView *HVGraphLegendView::makeSampleView(const std::shared_ptr<HVGraphRow> &row) const
{
    auto *sample = new HVGraphRowLegendView;
    sample->setGraphRow(row);
    return sample;
}

QList<HVGraphLegendLabel> HVGraphLegendView::legendLabels() const
{
    HVGraphView *kitView = graphView();
    return kitView ? kitView->legendLabels() : QList<HVGraphLegendLabel>();
}

double HVGraphLegendView::noValue() const
{
    return HVGraphLegendViewSupport::VoidValue;
}

// The void value is matched by distance: -9999999.999998 is 0.000001 away and counts as none,
// -9999999.99 is about 0.01 away and counts as a number.
bool HVGraphLegendView::isNoValue(double value) const
{
    // NaN counts as no value, like the void value.
    return std::isnan(value) || std::abs(value - HVGraphLegendViewSupport::VoidValue) < HVGraphLegendViewSupport::Tolerance;
}

// Three outcomes: nullopt when there is nobody to ask, so addValues() keeps its "-"; a null string
// when the delegate has no text, which shows as an empty field; otherwise the text. The range
// passed is the whole one, not the current selection.
std::optional<QString> HVGraphLegendView::delegateStringForLabel(const HVGraphLegendLabel &label, HVGraphRow &) const
{
    HVGraphView *kitView = graphView();
    HVGraphViewDelegate *delegate = kitView ? kitView->delegate() : nullptr;
    if (!delegate || !delegate->respondsToStringForSelectionRange())
        return std::nullopt;
    const auto answer = delegate->graphViewStringForSelectionRange(kitView, HVFloatRange::floatRangeAll(), label.keyPath);
    return answer ? *answer : QString();
}

void HVGraphLegendView::configureModelDisplayDataSource(HVModelDisplayDataSource *)
{
    HVLabelGridView *grid = _gridView;
    // Both conditions are reported before the joint return below, so a missing chart does not mask
    // a missing grid.
    if (!_chartView)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_graphView")));
    if (!grid)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_gridView")));
    if (!_chartView || !grid)
        return;
    addSamples(grid);
    grid->addSpacerWithHeight(8);
    addValues(grid);
}

void HVGraphLegendView::addSamples(HVLabelGridView *grid)
{
    HVGraphChartView *chart = _chartView;
    for (const auto &row : chart->chartRows()) {
        // Rows without a label, hidden rows and overlay rows get no sample.
        if (!row->hasLabel() || !row->isVisible() || row->isOverlayRow())
            continue;
        const QString key = QStringLiteral("%1.%2").arg(sampleIdentifierPrefix(), row->identifier());
        // Keys must be unique in the grid, so of two rows with the same identifier the first keeps
        // its sample and the second is reported and skipped.
        if (grid->rowWithIdentifier(key)) {
            HVTrace(QStringLiteral("%1 %2 %3")
                        .arg(QStringLiteral("key"))
                        .arg(QString::asprintf("%p", static_cast<const void *>(this)))
                        .arg(key));
            HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("[gridView rowWithIdentifier:key]")));
            continue;
        }
        const QString title = chart->localizedStringForKey(row->labelTitle());
        auto item = grid->makeRowWithIdentifier(key, title + QStringLiteral(":"), HVLabelGridLayoutLabelBeside);
        item->setContentView(makeSampleView(row));
        item->setContentViewType(HVModelDisplayOnOffSwitchType);
        grid->addRow(item);
        // Set after addRow(), as the key has to name an existing row. The tooltip is passed on as
        // it stands, whereas the title was localized.
        if (!row->labelToolTip().isEmpty())
            grid->setToolTip(row->labelToolTip(), key);
    }
}

void HVGraphLegendView::addValues(HVLabelGridView *grid)
{
    HVGraphChartView *chart = _chartView;
    for (const HVGraphLegendLabel &label : legendLabels()) {
        if (!isVisibleLegendLabel(label))
            continue;
        // The row's identifier is part of the key, so two rows may each have a label of the same
        // name; a repeat within one row is traced and dropped.
        const QString key = QStringLiteral("%1.%2").arg(label.rowIdentifier, label.name);
        if (grid->rowWithIdentifier(key)) {
            HVTrace(QStringLiteral("duplicate row"));
            continue;
        }
        const QString title = chart->localizedStringForKey(label.name);
        grid->addRowWithIdentifier(key, title + QStringLiteral(":"), HVModelDisplayLabelType,
                                   HVLabelGridLayoutLabelBeside);
        if (label.formatter)
            grid->setFormatter(label.formatter, key);
        // The key is built from the localized title, not from label.name: a title "Average" looks
        // up "AverageToolTip". Without such a text the title itself is the tooltip.
        const QString toolTipKey = title + QStringLiteral("ToolTip");
        grid->setToolTip(chart->hasLocalizedStringForKey(toolTipKey) ? chart->localizedStringForKey(toolTipKey) : title,
                         key);

        // These defaults stand for "nothing found": whichever source below fails to answer, the
        // field shows "-".
        double value = noValue();
        QString string = QStringLiteral("-");
        // The sources are tried in order: fixed number, fixed text, key path. A text that is empty
        // but not null counts as set and shows an empty field.
        if (label.value) {
            value = *label.value;
        } else if (!label.string.isNull()) {
            string = label.string;
        } else if (const auto row = chart->chartRowWithIdentifier(label.rowIdentifier)) {
            const QVariant objects = QVariant::fromValue(row->sortedDataPoints());
            // An aggregate such as "@avg.value" is computed here only if the data yields numbers
            // for it; if not, it goes to the delegate, as does a path without "@".
            if (label.keyPath.startsWith(QLatin1Char('@')) &&
                MRKitLegacy::hasDoubleValuesForKeyPath(objects, label.keyPath)) {
                value = MRKitLegacy::doubleValueOfValue(platform::valueForKeyPath(objects, label.keyPath));
            } else if (const std::optional<QString> answer = delegateStringForLabel(label, *row)) {
                string = *answer;
            }
        }

        // A fixed number that is NaN also lands here and shows "-", since string was left
        // untouched. A real number goes in as a double only when a formatter was set for the key
        // above.
        if (isNoValue(value))
            grid->setStringValue(string.isNull() ? QString(QLatin1String("")) : string, key);
        else if (label.formatter)
            grid->setDoubleValue(value, key);
        else
            // Rounded half away from zero first: printf alone would show 12.5 as 12.
            grid->setStringValue(QString::asprintf("%.0f", std::round(value)), key);
    }
}

// The chart is let go first, so lookups through it find none from here on. The grid is disposed of
// at once but deleted later by the event loop; clearing _gridView keeps a resize or reload in
// between from touching it.
void HVGraphLegendView::dispose()
{
    _chartView = nullptr;
    if (_gridView) {
        _gridView->dispose();
        _gridView->deleteLater();
    }
    _gridView = nullptr;
    HVBackgroundView::dispose();
}
