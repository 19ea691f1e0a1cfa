#pragma once

#include "HVGraphRowImage.h"
#include "HVGraphRowOwner.h"
#include "HVGraphRowSettings.h"
#include "HVGraphRowTypes.h"
#include "HVGraphTransform.h"

#include "CGGeometry.h"
#include "HVDisposableObject.h"
#include "HVGeometry.h"

#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/Object.h"

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class HVCache;
class HVCGPointPath;
class HVDataAnalyser;
class HVFloatRange;
class HVGraphDeferredCompression;
class QPainter;
class UXGraphicsContext;
class UXTextFrame;

using HVFormatterPtr = std::shared_ptr<platform::Formatter>;
Q_DECLARE_METATYPE(HVFormatterPtr)

// One row of a graph: a series of data objects shown as a line, a filled area, a trend band, a
// value range, a grid or the selection, stacked with the other rows of the chart's rows view.
//
// Most of its configuration lives in a property bag that key-value coding reads and writes
// ("identifier", "keyPathForX", "keyPathForY", "displayKeyPathForY", "primaryColor",
// "secondaryColor", "HVGraphRowPrimaryGridRange", "labelTitle", "labelTextField",
// "labelFormatter", "baseRow"), so owners may keep entries of their own in it. A row may borrow
// its key paths, extents and geometry from a base row.
//
// x and y are read once per data object into typed columns (doubles; NaN and infinite values
// count as missing), so transforms, hit tests and paths never go through key paths per point.
// Its paths are built on demand and cached; the compression of long series is deferred on the
// main task queue with a thinned preview meanwhile. Rows of types 1 and 6 draw into an image of
// their own (the row's "layer"), which is shown until its replacement is ready.
//
// The diary's graph row (HVGraph2Row) is this row configured otherwise: how missing values read,
// the transform's margin, when data are analysed, how failures are reported and where the
// selection lives are the protected hooks below; it keeps drawing of its own.
//
// Main thread only. Failed expectations are reported through HVDebugBreak and the operation goes
// on with what it has.
class HVGraphRow : public HVGraphRowSettings
{
public:
    // ---- Creation and identity ----
    // Always a plain HVGraphRow; type 3 gets white 0.3 at alpha 0.1 as secondary colour.
    static std::shared_ptr<HVGraphRow> graphRowWithType(int type, const QString &identifier);
    HVGraphRow();
    ~HVGraphRow() override;

    // A new row of the same class with the type, a copy of the bag and the vertical and
    // compression settings; not its data, owner, container, draw rect, vertical range bounds,
    // compression rule, flags other than optional, caches or layers. A base-row entry comes
    // along in the bag without the copy becoming one of that row's dependents.
    std::shared_ptr<HVGraphRow> copy() const { return copyRow(); }

    // ---- Owner and container ----
    // Not owning: the chart owns its rows and clears these before it lets them go.
    void setOwner(HVGraphRowOwner *owner) { _graphView = owner; }
    HVGraphRowOwner *owner() const { return _graphView; }
    void setContainer(QWidget *rowsView) { _graphRowsView = rowsView; }
    QWidget *container() const { return _graphRowsView; }

    // The row's own data objects; empty when it shows the chart's common data. Stored only: the
    // owner calls flush and reloadData afterwards.
    const platform::ObjectList &dataPoints() const { return _dataPoints; }
    void setDataPoints(const platform::ObjectList &dataPoints) { _dataPoints = dataPoints; }

    // ---- Base rows ----
    std::shared_ptr<HVGraphRow> baseRow() const;
    bool hasBaseRow() const;
    // A second base row is reported and taken; nil removes the entry only.
    void setBaseRow(const std::shared_ptr<HVGraphRow> &baseRow);
    void addDependentRow(const std::shared_ptr<HVGraphRow> &row);
    void removeAllDependentRows();
    // Dependents are held weakly: a base row must not keep the rows that borrow from it alive.
    QList<std::shared_ptr<HVGraphRow>> dependentRows() const;

    // ---- Data ----
    // The data objects sorted ascending by x (the row's own, else the chart's); empty for none.
    // Objects whose x is missing (NaN, infinite) sort last.
    platform::ObjectList sortedDataPoints();
    // The x and y of the sorted data points, as doubles (the typed columns; NaN for missing).
    const std::vector<double> &sortedXValues();
    const std::vector<double> &sortedYValues();
    bool hasData();
    const std::shared_ptr<HVDataAnalyser> &dataAnalyzer() const { return _dataAnalyzer; }
    void updateDataAnalyzer();
    platform::ObjectList displayDataPoints();
    double minValueForX() const;
    double maxValueForX() const;
    double minValueForY();
    double maxValueForY();
    double medValueForY();
    // Seconds since 2001 for a date, the number otherwise; NaN when the value is missing (nil, no
    // number, NaN or infinite), 0 for a nil object.
    double doubleForKeyPath(const QString &keyPath, const platform::ObjectPtr &object) const;
    double doubleForYValueForObject(const platform::ObjectPtr &object) const;
    // x in double precision; y through the display key path, CGPointNotFound's y without one.
    CGPoint dataPointForObject(const platform::ObjectPtr &object) const;
    // y differs from the void value and neither coordinate is NaN or infinite.
    bool isValidDataObject(const platform::ObjectPtr &object) const;
    bool isValidDataPoint(CGPoint point) const;
    platform::ObjectPtr displayObjectForDataObject(const platform::ObjectPtr &object);
    QString stringForDouble(double value) const;

    // ---- Geometry ----
    // The transform of data points into the rect, worked out once for many points; invalid when
    // the row cannot place points (disposed, no x or y extent).
    HVGraphTransform transformForRect(const CGRect &rect);
    CGPoint transformedPointFor(CGPoint dataPoint, const CGRect &rect);
    CGPoint viewPointForDataObject(const platform::ObjectPtr &object);
    double horizontalIntervalPixelWidth();
    double screenHeightForRect(const CGRect &rect);

    // ---- Hit testing ----
    // The data object nearest in view x (its "baseObject" with display values); nil for types 4
    // and 10 and without data. The distance is written only when something is found.
    platform::ObjectPtr dataPointForViewPoint(CGPoint viewPoint, double *distance);
    // The index of that object among the sorted (display) data points, NSNotFound for none.
    std::size_t indexOfDataPointForViewPoint(CGPoint viewPoint, double *distance);
    double distanceToViewPoint(CGPoint viewPoint);

    // ---- Visibility and state ----
    bool isVisible();
    bool isPrimaryType();
    // Whether the row is off by the user's choice, as the hidden rows keep it. The selection row
    // hides while nothing is selected, which is no choice of the user's.
    virtual bool isHiddenByUser() { return type() != HVGraphRowTypeSelection && !isVisible(); }
    // Drops the sorted data points and the paths.
    void flush() override;
    void dispose() override;
    // Flag: also take the layer off the screen.
    virtual void reloadData(bool removeLayer);
    // Makes the row the selection row and invalidates its paths (the range is not read).
    void updateForSelectionRange(const std::shared_ptr<HVFloatRange> &range);

    // ---- Paths ----
    virtual void setNeedsDisplay() { _needsDisplay = true; }
    bool needsDisplay() const { return _needsDisplay; }
    virtual void invalidateDisplay();
    std::shared_ptr<HVCGPointPath> viewPointsForDataPoints(const platform::ObjectList &dataPoints, unsigned limit,
                                                           bool supplementBorder);
    std::shared_ptr<HVCGPointPath> viewPointsForDataPoints(const platform::ObjectList &dataPoints,
                                                           bool supplementBorder);
    std::shared_ptr<HVCGPointPath> compressedViewPointsForDataPointsWithSupplementBorder(bool supplementBorder);
    std::shared_ptr<HVCGPointPath> compressLabelPoints(const std::shared_ptr<HVCGPointPath> &path);
    std::shared_ptr<HVCGPointPath> pointPathForLine();
    std::shared_ptr<HVCGPointPath> pointPathForLineSolid();
    std::shared_ptr<HVCGPointPath> pointPathForTrend();
    std::shared_ptr<HVCGPointPath> pointPathForIntervalExtent();
    std::shared_ptr<HVCGPointPath> pointPathForSelection();
    std::shared_ptr<HVCGPointPath> pointPathForVerticalRange();
    // The vertical range's bounds as drawn: 0 and the unset marker stand for the bottom and the top
    // of the (base) row's value range.
    std::pair<double, double> verticalRangeForDrawing();
    std::shared_ptr<HVCGPointPath> pointPathForVerticalGridMarkers();
    // The display data points as one path, missing values kept as hidden points so the line
    // breaks over them; nil (and the row invisible) when fewer than two values are present.
    std::shared_ptr<HVCGPointPath> pointPathForLineSparse();
    void resizePath(const std::shared_ptr<HVCGPointPath> &path, CGSize scaleSize);
    void resizeWithScaleSize(CGSize scaleSize);
    const std::shared_ptr<HVCGPointPath> &compressedViewPoints() const { return _compressedViewPoints; }
    const std::shared_ptr<HVCGPointPath> &primaryDrawPath() const { return _primaryDrawPath; }
    const std::shared_ptr<HVCGPointPath> &secondaryDrawPath() const { return _secondaryDrawPath; }
    // Whether a full compression waits on the main task queue.
    bool hasPendingCompression() const;

    // ---- Layer (types 1 and 6 draw into an image of their own) ----
    bool usesLayer() const;
    // No layer image yet and a draw rect that is not empty.
    bool needsUpdateLayer() const;
    // Draws the row's new layer image now, at the chart's device pixel ratio.
    void updateLayer();
    // The shown image becomes the old one and stays shown until updateLayer replaces it.
    void invalidateLayer();
    void removeLayer();
    // Draws a layer row's content into a painter whose user space is the rows view's (y-up).
    void drawLayer(QPainter *painter);
    const HVGraphRowImage &layer() const { return _layer; }
    // The image shown since the last invalidation, until updateLayer replaces it (null when none).
    const QImage &oldLayer() const { return _layer.oldImage(); }
    // Draws the current layer image, or the old one until it is replaced, at the draw rect into
    // the y-up painter of the rows view. Answers whether something was drawn.
    bool drawLayerImageInContext(QPainter *painter) const;

    // ---- Drawing into the rows view's context ----
    virtual void drawInRect(const CGRect &dirtyRect, UXGraphicsContext *context);
    void drawHiliteInRect(const CGRect &rect, UXGraphicsContext *context);
    void drawHorizontalGridInContext(UXGraphicsContext *context);
    void drawVerticalGridInContext(UXGraphicsContext *context);
    // With a layer image the marker labels go into that image's drawing (context may then be the
    // image's); without either, into the current graphics context.
    void drawVerticalGridMarkersInContext(UXGraphicsContext *context, HVGraphRowImage *layer);
    void drawVerticalGridMarkerAt(CGPoint point, UXGraphicsContext *context, HVGraphRowImage *layer);
    // Into the current graphics context.
    void drawPointLineWithPath(const std::shared_ptr<HVCGPointPath> &path);
    void drawPoint(CGPoint point);
    // The legend swatch, into the current graphics context.
    virtual void drawLabelLegend(const CGRect &rect);
    void ensureTextFrame();
    // Alignment 0 left, 1 centred, 2 right.
    void drawLabelString(const QString &string, int alignment, const CGRect &rect, UXGraphicsContext *context);
    // Left-aligned in (x, y, 100, 14).
    void drawLabelString(const QString &string, CGPoint point, UXGraphicsContext *context);
    void drawDebugImagInContext(UXGraphicsContext *context);
    // The font of the row's labels (the style's small label font).
    QFont labelFont();

    // The pen of a row's strokes; dashes are given in points, as the platform counts them.
    static QPen strokePen(const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join,
                          const QList<qreal> &dashes = {});

protected:
    // A row whose grid range is stored under the key (each family keeps its own key).
    explicit HVGraphRow(const QString &primaryGridRangeKey);
    // The type and identifier of a new row; type 3 gets white 0.3 at alpha 0.1 as secondary colour.
    static void setUpRowWithType(HVGraphRow &row, int type, const QString &identifier);
    // A new row of the class with the type and identifier, and a new one with the receiver's
    // settings: what the factories and copyRow() of every row class answer.
    template <class Row> static std::shared_ptr<Row> makeRowOfClass(int type, const QString &identifier)
    {
        auto row = std::make_shared<Row>();
        setUpRowWithType(*row, type, identifier);
        return row;
    }
    template <class Row> std::shared_ptr<HVGraphRow> copyRowOfClass() const
    {
        auto row = std::make_shared<Row>();
        copySettingsInto(*row);
        return row;
    }
    // What copy() answers: a new row of the receiver's class with the settings copied.
    virtual std::shared_ptr<HVGraphRow> copyRow() const;

    // ---- Where the families differ ----
    // Whether the chart has data the row's analyser may read.
    virtual bool ownerHasDataToAnalyse();
    // Whether the sorted x values allow an analysis (some x is present).
    virtual bool hasAnalysableXValues() const;
    // Told when a new analyser took the place of none.
    virtual void dataAnalyzerDidUpdate() {}
    // A failed expectation: reported, and the row goes on with what it has.
    virtual void reportFailure(const QString &expression) const;
    // The margin kept free at the top and bottom of the rect by the transform.
    virtual double transformInset() const;
    // Whether the selection row has a selection to show.
    virtual bool showsSelection();

    // Whether the display data points are all sorted data points (no compression range).
    bool displaysAllSortedDataPoints() const;
    // Types that draw the data points themselves (lines, trend, markers).
    bool drawsOwnData() const;
    // The view points of columns of display data points (every step-th valid one, with the border
    // points), as a plain vector and as a path.
    std::vector<CGPoint> viewPointVectorForColumns(const double *xs, const double *ys, std::size_t count,
                                                   unsigned limit, bool supplementBorder);
    std::shared_ptr<HVCGPointPath> viewPointsForColumns(const double *xs, const double *ys, std::size_t count,
                                                       unsigned limit, bool supplementBorder);
    HVViewStyle *viewStyle() const;
    double scaled(double value) const;

    // A missing value (nil, no number, NaN, infinite) reads as 0 instead of NaN, and so counts as
    // present: the diary family reads its data so.
    bool _readsMissingValuesAsZero = false;
    std::shared_ptr<HVDataAnalyser> _dataAnalyzer;
    std::vector<double> _xValues;
    std::vector<double> _yValues;

private:
    HVGraphRowOwner *_graphView = nullptr;
    QPointer<QWidget> _graphRowsView;
    double _minValueForX = HVGraphUnsetLowerBound;
    double _maxValueForX = HVGraphUndefinedValue;
    bool _hasCachedSortedDataPoints = false;
    platform::ObjectList _cachedSortedDataPoints;
    // How many sorted data points have an x (those without sort last).
    std::size_t _placedCount = 0;
    platform::ObjectList _dataPoints;
    std::vector<std::weak_ptr<HVGraphRow>> _dependentRows;

    bool _needsDisplay = false;
    std::shared_ptr<HVCGPointPath> _compressedViewPoints;
    std::shared_ptr<HVCGPointPath> _primaryDrawPath;
    std::shared_ptr<HVCGPointPath> _secondaryDrawPath;
    std::shared_ptr<HVCache> _cachedDrawPaths;
    std::shared_ptr<HVGraphDeferredCompression> _compression;

    std::shared_ptr<UXTextFrame> _textFrame;
    HVGraphRowImage _layer;
};
