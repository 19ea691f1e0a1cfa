// The map view's interaction modes: entering and leaving them, the panel that may drive them,
// the cursors, and cancelling the layout under way.

#include "MapView.h"

#include "Event+HVKitAdditions.h"
#include "HVDebug.h"
#include "MRLayoutElementController.h"
#include "MapViewEditor.h"
#include "MapViewLayoutMode.h"
#include "MapViewMode.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

using namespace HVKitAdditions;

namespace MapViewModesFile {
// A magnifier with a plus or a minus, hot spot (8, 8) in its glass.
QPixmap zoomCursorPixmap(bool zoomIn)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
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
} // namespace MapViewModesFile

unsigned long MapView::interactionMode() const
{
    return _alternateInteractionMode != MVStaticMode ? _alternateInteractionMode : _interactionMode;
}

void MapView::setInteractionMode(unsigned long mode)
{
    _modeSwitch.setInteractionMode(mode);
}

void MapView::setInteractionMode(unsigned long mode, const std::shared_ptr<MapViewInteractionDelegate> &delegate)
{
    if (!_modeSwitch.canEndInteractionModeWithNewMode(mode))
        return;
    setInteractionModeDelegate(delegate);
    setInteractionMode(mode);
}

void MapView::setInteractionModeDelegate(const std::shared_ptr<MapViewInteractionDelegate> &delegate)
{
    if (delegate == _interactionModeDelegate)
        return;
    // Only one panel may drive the view at a time.
    if (delegate && _interactionModeDelegate && platform::debugEnabled())
        HVEnsure(!(delegate && _interactionModeDelegate));
    _interactionModeDelegate = delegate;
}

MapViewLayoutMode *MapView::layoutModeInEffect() const
{
    // Only the main mode's layout is under way; a space-bar scroll may stand in for that mode.
    for (const unsigned long mode : {MVLayoutSectionMode, MVLayoutRouteMode}) {
        auto *layout = static_cast<MapViewLayoutMode *>(modeFor(mode));
        if (layout->layoutElementController())
            return layout;
    }
    return nullptr;
}

const std::shared_ptr<MRLayoutElementController> &MapView::layoutElementController() const
{
    static const std::shared_ptr<MRLayoutElementController> none;
    const MapViewLayoutMode *layout = layoutModeInEffect();
    return layout ? layout->layoutElementController() : none;
}

// ---- Queries ----

bool MapView::isInZoomInteractionMode() const
{
    return _interactionMode == MVZoomMode || _alternateInteractionMode == MVZoomMode;
}

bool MapView::isInScrollInteractionMode() const
{
    return _interactionMode == MVScrollMode || _alternateInteractionMode == MVScrollMode;
}

bool MapView::isInLayoutElementMode() const
{
    const MapViewMode *mode = modeFor(_interactionMode);
    return mode && mode->isLayoutElementMode();
}

bool MapView::duringLayoutRouteOperation() const
{
    return _interactionMode == MVLayoutRouteMode && layoutElementController();
}

bool MapView::duringLayoutSectionTrace() const
{
    return layoutSection() && (_interactionMode == MVLayoutSectionMode || _interactionMode == MVLayoutRouteMode);
}

std::shared_ptr<MRSection> MapView::layoutSection() const
{
    const auto &controller = layoutElementController();
    return controller ? controller->layoutSection() : nullptr;
}

bool MapView::sectionIsDuringLayout(const MRSection *section) const
{
    const auto layout = layoutSection();
    return section && layout.get() == section;
}

void MapView::setHilitesModelElements(bool hilites)
{
    _hilitesModelElements = hilites;
    setMouseTracking(hilites);
}

bool MapView::hilitesModelElements() const
{
    return _hilitesModelElements;
}

// ---- Cursors ----

void MapView::setScrollCursor()
{
    setDocumentCursor(QCursor(Qt::OpenHandCursor));
}

QCursor MapView::zoomCursor(bool zoomIn)
{
    // The application's artwork when it has some, else the magnifier drawn here.
    const QString path = platform::Bundle::named(QStringLiteral("Moravel"))
                             .pathForResource(zoomIn ? QStringLiteral("ZoomInCursor") : QStringLiteral("ZoomOutCursor"),
                                              QStringLiteral("png"));
    QPixmap pixmap;
    if (path.isEmpty() || !pixmap.load(path))
        pixmap = MapViewModesFile::zoomCursorPixmap(zoomIn);
    return QCursor(pixmap, 8, 8);
}

void MapView::cursorUpdate(QEvent *)
{
    resetCursorRects();
}

void MapView::setZoomCursor(bool zoomIn)
{
    setDocumentCursor(zoomCursor(zoomIn));
}

void MapView::setCursorForInteractionMode(const QInputEvent *event)
{
    if (MapViewMode *mode = modeFor(interactionMode()))
        mode->updateCursor(event);
    else
        setDocumentCursor(QCursor(Qt::ArrowCursor));
}

void MapView::flagsChanged(QKeyEvent *event)
{
    if (MapViewMode *mode = modeFor(interactionMode()))
        mode->flagsChanged(event);
}

void MapView::cancelOperation(QObject *)
{
    if (MapViewLayoutMode *layout = layoutModeInEffect())
        layout->performLayoutOperation([](MRLayoutElementController &controller) { controller.cancel(); });
}
