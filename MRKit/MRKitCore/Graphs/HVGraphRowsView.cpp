/*
 * Stacks a chart's rows inside the view, paints them, and keeps row visibility, the context menu
 * and the stored list of hidden rows in step. A layout settles visibility first, then rebuilds the
 * menu, then hands out the draw rectangles that painting uses later. A menu choice takes the other
 * way: it changes the row, stores the list and has the chart update its data. The rows belong to
 * the chart and are fetched anew for each pass. The chart is held by a guarded pointer that can
 * turn null, so the passes test it before using it.
 */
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

// Marks that no tracking start is held. It lies far outside the fractions of the chart width in
// which selections are measured, so it cannot be mistaken for one.
constexpr double UndefinedValue = -9999999.999999;

} // namespace HVGraphRowsViewLayout

HVGraphRowsView::HVGraphRowsView(const QRectF &frame, HVGraphChartView *chartView, QWidget *parent)
    : HVBackgroundView(frame, parent), _chartView(chartView),
      _selectionTrackingStartValue(HVGraphRowsViewLayout::UndefinedValue)
{
    // Strong focus takes both clicks and the Tab key. A plain widget accepts neither, and
    // focusInEvent() would then not make the chart the responder.
    setFocusPolicy(Qt::StrongFocus);
    // A virtual call inside a constructor runs this class's version, so a subclass's setFrame() is
    // not reached here.
    setFrame(frame);
    updateContextMenu();
}

HVGraphRowsView::~HVGraphRowsView() = default;

HVGraphChartView *HVGraphRowsView::chartView() const
{
    return _chartView;
}

HVGraphView *HVGraphRowsView::graphView() const
{
    // The cast gives null when no chart is left and also when the chart is of another class, so
    // callers have to test the result even while chartView() answers one.
    return qobject_cast<HVGraphView *>(_chartView.data());
}

QString HVGraphRowsView::viewClassName() const
{
    return QStringLiteral("HVGraphRowsView");
}

void HVGraphRowsView::dispose()
{
    // With the chart gone, later layout, layer and menu calls return early instead of reaching
    // rows that are being torn down.
    _chartView = nullptr;
    _hiliteRow.reset();
    _selectionTrackingStartValue = HVGraphRowsViewLayout::UndefinedValue;
    // The tag is nonzero only after a layout has switched mouse tracking on, so a second dispose()
    // leaves the widget's tracking alone.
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

void HVGraphRowsView::layoutSelectionRow(const CGRect &bounds)
{
    HVGraphView *kitView = graphView();
    if (!kitView)
        return;
    if (const auto selection = kitView->selectionRow())
        selection->setDrawRect(bounds);
}

void HVGraphRowsView::updateLayout()
{
    HVGraphChartView *chart = _chartView;
    if (!chart)
        return;
    // Visibility has to be settled before the loop below, which skips hidden rows, and before the
    // menu reads its check marks from the rows.
    updateHiddenRows();
    updateContextMenu();

    const QList<std::shared_ptr<HVGraphRow>> rows = chart->chartRows();
    const double scaleBand = (chart->chartRowWithType(HVGraphRowTypeHorizontalScaleArithmetic) ||
                              chart->chartRowWithType(HVGraphRowTypeHorizontalScaleData))
                                 ? ScaleBand
                                 : 0;
    const CGRect bounds = CGRectMake(0, 0, width(), height());
    qsizetype n = chart->countOfLayoutRows();
    layoutSelectionRow(bounds);

    // For a view 400 high with a scale, 400 - 10 - 30 leaves 360. Two fitting range rows get 360 /
    // 2 = 180 and then 180 / 1 = 180, at y 30 and y 210, and end at 390, below the top space.
    const double available = bounds.size.height - TopSpace - scaleBand;
    double remaining = available;
    double offset = 0;
    // Kept across the loop: the range case sets just y and height and takes x and width from the
    // row before it, so the order of the rows matters.
    CGRect working = bounds;
    // The rows beyond the counted ones (rows that are not primary and have no base row) share
    // what is left instead of dividing by a count that has run out.
    const auto share = [&] { return n > 0 ? remaining / double(n) : remaining; };
    const auto countDown = [&] {
        if (n > 0)
            --n;
    };

    for (const auto &row : rows) {
        if (row->isDisposed() || !row->isVisible() || !row->hasData())
            continue;
        row->setNeedsDisplay();
        const int type = row->type();
        if (type == HVGraphRowTypeSelection || type == HVGraphRowTypeHorizontalGrid) {
            working = bounds;
        } else if (row->hasBaseRow()) {
            // The base row has to come earlier in the list. Otherwise this row gets the rectangle
            // its base had after the previous layout.
            const auto base = row->baseRow();
            working = base ? base->drawRect() : CGRectZero;
        } else if (row->verticalExtendRule() == HVGraphVerticalExtentFullHeight) {
            working = bounds;
        } else if (row->verticalAlignType() == HVGraphVerticalAlignMinimum) {
            // The row uses up a whole share even when it is drawn lower than that. As the first of
            // three rows in 360 it reserves 120; if it needs 50 it is drawn 50 high from the
            // bottom edge, and a range row after it starts at 30 + 120 = 150.
            const double rowShare = share();
            working = bounds;
            working.size.height = std::min(row->screenHeightForRect(bounds), rowShare);
            offset = rowShare;
            remaining -= rowShare;
            countDown();
        } else if (row->verticalAlignType() == HVGraphVerticalAlignRange) {
            working.origin.y = scaleBand + offset;
            // A fixed extent is a fraction of the whole available height, not of what remains:
            // 0.25 of 360 gives 90 and leaves 270 for the rows after it.
            const double rowHeight =
                row->verticalExtendRule() != HVGraphVerticalExtentFit ? row->verticalExtendValue() * available : share();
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
    HVGraphChartView *chart = _chartView;
    if (!chart)
        return;
    const QList<std::shared_ptr<HVGraphRow>> rows = chart->chartRows();
    for (const auto &row : rows) {
        if (!row->usesLayer() || row->isDisposed() || !row->isVisible())
            continue;
        // Qt merges repeated update() requests, so several rows with new images still cost one
        // paint.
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
    // Stored before the widget moves, because a size change can bring resizeEvent() at once, and
    // kept as a QRectF because a widget's own geometry holds whole numbers.
    _frame = frame;
    HVViewLayout::setFrameOfView(this, CGRectMake(frame.x(), frame.y(), frame.width(), frame.height()));
}

void HVGraphRowsView::resizeEvent(QResizeEvent *event)
{
    HVBackgroundView::resizeEvent(event);
    const QSize oldSize = event->oldSize();
    const QSize newSize = event->size();
    // A widget's first resize event carries an invalid old size of -1 by -1, which gives no usable
    // factor; a zero side would divide by zero.
    if (!_chartView || oldSize.width() <= 0 || oldSize.height() <= 0 || oldSize == newSize)
        return;
    // Growing from 400 by 200 to 600 by 200 gives the factors 1.5 and 1.
    const CGSize factors = CGSizeMake(double(newSize.width()) / oldSize.width(),
                                      double(newSize.height()) / oldSize.height());
    const QList<std::shared_ptr<HVGraphRow>> rows = _chartView->chartRows();
    // Hidden rows are scaled too, because the layout that follows passes over them and would not
    // make up for the change.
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
    if (!_chartView)
        return;
    _chartView->updateSelectionLabelContent();
    _chartView->setNeedsDisplay();
}

void HVGraphRowsView::drawRect(const QRectF &dirtyRect)
{
    HVBackgroundView::drawRect(dirtyRect);
    HVGraphChartView *chart = _chartView;
    const QList<std::shared_ptr<HVGraphRow>> rows = chart ? chart->chartRows() : QList<std::shared_ptr<HVGraphRow>>();
    if (rows.isEmpty())
        return;
    QPainter *painter = platform::GraphicsContext::current().painter;
    // Held for the whole loop, since the rows receive only the bare pointer.
    const auto context = UXGraphicsContext::graphicsContextInView(this);
    const CGRect dirty = CGRectMake(dirtyRect.x(), dirtyRect.y(), dirtyRect.width(), dirtyRect.height());
    // List order is painting order, so a later row covers an earlier one.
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
            // The row gets its full draw rectangle, however small the dirty part is; the highlight
            // below gets the dirty part.
            row->drawInRect(row->drawRect(), context.get());
        }
        // Painted straight after its own row, so rows later in the list can cover the highlight.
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
    if (!_chartView)
        return std::nullopt;
    return HVGraphHiddenRows::readHiddenRows(_chartView->autosaveName(), _chartView->hiddenRowsFamily());
}

void HVGraphRowsView::writeHiddenRows()
{
    HVGraphChartView *chart = _chartView;
    if (!chart)
        return;
    // With every row shown an empty list is stored: with none stored, the next layout would hide
    // a row that starts hidden again at once, and the user could never keep it shown.
    QStringList hidden;
    for (const auto &row : chart->chartRows()) {
        // The stored list names rows by identifier, so a row without one cannot be remembered as
        // hidden.
        if (!row->identifier().isEmpty() && row->isHiddenByUser())
            hidden.append(row->identifier());
    }
    HVGraphHiddenRows::writeHiddenRows(chart->autosaveName(), hidden, chart->hiddenRowsFamily());
}

void HVGraphRowsView::updateHiddenRows()
{
    HVGraphChartView *chart = _chartView;
    const QList<std::shared_ptr<HVGraphRow>> rows = chart ? chart->chartRows() : QList<std::shared_ptr<HVGraphRow>>();
    if (rows.isEmpty())
        return;
    // A false answer makes the rows' present state the stored one, so the next layout has a list
    // to read.
    if (!HVGraphHiddenRows::applyHiddenRows(rows, readHiddenRows()))
        writeHiddenRows();
}

// ---- Context menu ----

QMenu *HVGraphRowsView::menu()
{
    // The same menu is reused and only its items change. The guarded pointer turns null if the
    // menu is destroyed, and the next call then makes a new one.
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
    HVGraphChartView *chart = _chartView;
    const QList<std::shared_ptr<HVGraphRow>> rows = chart ? chart->chartRows() : QList<std::shared_ptr<HVGraphRow>>();
    if (rows.isEmpty())
        return;
    const std::optional<QStringList> stored = readHiddenRows();
    QList<QAction *> items;
    QMenu *contextMenu = menu();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const auto &row = rows.at(index);
        if (!row->isOptional())
            continue;
        // The new item is a child of the menu but not yet in its action list, so the clear()
        // further down deletes the old items and spares this one.
        auto *item = new QAction(HVApplicationLocalizer::localize(row->labelTitle()), contextMenu);
        // The index counts all rows, not just the optional ones: if rows 1 and 3 of four are
        // optional, the items carry 1 and 3. It fits the list as it is now, so the menu has to be
        // rebuilt when the rows change.
        item->setData(QVariant::fromValue(qint64(index)));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item](bool checked) {
            // Qt has flipped the state already; the action decides by the state it had.
            item->setChecked(!checked);
            menuAction(item);
        });
        // Hiding comes before the check mark is set, so the mark shows the state that results.
        if (stored && !stored->isEmpty() && stored->contains(row->identifier()))
            row->setVisible(false);
        item->setChecked(row->isVisible());
        items.append(item);
    }
    // clear() also deletes the old items, which the menu owns; without optional rows the menu
    // is left empty rather than offering the rows of earlier data.
    contextMenu->clear();
    HVKitAdditions::addItems(contextMenu, items);
}

void HVGraphRowsView::menuAction(QAction *item)
{
    HVGraphChartView *chart = _chartView;
    if (!chart || !item)
        return;
    const QList<std::shared_ptr<HVGraphRow>> rows = chart->chartRows();
    bool ok = false;
    // An item without a number in its data fails the conversion, and an index from a longer,
    // earlier list fails the range test; both leave the rows untouched.
    const qint64 index = item->data().toLongLong(&ok);
    if (!ok || index < 0 || index >= rows.size())
        return;
    const auto row = rows.at(index);
    // Expects the state from before the click, which is why the triggered handler first undoes
    // Qt's own flip. Called with the flipped state, the row would keep its old visibility.
    const bool wasOn = item->isChecked();
    row->setVisible(!wasOn);
    item->setChecked(!wasOn);
    // Stored before the chart updates: a layout during the update applies the stored list, and the
    // old list would undo the choice.
    writeHiddenRows();
    chart->updateData();
    setNeedsDisplay();
}
