#include "HVGraphRowsView.h"

#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVGraphHiddenRows.h"
#include "HVGraphRow.h"
#include "HVGraphView.h"
#include "HVViewLayout.h"
#include "HVViewStyle.h"
#include "Menu+HVKitAdditions.h"
#include "UXGraphicsContext.h"
#include "UXLocalizer.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QAction>
#include <QMenu>
#include <QResizeEvent>

#include <algorithm>

namespace HVGraphRowsViewLayout {

constexpr double UndefinedValue = -9999999.999999;

} // namespace HVGraphRowsViewLayout

HVGraphRowsView::HVGraphRowsView(const QRectF &frame, HVGraphView *graphView, QWidget *parent)
    : HVBackgroundView(frame, parent), _graphView(graphView),
      _selectionTrackingStartValue(HVGraphRowsViewLayout::UndefinedValue)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrame(frame);
    updateContextMenu();
}

HVGraphRowsView::~HVGraphRowsView() = default;

HVGraphView *HVGraphRowsView::graphView() const
{
    return _graphView;
}

QString HVGraphRowsView::viewClassName() const
{
    return QStringLiteral("HVGraphRowsView");
}

void HVGraphRowsView::dispose()
{
    _graphView = nullptr;
    _hiliteRow.reset();
    _selectionTrackingStartValue = HVGraphRowsViewLayout::UndefinedValue;
    if (_trackingRectTag != 0) {
        setMouseTracking(false);
        _trackingRectTag = 0;
    }
    HVBackgroundView::dispose();
}

void HVGraphRowsView::reset()
{
    _selectionTrackingStartValue = HVGraphRowsViewLayout::UndefinedValue;
}

// ---- Layout ----

void HVGraphRowsView::updateLayout()
{
    HVGraphView *graphView = _graphView;
    if (!graphView)
        return;
    updateHiddenRows();
    updateContextMenu();

    const double scaleBand = (graphView->rowWithType(HVGraphRowTypeHorizontalScaleArithmetic) ||
                              graphView->rowWithType(HVGraphRowTypeHorizontalScaleData))
                                 ? ScaleBand
                                 : 0;
    const CGRect bounds = CGRectMake(0, 0, width(), height());
    qsizetype n = graphView->countOfLayoutRows();
    if (const auto selection = graphView->selectionRow())
        selection->setDrawRect(bounds);

    const double available = bounds.size.height - TopSpace - scaleBand;
    double remaining = available;
    double offset = 0;
    CGRect working = bounds;
    // The rows beyond the counted ones (rows that are not primary and have no base row) share
    // what is left instead of dividing by a count that has run out.
    const auto share = [&] { return n > 0 ? remaining / double(n) : remaining; };
    const auto countDown = [&] {
        if (n > 0)
            --n;
    };

    const QList<std::shared_ptr<HVGraphRow>> rows = graphView->rows();
    for (const auto &row : rows) {
        if (row->isDisposed() || !row->isVisible() || !row->hasData())
            continue;
        row->setNeedsDisplay();
        const int type = row->type();
        if (type == HVGraphRowTypeSelection || type == HVGraphRowTypeHorizontalGrid) {
            working = bounds;
        } else if (row->hasBaseRow()) {
            const auto base = row->baseRow();
            working = base ? base->drawRect() : CGRectZero;
        } else if (row->verticalExtendRule() == 4) {
            working = bounds;
        } else if (row->verticalAlignType() == 0) {
            const double rowShare = share();
            working = bounds;
            working.size.height = std::min(row->screenHeightForRect(bounds), rowShare);
            offset = rowShare;
            remaining -= rowShare;
            countDown();
        } else if (row->verticalAlignType() == 1) {
            working.origin.y = scaleBand + offset;
            const double rowHeight =
                row->verticalExtendRule() != 0 ? row->verticalExtendValue() * available : share();
            working.size.height = rowHeight;
            countDown();
            offset += rowHeight;
            remaining -= rowHeight;
        }
        row->setDrawRect(working);
    }

    if (_trackingRectTag == 0) {
        // Qt's mouse tracking stands for the tracking rectangle over the bounds.
        setMouseTracking(true);
        _trackingRectTag = 1;
    }
}

void HVGraphRowsView::updateLayer()
{
    HVGraphView *graphView = _graphView;
    if (!graphView)
        return;
    const QList<std::shared_ptr<HVGraphRow>> rows = graphView->rows();
    for (const auto &row : rows) {
        if (!row->usesLayer() || row->isDisposed() || !row->isVisible())
            continue;
        if (row->needsUpdateLayer()) {
            row->setContainer(this);
            row->updateLayer();
            // The new image replaces the old one on the next drawing.
            update();
        }
    }
}

void HVGraphRowsView::setFrame(const QRectF &frame)
{
    _frame = frame;
    HVViewLayout::setFrameOfView(this, CGRectMake(frame.x(), frame.y(), frame.width(), frame.height()));
}

void HVGraphRowsView::resizeEvent(QResizeEvent *event)
{
    HVBackgroundView::resizeEvent(event);
    const QSize oldSize = event->oldSize();
    const QSize newSize = event->size();
    if (!_graphView || oldSize.width() <= 0 || oldSize.height() <= 0 || oldSize == newSize)
        return;
    const CGSize factors = CGSizeMake(double(newSize.width()) / oldSize.width(),
                                      double(newSize.height()) / oldSize.height());
    const QList<std::shared_ptr<HVGraphRow>> rows = _graphView->rows();
    for (const auto &row : rows)
        if (!row->isDisposed())
            row->resizeWithScaleSize(factors);
    updateLayout();
    setNeedsDisplay();
}

void HVGraphRowsView::viewDidEndLiveResize()
{
    updateLayout();
    setNeedsDisplay();
}

void HVGraphRowsView::viewDidUpdateScrollTracking()
{
    if (!_graphView)
        return;
    _graphView->updateSelectionLabelContent();
    _graphView->setNeedsDisplay();
}

void HVGraphRowsView::drawRect(const QRectF &dirtyRect)
{
    HVBackgroundView::drawRect(dirtyRect);
    HVGraphView *graphView = _graphView;
    if (!graphView || graphView->rows().isEmpty())
        return;
    QPainter *painter = platform::GraphicsContext::current().painter;
    const auto context = UXGraphicsContext::graphicsContextInView(this);
    const CGRect dirty = CGRectMake(dirtyRect.x(), dirtyRect.y(), dirtyRect.width(), dirtyRect.height());
    const QList<std::shared_ptr<HVGraphRow>> rows = graphView->rows();
    for (const auto &row : rows) {
        if (row->isDisposed() || !row->isVisible())
            continue;
        row->setContainer(this);
        if (row->usesLayer()) {
            // A row whose image was invalidated since the last layer pass (its full compression
            // arrived, say) draws its new image now; drawing into an image of its own is
            // allowed during a paint. Until it has one, its old image shows.
            if (row->needsUpdateLayer())
                row->updateLayer();
            if (painter)
                row->drawLayerImageInContext(painter);
        } else {
            row->drawInRect(row->drawRect(), context.get());
        }
        if (row == _hiliteRow)
            row->drawHiliteInRect(dirty, context.get());
    }
}

// ---- Responder ----

bool HVGraphRowsView::becomeFirstResponder()
{
    _isFirstResponder = true;
    return true;
}

bool HVGraphRowsView::resignFirstResponder()
{
    _isFirstResponder = false;
    return true;
}

void HVGraphRowsView::focusInEvent(QFocusEvent *event)
{
    HVBackgroundView::focusInEvent(event);
    becomeFirstResponder();
}

void HVGraphRowsView::focusOutEvent(QFocusEvent *event)
{
    HVBackgroundView::focusOutEvent(event);
    // A popup (the context menu) takes the focus for a moment; the chart stays the responder.
    if (event->reason() != Qt::PopupFocusReason)
        resignFirstResponder();
}

// ---- Hidden rows ----

std::optional<QStringList> HVGraphRowsView::readHiddenRows() const
{
    if (!_graphView)
        return std::nullopt;
    return HVGraphHiddenRows::readHiddenRows(_graphView->autosaveName());
}

void HVGraphRowsView::writeHiddenRows()
{
    HVGraphView *graphView = _graphView;
    if (!graphView || HVGraphHiddenRows::defaultsKey(graphView->autosaveName()).isNull())
        return;
    QStringList hidden;
    for (const auto &row : graphView->rows()) {
        const QString identifier = row->identifier();
        // The selection row is hidden while nothing is selected, not by the user: storing it
        // would make "every row shows" look like a choice.
        if (row->type() == HVGraphRowTypeSelection)
            continue;
        if (!identifier.isEmpty() && !row->isVisible())
            hidden.append(identifier);
    }
    HVGraphHiddenRows::writeHiddenRows(graphView->autosaveName(), hidden);
}

void HVGraphRowsView::updateHiddenRows()
{
    HVGraphView *graphView = _graphView;
    if (!graphView || graphView->rows().isEmpty())
        return;
    if (!HVGraphHiddenRows::applyHiddenRows(graphView->rows(), readHiddenRows()))
        writeHiddenRows();
}

// ---- Context menu ----

QMenu *HVGraphRowsView::menu()
{
    if (!_menu) {
        auto *menu = new QMenu(this);
        menu->setTitle(UXLocalizer::sharedInstance().localizedStringForKey(QStringLiteral("select label"), QString(),
                                                                            nullptr));
        _menu = menu;
    }
    return _menu;
}

void HVGraphRowsView::updateContextMenu()
{
    HVGraphView *graphView = _graphView;
    if (!graphView || graphView->rows().isEmpty())
        return;
    const std::optional<QStringList> stored = readHiddenRows();
    QList<QAction *> items;
    const QList<std::shared_ptr<HVGraphRow>> rows = graphView->rows();
    QMenu *contextMenu = menu();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const auto &row = rows.at(index);
        if (!row->isOptional())
            continue;
        auto *item = new QAction(HVApplicationLocalizer::localize(row->labelTitle()), contextMenu);
        item->setData(QVariant::fromValue(qint64(index)));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item](bool checked) {
            // Qt has flipped the state already; the action decides by the state it had.
            item->setChecked(!checked);
            menuAction(item);
        });
        if (stored && !stored->isEmpty() && stored->contains(row->identifier()))
            row->setVisible(false);
        item->setChecked(row->isVisible());
        items.append(item);
    }
    if (items.isEmpty())
        return;
    // clear() also deletes the old items, which the menu owns.
    contextMenu->clear();
    HVKitAdditions::addItems(contextMenu, items);
}

void HVGraphRowsView::menuAction(QAction *item)
{
    HVGraphView *graphView = _graphView;
    if (!graphView || !item || graphView->rows().isEmpty())
        return;
    bool ok = false;
    const qint64 index = item->data().toLongLong(&ok);
    if (!ok || index < 0 || index >= graphView->rows().size())
        return;
    const auto row = graphView->rows().at(index);
    const bool wasOn = item->isChecked();
    row->setVisible(!wasOn);
    item->setChecked(!wasOn);
    writeHiddenRows();
    graphView->updateData();
    setNeedsDisplay();
}
