/*
 * Converts points between window and screen, moves the focus to a window's content, and shares
 * mouse tracking among several parties. Each party holds a token, and the window keeps the list of
 * tokens in a property: registering turns tracking on, and the withdrawal that empties the list
 * turns it off.
 */
#include "Window+HVKitAdditions.h"

#include <QMainWindow>
#include <QVariant>

namespace HVKitWindowAdditions {

QPointF env_convertPointToScreen(const QWidget *window, const QPointF &point)
{
    // Without a window the point comes back unchanged.
    return window ? window->mapToGlobal(point) : point;
}

QPointF env_convertPointFromScreen(const QWidget *window, const QPointF &point)
{
    return window ? window->mapFromGlobal(point) : point;
}

QWidget *contentView(QWidget *window)
{
    if (auto *main = qobject_cast<QMainWindow *>(window); main && main->centralWidget())
        return main->centralWidget();
    return window;
}

void focusContentView(QWidget *window)
{
    QWidget *content = contentView(window);
    if (!content)
        return;
    // Read before the focus is set, to tell afterwards whether it moved at all.
    QWidget *previous = window->focusWidget();
    content->setFocus(Qt::OtherFocusReason);
    // A window that is not active keeps its focus widget: let go of it explicitly.
    if (window->focusWidget() == previous && previous && previous != content)
        previous->clearFocus();
}

void resignFirstResponderWithinView(QWidget *window, const QWidget *view)
{
    if (!window || !view)
        return;
    // A window without a focus widget passes null here, which counts as outside the view, so
    // nothing happens.
    if (HVKitViewAdditions::isSubviewOfView(window->focusWidget(), view))
        focusContentView(window);
}

QUuid regsisterAcceptsMouseMovedEvents(QWidget *window)
{
    const QUuid token = QUuid::createUuid();
    if (!window)
        return token;
    window->setMouseTracking(true);
    // Every call adds a token of its own, so a party that registers twice has to withdraw both.
    QStringList tokens = window->property(AcceptsMouseMovedEventsRegisteredKey).toStringList();
    tokens.append(token.toString());
    window->setProperty(AcceptsMouseMovedEventsRegisteredKey, tokens);
    return token;
}

void unregisterAcceptsMouseMovedEvents(QWidget *window, const QUuid &token)
{
    if (!window)
        return;
    QStringList tokens = window->property(AcceptsMouseMovedEventsRegisteredKey).toStringList();
    tokens.removeAll(token.toString());
    window->setProperty(AcceptsMouseMovedEventsRegisteredKey, tokens);
    // With tokens A and B registered, withdrawing A leaves B and tracking stays on; withdrawing B
    // then turns it off.
    if (tokens.isEmpty())
        window->setMouseTracking(false);
}

} // namespace HVKitWindowAdditions
