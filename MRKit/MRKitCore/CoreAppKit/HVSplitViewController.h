#pragma once

#include "HVDisposing.h"
#include "HVSplitView.h"

#include "Platform/AppKit/ViewController.h"

#include <QList>
#include <QPointer>

class HVSplitViewToggleItem;

// Owns a split view and lays its panes out as its delegate, and makes toolbar buttons that
// collapse and expand a pane, of its own split view or of one nested in its panes. The
// controller's view is the split view. Main thread only.
class HVSplitViewController : public platform::ViewController, public HVSplitViewDelegate, public HVDisposing
{
    Q_OBJECT

public:
    // The pane icons of the kit's resources.
    static const QString ToggleLeftPaneImageName;  // "toggleLeftPane"
    static const QString ToggleRightPaneImageName; // "toggleRightPane"
    static const QString ToggleTopPaneImageName;   // "toggleTopPane"

    explicit HVSplitViewController(QWidget *parent = nullptr);
    // initWithSplitView: the controller becomes the split view's delegate.
    explicit HVSplitViewController(HVSplitView *splitView, QWidget *parent = nullptr);
    ~HVSplitViewController() override;

    // The split view, made (with a zero frame) on first request when none was given.
    HVSplitView *splitView();
    const QList<QPointer<HVSplitViewToggleItem>> &toggleButtons() const { return _toggleButtons; }

    // ---- The split view's delegate ----
    double splitViewConstrainSplitPosition(HVSplitView *splitView, double proposedPosition, int dividerIndex) override;
    void splitViewResizeSubviewsWithOldSize(HVSplitView *splitView, const QSizeF &oldSize) override;
    bool splitViewShouldAdjustSizeOfSubview(HVSplitView *splitView, QWidget *subview) override;

    // ---- Buttons ----

    // A button for a pane of the controller's split view; an index beyond the panes is reported
    // and answers null.
    HVSplitViewToggleItem *toolbarItemForToggleCollapseViewAtIndex(int index);
    HVSplitViewToggleItem *toolbarItemForToggleCollapseViewAtIndex(int index, HVSplitView *splitView);
    // A button for a pane of a split view nested in the panes: every index but the last picks a
    // pane and the split view in it, the last the pane to toggle.
    HVSplitViewToggleItem *toolbarItemForToggleCollapseViewAtIndexPath(const QList<int> &indexPath);

    // Expands the split view when it is collapsed, else collapses the pane; the change is
    // immediate, animated or not.
    void toggleCollapseOfView(QWidget *view, HVSplitView *splitView, bool animated);
    void updateButtonsAfterDidChangeSplitView(HVSplitView *splitView);

    void dispose() override;

protected:
    void loadView() override;

private:
    HVSplitView *ensureSplitView();
    // Buttons follow the split view also when a double click on its divider collapses a pane.
    void watchSplitView(HVSplitView *splitView);

    QPointer<HVSplitView> _splitView;
    QList<QPointer<HVSplitViewToggleItem>> _toggleButtons;
    QList<QPointer<HVSplitView>> _watchedSplitViews;
};
