#pragma once

#include "HVViewObjectFace.h"

#include <QPointer>
#include <QRectF>
#include <QSplitter>
#include <QSplitterHandle>

#include <limits>
#include <memory>
#include <utility>

class HVSplitView;

// What the owner of a split view decides: where the divider may go while it is dragged and how
// the panes are laid out after a resize.
class HVSplitViewDelegate
{
public:
    virtual ~HVSplitViewDelegate() = default;
    virtual double splitViewConstrainSplitPosition(HVSplitView *splitView, double proposedPosition, int dividerIndex) = 0;
    virtual void splitViewResizeSubviewsWithOldSize(HVSplitView *splitView, const QSizeF &oldSize) = 0;
    virtual bool splitViewShouldAdjustSizeOfSubview(HVSplitView *splitView, QWidget *subview) = 0;
};

// The divider of a split view: reports presses, double clicks and drags to its split view,
// which decides what they do.
class HVSplitViewHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    HVSplitViewHandle(Qt::Orientation orientation, HVSplitView *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    HVSplitView *splitView() const;
    // Where in the divider the press caught it, so the divider does not jump under the pointer.
    double _pressOffset = 0.0;
    bool _dragging = false;
};

// A two-pane split view that lays its panes out itself: a size range for one pane per
// orientation, collapsing one pane (an empty placeholder takes its place), collapsing and
// expanding by a double click on the divider, and the divider's relative position kept in the
// user defaults under "<autosave name>.relativeSplitPosition".
//
// "Vertical" means a vertical divider: panes side by side (Qt's horizontal orientation). Frames
// are in the view's own space, pane 0 at the left or the top. Main thread only.
class HVSplitView : public QSplitter, protected HVViewObjectFace::Owner
{
    Q_OBJECT
    // Also the view's identifier when windows look their views up by name.
    Q_PROPERTY(QString autosaveName READ autosaveName WRITE setAutosaveName)

public:
    static constexpr int NotFound = std::numeric_limits<int>::max();
    static const QString RelativeSplitPositionKeySuffix; // ".relativeSplitPosition"

    explicit HVSplitView(QWidget *parent = nullptr);
    HVSplitView(const QRectF &frame, QWidget *parent = nullptr);
    ~HVSplitView() override;

    const std::shared_ptr<HVViewObjectFace> &face() const { return _face; }

    HVSplitViewDelegate *delegate() const { return _delegate; }
    void setDelegate(HVSplitViewDelegate *delegate) { _delegate = delegate; }

    bool isVertical() const { return orientation() == Qt::Horizontal; }
    void setVertical(bool vertical) { setOrientation(vertical ? Qt::Horizontal : Qt::Vertical); }
    double dividerThickness() const { return handleWidth(); }
    QRectF bounds() const { return QRectF(0, 0, width(), height()); }
    // Identifies the view in its description (the object name).
    QString identifier() const { return objectName(); }

    // ---- Constraints and collapsing ----

    // The width range of one pane, used while the panes stand side by side.
    void setHorizontalConstraintForViewIndex(int index, double min, double max);
    // The height range of one pane, used while the panes are stacked.
    void setVerticalConstraintForViewIndex(int index, double min, double max);
    bool canCollapse() const { return _canCollapse; }
    void setCanCollapse(bool canCollapse) { _canCollapse = canCollapse; }

    // ---- Autosaving ----

    const QString &autosaveName() const { return _autosaveName; }
    // A new name is kept and, once the view is in a window, the position saved under it applied.
    void setAutosaveName(const QString &name);

    // ---- Panes ----

    // Subviews 0 and 1 as they stand, the placeholder included.
    QWidget *firstView() const { return widget(0); }
    QWidget *secondView() const { return widget(1); }
    // The subviews with the collapsed pane in the placeholder's place.
    QList<QWidget *> logicalSubviews() const;
    QList<QWidget *> subviews() const;
    QWidget *constrainedView() const;
    QWidget *flexibleView() const;
    QWidget *collapsedView() const { return _collapsedView; }
    QWidget *placeholderView() const { return _placeholderView; }

    bool isCollapsed() const { return _collapsedView != nullptr; }
    bool isCollapsedView(const QWidget *view) const { return view && view == _collapsedView; }
    void collapseView(QWidget *view);
    void unCollapse();

    // ---- Positions and frames ----

    // The first pane's share of the width (panes side by side) or height; collapsed, 0 when the
    // constraint lies on pane 0, 1 otherwise.
    double relativeSplitPosition() const;
    // The frames of the two panes for a relative position, before any constraint.
    std::pair<QRectF, QRectF> framesForRelativeSplitPosition(double relativePosition) const;
    void adjustSubviewsForRelativeSplitPosition(double relativePosition);
    // The first pane's size clamped so that the constrained pane stays in its range.
    double constrainSplitPosition(double proposedPosition) const;
    QRectF frameForViewAtIndex(int index, const QWidget *collapsedView) const;
    // Lays the panes out; the first layout of an expanded view applies the saved position.
    void adjustSubviews();
    void adjustForConstraints();
    // Gives the panes the frames (Qt sizes whole pixels; the first pane's size is rounded and the
    // second takes the rest).
    void setPaneFrames(const QRectF &first, const QRectF &second);
    // Moves the divider as a drag would: through the delegate's constraint.
    void moveDividerToPosition(double position);

    void autoSavePosition();
    // Saves 0.1 s after the last request.
    void deferedautoSavePosition();
    bool restoreAutosavedPosition();

    // A press on the divider with its click count: a double click collapses or expands when
    // collapsing is on; answers whether it was taken. A save of the position follows either way.
    bool dividerMouseDown(int clickCount);

    QString description() const;

signals:
    // A pane was collapsed or expanded, by a call or by a double click on the divider.
    void collapseDidChange();

protected:
    QSplitterHandle *createHandle() override;
    void resizeEvent(QResizeEvent *event) override;

    QVariant valueForViewKey(const QString &key) const override;
    void setValueForViewKey(const QVariant &value, const QString &key) override;
    bool isViewDisposed() const override { return false; }
    QString viewClassName() const override { return QStringLiteral("HVSplitView"); }

private:
    void initValues();
    struct Constraint
    {
        int index = NotFound;
        double min = 0.0;
        double max = 0.0;
    };
    // The constraint of the current orientation: widths while the panes stand side by side.
    Constraint currentConstraint() const
    {
        return isVertical() ? Constraint{_constraintWidthViewIndex, _constraintWidthMin, _constraintWidthMax}
                            : Constraint{_constraintHeightViewIndex, _constraintHeightMin, _constraintHeightMax};
    }
    double extent() const { return isVertical() ? width() : height(); }
    double paneExtent(const QWidget *view) const;
    QString autosaveKey() const;

    std::shared_ptr<HVViewObjectFace> _face;
    HVSplitViewDelegate *_delegate = nullptr;
    QString _autosaveName;
    bool _didRestoreAutosavedPosition = false;
    int _constraintWidthViewIndex = NotFound;
    double _constraintWidthMin = 0.0;
    double _constraintWidthMax = 0.0;
    int _constraintHeightViewIndex = NotFound;
    double _constraintHeightMin = 0.0;
    double _constraintHeightMax = 0.0;
    bool _canCollapse = false;
    QPointer<QWidget> _collapsedView;
    QPointer<QWidget> _placeholderView;
};
