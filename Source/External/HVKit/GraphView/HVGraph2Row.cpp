/*
 * Keeps the data side of a graph row: its wiring to view and base row, the selected range, the
 * mapping of data objects to thinned screen points, and the state that decides when cached drawing
 * is rebuilt. Points flow from the analyser through displayDataPoints and the column readers to
 * screenPointsForColumns and compressScreenPoints. A change of data raises _dataVersion and clears
 * the cached paths, while setNeedsDisplay alone keeps them and has them checked again. Selection
 * and base row live in the property dictionary, not in fields of their own.
 */
#include "HVGraph2Row.h"

#include "HVGraph2RowsView.h"
#include "HVGraph2View.h"

#include "HVDataAnalyser.h"
#include "HVGraphColumns.h"
#include "HVGraphDeferredCompression.h"
#include "HVGraphRowAnalysis.h"
#include "HVGraphViewPoints.h"

#include "Font+UXFont.h"
#include "HVCGGeometry.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"

#include "Platform/Foundation/KeyValueCoding.h"

#include <algorithm>
#include <climits>
#include <cmath>

const QString HVGraph2Row::SelectionRangeKey = QStringLiteral("selectionRange");

namespace HVGraph2RowKeys {

const QString baseObject = QStringLiteral("baseObject");

// A column as this family reads it: a value that is missing counts as 0, as nil does.
std::vector<double> column(const platform::ObjectList &objects, const QString &keyPath)
{
    std::vector<double> values = HVGraphColumnForKeyPath(objects, keyPath);
    std::replace_if(values.begin(), values.end(), HVGraphIsMissing, 0.0);
    return values;
}

} // namespace HVGraph2RowKeys

// ---- Creation and wiring ----

std::shared_ptr<HVGraph2Row> HVGraph2Row::graphRowWithType(int type, const QString &identifier)
{
    return makeRowOfClass<HVGraph2Row>(type, identifier);
}

HVGraph2Row::HVGraph2Row()
    : HVGraphRow(QStringLiteral("HVGraph2RowPrimaryGridRange"))
{
    _readsMissingValuesAsZero = true;
}

HVGraph2Row::~HVGraph2Row() = default;

std::shared_ptr<HVGraph2Row> HVGraph2Row::copy() const
{
    return std::static_pointer_cast<HVGraph2Row>(copyRow());
}

std::shared_ptr<HVGraphRow> HVGraph2Row::copyRow() const
{
    return copyRowOfClass<HVGraph2Row>();
}

void HVGraph2Row::setOwner(HVGraph2View *graphView)
{
    _graph2View = graphView;
    HVGraphRow::setOwner(graphView ? graphView->rowOwner() : nullptr);
}

HVGraph2View *HVGraph2Row::owner() const
{
    return _graph2View;
}

void HVGraph2Row::setContainer(HVGraph2RowsView *rowsView)
{
    HVGraphRow::setContainer(rowsView);
}

HVGraph2RowsView *HVGraph2Row::container() const
{
    return qobject_cast<HVGraph2RowsView *>(HVGraphRow::container());
}

std::shared_ptr<HVGraph2Row> HVGraph2Row::baseRow() const
{
    return std::dynamic_pointer_cast<HVGraph2Row>(HVGraphRow::baseRow());
}

void HVGraph2Row::setBaseRow(const std::shared_ptr<HVGraph2Row> &baseRow)
{
    if (!HVAssertNotNil(baseRow))
        return;
    // A row that borrowed from itself would ask itself for its extents for ever.
    if (!HVAssert(baseRow.get() != this))
        return;
    // Not the kit's setBaseRow: a row of this family is no dependent of its base row, whose
    // reload and disposal leave it as it is.
    _properties.insert(BaseRowKey, platform::toVariant(baseRow));
    adoptBaseRowLayout(*baseRow);
}

// ---- Data ----

const std::vector<double> &HVGraph2Row::sortedXValues()
{
    // Asks up the chain of base rows until a row has none, so rows that borrow share one x column;
    // the chain must end somewhere.
    if (const auto base = baseRow())
        return base->sortedXValues();
    return HVGraphRow::sortedXValues();
}

bool HVGraph2Row::ownerHasDataToAnalyse()
{
    return _graph2View && _graph2View->hasData();
}

bool HVGraph2Row::hasAnalysableXValues() const
{
    // One x above 0 is enough; an empty column or one of zeros only counts as unusable.
    return std::any_of(_xValues.begin(), _xValues.end(), [](double x) { return x > 0; });
}

// Drops the row's own paths at once but leaves the view's invalidation to a later task. The view
// may be deleted or disposed by then, so the task holds a guarded pointer and checks for both.
void HVGraph2Row::dataAnalyzerDidUpdate()
{
    invalidateDisplay();
    setNeedsDisplay();
    ++_dataVersion;
    if (HVGraph2View *view = _graph2View) {
        QPointer<HVGraph2View> guard(view);
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
            HVGraphDeferredCompression::signatureFor(view, QStringLiteral("invalidateDisplay")), view->face(), 0.1,
            [guard] {
                if (guard && !guard->isDisposed())
                    guard->invalidateDisplay();
            });
    }
}

void HVGraph2Row::reportFailure(const QString &expression) const
{
    hvdebug::fail(HV_CHECK_SITE(true), expression);
}

platform::ObjectList HVGraph2Row::displayDataPoints()
{
    updateDataAnalyzer();
    if (!_dataAnalyzer)
        return {};
    return HVGraphRowAnalysis::dataPointsForRule(*_dataAnalyzer, _horizontalCompressionRule);
}

CGPoint HVGraph2Row::dataPointForObject(const platform::ObjectPtr &object) const
{
    if (keyPathForX().isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "invalid initialisation for row: missing HVGraph2RowKeyPathForX");
        return CGPointNotFound;
    }
    return HVGraphRow::dataPointForObject(object);
}

// Finds the display object whose base object is the given one, walking the sorted points and
// comparing identities, not values. One point without a base object ends the search with null,
// even if a match would follow.
platform::ObjectPtr HVGraph2Row::displayObjectForDataObject(const platform::ObjectPtr &object)
{
    if (!hasDisplayValuesForY())
        return object;
    for (const platform::ObjectPtr &display : sortedDataPoints()) {
        const QVariant base = display ? display->valueForKey(HVGraph2RowKeys::baseObject) : QVariant();
        if (!base.isValid() || platform::isNull(base)) {
            hvdebug::fail(HV_CHECK_SITE(true), "invalid setup for display point, requires, x, y and baseObject");
            return nullptr;
        }
        if (platform::objectFromVariant(base) == object)
            return display;
    }
    return nullptr;
}

// ---- Mapping ----

std::vector<CGPoint> HVGraph2Row::screenPointsForColumns(const std::vector<double> &xs, const std::vector<double> &ys,
                                                         bool supplementBorder)
{
    // The shorter column sets the count, so columns of unequal length are not read past their end.
    return viewPointVectorForColumns(xs.data(), ys.data(), std::min(xs.size(), ys.size()), UINT_MAX,
                                     supplementBorder);
}

std::vector<CGPoint> HVGraph2Row::screenPointsForDataPoints(const platform::ObjectList &objects, bool supplementBorder)
{
    if (objects.isEmpty())
        return {};
    return screenPointsForColumns(HVGraph2RowKeys::column(objects, keyPathForX()),
                                  HVGraph2RowKeys::column(objects, displayKeyPathForY()), supplementBorder);
}

void HVGraph2Row::compressScreenPoints(std::vector<CGPoint> &points)
{
    if (points.size() < 3)
        return;
    // Points beyond the extremes of one pixel column change no pixel; leaving them out first
    // bounds the simplification by the width rather than by the length of the series.
    std::vector<CGPoint> reduced = HVGraphReduceToPixelColumns(points);
    // The callback says yes when the distance exceeds 1.5: a square of 4 gives 2 and passes, a
    // square of 2 gives about 1.41 and does not.
    const std::vector<bool> keep = HVCGPointIndexesCompress(
        reduced.size(), [&reduced](std::size_t index) { return reduced[index]; },
        [](std::size_t, std::size_t, std::size_t, double square) { return square > 0 && 1.5 < std::sqrt(square); });
    std::vector<CGPoint> kept;
    kept.reserve(reduced.size());
    for (std::size_t i = 0; i < reduced.size(); ++i) {
        if (keep[i])
            kept.push_back(reduced[i]);
    }
    if (kept.size() < points.size())
        points = std::move(kept);
}

// ---- Selection ----

void HVGraph2Row::setSelectionRange(const platform::ObjectList &range)
{
    // A range stored here has at least two entries, equal ones for a single selection; readers
    // rely on that when they take entries 0 and 1.
    if (range.size() < 2)
        _properties.remove(SelectionRangeKey);
    else
        _properties.insert(SelectionRangeKey, platform::toVariant(range));
}

platform::ObjectList HVGraph2Row::selectionRange() const
{
    return platform::objectListFromVariant<platform::Object>(_properties.value(SelectionRangeKey));
}

bool HVGraph2Row::hasSelection() const
{
    return !selectionRange().isEmpty();
}

bool HVGraph2Row::hasSingleSelection() const
{
    const platform::ObjectList range = selectionRange();
    return range.size() >= 2 && range.at(0) == range.at(1);
}

// Returns whether the selection is to be treated as changed: clearing reports true only if there
// was one, while any other call reports true even when the range stays the same.
bool HVGraph2Row::updateSelectionWithSelectedDataObjects(const platform::ObjectList &objects)
{
    if (objects.isEmpty()) {
        const bool had = hasSelection();
        setSelectionRange({});
        return had;
    }
    if (objects.size() == 1) {
        setSelectionRange({objects.first(), objects.first()});
        return true;
    }
    // The first and the last of the objects sorted by x, found in one pass: a select-all of a
    // long workout comes back through the binding at every change, and a sort would cost more.
    const std::vector<double> xs = HVGraphColumnForKeyPath(objects, keyPathForX());
    // The column is read raw, with missing values still marked, unlike the zeros used for drawing.
    // For x of 5, 2, missing and 9 the scan ends with first 1 and last 3, and the missing one then
    // takes over as last: the range is objects 1 and 2.
    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype lastMissing = -1;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const double x = xs[std::size_t(i)];
        if (HVGraphIsMissing(x)) {
            lastMissing = i;
            continue;
        }
        // Equal x are settled as a stable sort would: the earliest of the smallest is first and
        // the latest of the largest is last.
        if (first < 0 || x < xs[std::size_t(first)])
            first = i;
        if (last < 0 || x >= xs[std::size_t(last)])
            last = i;
    }
    // Objects without an x sort after all others, as the view's sort puts them.
    if (lastMissing >= 0)
        last = lastMissing;
    // This happens only when every x is missing; the order given then stands.
    if (first < 0)
        first = 0;
    setSelectionRange({objects.at(first), objects.at(last)});
    return true;
}

// The two ends may come in either order. For data A, B, C, D and a range of C and A the result is
// A, B, C; if neither end is in the data it is empty.
platform::ObjectList HVGraph2Row::dataObjectsForSelectionRange()
{
    const platform::ObjectList range = selectionRange();
    if (range.isEmpty())
        return {};
    const platform::ObjectList sorted = sortedDataPoints();
    const bool single = range.at(0) == range.at(1);
    // The run starts at the first object of the range met in the data and ends after the next
    // one (or at once for a single selection, or at the end of the data).
    qsizetype start = -1;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const platform::ObjectPtr &object = sorted.at(i);
        if (object != range.at(0) && object != range.at(1))
            continue;
        if (start < 0) {
            start = i;
            if (single)
                return sorted.mid(i, 1);
            continue;
        }
        return sorted.mid(start, i - start + 1);
    }
    return start < 0 ? platform::ObjectList() : sorted.mid(start);
}

// ---- Text ----

const HVGraph2LabelAttributes &HVGraph2Row::labelStringAttributes()
{
    // The returned reference lasts until invalidateDisplay or setNeedsDisplay resets the cache, so
    // a caller must not hold it across either.
    if (!_cachedLabelStringAttributes) {
        const double size = std::max(2.0, scaled(UXFont::systemFontSizeForControlSize(1)));
        _cachedLabelStringAttributes = HVGraph2LabelAttributes{UXFont::labelFontOfSize(size), QColor(Qt::gray)};
    }
    return *_cachedLabelStringAttributes;
}

// ---- Display state ----

void HVGraph2Row::invalidateDisplay()
{
    ++_displayGeneration;
    _primaryDrawPath = {};
    _secondaryDrawPath = {};
    _cachedLabelStringAttributes.reset();
}

// Keeps the cached paths, unlike invalidateDisplay: a pending display only makes isCurrent compare
// rectangles and data version, so a path that still fits is not built again. The label font is
// dropped because its size depends on the scale.
void HVGraph2Row::setNeedsDisplay()
{
    ++_displayGeneration;
    _needsDisplay = true;
    _cachedLabelStringAttributes.reset();
}

// The analyser is brought up to date before its caches are flushed, so the next drawing starts
// from fresh points.
void HVGraph2Row::reloadData(bool flag)
{
    (void)flag;
    invalidateDisplay();
    ++_dataVersion;
    updateDataAnalyzer();
    if (_dataAnalyzer)
        HVGraphRowAnalysis::flushCaches(*_dataAnalyzer);
}

void HVGraph2Row::flush()
{
    HVGraphRow::flush();
    ++_dataVersion;
    invalidateDisplay();
}

// The state is set first, so whatever the flush calls already finds the row disposed; the base
// class comes last, after the queue has let go of the row.
void HVGraph2Row::dispose()
{
    _disposingState = HVDisposingStateDisposed;
    flush();
    HVTaskQueue::defaultMainQueue()->removeTarget(this);
    HVGraphRow::dispose();
}
