#include "HVGraph2Row.h"

#include "HVGraph2RowsView.h"
#include "HVGraph2View.h"
#include "HVGraph2ViewDelegate.h"

#include "HVDataAnalyser.h"
#include "HVGraphBisection.h"
#include "HVGraphColumns.h"
#include "HVGraphDeferredCompression.h"
#include "HVGraphRowAnalysis.h"
#include "HVGraphViewPoints.h"

#include "Font+UXFont.h"
#include "HVCGGeometry.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "HVViewStyle.h"

#include "Platform/Foundation/KeyValueCoding.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

const QString HVGraph2Row::SelectionRangeKey = QStringLiteral("selectionRange");

namespace HVGraph2RowKeys {

const QString baseObject = QStringLiteral("baseObject");

// A column as this family reads it: a value that is missing counts as 0, as nil does.
std::vector<double> column(const platform::ObjectList &objects, const QString &keyPath)
{
    std::vector<double> values = HVGraphColumnForKeyPath(objects, keyPath);
    for (double &value : values) {
        if (HVGraphIsMissing(value))
            value = 0;
    }
    return values;
}

bool hasValueForKeyPath(const platform::ObjectPtr &object, const QString &keyPath)
{
    if (!object || keyPath.isEmpty())
        return false;
    const QVariant value = object->valueForKeyPath(keyPath);
    return value.isValid() && !platform::isNull(value);
}

} // namespace HVGraph2RowKeys

// ---- Creation and wiring ----

std::shared_ptr<HVGraph2Row> HVGraph2Row::graphRowWithType(int type, const QString &identifier)
{
    auto row = std::make_shared<HVGraph2Row>();
    row->setType(type);
    row->setIdentifier(identifier);
    if (type == HVGraph2RowTypeIntervalExtent)
        row->setSecondaryColor(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.1f));
    return row;
}

HVGraph2Row::HVGraph2Row()
    : HVGraphRowSettings(QStringLiteral("HVGraph2RowPrimaryGridRange"))
{
    _disposingState = HVDisposingStateInitialized;
}

HVGraph2Row::~HVGraph2Row() = default;

std::shared_ptr<HVGraph2Row> HVGraph2Row::copy() const
{
    auto row = std::make_shared<HVGraph2Row>();
    copySettingsInto(*row);
    return row;
}

void HVGraph2Row::setOwner(HVGraph2View *graphView)
{
    _graphView = graphView;
}

HVGraph2View *HVGraph2Row::owner() const
{
    return _graphView;
}

void HVGraph2Row::setContainer(HVGraph2RowsView *rowsView)
{
    _graphRowsView = rowsView;
}

HVGraph2RowsView *HVGraph2Row::container() const
{
    return _graphRowsView;
}

std::shared_ptr<HVGraph2Row> HVGraph2Row::baseRow() const
{
    const auto it = _properties.constFind(BaseRowKey);
    return it == _properties.cend() ? nullptr : platform::objectFromVariant<HVGraph2Row>(it.value());
}

bool HVGraph2Row::hasBaseRow() const
{
    return baseRow() != nullptr;
}

void HVGraph2Row::setBaseRow(const std::shared_ptr<HVGraph2Row> &baseRow)
{
    if (!HVAssertNotNil(baseRow))
        return;
    // A row that borrowed from itself would ask itself for its extents for ever.
    if (!HVAssert(baseRow.get() != this))
        return;
    _properties.insert(BaseRowKey, platform::toVariant(baseRow));
    adoptBaseRowLayout(*baseRow);
}

// ---- Property bag ----

// ---- Settings ----

// ---- Data ----

platform::ObjectList HVGraph2Row::sortedDataPoints()
{
    if (_hasCachedSortedDataPoints)
        return _cachedSortedDataPoints;
    const QString xKeyPath = keyPathForX();
    platform::ObjectList objects;
    std::vector<double> xs;
    if (!_dataPoints.isEmpty()) {
        xs = HVGraphColumnForKeyPath(_dataPoints, xKeyPath);
        objects = HVGraphSortedObjectsByColumn(_dataPoints, &xs);
    } else if (_graphView) {
        objects = _graphView->sortedDataPoints();
    }
    if (objects.isEmpty())
        return {};
    if (hasDisplayValuesForY()) {
        const QString displayKeyPath = displayKeyPathForY();
        HVGraph2ViewDelegate *delegate = _graphView ? _graphView->delegate() : nullptr;
        const std::optional<platform::ObjectList> answer =
            delegate ? delegate->graphRowDisplayDataPointsForObjects(*this, objects, displayKeyPath) : std::nullopt;
        if (!answer || answer->isEmpty())
            return {};
        const platform::ObjectPtr &first = answer->first();
        const auto fail = [](const char *message) { return hvdebug::fail(HV_CHECK_SITE(true), message); };
        if (!HVGraph2RowKeys::hasValueForKeyPath(first, xKeyPath))
            fail("missing keypath for x in objects returned from graphRow:displayDataPointsForObjects:forKeyPath:");
        else if (!HVGraph2RowKeys::hasValueForKeyPath(first, displayKeyPath))
            fail("missing keypath for y in objects returned from graphRow:displayDataPointsForObjects:forKeyPath:");
        else if (!HVGraph2RowKeys::hasValueForKeyPath(first, HVGraph2RowKeys::baseObject))
            fail("missing keypath for baseObject in objects returned from graphRow:displayDataPointsForObjects:forKeyPath:");
        else if (answer->size() != objects.size())
            fail("invalid object count returned from graphRow:displayDataPointsForObjects:forKeyPath:");
        objects = *answer;
        xs.clear();
    }
    if (xs.size() != std::size_t(objects.size()))
        xs = HVGraphColumnForKeyPath(objects, xKeyPath);
    for (double &x : xs) {
        if (HVGraphIsMissing(x))
            x = 0;
    }
    _xValues = std::move(xs);
    _yValues = HVGraph2RowKeys::column(objects, displayKeyPathForY());
    _minValueForX = _xValues.front();
    _maxValueForX = _xValues.back();
    _cachedSortedDataPoints = objects;
    _hasCachedSortedDataPoints = true;
    return _cachedSortedDataPoints;
}

const std::vector<double> &HVGraph2Row::sortedXValues()
{
    if (const auto base = baseRow())
        return base->sortedXValues();
    sortedDataPoints();
    return _xValues;
}

const std::vector<double> &HVGraph2Row::sortedYValues()
{
    sortedDataPoints();
    return _yValues;
}

bool HVGraph2Row::hasData()
{
    if (const auto base = baseRow())
        return base->hasData();
    if (sortedDataPoints().isEmpty())
        return false;
    const double minY = minValueForY();
    return !HVGraphDoubleEquals(minY, -HVGraph2UnsetValue) && !HVGraphDoubleEquals(minY, _verticalVoidValue);
}

void HVGraph2Row::updateDataAnalyzer()
{
    if (_dataAnalyzer || !_graphView || !_graphView->hasData())
        return;
    // Zones, grids, scales and the selection read every statistic from their base row: an
    // analyser of their own would only repeat the base row's work over the same objects.
    if (hasBaseRow() && !drawsOwnData())
        return;
    const QString xKeyPath = keyPathForX();
    const QString yKeyPath = displayKeyPathForY();
    if (!HVAssert(!xKeyPath.isEmpty()) || !HVAssert(!yKeyPath.isEmpty()))
        return;
    const platform::ObjectList sorted = sortedDataPoints();
    if (!std::any_of(_xValues.begin(), _xValues.end(), [](double x) { return x > 0; }))
        return;
    _dataAnalyzer = HVGraphRowAnalysis::makeAnalyser(sorted, xKeyPath, yKeyPath, _horizontalCompressionRange,
                                                     _verticalRangePercent, _verticalVoidValue, hasVerticalRange(),
                                                     _verticalRangeLowerBounds, _verticalRangeUpperBounds);
    // What the recalculation's completion does: new statistics, new paths, and one coalesced
    // redisplay of the view for all rows that recalculated.
    invalidateDisplay();
    setNeedsDisplay();
    ++_dataVersion;
    if (HVGraph2View *view = _graphView) {
        QPointer<HVGraph2View> guard(view);
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
            HVGraphDeferredCompression::signatureFor(view, QStringLiteral("invalidateDisplay")), view->face(), 0.1,
            [guard] {
                if (guard && !guard->isDisposed())
                    guard->invalidateDisplay();
            });
    }
}

platform::ObjectList HVGraph2Row::displayDataPoints()
{
    updateDataAnalyzer();
    if (!_dataAnalyzer)
        return {};
    return HVGraphRowAnalysis::dataPointsForRule(*_dataAnalyzer, _horizontalCompressionRule);
}

double HVGraph2Row::minValueForY()
{
    if (const auto base = baseRow())
        return base->minValueForY();
    if (hasVerticalRange())
        return _verticalRangeLowerBounds;
    updateDataAnalyzer();
    return _dataAnalyzer ? HVGraphRowAnalysis::minimum(*_dataAnalyzer) : 0;
}

double HVGraph2Row::maxValueForY()
{
    if (const auto base = baseRow())
        return base->maxValueForY();
    if (hasVerticalRange())
        return _verticalRangeUpperBounds;
    updateDataAnalyzer();
    return _dataAnalyzer ? HVGraphRowAnalysis::maximum(*_dataAnalyzer) : 0;
}

double HVGraph2Row::medValueForY()
{
    if (const auto base = baseRow())
        return base->medValueForY();
    if (hasVerticalRange())
        return _verticalRangeLowerBounds + (_verticalRangeUpperBounds - _verticalRangeLowerBounds) * 0.5;
    updateDataAnalyzer();
    return _dataAnalyzer ? HVGraphRowAnalysis::median(*_dataAnalyzer) : 0;
}

double HVGraph2Row::minValueForX()
{
    if (const auto base = baseRow())
        return base->minValueForX();
    // The x range is set when the data are sorted, which the first question does.
    sortedDataPoints();
    return _minValueForX;
}

double HVGraph2Row::maxValueForX()
{
    if (const auto base = baseRow())
        return base->maxValueForX();
    sortedDataPoints();
    return _maxValueForX;
}

double HVGraph2Row::doubleForKeyPath(const QString &keyPath, const platform::ObjectPtr &object) const
{
    const double value = HVGraphDoubleForKeyPath(object.get(), keyPath);
    return HVGraphIsMissing(value) ? 0 : value;
}

double HVGraph2Row::doubleForYValueForObject(const platform::ObjectPtr &object) const
{
    return doubleForKeyPath(displayKeyPathForY(), object);
}

CGPoint HVGraph2Row::dataPointForObject(const platform::ObjectPtr &object) const
{
    const QString xKeyPath = keyPathForX();
    if (xKeyPath.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "invalid initialisation for row: missing HVGraph2RowKeyPathForX");
        return CGPointNotFound;
    }
    // x in double precision, dates to the second: single precision would merge distances and
    // dates that lie closer than a millionth of their size.
    const double x = doubleForKeyPath(xKeyPath, object);
    const double y = displayKeyPathForY().isEmpty() ? CGPointNotFound.y : doubleForYValueForObject(object);
    return {x, y};
}

bool HVGraph2Row::isValidDataObject(const platform::ObjectPtr &object) const
{
    return dataPointForObject(object).y != _verticalVoidValue;
}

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

double HVGraph2Row::scaled(double value) const
{
    return _graphView ? _graphView->scaledValue(value) : value;
}

HVGraphTransform HVGraph2Row::transformForRect(const CGRect &rect)
{
    HVGraphRowExtents extents;
    extents.minX = minValueForX();
    if (HVGraphDoubleEquals(extents.minX, HVGraph2UnsetValue))
        return {};
    extents.minY = minValueForY();
    if (HVGraphDoubleEquals(extents.minY, -HVGraph2UnsetValue))
        return {};
    extents.maxY = maxValueForY();
    extents.medianY = medValueForY();
    extents.maxX = maxValueForX();
    extents.rangeFraction = _verticalRangePercent;
    extents.verticalAlignType = _verticalAlignType;
    extents.verticalExtentRule = _verticalExtentRule;
    extents.verticalExtentValue = _verticalExtentValue;
    return HVGraphTransformForExtents(extents, rect, 0);
}

CGPoint HVGraph2Row::transformedPointFor(CGPoint point, const CGRect &rect)
{
    if (point == CGPointNotFound)
        return CGPointNotFound;
    const HVGraphTransform transform = transformForRect(rect);
    return transform.valid ? transform.apply(point) : CGPointNotFound;
}

CGPoint HVGraph2Row::screenPointForDataObject(const platform::ObjectPtr &object)
{
    return transformedPointFor(dataPointForObject(object), drawRect());
}

std::vector<CGPoint> HVGraph2Row::screenPointsForColumns(const std::vector<double> &xs, const std::vector<double> &ys,
                                                         bool supplementBorder)
{
    std::vector<CGPoint> points;
    const std::size_t count = std::min(xs.size(), ys.size());
    const CGRect rect = drawRect();
    const HVGraphTransform transform = transformForRect(rect);
    if (count == 0 || !transform.valid)
        return points;
    points.reserve(count + 2);
    for (std::size_t i = 0; i < count; ++i) {
        if (ys[i] == _verticalVoidValue)
            continue;
        const CGPoint p = transform.apply({xs[i], ys[i]});
        if (supplementBorder && i == 0 && p.x > 1)
            points.push_back({0, p.y});
        points.push_back(p);
        if (supplementBorder && i == count - 1 && rect.size.width > p.x)
            points.push_back({rect.size.width, p.y});
    }
    return points;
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

double HVGraph2Row::screenHeightForRect(const CGRect &rect)
{
    const double top = transformedPointFor({0, maxValueForY()}, rect).y;
    const double bottom = transformedPointFor({0, minValueForY()}, rect).y;
    return std::max(1.0, std::fabs(top - bottom));
}

double HVGraph2Row::horizontalIntervalPixelWidth()
{
    return transformedPointFor({_horizontalCompressionRange, 0}, drawRect()).x;
}

platform::ObjectPtr HVGraph2Row::dataPointForScreenPoint(CGPoint point, double *distance)
{
    if (_type == HVGraph2RowTypeVerticalRange || _type == HVGraph2RowTypeSelection)
        return nullptr;
    const platform::ObjectList sorted = sortedDataPoints();
    if (sorted.isEmpty())
        return nullptr;
    const HVGraphTransform transform = transformForRect(drawRect());
    if (!transform.valid)
        return nullptr;
    const std::vector<double> &xs = _xValues;
    // The last two candidates are compared with each other, so that of two objects the nearer
    // one answers wherever the pointer is.
    const std::size_t best = HVGraphNearestIndexByBisection(
        xs.size(), point.x, [&transform, &xs](std::size_t index) { return transform.viewX(xs[index]); });
    if (best == NSNotFound)
        return nullptr;
    if (distance) {
        const CGPoint p = transform.apply({xs[best], _yValues[best]});
        *distance = std::sqrt(std::fabs((point.x - p.x) * (point.x - p.x) + (point.y - p.y) * (point.y - p.y)));
    }
    const platform::ObjectPtr &object = sorted.at(qsizetype(best));
    if (hasDisplayValuesForY() && object)
        return platform::objectFromVariant(object->valueForKey(HVGraph2RowKeys::baseObject));
    return object;
}

// ---- Selection ----

void HVGraph2Row::setSelectionRange(const platform::ObjectList &range)
{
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
    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype lastMissing = -1;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const double x = xs[std::size_t(i)];
        if (HVGraphIsMissing(x)) {
            lastMissing = i;
            continue;
        }
        if (first < 0 || x < xs[std::size_t(first)])
            first = i;
        if (last < 0 || x >= xs[std::size_t(last)])
            last = i;
    }
    // Objects without an x sort after all others, as the view's sort puts them.
    if (lastMissing >= 0)
        last = lastMissing;
    if (first < 0)
        first = 0;
    setSelectionRange({objects.at(first), objects.at(last)});
    return true;
}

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

bool HVGraph2Row::drawsOwnData() const
{
    return _type == HVGraph2RowTypeLine || _type == HVGraph2RowTypeArea || _type == HVGraph2RowTypePointLine
           || _type == HVGraph2RowTypeIntervalExtent || _type == HVGraph2RowTypeVerticalGridMarkers;
}

// ---- Visibility ----

bool HVGraph2Row::isVisible()
{
    if (_verticalHideDeviate != 0 && !(maxValueForY() - minValueForY() > _verticalHideDeviate))
        return false;
    if (_type == HVGraph2RowTypeSelection && !hasSelection())
        return false;
    if (_visibleWithBaseRow) {
        const auto base = baseRow();
        if (base && !base->isVisible())
            return false;
    }
    return _visible;
}

bool HVGraph2Row::isPrimaryType()
{
    if (_isOverlayRow)
        return false;
    if (_type != HVGraph2RowTypeArea && _type != HVGraph2RowTypePointLine && _type != HVGraph2RowTypeIntervalExtent)
        return false;
    return isVisible();
}

// ---- Text ----

QString HVGraph2Row::stringForDouble(double value)
{
    if (HVGraph2ViewDelegate *delegate = _graphView ? _graphView->delegate() : nullptr) {
        const std::optional<QString> answer = delegate->graphRowStringForDouble(*this, value);
        if (answer && !answer->isNull())
            return *answer;
    }
    if (const auto formatter = labelFormatter())
        return formatter->stringForObjectValue(QVariant(value));
    return QString::asprintf("%.f", value);
}

const HVGraph2LabelAttributes &HVGraph2Row::labelStringAttributes()
{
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

void HVGraph2Row::setNeedsDisplay()
{
    ++_displayGeneration;
    _needsDisplay = true;
    _cachedLabelStringAttributes.reset();
}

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
    _hasCachedSortedDataPoints = false;
    _cachedSortedDataPoints.clear();
    _xValues.clear();
    _yValues.clear();
    ++_dataVersion;
    invalidateDisplay();
}

void HVGraph2Row::dispose()
{
    _labelToolTip.clear();
    _dataPoints.clear();
    _disposingState = HVDisposingStateDisposed;
    flush();
    HVTaskQueue::defaultMainQueue()->removeTarget(this);
    HVDisposableObject::dispose();
}
