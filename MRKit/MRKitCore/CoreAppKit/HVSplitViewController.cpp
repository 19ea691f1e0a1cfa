/*
 * Holds one split view as the controller's view, answers its delegate calls through the split
 * view's own constraint and layout code, and builds the buttons that toggle panes. A click runs
 * the button's action block into toggleCollapseOfView, which changes the split view and then
 * refreshes the buttons; a double click on the divider reaches the same refresh through
 * collapseDidChange. Buttons and split views are held weakly, so a destroyed one reads as null and
 * is passed over.
 */
#include "HVSplitViewController.h"
#include "HVActionToolbar.h"

#include "HVDebug.h"
#include "HVSplitViewToggleItem.h"

#include "Image+UXKit.h"
#include "Platform/Foundation/Bundle.h"

#include <functional>

const QString HVSplitViewController::ToggleLeftPaneImageName = QStringLiteral("toggleLeftPane");
const QString HVSplitViewController::ToggleRightPaneImageName = QStringLiteral("toggleRightPane");
const QString HVSplitViewController::ToggleTopPaneImageName = QStringLiteral("toggleTopPane");

namespace HVSplitViewControllerSearch {

// The first split view in the view's tree, depth first, a view before its own subviews.
HVSplitView *firstNestedSplitView(const QWidget *view)
{
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        if (auto *splitView = qobject_cast<HVSplitView *>(widget))
            return splitView;
        // Descends into this child before looking at its next sibling, so a split view deep inside
        // the first child wins over one that is itself the second child.
        if (HVSplitView *found = firstNestedSplitView(widget))
            return found;
    }
    return nullptr;
}

} // namespace HVSplitViewControllerSearch

HVSplitViewController::HVSplitViewController(QWidget *parent)
    : platform::ViewController(parent)
{
}

HVSplitViewController::HVSplitViewController(HVSplitView *splitView, QWidget *parent)
    : platform::ViewController(parent)
{
    // A null split view is reported but does not stop construction: _splitView stays null and
    // ensureSplitView() makes one on first request.
    hvdebug::checkNil(splitView, false, "splitView", "", HV_CHECK_SITE(false));
    _splitView = splitView;
    if (splitView) {
        splitView->setDelegate(this);
        watchSplitView(splitView);
    }
}

// The split view keeps its delegate as a plain pointer, which would dangle after this. It is
// cleared only while it still names this controller, so a delegate set later stays.
HVSplitViewController::~HVSplitViewController()
{
    // The split view may outlive its controller (the caller may hold it elsewhere).
    if (_splitView && _splitView->delegate() == this)
        _splitView->setDelegate(nullptr);
}

// Does not ask for view(), so loadView() can call it; splitView() there would ask for the view
// while it is still being loaded. If the split view has been destroyed, the weak pointer is null
// and a new one is made and wired up.
HVSplitView *HVSplitViewController::ensureSplitView()
{
    if (!_splitView) {
        _splitView = new HVSplitView(QRectF());
        _splitView->setDelegate(this);
        watchSplitView(_splitView);
    }
    return _splitView;
}

void HVSplitViewController::loadView()
{
    setView(ensureSplitView());
}

HVSplitView *HVSplitViewController::splitView()
{
    // The split view is the controller's view: asking for it puts it in place.
    view();
    return ensureSplitView();
}

// Connects once per split view, however many buttons are made for it; a second connection would
// refresh the buttons twice per change.
void HVSplitViewController::watchSplitView(HVSplitView *splitView)
{
    if (!splitView || _watchedSplitViews.contains(splitView))
        return;
    _watchedSplitViews.append(splitView);
    QPointer<HVSplitView> watched(splitView);
    connect(splitView, &HVSplitView::collapseDidChange, this, [this, watched] {
        if (watched && !isDisposed())
            updateButtonsAfterDidChangeSplitView(watched);
    });
}

// ---- The split view's delegate ----

double HVSplitViewController::splitViewConstrainSplitPosition(HVSplitView *, double proposedPosition, int)
{
    return splitView()->constrainSplitPosition(proposedPosition);
}

void HVSplitViewController::splitViewResizeSubviewsWithOldSize(HVSplitView *, const QSizeF &)
{
    splitView()->adjustSubviews();
}

bool HVSplitViewController::splitViewShouldAdjustSizeOfSubview(HVSplitView *, QWidget *)
{
    return false;
}

// ---- Buttons ----

HVSplitViewToggleItem *HVSplitViewController::toolbarItemForToggleCollapseViewAtIndex(int index)
{
    return toolbarItemForToggleCollapseViewAtIndex(index, splitView());
}

HVSplitViewToggleItem *HVSplitViewController::toolbarItemForToggleCollapseViewAtIndex(int index, HVSplitView *splitView)
{
    if (!hvdebug::checkNil(splitView, false, "splitView", "", HV_CHECK_SITE(false)))
        return nullptr;
    // The logical list holds the collapsed pane itself, not its placeholder, so a button made
    // while the pane is collapsed still targets the real pane.
    const QList<QWidget *> panes = splitView->logicalSubviews();
    // With two panes, index 2 fails the reported comparison; -1 passes it and is turned away by
    // the second test, before at() could see it.
    if (!hvdebug::compareIntegers(index, panes.size(), std::less<long long>(), "index", "<", "subviews.count",
                                  HV_CHECK_SITE(false))
        || index < 0)
        return nullptr;
    QWidget *pane = panes.at(index);
    auto *button = new HVSplitViewToggleItem(pane, splitView, this);

    QString imageName;
    // Vertical means panes side by side: of two panes, index 1 gets the right icon and index 0 the
    // left.
    if (splitView->isVertical() && index == panes.size() - 1)
        imageName = ToggleRightPaneImageName;
    else if (splitView->isVertical() && index == 0)
        imageName = ToggleLeftPaneImageName;
    else if (!splitView->isVertical() && index == 0)
        imageName = ToggleTopPaneImageName;
    else
        hvdebug::fail(HV_CHECK_SITE(false), "not yet implemented");
    if (!imageName.isEmpty()) {
        QIcon image = UXKit::imageNamed(imageName, &platform::Bundle::named(QStringLiteral("MRKit")), QSizeF(18, 16));
        image.setIsMask(true);
        button->setImage(image);
    }

    QPointer<HVSplitViewController> controller(this);
    QPointer<QWidget> target(pane);
    QPointer<HVSplitView> targetSplitView(splitView);
    button->setActionBlock([controller, target, targetSplitView] {
        if (controller && target && targetSplitView)
            controller->toggleCollapseOfView(target, targetSplitView, true);
    });
    _toggleButtons.append(button);
    // A split view handed in by the caller, such as a nested one, may not be watched yet.
    watchSplitView(splitView);
    // Sets the starting state, so a button made for a collapsed pane begins unselected.
    button->updateAfterSplitViewDidChange(splitView);
    return button;
}

// For the path {1, 0}, the loop takes pane 1 of the controller's split view, moves to the split
// view found there, and the button is made for its pane 0. A path of one index skips the loop; an
// empty one is reported and answers null.
HVSplitViewToggleItem *HVSplitViewController::toolbarItemForToggleCollapseViewAtIndexPath(const QList<int> &indexPath)
{
    HVSplitView *current = splitView();
    QList<int> path = indexPath;
    while (path.size() >= 2) {
        QWidget *pane = current ? current->logicalSubviews().value(path.first()) : nullptr;
        // The pane itself is tried first because firstNestedSplitView() looks only below the view
        // it is given.
        if (auto *nested = qobject_cast<HVSplitView *>(pane))
            current = nested;
        else if (HVSplitView *found = pane ? HVSplitViewControllerSearch::firstNestedSplitView(pane) : nullptr)
            current = found;
        hvdebug::checkNil(current, false, "splitView", "", HV_CHECK_SITE(false));
        path.removeFirst();
    }
    if (!hvdebug::compareIntegers(path.size(), 1, std::equal_to<long long>(), "indexPath.length", "==", "1",
                                  HV_CHECK_SITE(false)))
        return nullptr;
    return toolbarItemForToggleCollapseViewAtIndex(path.first(), current);
}

void HVSplitViewController::toggleCollapseOfView(QWidget *view, HVSplitView *splitView, bool animated)
{
    Q_UNUSED(animated);
    if (!hvdebug::checkNil(splitView, false, "self.splitView", "", HV_CHECK_SITE(false)))
        return;
    // The split view's state decides, not the pane passed: with pane 0 collapsed, toggling pane 1
    // brings pane 0 back.
    if (splitView->isCollapsed())
        splitView->unCollapse();
    else
        splitView->collapseView(view);
    updateButtonsAfterDidChangeSplitView(splitView);
}

void HVSplitViewController::updateButtonsAfterDidChangeSplitView(HVSplitView *splitView)
{
    // Goes to buttons of other split views too; each compares the split view with its own and
    // ignores a foreign one.
    for (const QPointer<HVSplitViewToggleItem> &button : std::as_const(_toggleButtons))
        if (button)
            button->updateAfterSplitViewDidChange(splitView);
}

void HVSplitViewController::dispose()
{
    // The buttons are disposed but not deleted, and they stay in the list. The split view keeps
    // its delegate until the destructor.
    for (const QPointer<HVSplitViewToggleItem> &button : std::as_const(_toggleButtons))
        if (button)
            button->dispose();
    _disposingState = HVDisposingStateDisposed;
}
