#include "StackedPaneController.h"

#include <QStackedWidget>

#include <algorithm>

StackedPaneController::StackedPaneController(QStackedWidget *stack)
    : _stack(stack)
{
}

StackedPaneController::~StackedPaneController()
{
    removeAllPanes();
}

void StackedPaneController::pushRootPane(QWidget *view, bool hasTitle, bool animated)
{
    removeAllPanes();
    pushPane(view, hasTitle, animated);
}

void StackedPaneController::pushPane(QWidget *view, bool, bool)
{
    if (!view || !_stack)
        return;
    // A view pushed again moves to the top instead of standing twice in the stack.
    _panes.removeAll(view);
    _panes.append(view);
    if (_stack->indexOf(view) < 0)
        _stack->addWidget(view);
    _stack->setCurrentWidget(view);
    view->show();
}

void StackedPaneController::popPaneAnimated(bool)
{
    _panes.removeAll(nullptr);
    if (_panes.isEmpty())
        return;
    detach(_panes.takeLast());
    if (QWidget *top = activePane(); top && _stack)
        _stack->setCurrentWidget(top);
}

void StackedPaneController::removeAllPanes()
{
    while (!_panes.isEmpty())
        detach(_panes.takeLast());
}

QWidget *StackedPaneController::activePane() const
{
    for (auto pane = _panes.crbegin(); pane != _panes.crend(); ++pane) {
        if (*pane)
            return *pane;
    }
    return nullptr;
}

QStackedWidget *StackedPaneController::stack() const
{
    return _stack;
}

qsizetype StackedPaneController::paneCount() const
{
    return std::count_if(_panes.cbegin(), _panes.cend(), [](const QPointer<QWidget> &pane) { return !pane.isNull(); });
}

void StackedPaneController::detach(QWidget *view)
{
    if (!view || !_stack || _stack->indexOf(view) < 0)
        return;
    _stack->removeWidget(view);
    view->hide();
    view->setParent(nullptr);
}
