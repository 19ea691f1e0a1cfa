#pragma once

#include <QObject>

class QWidget;

// Watches one view that takes part in hiding (a master, a slave or a view that collapses) and,
// whenever the view is hidden or shown, passes the change on to its slaves and has the view
// measured anew. Lives on the view, as its child.
class TBHiddenStateWatcher : public QObject
{
    Q_OBJECT

public:
    // The view's watcher, made and installed on first use.
    static TBHiddenStateWatcher *watch(QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TBHiddenStateWatcher(QWidget *view);
};
