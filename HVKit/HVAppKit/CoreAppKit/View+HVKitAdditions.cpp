/*
 * Answers focus and ancestry questions by walking up the parents, and redraws or empties a widget.
 * A null view is accepted throughout: the tests answer false and the other calls do nothing.
 */
#include "View+HVKitAdditions.h"

#include "View+HVKitViewCommon.h"

namespace HVKitViewAdditions {

bool anySuperViewIsFirstResponder(const QWidget *view)
{
    for (const QWidget *current = view; current; current = current->parentWidget()) {
        // The window is asked for at each step, because the walk can pass from a dialog into its
        // parent window, which has a focus widget of its own.
        if (current->window()->focusWidget() == current)
            return true;
    }
    return false;
}

bool isSubviewOfView(const QWidget *view, const QWidget *other)
{
    if (!other)
        return false;
    for (const QWidget *current = view; current; current = current->parentWidget()) {
        if (current == other)
            return true;
    }
    return false;
}

void setNeedsDisplay(QWidget *view)
{
    if (view)
        view->update();
}

void removeAllSubviews(QWidget *view)
{
    if (!view)
        return;
    // The list is read again after each deletion, so a child that takes siblings with it leaves no
    // stale pointer here.
    for (QList<QWidget *> children = HVKitViewCommon::subviews(view); !children.isEmpty();
         children = HVKitViewCommon::subviews(view)) {
        QWidget *last = children.constLast();
        last->setParent(nullptr);
        delete last;
    }
}

} // namespace HVKitViewAdditions
