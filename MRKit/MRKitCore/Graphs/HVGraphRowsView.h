#pragma once

#include "HVBackgroundView.h"
#include "HVGraphPathDistance.h"

#include "CGGeometry.h"

#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

class HVGraphChartView;
class HVGraphRow;
class HVGraphView;
class QAction;
class QInputEvent;
class QMenu;

// How a mouse event moves the selection (trackForEvent()).
enum HVEventMode : unsigned {
    HVEventModeInvalid = 0,
    HVEventModeHover = 1,
    HVEventModePress = 2,
    // Handled like a press without arming the hover suppression; no handler of the view sends it.
    HVEventModePressWithoutSuppression = 3,
    HVEventModeDrag = 4,
    HVEventModeRelease = 5,
    HVEventModeExit = 6,
};

// The chart area of a graph view. It divides its height among the graph's rows (stacked from the
// bottom, above a 30-point band for the scale), gives each row its draw rectangle, draws the rows
// that do not draw into images of their own and shows the images of those that do, and
// highlights the row nearest to the pointer. A context menu hides and shows the optional rows;
// the hidden rows are stored in the user defaults under the graph view's autosave name.
//
// It is also the responder of the chart: mouse moves, clicks, drags and keys become the graph
// view's selection, a range of fractions of the chart width. A click sets a cursor position that
// stays put for one second unless the pointer moves more than 500 points away; a drag makes a
// stretch; arrows step by one point (Alt: 0.05 of the width; Shift grows the stretch); Backspace
// and Delete hand the selection to the delegate for deletion; Ctrl+A selects everything.
// Control-click (Meta) and the right button open the context menu. Where a window manager takes
// Alt-drag, a plain click gives the same single position.
//
// The diary's charts subclass it for their own drawing and a selection of data objects; the
// layout, the hidden rows, the context menu and the keys are this class's.
//
// Created, framed and disposed of by its graph view only. Coordinates are y-up.
class HVGraphRowsView : public HVBackgroundView
{
    Q_OBJECT

public:
    static constexpr double ScaleBand = 30;
    static constexpr double TopSpace = 10;
    static constexpr double HoverSuppressionInterval = 1.0;
    static constexpr double HoverSuppressionDistance = 500;
    static constexpr double OptionStep = 0.05;

    HVGraphRowsView(const QRectF &frame, HVGraphChartView *chartView, QWidget *parent = nullptr);
    ~HVGraphRowsView() override;

    // Drops the graph view and the highlight, resets the tracking and stops following the mouse.
    void dispose() override;
    void flush() {}
    // Forgets where the last drag started.
    void reset();

    // ---- Layout and drawing ----

    // Hidden rows and menu, then the draw rectangle of every visible row with data.
    void updateLayout();
    // Makes the images of the rows that draw into one of their own.
    void updateLayer();
    // Moves and sizes the view (y-up in the graph view); the exact frame is kept. A size change
    // scales every row's paths by the factors and lays the rows out again.
    virtual void setFrame(const QRectF &frame);
    const QRectF &frame() const { return _frame; }
    void viewDidEndLiveResize();
    void viewDidUpdateScrollTracking();

    // ---- Responder ----

    bool acceptsFirstMouse() const { return true; }
    bool acceptsFirstResponder() const { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return _isFirstResponder; }

    // ---- Hidden rows ----

    std::optional<QStringList> readHiddenRows() const;
    void writeHiddenRows();
    void updateHiddenRows();

    // ---- Context menu ----

    QMenu *menu();
    void updateContextMenu();
    void menuAction(QAction *item);

    // ---- Selection tracking ----

    // Follows the mouse and takes the keys.
    void startTracking();
    // What Qt's mouse events do: a press, a drag and a release of the left button, a move
    // without a button, the pointer entering and leaving the view.
    virtual void mouseDown(QMouseEvent *event);
    void rightMouseDown(QMouseEvent *event);
    virtual void mouseDragged(QMouseEvent *event);
    virtual void mouseUp(QMouseEvent *event);
    virtual void mouseMoved(QMouseEvent *event);
    virtual void mouseEntered(QEnterEvent *event);
    virtual void mouseExited(QEvent *event);
    // The event's position (Qt's, in this view) becomes a selection by the mode.
    void trackForEvent(const QPointF &position, HVEventMode mode);
    // -1 left, +1 right.
    void moveSelectionToDirection(int direction);
    virtual void moveLeft() { moveSelectionToDirection(-1); }
    virtual void moveRight() { moveSelectionToDirection(+1); }
    // Delete, Forward Delete, Ctrl+A and the arrows while the chart is the responder; answers
    // whether the event was taken.
    bool performKeyEquivalent(QKeyEvent *event);
    // The primary row with a grid range nearest to the point (y-up, in this view).
    std::shared_ptr<HVGraphRow> nearestDataRowForViewPoint(CGPoint point);
    // The nearest row's data object nearest in x, when it is one of the graph's data objects.
    platform::ObjectPtr dataObjectForViewPoint(CGPoint point);

    // ---- State ----

    HVGraphChartView *chartView() const;
    // The kit's graph view; none for the diary's charts.
    HVGraphView *graphView() const;
    const std::shared_ptr<HVGraphRow> &hiliteRow() const { return _hiliteRow; }
    int trackingRectTag() const { return _trackingRectTag; }
    double selectionTrackingStartValue() const { return _selectionTrackingStartValue; }
    double selectionTrackingClickHoverSupressionTimestamp() const { return _selectionTrackingClickHoverSupressionTimestamp; }
    double selectionTrackingClickHoverSupressionPosition() const { return _selectionTrackingClickHoverSupressionPosition; }

protected:
    // Whether the keys go to the chart.
    virtual bool isKeyResponder() const;
    // Sizes the selection row to the bounds before the layout, making it when missing.
    virtual void layoutSelectionRow(const CGRect &bounds);
    void setHiliteRow(const std::shared_ptr<HVGraphRow> &row) { _hiliteRow = row; }
    // The event being handled, for the modifier tests of the key steps; null outside one.
    const QInputEvent *currentEvent() const { return _currentEvent; }

    void drawRect(const QRectF &dirtyRect) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QString viewClassName() const override;

private:
    // The modifier flags of the event being handled, else of the keyboard now.
    std::uint64_t currentModifierFlags() const;
    bool currentModifiersDown(std::uint64_t mask) const;

    QPointer<HVGraphChartView> _chartView;
    bool _isFirstResponder = false;
    std::shared_ptr<HVGraphRow> _hiliteRow;
    int _trackingRectTag = 0;
    double _selectionTrackingStartValue;
    double _selectionTrackingClickHoverSupressionTimestamp = 0;
    double _selectionTrackingClickHoverSupressionPosition = std::numeric_limits<double>::lowest();
    QPointer<QMenu> _menu;
    QRectF _frame;
    // The event being handled, for the modifier tests of the key steps.
    const QInputEvent *_currentEvent = nullptr;
    bool _mouseButtonDown = false;
    // Which row paths run left to right, for the highlighting's distance search.
    HVGraphPathDistance::SortedPathCache _sortedPaths;
};
