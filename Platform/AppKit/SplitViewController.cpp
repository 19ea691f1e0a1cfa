#include "SplitViewController.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>

namespace platform {

namespace SplitViewControllerRegistration {

const auto itemRegistration =
    ClassRegistration<SplitViewItem>(QStringLiteral("NSSplitViewItem"))
        .property(QStringLiteral("collapsed"), &SplitViewItem::isCollapsed,
                  [](SplitViewItem &item, bool collapsed) { item.setCollapsed(collapsed); })
        // The item announces its own changes, also those the user makes by dragging.
        .manualNotification({QStringLiteral("collapsed")});

} // namespace SplitViewControllerRegistration

std::shared_ptr<SplitViewItem> SplitViewItem::splitViewItemWithView(QWidget *view)
{
    return std::make_shared<SplitViewItem>(view);
}

SplitViewItem::SplitViewItem(QWidget *view)
    : _view(view)
{
}

SplitViewItem::~SplitViewItem() = default;

void SplitViewItem::setCollapsed(bool collapsed)
{
    if (collapsed == _collapsed)
        return;
    if (_controller)
        _controller->setItemCollapsed(this, collapsed);
    else
        noteCollapsed(collapsed);
}


SplitViewController::SplitViewController(QWidget *parent)
    : ViewController(parent)
{
}

SplitViewController::~SplitViewController() = default;

void SplitViewController::loadView()
{
    _splitter = new QSplitter(Qt::Horizontal);
    connect(_splitter, &QSplitter::splitterMoved, this, [this] { splitterDidMove(); });
    setView(_splitter);
}

QSplitter *SplitViewController::splitView()
{
    view();
    return _splitter;
}

bool SplitViewController::isVertical()
{
    return splitView()->orientation() == Qt::Horizontal;
}

void SplitViewController::setVertical(bool vertical)
{
    splitView()->setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
}

void SplitViewController::addSplitViewItem(const std::shared_ptr<SplitViewItem> &item)
{
    if (!item || _items.contains(item))
        return;
    _items.append(item);
    item->_controller = this;
    if (item->view())
        splitView()->addWidget(item->view());
    if (item->isCollapsed() && item->view())
        item->view()->hide();
}

void SplitViewController::removeSplitViewItem(const std::shared_ptr<SplitViewItem> &item)
{
    if (!item || !_items.removeOne(item))
        return;
    item->_controller = nullptr;
    if (item->view() && item->view()->parentWidget() == _splitter)
        item->view()->setParent(nullptr);
}

void SplitViewController::setItemCollapsed(SplitViewItem *item, bool collapsed)
{
    QSplitter *splitter = splitView();
    const int index = item->view() ? splitter->indexOf(item->view()) : -1;
    if (index < 0) {
        item->noteCollapsed(collapsed);
        return;
    }
    QList<int> sizes = splitter->sizes();
    if (collapsed) {
        item->_expandedSize = sizes.value(index);
        item->view()->hide();
    } else {
        item->view()->show();
        // A pane the user dragged to nothing has no size of its own to return to; it takes a
        // third of the room, so that expanding always shows it.
        int size = item->_expandedSize;
        int total = 0;
        for (int s : sizes)
            total += s;
        if (size <= 0)
            size = total / 3;
        sizes[index] = size;
        // The room is taken from the largest other pane.
        int largest = -1;
        for (int i = 0; i < sizes.size(); ++i)
            if (i != index && (largest < 0 || sizes[i] > sizes[largest]))
                largest = i;
        if (largest >= 0)
            sizes[largest] = std::max(0, sizes[largest] - size);
        splitter->setSizes(sizes);
    }
    item->noteCollapsed(collapsed);
}

void SplitViewController::splitterDidMove()
{
    const QList<int> sizes = _splitter->sizes();
    for (const auto &item : std::as_const(_items)) {
        if (!item->view())
            continue;
        const int index = _splitter->indexOf(item->view());
        if (index < 0 || item->view()->isHidden())
            continue;
        const bool dragged = sizes.value(index) == 0;
        if (dragged)
            item->_expandedSize = -1;
        item->noteCollapsed(dragged);
    }
}

} // namespace platform
