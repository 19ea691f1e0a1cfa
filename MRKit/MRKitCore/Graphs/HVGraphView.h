#pragma once

#include "HVGraphChartView.h"
#include "HVGraphLabels.h"
#include "HVGraphRowOwner.h"
#include "HVGraphViewDelegate.h"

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

class HVFloatRange;
class HVGraphLegendView;
class HVGraphRow;
class HVGraphRowsView;
class HVGraphSelectionLabelView;
class HVViewStyle;
class QLabel;
class QMenu;

// The kit's chart view. It shows one collection of data objects (the content binding's, or the
// first row's own data points) as a stack of graph rows, optionally with a horizontal scale, and
// owns four subviews that it lays out from three orientation settings: the rows view (which lays
// out and draws the rows and turns mouse and keys into a selection), the selection strip (34
// points above or below the rows), the legend panel (a 200-point column at the left or right) and
// a centred message field shown instead of the chart while there is no data.
//
// The selection is a range of fractions of the selection row's width (0 left edge, 1 right edge);
// the empty range means none. It is announced under the key "selectionRange" of the view's face.
//
// The update pass (updateData) creates, frames and removes subviews, which Qt does not allow
// during a paint: it runs at once from reloadData(), and otherwise just before the window's next
// paint (a view that has not run it yet asks for it from its drawing). Coordinates are y-up.
// Main thread only.
class HVGraphView : public HVGraphChartView, public HVGraphRowOwner
{
    Q_OBJECT

public:
    // Deferral of the reload after a frame change, in seconds.
    static constexpr double ResizeReloadDelay = 0.1;

    explicit HVGraphView(QWidget *parent = nullptr);
    // initWithFrame: the frame in the parent's (y-up when the parent is a kit view) coordinates.
    explicit HVGraphView(const QRectF &frame, QWidget *parent = nullptr);
    ~HVGraphView() override;

    // ---- Lifecycle ----

    // Disposes of the rows view, strip and legend, clears the selection, removes every row and
    // drops the delegate, then the base's dispose.
    void dispose() override;
    bool mouseDownCanMoveWindow() const { return false; }
    // The rows view takes keys and mouse; its flag is the view's.
    bool isFirstResponder() const override;

    // ---- Data ----

    // Marks the update pass, clears the selection, flushes, runs the pass, reloads every row
    // (with its layer), updates the strip's text and lays the rows out again.
    void reloadData() override;
    // The update pass: message field, rows view, legend, selection, strip.
    void updateData() override;

    // The chart's answers, for the rows as well.
    bool hasData() override;
    platform::ObjectList cachedSortedDataPoints() override;

    // ---- Rows ----

    // In the order added: the order of drawing, layout, legend and menu.
    const QList<std::shared_ptr<HVGraphRow>> &rows() const { return chartRows(); }
    // Appends the row and makes this view its owner.
    void addRow(const std::shared_ptr<HVGraphRow> &row);
    // A new row (primary colour black), not added.
    std::shared_ptr<HVGraphRow> makeRowWithType(int type, const QString &identifier);
    // A horizontal scale (type 8 or 9) over the base row, formatted with the formatter; added.
    void addScale(int type, const std::shared_ptr<HVGraphRow> &baseRow,
                  const std::shared_ptr<platform::Formatter> &formatter);
    // Removes the row's legend field and labels, disposes of it and removes it.
    void removeRow(const std::shared_ptr<HVGraphRow> &row);
    void removeAllRows();
    std::shared_ptr<HVGraphRow> rowWithType(int type) const;
    std::shared_ptr<HVGraphRow> rowWithIdentifier(const QString &identifier) const;
    // The row of identifier "selection", made (type 10, based on the first row) when missing;
    // none while there are no rows or no rows view.
    std::shared_ptr<HVGraphRow> selectionRow();
    // The visible primary rows (types 1, 2, 3, not overlays).
    QString hiddenRowsFamily() const override;

    // ---- Labels ----

    void addSelectionLabel(const QString &name, const QString &keyPath, const QString &rowIdentifier,
                           const std::shared_ptr<platform::Formatter> &formatter, bool appliesForRanges);
    void addLegendLabelWithKeyPath(const QString &name, const QString &keyPath, const QString &rowIdentifier,
                                   const std::shared_ptr<platform::Formatter> &formatter);
    void addLegendLabelWithValue(const QString &name, std::optional<double> value, const QString &rowIdentifier,
                                 const std::shared_ptr<platform::Formatter> &formatter);
    void addLegendLabelWithString(const QString &name, const QString &string, const QString &rowIdentifier);
    void removeAllSelectionLabels();
    // Removes the records of the row from both registries, the others keep their order.
    void removeLabelsForRowWithidentifier(const QString &rowIdentifier) override;
    const QList<HVGraphSelectionLabel> &selectionLabels() const { return _selectionLabels; }
    const QList<HVGraphLegendLabel> &legendLabels() const { return _legendLabels; }

    // ---- Selection ----

    // Never null: the empty range means no selection.
    std::shared_ptr<HVFloatRange> selectionRange() const override { return _selectionRange; }
    // Stores a copy and announces it when it differs (location or length) from the current one.
    void setSelectionRange(const std::shared_ptr<HVFloatRange> &range);
    bool hasSelection() const override;
    // Length exactly 0: a single position, or no selection.
    bool hasSingleSelection() const override;
    // The middle of the selection in the rows view's coordinates (only x means anything);
    // CGPointNotFound without a selection.
    CGPoint screenPointForSelection();
    // The same in the window's (y-up) coordinates.
    CGPoint windowPointForSelection();
    // Selects 0…1 and tells the delegate.
    void selectAll(const platform::ObjectPtr &sender = nullptr) override;
    // Hands the deletion to the delegate.
    void deleteBackward(const platform::ObjectPtr &sender = nullptr) override;

    // ---- Layout ----

    void updateForRows();
    void updateForRowsLegendView();
    void updateForSelectionLabel();
    void updateForSelection() override;
    void updateSelectionLabelContent() override;

    // Line widths and pixel distances of the rows pass through it; unchanged here.
    double scaledValue(double value) const override { return HVGraphChartView::scaledValue(value); }
    // Device pixels per point of the view's screen.
    double uiScale() const override;
    // The delegate's answers for the rows.
    std::optional<QString> graphRowStringForDouble(const HVGraphRow &row, double value) override;
    platform::ObjectList graphRowDisplayDataPoints(const HVGraphRow &row, const platform::ObjectList &objects,
                                                   const QString &keyPath) override;

    // ---- Settings ----

    HVViewStyle *viewStyle() override;
    HVGraphViewDelegate *delegate() const;
    // Not owned: the client keeps it alive while it is set.
    void setDelegate(HVGraphViewDelegate *delegate);
    int selectionViewDisplayOrientation() const override
    {
        return HVGraphChartView::selectionViewDisplayOrientation();
    }

    // ---- Subviews (none until the update pass makes them) ----

    HVGraphRowsView *rowsView() const;
    HVGraphSelectionLabelView *selectionLabelView() const;
    HVGraphLegendView *rowsLegendView() const;

    // ---- Texts ----

    // The kit's table of texts, shared by every graph view of the kit.
    static QVariantMap &localizedStrings();
    static void initializeLocalizedStrings();

    // ---- Keys ----

    // "selectionRange" as the range object, the rest as the base answers.
    QVariant valueForKey(const QString &key) const override;

protected:
    void drawRect(const QRectF &dirtyRect) override;
    // With data, reframes the subviews and queues one reload 0.1 s after the last frame change.
    void resizeEvent(QResizeEvent *event) override;
    QVariantMap &localizedStringsTable() override;

private:
    void setupGraphView();
    // Asks for the update pass just before the window's next paint.
    void scheduleUpdateData();
    void disposeLegendView();
    void disposeSelectionLabelView();
    void queueResizeReload();

    QList<HVGraphSelectionLabel> _selectionLabels;
    QList<HVGraphLegendLabel> _legendLabels;
    std::shared_ptr<HVFloatRange> _selectionRange;
    QPointer<HVGraphSelectionLabelView> _selectionLabelView;
    QPointer<HVGraphLegendView> _rowsLegendView;
    bool _updateDataScheduled = false;
};
