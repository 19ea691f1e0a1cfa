#pragma once

#include "HVGraph2Types.h"
#include "HVGraphRowSettings.h"
#include "HVGraphTransform.h"

#include "CGGeometry.h"
#include "HVDisposableObject.h"
#include "HVGeometry.h"

#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/Object.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class HVDataAnalyser;
class HVGraph2RowsView;
class HVGraph2View;
class QPainter;

// The text attributes of a row's value labels.
struct HVGraph2LabelAttributes
{
    QFont font;
    QColor color;
};

// One row of the diary's graph view: a series of values read from data objects by key path and
// drawn over the view's shared horizontal axis, or a layer that sits on such a series (a zone, a
// grid, value markers, the horizontal scale, the selection).
//
// Settings that callers name by key live in a property bag that key-value access reads and
// writes, and only that bag. x and y of the sorted data objects are read once into typed columns
// (doubles, nil as 0), so the mapping, hit tests and paths never go through key paths per point.
// A row with a base row takes its key paths, extents, data and rectangle from it.
//
// Paths are cached with the rectangle and the data version they were built for: a hover or drag
// frame draws from the cache, and a new layout, new data or a new selection builds them again.
//
// Main thread only. Failed expectations report and raise (the application's checks).
class HVGraph2Row : public HVGraphRowSettings
{
public:
    static const QString SelectionRangeKey;

    // ---- Creation and wiring ----

    // A type-3 row also gets the secondary colour white 0.3 at alpha 0.1.
    static std::shared_ptr<HVGraph2Row> graphRowWithType(int type, const QString &identifier);
    HVGraph2Row();
    ~HVGraph2Row() override;

    // A new row of the receiver's class with the type, a copy of the bag, alignment, extent rule
    // and value, compression range and rounding, hide deviate, range fraction, void value and the
    // optional flag.
    virtual std::shared_ptr<HVGraph2Row> copy() const;

    // Not owning: the view owns its rows and takes itself back from them when it removes them.
    void setOwner(HVGraph2View *graphView);
    HVGraph2View *owner() const;
    void setContainer(HVGraph2RowsView *rowsView);
    HVGraph2RowsView *container() const;

    std::shared_ptr<HVGraph2Row> baseRow() const;
    bool hasBaseRow() const;
    // Also copies the base row's alignment, extent rule and value, and rectangle.
    void setBaseRow(const std::shared_ptr<HVGraph2Row> &baseRow);

    // The row's own data objects; empty: the view's.
    const platform::ObjectList &dataPoints() const { return _dataPoints; }
    void setDataPoints(const platform::ObjectList &dataPoints) { _dataPoints = dataPoints; }

    // ---- Data ----

    // Sorted ascending by x (the row's own objects, else the view's), or the delegate's display
    // points for them; cached. Empty for none.
    platform::ObjectList sortedDataPoints();
    // x and y (at the display key path) of the sorted data points; nil reads 0.
    const std::vector<double> &sortedXValues();
    const std::vector<double> &sortedYValues();
    bool hasData();
    const std::shared_ptr<HVDataAnalyser> &dataAnalyzer() const { return _dataAnalyzer; }
    void updateDataAnalyzer();
    platform::ObjectList displayDataPoints();
    double minValueForY();
    double maxValueForY();
    double medValueForY();
    double minValueForX();
    double maxValueForX();
    // Nil gives 0, a date its seconds since 2001-01-01.
    double doubleForKeyPath(const QString &keyPath, const platform::ObjectPtr &object) const;
    double doubleForYValueForObject(const platform::ObjectPtr &object) const;
    CGPoint dataPointForObject(const platform::ObjectPtr &object) const;
    bool isValidDataObject(const platform::ObjectPtr &object) const;
    platform::ObjectPtr displayObjectForDataObject(const platform::ObjectPtr &object);

    // ---- Mapping ----

    // The mapping of data points into the rectangle; invalid where the point would be the
    // not-found point (no x range yet, no y minimum).
    HVGraphTransform transformForRect(const CGRect &rect);
    CGPoint transformedPointFor(CGPoint point, const CGRect &rect);
    CGPoint screenPointForDataObject(const platform::ObjectPtr &object);
    // The screen points of the valid objects, with border points to the rectangle's edges.
    std::vector<CGPoint> screenPointsForDataPoints(const platform::ObjectList &objects, bool supplementBorder);
    // Douglas-Peucker at 1.5 points, kept only when it leaves fewer points.
    static void compressScreenPoints(std::vector<CGPoint> &points);
    double screenHeightForRect(const CGRect &rect);
    double horizontalIntervalPixelWidth();
    // The data object nearest in screen x; nil for types 4 and 10 and without data. The distance
    // (screen units) is written only when something is found.
    platform::ObjectPtr dataPointForScreenPoint(CGPoint point, double *distance);

    // ---- Selection (the selection row's) ----

    // nil, empty or one object clears it; otherwise [first, last].
    void setSelectionRange(const platform::ObjectList &range);
    platform::ObjectList selectionRange() const;
    bool hasSelection() const;
    bool hasSingleSelection() const;
    // Stores the objects of smallest and largest x; none clears and answers whether there was a
    // selection.
    bool updateSelectionWithSelectedDataObjects(const platform::ObjectList &objects);
    // The run of sorted data objects from one end of the range to the other.
    platform::ObjectList dataObjectsForSelectionRange();

    // ---- Visibility ----

    bool isVisible();
    bool isPrimaryType();

    // ---- Text ----

    QString stringForDouble(double value);
    const HVGraph2LabelAttributes &labelStringAttributes();

    // ---- Display state ----

    // Drops both paths and the label attributes.
    void invalidateDisplay();
    // Paths are checked against the layout from now on; drops the label attributes.
    void setNeedsDisplay();
    bool needsDisplay() const { return _needsDisplay; }
    // Counts changes of the data the paths are built from.
    unsigned dataVersion() const { return _dataVersion; }
    // Counts everything that may change the row's drawing (data, layout, paths, settings in the
    // bag), so that a drawing of the row kept by the rows view can tell whether it still holds.
    unsigned displayGeneration() const { return _displayGeneration; }
    void reloadData(bool flag);
    // Drops the sorted data points, the label attributes and the paths; the analyser and the x
    // range stay.
    void flush() override;
    void dispose() override;

    // ---- Drawing into the rows view (y-up), in the current graphics context ----

    virtual void drawInRect(const CGRect &dirtyRect);
    void drawHiliteInRect(const CGRect &dirtyRect);
    void drawLabelLegend(const CGRect &rect);
    std::optional<QPainterPath> bezierPathForLine();
    std::optional<QPainterPath> bezierPathForTrend();
    std::optional<QPainterPath> bezierPathForIntervalExtent();
    std::optional<QPainterPath> bezierPathForVerticalRange();
    std::optional<QPainterPath> bezierPathForSelection();
    void drawPointLineWithPath(const QPainterPath &path);
    void drawPoint(CGPoint point);
    void drawVerticalGrid();
    void drawHorizontalGrid();
    void drawVerticalGridMarkersWithPath(const QPainterPath &path);
    void drawVerticalGridMarkerAt(CGPoint point);
    void compressLabelPoints(std::vector<CGPoint> &points);
    void resizePath(std::optional<QPainterPath> &path, CGSize scale);
    void resizePathWithScaleSize(CGSize scale);

    const std::optional<QPainterPath> &primaryDrawPath() const { return _primaryDrawPath.path; }
    const std::optional<QPainterPath> &secondaryDrawPath() const { return _secondaryDrawPath.path; }

protected:
    // Every change of the bag or the rectangle may change the drawing.
    void settingsDidChange() override { ++_displayGeneration; }
    double scaled(double value) const;
    // Draws the text with its lower left corner at the point, in the label attributes.
    void drawLabelString(const QString &text, CGPoint point);

private:
    // A cached path with the rectangle and data version it was built for.
    struct CachedPath
    {
        std::optional<QPainterPath> path;
        CGRect rect = CGRectZero;
        CGRect ownRect = CGRectZero;
        unsigned version = 0;
    };
    bool isCurrent(const CachedPath &cache) const;
    // Lines, areas, point lines, trends and markers: the types drawn from the row's own values.
    bool drawsOwnData() const;
    void store(CachedPath &cache, const std::optional<QPainterPath> &path);
    std::vector<CGPoint> lineScreenPoints();
    std::vector<CGPoint> screenPointsForColumns(const std::vector<double> &xs, const std::vector<double> &ys,
                                                bool supplementBorder);

    QPointer<HVGraph2View> _graphView;
    QPointer<HVGraph2RowsView> _graphRowsView;
    double _minValueForX = HVGraph2UnsetValue;
    double _maxValueForX = -HVGraph2UnsetValue;
    std::shared_ptr<HVDataAnalyser> _dataAnalyzer;
    bool _hasCachedSortedDataPoints = false;
    platform::ObjectList _cachedSortedDataPoints;
    std::vector<double> _xValues;
    std::vector<double> _yValues;
    platform::ObjectList _dataPoints;
    bool _needsDisplay = false;
    unsigned _dataVersion = 0;
    unsigned _displayGeneration = 0;
    CachedPath _primaryDrawPath;
    CachedPath _secondaryDrawPath;
    std::optional<HVGraph2LabelAttributes> _cachedLabelStringAttributes;
};
