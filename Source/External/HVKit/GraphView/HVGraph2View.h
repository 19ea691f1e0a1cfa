#pragma once

#include "HVGraph2Types.h"

#include "HVResponderView.h"
#include "HVStringLocalizerDelegate.h"

#include "CGGeometry.h"

#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/Object.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class HVGraph2LegendView;
class HVGraph2Row;
class HVGraph2RowOwner;
class HVGraphRowOwner;
class HVGraph2RowsView;
class HVGraph2SelectionLabelView;
class HVGraph2ViewDelegate;
class HVViewStyle;
class QLabel;
class QMenu;

namespace platform {
class ArrayController;
}

// The chart view of the diary's week history and of the workout graph pane: rows that share one
// horizontal axis and one set of data objects (the "content" binding's, else the first row's
// own), the labels of the legend and of the selection strip, and three subviews: the rows view
// (layout, drawing, mouse and keys), the legend at the right and the selection strip at the
// bottom. The selection is a range [first, last] of data objects kept by the selection row; it
// is pushed to the "selectedObjects" binding and told to the delegate.
//
// Label dictionaries hold "name", "keyPath", "value", "string", "rowIdentifier", "formatter" and,
// for selection labels, "appliesForRange"; a nil value ends the entries made by an operation.
//
// The view is not flipped (y grows upwards). Animation transactions of the platform have no
// counterpart here: selection changes simply redraw. Main thread only.
class HVGraph2View : public HVResponderView, public HVStringLocalizerDelegate
{
    Q_OBJECT

public:
    static constexpr quintptr ContentBindingContext = 1000;
    static constexpr quintptr SelectedObjectsBindingContext = 1010;
    static const QString ContentBinding;
    static const QString SelectedObjectsBinding;
    static const QString SelectionRowIdentifier;
    static constexpr double LegendWidth = 200;
    static constexpr double SelectionLabelHeight = 34;
    static constexpr double RowsViewBottomInset = 23.5;

    explicit HVGraph2View(QWidget *parent = nullptr);
    HVGraph2View(const QRectF &frame, QWidget *parent = nullptr);
    ~HVGraph2View() override;

    // ---- Rows ----

    // A row with a base row needs that base row in the view first ("missing base row").
    void addRow(const std::shared_ptr<HVGraph2Row> &row);
    // Primary colour black; not added.
    std::shared_ptr<HVGraph2Row> makeRowWithType(int type, const QString &identifier);
    // Type 9 "HVGraph2HorizontalScaleData", type 8 "HVGraph2HorizontalScaleArithmetic".
    void addScale(int type, const std::shared_ptr<HVGraph2Row> &baseRow,
                  const std::shared_ptr<platform::Formatter> &formatter);
    void removeRow(const std::shared_ptr<HVGraph2Row> &row);
    void removeAllRows();
    const QList<std::shared_ptr<HVGraph2Row>> &rows() const { return _rows; }
    std::shared_ptr<HVGraph2Row> rowWithType(int type) const;
    std::shared_ptr<HVGraph2Row> rowWithIdentifier(const QString &identifier) const;
    qsizetype countOfLayoutRows() const;
    // The row "selection", made on first use once rows and the rows view exist.
    std::shared_ptr<HVGraph2Row> selectionRow();
    // What the rows ask of their chart; lives as long as the view.
    HVGraphRowOwner *rowOwner() const;

    // ---- Labels ----

    void addSelectionLabel(const QString &name, const QString &keyPath, const QString &rowIdentifier,
                           const std::shared_ptr<platform::Formatter> &formatter, bool appliesForRanges);
    void addLegendLabelWithKeyPath(const QString &name, const QString &keyPath, const QString &rowIdentifier,
                                   const std::shared_ptr<platform::Formatter> &formatter);
    void addLegendLabelWithValue(const QString &name, const QVariant &value, const QString &rowIdentifier,
                                 const std::shared_ptr<platform::Formatter> &formatter);
    void addLegendLabelWithString(const QString &name, const QString &string, const QString &rowIdentifier);
    void removeLabelsForRowWithidentifier(const QString &identifier);
    void removeAllSelectionLabels();
    const QList<QVariantMap> &legendLabels() const { return _legendLabels; }
    QList<QVariantMap> &selectionLabels() { return _selectionLabels; }

    // ---- Data ----

    // The content binding's objects, else the first row's own data points; nil (empty) for none.
    platform::ObjectList dataPointsAsArray();
    // Sorted ascending by the first row's x key path; cached until the next flush.
    platform::ObjectList sortedDataPoints();
    bool hasData();
    void reloadData();
    void updateData();
    void invalidateDisplay();
    void setNeedsDisplay();
    bool needsUpdateData() const { return _needsUpdateData; }
    void flush() override;
    void dispose() override;

    // ---- Selection ----

    platform::ObjectList selectionRange();
    void setSelectionRange(const platform::ObjectList &range);
    bool hasSelection();
    bool hasSingleSelection();
    CGPoint screenPointForSelection();
    CGPoint windowPointForSelection();
    void selectAll(const platform::ObjectPtr &sender = nullptr);
    void deleteBackward(const platform::ObjectPtr &sender = nullptr);
    void updateForSelection();
    void updateSelectionLabelContent();
    // Whether the view or its rows view has the keyboard focus.
    bool isGraphFirstResponder() const;

    // ---- Layout and subviews ----

    CGRect rectForChartBounds() const;
    CGRect rectForRowsLegend() const;
    CGRect rectForChartBackground() const;
    CGRect rectForSelectionLabelView() const;
    CGRect rectForRowsView() const;
    void updateForRows();
    void updateForRowsLegend();
    void updateForSelectionLabel();
    void updateForEmptyView();
    QWidget *contentSuperView() { return this; }
    QLabel *makeTextFieldWithFrame(const CGRect &frame);
    QMenu *menu();
    // A y-up frame in the parent.
    void setFrame(const QRectF &frame);
    HVGraph2RowsView *rowsView() const;
    HVGraph2LegendView *rowsLegendView() const;
    HVGraph2SelectionLabelView *selectionLabelView() const;
    QLabel *emptyDataMessageView() const;
    // Places the no-data message in the view's current bounds (made and resized with it).
    void layoutEmptyDataMessageView();

    // ---- Other ----

    HVGraph2ViewDelegate *delegate() const { return _delegate; }
    // Not owned.
    void setDelegate(HVGraph2ViewDelegate *delegate) { _delegate = delegate; }
    const QString &autosaveName() const { return _autosaveName; }
    void setAutosaveName(const QString &name) { _autosaveName = name; }
    HVViewStyle *viewStyle();
    const QColor &gradientBackgroundColor() const { return _gradientBackgroundColor; }
    void setGradientBackgroundColor(const QColor &color) { _gradientBackgroundColor = color; }
    double scaledValue(double value) const { return value; }
    static QVariantMap &localizedStrings();
    static void initializeLocalizedStrings();
    QString localizedStringForKey(const QString &key) override;
    bool hasLocalizedStringForKey(const QString &key);

    // ---- Bindings ----

    void bindToArrayController(const std::shared_ptr<platform::ArrayController> &controller);
    void unbindFromArrayController();
    void *contextForBinding(const QString &binding) override;
    QMetaType valueClassForBinding(const QString &binding) const override;
    void observeValueForKeyPath(const QString &keyPath, platform::Object *object, const platform::KeyValueChange &change,
                                void *context) override;

protected:
    void drawRect(const QRectF &dirtyRect) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setup();
    void setSubviewFrame(QWidget *view, const CGRect &frame);
    void pushSelectedObjects(const platform::ObjectList &objects);

    QColor _gradientBackgroundColor;
    bool _needsUpdateData = true;
    QString _autosaveName;
    std::unique_ptr<HVViewStyle> _viewStyle;
    std::optional<platform::ObjectList> _cachedSortedDataPoints;
    QList<std::shared_ptr<HVGraph2Row>> _rows;
    QList<QVariantMap> _selectionLabels;
    QList<QVariantMap> _legendLabels;
    QPointer<HVGraph2RowsView> _rowsView;
    QPointer<HVGraph2SelectionLabelView> _selectionLabelView;
    QPointer<HVGraph2LegendView> _rowsLegendView;
    QPointer<QLabel> _emptyDataMessageView;
    HVGraph2ViewDelegate *_delegate = nullptr;
    std::unique_ptr<HVGraph2RowOwner> _rowOwner;
};
