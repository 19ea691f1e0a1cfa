#pragma once

#include <QList>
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

    // The window's top-left corner, stored under the name ("x y").
    static void saveOrigin(const QWidget *window, const QString &name);
    // Moves the window to the stored corner, fitted onto a screen at its present size; answers
    // whether a corner was stored.
    static bool restoreOrigin(QWidget *window, const QString &name);
};

} // namespace platform
