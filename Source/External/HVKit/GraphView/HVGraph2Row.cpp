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

const QString identifier = QStringLiteral("identifier");
const QString labelFormatter = QStringLiteral("labelFormatter");
const QString keyPathForX = QStringLiteral("keyPathForX");
const QString keyPathForY = QStringLiteral("keyPathForY");
const QString displayKeyPathForY = QStringLiteral("displayKeyPathForY");
const QString primaryColor = QStringLiteral("primaryColor");
const QString secondaryColor = QStringLiteral("secondaryColor");
const QString primaryGridRange = QStringLiteral("HVGraph2RowPrimaryGridRange");
const QString labelTitle = QStringLiteral("labelTitle");
const QString labelTextField = QStringLiteral("labelTextField");
const QString baseRow = QStringLiteral("baseRow");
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

void HVGraph2Row::copySettingsInto(HVGraph2Row &row) const
{
    row._type = _type;
    row._properties = _properties;
    row._verticalAlignType = _verticalAlignType;
    row._verticalExtentRule = _verticalExtentRule;
    row._verticalExtentValue = _verticalExtentValue;
    row._horizontalCompressionRange = _horizontalCompressionRange;
    row._horizontalCompressionRounding = _horizontalCompressionRounding;
    row._verticalHideDeviate = _verticalHideDeviate;
    row._verticalRangePercent = _verticalRangePercent;
    row._verticalVoidValue = _verticalVoidValue;
    row._optional = _optional;
}

QString HVGraph2Row::description() const
{
    QStringList bag;
    for (auto it = _properties.cbegin(); it != _properties.cend(); ++it)
        bag.append(QStringLiteral("    %1 = %2;").arg(it.key(), it.value().toString()));
    return QStringLiteral("%1 %2\n{{%3, %4}, {%5, %6}}\n{\n%7\n}")
        .arg(HVDisposableObject::description(), identifier())
        .arg(_drawRect.origin.x)
        .arg(_drawRect.origin.y)
        .arg(_drawRect.size.width)
        .arg(_drawRect.size.height)
        .arg(bag.join(QLatin1Char('\n')));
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
    const auto it = _properties.constFind(HVGraph2RowKeys::baseRow);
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
    _properties.insert(HVGraph2RowKeys::baseRow, platform::toVariant(baseRow));
    _verticalAlignType = baseRow->verticalAlignType();
    _verticalExtentRule = baseRow->verticalExtendRule();
    _verticalExtentValue = baseRow->verticalExtendValue();
    _drawRect = baseRow->drawRect();
}

// ---- Property bag ----

QVariant HVGraph2Row::valueForKey(const QString &key) const
{
    return _properties.value(key);
}

void HVGraph2Row::setValueForKey(const QVariant &value, const QString &key)
{
    ++_displayGeneration;
    if (!value.isValid() || platform::isNull(value))
        _properties.remove(key);
    else
        _properties.insert(key, value);
}

// ---- Settings ----

QString HVGraph2Row::identifier() const
{
    return _properties.value(HVGraph2RowKeys::identifier).toString();
}

void HVGraph2Row::setIdentifier(const QString &identifier)
{
    setValueForKey(identifier.isNull() ? QVariant() : QVariant(identifier), HVGraph2RowKeys::identifier);
}

bool HVGraph2Row::hasIdentifier(const QString &identifier) const
{
    const QVariant own = _properties.value(HVGraph2RowKeys::identifier);
    return own.isValid() && own.toString() == identifier;
}

std::shared_ptr<platform::Formatter> HVGraph2Row::labelFormatter() const
{
    return _properties.value(HVGraph2RowKeys::labelFormatter).value<std::shared_ptr<platform::Formatter>>();
}

void HVGraph2Row::setLabelFormatter(const std::shared_ptr<platform::Formatter> &formatter)
{
    setValueForKey(formatter ? QVariant::fromValue(formatter) : QVariant(), HVGraph2RowKeys::labelFormatter);
}

void HVGraph2Row::setKeyPathForX(const QString &keyPathForX, const QString &keyPathForY)
{
    setValueForKey(keyPathForX.isEmpty() ? QVariant() : QVariant(keyPathForX), HVGraph2RowKeys::keyPathForX);
    setValueForKey(keyPathForY.isEmpty() ? QVariant() : QVariant(keyPathForY), HVGraph2RowKeys::keyPathForY);
}

QString HVGraph2Row::keyPathForX() const
{
    if (const auto base = baseRow())
        return base->keyPathForX();
    return _properties.value(HVGraph2RowKeys::keyPathForX).toString();
}

QString HVGraph2Row::keyPathForY() const
{
    if (const auto base = baseRow())
        return base->keyPathForY();
    return _properties.value(HVGraph2RowKeys::keyPathForY).toString();
}

void HVGraph2Row::setDisplayKeyPathForY(const QString &keyPath)
{
    setValueForKey(keyPath.isEmpty() ? QVariant() : QVariant(keyPath), HVGraph2RowKeys::displayKeyPathForY);
}

QString HVGraph2Row::displayKeyPathForY() const
{
    if (hasDisplayValuesForY())
        return _properties.value(HVGraph2RowKeys::displayKeyPathForY).toString();
    return keyPathForY();
}

bool HVGraph2Row::hasDisplayValuesForY() const
{
    return _properties.contains(HVGraph2RowKeys::displayKeyPathForY);
}

QColor HVGraph2Row::primaryColor() const
{
    return _properties.value(HVGraph2RowKeys::primaryColor).value<QColor>();
}

void HVGraph2Row::setPrimaryColor(const QColor &color)
{
    setValueForKey(color.isValid() ? QVariant(color) : QVariant(), HVGraph2RowKeys::primaryColor);
}

QColor HVGraph2Row::secondaryColor() const
{
    return _properties.value(HVGraph2RowKeys::secondaryColor).value<QColor>();
}

void HVGraph2Row::setSecondaryColor(const QColor &color)
{
    setValueForKey(color.isValid() ? QVariant(color) : QVariant(), HVGraph2RowKeys::secondaryColor);
}

void HVGraph2Row::setPrimaryGridRange(double range)
{
    setValueForKey(range, HVGraph2RowKeys::primaryGridRange);
}

double HVGraph2Row::primaryGridRange() const
{
    const QVariant value = _properties.value(HVGraph2RowKeys::primaryGridRange);
    return value.isValid() ? value.toDouble() : 0;
}

QString HVGraph2Row::labelTitle() const
{
    return _properties.value(HVGraph2RowKeys::labelTitle).toString();
}

void HVGraph2Row::setLabelTitle(const QString &title)
{
    setValueForKey(title.isNull() ? QVariant() : QVariant(title), HVGraph2RowKeys::labelTitle);
}

bool HVGraph2Row::hasLabel() const
{
    return _properties.contains(HVGraph2RowKeys::labelTitle) && _type != HVGraph2RowTypeSelection;
}

QWidget *HVGraph2Row::labelField() const
{
    return _properties.value(HVGraph2RowKeys::labelTextField).value<QPointer<QWidget>>().data();
}

void HVGraph2Row::setLabelField(QWidget *field)
{
    setValueForKey(field ? QVariant::fromValue(QPointer<QWidget>(field)) : QVariant(), HVGraph2RowKeys::labelTextField);
}

void HVGraph2Row::setVerticalExtendRule(int rule, double value)
{
    _verticalExtentRule = rule;
    _verticalExtentValue = value;
}

void HVGraph2Row::setHorizontalCompressionRange(double range, double rounding)
{
    _horizontalCompressionRange = range;
    _horizontalCompressionRounding = rounding;
}

void HVGraph2Row::setVerticalRangeFrom(double from, double to)
{
    _verticalRangeLowerBounds = std::min(from, to);
    _verticalRangeUpperBounds = std::max(from, to);
}

bool HVGraph2Row::hasVerticalRange() const
{
    return _verticalRangeLowerBounds != HVGraph2UnsetValue;
}

CGRect HVGraph2Row::drawRect() const
{
    if (const auto base = baseRow())
        return base->drawRect();
    return _drawRect;
}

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
    HVGraphTransform transform;
    const double minX = minValueForX();
    if (HVGraphDoubleEquals(minX, HVGraph2UnsetValue))
        return transform;
    const double minY = minValueForY();
    if (HVGraphDoubleEquals(minY, -HVGraph2UnsetValue))
        return transform;
    const double maxY = maxValueForY();
    const double med = medValueForY();
    const double half = std::min(std::fabs(med - minY), std::fabs(med - maxY));
    double lower = minY;
    double upper = maxY;
    if (_verticalRangePercent < 1) {
        lower = med - half;
        upper = med + half;
    }
    double height = rect.size.height;
    const bool alignMinimum = _verticalAlignType == HVGraph2VerticalAlignMinimum;
    if (alignMinimum) {
        lower = minY;
        height -= 20;
    }
    const double xFactor = rect.size.width / std::max(1.0, maxValueForX() - minX);
    double yFactor = 0;
    if (_verticalExtentRule == HVGraph2VerticalExtentHorizontalScale) {
        yFactor = xFactor * _verticalExtentValue;
    } else {
        yFactor = height / std::max(1.0, upper - lower);
        if (_verticalExtentRule == HVGraph2VerticalExtentScaledFit)
            yFactor *= _verticalExtentValue;
    }
    transform.valid = true;
    transform.xOrigin = minX;
    transform.yOrigin = lower;
    transform.xScale = xFactor;
    transform.yScale = yFactor;
    transform.viewOrigin = {rect.origin.x, rect.origin.y + (alignMinimum ? 20.0 : 0.0)};
    return transform;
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
