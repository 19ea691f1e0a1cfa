#pragma once

#include "HVGraph2Types.h"
#include "HVGraphRow.h"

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
// The kit's graph row reads, sorts, analyses and maps the data; this family configures it: a
// missing value reads as 0 (so every object is placed), the transform keeps no margin, the
// display points are always the analyser's, failed expectations raise, and the selection is a
// range of data objects kept in the bag. It draws with paths of its own, into the current
// graphics context. A row with a base row takes its key paths, extents, x values and rectangle
// from it; it does not become one of the base row's dependents.
//
// Paths are cached with the rectangle and the data version they were built for: a hover or drag
// frame draws from the cache, and a new layout, new data or a new selection builds them again.
//
// Main thread only.
class HVGraph2Row : public HVGraphRow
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
    std::shared_ptr<HVGraph2Row> copy() const;

    // Not owning: the view owns its rows and takes itself back from them when it removes them.
    void setOwner(HVGraph2View *graphView);
    HVGraph2View *owner() const;
    void setContainer(HVGraph2RowsView *rowsView);
    HVGraph2RowsView *container() const;

    std::shared_ptr<HVGraph2Row> baseRow() const;
    // Also copies the base row's alignment, extent rule and value, and rectangle.
    void setBaseRow(const std::shared_ptr<HVGraph2Row> &baseRow);

    // ---- Data ----

    // x of the sorted data points (the base row's when there is one); nil reads 0.
    const std::vector<double> &sortedXValues();
    // The analyser's display points (by the compression rule); empty without an analyser.
    platform::ObjectList displayDataPoints();
    // Raises without an x key path.
    CGPoint dataPointForObject(const platform::ObjectPtr &object) const;
    // Raises for a display point without a base object.
    platform::ObjectPtr displayObjectForDataObject(const platform::ObjectPtr &object);

    // ---- Mapping ----

    CGPoint screenPointForDataObject(const platform::ObjectPtr &object) { return viewPointForDataObject(object); }
    // The screen points of the valid objects, with border points to the rectangle's edges.
    std::vector<CGPoint> screenPointsForDataPoints(const platform::ObjectList &objects, bool supplementBorder);
    // Douglas-Peucker at 1.5 points, kept only when it leaves fewer points.
    static void compressScreenPoints(std::vector<CGPoint> &points);
    // The data object nearest in screen x; nil for types 4 and 10 and without data. The distance
    // (screen units) is written only when something is found.
    platform::ObjectPtr dataPointForScreenPoint(CGPoint point, double *distance)
    {
        return dataPointForViewPoint(point, distance);
    }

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

    // ---- Text ----

    const HVGraph2LabelAttributes &labelStringAttributes();

    // ---- Display state ----

    // Drops both paths and the label attributes.
    void invalidateDisplay() override;
    // Paths are checked against the layout from now on; drops the label attributes.
    void setNeedsDisplay() override;
    bool needsDisplay() const { return _needsDisplay; }
    // Counts changes of the data the paths are built from.
    unsigned dataVersion() const { return _dataVersion; }
    // Counts everything that may change the row's drawing (data, layout, paths, settings in the
    // bag), so that a drawing of the row kept by the rows view can tell whether it still holds.
    unsigned displayGeneration() const { return _displayGeneration; }
    void reloadData(bool flag) override;
    // A row hidden for the moment by its data (a flat series, a selection row without a
    // selection) is not off by the user's choice, and kept hidden it would stay so for the next
    // data as well.
    bool isHiddenByUser() override { return !visibleFlag(); }
    // Drops the sorted data points, the label attributes and the paths; the analyser and the x
    // range stay.
    void flush() override;
    void dispose() override;

    // ---- Drawing into the rows view (y-up), in the current graphics context ----

    // The kit's drawing into a given context stays callable beside the diary's own.
    using HVGraphRow::drawInRect;
    virtual void drawInRect(const CGRect &dirtyRect);
    void drawHiliteInRect(const CGRect &dirtyRect);
    void drawLabelLegend(const CGRect &rect) override;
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
    std::shared_ptr<HVGraphRow> copyRow() const override;
    // Every change of the bag or the rectangle may change the drawing.
    void settingsDidChange() override { ++_displayGeneration; }
    // Only a shown view's data are analysed, and only with some x above 0.
    bool ownerHasDataToAnalyse() override;
    bool hasAnalysableXValues() const override;
    // New statistics: new paths, and one coalesced redisplay of the view for all rows.
    void dataAnalyzerDidUpdate() override;
    // Raises: the application's checks.
    void reportFailure(const QString &expression) const override;
    double transformInset() const override { return 0; }
    // The row's own selection range, not the view's.
    bool showsSelection() override { return hasSelection(); }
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
    void store(CachedPath &cache, const std::optional<QPainterPath> &path);
    std::vector<CGPoint> lineScreenPoints();
    std::vector<CGPoint> screenPointsForColumns(const std::vector<double> &xs, const std::vector<double> &ys,
                                                bool supplementBorder);

    QPointer<HVGraph2View> _graph2View;
    bool _needsDisplay = false;
    unsigned _dataVersion = 0;
    unsigned _displayGeneration = 0;
    CachedPath _primaryDrawPath;
    CachedPath _secondaryDrawPath;
    std::optional<HVGraph2LabelAttributes> _cachedLabelStringAttributes;
};
