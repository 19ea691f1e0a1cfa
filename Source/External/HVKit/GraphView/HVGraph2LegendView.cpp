/*
 * Supplies what the kit's legend asks for about a graph view: label records, a swatch per row, the
 * visibility of a label and text from the delegate. Each answer is read afresh from the view
 * behind graphView(), and nothing is stored here. When that view is null or of another class, the
 * label list is empty, a label counts as hidden and no delegate is asked.
 */
#include "HVGraph2LegendView.h"

#include "HVGraph2Row.h"
#include "HVGraph2RowLegendView.h"
#include "HVGraph2View.h"
#include "HVGraph2ViewDelegate.h"

#include "HVDebug.h"
#include "HVGraphLabels.h"
#include "HVLabelGridView.h"
#include "HVViewStyle.h"
#include "Object+MRKitLegacy.h"

HVGraph2LegendView::HVGraph2LegendView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent)
    : HVGraphLegendView(frame, graphView, parent)
{
}

HVGraph2LegendView::~HVGraph2LegendView() = default;

HVGraph2View *HVGraph2LegendView::graphView() const
{
    return qobject_cast<HVGraph2View *>(chartView());
}

QString HVGraph2LegendView::viewClassName() const
{
    return QStringLiteral("HVGraph2LegendView");
}

void HVGraph2LegendView::styleGrid(HVLabelGridView *grid)
{
    // The diary's legend is framed on its top edge over a light grey.
    grid->setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    grid->setBorderWidth(0.75);
    grid->setBorderEdges(1);
    grid->setBackgroundColor(QColor::fromRgbF(0.91f, 0.91f, 0.91f, 1.0f));
}

void HVGraph2LegendView::setBackgroundColor(const QColor &color)
{
    (void)color;
    HVAssert(gridView());
}

bool HVGraph2LegendView::isVisibleLegendLabel(const HVGraphLegendLabel &label) const
{
    HVGraph2View *view = graphView();
    if (!view)
        return false;
    const auto row = view->rowWithIdentifier(label.rowIdentifier);
    // The test reads the row's data under the row identifier, not under the label's own key path,
    // so labels that share a row show and hide together.
    return row
           && MRKitLegacy::hasDoubleValuesForKeyPath(QVariant::fromValue(row->sortedDataPoints()), label.rowIdentifier);
}

HVGraphRowLegendView *HVGraph2LegendView::makeSampleView(const std::shared_ptr<HVGraphRow> &row) const
{
    auto *swatch = new HVGraph2RowLegendView;
    // Every row of the diary's graph view is one of its own.
    swatch->setGraphRow(std::static_pointer_cast<HVGraph2Row>(row));
    return swatch;
}

QList<HVGraphLegendLabel> HVGraph2LegendView::legendLabels() const
{
    HVGraph2View *view = graphView();
    if (!view)
        return {};
    QList<HVGraphLegendLabel> labels;
    for (const QVariantMap &entry : view->legendLabels()) {
        HVGraphLegendLabel label;
        label.name = entry.value(QStringLiteral("name")).toString();
        label.keyPath = entry.value(QStringLiteral("keyPath")).toString();
        label.rowIdentifier = entry.value(QStringLiteral("rowIdentifier")).toString();
        // A number wins over a text: an entry with both "value" and "string" fills only the
        // number, and one with neither leaves both fields at their defaults.
        if (entry.contains(QStringLiteral("value")))
            label.value = MRKitLegacy::doubleValueOfValue(entry.value(QStringLiteral("value")));
        else if (entry.contains(QStringLiteral("string")))
            label.string = entry.value(QStringLiteral("string")).toString();
        label.formatter = entry.value(QStringLiteral("formatter")).value<std::shared_ptr<platform::Formatter>>();
        labels.append(label);
    }
    return labels;
}

std::optional<QString> HVGraph2LegendView::delegateStringForLabel(const HVGraphLegendLabel &label,
                                                                  HVGraphRow &row) const
{
    HVGraph2View *view = graphView();
    HVGraph2ViewDelegate *delegate = view ? view->delegate() : nullptr;
    // No value here means that nobody was asked, which differs from a delegate that answers with
    // an empty text.
    if (!delegate)
        return std::nullopt;
    return delegate->graphViewStringForObjectsRange(view, row.sortedDataPoints(), label.keyPath);
}
