#pragma once

#include "Platform/AppKit/ViewController.h"
#include "Platform/Foundation/Object.h"

#include <QList>
#include <QPointer>
#include <QSplitter>

#include <memory>

namespace platform {

class SplitViewController;

// One pane of a split-view controller: its view and whether it is collapsed. "collapsed" is an
// observable key; it changes when the pane is collapsed or expanded through the item, and when
// the user drags the pane down to nothing or out again.
class SplitViewItem : public Object
{
public:
    static std::shared_ptr<SplitViewItem> splitViewItemWithView(QWidget *view);
    explicit SplitViewItem(QWidget *view);
    ~SplitViewItem() override;

    QWidget *view() const { return _view; }
    SplitViewController *splitViewController() const { return _controller; }

    bool isCollapsed() const { return _collapsed; }
    // Hides the pane (the others take its room) or shows it again at the size it had.
    void setCollapsed(bool collapsed);
    // The same, animated: the divider slides over a fifth of a second and "collapsed" changes
    // when it has arrived. Without a controller, or a pane that is not shown, the change is
    // immediate.
    void setCollapsed(bool collapsed, bool animated);

private:
    friend class SplitViewController;
    // The controller's record of what the splitter shows, without touching the splitter.
    void noteCollapsed(bool collapsed) { changeValueForKey("collapsed", _collapsed, collapsed); }

    QPointer<QWidget> _view;
    QPointer<SplitViewController> _controller;
    bool _collapsed = false;
    // The pane's size before it collapsed, given back when it expands.
    int _expandedSize = -1;
};

// A view controller whose view is a splitter holding the views of its items, side by side when
// the splitter is vertical (Qt's horizontal orientation) or stacked otherwise.
class SplitViewController : public ViewController
{
    Q_OBJECT

public:
    explicit SplitViewController(QWidget *parent = nullptr);
    ~SplitViewController() override;

    QSplitter *splitView();
    // Panes side by side (a vertical divider).
    bool isVertical();
    void setVertical(bool vertical);

    const QList<std::shared_ptr<SplitViewItem>> &splitViewItems() const { return _items; }
    void addSplitViewItem(const std::shared_ptr<SplitViewItem> &item);
    void removeSplitViewItem(const std::shared_ptr<SplitViewItem> &item);

protected:
    void loadView() override;

private:
    friend class SplitViewItem;
    struct CollapseAnimation;
    void setItemCollapsed(SplitViewItem *item, bool collapsed);
    void animateItemCollapsed(SplitViewItem *item, bool collapsed);
    void finishCollapseAnimation();
    void stopCollapseAnimation();
    // The splitter's sizes with the pane at the given index shown again at the size it had.
    QList<int> sizesExpandingItem(const SplitViewItem *item, int index) const;
    // Brings the items' collapsed state in line with the splitter after the user moved a divider.
    void splitterDidMove();

    QPointer<QSplitter> _splitter;
    QList<std::shared_ptr<SplitViewItem>> _items;
    std::unique_ptr<CollapseAnimation> _collapseAnimation;
};

} // namespace platform
