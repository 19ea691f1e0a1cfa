/*
 * Holds the data side of a graph row: sorting its points, answering for their extents, mapping
 * them to the view and finding the point under a position. Sorting happens on the first question
 * and fills the x and y columns, the x extent and the count of placed points together; flush
 * clears the points, the columns and that count. The y extent comes from a base row, a fixed range
 * or an analyser made on demand. Extents feed transformForRect, on which both hit testing and path
 * building rest. Base rows know their dependents, so a reload passes down to them.
 */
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



// ---- Creation and identity ----

std::shared_ptr<HVGraphRow> HVGraphRow::graphRowWithType(int type, const QString &identifier)
{
    return makeRowOfClass<HVGraphRow>(type, identifier);
}

void HVGraphRow::setUpRowWithType(HVGraphRow &row, int type, const QString &identifier)
{
    row.setType(type);
    row.setIdentifier(identifier);
    if (type == HVGraphRowTypeTrend)
        row.setSecondaryColor(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.1f));
}

HVGraphRow::HVGraphRow()
    : HVGraphRow(QStringLiteral("HVGraphRowPrimaryGridRange"))
{
}

HVGraphRow::HVGraphRow(const QString &primaryGridRangeKey)
    : HVGraphRowSettings(primaryGridRangeKey)
    , _cachedDrawPaths(std::make_shared<HVCache>())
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

std::shared_ptr<HVGraphRow> HVGraphRow::copyRow() const
{
    return copyRowOfClass<HVGraphRow>();
}

// ---- Base rows ----

std::shared_ptr<HVGraphRow> HVGraphRow::baseRow() const
{
    const auto it = _properties.constFind(BaseRowKey);
    if (it == _properties.cend())
        return nullptr;
    return platform::objectFromVariant<HVGraphRow>(it.value());
}

bool HVGraphRow::hasBaseRow() const
{
    return baseRow() != nullptr;
}

// Links this row to the row whose extents it borrows. Passing null only removes the link; the
// adopted layout stays. The row must already be owned by a shared pointer, because it registers
// itself with the base row through shared_from_this.
void HVGraphRow::setBaseRow(const std::shared_ptr<HVGraphRow> &baseRow)
{
    if (!baseRow) {
        _properties.remove(BaseRowKey);
        return;
    }
    if (hasBaseRow())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("![self hasBaseRow]")));
    if (baseRow.get() == this) {
        // A row that borrowed from itself would recurse for ever on every extent.
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("baseRow != self")));
        return;
    }
    _properties.insert(BaseRowKey, platform::toVariant(baseRow));
    adoptBaseRowLayout(*baseRow);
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
    // Held weakly, so a base row does not keep its dependents alive and they may go without
    // signing off; dependentRows skips the expired entries.
    _dependentRows.push_back(row);
}

void HVGraphRow::removeAllDependentRows()
{
    // The list holds strong references, so each row stays alive while its link is removed.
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
    // The columns, the x extent and _placedCount are built in one go from the same list, so an
    // index into one is valid for the others until flush. The row's own points come before those
    // of the graph view. An empty result is not cached, so the next call tries again.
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
        // The x values were read from the source objects. A display list of equal length would
        // pass the size check below and keep them, so they are cleared to force a reading from the
        // display objects.
        xs.clear();
    }
    if (xs.size() != std::size_t(source.size()))
        xs = HVGraphColumnForKeyPath(source, xKeyPath);
    _xValues = std::move(xs);
    _yValues = HVGraphColumnForKeyPath(source, displayKeyPathForY());
    if (_readsMissingValuesAsZero) {
        for (auto *column : {&_xValues, &_yValues})
            std::replace_if(column->begin(), column->end(), HVGraphIsMissing, 0.0);
    }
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
    // Counts the objects before the first missing x. With x values 1, 4, 9 and a missing one, the
    // extent is 1 to 9 and the count is 3, which keeps the last object out of hit testing.
    _placedCount = std::size_t(
        std::find_if(_xValues.begin(), _xValues.end(), [](double x) { return HVGraphIsMissing(x); }) - _xValues.begin());
    _cachedSortedDataPoints = source;
    _hasCachedSortedDataPoints = true;
    return _cachedSortedDataPoints;
}

const std::vector<double> &HVGraphRow::sortedXValues()
{
    // Called for its side effect of filling the column. The reference is to the row's own vector,
    // whose contents change with flush and the next build.
    sortedDataPoints();
    return _xValues;
}

const std::vector<double> &HVGraphRow::sortedYValues()
{
    sortedDataPoints();
    return _yValues;
}

// Points alone are not enough: a lowest y that is undefined or equal to the void value means there
// is nothing to show. Asking for that minimum can create the analyser.
bool HVGraphRow::hasData()
{
    if (const auto base = baseRow())
        return base->hasData();
    if (sortedDataPoints().isEmpty())
        return false;
    const double minY = minValueForY();
    return !HVGraphDoubleEquals(minY, HVGraphUndefinedValue) && !HVGraphDoubleEquals(minY, _verticalVoidValue);
}

bool HVGraphRow::ownerHasDataToAnalyse()
{
    return _graphView ? _graphView->hasData() : !sortedDataPoints().isEmpty();
}

bool HVGraphRow::hasAnalysableXValues() const
{
    return std::any_of(_xValues.begin(), _xValues.end(), [](double x) { return !HVGraphIsMissing(x); });
}

void HVGraphRow::reportFailure(const QString &expression) const
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(expression));
}

// Creates the analyser once and never replaces one in place. When a condition is not met the
// method leaves it null; the y extents then read as 0 and the next question tries again.
void HVGraphRow::updateDataAnalyzer()
{
    if (_dataAnalyzer)
        return;
    // Grids, ranges, scales and the selection read every extent from their base row: an
    // analyser of their own would repeat the base row's work over the same points.
    if (!drawsOwnData() && hasBaseRow())
        return;
    if (!ownerHasDataToAnalyse())
        return;
    const QString xKeyPath = keyPathForX();
    const QString yKeyPath = displayKeyPathForY();
    if (xKeyPath.isEmpty())
        reportFailure(QStringLiteral("[self keyPathForX] != nil"));
    if (yKeyPath.isEmpty())
        reportFailure(QStringLiteral("[self displayKeyPathForY] != nil"));
    // Has to come before hasAnalysableXValues, which looks at _xValues directly and does not build
    // it.
    const platform::ObjectList sorted = sortedDataPoints();
    // Without a numeric x the row has nothing to analyse.
    if (sorted.isEmpty() || !hasAnalysableXValues())
        return;
    _dataAnalyzer = HVGraphRowAnalysis::makeAnalyser(sorted, xKeyPath, yKeyPath, _horizontalCompressionRange,
                                                     _verticalRangePercent, _verticalVoidValue,
                                                     hasVerticalRange(), _verticalRangeLowerBounds,
                                                     _verticalRangeUpperBounds);
    dataAnalyzerDidUpdate();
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
    // Without an analyser, or with a compression range of practically 0, the full sorted list is
    // shown. Otherwise the analyser supplies the points that the horizontal compression rule
    // picks.
    if (!_dataAnalyzer)
        updateDataAnalyzer();
    if (!_dataAnalyzer || displaysAllSortedDataPoints())
        return sortedDataPoints();
    return HVGraphRowAnalysis::dataPointsForRule(*_dataAnalyzer, _horizontalCompressionRule);
}

double HVGraphRow::minValueForX() const
{
    // Base rows are followed to the end of the chain, which is why setBaseRow refuses the row
    // itself.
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

// The sources are asked in a fixed order: base row, fixed vertical range, analyser, and 0 if there
// is none. maxValueForY and medValueForY keep the same order, so the three values describe one
// extent.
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
    // The midpoint stands in for the median of a fixed range: bounds 10 and 30 give 20.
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
    const double value = HVGraphDoubleForKeyPath(object.get(), keyPath);
    return _readsMissingValuesAsZero && HVGraphIsMissing(value) ? 0 : value;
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
    const double x = doubleForKeyPath(keyPathForX(), object);
    const QString yKeyPath = displayKeyPathForY();
    const double y = yKeyPath.isEmpty() ? CGPointNotFound.y : doubleForYValueForObject(object);
    return {x, y};
}

// Decides which points viewPointVectorForColumns places: the void value is left out just like a
// missing coordinate.
bool HVGraphRow::isValidDataPoint(CGPoint point) const
{
    return point.y != _verticalVoidValue && !HVGraphIsMissing(point.x) && !HVGraphIsMissing(point.y);
}

bool HVGraphRow::isValidDataObject(const platform::ObjectPtr &object) const
{
    return isValidDataPoint(dataPointForObject(object));
}

// Display objects refer to their data object under baseObject. This searches the sorted list one
// by one for that reference and gives null when none matches; dataPointForViewPoint goes the
// opposite way.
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

// The graph view has the first say, then the label formatter. An empty optional passes the
// question on, but an empty string counts as an answer. The last resort prints no decimals, so
// 12.7 becomes 13.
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

// Collects the extents for one mapping from data to view. An unset x or an undefined y minimum
// means there is nothing to map, so callers have to test valid before using the result.
HVGraphTransform HVGraphRow::transformForRect(const CGRect &rect)
{
    if (isDisposed())
        return {};
    HVGraphRowExtents extents;
    extents.minX = minValueForX();
    if (HVGraphDoubleEquals(extents.minX, HVGraphUnsetLowerBound))
        return {};
    extents.minY = minValueForY();
    if (HVGraphDoubleEquals(extents.minY, HVGraphUndefinedValue))
        return {};
    extents.maxY = maxValueForY();
    extents.medianY = medValueForY();
    extents.maxX = maxValueForX();
    extents.rangeFraction = _verticalRangePercent;
    extents.verticalAlignType = _verticalAlignType;
    extents.verticalExtentRule = _verticalExtentRule;
    extents.verticalExtentValue = _verticalExtentValue;
    return HVGraphTransformForExtents(extents, rect, transformInset());
}

double HVGraphRow::transformInset() const
{
    return scaled(1.5);
}

// Works out the transform anew for each point. Code that maps many points, such as
// viewPointVectorForColumns, calls transformForRect once and applies it in its loop.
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

// The x of 0 is a filler, as only the heights are compared. The result is at least 1, also when
// the points cannot be placed, so it can serve as a divisor.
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
    // Finds the point nearest in x by bisection, which relies on the ascending order of the sorted
    // column. The y plays no part in the choice, only in the distance: for a position at (10, 0)
    // and view points (12, 50) and (20, 0), the first is chosen at a distance of about 50.04.
    // Ranges and selections have no points to hit.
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
    // Written only when a point was found, so a caller must not read it after NSNotFound.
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
    // The index came from the columns built together with this list, so it fits. With display
    // values the list holds display objects, and the caller gets the data object behind them.
    const platform::ObjectPtr object = _cachedSortedDataPoints.at(qsizetype(index));
    if (hasDisplayValuesForY() && object)
        return platform::objectFromVariant(object->valueForKey(QStringLiteral("baseObject")));
    return object;
}

// Measures to the drawn path, not to the data points, and builds that path if needed. A solid row
// is measured by its line, so its filled area does not count. Other types give
// HVGraphUnsetLowerBound.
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
    // A threshold of 0 turns this test off and avoids working out the extents. Otherwise the
    // spread must exceed it: with a threshold of 5, values from 10 to 14 hide the row, and so does
    // a spread of exactly 5.
    const bool deviate = _verticalHideDeviate == 0 || maxValueForY() - minValueForY() > _verticalHideDeviate;
    if (_type == HVGraphRowTypeSelection) {
        if (!(showsSelection() && deviate))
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

bool HVGraphRow::showsSelection()
{
    return _graphView && _graphView->hasSelection();
}

bool HVGraphRow::isPrimaryType()
{
    if (_isOverlayRow)
        return false;
    if (_type != HVGraphRowTypeLineSolid && _type != HVGraphRowTypePointLine && _type != HVGraphRowTypeTrend)
        return false;
    // Asked last because it may have to work out the extents, while the tests above only read
    // fields.
    return isVisible();
}

// Forgets the sorted list and its columns, so the next question sorts and reads again. The row's
// own data points and the analyser stay.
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
    // Cuts the links from both sides, so dependents stop asking a disposed row for their extents.
    removeAllDependentRows();
    _dependentRows.clear();
    // Drops a compression that is still waiting; the completion block also checks isDisposed
    // before it touches the row.
    if (_compression)
        _compression->cancel();
    _graphView = nullptr;
    HVDisposableObject::dispose();
}

// Refreshes drawing and analysis but keeps the sorted points, which only flush discards.
// Dependents are reloaded too, because their paths were built from this row's extents.
void HVGraphRow::reloadData(bool removeLayerToo)
{
    if (removeLayerToo)
        removeLayer();
    invalidateDisplay();
    updateDataAnalyzer();
    if (_dataAnalyzer)
        HVGraphRowAnalysis::flushCaches(*_dataAnalyzer);
    // Brings back a row that pointPathForLineSparse hid for having too few values.
    setVisible(true);
    for (const auto &row : dependentRows())
        row->reloadData(removeLayerToo);
}

// The range itself is not used: pointPathForSelection asks the graph view for the current one when
// it builds the path, so dropping the old path is enough.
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
