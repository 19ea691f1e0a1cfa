/*
 * Holds the diary graph together: its rows, its label lists and the three subviews for rows,
 * legend and selection text. Adding rows and labels only fills lists; the subviews are made later
 * by updateData, which a paint queues while the data is marked as stale. The selection is kept in
 * a row of its own under a reserved identifier. setSelectionRange carries a choice made in the
 * graph out to the binding and the delegate, while updateForSelection brings the bound objects
 * back into that row. dispose takes rows, labels and delegate away before the base ends its own
 * work.
 */
#include "HVGraph2View.h"

#include "HVGraph2LegendView.h"
#include "HVGraph2Row.h"
#include "HVGraph2RowOwner.h"
#include "HVGraph2RowsView.h"
#include "HVGraph2Scale.h"
#include "HVGraph2SelectionLabelView.h"
#include "HVGraph2ViewDelegate.h"

#include "BezierPath+HVKitAdditions.h"

#include "HVGeometry.h"
#include "HVDebug.h"
#include "HVLabelGridView.h"
#include "HVTaskQueue.h"
#include "HVViewLayout.h"
#include "HVViewStyle.h"

#include "Platform/Foundation/KeyValueBinding.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

// selectionRow() makes and finds its row under this identifier, so another row added with it would
// be taken for the selection.
const QString HVGraph2View::SelectionRowIdentifier = QStringLiteral("selection");

namespace HVGraph2ViewSupport {

// A label dictionary of the keys and values in order; the first nil value ends it.
QVariantMap labelDictionary(const QList<std::pair<QString, QVariant>> &entries)
{
    QVariantMap label;
    for (const auto &[key, value] : entries) {
        // A null QString still makes a valid QVariant, so isValid() alone would let it through.
        // Since the loop stops here, the order of entries matters: with name, a nil keyPath and
        // rowIdentifier, only the name is kept.
        if (!value.isValid() || (value.metaType() == QMetaType::fromType<QString>() && value.toString().isNull()))
            break;
        label.insert(key, value);
    }
    return label;
}

QVariant formatterValue(const std::shared_ptr<platform::Formatter> &formatter)
{
    // A null shared pointer wrapped in a QVariant would count as valid; the invalid QVariant makes
    // labelDictionary leave the formatter out.
    return formatter ? QVariant::fromValue(formatter) : QVariant();
}

} // namespace HVGraph2ViewSupport

HVGraph2View::HVGraph2View(QWidget *parent)
    : HVGraphChartView(parent)
    , _rowOwner(std::make_unique<HVGraph2RowOwner>(this))
{
    setup();
}

HVGraph2View::HVGraph2View(const QRectF &frame, QWidget *parent)
    : HVGraphChartView(frame, parent)
    , _rowOwner(std::make_unique<HVGraph2RowOwner>(this))
{
    setup();
}

HVGraph2View::~HVGraph2View()
{
    // Runs in this destructor because dispose() uses the row list, the labels and the subviews,
    // and the members of this class are destroyed right after the body.
    if (!isDisposed())
        dispose();
}

void HVGraph2View::setup()
{
    initializeLocalizedStrings();
    _selectionLabels.reserve(5);
    _legendLabels.reserve(5);
    // No subview is made during construction; this mark lets the first paint queue updateData.
    setNeedsUpdateData(true);
    // window() answers the view itself when it has no parent, so such a view does not take the
    // focus.
    if (window() && window() != this)
        setFocus();
}

HVGraph2ViewDelegate *HVGraph2View::delegate() const
{
    // The cast is unchecked. It holds as long as the chart delegate is set through setDelegate,
    // which takes the diary's type.
    return static_cast<HVGraph2ViewDelegate *>(chartDelegate());
}

void HVGraph2View::setDelegate(HVGraph2ViewDelegate *delegate)
{
    setChartDelegate(delegate);
}

// ---- Rows ----

HVGraphRowOwner *HVGraph2View::rowOwner() const
{
    return _rowOwner.get();
}

void HVGraph2View::addRow(const std::shared_ptr<HVGraph2Row> &row)
{
    if (!HVAssertNotNil(row))
        return;
    // A base row must already be in the graph, looked up by its identifier. Otherwise the failure
    // is reported and the row is not added, so bases have to be added before the rows that rest on
    // them.
    if (const auto base = row->baseRow()) {
        if (!rowWithIdentifier(base->identifier())) {
            hvdebug::fail(HV_CHECK_SITE(true), "missing base row");
            return;
        }
    }
    appendChartRow(row);
    row->setOwner(this);
}

std::shared_ptr<HVGraph2Row> HVGraph2View::makeRowWithType(int type, const QString &identifier)
{
    // Only makes the row; it joins the graph through addRow.
    return withBlackPrimaryColor(HVGraph2Row::graphRowWithType(type, identifier));
}

void HVGraph2View::addScale(int type, const std::shared_ptr<HVGraph2Row> &baseRow,
                            const std::shared_ptr<platform::Formatter> &formatter)
{
    if (!HVAssertNotNil(baseRow) || !HVAssertNotNil(formatter))
        return;
    const QString identifier = scaleIdentifierForType(type, QStringLiteral("HVGraph2HorizontalScaleData"),
                                                      QStringLiteral("HVGraph2HorizontalScaleArithmetic"));
    HVAssert(!identifier.isNull());
    auto scale = withBlackPrimaryColor(HVGraph2Scale::graphScaleWithType(type, identifier));
    // Set before addRow, which checks the base row: a scale whose base is not in the graph is
    // turned away there.
    scale->setBaseRow(baseRow);
    scale->setLabelFormatter(formatter);
    addRow(scale);
}

void HVGraph2View::removeRow(const std::shared_ptr<HVGraph2Row> &row)
{
    if (!row)
        return;
    disposeOfRemovedRow(*row);
    // Others may still share the row after its removal, so it must not keep pointing at this
    // graph.
    row->setOwner(nullptr);
    removeChartRow(row);
}

void HVGraph2View::removeAllRows()
{
    // The strip is cleared while the selection labels still exist, because with an empty label
    // list updateSelectionLabelContentForRange returns at once. The direct setStringValue clears
    // the text also when there were no labels from the start.
    if (_selectionLabelView) {
        _selectionLabelView->updateSelectionLabelContentForRange({});
        _selectionLabelView->setStringValue(QStringLiteral(""));
    }
    removeAllSelectionLabels();
    // Taken from the end: addRow lets a row in only after its base, so dependent rows go before
    // the rows they rest on.
    while (!chartRows().isEmpty())
        removeRow(std::static_pointer_cast<HVGraph2Row>(chartRows().last()));
    if (_rowsLegendView && _rowsLegendView->gridView())
        _rowsLegendView->reloadData();
}

QList<std::shared_ptr<HVGraph2Row>> HVGraph2View::rows() const
{
    // Only the diary's rows are added to this view.
    QList<std::shared_ptr<HVGraph2Row>> rows;
    rows.reserve(chartRows().size());
    for (const auto &row : chartRows())
        rows.append(std::static_pointer_cast<HVGraph2Row>(row));
    return rows;
}

std::shared_ptr<HVGraph2Row> HVGraph2View::rowWithType(int type) const
{
    return std::static_pointer_cast<HVGraph2Row>(chartRowWithType(type));
}

std::shared_ptr<HVGraph2Row> HVGraph2View::rowWithIdentifier(const QString &identifier) const
{
    return std::static_pointer_cast<HVGraph2Row>(chartRowWithIdentifier(identifier));
}

QString HVGraph2View::hiddenRowsFamily() const
{
    return QStringLiteral("HVGraph2View");
}

// Makes the selection row on first use. Methods that only ask about the selection use
// rowWithIdentifier instead, so that a question does not add a row.
std::shared_ptr<HVGraph2Row> HVGraph2View::selectionRow()
{
    // The new row needs a first row as its base and the size of the rows view; without either
    // there is no selection row yet.
    if (chartRows().isEmpty() || !rowsView())
        return nullptr;
    if (auto row = rowWithIdentifier(SelectionRowIdentifier))
        return row;
    auto row = makeRowWithType(HVGraph2RowTypeSelection, SelectionRowIdentifier);
    row->setBaseRow(std::static_pointer_cast<HVGraph2Row>(chartRows().first()));
    setUpSelectionRow(*row, viewStyle()->alternateSelectedControlColor(), rowsView()->size());
    addRow(row);
    // A row that joins after the others were loaded has missed the pass in reloadData(), so it is
    // loaded here.
    row->reloadData(true);
    return row;
}

// ---- Labels ----

void HVGraph2View::addSelectionLabel(const QString &name, const QString &keyPath, const QString &rowIdentifier,
                                     const std::shared_ptr<platform::Formatter> &formatter, bool appliesForRanges)
{
    // The formatter stands last, so a missing one costs no other entry. Labels are appended
    // without a look for duplicates: the same label added twice is shown twice.
    _selectionLabels.append(HVGraph2ViewSupport::labelDictionary({{QStringLiteral("name"), name},
                                                                  {QStringLiteral("keyPath"), keyPath},
                                                                  {QStringLiteral("rowIdentifier"), rowIdentifier},
                                                                  {QStringLiteral("appliesForRange"), appliesForRanges},
                                                                  {QStringLiteral("formatter"),
                                                                   HVGraph2ViewSupport::formatterValue(formatter)}}));
}

void HVGraph2View::addLegendLabelWithKeyPath(const QString &name, const QString &keyPath, const QString &rowIdentifier,
                                             const std::shared_ptr<platform::Formatter> &formatter)
{
    _legendLabels.append(HVGraph2ViewSupport::labelDictionary(
        {{QStringLiteral("name"), name},
         {QStringLiteral("keyPath"), keyPath},
         {QStringLiteral("rowIdentifier"), rowIdentifier},
         {QStringLiteral("formatter"), HVGraph2ViewSupport::formatterValue(formatter)}}));
}

void HVGraph2View::addLegendLabelWithValue(const QString &name, const QVariant &value, const QString &rowIdentifier,
                                           const std::shared_ptr<platform::Formatter> &formatter)
{
    // A nil value ends the dictionary right after the name, which then also lacks its row
    // identifier.
    _legendLabels.append(HVGraph2ViewSupport::labelDictionary(
        {{QStringLiteral("name"), name},
         {QStringLiteral("value"), value},
         {QStringLiteral("rowIdentifier"), rowIdentifier},
         {QStringLiteral("formatter"), HVGraph2ViewSupport::formatterValue(formatter)}}));
}

void HVGraph2View::addLegendLabelWithString(const QString &name, const QString &string, const QString &rowIdentifier)
{
    _legendLabels.append(HVGraph2ViewSupport::labelDictionary({{QStringLiteral("name"), name},
                                                               {QStringLiteral("string"), string},
                                                               {QStringLiteral("rowIdentifier"), rowIdentifier}}));
}

void HVGraph2View::removeLabelsForRowWithidentifier(const QString &identifier)
{
    // Compares the stored row identifier, for both lists alike. The subviews are not refreshed
    // here and keep their text until they are next updated.
    const auto belongs = [&identifier](const QVariantMap &label) {
        return label.value(QStringLiteral("rowIdentifier")).toString() == identifier;
    };
    _legendLabels.removeIf(belongs);
    _selectionLabels.removeIf(belongs);
}

void HVGraph2View::removeAllSelectionLabels()
{
    _selectionLabels.clear();
}

// ---- Data ----

void HVGraph2View::reloadData()
{
    setNeedsUpdateData(true);
    flush();
    updateForEmptyView();
    for (const auto &row : chartRows())
        row->reloadData(true);
    // Follows the reload of the rows, since the text is built from the selection row and the
    // values behind it.
    updateSelectionLabelContent();
    setNeedsDisplay();
    // Before the first updateData there is no rows view to lay out.
    if (rowsView())
        rowsView()->updateLayout();
}

// The order matters. The rows view comes first, because selectionRow() answers nothing without it;
// the selection is then taken from the binding; the strip comes last and fills itself from that
// selection when it is made. The mark is cleared at the end, when the subviews exist.
void HVGraph2View::updateData()
{
    updateForRows();
    updateForRowsLegend();
    updateForSelection();
    updateForSelectionLabel();
    setNeedsUpdateData(false);
}

void HVGraph2View::dispose()
{
    // A second call does nothing, so the view may be disposed of by hand before its destructor
    // runs.
    if (isDisposed())
        return;
    // Queued work for this view is dropped first, so that none of it is left to run against a
    // graph without rows.
    HVTaskQueue::defaultMainQueue()->removeTarget(face().get());
    removeAllRows();
    setChartDelegate(nullptr);
    resetChartSettings();
    // The base's dispose ends the view's observations and queued work, which the kit's views
    // all rely on; the bindings were ended by the owner before.
    HVGraphChartView::dispose();
}

// ---- Selection ----

platform::ObjectList HVGraph2View::selectionRange()
{
    // Looks the row up without making it; no row means an empty range.
    const auto row = rowWithIdentifier(SelectionRowIdentifier);
    return row ? row->selectionRange() : platform::ObjectList();
}

// Takes the ends of the range, both the same object for a single selection. The row is updated
// first, and the strip, the binding and the delegate are then served from what the row holds.
// Without a selection row the delegate is still told, with an empty list.
void HVGraph2View::setSelectionRange(const platform::ObjectList &range)
{
    const auto row = selectionRow();
    if (row) {
        row->setSelectionRange(range);
        row->invalidateDisplay();
    }
    if (_selectionLabelView) {
        _selectionLabelView->updateSelectionLabelContentForRange(row ? row->selectionRange() : platform::ObjectList());
        // The pointer of the strip follows the selection also when it shows no labels.
        _selectionLabelView->invalidateDisplay();
        _selectionLabelView->update();
    }
    // The objects of the whole range, not just its two ends, go to the binding and the delegate.
    const platform::ObjectList selected = row ? row->dataObjectsForSelectionRange() : platform::ObjectList();
    // The binding is written before the delegate is called, so a delegate that reads the bound
    // value finds the new selection.
    pushSelectedObjects(selected);
    if (delegate())
        delegate()->graphViewDidSelectRange(this, selected);
    setNeedsDisplay();
}

void HVGraph2View::pushSelectedObjects(const platform::ObjectList &objects)
{
    // Without such a binding nothing is written, and the delegate is the one way out for the
    // selection.
    if (infoForBinding(SelectedObjectsBinding))
        setValueForBinding(QVariant::fromValue(objects), SelectedObjectsBinding);
}

bool HVGraph2View::hasSelection()
{
    const auto row = rowWithIdentifier(SelectionRowIdentifier);
    return row && row->hasSelection();
}

bool HVGraph2View::hasSingleSelection()
{
    const auto row = rowWithIdentifier(SelectionRowIdentifier);
    return row && row->hasSelection() && row->hasSingleSelection();
}

CGPoint HVGraph2View::screenPointForSelection()
{
    const auto row = rowWithIdentifier(SelectionRowIdentifier);
    const platform::ObjectList range = row ? row->selectionRange() : platform::ObjectList();
    if (range.isEmpty())
        return CGPointNotFound;
    const double first = row->screenPointForDataObject(range.at(0)).x;
    // A range is pointed at midway between its ends: ends at x 100 and 180 give 140.
    const double x = range.size() > 1 ? (first + row->screenPointForDataObject(range.at(1)).x) / 2 : first;
    // Only x carries a position. The y stays the not-found marker even when a selection exists, so
    // callers must not use it.
    return {x, CGPointNotFound.y};
}

CGPoint HVGraph2View::windowPointForSelection()
{
    const CGPoint point = screenPointForSelection();
    // Without a rows view there is nothing to map from, and the point goes back as it is.
    if (point == CGPointNotFound || !rowsView())
        return point;
    const QPointF inWindow = rowsView()->mapTo(window(), QPointF(point.x, 0));
    return {inWindow.x(), point.y};
}

void HVGraph2View::selectAll(const platform::ObjectPtr &sender)
{
    (void)sender;
    // Hands all data points to the binding and the delegate but leaves the selection row alone;
    // updateForSelection sets that row from the binding.
    const platform::ObjectList all = dataPointsAsArray();
    pushSelectedObjects(all);
    if (delegate())
        delegate()->graphViewDidSelectRange(this, all);
}

void HVGraph2View::deleteBackward(const platform::ObjectPtr &sender)
{
    (void)sender;
    // Deleting is left to the delegate; the graph removes nothing itself and does nothing without
    // one.
    if (delegate())
        delegate()->graphViewDeleteSelection(this, nullptr);
}

void HVGraph2View::updateForSelection()
{
    const auto row = selectionRow();
    if (!row)
        return;
    // The opposite direction to setSelectionRange: the bound objects set the row. Neither the
    // binding is written nor the delegate called, so an outside change is not sent back out.
    const QVariant selected = valueForBinding(SelectedObjectsBinding);
    row->updateSelectionWithSelectedDataObjects(platform::objectListFromVariant<platform::Object>(selected));
    updateSelectionLabelContent();
    row->invalidateDisplay();
    setNeedsDisplay();
}

void HVGraph2View::updateSelectionLabelContent()
{
    if (!_selectionLabelView)
        return;
    // Without data the text is cleared even if the selection row still holds a range.
    if (hasData()) {
        const auto row = rowWithIdentifier(SelectionRowIdentifier);
        _selectionLabelView->updateSelectionLabelContentForRange(row ? row->selectionRange() : platform::ObjectList());
    } else {
        _selectionLabelView->setStringValue(QString());
    }
}

bool HVGraph2View::isGraphFirstResponder() const
{
    // The rows view is a widget of its own, so the focus may lie there while the graph as a whole
    // is in use.
    return isFirstResponder() || hasFocus() || (rowsView() && rowsView()->hasFocus());
}

// ---- Layout ----

void HVGraph2View::updateForRows()
{
    const CGRect frame = rectForRowsView();
    // Made once; later calls only move it to the current rectangle.
    if (!rowsView()) {
        auto *rows = new HVGraph2RowsView(QRectF(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height),
                                          this, contentSuperView());
        rows->show();
        setChartRowsView(rows);
    }
    rowsView()->setFrame(QRectF(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height));
    if (!sortedDataPoints().isEmpty())
        rowsView()->updateLayout();
}

void HVGraph2View::updateForRowsLegend()
{
    if (!_rowsLegendView) {
        const CGRect frame = rectForRowsLegend();
        _rowsLegendView = new HVGraph2LegendView(QRectF(frame.origin.x, frame.origin.y, frame.size.width,
                                                        frame.size.height),
                                                 this, contentSuperView());
        setSubviewFrame(_rowsLegendView, frame);
        _rowsLegendView->awake();
        _rowsLegendView->setBackgroundColor(Qt::white);
        _rowsLegendView->show();
    }
    _rowsLegendView->reloadData();
    // Other rows may need another height: the pane that holds the view makes room for them.
    updateGeometry();
    // The message of an empty graph may have been placed before the legend came: it moves into
    // the room the legend leaves.
    layoutEmptyDataMessageView();
}

void HVGraph2View::updateForSelectionLabel()
{
    // Made once. Later changes of frame come from resizeEvent, later changes of text from the
    // selection methods.
    if (_selectionLabelView)
        return;
    const CGRect frame = rectForSelectionLabelView();
    _selectionLabelView = new HVGraph2SelectionLabelView(
        QRectF(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height), this, contentSuperView());
    setSubviewFrame(_selectionLabelView, frame);
    _selectionLabelView->setBackgroundColor(gradientBackgroundColor());
    _selectionLabelView->show();
    // The strip lies under the rows view, which overlaps its top.
    _selectionLabelView->lower();
    // The selection may have been set before the strip existed, so it is filled at once.
    updateSelectionLabelContent();
}

CGRect HVGraph2View::rectForEmptyDataMessage() const
{
    // The message may be wider than that room: it then reaches over the legend.
    CGRect free = rectForChartBounds();
    // A visible legend takes LegendWidth off the right. Bounds no wider than that stay whole, as
    // the width would otherwise fall to 0 or below.
    if (_rowsLegendView && !_rowsLegendView->isHidden() && free.size.width > LegendWidth)
        free.size.width -= LegendWidth;
    return free;
}

QSize HVGraph2View::minimumSizeHint() const
{
    // Raises the height alone; the 0 leaves the base's width as it is.
    QSize size = HVGraphChartView::minimumSizeHint().expandedTo(QSize(0, MinimumChartHeight));
    // The legend runs the view's full height at its right.
    if (_rowsLegendView && !_rowsLegendView->isHidden() && _rowsLegendView->gridView())
        size.setHeight(std::max(size.height(), _rowsLegendView->gridView()->sizeHint().height()));
    return size;
}

void HVGraph2View::resizeEvent(QResizeEvent *event)
{
    HVGraphChartView::resizeEvent(event);
    // What the platform's autoresizing did: the rows view follows the new rectangle, the legend
    // keeps its width at the right, the strip keeps its height at the bottom.
    if (rowsView()) {
        const CGRect frame = rectForRowsView();
        rowsView()->setFrame(QRectF(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height));
    }
    if (_rowsLegendView)
        setSubviewFrame(_rowsLegendView, rectForRowsLegend());
    if (_selectionLabelView)
        setSubviewFrame(_selectionLabelView, rectForSelectionLabelView());
    // Comes last, when the legend has its new frame.
    layoutEmptyDataMessageView();
}

HVGraph2RowsView *HVGraph2View::rowsView() const
{
    // Only the diary's rows view is made for this view.
    return static_cast<HVGraph2RowsView *>(chartRowsView());
}

HVGraph2LegendView *HVGraph2View::rowsLegendView() const
{
    return _rowsLegendView;
}

HVGraph2SelectionLabelView *HVGraph2View::selectionLabelView() const
{
    return _selectionLabelView;
}

// ---- Drawing ----

void HVGraph2View::drawRect(const QRectF &dirtyRect)
{
    (void)dirtyRect;
    // Painting goes through the current graphics context; outside a paint there is no painter and
    // nothing to do.
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    // White covers the whole view first; the gradient then fills just the chart's background, and
    // only when there is data.
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (gradientBackgroundColor().isValid() && hasData()) {
        const CGRect chart = rectForChartBackground();
        QPainterPath path;
        path.addRect(QRectF(chart.origin.x, chart.origin.y, chart.size.width, chart.size.height));
        HVKitAdditions::fillRectUsingLinearGradientWithStartColor(path, Qt::white, gradientBackgroundColor());
    }
    if (needsUpdateData()) {
        // Subviews cannot be made while the view paints: the update runs at once after it.
        QPointer<HVGraph2View> guard(this);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                // The view may be destroyed or disposed of before the queued call runs. Several
                // paints may also queue one call each: the first clears the mark, and the others
                // then find nothing to do.
                if (guard && !guard->isDisposed() && guard->needsUpdateData())
                    guard->updateData();
            },
            Qt::QueuedConnection);
    }
}

// ---- Other ----

QVariantMap &HVGraph2View::localizedStrings()
{
    // One table shared by every graph view, made on first use and handed out for changing, so an
    // entry set through one view holds for the others.
    static QVariantMap strings;
    return strings;
}

void HVGraph2View::initializeLocalizedStrings()
{
    QVariantMap &strings = localizedStrings();
    // Fills an empty table only, so making another graph does not overwrite strings set in the
    // meantime.
    if (strings.isEmpty())
        strings.insert(QStringLiteral("noSelection"), QStringLiteral("noSelection"));
}

QVariantMap &HVGraph2View::localizedStringsTable()
{
    // Gives the base class the same shared table instead of one per view.
    return localizedStrings();
}

