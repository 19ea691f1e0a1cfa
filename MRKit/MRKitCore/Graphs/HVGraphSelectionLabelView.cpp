/*
 * Shows the values of the current selection as one line of text and outlines the strip with a
 * pointer at the selection's x. The graph view hands a range to updateForSelectionRange, which
 * joins the labels and the delegate's strings into a text; setStringValue then shows it and has
 * the field placed. The outline is built lazily: a change only sets a flag, and the next drawing
 * makes the cached path again. The display orientation must be set before awake, because both the
 * field's place and the pointer's direction follow from it.
 */
#include "HVGraphSelectionLabelView.h"

#include "HVDebug.h"
#include "HVFloatRange.h"
#include "HVGeometry.h"
#include "HVGraphRow.h"
#include "HVGraphView.h"
#include "HVGraphicsContext.h"
#include "HVStringLocalizer.h"
#include "HVViewLayout.h"
#include "HVViewStyle.h"
#include "BezierPath+MRKitCoreAppKit.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QLabel>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

void HVGraphSelectionLabelView::setTextColor(QLabel *field, const QColor &color)
{
    // The palette is a copy, so the colours take effect only once it is set back on the field.
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    field->setPalette(palette);
}

QPainterPath HVGraphSelectionLabelView::framePathWithPointer(double width, double lineY, double tipY,
                                                             std::optional<double> pointerX, double endTolerance)
{
    const double minX = 0;
    const double maxX = width;
    QPainterPath path;
    if (!pointerX) {
        path.moveTo(minX, lineY);
        path.lineTo(maxX, lineY);
        return path;
    }
    const double x = *pointerX;
    const QPointF tip(x, tipY);
    // With width 100 and x 50 the line runs to 39.5, to the tip, back at 60.5 and on to 100. With
    // x 1 and a tolerance of 2 the path starts at the tip instead, since a flank that short would
    // be nearly vertical.
    if (std::abs(x - minX) <= endTolerance) {
        path.moveTo(tip);
    } else {
        path.moveTo(minX, lineY);
        path.lineTo(std::max(x - PointerReach, minX), lineY);
        path.lineTo(tip);
    }
    if (std::abs(maxX - x) > endTolerance) {
        // Clamped like the left flank, so a pointer near an end gets a steeper side and the line
        // does not leave the strip.
        path.lineTo(std::min(x + PointerReach, maxX), lineY);
        path.lineTo(maxX, lineY);
    }
    return path;
}

HVGraphSelectionLabelView::HVGraphSelectionLabelView(const QRectF &frame, HVGraphChartView *chartView, QWidget *parent)
    : HVBackgroundView(frame, parent), _chartView(chartView), _viewLayout(std::make_shared<HVViewLayout>())
{
    _viewLayout->setPadding(Padding);
    setFrame(frame);
}

HVGraphSelectionLabelView::~HVGraphSelectionLabelView()
{
    if (_viewLayout)
        _viewLayout->dispose();
}

HVGraphChartView *HVGraphSelectionLabelView::chartView() const
{
    return _chartView;
}

HVGraphView *HVGraphSelectionLabelView::graphView() const
{
    // Null for a chart of another family as well as after dispose, so callers test the result.
    return qobject_cast<HVGraphView *>(_chartView.data());
}

void HVGraphSelectionLabelView::setSelectionLabelDisplayField(QLabel *field)
{
    // Qt hides a widget that gets a new parent, so a field handed over here has to be shown
    // afterwards.
    field->setParent(this);
    _selectionLabelDisplayField = field;
}

QLabel *HVGraphSelectionLabelView::selectionLabelDisplayField() const
{
    return _selectionLabelDisplayField;
}

QString HVGraphSelectionLabelView::viewClassName() const
{
    return QStringLiteral("HVGraphSelectionLabelView");
}

void HVGraphSelectionLabelView::awake()
{
    updateSubViews();
    HVBackgroundView::awake();
}

void HVGraphSelectionLabelView::dispose()
{
    // Cleared first: whatever is still called before the deferred deletion finds no chart and
    // draws nothing.
    _chartView = nullptr;
    _framePath = QPainterPath();
    if (_selectionLabelDisplayField)
        _selectionLabelDisplayField->deleteLater();
    _selectionLabelDisplayField = nullptr;
    HVBackgroundView::dispose();
}

void HVGraphSelectionLabelView::setFrame(const QRectF &frame)
{
    _frame = frame;
    HVViewLayout::setFrameOfView(this, CGRectMake(frame.x(), frame.y(), frame.width(), frame.height()));
    invalidateDisplay();
}

void HVGraphSelectionLabelView::resizeEvent(QResizeEvent *event)
{
    // The outline is built from width() and height(), so a resize that did not come through
    // setFrame must drop it too.
    HVBackgroundView::resizeEvent(event);
    invalidateDisplay();
}

void HVGraphSelectionLabelView::updateSubViews()
{
    if (_displayOrientation == HVViewLayoutOrientationNone)
        HVDebugBreak(hvdebug::comparisonText("self.displayOrientation", "!=", "HVViewLayoutOrientationNone",
                                             _displayOrientation, HVViewLayoutOrientationNone));
    // The half of the strip away from the rows.
    CGRect fieldRect = CGRectInset(CGRectMake(0, 0, width(), height()), Padding, 2);
    fieldRect.size.height = 17;
    if (_displayOrientation == HVViewLayoutOrientationTop)
        fieldRect.origin.y += 11.5;
    else if (_displayOrientation == HVViewLayoutOrientationBottom)
        fieldRect.origin.y += 1;
    if (!_selectionLabelDisplayField) {
        HVViewStyle *style = _chartView ? _chartView->viewStyle() : HVViewStyle::sharedDefaultStyle();
        // Ownership passes from the smart pointer to the Qt parent set on the next line. The field
        // is made once; later calls only frame it again.
        _selectionLabelDisplayField = style->labelViewForControlSize(0).release();
        _selectionLabelDisplayField->setParent(this);
        _selectionLabelDisplayField->show();
    }
    HVViewLayout::setFrameOfView(_selectionLabelDisplayField, fieldRect);
}

void HVGraphSelectionLabelView::layoutSubviews()
{
    QLabel *field = _selectionLabelDisplayField;
    if (!field)
        return;
    // Sized to its text with its bottom (y-up) where it was.
    CGRect frame = HVViewLayout::frameOfView(field);
    // A size hint can be invalid, with -1 for its sides; this raises it to 0.
    const QSize fitting = field->sizeHint().expandedTo(QSize(0, 0));
    frame.size = CGSizeMake(fitting.width(), fitting.height());
    HVViewLayout::setFrameOfView(field, frame);
    CGPoint anchor = viewPointForSelection();
    // Without a selection the text is laid out towards the left end.
    if (anchor == CGPointNotFound)
        anchor = CGPointMake(0, 0);
    _viewLayout->layoutSubview(field, this, anchor, HVViewLayoutAlignmentCenter);
}

QColor HVGraphSelectionLabelView::textColor() const
{
    return _chartView ? _chartView->viewStyle()->controlTextColor() : QColor();
}

void HVGraphSelectionLabelView::setStringValue(const QString &string)
{
    HVGraphChartView *chart = _chartView;
    if (_selectionLabelDisplayField && chart) {
        HVViewStyle *style = chart->viewStyle();
        // Three cases: no data empties the field, a text that is not null is shown (even an empty
        // one), and null shows the "noSelection" text. The colour is set along with each shown
        // text, because the previous call may have left the other one.
        if (!chart->hasData()) {
            _selectionLabelDisplayField->setText(QString());
        } else if (!string.isNull()) {
            _selectionLabelDisplayField->setText(string);
            setTextColor(_selectionLabelDisplayField, textColor());
        } else {
            _selectionLabelDisplayField->setText(HVStringLocalizer::localize(QStringLiteral("noSelection"), chart));
            setTextColor(_selectionLabelDisplayField,
                                                           style->disabledControlTextColor());
        }
    }
    // A new text moves the field and, with it, nothing else: the outline follows the selection.
    invalidateDisplay();
    // Runs after the text is set, since the field is sized to its text.
    layoutSubviews();
    setNeedsDisplay();
}

bool HVGraphSelectionLabelView::isVisibleLabel(const HVGraphSelectionLabel &label) const
{
    return isVisibleLabelOfRow(label.rowIdentifier);
}

bool HVGraphSelectionLabelView::isVisibleLabelOfRow(const QString &rowIdentifier) const
{
    // A label whose row has been removed counts as hidden.
    if (!_chartView)
        return false;
    const auto row = _chartView->chartRowWithIdentifier(rowIdentifier);
    return row && row->isVisible();
}

void HVGraphSelectionLabelView::updateForSelectionRange(const std::shared_ptr<HVFloatRange> &range)
{
    HVGraphView *graphView = this->graphView();
    // The pointer follows every selection, with labels or without.
    invalidateDisplay();
    setNeedsDisplay();
    if (!graphView || graphView->selectionLabels().isEmpty())
        return;
    // Emptiness is tested before length: a range that is not empty but has length 0 is a single
    // point, and only a longer one is a stretch.
    if (!range || range->isEmpty()) {
        setStringValue(QString());
        return;
    }
    const bool stretch = range->length() > 0;
    HVGraphViewDelegate *delegate = graphView->delegate();
    // Empty but not null: when no label applies, setStringValue blanks the field instead of
    // showing "noSelection".
    QString text(QLatin1String(""));
    for (const HVGraphSelectionLabel &label : graphView->selectionLabels()) {
        // A label serves either single points or stretches, not both.
        if (label.appliesForRange != stretch || !isVisibleLabel(label))
            continue;
        // Joins the entries to, for example, "Speed: 12 | Pace: -", where the dash stands for a
        // value the delegate did not supply.
        if (!text.isEmpty())
            text += QStringLiteral(" | ");
        text += graphView->localizedStringForKey(label.name) + QStringLiteral(": ");
        std::optional<QString> value;
        if (delegate && delegate->respondsToStringForSelectionRange())
            value = delegate->graphViewStringForSelectionRange(graphView, range, label.keyPath);
        if (!value || value->isNull()) {
            // Aggregates over a stretch ("@avg.speed") are the delegate's to compute.
            if (stretch && label.keyPath.startsWith(QLatin1Char('@')))
                HVDebugBreak(QStringLiteral("NOT_YET_IMPLEMENTED"));
            value = QStringLiteral("-");
        }
        text += *value;
    }
    setStringValue(text);
}

void HVGraphSelectionLabelView::reloadData()
{
    HVGraphView *graphView = this->graphView();
    if (!graphView || graphView->selectionLabels().isEmpty())
        return;
    updateSubViews();
    // Null counts as the empty selection, so the strip is back at its "noSelection" text if there
    // is data.
    updateForSelectionRange(nullptr);
}

CGPoint HVGraphSelectionLabelView::viewPointForSelection() const
{
    HVGraphView *graphView = this->graphView();
    if (!graphView)
        return CGPointNotFound;
    const CGPoint windowPoint = graphView->windowPointForSelection();
    // Returned before the conversion, which would turn the marker into an ordinary point.
    if (windowPoint == CGPointNotFound)
        return windowPoint;
    // Window coordinates are y-up over the whole window; only x is meaningful here.
    const QWidget *windowWidget = window();
    // Qt's mapping is y-down, so y is flipped on the way in and again on the way out. window() is
    // an ancestor of this view, as mapFrom requires.
    const QPointF local = mapFrom(windowWidget, QPointF(windowPoint.x, windowWidget->height() - windowPoint.y));
    return CGPointMake(local.x(), height() - local.y());
}

const QPainterPath &HVGraphSelectionLabelView::bezierPathForFrame()
{
    // An empty path is made again even without the flag. The answer refers to the cached member
    // and changes with the next rebuild.
    if (!_needsResizeUpdate && !_framePath.isEmpty())
        return _framePath;
    _framePath = framePath();
    _needsResizeUpdate = false;
    return _framePath;
}

QPainterPath HVGraphSelectionLabelView::framePath()
{
    // In a strip 34 high the line lies at 23.5 for the bottom orientation and at 10.5 for the top
    // one, and the tip touches the edge beyond it.
    const double lineY = _displayOrientation == HVViewLayoutOrientationBottom ? height() - PointerReach : PointerReach;
    std::optional<double> pointerX;
    double tipY = 0;
    HVGraphView *graphView = this->graphView();
    if (graphView && graphView->hasSingleSelection()) {
        const CGPoint point = viewPointForSelection();
        pointerX = point.x;
        tipY = point.y;
        // The selection point's y means nothing here, so these orientations put the tip on the
        // edge facing the rows.
        if (_displayOrientation == HVViewLayoutOrientationBottom)
            tipY = height();
        else if (_displayOrientation == HVViewLayoutOrientationTop)
            tipY = 0;
    }
    return framePathWithPointer(width(), lineY, tipY, pointerX, 2);
}

void HVGraphSelectionLabelView::drawRect(const QRectF &)
{
    HVGraphChartView *chart = _chartView;
    if (!chart || !chart->hasData())
        return;
    HVViewStyle *style = chart->viewStyle();
    const QPainterPath &frame = bezierPathForFrame();
    HVGraphicsContext::initWithCurrentCGContext().drawAlignedGraphicsContextInRect(bounds(), [&] {
        QPainter *painter = platform::GraphicsContext::current().painter;
        if (!painter)
            return;
        painter->setRenderHint(QPainter::Antialiasing, true);
        if (style->styleTheme() == 0) {
            // Closed on a copy: the stroke below must follow the open line only, not the strip's
            // other edges. It comes after the fill so that the fill does not cover it.
            QPainterPath filled = frame;
            if (_displayOrientation == HVViewLayoutOrientationBottom)
                MRKitCoreAppKit::closePathBottomForRect(filled, bounds());
            else
                MRKitCoreAppKit::closePathTopForRect(filled, bounds());
            painter->fillPath(filled, style->controlBackgroundColorStyleSource());
        }
        QPen pen(style->controlFrameColor(), 1);
        painter->strokePath(frame, pen);
    });
}
