#pragma once

#include "HVGraphRowTypes.h"
#include "HVResponderView.h"
#include "HVStringLocalizerDelegate.h"

#include "CGGeometry.h"

#include "Platform/Foundation/KeyValueBinding.h"
#include "Platform/Foundation/Object.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class HVGraphChartViewDelegate;
class HVGraphRow;
class HVGraphRowsView;
class HVViewStyle;
class QLabel;
class QMenu;

namespace platform {
class ArrayController;
}

// What the kit's graph view and the diary's graph view have in common, kept once so that a fault
// is mended once: the content and selected-objects bindings, the data objects they show (the
// content binding's, else the first row's own) and their sorted cache, the rows and the rows
// view, the placement of the legend and the selection strip, the style, the gradient colour and
// autosave name, the centred no-data message and the texts table with the delegate's fallback.
// Each family keeps its own kind of row, its labels, selection, legend and strip views and table
// of texts. Neither view derives from the other: the same operation names (selectionRange,
// hasSelection) mean a range of fractions in the kit and a range of data objects in the diary.
// Coordinates are y-up. Main thread only.
class HVGraphChartView : public HVResponderView, public HVStringLocalizerDelegate
{
    Q_OBJECT

public:
    // Sizes of the legend column and of the selection strip.
    static constexpr double LegendWidth = 200;
    static constexpr double SelectionLabelHeight = 34;
    // The selection strip's reach into the rows.
    static constexpr double SelectionLabelOverlap = 10.5;
    // Observation contexts of the content and selected-objects bindings.
    static constexpr quintptr ContentBindingContext = 1000;
    static constexpr quintptr SelectedObjectsBindingContext = 1010;
    // A reference, so that it is never read before the platform's name is made.
    static inline const QString &ContentBinding = platform::ContentBinding;
    static const QString SelectedObjectsBinding;

    explicit HVGraphChartView(QWidget *parent = nullptr);
    // initWithFrame: the frame in the parent's (y-up when the parent is a kit view) coordinates.
    HVGraphChartView(const QRectF &frame, QWidget *parent = nullptr);
    ~HVGraphChartView() override;

    // Drops the sorted data objects and every row's caches.
    void flush() override;

    // ---- Data ----

    // At least one row and some data objects.
    virtual bool hasData();
    // The content binding's objects, else the first row's data points; nil (empty) when none.
    platform::ObjectList dataPointsAsArray() const;
    // The data objects sorted ascending by the first row's x key path, kept until flush().
    virtual platform::ObjectList cachedSortedDataPoints();
    virtual void reloadData() = 0;
    virtual void updateForSelection() = 0;
    // The update pass that makes, frames and removes the subviews.
    virtual void updateData() = 0;
    bool needsUpdateData() const { return _needsUpdateData; }
    // Drops every row's paths and updates the strip's text; only once the rows view exists.
    void invalidateDisplay();
    // Marks the view and its rows view for display.
    void setNeedsDisplay();
    virtual void updateSelectionLabelContent() = 0;
    // Selects everything, and hands the deletion of the selection to the delegate.
    virtual void selectAll(const platform::ObjectPtr &sender = nullptr) = 0;
    virtual void deleteBackward(const platform::ObjectPtr &sender = nullptr) = 0;

    void bindToArrayController(const std::shared_ptr<platform::ArrayController> &controller);
    void unbindFromArrayController();
    void *contextForBinding(const QString &binding) override;
    QMetaType valueClassForBinding(const QString &binding) const override;
    // The content reloads, the selected objects update the selection; nothing while there are
    // no rows.
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override;

    // ---- Rows and labels ----

    // The rows, in the order added: the order of drawing, layout, legend and menu. Each family
    // adds its own kind of row and hands its rows out as that kind.
    const QList<std::shared_ptr<HVGraphRow>> &chartRows() const { return _chartRows; }
    // The first row with the type or identifier.
    std::shared_ptr<HVGraphRow> chartRowWithType(int type) const;
    std::shared_ptr<HVGraphRow> chartRowWithIdentifier(const QString &identifier) const;
    // The visible primary rows, which share the height of the rows view.
    qsizetype countOfLayoutRows() const;
    // The family name under which the rows the user hid are kept in the user defaults.
    virtual QString hiddenRowsFamily() const = 0;

    // Removes the records of the row from the family's label registries.
    virtual void removeLabelsForRowWithidentifier(const QString &rowIdentifier) = 0;

    // ---- Layout ----

    CGRect rectForChartBounds() const;
    // The legend's column at the left or right, what it leaves for the chart, the selection
    // strip at the top or bottom of that, and the rows view, which reaches 10.5 points into the
    // strip. Orientations other than these are not laid out.
    CGRect rectForRowsLegend() const;
    CGRect rectForChartBackground() const;
    CGRect rectForSelectionLabelView() const;
    CGRect rectForRowsView() const;
    int graphViewDisplayOrientation() const { return _graphViewDisplayOrientation; }
    void setGraphViewDisplayOrientation(int orientation) { _graphViewDisplayOrientation = orientation; }
    int legendViewDisplayOrientation() const { return _legendViewDisplayOrientation; }
    void setLegendViewDisplayOrientation(int orientation) { _legendViewDisplayOrientation = orientation; }
    int selectionViewDisplayOrientation() const { return _selectionViewDisplayOrientation; }
    void setSelectionViewDisplayOrientation(int orientation) { _selectionViewDisplayOrientation = orientation; }
    // The rows view's context menu; makes the rows view first when needed.
    QMenu *menu();
    QWidget *contentSuperView() { return this; }
    // Moves and sizes the view (y-up frame in the parent).
    void setFrame(const QRectF &frame);
    // The style's small text field with the frame.
    QLabel *makeTextFieldWithFrame(const CGRect &frame);
    // Shows the no-data message while there is no data, and takes it away once there is.
    void updateForEmptyView();
    // Centres the no-data message in the room rectForEmptyDataMessage() leaves, wide enough for
    // its text, over the other subviews.
    void layoutEmptyDataMessageView();
    QLabel *emptyDataMessageView() const;

    // ---- Settings ----

    virtual HVViewStyle *viewStyle();
    // Line widths and pixel distances of the rows pass through it; unchanged here.
    virtual double scaledValue(double value) const { return value; }
    const QColor &gradientBackgroundColor() const { return _gradientBackgroundColor; }
    void setGradientBackgroundColor(const QColor &color) { _gradientBackgroundColor = color; }
    const QString &autosaveName() const { return _autosaveName; }
    void setAutosaveName(const QString &name) { _autosaveName = name; }

    // ---- Texts ----

    // The family's table's text, else the delegate's (stored in the table), else the key.
    QString localizedStringForKey(const QString &key) override;
    bool hasLocalizedStringForKey(const QString &key);

protected:
    // The row whose data points and x key path stand for the chart's data; none without rows.
    const HVGraphRow *firstGraphRow() const { return _chartRows.isEmpty() ? nullptr : _chartRows.first().get(); }
    void appendChartRow(const std::shared_ptr<HVGraphRow> &row) { _chartRows.append(row); }
    // What makeRowWithType() answers in either family: the new row, its primary colour black.
    template <class Row> static std::shared_ptr<Row> withBlackPrimaryColor(std::shared_ptr<Row> row)
    {
        row->setPrimaryColor(Qt::black);
        return row;
    }
    // The identifier of a family's horizontal scale of the type (the data or the arithmetic
    // scale's); null for the other types.
    static QString scaleIdentifierForType(int type, const QString &dataScale, const QString &arithmeticScale);
    void removeChartRow(const std::shared_ptr<HVGraphRow> &row) { _chartRows.removeAll(row); }
    // The table of texts shared by every view of the family.
    virtual QVariantMap &localizedStringsTable() = 0;
    // The delegate's text for the key; null when there is no delegate or it has none.
    QString delegateLocalizedStringForKey(const QString &key);
    // Not owned: the client keeps it alive while it is set. Each family hands out its own kind.
    HVGraphChartViewDelegate *chartDelegate() const { return _delegate; }
    void setChartDelegate(HVGraphChartViewDelegate *delegate) { _delegate = delegate; }
    // Made by each family in its update pass; none before.
    HVGraphRowsView *chartRowsView() const;
    void setChartRowsView(HVGraphRowsView *rowsView);
    void setNeedsUpdateData(bool flag) { _needsUpdateData = flag; }
    static void setSubviewFrame(QWidget *view, const CGRect &frame);
    // Where the no-data message is centred: the whole view unless a family keeps room free.
    virtual CGRect rectForEmptyDataMessage() const { return rectForChartBounds(); }
    void flushSortedDataPoints() { _cachedSortedDataPoints.reset(); }
    // What removing a row does in either family before the family lets go of it: its legend
    // field leaves the legend, its labels go and it is disposed of.
    void disposeOfRemovedRow(HVGraphRow &row);
    // The look of the selection row over rows of the size: the colour over a 35 % black shade,
    // from the bottom over the full height.
    static void setUpSelectionRow(HVGraphRow &row, const QColor &color, const QSizeF &size);
    void resetChartSettings();

private:
    QList<std::shared_ptr<HVGraphRow>> _chartRows;
    HVGraphChartViewDelegate *_delegate = nullptr;
    QPointer<HVGraphRowsView> _rowsView;
    bool _needsUpdateData = true;
    int _graphViewDisplayOrientation = HVViewLayoutOrientationTop;
    int _legendViewDisplayOrientation = HVViewLayoutOrientationRight;
    int _selectionViewDisplayOrientation = HVViewLayoutOrientationBottom;
    std::unique_ptr<HVViewStyle> _viewStyle;
    QColor _gradientBackgroundColor;
    QString _autosaveName;
    std::optional<platform::ObjectList> _cachedSortedDataPoints;
    QPointer<QLabel> _emptyDataMessageView;
};
