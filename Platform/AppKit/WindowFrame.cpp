/*
 * Remembers where windows stood and works out where a frame may go on the present screens. Saving
 * writes the corner as text under a key made from a name; restoring parses that text, joins it
 * with the window's present size and fits the frame before moving the window. A new window takes
 * another path: an area is chosen, the decoration is added to the content's size, the frame is
 * centred, and the decoration is taken off again to size the content. The rectangle arithmetic
 * keeps no state.
 */
#include "Platform/AppKit/WindowFrame.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

QString WindowFrame::defaultsKey(const QString &name)
{
    return QStringLiteral("NSWindow Frame ") + name;
}

QRect WindowFrame::fittedOnScreen(const QRect &frame)
{
    QList<QRect> screens;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    // The primary screen is already in the list. It has to come first, because the other overload
    // falls back to the first entry.
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    return fittedOnScreen(frame, screens);
}

QRect WindowFrame::fittedOnScreen(const QRect &frame, const QList<QRect> &availableScreens)
{
    if (availableScreens.isEmpty() || frame.isEmpty())
        return frame;
    QRect area = availableScreens.first();
    // Starting at zero with a strict comparison keeps the primary screen when nothing overlaps,
    // and the earlier screen on a tie.
    qint64 largestOverlap = 0;
    for (const QRect &screen : availableScreens) {
        const QRect overlap = screen.intersected(frame);
        const qint64 size = qint64(overlap.width()) * overlap.height();
        if (size > largestOverlap) {
            largestOverlap = size;
            area = screen;
        }
    }
    QRect fitted = frame;
    fitted.setWidth(std::min(frame.width(), area.width()));
    fitted.setHeight(std::min(frame.height(), area.height()));
    // right() is left + width - 1, hence the + 1. On an area from 0 to 1919, a frame 800 wide at
    // 1500 is limited to 1919 + 1 - 800 = 1120. The size is cut first, so the upper bound cannot
    // fall below the lower one, which std::clamp requires.
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() + 1 - fitted.height()));
    return fitted;
}

QMargins WindowFrame::frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect content = window->geometry();
    if (window->isVisible() && frame != content)
        return {content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                frame.bottom() - content.bottom()};
    // Not shown yet, the desktop has not told its decoration.
    return {4, 32, 4, 4};
}

QRect WindowFrame::availableAreaForNewWindow()
{
    const QWidget *active = QApplication::activeWindow();
    QScreen *screen = active && active->screen() ? active->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect WindowFrame::centeredInArea(const QSize &frameSize, const QRect &area)
{
    // A 400 x 300 frame in a 1920 x 1080 area at the origin lands at (760, 260).
    QRect frame(QPoint(), frameSize.boundedTo(area.size()));
    // Horizontally in the middle; of the room left above and below, a third goes above.
    frame.moveTopLeft({area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 3});
    return frame;
}

void WindowFrame::placeNewWindow(QWidget *window)
{
    const QRect area = availableAreaForNewWindow();
    if (!window || !area.isValid())
        return;
    const QMargins margins = frameMargins(window);
    const QSize decoration(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect frame = centeredInArea(window->size() + decoration, area);
    const QSize content = frame.size() - decoration;
    // The window's minimum size wins over the fitted size.
    if (content != window->size())
        window->resize(content.expandedTo(window->minimumSize()));
    // A window's position is that of its frame.
    window->move(frame.topLeft());
}

void WindowFrame::saveOrigin(const QWidget *window, const QString &name)
{
    const QPoint origin = window->pos();
    UserDefaults::standard().setString(QStringLiteral("%1 %2").arg(origin.x()).arg(origin.y()), defaultsKey(name));
}

bool WindowFrame::restoreOrigin(QWidget *window, const QString &name)
{
    const QStringList parts = UserDefaults::standard().stringForKey(defaultsKey(name)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool xRead = false;
    bool yRead = false;
    // value() gives an empty string for a missing part, so the conversion fails instead of reading
    // past the list.
    const int x = parts.value(0).toInt(&xRead);
    const int y = parts.value(1).toInt(&yRead);
    if (parts.size() != 2 || !xRead || !yRead)
        return false;
    window->move(fittedOnScreen(QRect(QPoint(x, y), window->frameGeometry().size())).topLeft());
    return true;
}

} // namespace platform
