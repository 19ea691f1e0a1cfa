/*
 * Keeps a two-pane layout by restoring the first pane's saved size once, pulling a constrained
 * pane into its range and saving the frames after a delay. A divider drag arrives through
 * splitterMoved in didResizeSubviews, a resize of the whole view through resizeEvent; both run
 * adjustForConstraints and ask for a deferred save. Sizes set here go through setSizes, which does
 * not emit splitterMoved, so they do not start didResizeSubviews again. While a pane is collapsed
 * a placeholder holds its index, and saving, the first restore and the constraints are suspended.
 */
#include "MRVSplitView.h"

#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"

#include "Platform/AppKit/ViewController.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QVariantList>

#include <cmath>
#include <functional>

// ---- The divider ----

MRVSplitViewHandle::MRVSplitViewHandle(Qt::Orientation orientation, MRVSplitView *parent)
    : QSplitterHandle(orientation, parent)
{
}

MRVSplitView *MRVSplitViewHandle::splitView() const
{
    return static_cast<MRVSplitView *>(splitter());
}

void MRVSplitViewHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (splitView()->mouseDown(event)) {
        event->accept();
        return;
    }
    QSplitterHandle::mouseDoubleClickEvent(event);
}

void MRVSplitViewHandle::paintEvent(QPaintEvent *event)
{
    splitView()->drawDividerInRect(rect());
    QSplitterHandle::paintEvent(event);
}

// ---- The split view ----

MRVSplitView::MRVSplitView(QWidget *parent)
    : MRVSplitView(Qt::Horizontal, parent)
{
}

MRVSplitView::MRVSplitView(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    initValues();
    // Only a drag of the divider tells; the splitter's own resizes come through resizeEvent.
    connect(this, &QSplitter::splitterMoved, this, &MRVSplitView::didResizeSubviews);
}

MRVSplitView::~MRVSplitView()
{
    disconnect(this, &QSplitter::splitterMoved, this, &MRVSplitView::didResizeSubviews);
    // A pending save is dropped, not run: its signature is made from this view's address, which a
    // later view could be given.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(autosaveSignature());
    // The collapsed pane is out of the view tree: nobody else deletes it.
    if (_collapsedView && !_collapsedView->parent())
        delete _collapsedView.data();
}

void MRVSplitView::initValues()
{
    _autosaveName.clear();
    _savedFrameStrings.clear();
    _didRestoreAutosavedPosition = false;
    _collapsedView = nullptr;
    _placeholderView = nullptr;
    _constraintWidthViewIndex = NotFound;
    _constraintHeightViewIndex = NotFound;
    _canCollapse = false;
}

QSplitterHandle *MRVSplitView::createHandle()
{
    return new MRVSplitViewHandle(orientation(), this);
}

// Panes beyond the second keep their extents. Values are rounded to whole pixels, so 199.5 becomes
// 200.
void MRVSplitView::setFirstTwoExtents(double first, double second)
{
    QList<int> extents = sizes();
    if (extents.size() < 2)
        return;
    extents[0] = int(std::lround(first));
    extents[1] = int(std::lround(second));
    setSizes(extents);
}

// ---- Rectangle strings ----

QString MRVSplitView::stringFromRect(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(QString::number(rect.x()), QString::number(rect.y()), QString::number(rect.width()),
             QString::number(rect.height()));
}

// Brackets and commas are skipped because just the numbers are matched: "{{0, 0}, {240, 600}}"
// gives width 240 and height 600. Text without numbers gives an all-zero rectangle, whose size
// adjustFirstSubviewForSize ignores.
QRectF MRVSplitView::rectFromString(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    double values[4] = {0, 0, 0, 0};
    int found = 0;
    for (auto match = number.globalMatch(text); match.hasNext() && found < 4;)
        values[found++] = match.next().captured(0).toDouble();
    return QRectF(values[0], values[1], values[2], values[3]);
}

// ---- Autosaving ----

void MRVSplitView::setAutosaveName(const QString &name)
{
    if (name == _autosaveName)
        return;
    _autosaveName = name;
    if (platform::ViewController::viewHasWindow(this))
        restoreAutosavedPosition();
}

void MRVSplitView::autoSavePosition()
{
    // The collapsed layout is not the one to come back to, nor are the frames of panes that were
    // never laid out in a shown window.
    if (isCollapsed() || _autosaveName.isEmpty() || count() == 0 || !isVisible())
        return;
    QStringList frames;
    QVariantList stored;
    for (int i = 0; i < count(); ++i) {
        frames << stringFromRect(widget(i)->geometry());
        stored << frames.last();
    }
    _savedFrameStrings = frames;
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    defaults->setObject(stored, _autosaveName);
    defaults->synchronize();
    _firstHeight = widget(0)->height();
}

QString MRVSplitView::autosaveSignature() const
{
    return QStringLiteral("%1_autoSavePosition").arg(quintptr(this), 0, 16);
}

// Requests of one view share one signature, so a run of resizes ends in one save. The weak pointer
// makes a task that runs after the view is gone do nothing.
void MRVSplitView::deferedautoSavePosition()
{
    QPointer<MRVSplitView> view(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(autosaveSignature(), AutosaveDelay, [view] {
        if (view)
            view->autoSavePosition();
    });
}

bool MRVSplitView::restoreAutosavedPosition()
{
    // Frames in memory win over the stored ones; that is how unCollapse gets back the layout that
    // collapseView saved just before collapsing.
    if (_savedFrameStrings.isEmpty() && !_autosaveName.isEmpty()) {
        QStringList frames;
        for (const QVariant &frame : HVUserDefaults::standardUserDefaults()->arrayForKey(_autosaveName))
            frames << frame.toString();
        _savedFrameStrings = frames;
    }
    if (_savedFrameStrings.isEmpty())
        return false;
    const QRectF first = rectFromString(_savedFrameStrings.first());
    _firstWidth = first.width();
    _firstHeight = first.height();
    adjustFirstSubviewForSize(_firstWidth, _firstHeight);
    return true;
}

// The sum of the two extents stays the same: with 300 and 500, a wanted 250 gives a delta of -50
// and the extents 250 and 550.
void MRVSplitView::adjustFirstSubviewForSize(double width, double height)
{
    if (count() < 2)
        return;
    const QList<int> extents = sizes();
    const double wanted = isVertical() ? width : height;
    if (wanted <= 0)
        return;
    const double delta = wanted - extents[0];
    if (delta != 0)
        setFirstTwoExtents(wanted, extents[1] - delta);
}

// ---- Constraints ----

void MRVSplitView::setHorizontalConstraintForViewIndex(unsigned long index, double min, double max)
{
    _constraintWidthViewIndex = index;
    _constraintWidthMin = min;
    _constraintWidthMax = max;
}

void MRVSplitView::setVerticalConstraintForViewIndex(unsigned long index, double min, double max)
{
    _constraintHeightViewIndex = index;
    _constraintHeightMin = min;
    _constraintHeightMax = max;
}

void MRVSplitView::setConstraintHeight(double height, QWidget *view)
{
    Q_UNUSED(height);
    // A null view or a widget that is not in the splitter ends as NotFound; the check then fails
    // and the earlier constraint stays.
    const int found = view ? indexOf(view) : -1;
    const unsigned long index = found < 0 ? NotFound : static_cast<unsigned long>(found);
    if (!hvdebug::compareIntegers(index, NotFound, std::not_equal_to<long long>(), "index", "!=", "NSNotFound",
                                  HV_CHECK_SITE(true)))
        return;
    setVerticalConstraintForViewIndex(index, ConstraintMinHeight, ConstraintMaxHeight);
}

void MRVSplitView::adjustSubviews()
{
    refresh();
    finishLayout();
}

// The flag is set even when nothing was saved, so later layouts leave the user's divider alone. A
// collapsed view leaves it unset, which puts the restore off until a layout after expanding. The
// restore comes before the constraints, so that they also apply to the saved size.
void MRVSplitView::finishLayout()
{
    if (!_didRestoreAutosavedPosition && !isCollapsed()) {
        restoreAutosavedPosition();
        _didRestoreAutosavedPosition = true;
    }
    adjustForConstraints();
}

// At most one correction is worked out per call, and what one pane gains the other loses. While
// collapsed, delta stays 0 in every branch, so the placeholder keeps its extent.
void MRVSplitView::adjustForConstraints()
{
    if (count() < 2)
        return;
    const QList<int> extents = sizes();
    double first = extents[0];
    double second = extents[1];
    double delta = 0;
    bool firstGrows = true;

    if (_constraintWidthViewIndex == 0) {
        // While collapsed the first pane is the placeholder, which must stay empty.
        if (isVertical() && !isCollapsed()) {
            // With a range of 200 to 400 and a second pane of 300, a first pane of 150 gets delta
            // 50 and one of 450 gets -50. The second pane's width is tested before the first
            // pane's maximum: at 180 it takes 20 from the first.
            if (first < _constraintWidthMin)
                delta = _constraintWidthMin - first;
            else if (second < _constraintWidthMin)
                delta = -(_constraintWidthMin - second);
            else if (first > _constraintWidthMax)
                delta = _constraintWidthMax - first;
        }
    } else if (_constraintWidthViewIndex == 1 && !isCollapsed()) {
        if (isVertical()) {
            // The first pane gives or takes what the second needs; it stays at the left edge.
            if (second < _constraintWidthMin)
                delta = _constraintWidthMin - second;
            else if (second > _constraintWidthMax)
                delta = _constraintWidthMax - second;
            // Delta counts for the second pane here: at 150 with a minimum of 200 it is 50, and
            // the first pane shrinks by 50.
            firstGrows = false;
        }
    } else if (!isCollapsed()) {
        if (_constraintHeightViewIndex == 0) {
            if (!isVertical()) {
                if (first < _constraintHeightMin)
                    delta = _constraintHeightMin - first;
                else if (first > _constraintHeightMax)
                    delta = _constraintHeightMax - first;
            }
        } else if (_constraintHeightViewIndex != NotFound) {
            hvdebug::fail(HV_CHECK_SITE(true), "NOT_YET_IMPLEMENTED");
            return;
        }
    }

    if (delta == 0)
        return;
    if (firstGrows)
        setFirstTwoExtents(first + delta, second - delta);
    else
        setFirstTwoExtents(first - delta, second + delta);
    deferedautoSavePosition();
}

void MRVSplitView::resizeEvent(QResizeEvent *event)
{
    // The constrained pane's range is narrowed to its present size while the platform shares
    // out the change, so the constraints hand all of it to the other pane. The first resize
    // (before the panes were ever laid out) has no present size to keep.
    double *minimum = nullptr;
    double *maximum = nullptr;
    double held = 0;
    // Read before the platform's resize, because afterwards the sizes are already the shared-out
    // ones.
    const QList<int> extents = sizes();
    if (event->oldSize().isValid() && count() > 0) {
        // Comparing with count() also rules out NotFound. For panes of 200 and 400 with the width
        // constraint on pane 0, a widening by 60 may be shared out as 220 and 440; the range
        // narrowed to 200 then gives a delta of -20, ending in 200 and 460.
        if (isVertical() && _constraintWidthViewIndex < static_cast<unsigned long>(count())) {
            minimum = &_constraintWidthMin;
            maximum = &_constraintWidthMax;
            held = extents.value(int(_constraintWidthViewIndex));
        } else if (!isVertical()) {
            minimum = &_constraintHeightMin;
            maximum = &_constraintHeightMax;
            held = extents.value(0);
        }
    }
    const double savedMinimum = minimum ? *minimum : 0;
    const double savedMaximum = maximum ? *maximum : 0;
    if (minimum) {
        *minimum = held;
        *maximum = held;
    }
    QSplitter::resizeEvent(event);
    // The placeholder is emptied before the next repaint of the divider, where an extent above 0
    // would count as dragged open.
    keepPlaceholderEmpty();
    finishLayout();
    if (minimum) {
        *minimum = savedMinimum;
        *maximum = savedMaximum;
    }
    deferedautoSavePosition();
}

void MRVSplitView::keepPlaceholderEmpty()
{
    // The platform shares a resize out among all panes, the placeholder too; room it gets that
    // way is not room the user dragged open, and would bring the collapsed pane back.
    const int index = isCollapsed() && _placeholderView ? indexOf(_placeholderView) : -1;
    QList<int> extents = sizes();
    if (index < 0 || extents.size() < 2 || extents.value(index) <= 0)
        return;
    // A placeholder at index 0 gives its room to pane 1, any other to the pane before it: 30 and
    // 570 become 0 and 600.
    const int neighbour = index == 0 ? 1 : index - 1;
    extents[neighbour] += extents[index];
    extents[index] = 0;
    setSizes(extents);
}

// A pane dragged open is brought back first, because the constraints skip a collapsed view and
// would leave its new size unchecked.
void MRVSplitView::didResizeSubviews()
{
    unCollapseIfDraggedOpen();
    adjustForConstraints();
    deferedautoSavePosition();
}

// ---- Collapsing ----

void MRVSplitView::collapseView(QWidget *view)
{
    if (isCollapsed())
        return;
    const int index = view ? indexOf(view) : -1;
    if (index < 0)
        return;
    // This has to come while isCollapsed() is still false; once _collapsedView is set,
    // autoSavePosition refuses to save.
    autoSavePosition();
    QList<int> extents = sizes();
    _expandedExtents = extents;
    auto *placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("collapsedPlaceholder"));
    placeholder->setGeometry(0, 0, 0, 0);
    _placeholderView = placeholder;
    _collapsedView = view;
    // The pane leaves the view tree (without a parent it is hidden) and is kept here.
    replaceWidget(index, placeholder);
    placeholder->setVisible(true);
    // The placeholder starts empty: its neighbour takes the pane's room.
    const int neighbour = index == 0 ? 1 : index - 1;
    // replaceWidget hands the pane's geometry on to the placeholder, so the extents read earlier
    // are used to empty it: 200 and 400 become 0 and 600. With a single pane there is no neighbour
    // and the sizes stay.
    if (neighbour < extents.size()) {
        extents[neighbour] += extents[index];
        extents[index] = 0;
        setSizes(extents);
    }
    adjustSubviews();
}

void MRVSplitView::unCollapse()
{
    if (!isCollapsed())
        return;
    QWidget *view = _collapsedView;
    QWidget *placeholder = _placeholderView;
    // Cleared before the widgets are swapped, so that layout or paint work set off by the swap
    // does not see a collapsed view and start another unCollapse.
    _collapsedView = nullptr;
    _placeholderView = nullptr;
    const int index = placeholder ? indexOf(placeholder) : -1;
    if (index >= 0)
        replaceWidget(index, view);
    view->setVisible(true);
    delete placeholder;
    // Without saved frames (no autosave name) the pane would come back empty: it gets the
    // size it had when it was collapsed.
    if (!restoreAutosavedPosition() && _expandedExtents.size() == count())
        setSizes(_expandedExtents);
}

bool MRVSplitView::mouseDown(QMouseEvent *event)
{
    if (!_canCollapse || event->type() != QEvent::MouseButtonDblClick)
        return false;
    if (isCollapsed())
        unCollapse();
    else
        collapseView(widget(0));
    return true;
}

void MRVSplitView::drawDividerInRect(const QRect &rect)
{
    Q_UNUSED(rect);
    unCollapseIfDraggedOpen();
}

void MRVSplitView::unCollapseIfDraggedOpen()
{
    if (!isCollapsed() || !_placeholderView)
        return;
    const int index = indexOf(_placeholderView);
    if (index < 0)
        return;
    // Read before unCollapse, which puts the saved sizes back: with a saved 240 and the divider
    // dragged to 120, the first pane returns at 240 and is then set to 120.
    const QList<int> extents = sizes();
    const int opened = extents.value(index);
    if (opened <= 0)
        return;
    unCollapse();
    // The pane takes the room the user dragged open.
    if (index == 0)
        adjustFirstSubviewForSize(opened, opened);
    else if (count() >= 2)
        setFirstTwoExtents(extents[0], opened);
}
