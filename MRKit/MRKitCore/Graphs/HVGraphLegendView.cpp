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
constexpr double Tolerance = 1e-5;

} // namespace HVGraphLegendViewSupport

HVLabelGridView *HVGraphMakeLegendGrid(QWidget *legend, HVModelDisplayDataSourceDelegate *delegate)
{
    auto *grid = new HVLabelGridView(QRectF(0, 0, legend->width(), legend->height()), legend);
    grid->setGeometry(0, 0, legend->width(), legend->height());
    grid->setDelegate(delegate);
    grid->setSideMargin(12);
    grid->setTopMargin(12);
    grid->setLabelWidth(0.5);
    grid->setInterlineSpacing(2);
    return grid;
}

HVGraphLegendView::HVGraphLegendView(const QRectF &frame, HVGraphView *graphView, QWidget *parent)
    : HVBackgroundView(frame, parent), _graphView(graphView)
{
    setFrame(frame);
}

HVGraphLegendView::~HVGraphLegendView() = default;

HVLabelGridView *HVGraphLegendView::gridView() const
{
    return _gridView;
}

HVGraphView *HVGraphLegendView::graphView() const
{
    return _graphView;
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

void HVGraphLegendView::awake()
{
    HVBackgroundView::awake();
    if (!findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        return;
    _gridView = HVGraphMakeLegendGrid(this, this);
    _gridView->show();
}

void HVGraphLegendView::resizeEvent(QResizeEvent *event)
{
    HVBackgroundView::resizeEvent(event);
    // The grid grows with the panel in both directions.
    if (_gridView)
        _gridView->setGeometry(0, 0, width(), height());
}

void HVGraphLegendView::reloadData()
{
    if (_gridView)
        _gridView->reloadData();
}

bool HVGraphLegendView::isVisibleLegendLabel(const HVGraphLegendLabel &label) const
{
    if (!_graphView)
        return false;
    const auto row = _graphView->rowWithIdentifier(label.rowIdentifier);
    return row && row->hasData();
}

void HVGraphLegendView::configureModelDisplayDataSource(HVModelDisplayDataSource *)
{
    namespace support = HVGraphLegendViewSupport;
    HVGraphView *graphView = _graphView;
    HVLabelGridView *grid = _gridView;
    if (!graphView)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_graphView")));
    if (!grid)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_gridView")));
    if (!graphView || !grid)
        return;

    // Samples of the labelled rows.
    for (const auto &row : graphView->rows()) {
        const QString key = QStringLiteral("%1.%2").arg(QStringLiteral("HVGraphRow"), row->identifier());
        if (grid->rowWithIdentifier(key)) {
            HVTrace(QStringLiteral("%1 %2 %3")
                        .arg(QStringLiteral("key"))
                        .arg(QString::asprintf("%p", static_cast<const void *>(this)))
                        .arg(key));
            HVDebugBreak(QStringLiteral("#ensure failed for %1 == nil").arg(QStringLiteral("[gridView rowWithIdentifier:key]")));
        }
        if (!row->hasLabel() || !row->isVisible() || row->isOverlayRow())
            continue;
        const QString title = graphView->localizedStringForKey(row->labelTitle());
        auto *sample = new HVGraphRowLegendView;
        sample->setGraphRow(row);
        auto item = grid->makeRowWithIdentifier(key, title + QStringLiteral(":"), HVLabelGridLayoutLabelBeside);
        item->setContentView(sample);
        item->setContentViewType(HVModelDisplayOnOffSwitchType);
        grid->addRow(item);
        if (!row->labelToolTip().isEmpty())
            grid->setToolTip(row->labelToolTip(), key);
    }

    grid->addSpacerWithHeight(8);

    // Values.
    for (const HVGraphLegendLabel &label : graphView->legendLabels()) {
        if (!isVisibleLegendLabel(label))
            continue;
        const QString key = QStringLiteral("%1.%2").arg(label.rowIdentifier, label.name);
        const QString title = graphView->localizedStringForKey(label.name);
        grid->addRowWithIdentifier(key, title + QStringLiteral(":"), HVModelDisplayLabelType,
                                   HVLabelGridLayoutLabelBeside);
        if (label.formatter)
            grid->setFormatter(label.formatter, key);
        const QString toolTipKey = title + QStringLiteral("ToolTip");
        grid->setToolTip(graphView->hasLocalizedStringForKey(toolTipKey) ? graphView->localizedStringForKey(toolTipKey)
                                                                         : title,
                         key);

        double value = support::VoidValue;
        QString string = QStringLiteral("-");
        if (label.value) {
            value = *label.value;
        } else if (!label.string.isNull()) {
            string = label.string;
        } else if (const auto row = graphView->rowWithIdentifier(label.rowIdentifier)) {
            const QVariant objects = QVariant::fromValue(row->sortedDataPoints());
            HVGraphViewDelegate *delegate = graphView->delegate();
            if (label.keyPath.startsWith(QLatin1Char('@')) &&
                MRKitLegacy::hasDoubleValuesForKeyPath(objects, label.keyPath)) {
                value = MRKitLegacy::doubleValueOfValue(platform::valueForKeyPath(objects, label.keyPath));
            } else if (delegate && delegate->respondsToStringForSelectionRange()) {
                const auto answer =
                    delegate->graphViewStringForSelectionRange(graphView, HVFloatRange::floatRangeAll(), label.keyPath);
                string = answer ? *answer : QString();
            }
        }

        // NaN counts as no value, like the void value.
        if (std::isnan(value) || std::abs(value - support::VoidValue) < support::Tolerance)
            grid->setStringValue(string.isNull() ? QString(QLatin1String("")) : string, key);
        else if (label.formatter)
            grid->setDoubleValue(value, key);
        else
            // Rounded half away from zero first: printf alone would show 12.5 as 12.
            grid->setStringValue(QString::asprintf("%.0f", std::round(value)), key);
    }
}

void HVGraphLegendView::dispose()
{
    _graphView = nullptr;
    if (_gridView) {
        _gridView->dispose();
        _gridView->deleteLater();
    }
    _gridView = nullptr;
    HVBackgroundView::dispose();
}
