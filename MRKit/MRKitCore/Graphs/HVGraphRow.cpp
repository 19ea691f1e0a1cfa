#include "HVGraphRow.h"

#include "HVGraphBisection.h"
#include "HVGraphColumns.h"
#include "HVGraphDeferredCompression.h"
#include "HVGraphRowAnalysis.h"

#include "HVCGGeometry.h"
#include "HVCGPointPath.h"
#include "HVCache.h"
#include "HVDebug.h"
#include "HVFloatRange.h"
#include "HVGeometry.h"
#include "UXTextFrame.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace HVGraphRowCore {

const QString identifierKey = QStringLiteral("identifier");
const QString keyPathForXKey = QStringLiteral("keyPathForX");
const QString keyPathForYKey = QStringLiteral("keyPathForY");
const QString displayKeyPathForYKey = QStringLiteral("displayKeyPathForY");
const QString primaryColorKey = QStringLiteral("primaryColor");
const QString secondaryColorKey = QStringLiteral("secondaryColor");
const QString primaryGridRangeKey = QStringLiteral("HVGraphRowPrimaryGridRange");
const QString labelTitleKey = QStringLiteral("labelTitle");
const QString labelTextFieldKey = QStringLiteral("labelTextField");
const QString labelFormatterKey = QStringLiteral("labelFormatter");
const QString baseRowKey = QStringLiteral("baseRow");

} // namespace HVGraphRowCore


// ---- Creation and identity ----

std::shared_ptr<HVGraphRow> HVGraphRow::graphRowWithType(int type, const QString &identifier)
{
    auto row = std::make_shared<HVGraphRow>();
    row->setType(type);
    row->setIdentifier(identifier);
    if (type == HVGraphRowTypeTrend)
        row->setSecondaryColor(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.1f));
    return row;
}

HVGraphRow::HVGraphRow()
    : _cachedDrawPaths(std::make_shared<HVCache>())
    , _compression(std::make_shared<HVGraphDeferredCompression>())
{
    _disposingState = HVDisposingStateInitialized;
    flush();
}

HVGraphRow::~HVGraphRow()
{
    // A pending compression holds the row, so none can be left for a row that is going.
    _dependentRows.clear();
}

std::shared_ptr<HVGraphRow> HVGraphRow::copy() const
{
    auto row = std::make_shared<HVGraphRow>();
    copySettingsInto(*row);
    return row;
}

void HVGraphRow::copySettingsInto(HVGraphRow &row) const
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

QString HVGraphRow::description() const
{
    QStringList bag;
    for (auto it = _properties.cbegin(); it != _properties.cend(); ++it) {
        QString value = it.value().toString();
        if (value.isEmpty())
            value = QString::fromLatin1(it.value().typeName() ? it.value().typeName() : "nil");
        bag.append(QStringLiteral("    %1 = %2;").arg(it.key(), value));
    }
    const CGRect rect = _drawRect;
    return QStringLiteral("%1 %2\n%3\n%4")
        .arg(HVDisposableObject::description(), identifier(),
             QStringLiteral("{{%1, %2}, {%3, %4}}")
                 .arg(rect.origin.x)
                 .arg(rect.origin.y)
                 .arg(rect.size.width)
                 .arg(rect.size.height),
             QStringLiteral("{\n%1\n}").arg(bag.join(QLatin1Char('\n'))));
}

QString HVGraphRow::identifier() const
{
    return _properties.value(HVGraphRowCore::identifierKey).toString();
}

void HVGraphRow::setIdentifier(const QString &identifier)
{
    setValueForKey(identifier.isNull() ? QVariant() : QVariant(identifier), HVGraphRowCore::identifierKey);
}

bool HVGraphRow::hasIdentifier(const QString &identifier) const
{
    const QVariant own = _properties.value(HVGraphRowCore::identifierKey);
    return own.isValid() && own.toString() == identifier;
}

// ---- Property bag ----

QVariant HVGraphRow::valueForKey(const QString &key) const
{
    return _properties.value(key);
}

void HVGraphRow::setValueForKey(const QVariant &value, const QString &key)
{
    if (!value.isValid() || platform::isNull(value))
        _properties.remove(key);
    else
        _properties.insert(key, value);
}

// ---- Configuration ----

void HVGraphRow::setKeyPathForX(const QString &keyPathForX, const QString &keyPathForY)
{
    setValueForKey(keyPathForX.isNull() ? QVariant() : QVariant(keyPathForX), HVGraphRowCore::keyPathForXKey);
    setValueForKey(keyPathForY.isNull() ? QVariant() : QVariant(keyPathForY), HVGraphRowCore::keyPathForYKey);
}

QString HVGraphRow::keyPathForX() const
{
    if (const auto base = baseRow())
        return base->keyPathForX();
    return _properties.value(HVGraphRowCore::keyPathForXKey).toString();
}

QString HVGraphRow::keyPathForY() const
{
    if (const auto base = baseRow())
        return base->keyPathForY();
    return _properties.value(HVGraphRowCore::keyPathForYKey).toString();
}

void HVGraphRow::setDisplayKeyPathForY(const QString &keyPath)
{
    setValueForKey(keyPath.isEmpty() ? QVariant() : QVariant(keyPath), HVGraphRowCore::displayKeyPathForYKey);
}

QString HVGraphRow::displayKeyPathForY() const
{
    if (hasDisplayValuesForY())
        return _properties.value(HVGraphRowCore::displayKeyPathForYKey).toString();
    return keyPathForY();
}

bool HVGraphRow::hasDisplayValuesForY() const
{
    return !_properties.value(HVGraphRowCore::displayKeyPathForYKey).toString().isEmpty();
}

void HVGraphRow::setPrimaryColor(const QColor &color)
{
    setValueForKey(color.isValid() ? QVariant(color) : QVariant(), HVGraphRowCore::primaryColorKey);
}

QColor HVGraphRow::primaryColor() const
{
    return _properties.value(HVGraphRowCore::primaryColorKey).value<QColor>();
}

void HVGraphRow::setSecondaryColor(const QColor &color)
{
    setValueForKey(color.isValid() ? QVariant(color) : QVariant(), HVGraphRowCore::secondaryColorKey);
}

QColor HVGraphRow::secondaryColor() const
{
    return _properties.value(HVGraphRowCore::secondaryColorKey).value<QColor>();
}

void HVGraphRow::setPrimaryGridRange(double range)
{
    setValueForKey(range, HVGraphRowCore::primaryGridRangeKey);
}

double HVGraphRow::primaryGridRange() const
{
    const QVariant value = _properties.value(HVGraphRowCore::primaryGridRangeKey);
    return value.isValid() ? value.toDouble() : 0;
}

void HVGraphRow::setLabelFormatter(const HVFormatterPtr &formatter)
{
    setValueForKey(formatter ? QVariant::fromValue(formatter) : QVariant(), HVGraphRowCore::labelFormatterKey);
}

HVFormatterPtr HVGraphRow::labelFormatter() const
{
    return _properties.value(HVGraphRowCore::labelFormatterKey).value<HVFormatterPtr>();
}

void HVGraphRow::setLabelTitle(const QString &title)
{
    setValueForKey(title.isNull() ? QVariant() : QVariant(title), HVGraphRowCore::labelTitleKey);
}

QString HVGraphRow::labelTitle() const
{
    return _properties.value(HVGraphRowCore::labelTitleKey).toString();
}

bool HVGraphRow::hasLabel() const
{
    if (_type == HVGraphRowTypeSelection)
        return false;
    return _properties.contains(HVGraphRowCore::labelTitleKey);
}

void HVGraphRow::setLabelField(QWidget *field)
{
    setValueForKey(field ? QVariant::fromValue(QPointer<QWidget>(field)) : QVariant(), HVGraphRowCore::labelTextFieldKey);
}

QWidget *HVGraphRow::labelField() const
{
    return _properties.value(HVGraphRowCore::labelTextFieldKey).value<QPointer<QWidget>>().data();
}

void HVGraphRow::setVerticalExtendRule(int rule, double value)
{
    _verticalExtentRule = rule;
    _verticalExtentValue = value;
}

void HVGraphRow::setHorizontalCompressionRange(double range, double rounding)
{
    _horizontalCompressionRange = range;
    _horizontalCompressionRounding = rounding;
}

void HVGraphRow::setVerticalRangeFrom(double from, double to)
{
    _verticalRangeLowerBounds = std::min(from, to);
    _verticalRangeUpperBounds = std::max(from, to);
}

bool HVGraphRow::hasVerticalRange() const
{
    return _verticalRangeLowerBounds != HVGraphUnsetLowerBound;
}

void HVGraphRow::setDrawRect(const CGRect &rect)
{
    if (rect == _drawRect)
        return;
    _drawRect = rect;
}

CGRect HVGraphRow::drawRect() const
{
    if (const auto base = baseRow())
        return base->drawRect();
    return _drawRect;
}

// ---- Base rows ----

std::shared_ptr<HVGraphRow> HVGraphRow::baseRow() const
{
    const auto it = _properties.constFind(HVGraphRowCore::baseRowKey);
    if (it == _properties.cend())
        return nullptr;
    return platform::objectFromVariant<HVGraphRow>(it.value());
}

bool HVGraphRow::hasBaseRow() const
{
    return baseRow() != nullptr;
}

void HVGraphRow::setBaseRow(const std::shared_ptr<HVGraphRow> &baseRow)
{
    if (!baseRow) {
        _properties.remove(HVGraphRowCore::baseRowKey);
        return;
    }
    if (hasBaseRow())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("![self hasBaseRow]")));
    if (baseRow.get() == this) {
        // A row that borrowed from itself would recurse for ever on every extent.
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("baseRow != self")));
        return;
    }
    _properties.insert(HVGraphRowCore::baseRowKey, platform::toVariant(baseRow));
    _verticalAlignType = baseRow->verticalAlignType();
    _verticalExtentRule = baseRow->verticalExtendRule();
    _verticalExtentValue = baseRow->verticalExtendValue();
    _drawRect = baseRow->drawRect();
    baseRow->addDependentRow(std::static_pointer_cast<HVGraphRow>(shared_from_this()));
}

void HVGraphRow::addDependentRow(const std::shared_ptr<HVGraphRow> &row)
{
    if (!row)
        return;
    for (const auto &weak : _dependentRows) {
        if (weak.lock() == row)
            return;
    }
    _dependentRows.push_back(row);
}

void HVGraphRow::removeAllDependentRows()
{
    const auto rows = dependentRows();
    for (const auto &row : rows)
        row->setBaseRow(nullptr);
    _dependentRows.clear();
}

QList<std::shared_ptr<HVGraphRow>> HVGraphRow::dependentRows() const
{
    QList<std::shared_ptr<HVGraphRow>> rows;
    for (const auto &weak : _dependentRows) {
        if (auto row = weak.lock())
            rows.append(row);
    }
    return rows;
}

// ---- Data ----

platform::ObjectList HVGraphRow::sortedDataPoints()
{
    if (_hasCachedSortedDataPoints)
        return _cachedSortedDataPoints;
    platform::ObjectList source;
    std::vector<double> xs;
    const QString xKeyPath = keyPathForX();
    if (!_dataPoints.isEmpty()) {
        xs = HVGraphColumnForKeyPath(_dataPoints, xKeyPath);
        source = HVGraphSortedObjectsByColumn(_dataPoints, &xs);
    } else if (_graphView) {
        source = _graphView->cachedSortedDataPoints();
    }
    if (source.isEmpty())
        return {};
    if (hasDisplayValuesForY()) {
        const platform::ObjectList display =
            _graphView ? _graphView->graphRowDisplayDataPoints(*this, source, displayKeyPathForY())
                       : platform::ObjectList();
        if (display.isEmpty())
            return {};
        source = display;
        xs.clear();
    }
    if (xs.size() != std::size_t(source.size()))
        xs = HVGraphColumnForKeyPath(source, xKeyPath);
    _xValues = std::move(xs);
    _yValues = HVGraphColumnForKeyPath(source, displayKeyPathForY());
    // The extent comes from the first and the last object that has an x.
    _minValueForX = 0;
    _maxValueForX = 0;
    if (!_xValues.empty() && !HVGraphIsMissing(_xValues.front()))
        _minValueForX = _xValues.front();
    for (auto it = _xValues.rbegin(); it != _xValues.rend(); ++it) {
        if (!HVGraphIsMissing(*it)) {
            _maxValueForX = *it;
            break;
        }
    }
    _placedCount = std::size_t(
        std::find_if(_xValues.begin(), _xValues.end(), [](double x) { return HVGraphIsMissing(x); }) - _xValues.begin());
    _cachedSortedDataPoints = source;
    _hasCachedSortedDataPoints = true;
    return _cachedSortedDataPoints;
}

const std::vector<double> &HVGraphRow::sortedXValues()
{
    sortedDataPoints();
    return _xValues;
}

const std::vector<double> &HVGraphRow::sortedYValues()
{
    sortedDataPoints();
    return _yValues;
}

bool HVGraphRow::hasData()
{
    if (const auto base = baseRow())
        return base->hasData();
    if (sortedDataPoints().isEmpty())
        return false;
    const double minY = minValueForY();
    return !HVGraphDoubleEquals(minY, HVGraphUndefinedValue) && !HVGraphDoubleEquals(minY, _verticalVoidValue);
}

std::shared_ptr<HVDataAnalyser> HVGraphRow::dataAnalyzer()
{
    return _dataAnalyzer;
}

void HVGraphRow::updateDataAnalyzer()
{
    if (_dataAnalyzer)
        return;
    // Grids, ranges, scales and the selection read every extent from their base row: an
    // analyser of their own would repeat the base row's work over the same points.
    if (!drawsOwnData() && hasBaseRow())
        return;
    if (_graphView ? !_graphView->hasData() : sortedDataPoints().isEmpty())
        return;
    const QString xKeyPath = keyPathForX();
    const QString yKeyPath = displayKeyPathForY();
    if (xKeyPath.isEmpty())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[self keyPathForX] != nil")));
    if (yKeyPath.isEmpty())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[self displayKeyPathForY] != nil")));
    const platform::ObjectList sorted = sortedDataPoints();
    // Without a numeric x the row has nothing to analyse.
    const bool hasNumericX =
        std::any_of(_xValues.begin(), _xValues.end(), [](double x) { return !HVGraphIsMissing(x); });
    if (sorted.isEmpty() || !hasNumericX)
        return;
    _dataAnalyzer = HVGraphRowAnalysis::makeAnalyser(sorted, xKeyPath, yKeyPath, _horizontalCompressionRange,
                                                     _verticalRangePercent, _verticalVoidValue,
                                                     hasVerticalRange(), _verticalRangeLowerBounds,
                                                     _verticalRangeUpperBounds);
}

bool HVGraphRow::drawsOwnData() const
{
    return _type == HVGraphRowTypeLine || _type == HVGraphRowTypeLineSolid || _type == HVGraphRowTypePointLine
           || _type == HVGraphRowTypeTrend || _type == HVGraphRowTypeVerticalGridMarkers;
}

bool HVGraphRow::displaysAllSortedDataPoints() const
{
    return std::fabs(_horizontalCompressionRange) < HVGraphEpsilon;
}

platform::ObjectList HVGraphRow::displayDataPoints()
{
    if (!_dataAnalyzer)
        updateDataAnalyzer();
    if (!_dataAnalyzer || displaysAllSortedDataPoints())
        return sortedDataPoints();
    return HVGraphRowAnalysis::dataPointsForRule(*_dataAnalyzer, _horizontalCompressionRule);
}

double HVGraphRow::minValueForX() const
{
    if (const auto base = baseRow())
        return base->minValueForX();
    // The extent is set when the sorted data points are built, which a first question does.
    if (!_hasCachedSortedDataPoints)
        const_cast<HVGraphRow *>(this)->sortedDataPoints();
    return _minValueForX;
}

double HVGraphRow::maxValueForX() const
{
    if (const auto base = baseRow())
        return base->maxValueForX();
    if (!_hasCachedSortedDataPoints)
        const_cast<HVGraphRow *>(this)->sortedDataPoints();
    return _maxValueForX;
}

double HVGraphRow::minValueForY()
{
    if (const auto base = baseRow())
        return base->minValueForY();
    if (hasVerticalRange())
        return _verticalRangeLowerBounds;
    if (!_dataAnalyzer)
        updateDataAnalyzer();
    return _dataAnalyzer ? HVGraphRowAnalysis::minimum(*_dataAnalyzer) : 0;
}

double HVGraphRow::maxValueForY()
{
    if (const auto base = baseRow())
        return base->maxValueForY();
    if (hasVerticalRange())
        return _verticalRangeUpperBounds;
    if (!_dataAnalyzer)
        updateDataAnalyzer();
    return _dataAnalyzer ? HVGraphRowAnalysis::maximum(*_dataAnalyzer) : 0;
}

double HVGraphRow::medValueForY()
{
    if (const auto base = baseRow())
        return base->medValueForY();
    if (hasVerticalRange())
        return (_verticalRangeUpperBounds - _verticalRangeLowerBounds) * 0.5 + _verticalRangeLowerBounds;
    if (!_dataAnalyzer)
        updateDataAnalyzer();
    return _dataAnalyzer ? HVGraphRowAnalysis::median(*_dataAnalyzer) : 0;
}

double HVGraphRow::doubleForKeyPath(const QString &keyPath, const platform::ObjectPtr &object) const
{
    if (!object)
        return 0;
    return HVGraphDoubleForKeyPath(object.get(), keyPath);
}

double HVGraphRow::doubleForYValueForObject(const platform::ObjectPtr &object) const
{
    return doubleForKeyPath(displayKeyPathForY(), object);
}

CGPoint HVGraphRow::dataPointForObject(const platform::ObjectPtr &object) const
{
    if (isDisposed())
        return CGPointZero;
    // x in double precision: single precision would merge x values beyond 2^24.
    const double x = object ? HVGraphDoubleForKeyPath(object.get(), keyPathForX()) : 0;
    const QString yKeyPath = displayKeyPathForY();
    const double y = yKeyPath.isEmpty() ? CGPointNotFound.y : doubleForYValueForObject(object);
    return {x, y};
}

bool HVGraphRow::isValidDataPoint(CGPoint point) const
{
    return point.y != _verticalVoidValue && !HVGraphIsMissing(point.x) && !HVGraphIsMissing(point.y);
}

bool HVGraphRow::isValidDataObject(const platform::ObjectPtr &object) const
{
    return isValidDataPoint(dataPointForObject(object));
}

platform::ObjectPtr HVGraphRow::displayObjectForDataObject(const platform::ObjectPtr &object)
{
    if (!hasDisplayValuesForY())
        return object;
    static const QString baseObjectKey = QStringLiteral("baseObject");
    for (const platform::ObjectPtr &display : sortedDataPoints()) {
        if (display && platform::objectFromVariant(display->valueForKey(baseObjectKey)) == object)
            return display;
    }
    return nullptr;
}

QString HVGraphRow::stringForDouble(double value) const
{
    if (_graphView) {
        if (const std::optional<QString> string = _graphView->graphRowStringForDouble(*this, value))
            return *string;
    }
    if (const HVFormatterPtr formatter = labelFormatter())
        return formatter->stringForObjectValue(QVariant(value));
    return QString::asprintf("%.f", value);
}

// ---- Geometry ----

double HVGraphRow::scaled(double value) const
{
    return _graphView ? _graphView->scaledValue(value) : value;
}

HVGraphTransform HVGraphRow::transformForRect(const CGRect &rect)
{
    HVGraphTransform transform;
    if (isDisposed())
        return transform;
    const double minX = minValueForX();
    if (HVGraphDoubleEquals(minX, HVGraphUnsetLowerBound))
        return transform;
    const double minY = minValueForY();
    if (HVGraphDoubleEquals(minY, HVGraphUndefinedValue))
        return transform;
    const double maxY = maxValueForY();
    const double med = medValueForY();
    const double spread = std::min(std::fabs(med - minY), std::fabs(med - maxY));
    double lo = minY;
    double hi = maxY;
    if (_verticalRangePercent < 1.0) {
        lo = med - spread;
        hi = med + spread;
    }
    const bool bottomAligned = _verticalAlignType == 0;
    if (bottomAligned)
        lo = minY;
    const double height = rect.size.height - scaled(1.5) - (bottomAligned ? 20.0 : 0.0);
    const double xScale = rect.size.width / std::max(maxValueForX() - minX, 1.0);
    double yScale = 0;
    if (_verticalExtentRule == 2) {
        yScale = xScale * _verticalExtentValue;
    } else {
        yScale = height / std::max(hi - lo, 1.0);
        if (_verticalExtentRule == 3)
            yScale *= _verticalExtentValue;
    }
    if (!std::isfinite(xScale) || !std::isfinite(yScale) || !std::isfinite(lo))
        return transform;
    transform.valid = true;
    transform.xOrigin = minX;
    transform.yOrigin = lo;
    transform.xScale = xScale;
    transform.yScale = yScale;
    transform.viewOrigin = {CGRectGetMinX(rect), CGRectGetMinY(rect) + (bottomAligned ? 20.0 : 0.0)};
    return transform;
}

CGPoint HVGraphRow::transformedPointFor(CGPoint dataPoint, const CGRect &rect)
{
    if (dataPoint == CGPointNotFound || HVGraphIsMissing(dataPoint.x) || HVGraphIsMissing(dataPoint.y))
        return CGPointNotFound;
    const HVGraphTransform transform = transformForRect(rect);
    if (!transform.valid)
        return CGPointNotFound;
    return transform.apply(dataPoint);
}

CGPoint HVGraphRow::viewPointForDataObject(const platform::ObjectPtr &object)
{
    if (isDisposed())
        return CGPointZero;
    return transformedPointFor(dataPointForObject(object), drawRect());
}

double HVGraphRow::horizontalIntervalPixelWidth()
{
    return transformedPointFor({_horizontalCompressionRange, 0}, drawRect()).x;
}

double HVGraphRow::screenHeightForRect(const CGRect &rect)
{
    const CGPoint top = transformedPointFor({0, maxValueForY()}, rect);
    const CGPoint bottom = transformedPointFor({0, minValueForY()}, rect);
    const double height = std::fabs(top.y - bottom.y);
    return std::isfinite(height) ? std::max(height, 1.0) : 1.0;
}

// ---- Hit testing ----

std::size_t HVGraphRow::indexOfDataPointForViewPoint(CGPoint viewPoint, double *distance)
{
    if (_type == HVGraphRowTypeVerticalRange || _type == HVGraphRowTypeSelection)
        return NSNotFound;
    if (sortedDataPoints().isEmpty())
        return NSNotFound;
    const HVGraphTransform transform = transformForRect(drawRect());
    if (!transform.valid)
        return NSNotFound;
    const std::vector<double> &xs = _xValues;
    // Objects without an x sort last and take no part.
    const std::size_t count = _placedCount;
    const std::size_t best = HVGraphNearestIndexByBisection(
        count, viewPoint.x, [&transform, &xs](std::size_t index) { return transform.viewX(xs[index]); });
    if (best == NSNotFound)
        return NSNotFound;
    if (distance) {
        const CGPoint point = transform.apply({xs[best], _yValues[best]});
        const double d = HVCGPointDistanceToPoint(viewPoint, point);
        *distance = std::isfinite(d) ? d : HVGraphUnsetLowerBound;
    }
    return best;
}

platform::ObjectPtr HVGraphRow::dataPointForViewPoint(CGPoint viewPoint, double *distance)
{
    const std::size_t index = indexOfDataPointForViewPoint(viewPoint, distance);
    if (index == NSNotFound)
        return nullptr;
    const platform::ObjectPtr object = _cachedSortedDataPoints.at(qsizetype(index));
    if (hasDisplayValuesForY() && object)
        return platform::objectFromVariant(object->valueForKey(QStringLiteral("baseObject")));
    return object;
}

double HVGraphRow::distanceToViewPoint(CGPoint viewPoint)
{
    if (isDisposed())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("![self isDisposed]")));
    std::shared_ptr<HVCGPointPath> path;
    if (_type == HVGraphRowTypeLine || _type == HVGraphRowTypeLineSolid || _type == HVGraphRowTypePointLine)
        path = pointPathForLine();
    else if (_type == HVGraphRowTypeTrend)
        path = pointPathForTrend();
    if (!path)
        return HVGraphUnsetLowerBound;
    const double d = path->distanceToPoint(viewPoint, HVGraphUnsetLowerBound);
    if (HVGraphDoubleEquals(d, HVCGPointPathNoDistance) || !std::isfinite(d))
        return HVGraphUnsetLowerBound;
    return d;
}

// ---- Visibility and state ----

bool HVGraphRow::isVisible()
{
    const bool deviate = _verticalHideDeviate == 0 || maxValueForY() - minValueForY() > _verticalHideDeviate;
    if (_type == HVGraphRowTypeSelection) {
        if (!(_graphView && _graphView->hasSelection() && deviate))
            return false;
    } else if (!deviate) {
        return false;
    }
    if (_visibleWithBaseRow) {
        const auto base = baseRow();
        if (base && !base->isVisible())
            return false;
    }
    return _visible;
}

bool HVGraphRow::isPrimaryType()
{
    if (_isOverlayRow)
        return false;
    if (_type != HVGraphRowTypeLineSolid && _type != HVGraphRowTypePointLine && _type != HVGraphRowTypeTrend)
        return false;
    return isVisible();
}

void HVGraphRow::flush()
{
    _hasCachedSortedDataPoints = false;
    _cachedSortedDataPoints.clear();
    _xValues.clear();
    _yValues.clear();
    _placedCount = 0;
    invalidateDisplay();
}

void HVGraphRow::dispose()
{
    _labelToolTip.clear();
    _dataPoints.clear();
    removeLayer();
    removeAllDependentRows();
    _dependentRows.clear();
    if (_compression)
        _compression->cancel();
    _graphView = nullptr;
    HVDisposableObject::dispose();
}

void HVGraphRow::reloadData(bool removeLayerToo)
{
    if (removeLayerToo)
        removeLayer();
    invalidateDisplay();
    updateDataAnalyzer();
    if (_dataAnalyzer)
        HVGraphRowAnalysis::flushCaches(*_dataAnalyzer);
    setVisible(true);
    for (const auto &row : dependentRows())
        row->reloadData(removeLayerToo);
}

void HVGraphRow::updateForSelectionRange(const std::shared_ptr<HVFloatRange> &range)
{
    (void)range;
    setType(HVGraphRowTypeSelection);
    invalidateDisplay();
    setNeedsDisplay();
}

HVViewStyle *HVGraphRow::viewStyle() const
{
    return _graphView ? _graphView->viewStyle() : nullptr;
}
