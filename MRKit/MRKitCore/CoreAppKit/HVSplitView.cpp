/*
 * Lays out two panes around one divider, keeps the constrained pane within its size range and
 * stores the divider's position as a share of the view. The handle turns mouse events into calls
 * on the split view, and the layout methods here end in setPaneFrames(), which turns frames into
 * splitter sizes. A collapsed pane leaves the splitter and a placeholder takes its slot, so code
 * that needs the real panes has to ask logicalSubviews(). Mouse gestures save through the task
 * queue, and the saved position is applied in the first layout that has room.
 */
#include "HVSplitView.h"

#include "HVDebug.h"
#include "HVDisposing.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"

#include "Platform/AppKit/ViewController.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <functional>

namespace HVSplitViewChecks {

// A failed expectation named in the kit's own words.
bool ensureText(bool condition, const hvdebug::CheckSite &site, const char *text)
{
    // Reports only when the condition is false. Callers either leave on a false result or ignore
    // it and go on.
    return condition || hvdebug::fail(site, QStringLiteral("#ensure failed for %1").arg(QLatin1StringView(text)));
}

} // namespace HVSplitViewChecks

// Part of the stored key: with another suffix, positions saved earlier would no longer be found.
const QString HVSplitView::RelativeSplitPositionKeySuffix = QStringLiteral(".relativeSplitPosition");

// ---- The divider ----

HVSplitViewHandle::HVSplitViewHandle(Qt::Orientation orientation, HVSplitView *parent)
    : QSplitterHandle(orientation, parent)
{
}

HVSplitView *HVSplitViewHandle::splitView() const
{
    // The cast holds because the constructor accepts only an HVSplitView as the parent.
    return static_cast<HVSplitView *>(splitter());
}

void HVSplitViewHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QSplitterHandle::mousePressEvent(event);
        return;
    }
    // The handle's hit area may reach beyond the divider: the offset is taken from the divider
    // itself, which stands at the first pane's end.
    const QPointF inSplitView = mapTo(splitView(), event->position());
    const double divider = splitView()->count() > 0 ? (orientation() == Qt::Horizontal ? splitView()->widget(0)->width()
                                                                                          : splitView()->widget(0)->height())
                                                    : 0.0;
    // Keeping the pointer's distance from the divider stops the divider from jumping to the
    // pointer: with a first pane 200 wide and a press at 203 the offset is 3, and a move to 253
    // then asks for 250.
    _pressOffset = (orientation() == Qt::Horizontal ? inSplitView.x() : inSplitView.y()) - divider;
    _dragging = true;
    // A click count of 1 never collapses a pane; it only queues a save.
    splitView()->dividerMouseDown(1);
    event->accept();
}

void HVSplitViewHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click here instead of to mousePressEvent(), so a
    // drag that begins with it has to be started here. It uses the offset of the first press.
    if (event->button() != Qt::LeftButton) {
        QSplitterHandle::mouseDoubleClickEvent(event);
        return;
    }
    // A taken double click ends the gesture; otherwise the second press starts a drag as usual.
    _dragging = !splitView()->dividerMouseDown(2);
    event->accept();
}

void HVSplitViewHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragging || !(event->buttons() & Qt::LeftButton)) {
        QSplitterHandle::mouseMoveEvent(event);
        return;
    }
    const QPointF inSplitView = mapTo(splitView(), event->position());
    const double position = (orientation() == Qt::Horizontal ? inSplitView.x() : inSplitView.y()) - _pressOffset;
    splitView()->moveDividerToPosition(position);
    event->accept();
}

void HVSplitViewHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (_dragging && event->button() == Qt::LeftButton) {
        _dragging = false;
        // Moves do not save by themselves; the end of the drag queues the save.
        splitView()->deferedautoSavePosition();
        event->accept();
        return;
    }
    QSplitterHandle::mouseReleaseEvent(event);
}

// ---- The split view ----

HVSplitView::HVSplitView(QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
    , _face(std::make_shared<HVViewObjectFace>(static_cast<HVViewObjectFace::Owner *>(this)))
{
    // Runs after the base and the face are constructed; the other constructor delegates to this
    // one, so both start from the same values.
    initValues();
}

HVSplitView::HVSplitView(const QRectF &frame, QWidget *parent)
    : HVSplitView(parent)
{
    setGeometry(frame.toRect());
}

HVSplitView::~HVSplitView()
{
    // Pending saves end with the view; the face, which a queued task may still hold, answers
    // nothing from now on.
    HVTaskQueue::defaultMainQueue()->removeTarget(_face.get());
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(_face.get()), nullptr);
    _face->detach();
    // The collapsed pane is out of the view tree: nobody else deletes it.
    if (_collapsedView && !_collapsedView->parent())
        delete _collapsedView.data();
}

void HVSplitView::initValues()
{
    _collapsedView = nullptr;
    _placeholderView = nullptr;
    // NotFound in both indexes means that neither direction is constrained.
    _constraintWidthViewIndex = NotFound;
    _constraintHeightViewIndex = NotFound;
    _canCollapse = false;
    // The panes are laid out here, never hidden by the platform's own collapsing.
    setChildrenCollapsible(true);
    setOpaqueResize(true);
}

QSplitterHandle *HVSplitView::createHandle()
{
    // The splitter asks for a handle for each pane it takes in and owns it as the parent.
    // Returning this type is what brings mouse events to the gestures above.
    return new HVSplitViewHandle(orientation(), this);
}

QVariant HVSplitView::valueForViewKey(const QString &key) const
{
    return HVViewObjectFace::propertyValue(this, key);
}

void HVSplitView::setValueForViewKey(const QVariant &value, const QString &key)
{
    HVViewObjectFace::setPropertyValue(this, value, key);
}

// ---- Constraints ----

void HVSplitView::setHorizontalConstraintForViewIndex(int index, double min, double max)
{
    // The limits are sizes of the pane at this index, not divider positions. They are only stored
    // here and take effect at the next layout.
    _constraintWidthViewIndex = index;
    _constraintWidthMin = min;
    _constraintWidthMax = max;
}

void HVSplitView::setVerticalConstraintForViewIndex(int index, double min, double max)
{
    // Kept apart from the horizontal limits, so one view can hold both.
    _constraintHeightViewIndex = index;
    _constraintHeightMin = min;
    _constraintHeightMax = max;
}

double HVSplitView::constrainSplitPosition(double proposedPosition) const
{
    const Constraint constraint = currentConstraint();
    if (constraint.index == NotFound)
        return proposedPosition;
    // The upper limit is applied last and wins if the two cross. std::clamp would be undefined in
    // that case.
    if (constraint.index == 0)
        return std::min(std::max(proposedPosition, constraint.min), constraint.max);
    // The second pane's size, what is left beside the first, stays in its range.
    const double size = extent();
    // Subtracting from the extent turns pane sizes into divider positions and swaps the limits: in
    // a view 800 wide whose second pane may be 200 to 300, the position stays between 500 and 600.
    return std::min(std::max(proposedPosition, size - constraint.max), size - constraint.min);
}

// ---- Panes ----

QList<QWidget *> HVSplitView::subviews() const
{
    // These are the widgets in the splitter's slots, so a collapsed pane appears as its
    // placeholder.
    QList<QWidget *> views;
    for (int i = 0; i < count(); ++i)
        views.append(widget(i));
    return views;
}

QList<QWidget *> HVSplitView::logicalSubviews() const
{
    QList<QWidget *> views = subviews();
    if (_collapsedView && _placeholderView) {
        // The collapsed pane is put back at its placeholder's index, which keeps the order of the
        // panes. It has no parent while it is listed this way.
        const qsizetype index = views.indexOf(_placeholderView.data());
        if (index >= 0)
            views[index] = _collapsedView;
    }
    return views;
}

QWidget *HVSplitView::constrainedView() const
{
    const Constraint constraint = currentConstraint();
    if (constraint.index == NotFound)
        return nullptr;
    // This reads the slot, so it answers the placeholder while that pane is collapsed.
    return widget(constraint.index);
}

QWidget *HVSplitView::flexibleView() const
{
    // Without a constraint the first pane counts as flexible, just as when the second one is
    // constrained.
    const Constraint constraint = currentConstraint();
    if (constraint.index == 0)
        return widget(1);
    return widget(0);
}

double HVSplitView::paneExtent(const QWidget *view) const
{
    if (!view)
        return 0.0;
    // "Vertical" describes the divider: the panes then stand side by side and share the width.
    return isVertical() ? view->width() : view->height();
}

void HVSplitView::collapseView(QWidget *view)
{
    // One pane at most is collapsed at a time; a second request is ignored.
    if (isCollapsed())
        return;
    const QList<QWidget *> views = subviews();
    if (!HVSplitViewChecks::ensureText(view && views.contains(view), HV_CHECK_SITE(false),
                                       "[self.subviews containsObject:view]"))
        return;
    // The position before collapsing is the one expanding returns to.
    autoSavePosition();
    auto *placeholder = new QWidget();
    placeholder->setGeometry(0, 0, 0, 0);
    // Both members are set before the swap, so a layout that happens during it already sees the
    // collapsed state.
    _placeholderView = placeholder;
    _collapsedView = view;
    view->hide();
    // The splitter gives the placeholder the pane's geometry and clears the pane's parent, which
    // is why the destructor has to delete a pane still collapsed.
    replaceWidget(indexOf(view), placeholder);
    // The placeholder takes over the pane's hidden state; it stands visibly in the pane's slot so
    // that the divider stays where the user can double-click it.
    placeholder->setVisible(true);
    adjustSubviews();
    emit collapseDidChange();
}

void HVSplitView::unCollapse()
{
    if (!isCollapsed())
        return;
    QWidget *view = _collapsedView;
    QWidget *placeholder = _placeholderView;
    // The members are cleared before the layout calls below, which treat the view as collapsed as
    // long as they are set.
    _collapsedView = nullptr;
    _placeholderView = nullptr;
    const int index = placeholder ? indexOf(placeholder) : -1;
    if (index >= 0) {
        replaceWidget(index, view);
        // The splitter has let go of the replaced widget, so it has no parent left to delete it.
        delete placeholder;
    }
    view->setVisible(true);
    adjustSubviews();
    // The stored share comes last and replaces the size just laid out. With no name or no usable
    // value, that layout stands.
    restoreAutosavedPosition();
    emit collapseDidChange();
}

// ---- Positions and frames ----

double HVSplitView::relativeSplitPosition() const
{
    if (!HVSplitViewChecks::ensureText(count() == 2, HV_CHECK_SITE(false), "self.subviews.count == 2"))
        return 0.0;
    if (isCollapsed())
        return currentConstraint().index == 0 ? 0.0 : 1.0;
    // An extent of 0, as before the view has any size, answers 0 instead of dividing by zero.
    const double size = extent();
    return size > 0.0 ? paneExtent(widget(0)) / size : 0.0;
}

// The divider's thickness is taken off before the share is applied: 0.25 of a view 805 wide with a
// divider of 5 gives a first pane of 200 and a second one of 600 starting at 205.
std::pair<QRectF, QRectF> HVSplitView::framesForRelativeSplitPosition(double relativePosition) const
{
    const double d = dividerThickness();
    const double w = width();
    const double h = height();
    if (isVertical()) {
        const double available = w - d;
        const double first = relativePosition * available;
        return {QRectF(0, 0, first, h), QRectF(first + d, 0, available - first, h)};
    }
    const double available = h - d;
    const double first = relativePosition * available;
    return {QRectF(0, 0, w, first), QRectF(0, first + d, w, available - first)};
}

void HVSplitView::adjustSubviewsForRelativeSplitPosition(double relativePosition)
{
    // This only reports; the layout below goes ahead either way.
    HVSplitViewChecks::ensureText(!isCollapsed(), HV_CHECK_SITE(false), "!(self.isCollapsed)");
    if (count() < 2)
        return;
    // The constraint is left to the next layout.
    const auto [first, second] = framesForRelativeSplitPosition(relativePosition);
    setPaneFrames(first, second);
}

QRectF HVSplitView::frameForViewAtIndex(int index, const QWidget *collapsedView) const
{
    // Both checks report and go on; an index other than 0 or 1 then gets an empty frame.
    hvdebug::compareIntegers(index, 2, std::less<long long>(), "index", "<", "2", HV_CHECK_SITE(false));
    hvdebug::compareIntegers(count(), 2, std::equal_to<long long>(), "self.subviews.count", "==", "2",
                             HV_CHECK_SITE(false));
    if (index < 0 || index > 1)
        return QRectF();
    const double d = dividerThickness();
    const double w = width();
    const double h = height();
    const QList<QWidget *> logical = logicalSubviews();
    // The logical list holds the real pane rather than the placeholder, which lets the pointer
    // comparison below recognise a collapsed first pane.
    QWidget *first = logical.value(0);
    const bool firstCollapsed = collapsedView && collapsedView == first;
    // Any collapsed view that is not the first pane is taken to be the second.
    const bool secondCollapsed = collapsedView && !firstCollapsed;
    QRectF frames[2];
    if (isVertical()) {
        // A collapsed pane gets no extent at its own end, and the other one gets everything but
        // the divider, which remains visible.
        if (firstCollapsed) {
            frames[0] = QRectF(0, 0, 0, h);
            frames[1] = QRectF(d, 0, w - d, h);
        } else if (secondCollapsed) {
            frames[0] = QRectF(0, 0, w - d, h);
            frames[1] = QRectF(w, 0, 0, h);
        } else {
            // In a view 800 wide with a divider of 5, a first pane of 100 whose minimum is 150
            // gives p = 150, and the second pane starts at 155 and is 645 wide.
            const double p = constrainSplitPosition(paneExtent(first));
            frames[0] = QRectF(0, 0, p, h);
            frames[1] = QRectF(p + d, 0, w - p - d, h);
        }
    } else {
        if (firstCollapsed) {
            frames[0] = QRectF(0, 0, w, 0);
            frames[1] = QRectF(0, d, w, h - d);
        } else if (secondCollapsed) {
            frames[0] = QRectF(0, 0, w, h - d);
            frames[1] = QRectF(0, h, w, 0);
        } else {
            const double p = constrainSplitPosition(paneExtent(first));
            frames[0] = QRectF(0, 0, w, p);
            frames[1] = QRectF(0, p + d, w, h - p - d);
        }
    }
    return frames[index];
}

void HVSplitView::adjustSubviews()
{
    // The saved position waits for the first layout that has room to apply it in.
    if (!_didRestoreAutosavedPosition && !isCollapsed() && extent() > 0.0) {
        restoreAutosavedPosition();
        // Set whether or not a value was found, so the defaults are not asked again at every
        // layout.
        _didRestoreAutosavedPosition = true;
    }
    // Runs after the restore, so a stored share that breaks the constraint is brought back into
    // range.
    adjustForConstraints();
}

void HVSplitView::adjustForConstraints()
{
    if (count() < 2)
        return;
    const QWidget *collapsed = _collapsedView;
    // Both frames are computed before either is applied, because they are derived from the first
    // pane's current size.
    setPaneFrames(frameForViewAtIndex(0, collapsed), frameForViewAtIndex(1, collapsed));
}

void HVSplitView::setPaneFrames(const QRectF &first, const QRectF &second)
{
    Q_UNUSED(second);
    if (count() < 2)
        return;
    // The lower bound of 0 keeps the range for std::clamp valid when the view is smaller than its
    // divider.
    const int available = std::max(0, int(std::lround(extent() - dividerThickness())));
    const int firstSize = std::clamp(int(std::lround(isVertical() ? first.width() : first.height())), 0, available);
    // The second pane gets the remainder instead of its own rounded size, so the sum always fits:
    // of 796 available, a first pane of 300.5 takes 301 and leaves 495.
    setSizes({firstSize, available - firstSize});
}

void HVSplitView::moveDividerToPosition(double position)
{
    // A collapsed pane comes back by a double click, not by dragging the placeholder open.
    if (isCollapsed() || count() < 2)
        return;
    // A delegate may replace the position; its answer is still clamped below, so the divider
    // cannot leave the view.
    const double proposed = _delegate ? _delegate->splitViewConstrainSplitPosition(this, position, 0) : position;
    const double d = dividerThickness();
    const double p = std::clamp(proposed, 0.0, std::max(0.0, extent() - d));
    if (isVertical())
        setPaneFrames(QRectF(0, 0, p, height()), QRectF(p + d, 0, width() - p - d, height()));
    else
        setPaneFrames(QRectF(0, 0, width(), p), QRectF(0, p + d, width(), height() - p - d));
    // setSizes() does not emit this signal, so it is sent by hand. Index 1 is the handle between
    // the two panes.
    emit splitterMoved(int(std::lround(p)), 1);
}

void HVSplitView::resizeEvent(QResizeEvent *event)
{
    // The platform's splitter shares a new size out among the panes; here the first pane keeps
    // its size and the layout below decides, as the constraint says.
    const double firstExtent = count() >= 2 && !isCollapsed() ? paneExtent(widget(0)) : -1.0;
    // The base class resizes the panes, so the first pane's extent had to be read before this
    // call. A value of -1 marks that there is nothing to put back.
    QSplitter::resizeEvent(event);
    if (firstExtent >= 0.0)
        setPaneFrames(isVertical() ? QRectF(0, 0, firstExtent, height()) : QRectF(0, 0, width(), firstExtent), QRectF());
    // A delegate takes over the layout: the constraint and the saved position are then applied
    // only once something calls adjustSubviews().
    if (_delegate)
        _delegate->splitViewResizeSubviewsWithOldSize(this, QSizeF(event->oldSize()));
    else
        adjustSubviews();
}

// ---- Autosaving ----

QString HVSplitView::autosaveKey() const
{
    // The name "main" gives "main.relativeSplitPosition". An empty name would leave the bare
    // suffix, so saving and restoring check for it first.
    return _autosaveName + RelativeSplitPositionKeySuffix;
}

void HVSplitView::setAutosaveName(const QString &name)
{
    if (name == _autosaveName)
        return;
    // Stored before restoring, because the key is built from it. Without a window, or while
    // collapsed, only the name changes here.
    _autosaveName = name;
    if (platform::ViewController::viewHasWindow(this) && !isCollapsed())
        restoreAutosavedPosition();
}

void HVSplitView::autoSavePosition()
{
    // Skipping the save while collapsed preserves the share from before, which unCollapse()
    // returns to.
    if (isCollapsed() || _autosaveName.isEmpty() || count() == 0)
        return;
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    defaults->setObject(relativeSplitPosition(), autosaveKey());
    defaults->synchronize();
}

void HVSplitView::deferedautoSavePosition()
{
    // The face's address in the signature keeps the saves of different split views apart.
    const QString signature = QStringLiteral("%1_autoSavePosition").arg(quintptr(_face.get()), 0, 16);
    // The pointer turns null when the view is destroyed, so a task that runs later does nothing.
    QPointer<HVSplitView> view(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, _face, 0.1, [view] {
        if (view)
            view->autoSavePosition();
    });
}

bool HVSplitView::restoreAutosavedPosition()
{
    HVSplitViewChecks::ensureText(!isCollapsed(), HV_CHECK_SITE(false), "!(self.isCollapsed)");
    if (_autosaveName.isEmpty())
        return false;
    const QVariant stored = HVUserDefaults::standardUserDefaults()->objectForKey(autosaveKey());
    // A stored value of another type, or a share outside the view, counts as nothing stored.
    const int type = stored.typeId();
    // toFloat() would also convert text and booleans, so the type is checked first. A missing
    // value has none of these types.
    const bool isNumber = type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
                          || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong;
    if (!isNumber)
        return false;
    const float position = stored.toFloat();
    // The finite check is needed because a NaN fails both comparisons and would pass as a valid
    // share. Exactly 0 and 1 are accepted.
    if (!std::isfinite(position) || position < 0.0f || position > 1.0f)
        return false;
    adjustSubviewsForRelativeSplitPosition(position);
    return true;
}

// ---- Mouse ----

bool HVSplitView::dividerMouseDown(int clickCount)
{
    // Tells the handle whether the click was used up; if it was not, the handle starts a drag.
    bool taken = false;
    if (_canCollapse && clickCount > 1) {
        if (isCollapsed())
            unCollapse();
        else
            collapseView(widget(0));
        taken = true;
    }
    // Queued after a collapse too, but the save then does nothing if the pane is still collapsed
    // when it runs.
    deferedautoSavePosition();
    return taken;
}

QString HVSplitView::description() const
{
    QString text = QStringLiteral("<HVSplitView: 0x%1>").arg(quintptr(this), 0, 16);
    if (!identifier().isEmpty())
        text += QStringLiteral(" ") + identifier();
    // The braces are literal text; arg() replaces only the numbered markers, lowest first.
    text += QStringLiteral(" {{%1, %2}, {%3, %4}}").arg(x()).arg(y()).arg(width()).arg(height());
    const auto describe = [](const QWidget *view) {
        // With fewer than two panes a view can be missing, and the text then says so.
        if (!view)
            return QStringLiteral("(null)");
        return QStringLiteral("<%1: 0x%2> {{%3, %4}, {%5, %6}}")
            .arg(QString::fromLatin1(view->metaObject()->className()))
            .arg(quintptr(view), 0, 16)
            .arg(view->x())
            .arg(view->y())
            .arg(view->width())
            .arg(view->height());
    };
    text += QStringLiteral("\n  ") + describe(firstView());
    text += QStringLiteral("\n  ") + describe(secondView());
    return text;
}
