/*
 * Supplies the cursors for the map view and sets them through its setDocumentCursor. Zoom cursors
 * come from the bundle's artwork, with a painted magnifier as fallback, while event-driven changes
 * go to the current mode first.
 */
#include "MapViewCursors.h"

#include "MapView.h"
#include "MapViewMode.h"

#include "Platform/Foundation/Bundle.h"

#include <QPainter>
#include <QPixmap>

namespace MapViewCursorsFile {
// A magnifier with a plus or a minus, hot spot (8, 8) in its glass.
QPixmap zoomCursorPixmap(bool zoomIn)
{
    QPixmap pixmap(24, 24);
    // A new QPixmap has undefined content, so it has to be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wide white stroke goes first; the black one, half as wide, then leaves a white rim of
    // one pixel on either side, which keeps the shape visible on dark maps.
    painter.setPen(QPen(Qt::white, 4));
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    painter.drawLine(QPointF(13, 13), QPointF(21, 21));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    painter.drawLine(QPointF(13, 13), QPointF(21, 21));
    painter.drawLine(QPointF(5, 8), QPointF(11, 8));
    if (zoomIn)
        painter.drawLine(QPointF(8, 5), QPointF(8, 11));
    return pixmap;
}
} // namespace MapViewCursorsFile

void MapViewCursors::setScrollCursor()
{
    _view.setDocumentCursor(QCursor(Qt::OpenHandCursor));
}

QCursor MapViewCursors::zoomCursor(bool zoomIn)
{
    const QString path = platform::Bundle::named(QStringLiteral("Moravel"))
                             .pathForResource(zoomIn ? QStringLiteral("ZoomInCursor") : QStringLiteral("ZoomOutCursor"),
                                              QStringLiteral("png"));
    QPixmap pixmap;
    // The load is tried only with a path, and a file that fails to load also ends in the painted
    // magnifier.
    if (path.isEmpty() || !pixmap.load(path))
        pixmap = MapViewCursorsFile::zoomCursorPixmap(zoomIn);
    return QCursor(pixmap, 8, 8);
}

void MapViewCursors::setZoomCursor(bool zoomIn)
{
    _view.setDocumentCursor(zoomCursor(zoomIn));
}

void MapViewCursors::setCursorForInteractionMode(const QInputEvent *event)
{
    if (MapViewMode *mode = _view.modeState().modeFor(_view.interactionMode()))
        mode->updateCursor(event);
    else
        _view.setDocumentCursor(QCursor(Qt::ArrowCursor));
}
