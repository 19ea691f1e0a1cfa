#pragma once

#include <QWidget>

#include <functional>

// Ancestry and focus tests of widgets, redrawing and emptying a widget.
namespace HVKitViewAdditions {

// Walks from the view up through its ancestors; true at the first that is the focus widget of
// its window.
bool anySuperViewIsFirstResponder(const QWidget *view);
// Whether the other view is the view itself or one of its ancestors.
bool isSubviewOfView(const QWidget *view, const QWidget *other);
// The view or its nearest ancestor of the class, else nullptr.
template<typename T>
T *anySuperviewOfClass(QWidget *view)
{
    for (QWidget *current = view; current; current = current->parentWidget()) {
        if (auto *typed = qobject_cast<T *>(current))
            return typed;
    }
    return nullptr;
}
// Marks the whole view for redrawing.
void setNeedsDisplay(QWidget *view);
// Removes and deletes the child widgets, the last one first.
void removeAllSubviews(QWidget *view);

} // namespace HVKitViewAdditions

// The handheld interface's calls that the desktop takes as they come.
namespace UXKitViewAdditions {

// Told before the view moves into the window (or out of its window, with nullptr); the desktop
// has nothing to prepare.
inline void willMoveToWindow(QWidget *view, QWidget *window)
{
    Q_UNUSED(view);
    Q_UNUSED(window);
}

inline void performWithoutAnimation(const std::function<void()> &block)
{
    if (block)
        block();
}

} // namespace UXKitViewAdditions
