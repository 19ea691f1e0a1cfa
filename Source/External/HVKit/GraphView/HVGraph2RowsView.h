#pragma once

#include "UXBaseView.h"

#include "CGGeometry.h"

#include "Platform/Foundation/Object.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class HVGraph2Row;
class HVGraph2View;
class HVViewStyle;
class QAction;
class QInputEvent;
class QMenu;

// The drawing surface of the diary's graph view: it gives every row its rectangle (bands
// stacked upwards above a 30-point strip for the horizontal scale), draws the rows, finds the
// data object under the mouse, turns clicks, drags and arrow keys into the graph's selection,
// highlights the value grid of the row under the mouse, and offers a context menu that shows and
// hides the optional rows. Hidden rows are kept in the user defaults under
// "HVGraph2View Hidden Rows <autosave name>".
//
// Two choices where the layout and the keys leave a case open: layout rows beyond the counted
// ones (n has run out) get the remaining height rather than a division by zero, and the arrow
// keys do nothing while the graph has no data objects.
//
// Mouse tracking stands for the platform's tracking rectangle. y grows upwards; events are
// converted once where they arrive. Main thread only.
class HVGraph2RowsView : public UXBaseView
{
    Q_OBJECT

public:
    static constexpr double ScaleStripHeight = 30;
    static constexpr double TopSpace = 10;
    static const QString HiddenRowsFamily;

    HVGraph2RowsView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent = nullptr);
    ~HVGraph2RowsView() override;

    HVGraph2View *graphView() const;
    HVViewStyle *viewStyle() const { return _viewStyle; }
    void setViewStyle(HVViewStyle *style) { _viewStyle = style; }
    // A y-up frame in the graph view; a new size scales every row's cached paths, then lays out.
    void setFrame(const QRectF &frame);
    void updateLayout();
    void viewWillStartLiveResize() {}
    void viewDidEndLiveResize();
    void viewDidUpdateScrollTracking();
    void viewDidEndScrollTracking() {}
    bool isOpaque() const;

    // ---- Hidden rows ----

    std::optional<QStringList> readHiddenRows() const;
    void writeHiddenRows();
    void updateHiddenRows();

    // ---- Context menu ----

    QMenu *menu() const;
    void updateContextMenu();
    void menuAction(QAction *item);

    // ---- Hit testing (y-up points in this view) ----

    // The data object under the event's location, of the primary row nearest to it.
    platform::ObjectPtr dataObjectForEvent(const QMouseEvent *event);
    platform::ObjectPtr dataObjectForPoint(CGPoint point);
    std::shared_ptr<HVGraph2Row> trackingRowForScreenPoint(CGPoint point);
    const std::shared_ptr<HVGraph2Row> &hiliteRow() const { return _hiliteRow; }
    bool isTrackingMouse() const { return _trackingRectTag != 0; }

    // ---- Selection ----

    void selectDataObjectAtIndex(qsizetype index, bool extendSelection);
    void moveLeft();
    void moveRight();
    // Delete and Forward Delete, Command-A and the arrows while the graph has the focus.
    bool performKeyEquivalent(QKeyEvent *event);
    const platform::ObjectPtr &selectionTrackingStartObject() const { return _selectionTrackingStartObject; }
    const platform::ObjectPtr &selectionTrackingLastObject() const { return _selectionTrackingLastObject; }

protected:
    void drawRect(const QRectF &dirtyRect) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CGPoint pointForPosition(const QPointF &position) const;
    void trackForMouse(const QPointF &position);
    void updateHiliteRow(const QPointF &position);
    // The step and extension of an arrow key: 10 with Option (without Command or Control),
    // else 1; Shift extends.
    qsizetype moveStep() const;
    bool moveExtends() const;
    qsizetype indexOfSelectionObject(int which);

    QPointer<HVGraph2View> _graphView;
    std::shared_ptr<HVGraph2Row> _hiliteRow;
    platform::ObjectPtr _selectionTrackingStartObject;
    platform::ObjectPtr _selectionTrackingLastObject;
    int _trackingRectTag = 0;
    HVViewStyle *_viewStyle = nullptr;
    QPointer<QMenu> _menu;
    QRectF _frame;
    const QInputEvent *_currentEvent = nullptr;
    // The rows below the selection as last drawn, with what they were drawn from: a drag or
    // hover frame changes only the selection and the highlight, and draws the rest from here.
    QImage _rowsImage;
    std::vector<std::pair<const void *, std::pair<unsigned, bool>>> _rowsImageKey;
};
