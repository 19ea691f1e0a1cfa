#pragma once

#include "HVGraph2Types.h"

#include "HVGraphChartView.h"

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
class HVGraph2View : public HVGraphChartView
{
    Q_OBJECT

public:
    static const QString SelectionRowIdentifier;
    static constexpr double RowsViewBottomInset = SelectionLabelHeight - SelectionLabelOverlap;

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
    QList<std::shared_ptr<HVGraph2Row>> rows() const;
    std::shared_ptr<HVGraph2Row> rowWithType(int type) const;
    std::shared_ptr<HVGraph2Row> rowWithIdentifier(const QString &identifier) const;
    QString hiddenRowsFamily() const override;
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
    void removeLabelsForRowWithidentifier(const QString &identifier) override;
    void removeAllSelectionLabels();
    const QList<QVariantMap> &legendLabels() const { return _legendLabels; }
    QList<QVariantMap> &selectionLabels() { return _selectionLabels; }

    // ---- Data ----

    // Sorted ascending by the first row's x key path; cached until the next flush.
    platform::ObjectList sortedDataPoints() { return cachedSortedDataPoints(); }
    void reloadData() override;
    void updateData() override;
    void dispose() override;

    // ---- Selection ----

    platform::ObjectList selectionRange();
    void setSelectionRange(const platform::ObjectList &range);
    bool hasSelection();
    bool hasSingleSelection();
    CGPoint screenPointForSelection();
    CGPoint windowPointForSelection();
    void selectAll(const platform::ObjectPtr &sender = nullptr) override;
    void deleteBackward(const platform::ObjectPtr &sender = nullptr) override;
    void updateForSelection() override;
    void updateSelectionLabelContent() override;
    // Whether the view or its rows view has the keyboard focus.
    bool isGraphFirstResponder() const;

    // ---- Layout and subviews ----

    void updateForRows();
    void updateForRowsLegend();
    void updateForSelectionLabel();
    HVGraph2RowsView *rowsView() const;
    HVGraph2LegendView *rowsLegendView() const;
    HVGraph2SelectionLabelView *selectionLabelView() const;

    // ---- Other ----

    HVGraph2ViewDelegate *delegate() const;
    // Not owned.
    void setDelegate(HVGraph2ViewDelegate *delegate);
    // The diary's table of texts, shared by every view of the family.
    static QVariantMap &localizedStrings();
    static void initializeLocalizedStrings();

    // Room for the curves at the least.
    static constexpr int MinimumChartHeight = 120;
    // As tall as the legend's rows need, so that a pane never cuts off its figures.
    QSize minimumSizeHint() const override;

protected:
    void drawRect(const QRectF &dirtyRect) override;
    void resizeEvent(QResizeEvent *event) override;
    QVariantMap &localizedStringsTable() override;
    // What the legend at the right leaves free, while it shows and the view is wider than it.
    CGRect rectForEmptyDataMessage() const override;

private:
    void setup();
    void pushSelectedObjects(const platform::ObjectList &objects);

    QList<QVariantMap> _selectionLabels;
    QList<QVariantMap> _legendLabels;
    QPointer<HVGraph2SelectionLabelView> _selectionLabelView;
    QPointer<HVGraph2LegendView> _rowsLegendView;
    std::unique_ptr<HVGraph2RowOwner> _rowOwner;
};
