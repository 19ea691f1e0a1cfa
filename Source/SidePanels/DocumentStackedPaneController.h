#pragma once

class QWidget;

// The stack of panes in the left column of the route document's window. The root pane is the
// open side panel's view; panels push further panes over it.
class DocumentStackedPaneController
{
public:
    virtual ~DocumentStackedPaneController() = default;

    // Empties the stack and shows the view as its only pane.
    virtual void pushRootPane(QWidget *view, bool hasTitle, bool animated) = 0;
    virtual void pushPane(QWidget *view, bool hasTitle, bool animated) = 0;
    virtual void popPaneAnimated(bool animated) = 0;
    virtual void removeAllPanes() = 0;
    // The top pane's view; nullptr for an empty stack.
    virtual QWidget *activePane() const = 0;
};
