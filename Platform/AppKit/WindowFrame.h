#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace platform {

// Where windows that remember their place keep it: the application's own settings (the user
// defaults) under "NSWindow Frame <name>", and where a remembered frame may go on the screens
// there are now. A frame saved on a screen that is gone, or larger than the screen, would open
// where the user can neither see nor move it.
class WindowFrame
{
public:
    WindowFrame() = delete;

    static QString defaultsKey(const QString &name);

    // The frame moved onto the screen it mostly lies on (the primary screen when it lies on
    // none), and made no larger than that screen's available area. A frame that fits is kept.
    static QRect fittedOnScreen(const QRect &frame);
    // The same over the given available areas, the first being the primary screen's.
    static QRect fittedOnScreen(const QRect &frame, const QList<QRect> &availableScreens);

    // The margins the window's frame adds around its content: the decoration the desktop put
    // around it once it was shown, before that a title bar of a usual height.
    static QMargins frameMargins(const QWidget *window);
    // The screen area a new window opens on: that of the active window, the primary screen's when
    // none is active.
    static QRect availableAreaForNewWindow();
    // The frame of that size centred across the area and a little above its middle, as panels
    // open, and made no larger than the area.
    static QRect centeredInArea(const QSize &frameSize, const QRect &area);
    // Puts a window that has no place of its own yet where centeredInArea() says, on the screen
    // of availableAreaForNewWindow(), its content made smaller where the frame would not fit.
    static void placeNewWindow(QWidget *window);

    // The window's top-left corner, stored under the name ("x y").
    static void saveOrigin(const QWidget *window, const QString &name);
    // Moves the window to the stored corner, fitted onto a screen at its present size; answers
    // whether a corner was stored.
    static bool restoreOrigin(QWidget *window, const QString &name);
};

} // namespace platform
