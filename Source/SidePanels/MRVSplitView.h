#pragma once

#include <QPointer>
#include <QRectF>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStringList>

#include <limits>

class MRVSplitView;
class QMouseEvent;

// The divider of an MRVSplitView: a double click goes to the split view first, and while a pane
// is collapsed the split view looks at each repaint whether the divider was dragged open.
class MRVSplitViewHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    MRVSplitViewHandle(Qt::Orientation orientation, MRVSplitView *parent);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    MRVSplitView *splitView() const;
};

// The application's two-pane split view. It keeps the frames of its panes in the user defaults
// under its autosave name (one rectangle string "{{x, y}, {w, h}}" per pane, in pane order) and
// gives the first pane its saved size back on its first layout, keeps the width or the height of
// one pane within a range, and can collapse the first pane into an empty placeholder (by a double
// click on the divider or by request) and bring it back at its saved size.
//
// "Vertical" is the platform's word for a vertical divider, panes side by side (Qt's horizontal
// orientation); "horizontal" means stacked panes, pane 0 on top. Main thread only.
class MRVSplitView : public QSplitter
{
    Q_OBJECT
    Q_PROPERTY(QString autosaveName READ autosaveName WRITE setAutosaveName)

public:
    static constexpr unsigned long NotFound = static_cast<unsigned long>(std::numeric_limits<long>::max());
    // The range that setConstraintHeight() gives a pane's height.
    static constexpr double ConstraintMinHeight = 200;
    static constexpr double ConstraintMaxHeight = 500;
    // How long after the last resize the frames are saved.
    static constexpr double AutosaveDelay = 2.0;

    explicit MRVSplitView(QWidget *parent = nullptr);
    explicit MRVSplitView(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~MRVSplitView() override;

    bool isVertical() const { return orientation() == Qt::Horizontal; }
    int dividerThickness() const { return handleWidth(); }

    // ---- Autosaving ----

    const QString &autosaveName() const { return _autosaveName; }
    // A new name is kept; once the view is in a window the frames saved under it are applied.
    void setAutosaveName(const QString &name);
    // Saves the panes' frames now (not while collapsed, nor without a name or panes).
    void autoSavePosition();
    // Saves AutosaveDelay seconds after the last request.
    void deferedautoSavePosition();
    // Gives the first pane the size saved last; false when nothing is saved.
    bool restoreAutosavedPosition();
    // The rectangle strings saved or read last.
    const QStringList &savedFrameStrings() const { return _savedFrameStrings; }
    bool didRestoreAutosavedPosition() const { return _didRestoreAutosavedPosition; }
    double firstWidth() const { return _firstWidth; }
    double firstHeight() const { return _firstHeight; }

    // The platform's rectangle strings, "{{x, y}, {w, h}}"; reading takes the first four numbers
    // of the text and 0 for those missing.
    static QString stringFromRect(const QRectF &rect);
    static QRectF rectFromString(const QString &text);

    // Gives the first pane the width (panes side by side) or the height (stacked) when that is
    // above 0; the second pane gives or takes the difference.
    void adjustFirstSubviewForSize(double width, double height);

    // ---- Constraints ----

    void setHorizontalConstraintForViewIndex(unsigned long index, double min, double max);
    void setVerticalConstraintForViewIndex(unsigned long index, double min, double max);
    // Keeps the view's height between ConstraintMinHeight and ConstraintMaxHeight; the height
    // argument is not used. The view must be one of the panes.
    void setConstraintHeight(double height, QWidget *view);
    double constraintHeight() const { return _constraintHeight; }
    unsigned long horizontalConstraintIndex() const { return _constraintWidthViewIndex; }
    unsigned long verticalConstraintIndex() const { return _constraintHeightViewIndex; }

    // The platform's layout, the first restore of the saved frames, then the constraints.
    void adjustSubviews();
    void adjustForConstraints();

    // ---- Collapsing ----

    bool canCollapse() const { return _canCollapse; }
    void setCanCollapse(bool canCollapse) { _canCollapse = canCollapse; }
    bool isCollapsed() const { return _collapsedView != nullptr; }
    QWidget *collapsedView() const { return _collapsedView; }
    QWidget *placeholderView() const { return _placeholderView; }
    // Puts an empty placeholder in the pane's place; nothing when already collapsed.
    void collapseView(QWidget *view);
    void unCollapse();

    // A press on the divider: a double click collapses or expands when collapsing is allowed.
    // Answers whether it took the event; others are left to the platform's divider.
    bool mouseDown(QMouseEvent *event);
    // Before the divider is drawn: a placeholder the user dragged open brings its pane back.
    void drawDividerInRect(const QRect &rect);

public slots:
    // After the panes were resized: the constraints, then a deferred save.
    void didResizeSubviews();

protected:
    QSplitterHandle *createHandle() override;
    // Resizing keeps the constrained pane's size; the other pane takes the whole change.
    void resizeEvent(QResizeEvent *event) override;

private:
    void initValues();
    QString autosaveSignature() const;
    // Sets the extents of the first two panes along the split axis.
    void setFirstTwoExtents(double first, double second);
    // After the platform laid the panes out.
    void finishLayout();
    void unCollapseIfDraggedOpen();
    // Gives the room the platform's layout handed to the placeholder back to its neighbour.
    void keepPlaceholderEmpty();

    QString _autosaveName;
    QStringList _savedFrameStrings;
    bool _didRestoreAutosavedPosition = false;
    double _firstHeight = 0;
    double _firstWidth = 0;
    double _constraintHeight = 0;
    unsigned long _constraintWidthViewIndex = NotFound;
    double _constraintWidthMin = 0;
    double _constraintWidthMax = 0;
    unsigned long _constraintHeightViewIndex = NotFound;
    double _constraintHeightMin = 0;
    double _constraintHeightMax = 0;
    bool _canCollapse = false;
    QPointer<QWidget> _collapsedView;
    QPointer<QWidget> _placeholderView;
    // The panes' extents when the pane was collapsed.
    QList<int> _expandedExtents;
};
