#include "Platform/AppKit/WindowFrame.h"

#include "Platform/Foundation/UserDefaults.h"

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
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() + 1 - fitted.height()));
    return fitted;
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
    const int x = parts.value(0).toInt(&xRead);
    const int y = parts.value(1).toInt(&yRead);
    if (parts.size() != 2 || !xRead || !yRead)
        return false;
    window->move(fittedOnScreen(QRect(QPoint(x, y), window->frameGeometry().size())).topLeft());
    return true;
}

} // namespace platform
