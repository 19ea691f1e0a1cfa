/*
 * Ties the data, rows and layout of a graph together in one widget. Points come from the content
 * binding, or from the first graph row when nothing is bound, and are kept sorted by that row's x
 * key path until a flush. Changes of content or selection arrive in observeValueForKeyPath, which
 * tells them apart by a context pointer. The layout methods work inwards from the view's bounds:
 * the legend takes its column, then the selection label and the rows share the rest. Texts are
 * looked up in a table, then asked of the delegate.
 */
#include "HVGraphChartView.h"

#include "HVCGGeometry.h"
#include "HVDebug.h"
#include "HVGraphChartViewDelegate.h"
#include "HVGraphColumns.h"
#include "HVGraphRow.h"
#include "HVGraphRowsView.h"
#include "HVStringLocalizer.h"
#include "HVViewLayout.h"
#include "HVViewStyle.h"

#include "Platform/AppKit/ArrayController.h"

#include <QLabel>

#include <algorithm>

const QString HVGraphChartView::SelectedObjectsBinding = QStringLiteral("selectedObjects");

namespace HVGraphChartViewSupport {

// Turns a small number into a pointer that serves only as a tag: observeValueForKeyPath compares
// it and does not dereference it.
void *context(quintptr value)
{
    return reinterpret_cast<void *>(value);
}

void notImplemented()
{
    HVDebugBreak(QStringLiteral("NOT IMPLEMENTED"));
}

} // namespace HVGraphChartViewSupport

HVGraphChartView::HVGraphChartView(QWidget *parent) : HVResponderView(parent)
{
}

HVGraphChartView::HVGraphChartView(const QRectF &frame, QWidget *parent) : HVResponderView(frame, parent)
{
}

HVGraphChartView::~HVGraphChartView() = default;

void HVGraphChartView::flush()
{
    // The sorted points depend on the first row's key path as well as on the data, so they are
    // dropped together with the rows' own caches.
    _cachedSortedDataPoints.reset();
    for (const auto &row : chartRows())
        row->flush();
    HVResponderView::flush();
}

void HVGraphChartView::invalidateDisplay()
{
    if (!_rowsView)
        return;
    for (const auto &row : chartRows())
        row->invalidateDisplay();
    updateSelectionLabelContent();
}

void HVGraphChartView::setNeedsDisplay()
{
    update();
    if (_rowsView)
        _rowsView->setNeedsDisplay();
}

HVGraphRowsView *HVGraphChartView::chartRowsView() const
{
    return _rowsView;
}

void HVGraphChartView::setChartRowsView(HVGraphRowsView *rowsView)
{
    _rowsView = rowsView;
}

QMenu *HVGraphChartView::menu()
{
    // The rows view may not exist yet, so a reload gets the chance to make it; the second test
    // covers a reload that left it null.
    if (!_rowsView)
        reloadData();
    return _rowsView ? _rowsView->menu() : nullptr;
}

QString HVGraphChartView::delegateLocalizedStringForKey(const QString &key)
{
    // Without a delegate the answer is a null string, not merely an empty one;
    // localizedStringForKey relies on that difference.
    return _delegate ? _delegate->localizedStringForKey(key) : QString();
}

void HVGraphChartView::resetChartSettings()
{
    _gradientBackgroundColor = QColor();
    _cachedSortedDataPoints.reset();
    _autosaveName.clear();
}

// ---- Rows ----

std::shared_ptr<HVGraphRow> HVGraphChartView::chartRowWithType(int type) const
{
    for (const auto &row : _chartRows) {
        if (row->type() == type)
            return row;
    }
    return nullptr;
}

std::shared_ptr<HVGraphRow> HVGraphChartView::chartRowWithIdentifier(const QString &identifier) const
{
    for (const auto &row : _chartRows) {
        if (row->hasIdentifier(identifier))
            return row;
    }
    return nullptr;
}

qsizetype HVGraphChartView::countOfLayoutRows() const
{
    return std::count_if(_chartRows.cbegin(), _chartRows.cend(), [](const auto &row) { return row->isPrimaryType(); });
}

QString HVGraphChartView::scaleIdentifierForType(int type, const QString &dataScale, const QString &arithmeticScale)
{
    if (type == HVGraphRowTypeHorizontalScaleData)
        return dataScale;
    if (type == HVGraphRowTypeHorizontalScaleArithmetic)
        return arithmeticScale;
    return QString();
}

// ---- Data ----

bool HVGraphChartView::hasData()
{
    // The row is tested first, so a view without rows does not fetch its data. A true answer also
    // guarantees cachedSortedDataPoints a first row to dereference.
    return firstGraphRow() && !dataPointsAsArray().isEmpty();
}

platform::ObjectList HVGraphChartView::dataPointsAsArray() const
{
    auto *self = const_cast<HVGraphChartView *>(this);
    const QVariant content = self->valueForBinding(ContentBinding);
    // Only an invalid or null content falls back to the first row's points. A bound but empty list
    // counts as content, so the view then has no data even if the row holds points.
    if (!content.isValid() || platform::isNull(content)) {
        const HVGraphRow *first = firstGraphRow();
        return first ? first->dataPoints() : platform::ObjectList();
    }
    // A list of objects as the array controllers deliver it is shared, not copied: hit tests
    // ask for the data at every mouse move.
    if (content.metaType() == QMetaType::fromType<platform::ObjectList>())
        return content.value<platform::ObjectList>();
    // Other lists (and sets, which this platform hands over as lists) element by element.
    return platform::objectListFromVariant(content);
}

platform::ObjectList HVGraphChartView::cachedSortedDataPoints()
{
    if (_cachedSortedDataPoints)
        return *_cachedSortedDataPoints;
    // An empty answer is not kept, so points that turn up later are sorted at the next call. A
    // kept list is returned without looking at the data again; whoever changes the points or the
    // key path has to drop it through flush().
    if (!hasData())
        return {};
    _cachedSortedDataPoints = HVGraphSortedObjectsByKeyPath(dataPointsAsArray(), firstGraphRow()->keyPathForX());
    return *_cachedSortedDataPoints;
}

void HVGraphChartView::bindToArrayController(const std::shared_ptr<platform::ArrayController> &controller)
{
    bind(SelectedObjectsBinding, controller, QStringLiteral("selectedObjects"));
    bind(ContentBinding, controller, QStringLiteral("arrangedObjects"));
}

void HVGraphChartView::unbindFromArrayController()
{
    unbind(SelectedObjectsBinding);
    unbind(ContentBinding);
}

void *HVGraphChartView::contextForBinding(const QString &binding)
{
    if (binding == ContentBinding)
        return HVGraphChartViewSupport::context(ContentBindingContext);
    if (binding == SelectedObjectsBinding)
        return HVGraphChartViewSupport::context(SelectedObjectsBindingContext);
    return HVResponderView::contextForBinding(binding);
}

QMetaType HVGraphChartView::valueClassForBinding(const QString &binding) const
{
    // Both bindings deliver the list type that dataPointsAsArray can hand on without converting it
    // element by element.
    if (binding == ContentBinding || binding == SelectedObjectsBinding)
        return QMetaType::fromType<platform::ObjectList>();
    return HVResponderView::valueClassForBinding(binding);
}

void HVGraphChartView::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                              const platform::KeyValueChange &change, void *context)
{
    // Until a first graph row exists every change is dropped, including those meant for the base
    // class.
    if (!firstGraphRow())
        return;
    if (context == HVGraphChartViewSupport::context(ContentBindingContext))
        reloadData();
    else if (context == HVGraphChartViewSupport::context(SelectedObjectsBindingContext))
        updateForSelection();
    else
        HVResponderView::observeValueForKeyPath(keyPath, object, change, context);
}

// ---- Rows ----

void HVGraphChartView::disposeOfRemovedRow(HVGraphRow &row)
{
    // The row is disposed last because its label and identifier are still read here. Clearing the
    // parent takes the label out of the view but does not delete it.
    if (row.hasLabel()) {
        if (QWidget *field = row.labelField())
            field->setParent(nullptr);
    }
    removeLabelsForRowWithidentifier(row.identifier());
    row.dispose();
}

void HVGraphChartView::setUpSelectionRow(HVGraphRow &row, const QColor &color, const QSizeF &size)
{
    row.setPrimaryColor(color);
    QColor shade(Qt::black);
    shade.setAlphaF(0.35);
    row.setSecondaryColor(shade);
    // Aligned at the minimum (0), over the full height (4).
    row.setVerticalAlignType(0);
    row.setVerticalExtendRule(4, 0);
    row.setDrawRect(CGRectMake(0, 0, size.width(), size.height()));
}

// ---- Layout ----

CGRect HVGraphChartView::rectForChartBounds() const
{
    return CGRectMake(0, 0, width(), height());
}

CGRect HVGraphChartView::rectForRowsLegend() const
{
    // Only left and right give a legend column; any other orientation, none included, is reported
    // and answers the full bounds. With a view 600 wide and a legend 100 wide, right starts at x
    // 500.
    CGRect rect = rectForChartBounds();
    switch (_legendViewDisplayOrientation) {
    case HVViewLayoutOrientationLeft:
        rect.origin.x = 0;
        break;
    case HVViewLayoutOrientationRight:
        rect.origin.x = CGRectGetMaxX(rect) - LegendWidth;
        break;
    default:
        HVGraphChartViewSupport::notImplemented();
        return rect;
    }
    rect.size.width = LegendWidth;
    return rect;
}

CGRect HVGraphChartView::rectForChartBackground() const
{
    // What the legend leaves over. A view 80 wide beside a legend 100 wide gets width 0, not -20.
    CGRect rect = rectForChartBounds();
    // A view narrower than the legend leaves no room rather than a negative one.
    switch (_legendViewDisplayOrientation) {
    case HVViewLayoutOrientationNone:
        break;
    case HVViewLayoutOrientationLeft:
        rect.origin.x = LegendWidth;
        rect.size.width = std::max(0.0, rect.size.width - LegendWidth);
        break;
    case HVViewLayoutOrientationRight:
        rect.size.width = std::max(0.0, rect.size.width - LegendWidth);
        break;
    default:
        HVGraphChartViewSupport::notImplemented();
        break;
    }
    return rect;
}

CGRect HVGraphChartView::rectForSelectionLabelView() const
{
    // Starting from the background keeps the label clear of the legend's column. The y axis grows
    // upwards here: the bottom label sits at y 0, the top one ends at the upper edge.
    CGRect rect = rectForChartBackground();
    switch (_selectionViewDisplayOrientation) {
    case HVViewLayoutOrientationBottom:
        rect.origin.y = 0;
        break;
    case HVViewLayoutOrientationTop:
        rect.origin.y = CGRectGetMaxY(rectForChartBounds()) - SelectionLabelHeight;
        break;
    default:
        HVGraphChartViewSupport::notImplemented();
        return rect;
    }
    rect.size.height = SelectionLabelHeight;
    return rect;
}

CGRect HVGraphChartView::rectForRowsView() const
{
    CGRect rect = rectForChartBackground();
    // The rows give up less than the label's height, so the two overlap a little. With a label 30
    // high, an overlap of 5 and a view 400 high, reach is 25: at the bottom the label covers 0 to
    // 30 and the rows 25 to 400.
    const double reach = SelectionLabelHeight - SelectionLabelOverlap;
    switch (_selectionViewDisplayOrientation) {
    case HVViewLayoutOrientationNone:
        break;
    case HVViewLayoutOrientationBottom:
        rect.size.height = std::max(0.0, rect.size.height - reach);
        rect.origin.y += reach;
        break;
    case HVViewLayoutOrientationTop:
        rect.origin.y = 0;
        rect.size.height = std::max(0.0, rect.size.height - reach);
        break;
    default:
        HVGraphChartViewSupport::notImplemented();
        break;
    }
    return rect;
}

void HVGraphChartView::setSubviewFrame(QWidget *view, const CGRect &frame)
{
    HVViewLayout::setFrameOfView(view, frame);
}

void HVGraphChartView::setFrame(const QRectF &frame)
{
    HVViewLayout::setFrameOfView(this, CGRectMake(frame.x(), frame.y(), frame.width(), frame.height()));
}

QLabel *HVGraphChartView::makeTextFieldWithFrame(const CGRect &frame)
{
    // release() hands ownership to the caller, and no parent is set here, so the caller has to
    // give the field one or delete it.
    QLabel *field = viewStyle()->textFieldForControlSize(0).release();
    HVViewLayout::setFrameOfView(field, frame);
    return field;
}

void HVGraphChartView::updateForEmptyView()
{
    if (!hasData()) {
        // Repeated calls while the view stays empty keep the one message already shown.
        if (_emptyDataMessageView)
            return;
        QLabel *field = viewStyle()->centeredLargeMessageTextField().release();
        field->setText(HVStringLocalizer::localize(QStringLiteral("noSelection"), this));
        field->setParent(contentSuperView());
        // Stored before the layout call, which finds the label through this member. show() is
        // needed because setParent() leaves a widget hidden.
        _emptyDataMessageView = field;
        layoutEmptyDataMessageView();
        field->show();
    } else if (_emptyDataMessageView) {
        // Clearing the parent hides the message at once, while deleteLater() waits for the event
        // loop, so pending events of the label still find it alive. The pointer is cleared so that
        // the next empty state makes a new message.
        _emptyDataMessageView->setParent(nullptr);
        _emptyDataMessageView->deleteLater();
        _emptyDataMessageView = nullptr;
        update();
    }
}

void HVGraphChartView::layoutEmptyDataMessageView()
{
    QLabel *field = _emptyDataMessageView;
    if (!field)
        return;
    // As wide as its text needs and centred in the view as it is now: the view is often laid out
    // after the message was made.
    const QSize fitting = field->sizeHint();
    CGRect frame = HVCGRectGetRectCenteredInRect(CGRectMake(0, 0, std::max(200, fitting.width()), fitting.height()),
                                                 rectForEmptyDataMessage());
    // A room narrower than the message would push it past the view's left edge: it stays whole
    // in the view and reaches over what lies beside the room instead.
    const CGRect bounds = rectForChartBounds();
    // The right edge is applied first and the left edge last, so the left wins when both cannot
    // hold. In a view 300 wide, a message 240 wide centred at x 80 moves to 60; in a view 150
    // wide, one of 200 would land at -50 and is put at 0.
    frame.origin.x = std::max(bounds.origin.x,
                              std::min(frame.origin.x, CGRectGetMaxX(bounds) - frame.size.width));
    HVViewLayout::setFrameOfView(field, frame);
    field->raise();
}

QLabel *HVGraphChartView::emptyDataMessageView() const
{
    return _emptyDataMessageView;
}

// ---- Settings ----

HVViewStyle *HVGraphChartView::viewStyle()
{
    // Made at first use and owned by the view; callers borrow the pointer and must not delete it.
    if (!_viewStyle)
        _viewStyle = std::make_unique<HVViewStyle>();
    return _viewStyle.get();
}

// ---- Texts ----

QString HVGraphChartView::localizedStringForKey(const QString &key)
{
    // A reference, so the delegate's answer inserted below stays in the table and the delegate is
    // asked once per answered key. An empty but non-null answer counts and is kept. A key without
    // an answer is returned itself and not stored, so the delegate is asked again next time.
    QVariantMap &strings = localizedStringsTable();
    const auto found = strings.constFind(key);
    if (found != strings.constEnd())
        return found->toString();
    const QString answer = delegateLocalizedStringForKey(key);
    if (!answer.isNull()) {
        strings.insert(key, answer);
        return answer;
    }
    return key;
}

bool HVGraphChartView::hasLocalizedStringForKey(const QString &key)
{
    // A text identical to its key counts as missing, since the key is also what a failed lookup
    // returns.
    return localizedStringForKey(key) != key;
}
