/*
 * Turns the graph's current selection into one line of text and draws the band with the pointer
 * behind it. The graph view hands over the selected range; each label that suits the kind of
 * selection and whose row is visible then gets its value from valueTextForLabel, and the parts are
 * joined into the string of the base strip. Labels, rows, delegate and selection all belong to the
 * graph view, so the methods fetch it anew and most of them stop when there is none. The outline
 * asks the graph for the selection's position each time it is built.
 */
#include "HVGraph2SelectionLabelView.h"

#include "HVGraph2Row.h"
#include "HVGraph2View.h"
#include "HVGraph2ViewDelegate.h"

#include "BezierPath+HVKitAdditions.h"
#include "Font+UXFont.h"
#include "HVCGGeometry.h"
#include "HVDataAnalyser.h"
#include "HVDebug.h"
#include "HVGraphColumns.h"
#include "HVGraphSelectionLabelView.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "HVViewLayout.h"
#include "HVViewStyle.h"
#include "Object+MRKitLegacy.h"

#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include <cmath>

namespace HVGraph2SelectionLabelViewSupport {

CGRect fieldRect(const QWidget *view)
{
    // Leaves 4 points free at either side: a view 300 wide gives a field 292 wide. Below a width
    // of 8 the field gets width 0 instead of a negative one.
    CGRect rect = CGRectMake(4, 2, std::max(0, view->width() - 8), 17);
    return rect;
}

} // namespace HVGraph2SelectionLabelViewSupport

HVGraph2SelectionLabelView::HVGraph2SelectionLabelView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent)
    : HVGraphSelectionLabelView(frame, graphView, parent)
{
    // The graph view makes the field, so a strip without a graph gets none here.
    if (graphView) {
        QLabel *field = graphView->makeTextFieldWithFrame(HVGraph2SelectionLabelViewSupport::fieldRect(this));
        setSelectionLabelDisplayField(field);
        field->setFont(UXFont::labelFontOfSize(UXFont::systemFontSizeForControlSize(1)));
        HVViewLayout::setFrameOfView(field, HVGraph2SelectionLabelViewSupport::fieldRect(this));
        field->show();
    }
    setStringValue(QString());
}

HVGraph2SelectionLabelView::~HVGraph2SelectionLabelView() = default;

HVGraph2View *HVGraph2SelectionLabelView::graphView() const
{
    // Null when there is no chart view or it is of another class; callers have to check.
    return qobject_cast<HVGraph2View *>(chartView());
}

QString HVGraph2SelectionLabelView::viewClassName() const
{
    return QStringLiteral("HVGraph2SelectionLabelView");
}

void HVGraph2SelectionLabelView::resizeEvent(QResizeEvent *event)
{
    // layoutSubviews is empty in this class, so the field follows a new width only through the
    // lines below.
    HVGraphSelectionLabelView::resizeEvent(event);
    if (QLabel *field = selectionTextField())
        HVViewLayout::setFrameOfView(field, HVGraph2SelectionLabelViewSupport::fieldRect(this));
}

bool HVGraph2SelectionLabelView::isVisibleLabel(const QVariantMap &label) const
{
    return isVisibleLabelOfRow(label.value(QStringLiteral("rowIdentifier")).toString());
}

void HVGraph2SelectionLabelView::reloadData()
{
    HVGraph2View *graphView = this->graphView();
    if (!graphView || graphView->selectionLabels().isEmpty())
        return;
    // Taken by reference: removing the entry from a copy of the map would have no effect.
    for (QVariantMap &label : graphView->selectionLabels())
        label.remove(QStringLiteral("visible"));
    // The empty range clears the text; it stays empty until a selection is passed in again.
    updateSelectionLabelContentForRange({});
}

// The value is sought in a fixed order: the delegate's text, then the key path's value, put
// through the label's formatter or rounded. Two outcomes mean "no value" and differ: nullopt drops
// the label from the strip, while "-" keeps its name visible. The caller must have checked that
// the graph view exists, as it is used here without a test.
std::optional<QString> HVGraph2SelectionLabelView::valueTextForLabel(const QVariantMap &label,
                                                                     const platform::ObjectPtr &first, bool isRange)
{
    HVGraph2View *graphView = this->graphView();
    const auto row = graphView->rowWithIdentifier(label.value(QStringLiteral("rowIdentifier")).toString());
    if (!row)
        return std::nullopt;
    const QString keyPath = label.value(QStringLiteral("keyPath")).toString();
    HVGraph2ViewDelegate *delegate = graphView->delegate();
    QString text;
    QVariant value;
    if (!isRange) {
        platform::ObjectPtr object = first;
        // A row with display values shows another object than the one selected; the delegate and
        // the key path below both get that display object. Without one the label is dropped.
        if (row->hasDisplayValuesForY()) {
            object = row->displayObjectForDataObject(first);
            if (!object)
                return std::nullopt;
        }
        const std::optional<QString> answer =
            delegate ? delegate->graphViewStringForObjectsRange(graphView, {object}, keyPath) : std::nullopt;
        // A null string counts as no answer, but an empty one that is not null is the delegate's
        // text and is used.
        if (answer && !answer->isNull()) {
            text = *answer;
        } else if (MRKitLegacy::hasValueForKey(platform::toVariant(object), keyPath)) {
            value = object->valueForKeyPath(keyPath);
            const double number = MRKitLegacy::doubleValueOfValue(value);
            // A point that did not record the value holds the "no value" marker: it has nothing
            // to show, as a point at the row's void value has not.
            if (number == row->verticalVoidValue() || !std::isfinite(number)
                || std::fabs(number - HVCGPointUndefinedMarker) < HVCGPointMarkerTolerance
                || std::fabs(number - HVCGPointNotFoundMarker) < HVCGPointMarkerTolerance)
                return std::nullopt;
        }
    } else {
        // A range is evaluated over the objects the selection row reports, not over the two ends
        // the caller holds.
        const auto selection = graphView->selectionRow();
        const platform::ObjectList objects = selection ? selection->dataObjectsForSelectionRange() : platform::ObjectList();
        const std::optional<QString> answer =
            delegate ? delegate->graphViewStringForObjectsRange(graphView, objects, keyPath) : std::nullopt;
        if (answer && !answer->isNull()) {
            // Sums go through the collection key path, for an empty list too. The other operators
            // need the analyser and at least one object.
            text = *answer;
        } else if (keyPath.startsWith(QStringLiteral("@sum"))) {
            value = platform::valueForKeyPath(QVariant::fromValue(objects), keyPath);
        } else if (keyPath.startsWith(u'@') && !objects.isEmpty()) {
            // The objects are a run of the sorted data: the analyser's sort leaves them in place.
            HVDataAnalyser analyser(objects, row->keyPathForX(), row->keyPathForY());
            // The settings come before recalculate(), whose results are read right after it.
            analyser.setInterval(2);
            analyser.setVoidValue(row->verticalVoidValue());
            analyser.recalculate();
            double statistic = HVDataAnalyser::UndefinedValue;
            bool known = true;
            if (keyPath.startsWith(QStringLiteral("@max")))
                statistic = analyser.maximum();
            else if (keyPath.startsWith(QStringLiteral("@min")))
                statistic = analyser.minimum();
            else if (keyPath.startsWith(QStringLiteral("@avg")))
                statistic = analyser.median();
            else
                known = hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("unknow keypath: %1").arg(keyPath));
            // The marker is a double, hence the comparison within Epsilon. An undefined statistic
            // leaves the value invalid, and the label reads "-".
            if (known && std::fabs(statistic - HVDataAnalyser::UndefinedValue) >= HVDataAnalyser::Epsilon)
                value = statistic;
            else
                HVTrace(QString());
        }
    }
    // Without a formatter the number is rounded to a whole one, halves away from zero: 72.4 gives
    // "72", 72.5 gives "73".
    if (text.isNull() && value.isValid() && !platform::isNull(value)) {
        const auto formatter = label.value(QStringLiteral("formatter")).value<std::shared_ptr<platform::Formatter>>();
        text = formatter ? formatter->stringForObjectValue(value)
                         : QString::asprintf("%.0f", std::round(MRKitLegacy::doubleValueOfValue(value)));
    }
    if (text.isNull())
        text = QStringLiteral("-");
    return text;
}

void HVGraph2SelectionLabelView::updateSelectionLabelContentForRange(const platform::ObjectList &range)
{
    HVGraph2View *graphView = this->graphView();
    if (!graphView || graphView->selectionLabels().isEmpty())
        return;
    // Comes before the test for an empty range, so that a cleared selection is redrawn too.
    invalidateDisplay();
    if (range.isEmpty()) {
        setStringValue(QString());
        return;
    }
    const platform::ObjectPtr first = range.first();
    // The ends are compared as objects: [a, a] is a single selection, [a, b] a range.
    const bool isRange = first != range.last();
    QString text = QStringLiteral("");
    for (const QVariantMap &label : graphView->selectionLabels()) {
        // A label serves one kind of selection only. One without the "appliesForRange" entry reads
        // as false and so serves single selections.
        if (label.value(QStringLiteral("appliesForRange")).toBool() != isRange || !isVisibleLabel(label))
            continue;
        const std::optional<QString> value = valueTextForLabel(label, first, isRange);
        // Left out before the separator is added, so a dropped label leaves no stray " | ".
        if (!value)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(" | ");
        text += graphView->localizedStringForKey(label.value(QStringLiteral("name")).toString()) + QStringLiteral(": ")
                + *value;
    }
    setStringValue(text);
}

QPainterPath HVGraph2SelectionLabelView::framePath()
{
    // The band's upper edge lies where the rows view begins; the pointer rises to the top.
    const double top = height();
    // Stays unset for a range or no selection, and the outline is then asked for without a
    // pointer.
    std::optional<double> pointerX;
    HVGraph2View *graphView = this->graphView();
    if (graphView && graphView->hasSingleSelection()) {
        // The point lies in another view, so it goes through window coordinates; only its x is
        // used.
        const CGPoint windowPoint = graphView->windowPointForSelection();
        pointerX = mapFrom(window(), QPointF(windowPoint.x, 0)).x();
    }
    // In a strip 40 high the edge lies at 40 - PointerReach and the tip at 40.
    return framePathWithPointer(width(), top - PointerReach, top, pointerX, 0);
}

void HVGraph2SelectionLabelView::drawRect(const QRectF &dirtyRect)
{
    (void)dirtyRect;
    HVGraph2View *graphView = this->graphView();
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter || !graphView || !graphView->hasData())
        return;
    const QPainterPath frame = bezierPathForFrame();
    // The copy is closed for filling, while the stroke below uses the open outline and so draws no
    // line along the closing edges.
    QPainterPath band = frame;
    HVKitAdditions::closePathBottomForRect(band, QRectF(0, 0, width(), height()));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(band, QColor(229, 236, 248));
    painter->setPen(QPen(palette().color(QPalette::Dark), 1));
    // With a brush still set, drawPath would fill the outline again over the band.
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(frame);
    painter->restore();
}
