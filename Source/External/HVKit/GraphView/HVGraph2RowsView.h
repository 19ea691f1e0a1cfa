#pragma once

#include "HVGraphRowsView.h"

#include "CGGeometry.h"

#include "Platform/Foundation/Object.h"

#include <QImage>
#include <QRectF>

#include <memory>
#include <utility>
#include <vector>

class HVGraph2Row;
class HVGraph2View;

// The drawing surface of the diary's graph view. The kit's rows view lays the rows out (bands
// stacked upwards above a 30-point strip for the horizontal scale), keeps the hidden rows (under
// "HVGraph2View Hidden Rows <autosave name>"), offers the context menu and takes the keys; this
// one draws the rows, finds the data object under the mouse, and turns clicks, drags and arrow
// keys into the graph's selection, a range of data objects: Option steps by 10 objects, Shift
// extends, and the arrows do nothing while the graph has no data objects. Hovering highlights
// the value grid of the row under the mouse, without taking the focus.
//
// y grows upwards; events are converted once where they arrive. Main thread only.
class HVGraph2RowsView : public HVGraphRowsView
{
    Q_OBJECT

public:
    HVGraph2RowsView(const QRectF &frame, HVGraph2View *graphView, QWidget *parent = nullptr);
    ~HVGraph2RowsView() override;

    HVGraph2View *graphView() const;
    // A y-up frame in the graph view; a new size scales every row's cached paths, then lays out.
    void setFrame(const QRectF &frame) override;
    void viewWillStartLiveResize() {}
    void viewDidEndScrollTracking() {}

    // ---- Hit testing (y-up points in this view) ----

    // The data object under the event's location, of the primary row nearest to it.
    platform::ObjectPtr dataObjectForEvent(const QMouseEvent *event);
    platform::ObjectPtr dataObjectForPoint(CGPoint point);

    // ---- Highlight ----

    // The primary row with a value grid nearest to the point.
    std::shared_ptr<HVGraph2Row> trackingRowForScreenPoint(CGPoint point);
    // Moving highlights the row under the mouse; entering takes neither the focus nor the
    // selection, and leaving redraws.
    void mouseMoved(QMouseEvent *event) override;
    void mouseEntered(QEnterEvent *event) override;
    void mouseExited(QEvent *event) override;

    // ---- Selection ----

    // A press selects the data object under the mouse and takes the focus; a drag and the
    // release stretch the selection to the object under the mouse.
    void mouseDown(QMouseEvent *event) override;
    void mouseDragged(QMouseEvent *event) override;
    void mouseUp(QMouseEvent *event) override;
    void selectDataObjectAtIndex(qsizetype index, bool extendSelection);
    void moveLeft() override;
    void moveRight() override;
    const platform::ObjectPtr &selectionTrackingStartObject() const { return _selectionTrackingStartObject; }
    const platform::ObjectPtr &selectionTrackingLastObject() const { return _selectionTrackingLastObject; }

protected:
    void drawRect(const QRectF &dirtyRect) override;
    // The rows scale their paths when the frame is set, not again when the widget resizes.
    void resizeEvent(QResizeEvent *event) override;
    // The diary's charts offer their rows before there is data to show.
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool isKeyResponder() const override;
    // The selection row gets its rectangle in the layout, like the other overlays.
    void layoutSelectionRow(const CGRect &bounds) override { (void)bounds; }
    QString viewClassName() const override;

private:
    CGPoint pointForPosition(const QPointF &position) const;
    void trackForMouse(const QPointF &position);
    void updateHiliteRow(const QPointF &position);
    // The step and extension of an arrow key: 10 with Option (without Command or Control),
    // else 1; Shift extends.
    qsizetype moveStep() const;
    bool moveExtends() const;
    qsizetype indexOfSelectionObject(int which);

    platform::ObjectPtr _selectionTrackingStartObject;
    platform::ObjectPtr _selectionTrackingLastObject;
    // The rows below the selection as last drawn, with what they were drawn from: a drag or
    // hover frame changes only the selection and the highlight, and draws the rest from here.
    QImage _rowsImage;
    std::vector<std::pair<const void *, std::pair<unsigned, bool>>> _rowsImageKey;
};
