#include "HVGraph2LegendView.h"

#include "HVGraphLegendView.h"

#include "HVGraph2Row.h"
#include "HVGraph2RowLegendView.h"
#include "HVGraph2View.h"
#include "HVGraph2ViewDelegate.h"

#include "HVDebug.h"
#include "HVLabelGridView.h"
#include "HVTraceLog.h"
#include "HVViewStyle.h"
#include "Object+MRKitLegacy.h"

#include "Platform/Foundation/KeyValueCoding.h"

#include <QResizeEvent>

HVGraph2LegendView::HVGraph2LegendView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent)
    : UXBaseView(frame, parent), _graphView(graphView)
{
}

HVGraph2LegendView::~HVGraph2LegendView() = default;

HVGraph2View *HVGraph2LegendView::graphView() const
{
    return _graphView;
}

HVLabelGridView *HVGraph2LegendView::gridView() const
{
    return _gridView;
}

void HVGraph2LegendView::awake()
{
    if (!findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        return;
    // The diary's legend is framed on its top edge over a light grey.
    auto *grid = HVGraphMakeLegendGrid(this, this);
    grid->setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    grid->setBorderWidth(0.75);
    grid->setBorderEdges(1);
    grid->setBackgroundColor(QColor::fromRgbF(0.91f, 0.91f, 0.91f, 1.0f));
    grid->show();
    _gridView = grid;
}

void HVGraph2LegendView::resizeEvent(QResizeEvent *event)
{
    UXBaseView::resizeEvent(event);
    if (_gridView)
        _gridView->setGeometry(0, 0, width(), height());
}

void HVGraph2LegendView::reloadData()
{
    if (!HVAssert(_gridView))
        return;
    _gridView->reloadData();
}

void HVGraph2LegendView::setBackgroundColor(const QColor &color)
{
    (void)color;
    HVAssert(_gridView);
}

bool HVGraph2LegendView::isVisibleLegendLabel(const QVariantMap &label)
{
    if (!_graphView)
        return false;
    const QString identifier = label.value(QStringLiteral("rowIdentifier")).toString();
    const auto row = _graphView->rowWithIdentifier(identifier);
    return row && MRKitLegacy::hasDoubleValuesForKeyPath(QVariant::fromValue(row->sortedDataPoints()), identifier);
}

void HVGraph2LegendView::configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource)
{
    (void)dataSource;
    reloadLabelGridView(_gridView);
}

void HVGraph2LegendView::reloadLabelGridView(HVLabelGridView *grid)
{
    HVGraph2View *graphView = _graphView;
    if (!HVAssert(graphView) || !HVAssert(grid))
        return;

    for (const auto &row : graphView->rows()) {
        const QString key = QStringLiteral("%1.%2").arg(QStringLiteral("HVGraph2Row"), row->identifier());
        if (!row->hasLabel() || !row->isVisible() || row->isOverlayRow())
            continue;
        if (grid->rowWithIdentifier(key)) {
            HVTrace(QString::asprintf("%s %p ", Q_FUNC_INFO, static_cast<void *>(this)) + key);
            HVAssertNil(grid->rowWithIdentifier(key));
            continue;
        }
        auto *swatch = new HVGraph2RowLegendView;
        swatch->setGraphRow(row);
        auto item = grid->makeRowWithIdentifier(key, graphView->localizedStringForKey(row->labelTitle()) + u':',
                                                HVLabelGridLayoutLabelBeside);
        item->setContentView(swatch);
        item->setContentViewType(HVModelDisplayOnOffSwitchType);
        grid->addRow(item);
        if (!row->labelToolTip().isEmpty())
            grid->setToolTip(row->labelToolTip(), key);
    }

    grid->addSpacerWithHeight(8);

    HVGraph2ViewDelegate *delegate = graphView->delegate();
    for (const QVariantMap &label : graphView->legendLabels()) {
        if (!isVisibleLegendLabel(label))
            continue;
        const QString rowIdentifier = label.value(QStringLiteral("rowIdentifier")).toString();
        const QString name = label.value(QStringLiteral("name")).toString();
        const QString key = QStringLiteral("%1.%2").arg(rowIdentifier, name);
        if (grid->rowWithIdentifier(key)) {
            HVTrace(QStringLiteral("duplicate row"));
            continue;
        }
        const QString title = graphView->localizedStringForKey(name);
        grid->addRowWithIdentifier(key, title + u':', HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
        const auto formatter =
            label.value(QStringLiteral("formatter")).value<std::shared_ptr<platform::Formatter>>();
        if (formatter)
            grid->setFormatter(formatter, key);
        const QString toolTipKey = title + QStringLiteral("ToolTip");
        grid->setToolTip(graphView->hasLocalizedStringForKey(toolTipKey) ? graphView->localizedStringForKey(toolTipKey)
                                                                         : title,
                         key);

        double d = 0;
        QString s = QStringLiteral("-");
        if (label.contains(QStringLiteral("value"))) {
            d = MRKitLegacy::doubleValueOfValue(label.value(QStringLiteral("value")));
        } else if (label.contains(QStringLiteral("string"))) {
            s = label.value(QStringLiteral("string")).toString();
        } else if (const auto row = graphView->rowWithIdentifier(rowIdentifier)) {
            const QString keyPath = label.value(QStringLiteral("keyPath")).toString();
            const platform::ObjectList objects = row->sortedDataPoints();
            const QVariant list = QVariant::fromValue(objects);
            if (keyPath.startsWith(u'@') && MRKitLegacy::hasDoubleValuesForKeyPath(list, keyPath)) {
                d = MRKitLegacy::doubleValueOfValue(platform::valueForKeyPath(list, keyPath));
            } else {
                const std::optional<QString> answer =
                    delegate ? delegate->graphViewStringForObjectsRange(graphView, objects, keyPath) : std::nullopt;
                s = answer ? *answer : QStringLiteral("-");
            }
        }

        if (d == 0)
            grid->setStringValue(s.isNull() ? QStringLiteral("") : s, key);
        else if (formatter)
            grid->setDoubleValue(d, key);
        else
            // Rounded half away from zero: printf alone would show 12.5 as 12.
            grid->setStringValue(QString::asprintf("%.0f", std::round(d)), key);
    }
}

void HVGraph2LegendView::dispose()
{
    _graphView = nullptr;
    if (_gridView) {
        _gridView->dispose();
        _gridView->deleteLater();
    }
    _gridView = nullptr;
    UXBaseView::dispose();
}
