/*
 * Builds a graph from a rows view, a selection strip and a legend, and keeps them in step with the
 * data, the selection and the size. The constructors only schedule the first updateData, which
 * makes the subviews before the next paint. reloadData clears the selection, runs updateData and
 * then reloads the rows; a resize moves the subviews at once and queues one such reload. A
 * selection enters through setSelectionRange, which notifies observers and passes the range on to
 * the selection row and the strip. The order inside updateData matters, as the selection row can
 * be made only once the rows view exists.
 */
#include "HVGraphView.h"

#include "BezierPath+MRKitCoreAppKit.h"
#include "HVCGFunctions.h"
#include "HVCGGeometry.h"
#include "HVDebug.h"
#include "HVFloatRange.h"
#include "HVGeometry.h"
#include "HVGraphHiddenRows.h"
#include "HVGraphLegendView.h"
#include "HVGraphRow.h"
#include "HVGraphRowsView.h"
#include "HVGraphScale.h"
#include "HVGraphSelectionLabelView.h"
#include "HVGraphicsContext.h"
#include "HVStringLocalizer.h"
#include "HVTaskQueue.h"
#include "HVViewLayout.h"
#include "HVViewStyle.h"
#include "View+HVKitViewCommon.h"

#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace HVGraphViewSupport {

void notImplemented()
{
    HVDebugBreak(QStringLiteral("NOT IMPLEMENTED"));
}

QRectF toQRect(const CGRect &rect)
{
    return QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

} // namespace HVGraphViewSupport

HVGraphView::HVGraphView(QWidget *parent) : HVGraphChartView(parent)
{
    setupGraphView();
}

HVGraphView::HVGraphView(const QRectF &frame, QWidget *parent) : HVGraphChartView(frame, parent)
{
    setupGraphView();
}

HVGraphView::~HVGraphView()
{
    // Rows keep a plain pointer to their owner; none may outlive the view with it.
    for (const auto &row : chartRows()) {
        row->setOwner(nullptr);
        row->setContainer(nullptr);
    }
}

void HVGraphView::setupGraphView()
{
    initializeLocalizedStrings();
    _selectionLabels.reserve(5);
    _legendLabels.reserve(5);
    // Assigned directly, because setSelectionRange would notify observers and start an update. It
    // must be set here: hasSelection and hasSingleSelection use the range without a null test.
    _selectionRange = HVFloatRange::floatRangeEmpty();
    scheduleUpdateData();
}

void HVGraphView::scheduleUpdateData()
{
    // Several requests before the next paint lead to a single pass.
    if (_updateDataScheduled)
        return;
    _updateDataScheduled = true;
    // Subviews are made and framed here, which Qt does not allow during a paint: the pass runs
    // before the window's next paint instead of inside this view's drawing.
    QPointer<HVGraphView> guard(this);
    HVKitViewCommon::performBeforeDisplayUsingBlock(this, [guard] {
        if (!guard)
            return;
        // Cleared before the pass, so a request made while it runs can schedule another one.
        guard->_updateDataScheduled = false;
        // A reloadData in the meantime has already done the work and cleared the need, and then
        // nothing is left to do.
        if (guard->needsUpdateData() && !guard->isDisposed())
            guard->updateData();
    });
}

// ---- Lifecycle ----

void HVGraphView::dispose()
{
    if (HVGraphRowsView *rows = rowsView()) {
        rows->dispose();
        rows->deleteLater();
        // Must be null before the selection is reset below: with a rows view and rows still
        // present, updateForSelection would have selectionRow add a new row in the middle of the
        // teardown.
        setChartRowsView(nullptr);
    }
    disposeSelectionLabelView();
    disposeLegendView();
    // The strip is already gone, so the reset builds no text; observers of selectionRange are
    // still told if something was selected.
    setSelectionRange(HVFloatRange::floatRangeEmpty());
    removeAllRows();
    setChartDelegate(nullptr);
    HVGraphChartView::dispose();
}

HVGraphRowsView *HVGraphView::rowsView() const
{
    return chartRowsView();
}

HVGraphSelectionLabelView *HVGraphView::selectionLabelView() const
{
    return _selectionLabelView;
}

HVGraphLegendView *HVGraphView::rowsLegendView() const
{
    return _rowsLegendView;
}

HVGraphViewDelegate *HVGraphView::delegate() const
{
    // The cast is unchecked, so the chart delegate has to be an HVGraphViewDelegate, as it is when
    // set through setDelegate.
    return static_cast<HVGraphViewDelegate *>(chartDelegate());
}

void HVGraphView::setDelegate(HVGraphViewDelegate *delegate)
{
    setChartDelegate(delegate);
}

bool HVGraphView::isFirstResponder() const
{
    // The keyboard focus lies with the rows view, which stands in for the whole graph here.
    return rowsView() && rowsView()->isFirstResponder();
}

// ---- Data ----

void HVGraphView::reloadData()
{
    setNeedsUpdateData(true);
    // Returns early if the selection is already empty; updateData refreshes the selection row in
    // either case.
    setSelectionRange(HVFloatRange::floatRangeEmpty());
    flush();
    // Runs at once instead of being scheduled, and clears the need, so a pass still pending does
    // nothing.
    updateData();
    // A copy of the list, so rows added or removed during a reload do not disturb the loop. It is
    // taken after updateData, which may have added the selection row.
    const QList<std::shared_ptr<HVGraphRow>> rows = chartRows();
    for (const auto &row : rows)
        row->reloadData(true);
    // updateData makes a missing strip only after its selection step, so a new strip gets its
    // first text here.
    updateSelectionLabelContent();
    setNeedsDisplay();
    if (rowsView()) {
        rowsView()->updateLayout();
        rowsView()->updateLayer();
    }
}

void HVGraphView::updateData()
{
    updateForEmptyView();
    // Has to come before updateForSelection, because selectionRow answers null while there is no
    // rows view.
    updateForRows();
    updateForRowsLegendView();
    updateForSelection();
    updateForSelectionLabel();
    // Cleared last, so a need raised by one of the steps counts as met by this pass.
    setNeedsUpdateData(false);
}

bool HVGraphView::hasData()
{
    return HVGraphChartView::hasData();
}

platform::ObjectList HVGraphView::cachedSortedDataPoints()
{
    return HVGraphChartView::cachedSortedDataPoints();
}

// ---- Rows ----

void HVGraphView::addRow(const std::shared_ptr<HVGraphRow> &row)
{
    // A null row is reported and left out of the list.
    if (!HVEnsureNotNil(row))
        return;
    appendChartRow(row);
    // The row holds a plain pointer to this view, which removeRow or the destructor takes back.
    row->setOwner(this);
}

std::shared_ptr<HVGraphRow> HVGraphView::makeRowWithType(int type, const QString &identifier)
{
    return withBlackPrimaryColor(HVGraphRow::graphRowWithType(type, identifier));
}

void HVGraphView::addScale(int type, const std::shared_ptr<HVGraphRow> &baseRow,
                           const std::shared_ptr<platform::Formatter> &formatter)
{
    if (!baseRow)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("baseRow")));
    if (!formatter)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("formatter")));
    const QString identifier = scaleIdentifierForType(type, QStringLiteral("HVGraphHorizontalScaleData"),
                                                      QStringLiteral("HVGraphHorizontalScaleArithmetic"));
    // Null stands for a type that has no scale identifier.
    if (identifier.isNull())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("0")));
    std::shared_ptr<HVGraphRow> scale = withBlackPrimaryColor(HVGraphScale::graphScaleWithType(type, identifier));
    if (baseRow)
        scale->setBaseRow(baseRow);
    scale->setLabelFormatter(formatter);
    // A scale is kept as an ordinary row, so the row lookups and removeAllRows cover it as well.
    addRow(scale);
}

void HVGraphView::removeRow(const std::shared_ptr<HVGraphRow> &row)
{
    if (!row)
        return;
    // Done while the row still has its owner and container, which are cleared only afterwards.
    disposeOfRemovedRow(*row);
    row->setOwner(nullptr);
    row->setContainer(nullptr);
    removeChartRow(row);
    // Repaints the rows view if it was highlighting the row that has just gone.
    if (rowsView() && rowsView()->hiliteRow() == row)
        rowsView()->update();
}

void HVGraphView::removeAllRows()
{
    // Empty but not null, so the strip goes blank instead of showing "noSelection".
    if (_selectionLabelView)
        _selectionLabelView->setStringValue(QString(QLatin1String("")));
    // Removing from the end lets the list shrink without shifting the rows that remain. The
    // selection row goes with the others.
    while (!chartRows().isEmpty())
        removeRow(chartRows().last());
    // Once after the loop, not for each removed row.
    updateForRowsLegendView();
}

std::shared_ptr<HVGraphRow> HVGraphView::rowWithType(int type) const
{
    return chartRowWithType(type);
}

std::shared_ptr<HVGraphRow> HVGraphView::rowWithIdentifier(const QString &identifier) const
{
    return chartRowWithIdentifier(identifier);
}

std::shared_ptr<HVGraphRow> HVGraphView::selectionRow()
{
    // The selection row is made on first use and found by its identifier afterwards. Asking for it
    // can therefore add to chartRows, so it should not be called while looping over that list.
    // Without rows there is no base row for it, and without a rows view no size.
    if (chartRows().isEmpty() || !rowsView())
        return nullptr;
    const QString identifier = QStringLiteral("selection");
    if (auto row = rowWithIdentifier(identifier))
        return row;
    auto row = makeRowWithType(HVGraphRowTypeSelection, identifier);
    row->setBaseRow(chartRows().first());
    setUpSelectionRow(*row, platform::alternateSelectedControlColor(), rowsView()->size());
    addRow(row);
    // A row added after the others were loaded has to be loaded on its own.
    row->reloadData(true);
    return row;
}

QString HVGraphView::hiddenRowsFamily() const
{
    return HVGraphHiddenRows::KitFamily;
}

// ---- Labels ----

void HVGraphView::addSelectionLabel(const QString &name, const QString &keyPath, const QString &rowIdentifier,
                                    const std::shared_ptr<platform::Formatter> &formatter, bool appliesForRanges)
{
    // Filled in the order of its keys; the first nil leaves out every later entry.
    HVGraphSelectionLabel label;
    if (!name.isNull()) {
        label.name = name;
        if (!keyPath.isNull()) {
            label.keyPath = keyPath;
            if (!rowIdentifier.isNull()) {
                label.rowIdentifier = rowIdentifier;
                label.appliesForRange = appliesForRanges;
                label.formatter = formatter;
            }
        }
    }
    // Appended even when cut short: with a null key path, for example, the label holds its name
    // and otherwise defaults.
    _selectionLabels.append(label);
}

void HVGraphView::addLegendLabelWithKeyPath(const QString &name, const QString &keyPath, const QString &rowIdentifier,
                                            const std::shared_ptr<platform::Formatter> &formatter)
{
    HVGraphLegendLabel label;
    // Cut short at the first null like a selection label, so a formatter is kept only together
    // with a row identifier.
    if (!name.isNull()) {
        label.name = name;
        if (!keyPath.isNull()) {
            label.keyPath = keyPath;
            if (!rowIdentifier.isNull()) {
                label.rowIdentifier = rowIdentifier;
                label.formatter = formatter;
            }
        }
    }
    _legendLabels.append(label);
}

void HVGraphView::addLegendLabelWithValue(const QString &name, std::optional<double> value,
                                          const QString &rowIdentifier,
                                          const std::shared_ptr<platform::Formatter> &formatter)
{
    HVGraphLegendLabel label;
    if (!name.isNull()) {
        label.name = name;
        // Tests whether a value is present, not whether it is zero: 0 is kept as a value.
        if (value) {
            label.value = value;
            if (!rowIdentifier.isNull()) {
                label.rowIdentifier = rowIdentifier;
                label.formatter = formatter;
            }
        }
    }
    _legendLabels.append(label);
}

void HVGraphView::addLegendLabelWithString(const QString &name, const QString &string, const QString &rowIdentifier)
{
    HVGraphLegendLabel label;
    if (!name.isNull()) {
        label.name = name;
        if (!string.isNull()) {
            label.string = string;
            label.rowIdentifier = rowIdentifier;
        }
    }
    _legendLabels.append(label);
}

void HVGraphView::removeAllSelectionLabels()
{
    _selectionLabels.clear();
}

void HVGraphView::removeLabelsForRowWithidentifier(const QString &rowIdentifier)
{
    // Changes the lists only; neither the strip nor the legend is refreshed. QString treats null
    // and empty as equal, so an empty identifier removes the labels that have none.
    _selectionLabels.removeIf([&](const HVGraphSelectionLabel &label) { return label.rowIdentifier == rowIdentifier; });
    _legendLabels.removeIf([&](const HVGraphLegendLabel &label) { return label.rowIdentifier == rowIdentifier; });
}

// ---- Selection ----

void HVGraphView::setSelectionRange(const std::shared_ptr<HVFloatRange> &range)
{
    if (!range)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("range")));
    // Taken all the same, as the empty selection: the view never holds a null range.
    const std::shared_ptr<HVFloatRange> newRange = range ? range : HVFloatRange::floatRangeEmpty();
    // An equal range ends here without a notification or a redraw, even if it is a different
    // object.
    if (newRange == _selectionRange || newRange->isEqual(_selectionRange.get()))
        return;
    const auto &viewFace = face();
    // The two calls must enclose the assignment, so that observers can read the old value before
    // it and the new one after it.
    viewFace->willChangeValueForKey(QStringLiteral("selectionRange"));
    // A mutable range is copied, since its holder could otherwise change the selection without any
    // notification. One that is not mutable is shared.
    _selectionRange = newRange->isMutable()
                          ? std::make_shared<HVFloatRange>(newRange->location(), newRange->length())
                          : newRange;
    viewFace->didChangeValueForKey(QStringLiteral("selectionRange"));
    // The delegate is not told from here; selectAll does that itself.
    updateForSelection();
}

bool HVGraphView::hasSelection() const
{
    return !_selectionRange->isEmpty();
}

bool HVGraphView::hasSingleSelection() const
{
    // Looks at the length alone; whether anything is selected is for hasSelection to answer.
    return _selectionRange->length() == 0;
}

CGPoint HVGraphView::screenPointForSelection()
{
    // Despite the name, the x is measured along the selection row's width and not on the screen;
    // windowPointForSelection converts it.
    if (!hasSelection())
        return CGPointNotFound;
    const auto row = selectionRow();
    const double width = row ? row->drawRect().size.width : 0;
    // Location and length are fractions of the width: 0.25 and 0.5 over 400 points give 100 and
    // 300, and so a middle of 200. Without a selection row the width is 0, and so is x.
    const double start = _selectionRange->location() * width;
    const double end = (_selectionRange->location() + _selectionRange->length()) * width;
    return CGPointMake(start + (end - start) * 0.5, CGPointNotFound.y);
}

CGPoint HVGraphView::windowPointForSelection()
{
    const CGPoint point = screenPointForSelection();
    // A found point carries the marker's y too, so x alone tells the two apart here.
    if (point == CGPointNotFound || !rowsView())
        return point;
    // y-up in the rows view to y-up in the window; only x is meaningful.
    QWidget *windowWidget = window();
    // mapTo works y-down, hence the flip before it and the one after it.
    const QPointF inWindow = rowsView()->mapTo(windowWidget, QPointF(point.x, rowsView()->height() - point.y));
    return CGPointMake(inWindow.x(), windowWidget->height() - inWindow.y());
}

void HVGraphView::selectAll(const platform::ObjectPtr &)
{
    setSelectionRange(HVFloatRange::floatRangeAll());
    // The delegate hears of it even if everything was selected before and setSelectionRange
    // returned early.
    if (delegate() && delegate()->respondsToDidSelectSelectionRange())
        delegate()->graphViewDidSelectSelectionRange(this, _selectionRange);
}

void HVGraphView::deleteBackward(const platform::ObjectPtr &)
{
    // The view removes nothing itself; what deleting means is up to the delegate.
    if (delegate() && delegate()->respondsToDeleteSelection())
        delegate()->graphViewDeleteSelection(this, nullptr);
}

// ---- Layout ----

void HVGraphView::updateForRows()
{
    const CGRect frame = rectForRowsView();
    // Made once and only framed again later, so the rows view keeps its state through updates and
    // reloads.
    if (!rowsView()) {
        auto *rowsView = new HVGraphRowsView(HVGraphViewSupport::toQRect(frame), this, contentSuperView());
        rowsView->setOpaque(viewStyle()->viewBackgroundOpaque());
        rowsView->show();
        setChartRowsView(rowsView);
    } else {
        rowsView()->setFrame(HVGraphViewSupport::toQRect(frame));
    }
    // Without data points there is nothing to lay out, and the rows view is only framed.
    if (!cachedSortedDataPoints().isEmpty()) {
        rowsView()->updateLayout();
        rowsView()->updateLayer();
    }
}

void HVGraphView::disposeLegendView()
{
    if (!_rowsLegendView)
        return;
    // Detaching takes the legend out of the graph at once, while deleteLater leaves the object
    // alive until control is back in the event loop.
    _rowsLegendView->setParent(nullptr);
    _rowsLegendView->dispose();
    _rowsLegendView->deleteLater();
    _rowsLegendView = nullptr;
}

void HVGraphView::disposeSelectionLabelView()
{
    if (!_selectionLabelView)
        return;
    // The same order as for the legend: detached, disposed of, then deleted later.
    _selectionLabelView->setParent(nullptr);
    _selectionLabelView->dispose();
    _selectionLabelView->deleteLater();
    _selectionLabelView = nullptr;
}

void HVGraphView::updateForRowsLegendView()
{
    if (legendViewDisplayOrientation() == HVViewLayoutOrientationNone) {
        disposeLegendView();
        return;
    }
    const QRectF frame = HVGraphViewSupport::toQRect(rectForRowsLegend());
    // A legend is dropped when the data goes and made anew by the first update that finds data
    // again.
    if (!hasData()) {
        disposeLegendView();
        return;
    }
    if (!_rowsLegendView) {
        HVViewStyle *style = viewStyle();
        auto *legend = new HVGraphLegendView(frame, this, contentSuperView());
        legend->setOpaque(style->viewBackgroundOpaque());
        legend->setBackgroundColor(style->controlBackgroundColor());
        legend->setBorderColor(style->controlFrameColor());
        legend->setBorderWidth(1);
        // The line is drawn on the side facing the rows: a legend on the right gets it on its left
        // edge.
        legend->setBorderEdges(legendViewDisplayOrientation() == HVViewLayoutOrientationRight
                                   ? HVBackgroundView::BorderMinX
                                   : HVBackgroundView::BorderMaxX);
        legend->show();
        legend->awake();
        _rowsLegendView = legend;
    }
    _rowsLegendView->setFrame(frame);
    // Reloaded on every pass, for a new legend and an existing one alike.
    _rowsLegendView->reloadData();
}

void HVGraphView::updateForSelection()
{
    // This can make the selection row, provided there are rows and a rows view.
    if (const auto row = selectionRow())
        row->updateForSelectionRange(_selectionRange);
    updateSelectionLabelContent();
    setNeedsDisplay();
}

void HVGraphView::updateForSelectionLabel()
{
    if (selectionViewDisplayOrientation() == HVViewLayoutOrientationNone) {
        disposeSelectionLabelView();
        return;
    }
    const QRectF frame = HVGraphViewSupport::toQRect(rectForSelectionLabelView());
    if (_selectionLabelView) {
        // Set before the frame: changing the orientation does not drop the cached outline, but
        // setFrame does.
        _selectionLabelView->setDisplayOrientation(selectionViewDisplayOrientation());
        _selectionLabelView->setFrame(frame);
        return;
    }
    auto *strip = new HVGraphSelectionLabelView(frame, this, contentSuperView());
    strip->setOpaque(viewStyle()->viewBackgroundOpaque());
    // Must precede awake, which places the text field by the orientation and breaks into the
    // debugger if there is none.
    strip->setDisplayOrientation(selectionViewDisplayOrientation());
    strip->show();
    strip->awake();
    _selectionLabelView = strip;
}

void HVGraphView::updateSelectionLabelContent()
{
    if (!_selectionLabelView)
        return;
    // Null leaves the choice to the strip: it empties the field if the chart has no data and shows
    // "noSelection" otherwise.
    if (dataPointsAsArray().isEmpty())
        _selectionLabelView->setStringValue(QString());
    else
        _selectionLabelView->updateForSelectionRange(_selectionRange);
}

void HVGraphView::resizeEvent(QResizeEvent *event)
{
    HVGraphChartView::resizeEvent(event);
    // Without data only the message is placed, and no reload is queued.
    if (!hasData()) {
        layoutEmptyDataMessageView();
        return;
    }
    // The subviews follow the new size at once; their contents catch up with the queued reload.
    if (rowsView())
        rowsView()->setFrame(HVGraphViewSupport::toQRect(rectForRowsView()));
    if (_selectionLabelView)
        _selectionLabelView->setFrame(HVGraphViewSupport::toQRect(rectForSelectionLabelView()));
    if (_rowsLegendView && legendViewDisplayOrientation() != HVViewLayoutOrientationNone)
        _rowsLegendView->setFrame(HVGraphViewSupport::toQRect(rectForRowsLegend()));
    queueResizeReload();
}

void HVGraphView::queueResizeReload()
{
    // One reload 0.1 s after the last of a burst of frame changes: each request replaces the
    // pending one and restarts its delay.
    const QString signature =
        QString::asprintf("%p_", static_cast<const void *>(this)) + QStringLiteral("reloadData");
    // The task can come due after the view is gone, hence the guarded pointer. The signature above
    // holds the view's address, so the requests of two graphs do not replace each other. As the
    // reload clears the selection, a resize ends it too.
    QPointer<HVGraphView> guard(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, face(), ResizeReloadDelay, [guard] {
        if (guard && !guard->isDisposed())
            guard->reloadData();
    });
}

double HVGraphView::uiScale() const
{
    return HVCGContextGetUIScale(this);
}

std::optional<QString> HVGraphView::graphRowStringForDouble(const HVGraphRow &row, double value)
{
    // No value means that there is no delegate to ask, which differs from a delegate's empty text.
    if (!delegate())
        return std::nullopt;
    return delegate()->graphRowStringForDouble(row, value);
}

platform::ObjectList HVGraphView::graphRowDisplayDataPoints(const HVGraphRow &row, const platform::ObjectList &objects,
                                                            const QString &keyPath)
{
    if (!delegate())
        return {};
    return delegate()->graphRowDisplayDataPointsForObjects(row, objects, keyPath);
}

HVViewStyle *HVGraphView::viewStyle()
{
    return HVGraphChartView::viewStyle();
}

// ---- Drawing ----

void HVGraphView::drawRect(const QRectF &)
{
    HVViewStyle *style = viewStyle();
    HVGraphicsContext::initWithCurrentCGContext().drawAlignedGraphicsContextInRect(bounds(), [&] {
        QPainter *painter = platform::GraphicsContext::current().painter;
        if (!painter)
            return;
        switch (style->styleTheme()) {
        case 0:
            painter->fillRect(bounds(), Qt::white);
            // The white fill stands alone while there is no data or no valid gradient colour.
            if (gradientBackgroundColor().isValid() && hasData()) {
                QPainterPath background;
                background.addRect(HVGraphViewSupport::toQRect(rectForChartBackground()));
                MRKitCoreAppKit::fillRectUsingLinearGradientWithStartColor(background, Qt::white,
                                                                           gradientBackgroundColor());
            }
            break;
        case 1:
        case 2:
            if (graphViewDisplayOrientation() != HVViewLayoutOrientationBottom) {
                HVGraphViewSupport::notImplemented();
                break;
            }
            HVCGLineStroke(style->controlFrameColor(), 0, height() - 1, width(), height(), 2);
            break;
        default:
            break;
        }
    });
    // The pass changes subviews, which Qt forbids while painting: it runs before the next paint.
    if (needsUpdateData()) {
        scheduleUpdateData();
        // Asks for a further paint, because the scheduled pass runs ahead of one; the current
        // paint shows the state before the update.
        update();
    }
}

// ---- Texts ----

QVariantMap &HVGraphView::localizedStrings()
{
    // One map for all graph views, handed out by reference, so a text replaced in it changes for
    // every graph.
    static QVariantMap strings;
    return strings;
}

void HVGraphView::initializeLocalizedStrings()
{
    // Runs for the first view only, so a text put into the map later is not overwritten when
    // another graph is made.
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    // The key serves as its own text until a different one is put in.
    localizedStrings().insert(QStringLiteral("noSelection"), QStringLiteral("noSelection"));
}

QVariantMap &HVGraphView::localizedStringsTable()
{
    return localizedStrings();
}

QVariant HVGraphView::valueForKey(const QString &key) const
{
    // The key is the one setSelectionRange announces, so observers read the new range here.
    if (key == QLatin1String("selectionRange"))
        return platform::toVariant(_selectionRange);
    return HVGraphChartView::valueForKey(key);
}
