#pragma once

#include <QPointF>
#include <QUuid>
#include <QWidget>

// Screen conversion, giving up the focus inside a part of a window, and mouse-moved events
// shared by several parties. Points are in Qt's sense (y down) in the window and on the screen.
namespace HVKitWindowAdditions {

inline constexpr const char *AcceptsMouseMovedEventsRegisteredKey = "acceptsMouseMovedEventsRegistered";

QPointF env_convertPointToScreen(const QWidget *window, const QPointF &point);
QPointF env_convertPointFromScreen(const QWidget *window, const QPointF &point);

// When the focus widget lies inside the view (or is the view), hands the focus to the window's
// content; otherwise nothing.
void resignFirstResponderWithinView(QWidget *window, const QWidget *view);
// The same when the focus widget is, or lies inside, a widget of the class.
template<typename T>
void resignFirstResponderWithinClass(QWidget *window);

// Turns the window's mouse-moved events on and answers a new token of the party that wants
// them. The name keeps the kit's spelling.
QUuid regsisterAcceptsMouseMovedEvents(QWidget *window);
// Withdraws the token; the events go off when no token is left. A token withdrawn twice, or
// one the window never gave, is harmless.
void unregisterAcceptsMouseMovedEvents(QWidget *window, const QUuid &token);

// The widget that stands for the window's content view: a main window's central widget, else
// the window itself.
QWidget *contentView(QWidget *window);
// Makes the content view the focus widget.
void focusContentView(QWidget *window);

} // namespace HVKitWindowAdditions

#include "View+HVKitAdditions.h"

template<typename T>
void HVKitWindowAdditions::resignFirstResponderWithinClass(QWidget *window)
{
    if (!window)
        return;
    if (HVKitViewAdditions::anySuperviewOfClass<T>(window->focusWidget()))
        focusContentView(window);
}
