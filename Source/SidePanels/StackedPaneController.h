#pragma once

#include "DocumentStackedPaneController.h"

#include <QList>
#include <QPointer>

class QStackedWidget;

// The pane stack of the document window's left column over a stacked widget: the top pane is
// the shown page. Panes are the panels' views; the stack shows them but leaves them to their
// panels, so popping a pane takes it out of the stack without deleting it.
class StackedPaneController : public DocumentStackedPaneController
{
public:
    explicit StackedPaneController(QStackedWidget *stack);
    ~StackedPaneController() override;

    void pushRootPane(QWidget *view, bool hasTitle, bool animated) override;
    void pushPane(QWidget *view, bool hasTitle, bool animated) override;
    void popPaneAnimated(bool animated) override;
    void removeAllPanes() override;
    QWidget *activePane() const override;

    QStackedWidget *stack() const;
    qsizetype paneCount() const;

private:
    // Takes the view out of the stack widget and gives it back to no parent, so that the
    // stack's deletion never deletes a panel's view.
    void detach(QWidget *view);

    QPointer<QStackedWidget> _stack;
    QList<QPointer<QWidget>> _panes;
};
